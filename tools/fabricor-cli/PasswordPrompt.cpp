/*
 * Reads a password with echo off, with one version for the Windows console and one for POSIX
 * terminals, chosen at compile time. Both versions save the terminal mode, turn echo off, write
 * the prompt to standard error and read one line. They then restore the saved mode and strip the
 * line end.
 */
#include "PasswordPrompt.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace fabricor::cli {

#ifdef _WIN32

bool canAskPassword() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> askPassword(const std::string& prompt) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode) == 0) {
        return std::nullopt;
    }
    // Line input stays on, so ReadConsoleW returns only after Enter.
    SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    std::cerr << prompt << std::flush;
    std::wstring line;
    bool ended = false;
    wchar_t buffer[256];
    while (true) {
        DWORD read = 0;
        // The loop reads until a chunk holds a line end; a failed or empty read ends it, for
        // example when the input is closed.
        if (ReadConsoleW(input, buffer, 256, &read, nullptr) == 0 || read == 0) {
            break;
        }
        line.append(buffer, read);
        if (line.find(L'\n') != std::wstring::npos || line.find(L'\r') != std::wstring::npos) {
            ended = true;
            break;
        }
    }
    SetConsoleMode(input, mode);
    std::cerr << '\n';
    const std::size_t end = line.find_first_of(L"\r\n");
    // Nothing is returned only when no line end came and nothing was read; a partial line without
    // a line end is still returned.
    if (!ended && line.empty()) {
        return std::nullopt;
    }
    line.resize(end == std::wstring::npos ? line.size() : end);
    std::string text;
    if (!line.empty()) {
        // The first call measures the UTF-8 length and the second fills a string of exactly that
        // size.
        const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr,
                                             0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), size,
                            nullptr, nullptr);
    }
    // Both wide copies of the typed text are overwritten before returning.
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    SecureZeroMemory(buffer, sizeof buffer);
    return text;
}

#else

bool canAskPassword() {
    return isatty(STDIN_FILENO) != 0;
}

std::optional<std::string> askPassword(const std::string& prompt) {
    // The echo goes off before the prompt shows, so nothing typed after the prompt is ever echoed.
    termios old{};
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so the cursor moves to the next line after Enter.
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::cerr << prompt << std::flush;
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
    }
    if (!got) {
        return std::nullopt;
    }
    // A trailing carriage return, as in CRLF input, is dropped.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

#endif

} // namespace fabricor::cli
