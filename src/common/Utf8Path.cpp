/*
 * Gets the program's arguments and folder in UTF-8 form. It uses the wide-character Windows calls
 * where the narrow ones would go through the code page, and otherwise the standard library and
 * argv.
 */
#include "common/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on
#endif

namespace fabricor {

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> out;
#ifdef _WIN32
    int count = 0;
    // The system allocates this array, and it is freed with LocalFree once it has been copied.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) {
            out.push_back(pathUtf8(std::filesystem::path(wide[i])));
        }
        LocalFree(wide);
        if (count == argc) {
            return out;
        }
        out.clear(); // the runtime saw another command line (should not happen): keep argv
    }
#endif
    for (int i = 0; i < argc; ++i) {
        out.emplace_back(argv[i]);
    }
    return out;
}

std::filesystem::path ownProgramFolder(const char* argv0) {
    std::error_code ec;
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result equal to the buffer size means the path was cut, so the code falls through to
    // argv0.
    if (length > 0 && length < buffer.size()) {
        buffer.resize(length);
        return std::filesystem::path(buffer).parent_path();
    }
#else
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        return self.parent_path();
    }
#endif
    // On failure, absolute() reports through ec and yields an empty path, whose parent is empty as
    // well.
    return std::filesystem::absolute(utf8Path(argv0 != nullptr ? argv0 : ""), ec).parent_path();
}

#ifdef _WIN32
std::string windowsErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string out;
    if (length > 0 && text != nullptr) {
        out = pathUtf8(std::filesystem::path(std::wstring(text, length)));
        // Trailing line breaks, spaces and full stops are stripped so the text can be placed
        // inside a sentence.
        while (!out.empty() &&
               (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
            out.pop_back();
        }
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    return out;
}
#endif

} // namespace fabricor
