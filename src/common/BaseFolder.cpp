#include "common/BaseFolder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fabricor {

bool canWriteFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
        return false;
    }
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path probe = dir / (".fabricor-write-probe-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(stamp) + "-" + std::to_string(counter++));
    bool created = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        created = out.is_open() && static_cast<bool>(out << 'x') && static_cast<bool>(out.flush());
    }
    const bool removed = std::filesystem::remove(probe, ec) && !ec;
    return created && removed;
}

std::filesystem::path packagePrefix(const std::filesystem::path& exeDir) {
    if (exeDir.empty()) {
        return {};
    }
    const std::filesystem::path dir = exeDir.lexically_normal();
    // "<prefix>/bin/" normalises with an empty last element: drop it.
    const std::filesystem::path folder = dir.has_filename() ? dir : dir.parent_path();
    std::filesystem::path prefix;
    if (folder.filename() == "bin") {
        prefix = folder.parent_path();
    } else if (folder.filename() == "fabricor" && folder.parent_path().filename() == "lib") {
        prefix = folder.parent_path().parent_path();
    } else {
        return {};
    }
    std::error_code ec;
    return std::filesystem::is_directory(prefix / kPackageDataDir, ec) ? prefix : std::filesystem::path{};
}

FolderLayout decideFolders(const std::filesystem::path& exeDir, const WritableProbe& writable,
                           const std::filesystem::path& userDataDir) {
    FolderLayout layout;
    layout.exeDir = exeDir;
    layout.baseDir = exeDir;
    if (userDataDir.empty()) {
        return layout; // nowhere else to go: portable, and a failure shows when a folder is used
    }
    const std::filesystem::path prefix = packagePrefix(exeDir);
    const bool portable = prefix.empty() && writable && writable(exeDir);
    if (portable) {
        return layout;
    }
    layout.installed = true;
    layout.baseDir = userDataDir;
    // A read-only portable copy still ships its language files beside the executable.
    layout.shippedLanguageDir = prefix.empty() ? exeDir / "LANGUAGE" : prefix / kPackageDataDir / "LANGUAGE";
    return layout;
}

std::filesystem::path helperProgramPath(const std::filesystem::path& exeDir,
                                        const std::filesystem::path& fileName) {
    std::error_code ec;
    const std::filesystem::path beside = exeDir / fileName;
    if (std::filesystem::is_regular_file(beside, ec)) {
        return beside;
    }
    std::filesystem::path prefix = packagePrefix(exeDir);
    if (prefix.empty()) {
        const std::filesystem::path dir = exeDir.lexically_normal();
        prefix = (dir.has_filename() ? dir : dir.parent_path()).parent_path();
    }
    const std::filesystem::path packaged = prefix / kPackageLibDir / fileName;
    if (std::filesystem::is_regular_file(packaged, ec)) {
        return packaged;
    }
    return beside;
}

} // namespace fabricor
