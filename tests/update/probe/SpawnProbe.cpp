// A program for the launcher's tests. It prints, one per line, the bytes it read on its standard input,
// its working folder and each argument after the first two (hex, so that no character is changed on the
// way), then two progress lines and an error line; then it sleeps and ends as told.
// Usage: spawn-probe <exit code> <milliseconds to sleep> [argument...]
#include "common/Utf8Path.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string hex(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = fabricor::utf8Arguments(argc, argv);
    if (args.size() < 3) {
        std::cerr << "usage: spawn-probe <exit code> <milliseconds to sleep> [argument...]\n";
        return 2;
    }
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::cout << "stdin " << input.size() << '\n';
    std::cout << "cwd " << hex(fabricor::pathUtf8(std::filesystem::current_path())) << '\n';
    for (std::size_t i = 3; i < args.size(); ++i) {
        std::cout << "arg " << hex(args[i]) << '\n';
    }
    std::cout << "PROGRESS firmware 1024 4096\nPROGRESS firmware 4096 4096\n" << std::flush;
    std::cerr << "starting\nError: ended with " << args[1] << '\n' << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args[2])));
    return std::stoi(args[1]);
}
