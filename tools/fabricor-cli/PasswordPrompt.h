#pragma once
// A password typed on the terminal without echo, for the verbs that open protected files.
#include <optional>
#include <string>

namespace fabricor::cli {

// True when the standard input is a terminal (a console on Windows) a password can be typed on.
bool canAskPassword();

// Shows `prompt` on the standard error, reads one line from the terminal with echo off (UTF-8), and
// restores the terminal. Nothing when the input ends before a line.
std::optional<std::string> askPassword(const std::string& prompt);

} // namespace fabricor::cli
