// fabricor-cli compile PROJECT_DIR [--out DIR] [--decimal-separator . | ,]: compiles the project's
// documents into bank1.bin and bank2.bin (by default in the project's bin folder).
#include "CliVerbs.h"
#include "common/Utf8Path.h"

#include "compiler/Compiler.h"

#include <iostream>
#include <memory>

namespace fabricor::cli {

namespace {
// The option values are bound by reference and held in a shared pointer that the callback also
// keeps, so they outlive the registration lambda.
struct CompileArgs {
    std::string projectDir;
    std::string outDir;
    std::string separator = ".";
};

const VerbRegistration kCompile{
    10, [](CLI::App& root, int& exitCode) {
        auto args = std::make_shared<CompileArgs>();
        CLI::App* verb = root.add_subcommand("compile", "Compile a project into bank1.bin and bank2.bin");
        verb->add_option("PROJECT_DIR", args->projectDir, "Project folder")->required();
        verb->add_option("--out", args->outDir, "Folder for the images (default: the project's bin folder)");
        verb->add_option("--decimal-separator", args->separator, "Decimal separator of the KNX factors")
            ->check(CLI::IsMember({".", ","}))
            ->capture_default_str();
        verb->callback([args, &exitCode] {
            CompileOptions options;
            // The IsMember check allows only "." or ",", so front() always finds one character;
            // capture_default_str shows "." in the help.
            options.decimalSeparator = args->separator.front();
            const std::filesystem::path projectDir = utf8Path(args->projectDir);
            std::error_code ec;
            if (!std::filesystem::is_directory(projectDir, ec)) {
                std::cerr << "fabricor-cli compile: \"" << args->projectDir << "\" is not a folder\n";
                exitCode = kExitIo;
                return;
            }
            // A failed compilation gives kExitCompile, kept apart from the kExitIo of folder and
            // write failures.
            const auto images = compileProjectFolder(projectDir, options);
            if (!images) {
                std::cerr << "fabricor-cli compile: " << images.error() << '\n';
                exitCode = kExitCompile;
                return;
            }
            // An empty --out means the project's bin folder; a given folder is taken as UTF-8.
            const std::filesystem::path out =
                args->outDir.empty() ? projectDir / layout::kBinFolder : utf8Path(args->outDir);
            if (const Status status = writeImageFiles(out, *images); !status) {
                std::cerr << "fabricor-cli compile: " << status.errorText << '\n';
                exitCode = kExitIo;
                return;
            }
            // The printed sizes are those of the images in memory that were just written.
            std::cout << pathUtf8(out / layout::kBank1File) << ": " << images->bank1.size() << " bytes\n"
                      << pathUtf8(out / layout::kBank2File) << ": " << images->bank2.size() << " bytes\n";
            exitCode = kExitOk;
        });
    }};
} // namespace

} // namespace fabricor::cli
