#pragma once
// Starting the tools from core tests: a child process with its output in files, waited on with a
// time limit, stopped by its id when the test ends.
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include "support/WinProcess.h"
#else
#include <sys/types.h>
#endif

namespace fabricor::test {

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& outputFile, const std::filesystem::path& errorFile);
    ~ChildProcess(); // stops the child (SIGTERM, then SIGKILL) if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Exit code once the child ended within timeoutMs; -1 when it still runs, -2 when it was
    // ended by a signal.
    int wait(int timeoutMs);
    // Asks the child to stop and waits for it (bounded).
    void stop();
#ifndef _WIN32
    pid_t pid() const {
        return m_pid;
    }
#endif

private:
#ifdef _WIN32
    WinProcess m_process;
#else
    pid_t m_pid = -1;
#endif
    bool m_done = false;
    int m_code = -1;
};

// Waits until the file exists (bounded); true when it appeared.
bool waitForFile(const std::filesystem::path& path, int timeoutMs);

} // namespace fabricor::test
