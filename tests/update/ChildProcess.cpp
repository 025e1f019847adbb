/*
 * Runs a program as a child process with its standard output and error sent to files, waits for it
 * with a time limit, and stops it when the object is destroyed. On Windows the work goes through
 * the WinProcess helpers; elsewhere fork and execv start the child and a non-blocking waitpid
 * polls it. wait and stop share m_done and m_code: once the exit has been collected, later waits
 * return the stored code and stop does nothing. A free function polls until a file appears, which
 * callers can use as a readiness signal from a child.
 */
#include "ChildProcess.h"

#include "common/Utf8Path.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#ifdef _WIN32
#include <string>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fabricor::test {

#ifdef _WIN32
// The process is started in the member initializer, so a null handle can only be reported here,
// with the Windows error code, by throwing before the object exists.
ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& outputFile, const std::filesystem::path& errorFile)
    : m_process(startProcess(program, arguments, outputFile, errorFile)) {
    if (m_process.handle == nullptr) {
        throw std::runtime_error("Cannot start a program: Windows error " + std::to_string(GetLastError()));
    }
}

// stop runs before closeProcess, so a still running child is killed and waited on before its
// handle is released.
ChildProcess::~ChildProcess() {
    stop();
    closeProcess(m_process);
}

// The first successful wait stores the code; later calls return it without touching the process. A
// -1 from waitProcess leaves m_done false, so the next call waits again.
int ChildProcess::wait(int timeoutMs) {
    if (!m_done) {
        const int code = waitProcess(m_process, timeoutMs);
        if (code == -1) {
            return -1;
        }
        m_done = true;
        m_code = code;
    }
    return m_code;
}

void ChildProcess::stop() {
    // Skips a process that never started or whose exit was already collected.
    if (m_process.handle == nullptr || m_done) {
        return;
    }
    killProcess(m_process); // Windows has no polite stop for a console program started this way
    wait(5000);
}
#else

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& outputFile, const std::filesystem::path& errorFile) {
    // The argument vector is built before fork, so the child only has to call open, dup2, execv
    // and _exit. The pointers in argv point into args, which must not change until execv.
    std::vector<std::string> args{pathUtf8(program)};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const std::string out = pathUtf8(outputFile);
    const std::string err = pathUtf8(errorFile);
    m_pid = ::fork();
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    // Child side: exit code 127 reaches the parent's wait when execv fails, for example when the
    // program path does not exist.
    if (m_pid == 0) {
        // A file that cannot be opened leaves the inherited stream in place rather than failing
        // the start.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o >= 0) {
            ::dup2(o, 1);
        }
        if (e >= 0) {
            ::dup2(e, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

// Polls every 10 ms until the deadline. A timeout of 0 still makes one non-blocking check, so an
// already ended child is reported at once.
int ChildProcess::wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_done) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_done = true;
            // An exit(3) yields 3; a child ended by a signal such as SIGTERM yields -2.
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_code;
}

void ChildProcess::stop() {
    // m_pid stays -1 only if fork failed, and then the constructor has already thrown.
    if (m_pid <= 0 || m_done) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    // SIGTERM gets up to 5 s; only a child still running after that gets SIGKILL and another 5 s
    // wait.
    if (wait(5000) == -1) {
        ::kill(m_pid, SIGKILL);
        wait(5000);
    }
}

#endif

// Errors from exists are swallowed through ec and count as "not there yet". A timeout of 0 or less
// never enters the loop and returns false.
bool waitForFile(const std::filesystem::path& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace fabricor::test
