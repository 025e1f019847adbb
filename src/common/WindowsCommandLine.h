#pragma once
// The command line a Windows program receives is one string: its C runtime (and CommandLineToArgvW)
// splits it into arguments again. These functions build that string so that every argument comes back
// exactly as given: spaces, tabs, quotes and backslashes included. Pure text, UTF-8 in and out, so the
// rules are checked on every system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

// One argument in the quoted form the runtime reads back as `argument`.
std::string quoteWindowsArgument(std::string_view argument);

// The whole command line: the program (a path, which never holds a quote) and its arguments.
// Empty when it cannot be written: an argument holds a NUL character.
std::optional<std::string> windowsCommandLine(std::string_view program,
                                              const std::vector<std::string>& arguments);

} // namespace fabricor
