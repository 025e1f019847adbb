// The ETS project reader: the input as a whole .knxproj (zip bytes, a protected project opened with
// the password "test"), or, when it is no zip, as the documents inside one ("0.xml", "project.xml"
// and an application program, separated by zero bytes) packed into a project here, so the mutations
// reach the XML readers too. The group addresses read are then chosen by range and planned.
#include "FuzzInput.h"
#include "interop/KnxImport.h"
#include "interop/KnxProject.h"
#include "interop/ZipArchive.h"
#include "lang/StringTable.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fabricor::Load_Default_Strings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const std::string_view bytes = fuzz::asText(data, size);
    ZipLimits limits;
    limits.entryBytes = 4 * 1024 * 1024;
    limits.totalBytes = 8 * 1024 * 1024;
    std::string project;
    if (looksLikeZip(bytes)) {
        project.assign(bytes);
    } else {
        const auto parts = fuzz::splitParts(bytes, 3);
        const std::string master = "<KNX xmlns=\"http://knx.org/xml/project/20\" />";
        const std::optional<std::string> packed = writeZip(
            {{"knx_master.xml", master},
             {"P-0001/0.xml", parts[0]},
             {"P-0001/project.xml", parts[1]},
             {"M-00FA/Hardware.xml",
              "<KNX><Hardware2Program Id=\"M-00FA_H-1_HP-1\"><ApplicationProgramRef RefId=\"M-00FA_A-1\" />"
              "</Hardware2Program></KNX>"},
             {"M-00FA/M-00FA_A-1.xml", parts[2]}},
            {.store = true}); // stored, so the harness's own work stays small
        if (!packed) {
            std::abort();
        }
        project = *packed;
    }
    const KnxProjectRead read = readKnxProject(project, std::string("test"), limits);
    if (read.ok()) {
        const KnxImportPlan plan = planKnxImport({}, read.file, {}, kDefaultGatewayKnxAddress, {true});
        std::vector<KnxRow> rows;
        applyKnxImport(rows, plan);
        (void)importPreviewText(plan.items);
        (void)knxProjectNote(read);
        (void)keepRanges(read.file, std::vector<bool>(read.file.rangeTree.size() / 2, false));
        if (!read.file.rangeTree.empty()) {
            (void)selectRanges(read.file, {read.file.rangeTree.back().name, "1/2"});
        }
    }
    return 0;
}
