/*
 * Tests the text shown when the updater ends. updateResultText turns a LaunchOutcome into a done
 * or failed message, with a reason from the string table and the updater's own line as detail.
 * lastErrorLine picks that line out of the error output, and updaterProgramPath places the program
 * in the given folder.
 */
#include "lang/StringTable.h"
#include "update/ProcessLauncher.h"
#include "update/UpdateTexts.h"

#include <gtest/gtest.h>

using namespace fabricor;

TEST(UpdateResult, TextFollowsTheUpdatersEnd) {
    // The LaunchOutcome fields here are, in order: state, exit code, crashed, error text.
    Load_Default_Strings();
    using State = LaunchOutcome::State;
    struct Case {
        LaunchOutcome outcome;
        std::string expected;
    };
    // Every failure text starts with the failed word followed by one blank.
    const std::string failed = updateText(kTextUpdateFailed) + " ";
    // With exit code 2 and a line, the reason is chosen by the line's wording. An exit code
    // without a line gives the exit-code message filled with that code, and a still-running
    // updater has its own text.
    const std::vector<Case> cases = {
        {{State::Finished, 0, false, ""}, updateText(kTextUpdateDone)},
        // A zero exit code after a crash is no success.
        {{State::Finished, 0, true, ""}, failed + fillMessage(updateText(kTextExitCode), {0})},
        // The reason in the table's words, the updater's own line as the detail.
        {{State::Finished, 2, false, "The device at 127.0.0.9 does not answer on port 2008"},
         failed + langText(kTextReasonDeviceSilent) + "\n" + langText(kTextUpdaterSays) +
             " The device at 127.0.0.9 does not answer on port 2008"},
        {{State::Finished, 2, false, "bank1.bin: read-back differs at 0x07010"},
         failed + langText(kTextReasonMismatch) + "\n" + langText(kTextUpdaterSays) +
             " bank1.bin: read-back differs at 0x07010"},
        {{State::Finished, 2, false, "The boot loader did not start: busy"},
         failed + langText(kTextReasonRefused) + "\n" + langText(kTextUpdaterSays) +
             " The boot loader did not start: busy"},
        {{State::Finished, 2, false, "cannot open the job file"},
         failed + langText(kTextReasonUpdaterFailed) + "\n" + langText(kTextUpdaterSays) +
             " cannot open the job file"},
        {{State::Finished, 7, false, ""}, failed + fillMessage(updateText(kTextExitCode), {7})},
        {{State::StillRunning, 0, false, ""}, updateText(kTextUpdaterRunningOn)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updateResultText(c.outcome), c.expected);
    }
    EXPECT_NE(updateText(kTextUpdateDone), updateText(kTextUpdateFailed));
    EXPECT_FALSE(updateText(kTextUpdateDone).empty());
}

TEST(UpdateResult, LastErrorLineIsTheUpdatersOwnText) {
    // The last non-blank line wins, without its "Error: " prefix; a line without that prefix is
    // returned as it is.
    EXPECT_EQ(lastErrorLine("warning: slow\nError: CRC mismatch at 0x80000\n\n  \n"),
              "CRC mismatch at 0x80000");
    EXPECT_EQ(lastErrorLine(""), "");
    EXPECT_EQ(lastErrorLine("plain text"), "plain text");
}

TEST(UpdateResult, UpdaterLivesInTheProgramFolder) {
    const auto path = updaterProgramPath(std::filesystem::path("/opt/fab"));
    // Only the folder and stem are checked, so a platform file extension does not matter.
    EXPECT_EQ(path.parent_path(), std::filesystem::path("/opt/fab"));
    EXPECT_EQ(path.stem(), "Ethernet_Update");
}
