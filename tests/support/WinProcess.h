#pragma once
// Starting programs from the tests on Windows: CreateProcessW with the output in files, no shell.
#ifdef _WIN32
#include <filesystem>
#include <string>
#include <vector>

namespace fabricor::test {

// A running program; `handle` is its process handle (nullptr when it did not start).
struct WinProcess {
    void* handle = nullptr;
};

// Starts `program` with UTF-8 arguments, standard output into `outputFile` and errors into
// `errorFile` (the same file for both when they are equal).
WinProcess startProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& outputFile, const std::filesystem::path& errorFile);
// Its exit code once it ended within timeoutMs; -1 while it still runs.
int waitProcess(WinProcess& process, int timeoutMs);
void killProcess(WinProcess& process);
void closeProcess(WinProcess& process);

} // namespace fabricor::test
#endif
