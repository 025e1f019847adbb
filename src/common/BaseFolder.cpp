/*
 * Chooses where data lives and finds helper programs. packagePrefix recognises a package layout
 * from the program folder. canWriteFolder tests writability by really creating and removing a
 * file. decideFolders combines both with the user data folder into a FolderLayout.
 * helperProgramPath searches beside the executable, then in the package's library folder. On
 * Windows, any folder inside one of the program folders named in the environment counts as not
 * writable.
 */
#include "common/BaseFolder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#ifdef _WIN32
#include <cstdlib>
#include <cwctype>
#include <process.h>
#include <string_view>
#else
#include <unistd.h>
#endif

namespace fabricor {

#ifdef _WIN32
namespace {
// True when `dir` is one of Windows' program folders or inside one. An administrator (and Wine)
// can write there, but a program installed there keeps the user's data in the user's profile.
bool inProgramFiles(const std::filesystem::path& dir) {
    // The path is made absolute and normalised, then lower-cased, with slashes turned into
    // backslashes and trailing backslashes dropped, so "C:/Program Files/" and "c:\program files"
    // compare equal.
    const std::wstring folder = std::filesystem::absolute(dir).lexically_normal().wstring();
    auto lower = [](std::wstring text) {
        for (wchar_t& c : text) {
            c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
        }
        while (!text.empty() && text.back() == L'\\') {
            text.pop_back();
        }
        return text;
    };
    const std::wstring here = lower(folder);
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramW6432", L"ProgramFiles(x86)"}) {
        const wchar_t* value = _wgetenv(name);
        // Unset or empty variables are skipped.
        if (value == nullptr || *value == L'\0') {
            continue;
        }
        const std::wstring root = lower(value);
        // A match is the root itself or a path whose next character after the root is a separator:
        // "c:\program files\app" matches, "c:\program filesx" does not.
        if (here == root || (here.size() > root.size() && here.compare(0, root.size(), root) == 0 &&
                             here[root.size()] == L'\\')) {
            return true;
        }
    }
    return false;
}
} // namespace
#endif

namespace {
int processId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return ::getpid();
#endif
}
} // namespace

bool canWriteFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    // An empty path, or one that is not an existing folder, is never writable.
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
        return false;
    }
#ifdef _WIN32
    if (inProgramFiles(dir)) {
        return false;
    }
#endif
    // The process id, the steady-clock stamp and the counter together keep probe names apart
    // across processes, and across calls that read the same clock value.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path probe = dir / (".fabricor-write-probe-" + std::to_string(processId()) + "-" +
                                               std::to_string(stamp) + "-" + std::to_string(counter++));
    bool created = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        // Creation counts only when the file opened and one byte was written and flushed, so a
        // folder that allows opening but not writing fails.
        created = out.is_open() && static_cast<bool>(out << 'x') && static_cast<bool>(out.flush());
    }
    // Removal is always tried, and a folder that keeps the file counts as not writable.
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
    // A "bin" folder counts as a package only when its prefix holds "share/fabricor", so an
    // ordinary bin folder elsewhere stays portable.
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
    // A package layout is never portable, even when writable; the probe runs only without a
    // prefix, and an empty probe means not portable.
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
        // Without a package prefix the parent of the program folder is still tried: "/opt/app/bin"
        // looks in "/opt/app/lib/fabricor".
        prefix = (dir.has_filename() ? dir : dir.parent_path()).parent_path();
    }
    const std::filesystem::path packaged = prefix / kPackageLibDir / fileName;
    if (std::filesystem::is_regular_file(packaged, ec)) {
        return packaged;
    }
    return beside;
}

} // namespace fabricor
