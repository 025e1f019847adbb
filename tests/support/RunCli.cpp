#include "support/RunCli.h"

#include "support/TempDir.h"

#ifdef _WIN32
#include "support/WinProcess.h"
#else
#include <sys/wait.h>
#endif

#include <cstdlib>

namespace fabricor::test {
#ifndef _WIN32
namespace {

// One shell word, whatever the text holds.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

} // namespace
#endif

CliRun cli(const std::vector<std::string>& args) {
    TempDir io;
#ifdef _WIN32
    WinProcess process = startProcess(std::filesystem::path(FABRICOR_BINARY_DIR) / "bin" / "fabricor-cli.exe",
                                      args, io / "out", io / "err");
    CliRun run;
    run.exitCode = waitProcess(process, 600000);
    closeProcess(process);
    run.out = readFile(io / "out");
    run.err = readFile(io / "err");
    return run;
#else
    std::string command = quoted(std::string(FABRICOR_BINARY_DIR) + "/bin/fabricor-cli");
    for (const auto& arg : args) {
        command += " " + quoted(arg);
    }
    // No terminal on the input: a verb that would ask for a password on one must say so and end.
    command += " </dev/null >" + quoted((io / "out").string()) + " 2>" + quoted((io / "err").string());
    const int status = std::system(command.c_str());
    CliRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(io / "out");
    run.err = readFile(io / "err");
    return run;
#endif
}

} // namespace fabricor::test
