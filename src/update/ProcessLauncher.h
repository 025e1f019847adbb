#pragma once
// Running the updater: start a program by absolute path without a shell, wait until it ends or
// a time limit passes (the window stays painted), leave a longer-running program running.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fabricor {

// How long the configurator waits for the updater.
inline constexpr int kStartProgramLimitMs = 150000;

struct LaunchRequest {
    std::filesystem::path program; // absolute
    std::vector<std::string> arguments;
    std::filesystem::path workingDir;
    int limitMs = kStartProgramLimitMs;
    bool hidden = false; // no window of its own (where the platform shows one)
    // Where the waiting window's "Stop" puts the updater's stop request (see kStopFileName); empty:
    // no "Stop". A request left from an earlier run is removed before the start.
    std::filesystem::path stopFile = {};
};

struct LaunchOutcome {
    enum class State { Finished, StillRunning, NotStarted };
    State state = State::NotStarted;
    int exitCode = 0;
    bool crashed = false;
    // NotStarted: why. Finished: the program's own last error line (may be empty).
    std::string errorText;
};

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program and waits until it ends or limitMs pass.
    virtual LaunchOutcome run(const LaunchRequest& request) = 0;
    // True while a program started by run() still runs (also one left running after the limit).
    virtual bool isRunning() const = 0;
    // Called when a program that was left running ends later.
    std::function<void(const LaunchOutcome&)> onFinishedLater;
};

// The updater: "Ethernet_Update" plus the platform's executable suffix, in the program's folder or,
// for an installed copy, in the package's library folder (an absolute path when `exeDir` is).
std::filesystem::path updaterProgramPath(const std::filesystem::path& exeDir);

// The last non-blank line of a program's error output, without a leading "Error: ".
std::string lastErrorLine(const std::string& errorOutput);

// The texts this part of the program adds to the string table, with their English wording used
// when the table holds no text for them.
inline constexpr int kTextUpdaterCannotStart = 1638;
inline constexpr int kTextUpdaterStillRunning = 1639;
inline constexpr int kTextUpdateDone = 1640;
inline constexpr int kTextUpdateFailed = 1641;
inline constexpr int kTextExitCode = 1642;
inline constexpr int kTextUpdaterRunningOn = 1643;
inline constexpr int kTextProgressCaption = 1644;
inline constexpr int kTextProgressElapsed = 1645;
std::string updateText(int index);

// What the update window shows once the updater has ended (or was left running).
std::string updateResultText(const LaunchOutcome& outcome);

} // namespace fabricor
