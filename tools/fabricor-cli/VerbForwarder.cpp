// fabricor-cli forwarder PROJECT_DIR: compiles the project and prints the packet-forwarder
// configuration text that image 2 carries, alone.
#include "CliVerbs.h"
#include "common/Utf8Path.h"

#include "compiler/Compiler.h"
#include "compiler/ImageDump.h"

#include <iostream>
#include <memory>

namespace fabricor::cli {

namespace {
const VerbRegistration kForwarder{
    40, [](CLI::App& root, int& exitCode) {
        auto dir = std::make_shared<std::string>();
        CLI::App* verb =
            root.add_subcommand("forwarder", "Print the packet-forwarder configuration of a project");
        verb->add_option("PROJECT_DIR", *dir, "Project folder")->required();
        // Runs after parsing and reports through exitCode, which the caller owns.
        verb->callback([dir, &exitCode] {
            const std::filesystem::path projectDir = utf8Path(*dir);
            std::error_code ec;
            if (!std::filesystem::is_directory(projectDir, ec)) {
                std::cerr << "fabricor-cli forwarder: \"" << *dir << "\" is not a folder\n";
                exitCode = kExitIo;
                return;
            }
            // The project is compiled with default-constructed options, so the KNX decimal
            // separator cannot be chosen here.
            const auto images = compileProjectFolder(projectDir, {});
            if (!images) {
                std::cerr << "fabricor-cli forwarder: " << images.error() << '\n';
                exitCode = kExitCompile;
                return;
            }
            // When image 2 carries no forwarder text, nothing is printed and the exit code is
            // still kExitOk.
            std::cout << forwarderTextOf(images->bank2).value_or("");
            exitCode = kExitOk;
        });
    }};
} // namespace

} // namespace fabricor::cli
