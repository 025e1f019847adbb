/*
 * Runs the updater without Qt. SpawnLauncher::run checks the program and creates the log folder,
 * then startChild launches the program with standard input on the null device and its output
 * written to updater.out and updater.err. After that, run polls every 50 ms, and a
 * ProgressFollower passes each new whole line of output that parses as progress to onProgress.
 * When poll reports an end, the outcome takes the exit data and the last error line. At the limit,
 * the process id and handle move into m_running and m_handle, so that isRunning and the next run
 * still see that program. Windows and POSIX each supply their own startChild and poll.
 */
#include "update/ProcessSpawn.h"
#include "common/Utf8Path.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#ifdef _WIN32
#include "common/WindowsCommandLine.h"
#include <windows.h>
#else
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
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A size of 100000 with a limit of 65536 starts reading at 34464; a smaller file is read
    // whole.
    const std::streamoff from =
        size > static_cast<std::streamoff>(limit) ? size - static_cast<std::streamoff>(limit) : 0;
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Shrinks the string to what was actually read, in case the file changed in between.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Follows the updater's output file: each look reads on from where the last one ended, so no
// progress line is missed however fast the updater writes; only whole lines count (the last one
// may still be written).
class ProgressFollower {
public:
    explicit ProgressFollower(std::filesystem::path file) : m_file(std::move(file)) {}

