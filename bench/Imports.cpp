// Import times: an ETS export of 5000 group addresses (CSV and XML) and a device file of 1000
// devices, each read and planned against a project; the target is under 100 ms each.
#include "interop/DeviceCsv.h"
#include "interop/GroupAddresses.h"
#include "interop/KnxImport.h"
#include "lang/StringTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace fabricor;

// The last entry is empty, so every sixth address cycled through this table gets no type.
const char* const kTypes[] = {"DPST-1-1", "DPST-5-1", "DPST-9-1", "DPST-13-10", "DPST-3-7", ""};

// 5000 addresses under 32 main and 8 middle groups, with their hierarchy rows. `fitting` limits the
// addresses with a type to what the table takes (1000 one-bit rules), the rest have none.
std::string etsCsv(int addresses, bool fitting) {
    // The header row is followed by CRLF line ends and semicolon separators.
    std::string out =
        "\"Group name\";\"Address\";\"Central\";\"Unfiltered\";\"Description\";\"DatapointType\";"
        "\"Security\"\r\n";
    for (int i = 0; i < addresses; ++i) {
        const int value = i + 1;
        // Before every 256th address a hierarchy row is written from its value: value 257 gives
        // 257 >> 11 = 0 and (257 >> 8) & 7 = 1, so the row reads "0/1/-".
        if (i % 256 == 0) {
            out += "\"Range\";\"" + std::to_string(value >> 11) + "/" + std::to_string((value >> 8) & 7) +
                   "/-\";\"\";\"\";\"\";\"\";\"\"\r\n";
        }
        // With `fitting`, only the first 1000 addresses get DPST-1-1 and the rest are left empty;
        // otherwise types cycle through kTypes.
        const char* type = fitting ? (i < 1000 ? "DPST-1-1" : "") : kTypes[i % 6];
        out += "\"Address " + std::to_string(i) + "\";\"" + groupAddressText(value) +
               "\";\"\";\"\";\"desc\";\"" + type + "\";\"Auto\"\r\n";
    }
    return out;
}

std::string etsXml(int addresses) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GroupAddress-Export "
                      "xmlns=\"http://knx.org/xml/ga-export/01\">\n";
    for (int i = 0; i < addresses; ++i) {
        // A new range is opened at every 256th address, and the previous one is closed first
        // except at the start; 5000 addresses give 20 ranges, and the last is closed after the
        // loop.
        if (i % 256 == 0) {
            out += i == 0 ? "" : "</GroupRange>\n";
            out += "<GroupRange Name=\"Range\">\n";
        }
        const std::string address = groupAddressText(i + 1);
        out += "<GroupAddress Name=\"Address " + std::to_string(i) + "\" Address=\"" + address +
               "\" DPTs=\"" + kTypes[i % 6] + "\" />\n";
    }
    out += "</GroupRange>\n</GroupAddress-Export>\n";
    return out;
}

// Pads with zeros to `digits` hex digits.
std::string hex(unsigned long long value, int digits) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%0*llX", digits, value);
    return buffer;
}

std::string ttsCsv(int devices) {
    std::string out = "id;dev_eui;join_eui;name;frequency_plan_id;lorawan_version;app_key;supports_class_c\n";
    for (int i = 0; i < devices; ++i) {
        // EUIs differ by adding the index to a fixed base; the app key joins two 16-digit values
        // into 32 hex digits.
        out += "dev-" + std::to_string(i) + ";" + hex(0x70B3D57ED0000000ULL + static_cast<unsigned>(i), 16) +
               ";0000000000000000;Device " + std::to_string(i) + ";EU_863_870_TTN;MAC_V1_0_3;" +
               hex(static_cast<unsigned>(i), 16) + hex(0xABCDEFULL, 16) + ";false\n";
    }
    return out;
}

void importGroupAddresses(benchmark::State& state, const std::string& bytes) {
    Load_Default_Strings();
    // Built once outside the loop with no byte set, so only reading and planning are timed.
    const std::vector<bool> lora(kKnxDataBytes, false);
    for (auto _ : state) {
        const auto file = readGroupAddressExport(bytes);
        if (!file) {
            state.SkipWithError(file.error().c_str());
            return;
        }
        // Plans against an empty project, so every address is planned without rules that already
        // exist.
        const KnxImportPlan plan = planKnxImport({}, *file, lora, "1.1.250");
        benchmark::DoNotOptimize(plan.items.data());
    }
}

void BM_EtsCsv5000Addresses(benchmark::State& state) {
    importGroupAddresses(state, etsCsv(5000, false));
}
void BM_EtsCsv5000AddressesOf1000Rules(benchmark::State& state) {
    importGroupAddresses(state, etsCsv(5000, true));
}
void BM_EtsXml5000Addresses(benchmark::State& state) {
    importGroupAddresses(state, etsXml(5000));
}

void BM_Tts1000Devices(benchmark::State& state) {
    Load_Default_Strings();
    const std::string bytes = ttsCsv(1000);
    const DeviceList empty;
    for (auto _ : state) {
        const auto rows = readDeviceCsv(bytes);
        if (!rows) {
            state.SkipWithError(rows.error().c_str());
            return;
        }
        // Each iteration starts again from the empty list, so it imports 1000 new devices rather
        // than matching the previous iteration's rows.
        DeviceList devices = empty;
        const DeviceImportPlan plan = planDeviceImport(devices, *rows, true);
        applyDeviceImport(devices, plan);
        // Touches the last imported device, so the work up to it stays observable.
        benchmark::DoNotOptimize(devices[999].DeviceEUI.data());
    }
}

void BM_Tts1000DevicesExport(benchmark::State& state) {
    Load_Default_Strings();
    DeviceList devices;
    // The list is filled once before timing, so the loop measures only deviceCsvText.
    applyDeviceImport(devices, planDeviceImport(devices, *readDeviceCsv(ttsCsv(1000)), true));
    for (auto _ : state) {
        const std::string text = deviceCsvText(devices);
        benchmark::DoNotOptimize(text.data());
    }
}

} // namespace

BENCHMARK(BM_EtsCsv5000Addresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EtsCsv5000AddressesOf1000Rules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EtsXml5000Addresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tts1000Devices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tts1000DevicesExport)->Unit(benchmark::kMillisecond);
