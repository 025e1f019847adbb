/*
 * Helpers shared by both launchers: they find the updater program, pull the last meaningful line
 * out of its error output, look up the update texts with an English fallback, and turn a
 * LaunchOutcome into the message the update window shows. updateResultText relies on a launcher
 * having already filled errorText, usually through lastErrorLine, and on updateText for every text
 * that has English wording here.
 */
#include "update/ProcessLauncher.h"

#include "common/BaseFolder.h"
#include "common/Text.h"
#include "lang/StringTable.h"
#include "update/JobFile.h"
#include "update/UpdateRoad.h"
#include "update/UpdateTexts.h"

#include <map>

namespace fabricor {

// Only the file name differs by platform; where it is looked for is left to helperProgramPath.
std::filesystem::path updaterProgramPath(const std::filesystem::path& exeDir) {
#ifdef _WIN32
    return helperProgramPath(exeDir, "Ethernet_Update.exe");
#else
    return helperProgramPath(exeDir, "Ethernet_Update");
#endif
}

std::string lastErrorLine(const std::string& errorOutput) {
    std::string last;
    // Each non-blank line overwrites the previous one, so the last one wins: "Error: timeout\n\n"
    // yields "timeout". Empty or all-blank output returns an empty string.
    for (const std::string& line : split(errorOutput, '\n')) {
        const std::string t = trim(line);
        if (!t.empty()) {
            last = t;
        }
    }
    constexpr std::string_view kPrefix = "Error: ";
    // The prefix is removed once, and only at the start of the already trimmed line.
    if (last.starts_with(kPrefix)) {
        last.erase(0, kPrefix.size());
    }
    return last;
}

std::string updateText(int index) {
    static const std::map<int, std::string> kEnglish = {
        {kTextUpdaterCannotStart, "The update program cannot be started:"},
        {kTextUpdaterStillRunning,
         "The update program started before is still running. Wait until it ends, then try again."},
        {kTextUpdateDone, "Update done"},
        {kTextUpdateFailed, "Update failed:"},
        {kTextExitCode, "exit code %d"},
        {kTextUpdaterRunningOn, "The update program is still running."},
        {kTextProgressCaption, "Device Update"},
        {kTextProgressElapsed, "Update program running: %d s"},
    };
    const std::string& text = langText(index);
    // A table entry that is missing or holds only whitespace falls back to English; an index with
    // no English wording returns the table's text unchanged.
    if (trim(text).empty()) {
        const auto it = kEnglish.find(index);
        return it != kEnglish.end() ? it->second : text;
    }
    return text;
}

std::string updateResultText(const LaunchOutcome& outcome) {
    switch (outcome.state) {
    case LaunchOutcome::State::StillRunning:
        return updateText(kTextUpdaterRunningOn);
    case LaunchOutcome::State::NotStarted:
        return updateText(kTextUpdaterCannotStart) + " " + outcome.errorText;
    case LaunchOutcome::State::Finished:
        break;
    }
    // A crash never counts as done or stopped, whatever exit code came with it.
    if (outcome.exitCode == 0 && !outcome.crashed) {
        return updateText(kTextUpdateDone);
    }
    if (outcome.exitCode == kUpdaterStopped && !outcome.crashed) {
        return langText(kTextUpdateStopped);
    }
    // With no error line to show, the exit code is filled into the "exit code %d" wording instead.
    if (outcome.errorText.empty()) {
        return updateText(kTextUpdateFailed) + " " +
               fillMessage(updateText(kTextExitCode), {outcome.exitCode});
    }
    // The reason in the user's language, then the updater's own line (it speaks English) as the
    // detail that names file, address and port.
    int reason = kTextReasonUpdaterFailed;
    // Any other classification keeps the generic updater-failed reason.
    switch (classifyUpdaterOutcome(outcome)) {
    case UpdateFailure::UpdaterRefused:
        reason = kTextReasonRefused;
        break;
    case UpdateFailure::Mismatch:
        reason = kTextReasonMismatch;
        break;
    case UpdateFailure::DeviceSilent:
        reason = kTextReasonDeviceSilent;
        break;
    default:
        break;
    }
    return updateText(kTextUpdateFailed) + " " + langText(reason) + "\n" + langText(kTextUpdaterSays) + " " +
           outcome.errorText;
}

} // namespace fabricor
