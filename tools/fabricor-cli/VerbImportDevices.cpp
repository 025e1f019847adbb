// fabricor-cli import-devices PROJECT_DIR FILE [--dry-run]: imports a device file in The Things
// Stack's CSV form into "LoRaWAN_Gateway.xml" and prints what was added, updated and left as it was.
// Exit 2 when the file is refused (the message names the line) or does not fit, 4 when a file
// cannot be read or written; the documents are then left as they were.
#include "CliVerbs.h"
#include "ImportPrinting.h"

#include "interop/ProjectImport.h"

#include <memory>

namespace fabricor::cli {

namespace {
const VerbRegistration kImportDevices{
    41, [](CLI::App& root, int& exitCode) {
        auto args = std::make_shared<ImportArgs>();
        CLI::App* verb =
            root.add_subcommand("import-devices", "Import LoRaWAN devices from a device CSV file");
        addImportOptions(*verb, *args);
        verb->callback([args, &exitCode] {
            exitCode =
                runImport("import-devices", *args,
                          [](const std::filesystem::path& dir, std::string_view bytes) -> Result<PlanView> {
                              auto plan = planDeviceFileImport(dir, bytes);
                              if (!plan) {
                                  return Error{plan.error()};
                              }
                              auto shared = std::make_shared<DeviceImportPlan>(std::move(*plan));
                              return PlanView{shared->items, shared->refusal,
                                              [shared, dir] { return writeDeviceFileImport(dir, *shared); }};
                          });
        });
    }};
} // namespace

} // namespace fabricor::cli
