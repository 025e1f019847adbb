// fabricor-cli dump BANK1 [BANK2] [--json]: prints every field of the images by name.
#include "CliVerbs.h"
#include "common/Utf8Path.h"

#include "compiler/ImageDump.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

namespace fabricor::cli {

namespace {
struct DumpArgs {
    std::string bank1;
    std::string bank2;
    bool json = false;
};

std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path) {
    std::ifstream in(utf8Path(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const VerbRegistration kDump{
    30, [](CLI::App& root, int& exitCode) {
        auto args = std::make_shared<DumpArgs>();
        CLI::App* verb =
            root.add_subcommand("dump", "Print every field of bank1.bin (and bank2.bin) by name");
        verb->add_option("BANK1", args->bank1, "Image 1 (bank1.bin)")->required();
        verb->add_option("BANK2", args->bank2, "Image 2 (bank2.bin)");
        verb->add_flag("--json", args->json, "Print one JSON object instead of text");
        verb->callback([args, &exitCode] {
            const auto bank1 = readBytes(args->bank1);
            if (!bank1) {
                std::cerr << "fabricor-cli dump: cannot read \"" << args->bank1 << "\"\n";
                exitCode = kExitIo;
                return;
            }
            std::optional<std::vector<std::uint8_t>> bank2;
            if (!args->bank2.empty()) {
                bank2 = readBytes(args->bank2);
                if (!bank2) {
                    std::cerr << "fabricor-cli dump: cannot read \"" << args->bank2 << "\"\n";
                    exitCode = kExitIo;
                    return;
                }
            }
            const auto fields = dumpImages(
                *bank1, bank2 ? std::span<const std::uint8_t>(*bank2) : std::span<const std::uint8_t>(),
                bank2.has_value());
            if (!fields) {
                std::cerr << "fabricor-cli dump: " << fields.error() << '\n';
                exitCode = kExitIo;
                return;
            }
            std::cout << (args->json ? dumpAsJson(*fields) : dumpAsText(*fields));
            exitCode = kExitOk;
        });
    }};
} // namespace

} // namespace fabricor::cli
