#pragma once
// The imports and the export on a project folder, as `fabricor-cli` runs them: read the documents,
// plan, and write the changed document atomically. A refused file or a document that was not read
// completely leaves every document as it was.
#include "common/Result.h"
#include "interop/DeviceCsv.h"
#include "interop/KnxImport.h"

#include <filesystem>
#include <string>

namespace fabricor {

// The bytes of a file to import; the error names the file and the system's reason. Files beyond a
// bound are refused before they are read: 64 MiB, an ETS project (".knxproj", which carries the
// devices' application programs) 512 MiB.
Result<std::string> readImportFile(const std::filesystem::path& path);

// The plan of importing an ETS export into the project's KNX rules. Refused (error) when the file
// is not an export or one of the KNX and LoRaWAN documents was not read completely; a plan that
// does not fit says so in its `refusal`.
Result<KnxImportPlan> planGroupAddressImport(const std::filesystem::path& projectDir, std::string_view bytes);
// The same for group addresses read already (an ETS project, a choice of its ranges).
Result<KnxImportPlan> planGroupAddressImport(const std::filesystem::path& projectDir,
                                             const GroupAddressFile& file, const KnxImportOptions& options);
// Writes the planned rules into "KNX_SetAccess.xml".
Status writeGroupAddressImport(const std::filesystem::path& projectDir, const KnxImportPlan& plan);

// The same for a device file into "LoRaWAN_Gateway.xml".
Result<DeviceImportPlan> planDeviceFileImport(const std::filesystem::path& projectDir,
                                              std::string_view bytes);
Status writeDeviceFileImport(const std::filesystem::path& projectDir, const DeviceImportPlan& plan);

// Writes every used device of the project to `target` (atomically); returns how many.
Result<int> exportProjectDevices(const std::filesystem::path& projectDir,
                                 const std::filesystem::path& target);

} // namespace fabricor
