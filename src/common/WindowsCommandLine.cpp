#include "common/WindowsCommandLine.h"

namespace fabricor {

std::string quoteWindowsArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument); // backslashes not followed by a quote are taken literally
    }
    // Inside quotes, backslashes count only before a quote: 2n backslashes and a quote are n
    // backslashes and the end of the quoted part, 2n+1 backslashes and a quote are n backslashes
    // and a literal quote. So each run of backslashes is doubled where a quote follows it,
    // including the closing one.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::optional<std::string> windowsCommandLine(std::string_view program,
                                              const std::vector<std::string>& arguments) {
    // The program name is read by simpler rules (up to the next quote, no backslash escapes); a
    // Windows path holds no quote, so plain quotes around it are enough.
    if (program.find('\0') != std::string_view::npos || program.find('"') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string line;
    if (program.empty() || program.find_first_of(" \t") != std::string_view::npos) {
        line = "\"" + std::string(program) + "\"";
    } else {
        line = std::string(program);
    }
    for (const std::string& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        line += ' ';
        line += quoteWindowsArgument(argument);
    }
    return line;
}

} // namespace fabricor
