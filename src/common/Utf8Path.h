#pragma once
// File names and UTF-8 texts. The core keeps every text as UTF-8 in std::string, but a
// std::filesystem::path built from a std::string, or turned back with .string(), uses the system's
// narrow code page on Windows: "Büro Zürich" would be mangled or throw. These conversions are UTF-8
// on every system.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

inline std::filesystem::path utf8Path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string pathUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The program's arguments as UTF-8 texts: argv as given on Linux, the wide command line on Windows
// (whose argv holds the narrow code page's form).
std::vector<std::string> utf8Arguments(int argc, char** argv);

// utf8Arguments in the argc/argv form a command-line parser takes.
class Utf8Argv {
public:
    Utf8Argv(int argc, char** argv) : m_args(utf8Arguments(argc, argv)) {
        for (std::string& a : m_args) {
            m_pointers.push_back(a.data());
        }
        m_pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(m_args.size()); }
    char** argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_pointers;
};

// The folder of the running program (absolute); `argv0` is used where the system cannot tell.
std::filesystem::path ownProgramFolder(const char* argv0);

#ifdef _WIN32
// The system's text for a Windows or Winsock error code, UTF-8, without the closing full stop;
// empty when the system has none.
std::string windowsErrorText(unsigned long code);
#endif

} // namespace fabricor
