// The command line handed to a Windows program: every argument must come back from the program's C
// runtime exactly as given. The reader below follows the runtime's documented splitting rules; on
// Windows the system's own CommandLineToArgvW reads the same lines too.
#include "common/WindowsCommandLine.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "common/Utf8Path.h"
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on
#endif

using namespace fabricor;

namespace {

// Splits a command line as the Microsoft C runtime does: the program name up to the next quote (when
// quoted) or blank; then arguments separated by blanks, where quotes group, 2n backslashes before a
// quote are n backslashes (the quote groups), 2n+1 are n backslashes and a literal quote, other
// backslashes are literal, and "" inside a quoted part is a literal quote.
std::vector<std::string> splitLikeRuntime(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    std::string program;
    if (i < line.size() && line[i] == '"') {
        const std::size_t end = line.find('"', 1);
        program = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        i = end == std::string::npos ? line.size() : end + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            program += line[i++];
        }
    }
    out.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string arg;
        bool quoted = false;
        while (i < line.size()) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) {
                break;
            }
            if (c == '\\') {
                std::size_t n = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        out.push_back(arg);
    }
    return out;
}

#ifdef _WIN32
std::vector<std::string> splitBySystem(const std::string& line) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(utf8Path(line).wstring().c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        out.push_back(pathUtf8(std::filesystem::path(wide[i])));
    }
    LocalFree(wide);
    return out;
}
#endif

struct QuoteCase {
    const char* argument;
    const char* quoted;
};

const QuoteCase kQuoteCases[] = {
    {"plain", "plain"},
    {"", "\"\""},
    {"two words", "\"two words\""},
    {"tab\there", "\"tab\there\""},
    {"C:\\dir\\file.xml", "C:\\dir\\file.xml"},           // backslashes alone stay as they are
    {"trailing\\", "trailing\\"},                         // ... also at the end when nothing is quoted
    {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""}, // doubled before the closing quote
    {"say \"hi\"", "\"say \\\"hi\\\"\""},                 // quotes escaped
    {"\"", "\"\\\"\""},                                   // a lone quote
    {"a\\\"b", "\"a\\\\\\\"b\""},                         // a backslash before a quote: 2n+1
    {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                   // two backslashes before a quote
    {"a\\\\b c", "\"a\\\\b c\""},                         // not before a quote: unchanged
    {"Büro Zürich", "\"Büro Zürich\""},                   // UTF-8 passes through
    {"line\nbreak", "\"line\nbreak\""},
};

} // namespace

TEST(WindowsCommandLine, QuotesEachArgumentByTheRuntimeRules) {
    for (const QuoteCase& c : kQuoteCases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted);
    }
}

TEST(WindowsCommandLine, EveryArgumentComesBackAsGiven) {
    std::vector<std::string> arguments;
    for (const QuoteCase& c : kQuoteCases) {
        arguments.emplace_back(c.argument);
    }
    arguments.insert(arguments.end(),
                     {"--job", "C:\\Users\\Zoë\\Fabricor\\UPDATE\\10.0.0.5\\Ethernet_Update.xml",
                      "\\\\server\\share\\", "\"\"", "\\\"", "end"});
    for (const std::string program :
         {"C:\\Program Files\\Fabricor\\Ethernet_Update.exe", "C:\\Fabricor\\Ethernet_Update.exe"}) {
        SCOPED_TRACE(program);
        const auto line = windowsCommandLine(program, arguments);
        ASSERT_TRUE(line.has_value());
        std::vector<std::string> expected{program};
        expected.insert(expected.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(splitLikeRuntime(*line), expected) << *line;
#ifdef _WIN32
        EXPECT_EQ(splitBySystem(*line), expected) << *line;
#endif
    }
}

TEST(WindowsCommandLine, RefusesWhatCannotBeWritten) {
    using namespace std::string_literals;
    EXPECT_FALSE(windowsCommandLine("C:\\a.exe", {"ok", "nul\0inside"s}).has_value())
        << "the line would end at the NUL and lose the rest";
    EXPECT_FALSE(windowsCommandLine("C:\\odd\"name.exe", {}).has_value())
        << "a program name cannot be quoted";
    EXPECT_EQ(windowsCommandLine("C:\\a.exe", {}), "C:\\a.exe");
}
