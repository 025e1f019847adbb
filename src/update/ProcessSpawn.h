#pragma once
// Running the updater without a window: the program by absolute path, no shell (on Windows one
// command line, quoted so that each argument arrives as given), standard input from the null
// device, its output into two files in a folder of the caller's choice, waited on with a time
// limit. The tail of its standard output is read every 50 ms and its progress lines handed to the
// caller, as the update window's waiting window does. A program still running at the limit is left
// running (it may be writing the device), like the window leaves it.
#include "update/ProcessLauncher.h"
#include "update/UpdateProgress.h"

#include <filesystem>
#include <functional>

namespace fabricor {

class SpawnLauncher : public ProcessLauncher {
public:
    // `logDir` receives "updater.out" and "updater.err" (replaced on every run).
    explicit SpawnLauncher(std::filesystem::path logDir);
    ~SpawnLauncher() override; // a program left running goes on by itself
    SpawnLauncher(const SpawnLauncher&) = delete;
    SpawnLauncher& operator=(const SpawnLauncher&) = delete;

    // Called on the waiting thread whenever the updater reports new progress.
    std::function<void(const UpdateProgress&)> onProgress;

    LaunchOutcome run(const LaunchRequest& request) override;
    bool isRunning() const override;

    std::filesystem::path outputFile() const { return m_logDir / "updater.out"; }
    std::filesystem::path errorFile() const { return m_logDir / "updater.err"; }
    // The process id of a program left running after the limit (0 when none).
    long runningProcessId() const { return m_running; }

private:
    std::filesystem::path m_logDir;
    long m_running = 0;
    void* m_handle = nullptr; // Windows: the process handle of the program left running
};

} // namespace fabricor
