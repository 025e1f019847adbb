#pragma once
// Helpers shared by the fuzz targets: the input as a file (for readers that take a path) and the
// input split into parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fabricor::fuzz {

// A folder of this process's own, on a memory file system when there is one; removed at exit.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec)) {
            base = std::filesystem::temp_directory_path();
        }
        std::filesystem::path dir = base / ("fabricor-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return dir;
    }();
    return folder;
}

// Writes the bytes as scratchFolder()/name and returns the path.
inline std::filesystem::path inputFile(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = scratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::abort(); // the harness itself failed, not the code under test
    }
    return path;
}

// Splits at every zero byte (zero bytes cannot stand in an XML document, so seeds join documents
// with them); always `count` parts, missing ones empty, the last one takes the rest.
inline std::vector<std::string_view> splitParts(std::string_view bytes, std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const std::size_t zero = bytes.find('\0');
        if (zero == std::string_view::npos) {
            break;
        }
        parts.push_back(bytes.substr(0, zero));
        bytes.remove_prefix(zero + 1);
    }
    parts.push_back(bytes);
    parts.resize(count);
    return parts;
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fabricor::fuzz
