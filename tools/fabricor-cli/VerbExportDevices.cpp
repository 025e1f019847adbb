// fabricor-cli export-devices PROJECT_DIR FILE: writes every used LoRaWAN device of the project to a
// device file in The Things Stack's CSV form. Exit 2 when "LoRaWAN_Gateway.xml" was not read
// completely, 4 when a file cannot be written.
#include "CliVerbs.h"
#include "common/Utf8Path.h"

#include "interop/InteropTexts.h"
#include "interop/ProjectImport.h"
#include "lang/StringTable.h"

#include <iostream>
#include <memory>

namespace fabricor::cli {

namespace {
struct ExportArgs {
    std::string projectDir;
    std::string file;
};

const VerbRegistration kExportDevices{
    42, [](CLI::App& root, int& exitCode) {
        auto args = std::make_shared<ExportArgs>();
        CLI::App* verb =
            root.add_subcommand("export-devices", "Export the LoRaWAN devices to a device CSV file");
        verb->add_option("PROJECT_DIR", args->projectDir, "Project folder")->required();
        verb->add_option("FILE", args->file, "Device file to write")->required();
        verb->callback([args, &exitCode] {
            const std::filesystem::path projectDir = utf8Path(args->projectDir);
            std::error_code ec;
            if (!std::filesystem::is_directory(projectDir, ec)) {
                std::cerr << "fabricor-cli export-devices: \"" << args->projectDir << "\" is not a folder\n";
                exitCode = kExitIo;
                return;
            }
            // A document read only in part is refused before anything is written.
            auto count = exportProjectDevices(projectDir, args->file);
            if (!count) {
                std::cerr << "fabricor-cli export-devices: " << count.error() << '\n';
                exitCode =
                    count.error().rfind(langText(kTextLoRaIncomplete), 0) == 0 ? kExitInvalid : kExitIo;
                return;
            }
            std::cout << fillMessage(langText(kTextDevicesExported), {*count}) << '\n';
            exitCode = kExitOk;
        });
    }};
} // namespace

} // namespace fabricor::cli
