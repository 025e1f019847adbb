// An ETS project file of 10 000 group addresses, protected as ETS 6 protects (WinZip AES-256 with the
// key derived from the password): from its bytes to the preview ready (the key derived, the
// archive opened, the addresses read, a fifth of them typed from their linked objects, planned and
// the preview's text made). The target is under 300 ms.
#include "interop/KnxProject.h"
#include "interop/KnxImport.h"
#include "interop/ZipArchive.h"
#include "lang/StringTable.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace fabricor;

// A zip of the files, AES-encrypted with `password` when one is given.
std::string zip(const std::vector<ZipFileData>& files, const std::string& password = {}) {
    ZipWriteOptions options;
    if (!password.empty()) {
        options = {.protection = ZipProtection::Aes, .password = password};
    }
    std::string error;
    std::optional<std::string> bytes = writeZip(files, options, &error);
    if (!bytes) {
        throw std::runtime_error(error);
    }
    return std::move(*bytes);
}

constexpr const char* kPassword = "bench password";
constexpr int kAddresses = 10000;

// 10 000 addresses in 32 main and 8 middle groups each; every fifth has no type of its own and is
// linked to an object of one device whose program gives the type.
const std::string& project() {
    static const std::string bytes = [] {
        const std::string ns = "http://knx.org/xml/project/21";
        const char* types[] = {"DPST-1-1", "DPST-5-1", "DPST-9-1", "DPST-13-10"};
        std::string ranges;
        std::string links;
        int id = 0;
        for (int main = 0; main < 32 && id < kAddresses; ++main) {
            ranges += "<GroupRange Id=\"P-0001-0_GR-" + std::to_string(main) + "\" Name=\"Main " +
                      std::to_string(main) + "\" RangeStart=\"" + std::to_string(main << 11) +
                      "\" RangeEnd=\"" + std::to_string((main << 11) + 2047) + "\">\n";
            for (int middle = 0; middle < 8 && id < kAddresses; ++middle) {
                ranges += "<GroupRange Name=\"Middle " + std::to_string(middle) + "\" RangeStart=\"" +
                          std::to_string((main << 11) | (middle << 8)) + "\" RangeEnd=\"" +
                          std::to_string((main << 11) | (middle << 8) | 255) + "\">\n";
                for (int sub = 1; sub < 256 && id < kAddresses; sub += 6) {
                    ++id;
                    const std::string ga = "GA-" + std::to_string(id);
                    ranges += "<GroupAddress Id=\"P-0001-0_" + ga + "\" Address=\"" +
                              std::to_string((main << 11) | (middle << 8) | sub) + "\" Name=\"Address " +
                              std::to_string(id) + "\" Puid=\"" + std::to_string(id) + "\"";
                    if (id % 5 == 0) {
                        links += " " + ga;
                    } else {
                        ranges += std::string(" DatapointType=\"") + types[id % 4] + "\"";
                    }
                    ranges += " />\n";
                }
                ranges += "</GroupRange>\n";
            }
            ranges += "</GroupRange>\n";
        }
        const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KNX xmlns=\"" + ns + "\">\n";
        const std::string zero =
            head + "<Project Id=\"P-0001\"><Installations><Installation Name=\"\"><Topology>" +
            "<DeviceInstance Id=\"P-0001-0_DI-1\" "
            "Hardware2ProgramRefId=\"M-00FA_H-1_HP-1\"><ComObjectInstanceRefs>" +
            "<ComObjectInstanceRef RefId=\"O-1_R-1\" Links=\"" + links.substr(1) + "\" />" +
            "</ComObjectInstanceRefs></DeviceInstance></Topology><GroupAddresses><GroupRanges>\n" + ranges +
            "</GroupRanges></GroupAddresses></Installation></Installations></Project></KNX>\n";
        const std::string information =
            head +
            "<Project Id=\"P-0001\"><ProjectInformation Name=\"Bench\" GroupAddressStyle=\"ThreeLevel\" />"
            "</Project></KNX>\n";
        const std::string hardware =
            head + "<Hardware2Program Id=\"M-00FA_H-1_HP-1\">"
                   "<ApplicationProgramRef RefId=\"M-00FA_A-1\" /></Hardware2Program></KNX>";
        const std::string program = head +
                                    "<ComObject Id=\"M-00FA_A-1_O-1\" ObjectSize=\"2 Bytes\" "
                                    "DatapointType=\"DPST-9-1\" /><ComObjectRef Id=\"M-00FA_A-1_O-1_R-1\" "
                                    "RefId=\"M-00FA_A-1_O-1\" /></KNX>";
        const std::string inner =
            zip({{"0.xml", zero}, {"project.xml", information}}, knxProjectZipPassword(kPassword));
        return zip({{"knx_master.xml", head + "<MasterData /></KNX>"},
                    {"P-0001.zip", inner},
                    {"M-00FA/Hardware.xml", hardware},
                    {"M-00FA/M-00FA_A-1.xml", program}});
    }();
    return bytes;
}

void BM_ProtectedProjectToPreview(benchmark::State& state) {
    Load_Default_Strings();
    const std::string& bytes = project();
    const std::vector<bool> lora(kKnxDataBytes, false);
    for (auto _ : state) {
        const KnxProjectRead read = readKnxProject(bytes, std::string(kPassword));
        if (!read.ok() || read.file.entries.size() != kAddresses) {
            state.SkipWithError(read.message.c_str());
            return;
        }
        const KnxImportPlan plan = planKnxImport({}, read.file, lora, "1.1.250");
        const std::string preview = importPreviewText(plan.items);
        benchmark::DoNotOptimize(preview.data());
    }
    state.counters["addresses"] = kAddresses;
    state.counters["file_kB"] = static_cast<double>(bytes.size()) / 1024.0;
}
BENCHMARK(BM_ProtectedProjectToPreview)->Unit(benchmark::kMillisecond);

// The key derivation alone (65 536 rounds of HMAC-SHA256), the fixed part of every protected read.
void BM_KeyDerivation(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(knxProjectZipPassword(kPassword));
    }
}
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond);

} // namespace
