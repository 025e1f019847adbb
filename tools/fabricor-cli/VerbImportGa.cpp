// fabricor-cli import-ga PROJECT_DIR FILE [--dry-run]: imports the group addresses of an ETS export
// (CSV or XML) as KNX rules into "KNX_SetAccess.xml" and prints what was added, updated, left as it
// was and skipped. Exit 2 when the file is refused (the message names the line) or does not fit,
// 4 when a file cannot be read or written; the documents are then left as they were.
#include "CliVerbs.h"
#include "ImportPrinting.h"

#include "interop/ProjectImport.h"

#include <iostream>
#include <memory>

namespace fabricor::cli {

namespace {
const VerbRegistration kImportGa{
    40, [](CLI::App& root, int& exitCode) {
        auto args = std::make_shared<ImportArgs>();
        CLI::App* verb =
            root.add_subcommand("import-ga", "Import the group addresses of an ETS export as KNX rules");
        addImportOptions(*verb, *args);
        verb->callback([args, &exitCode] {
            exitCode =
                runImport("import-ga", *args,
                          [](const std::filesystem::path& dir, std::string_view bytes) -> Result<PlanView> {
                              auto plan = planGroupAddressImport(dir, bytes);
                              if (!plan) {
                                  return Error{plan.error()};
                              }
                              auto shared = std::make_shared<KnxImportPlan>(std::move(*plan));
                              return PlanView{shared->items, shared->refusal, [shared, dir] {
                                                  return writeGroupAddressImport(dir, *shared);
                                              }};
                          });
        });
    }};
} // namespace

} // namespace fabricor::cli
