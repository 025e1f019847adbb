/*
 * Starts a program with CreateProcessW on a command line built from UTF-8 arguments, with output
 * and errors in files whose handles the child inherits. It then waits for, kills or closes the
 * program through the handle in WinProcess. closeProcess comes last, as it clears the handle the
 * other calls check.
 */
#ifdef _WIN32
#include "support/WinProcess.h"

#include "common/Utf8Path.h"
#include "common/WindowsCommandLine.h"

#include <windows.h>

namespace fabricor::test {

namespace {

HANDLE openOutput(const std::filesystem::path& file) {
    // The handles are inheritable so the child can write to them; CREATE_ALWAYS empties a file
    // left by an earlier run.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

WinProcess startProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& outputFile, const std::filesystem::path& errorFile) {
    const auto line = windowsCommandLine(pathUtf8(program), arguments);
    // An argument list that windowsCommandLine cannot form gives a WinProcess with no handle,
    // which waitProcess reports as 127.
    if (!line) {
        return {};
    }
    std::wstring command = utf8Path(*line).wstring();
    HANDLE out = openOutput(outputFile);
    HANDLE err = outputFile == errorFile ? out : openOutput(errorFile);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    WinProcess process;
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &info)) {
        CloseHandle(info.hThread);
        process.handle = info.hProcess;
    }
    // The child has its own inherited copies, so the parent's handles are closed whether or not
    // the start succeeded; err is closed separately only when it is a second file.
    CloseHandle(out);
    if (err != out) {
        CloseHandle(err);
    }
    return process;
}

int waitProcess(WinProcess& process, int timeoutMs) {
    if (process.handle == nullptr) {
        return 127;
    }
    // A negative timeout becomes 0, a mere check; a timeout or a failed wait gives -1.
    if (WaitForSingleObject(process.handle, static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs)) !=
        WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.handle, &code);
    return static_cast<int>(code);
}

void killProcess(WinProcess& process) {
    if (process.handle != nullptr) {
        TerminateProcess(process.handle, 1);
        WaitForSingleObject(process.handle, 5000);
    }
}

void closeProcess(WinProcess& process) {
    if (process.handle != nullptr) {
        CloseHandle(process.handle);
        process.handle = nullptr;
    }
}

} // namespace fabricor::test
#endif