    // With no callback nothing is read, so m_readUpTo stays where it was.
    void report(const std::function<void(const UpdateProgress&)>& onProgress) {
        if (!onProgress) {
            return;
        }
        std::ifstream in(m_file, std::ios::binary);
        if (!in) {
            return;
        }
        // The file is reopened on each look and read from the byte where the last look stopped.
        in.seekg(static_cast<std::streamoff>(m_readUpTo));
        char buffer[65536];
        // A single look reads at most 64 blocks of 64 KiB (4 MiB); any more waits for the next
        // look.
        for (int reads = 0; reads < 64 && in; ++reads) {
            in.read(buffer, sizeof(buffer));
            const auto got = in.gcount();
            if (got <= 0) {
                break;
            }
            m_readUpTo += static_cast<std::uintmax_t>(got);
            m_pending.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t from = 0;
        // Each complete line from `from` to the newline is parsed; a trailing part without a
        // newline stays pending. For example, "a\nb" parses "a" and keeps "b".
        for (std::size_t end = m_pending.find('\n'); end != std::string::npos;
             end = m_pending.find('\n', from)) {
            if (const auto progress =
                    parseProgressLine(std::string_view(m_pending).substr(from, end - from))) {
                onProgress(*progress);
            }
            from = end + 1;
        }
        m_pending.erase(0, from);
        if (m_pending.size() > 65536) {
            m_pending.clear(); // a line that long is no progress line
        }
    }

private:
    std::filesystem::path m_file;
    // Total bytes consumed so far, which is also the offset where the next look starts.
    std::uintmax_t m_readUpTo = 0;
    std::string m_pending;
};

// A started program.
struct Child {
    long pid = 0;
    void* handle = nullptr; // Windows
};

// How a program ended.
struct Ended {
    int exitCode = 0;
    bool crashed = false;
    // Filled only when the end could not be read; run then shows it as the error text.
    std::string lostTrack; // set when the system could no longer tell
};

#ifdef _WIN32

// The handle is inheritable so that the child can receive it. The share flags let the launcher
// read the files while the child writes them, and CREATE_ALWAYS empties any output left from an
// earlier run.
HANDLE openForChild(const std::filesystem::path& file, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the program with CreateProcessW: no shell, no console window, its own process group (the
// terminal's Ctrl+C does not end it), and only its three standard handles inherited.
std::variant<Child, std::string> startChild(const LaunchRequest& request,
                                            const std::filesystem::path& outPath,
                                            const std::filesystem::path& errPath,
                                            const std::filesystem::path& logDir) {
    const std::string programText = pathUtf8(request.program);
    const auto line = windowsCommandLine(programText, request.arguments);
    // An empty result is reported as an argument holding a NUL character.
    if (!line) {
        return programText + " (an argument holds a NUL character)";
    }
    std::wstring command = utf8Path(*line).wstring();
    // 32767 characters is the CreateProcessW limit for a command line.
    if (command.size() >= 32767) {
        return programText + " (the command line is longer than Windows allows)";
    }
    HANDLE out = openForChild(outPath, true);
    HANDLE err = openForChild(errPath, true);
    HANDLE input = openForChild(L"NUL", false);
    const auto closeAll = [&] {
        for (HANDLE h : {out, err, input}) {
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
            }
        }
    };
    // If any of the three files fails, those that did open are closed and the first error is
    // reported.
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        closeAll();
        return "cannot create the files for the program's output in " + pathUtf8(logDir) + ": " +
               windowsErrorText(error);
    }
    HANDLE inherited[3] = {input, out, err};
    SIZE_T listSize = 0;
    // The first call only asks for the size. If the list cannot be built, haveList is false and
    // the start falls back to a plain STARTUPINFOW without a handle list.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    const bool haveList = listSize > 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                          UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                    sizeof(inherited), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = haveList ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = haveList ? list : nullptr;
    const DWORD flags =
        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const std::wstring workingDir = request.workingDir.wstring();
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessW(request.program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       workingDir.empty() ? nullptr : workingDir.c_str(), &startup.StartupInfo, &info);
    // Read at once, before the cleanup calls below can overwrite it.
    const DWORD error = GetLastError();
    if (haveList) {
        DeleteProcThreadAttributeList(list);
    }
    // The child holds its own copies of the handles, so the launcher's copies are closed whether
    // or not the start worked.
    closeAll();
    if (!started) {
        const std::string text = windowsErrorText(error);
        return programText + " (" + (text.empty() ? "Windows error " + std::to_string(error) : text) + ")";
    }
    // Only the process handle is kept, for poll; the thread handle is not needed.
    CloseHandle(info.hThread);
    return Child{static_cast<long>(info.dwProcessId), info.hProcess};
}

std::optional<Ended> poll(Child& child) {
    // A timeout of zero makes this a check that never blocks.
    const DWORD state = WaitForSingleObject(child.handle, 0);
    if (state == WAIT_TIMEOUT) {
        return std::nullopt;
    }
    Ended ended;
    DWORD code = 0;
    // If the wait fails or the exit code cannot be read, the end is reported as a crash with the
    // system's reason.
    if (state != WAIT_OBJECT_0 || !GetExitCodeProcess(child.handle, &code)) {
        ended.crashed = true;
        ended.exitCode = -1;
        ended.lostTrack = "lost track of the program: " + windowsErrorText(GetLastError());
    } else if ((code & 0xF0000000u) == 0xC0000000u) {
        // An exception status (access violation, stack overflow, ...): the program crashed.
        ended.crashed = true;
        ended.exitCode = -1;
    } else {
        ended.exitCode = static_cast<int>(code);
    }
    // Once the end is known the handle is closed and cleared, so it is never closed a second time.
    CloseHandle(child.handle);
    child.handle = nullptr;
    return ended;
}

#else

std::variant<Child, std::string> startChild(const LaunchRequest& request,
                                            const std::filesystem::path& outPath,
                                            const std::filesystem::path& errPath,
                                            const std::filesystem::path& logDir) {
    // Everything the child needs is prepared before fork: between fork and exec it only opens,
    // duplicates, changes folder and executes.
    const std::string programText = request.program.string();
    // Checked before any file is truncated or any fork happens.
    if (::access(programText.c_str(), X_OK) != 0) {
        return programText + " (not executable)";
    }
    const std::string workingDir = request.workingDir.string();
    // argv[0] is the program path itself; the argv pointers point into args, which is not changed
    // until after execv.
    std::vector<std::string> args{programText};
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // All descriptors are close-on-exec; dup2 onto 0, 1 and 2 clears that flag on the copies, so
    // the program keeps only its three standard descriptors.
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
        return "cannot create the files for the program's output in " + logDir.string() + ": " +
               std::strerror(error);
    }
    // A pipe closed on exec tells whether exec worked.
    int execPipe[2];
    // On a successful exec the write end closes and the launcher reads end of file. If exec or
    // chdir fails, the child writes its errno into the pipe instead.
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(outFd);
        ::close(errFd);
        ::close(nullFd);
        return std::string("cannot start the program: ") + std::strerror(error);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(nullFd, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // The updater keeps running when the terminal's Ctrl+C ends the command: it is on its own.
        ::setpgid(0, 0);
        // A failed folder change is reported through the pipe in the same way as a failed exec.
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
    // Saved before the close calls below can change errno.
    const int forkError = errno;
    ::close(outFd);
    ::close(errFd);
    ::close(nullFd);
    ::close(execPipe[1]);
    if (pid < 0) {
        ::close(execPipe[0]);
        return std::string("cannot start the program: ") + std::strerror(forkError);
    }
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(execPipe[0], &childError, sizeof(childError));
    } while (got < 0 && errno == EINTR);
    ::close(execPipe[0]);
    // A whole int means the child failed before or at exec and exited with 127; waitpid reaps it
    // before the error is returned.
    if (got == static_cast<ssize_t>(sizeof(childError))) {
        ::waitpid(pid, nullptr, 0);
        return programText + " (" + std::strerror(childError) + ")";
    }
    // End of file: exec worked and the program runs.
    return Child{static_cast<long>(pid), nullptr};
}

