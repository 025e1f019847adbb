// The ETS project reader: the input as a whole .knxproj (zip bytes, a protected project opened with
// the password "test"), or, when it is no zip, as the documents inside one ("0.xml", "project.xml"
// and an application program, separated by zero bytes) packed into a project here, so the mutations
// reach the XML readers too. The group addresses read are then chosen by range and planned.
#include "FuzzInput.h"
#include "interop/KnxImport.h"
#include "interop/KnxProject.h"
#include "lang/StringTable.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

la_ssize_t appendTo(archive*, void* target, const void* buffer, size_t length) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

// A zip of the named files, stored without compression (the harness's own work stays small).
std::string pack(const std::vector<std::pair<std::string, std::string_view>>& files) {
    std::string out;
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(a.get());
    archive_write_set_options(a.get(), "zip:compression=store");
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open(a.get(), &out, nullptr, appendTo, nullptr) != ARCHIVE_OK) {
        std::abort();
    }
    for (const auto& [name, content] : files) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
        archive_write_header(a.get(), entry.get());
        archive_write_data(a.get(), content.data(), content.size());
    }
    archive_write_close(a.get());
    return out;
}

} // namespace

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
        project = pack(
            {{"knx_master.xml", master},
             {"P-0001/0.xml", parts[0]},
             {"P-0001/project.xml", parts[1]},
             {"M-00FA/Hardware.xml",
              "<KNX><Hardware2Program Id=\"M-00FA_H-1_HP-1\"><ApplicationProgramRef RefId=\"M-00FA_A-1\" />"
              "</Hardware2Program></KNX>"},
             {"M-00FA/M-00FA_A-1.xml", parts[2]}});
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
