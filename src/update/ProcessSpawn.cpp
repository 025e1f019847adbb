#include "update/ProcessSpawn.h"
#include "common/Utf8Path.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fabricor {

namespace {

// The last `limit` bytes of a file (the progress lines that matter are at its end).
std::string tailOfFile(const std::filesystem::path& path, std::uintmax_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from =
        size > static_cast<std::streamoff>(limit) ? size - static_cast<std::streamoff>(limit) : 0;
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

SpawnLauncher::SpawnLauncher(std::filesystem::path logDir) : m_logDir(std::move(logDir)) {}

SpawnLauncher::~SpawnLauncher() = default; // a program left running goes on by itself

#ifdef _WIN32

// Windows: the window's Qt launcher runs the updater there; this seam awaits a CreateProcessW
// counterpart of the POSIX code below.
LaunchOutcome SpawnLauncher::run(const LaunchRequest& request) {
    LaunchOutcome out;
    out.errorText =
        pathUtf8(request.program) + " (starting programs without a window is not available on this system)";
    return out;
}

bool SpawnLauncher::isRunning() const {
    return false;
}

#else

bool SpawnLauncher::isRunning() const {
    if (m_running <= 0) {
        return false;
    }
    // Still ours and not yet reaped: waitpid with WNOHANG tells without blocking.
    int status = 0;
    return ::waitpid(static_cast<pid_t>(m_running), &status, WNOHANG) == 0;
}

LaunchOutcome SpawnLauncher::run(const LaunchRequest& request) {
    LaunchOutcome out;
    if (isRunning()) {
        out.errorText = updateText(kTextUpdaterStillRunning);
        return out;
    }
    m_running = 0;
    const std::filesystem::path& program = request.program;
    std::error_code ec;
    if (!program.is_absolute() || !std::filesystem::is_regular_file(program, ec)) {
        out.errorText = program.string() + " (not found)";
        return out;
    }
    if (::access(program.c_str(), X_OK) != 0) {
        out.errorText = program.string() + " (not executable)";
        return out;
    }
    std::filesystem::create_directories(m_logDir, ec);
    // Everything the child needs is prepared before fork: between fork and exec it only opens,
    // duplicates, changes folder and executes.
    const std::string programText = program.string();
    const std::string workingDir = request.workingDir.string();
    const std::string outPath = outputFile().string();
    const std::string errPath = errorFile().string();
    std::vector<std::string> args{programText};
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (outFd < 0 || errFd < 0 || nullFd < 0) {
        const int error = errno;
        for (int fd : {outFd, errFd, nullFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        out.errorText = "cannot create the files for the program's output in " + m_logDir.string() + ": " +
                        std::strerror(error);
        return out;
    }
    // A pipe closed on exec tells whether exec worked.
    int execPipe[2];
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        out.errorText = std::string("cannot start the program: ") + std::strerror(errno);
        ::close(outFd);
        ::close(errFd);
        ::close(nullFd);
        return out;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(nullFd, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // The updater keeps running when the terminal's Ctrl+C ends the command: it is on its own.
        ::setpgid(0, 0);
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) {
            const int error = errno;
            [[maybe_unused]] const auto n = ::write(execPipe[1], &error, sizeof(error));
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const auto n = ::write(execPipe[1], &error, sizeof(error));
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    ::close(nullFd);
    ::close(execPipe[1]);
    if (pid < 0) {
        ::close(execPipe[0]);
        out.errorText = std::string("cannot start the program: ") + std::strerror(errno);
        return out;
    }
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(execPipe[0], &childError, sizeof(childError));
    } while (got < 0 && errno == EINTR);
    ::close(execPipe[0]);
    if (got == static_cast<ssize_t>(sizeof(childError))) {
        ::waitpid(pid, nullptr, 0);
        out.errorText = programText + " (" + std::strerror(childError) + ")";
        return out;
    }

    const auto start = std::chrono::steady_clock::now();
    // The output is read on from where the last look ended, so no progress line is missed however
    // fast the updater writes; only whole lines count (the last one may still be written).
    std::uintmax_t readUpTo = 0;
    std::string pending;
    const auto report = [&] {
        if (!onProgress) {
            return;
        }
        std::ifstream in(outputFile(), std::ios::binary);
        if (!in) {
            return;
        }
        in.seekg(static_cast<std::streamoff>(readUpTo));
        char buffer[65536];
        for (int reads = 0; reads < 64 && in; ++reads) {
            in.read(buffer, sizeof(buffer));
            const auto got = in.gcount();
            if (got <= 0) {
                break;
            }
            readUpTo += static_cast<std::uintmax_t>(got);
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t from = 0;
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', from)) {
            if (const auto progress = parseProgressLine(std::string_view(pending).substr(from, end - from))) {
                onProgress(*progress);
            }
            from = end + 1;
        }
        pending.erase(0, from);
        if (pending.size() > 65536) {
            pending.clear(); // a line that long is no progress line
        }
    };
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            report();
            out.state = LaunchOutcome::State::Finished;
            out.crashed = !WIFEXITED(status);
            out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            out.errorText = lastErrorLine(tailOfFile(errorFile(), 65536));
            return out;
        }
        if (r < 0 && errno != EINTR) {
            out.state = LaunchOutcome::State::Finished;
            out.crashed = true;
            out.errorText = std::string("lost track of the program: ") + std::strerror(errno);
            return out;
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (elapsed.count() >= request.limitMs) {
            m_running = pid;
            out.state = LaunchOutcome::State::StillRunning;
            return out;
        }
        report();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

#endif

} // namespace fabricor