std::optional<Ended> poll(Child& child) {
    int status = 0;
    // WNOHANG returns 0 while the child runs; EINTR is also treated as still running.
    const pid_t r = ::waitpid(static_cast<pid_t>(child.pid), &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) {
        return std::nullopt;
    }
    Ended ended;
    // For example, a child that is no longer ours makes waitpid fail; the failure is reported as a
    // crash with the reason.
    if (r < 0) {
        ended.crashed = true;
        ended.exitCode = -1;
        ended.lostTrack = std::string("lost track of the program: ") + std::strerror(errno);
        return ended;
    }
    // A program ended by a signal counts as crashed with exit code -1; a normal exit of 3 gives
    // exitCode 3 and no crash.
    ended.crashed = !WIFEXITED(status);
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended;
}

#endif

} // namespace

SpawnLauncher::SpawnLauncher(std::filesystem::path logDir) : m_logDir(std::move(logDir)) {}

// Only the handle is closed; the process is neither ended nor waited for.
SpawnLauncher::~SpawnLauncher() {
#ifdef _WIN32
    if (m_handle != nullptr) {
        CloseHandle(m_handle); // the program itself goes on
    }
#endif
}

bool SpawnLauncher::isRunning() const {
    // m_running is set only when run leaves a program running at the limit.
    if (m_running <= 0) {
        return false;
    }
#ifdef _WIN32
    return m_handle != nullptr && WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT;
#else
    // Still ours and not yet reaped: waitpid with WNOHANG tells without blocking.
    int status = 0;
    // Any result other than 0 (the child ended and this call reaps it, or it is no longer ours)
    // counts as not running.
    return ::waitpid(static_cast<pid_t>(m_running), &status, WNOHANG) == 0;
#endif
}

LaunchOutcome SpawnLauncher::run(const LaunchRequest& request) {
    LaunchOutcome out;
    if (isRunning()) {
        out.errorText = updateText(kTextUpdaterStillRunning);
        return out;
    }
    // An earlier program left running has ended, so its id and handle are dropped.
    m_running = 0;
#ifdef _WIN32
    if (m_handle != nullptr) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
#endif
    const std::filesystem::path& program = request.program;
    std::error_code ec;
    // The error_code overload keeps a filesystem error from throwing; any such error counts as not
    // found.
    if (!program.is_absolute() || !std::filesystem::is_regular_file(program, ec)) {
        out.errorText = pathUtf8(program) + " (not found)";
        return out;
    }
    // A failure here is ignored; it shows up when startChild cannot create the output files.
    std::filesystem::create_directories(m_logDir, ec);
    auto started = startChild(request, outputFile(), errorFile(), m_logDir);
    if (auto* why = std::get_if<std::string>(&started)) {
        out.errorText = std::move(*why);
        return out;
    }
    Child child = std::get<Child>(started);

    const auto start = std::chrono::steady_clock::now();
    ProgressFollower follower(outputFile());
    for (;;) {
        if (const auto ended = poll(child)) {
            // A last look after the end collects progress lines written just before exit.
            follower.report(onProgress);
            out.state = LaunchOutcome::State::Finished;
            out.crashed = ended->crashed;
            out.exitCode = ended->exitCode;
            // When the end could not be read, that reason replaces the program's last error line.
            out.errorText =
                ended->lostTrack.empty() ? lastErrorLine(tailOfFile(errorFile(), 65536)) : ended->lostTrack;
            return out;
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // At the limit the child is kept for isRunning and runningProcessId, and the program is
        // not stopped.
        if (elapsed.count() >= request.limitMs) {
            m_running = child.pid;
            m_handle = child.handle;
            out.state = LaunchOutcome::State::StillRunning;
            return out;
        }
        follower.report(onProgress);
        // Progress is read and the program checked every 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace fabricor
