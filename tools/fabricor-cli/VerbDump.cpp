// fabricor-cli dump BANK1 [BANK2] [--json]: prints every field of the images by name.
#include "CliVerbs.h"
#include "common/Utf8Path.h"

#include "common/Result.h"
#include "compiler/ImageDump.h"

#include <filesystem>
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

// The bytes of an image file, or why they cannot be had (a folder named instead of a file, a file
// that is missing or cannot be read).
Result<std::vector<std::uint8_t>> readBytes(const std::string& path) {
    // The checks run in order: a folder, then a missing file, then an open failure, then a read
    // failure, each with its own message.
    const std::filesystem::path file = utf8Path(path);
    std::error_code ec;
    // The folder check comes first, so a project folder passed by mistake gets a hint naming its
    // bin/bank1.bin.
    if (std::filesystem::is_directory(file, ec)) {
        return Error{"\"" + path + "\" is a folder, not an image file (for example " +
                     pathUtf8(file / "bin" / "bank1.bin") + ")"};
    }
    // With an error_code, a path that cannot be examined counts as absent.
    if (!std::filesystem::exists(file, ec)) {
        return Error{"\"" + path + "\" does not exist"};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Error{"cannot read \"" + path + "\""};
    }
    try {
        // The whole stream is read. Reaching the end sets eof and fail but not bad, so only bad
        // marks a read error.
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad()) {
            return Error{"cannot read \"" + path + "\""};
        }
        return bytes;
    } catch (const std::exception&) {
        return Error{"cannot read \"" + path + "\""}; // a stream that throws on a read error
    }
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
                std::cerr << "fabricor-cli dump: " << bank1.error() << "\n";
                exitCode = kExitIo;
                return;
            }
            // An empty BANK2 means the second image was not given.
            std::optional<std::vector<std::uint8_t>> bank2;
            if (!args->bank2.empty()) {
                auto read = readBytes(args->bank2);
                if (!read) {
                    std::cerr << "fabricor-cli dump: " << read.error() << "\n";
                    exitCode = kExitIo;
                    return;
                }
                bank2 = std::move(*read);
            }
            // An empty span with false means no second image. A given but empty file passes true,
            // so dumpImages can tell the two cases apart.
            const auto fields = dumpImages(
                *bank1, bank2 ? std::span<const std::uint8_t>(*bank2) : std::span<const std::uint8_t>(),
                bank2.has_value());
            if (!fields) {
                std::cerr << "fabricor-cli dump: " << fields.error() << '\n';
                exitCode = kExitIo;
                return;
            }
            // --json prints one JSON object; otherwise text is printed.
            std::cout << (args->json ? dumpAsJson(*fields) : dumpAsText(*fields));
            exitCode = kExitOk;
        });
    }};
} // namespace

} // namespace fabricor::cli
