/*
 * Runs the imports and the export on a project folder. Each plan function reads the KNX and/or
 * LoRaWAN documents, turns a failed or incomplete read into an error, and passes the data to a
 * planner. Each write function reads its document again, applies the plan, and writes the document
 * back. Nothing is written when a plan is refused or has no changes, and any read error returns
 * before a write. readImportFile bounds a file's size before reading its bytes.
 */
#include "interop/ProjectImport.h"
#include "common/Utf8Path.h"

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "interop/InteropTexts.h"
#include "knx/KnxDocument.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"

#include <fstream>
#include <sstream>

namespace fabricor {

namespace {

constexpr int kTextKnxIncomplete = 5741;
constexpr int kTextUnreadable = 5743;

constexpr const char* kParGenName = "ParGen.xml";
constexpr const char* kLoRaWANName = "LoRaWAN_Gateway.xml";

// Import files beyond this size are refused before they are read (an export of every group address
// a project can hold stays far below it).
constexpr std::uintmax_t kMaxImportBytes = 64U * 1024U * 1024U;
constexpr std::uintmax_t kMaxProjectBytes = 512U * 1024U * 1024U;

// A document read only in part counts as an error, so an import never plans against, or writes
// over, a partial set of rows.
Result<std::vector<KnxRow>> readKnxRows(const std::filesystem::path& projectDir) {
    auto read = readKnxDocument(projectDir / kKnxDocumentName);
    if (!read.complete()) {
        return Error{langText(kTextKnxIncomplete) + " " + read.error};
    }
    return std::move(read.data);
}

Result<DocumentLoad<DeviceList>> readLoRa(const std::filesystem::path& projectDir) {
    // The flag read from ParGen.xml decides how the LoRaWAN document is read. The same flag is
    // passed when the device plan is made and when the document is written back.
    const bool modeMaster = Is_a_Master(projectDir / kParGenName);
    auto load = readLoRaWANDocument(projectDir / kLoRaWANName, modeMaster);
    if (!load.complete()) {
        return Error{langText(kTextLoRaIncomplete) + " " + load.error};
    }
    return load;
}

} // namespace

// Takes the size through an error_code, so a missing or unreadable file becomes an Error, not an
// exception.
Result<std::string> readImportFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        return Error{langText(kTextUnreadable) + " " + pathUtf8(path) + ": " + ec.message()};
    }
    // The extension is compared ignoring ASCII case, so ".KNXPROJ" also gets the 512 MiB bound.
    const bool project = equalsIgnoreCaseAscii(pathUtf8(path.extension()), ".knxproj");
    if (size > (project ? kMaxProjectBytes : kMaxImportBytes)) {
        // The size is shown in whole MiB, rounded down. A 600 MiB + 1 byte project shows "600 MB".
        return Error{langText(kTextUnreadable) + " " + pathUtf8(path) + ": " +
                     std::to_string(size / (1024U * 1024U)) + " MB"};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that could not be opened leaves `in` failed and is reported without a system reason.
    if (!in && !in.eof()) {
        return Error{langText(kTextUnreadable) + " " + pathUtf8(path)};
    }
    return bytes.str();
}

Result<KnxImportPlan> planGroupAddressImport(const std::filesystem::path& projectDir,
                                             std::string_view bytes) {
    auto file = readGroupAddressExport(bytes);
    if (!file) {
        return Error{file.error()};
    }
    // A plain export is planned with default import options.
    return planGroupAddressImport(projectDir, *file, {});
}

Result<KnxImportPlan> planGroupAddressImport(const std::filesystem::path& projectDir,
                                             const GroupAddressFile& file, const KnxImportOptions& options) {
    // Both documents must read completely, even for a KNX import. The LoRaWAN devices' used bytes
    // and the gateway's KNX address from ParGen.xml both enter the plan.
    auto rows = readKnxRows(projectDir);
    if (!rows) {
        return Error{rows.error()};
    }
    auto lora = readLoRa(projectDir);
    if (!lora) {
        return Error{lora.error()};
    }
    return planKnxImport(*rows, file, loraUsedBytes(lora->data), gatewayKnxAddress(projectDir / kParGenName),
                         options);
}

Status writeGroupAddressImport(const std::filesystem::path& projectDir, const KnxImportPlan& plan) {
    // A refused or empty plan returns success without reading or writing, so the document file is
    // left untouched.
    if (plan.refused() || plan.changes.empty()) {
        return Status::success();
    }
    // The rows are read again at write time, and the plan is applied to the document as it is now
    // on disk.
    auto rows = readKnxRows(projectDir);
    if (!rows) {
        return Status::failure(rows.error());
    }
    applyKnxImport(*rows, plan);
    return writeKnxDocument(projectDir / kKnxDocumentName, *rows);
}

Result<DeviceImportPlan> planDeviceFileImport(const std::filesystem::path& projectDir,
                                              std::string_view bytes) {
    auto rows = readDeviceCsv(bytes);
    if (!rows) {
        return Error{rows.error()};
    }
    auto lora = readLoRa(projectDir);
    if (!lora) {
        return Error{lora.error()};
    }
    return planDeviceImport(lora->data, *rows, Is_a_Master(projectDir / kParGenName));
}

Status writeDeviceFileImport(const std::filesystem::path& projectDir, const DeviceImportPlan& plan) {
    if (plan.refused() || plan.changes.empty()) {
        return Status::success();
    }
    auto lora = readLoRa(projectDir);
    if (!lora) {
        return Status::failure(lora.error());
    }
    applyDeviceImport(lora->data, plan);
    return writeLoRaWANDocument(projectDir / kLoRaWANName, lora->data, Is_a_Master(projectDir / kParGenName));
}

Result<int> exportProjectDevices(const std::filesystem::path& projectDir,
                                 const std::filesystem::path& target) {
    auto lora = readLoRa(projectDir);
    if (!lora) {
        return Error{lora.error()};
    }
    // The count is returned only after the CSV text was written atomically.
    if (const Status written = writeFileAtomic(target, deviceCsvText(lora->data)); !written) {
        return Error{written.errorText};
    }
    return usedDeviceCount(lora->data);
}

} // namespace fabricor
