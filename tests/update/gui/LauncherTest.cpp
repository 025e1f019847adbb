/*
 * Tests QProcessLauncher against small shell scripts written into a temporary folder, and in one
 * case against the real updater talking to the gateway simulator on loopback. The waiting-window
 * tests poll the visible top-level widget named "updaterWaitWindow" from a QTimer and read its
 * labels and progress bar while launcher.run() is still blocking. Each test builds a LaunchRequest
 * and then checks the returned LaunchOutcome. The fields used are the state, exit code, crash flag
 * and error text, plus the later-finish callback for programs still running when run() returns.
 */
#include "lang/StringTable.h"
#include "support/TempDir.h"
#include "update/JobFile.h"
#include "update/ui/ProcessLauncherQt.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace fabricor;
using namespace fabricor::test;

namespace {

// Writes an sh script beside the test data and gives it owner_all, so only its owner may run it;
// the returned path is what the launcher is asked to start.
std::filesystem::path stub(const TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir / name;
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

} // namespace

TEST(QProcessLauncher, ProgramThatEndsAtOnce) {
    TempDir dir;
    // The working folder's name holds a blank, so the pwd check below shows it reaches the program
    // unsplit.
    std::filesystem::create_directories(dir / "work dir");
    // A folder name with a blank and a semicolon: the path reaches no shell.
    std::filesystem::create_directories(dir / "my tools;x");
    // The script uses "$0" to write the working folder and its argument count into files beside
    // itself. It prints one stdout line and an "Error:" line on stderr, then exits with 3.
    const auto program = stub(dir, "my tools;x/Ethernet_Update",
                              "pwd > \"$0.pwd\"\necho $# > \"$0.args\"\necho working\n"
                              "echo 'Error: CRC mismatch at 0x80000' >&2\nexit 3");
    QProcessLauncher launcher;
    // The fourth field is how long run() waits for the end; 5000 ms is far more than the script
    // needs, so the outcome is Finished rather than StillRunning.
    const LaunchOutcome out = launcher.run({program, {}, dir / "work dir", 5000, false});
    ASSERT_EQ(out.state, LaunchOutcome::State::Finished) << out.errorText;
    EXPECT_EQ(out.exitCode, 3);
    EXPECT_FALSE(out.crashed);
    // Only the stderr "Error: " line feeds errorText, without its prefix; neither the stdout line
    // "working" nor the prefix appears.
    EXPECT_EQ(out.errorText, "CRC mismatch at 0x80000");
    EXPECT_EQ(readFile(program.string() + ".pwd"), (dir / "work dir").string() + "\n");
    // An empty argument list reaches the script as zero arguments, not as one empty argument.
    EXPECT_EQ(readFile(program.string() + ".args"), "0\n");
    EXPECT_FALSE(launcher.isRunning());
}

// The waiting window shows the operation and the bytes the updater reports, not only the time.
TEST(QProcessLauncher, WaitingWindowShowsTheReportedProgress) {
    Load_Default_Strings();
    TempDir dir;
    const auto program = stub(dir, "Ethernet_Update",
                              "echo 'Operation 1/2 (bank1.bin): 4096 bytes at 0x07000'\n"
                              "echo 'PROGRESS configuration 2048 4096'\nsleep 2");
    QProcessLauncher launcher;
    QString operation, bytes, line;
    int value = -1, maximum = -1;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() != "updaterWaitWindow" || !top->isVisible()) {
                continue;
            }
            const auto* bar = top->findChild<QProgressBar*>("progress");
            // Values are taken only once the bar has a maximum, that is after the PROGRESS line
            // was handled; each later sample overwrites the earlier one.
            if (bar->maximum() > 0) {
                operation = top->findChild<QLabel*>("operation")->text();
                bytes = top->findChild<QLabel*>("bytes")->text();
                line = top->findChild<QLabel*>("line")->text();
                value = bar->value();
                maximum = bar->maximum();
            }
        }
    });
    look.start(100);
    const LaunchOutcome out = launcher.run({program, {}, dir.path(), 10000, false});
    ASSERT_EQ(out.state, LaunchOutcome::State::Finished);
    EXPECT_EQ(operation.toStdString(), langText(5658));
    EXPECT_EQ(bytes, "2048 of 4096 bytes");
    EXPECT_EQ(line, "Operation 1/2 (bank1.bin): 4096 bytes at 0x07000")
        << "progress lines are not shown as text";
    // The bar does not count bytes one by one: 4096 bytes give a maximum of 4 and 2048 bytes a
    // value of 2.
    EXPECT_EQ(maximum, 4);
    EXPECT_EQ(value, 2);
}

TEST(QProcessLauncher, LongerRunningProgramIsLeftRunning) {
    TempDir dir;
    // exec makes the sleep itself the launched process, so runningProcessId() is the pid that
    // SIGKILL below ends, not a shell parent.
    const auto program = stub(dir, "Ethernet_Update", "exec sleep 30");
    QProcessLauncher launcher;
    std::optional<LaunchOutcome> later;
    launcher.onFinishedLater = [&later](const LaunchOutcome& o) { later = o; };
    QElapsedTimer timer;
    timer.start();
    // With only 300 ms allowed, run() returns StillRunning after at least that long, while the 30
    // s sleep goes on; the elapsed bounds check both sides.
    const LaunchOutcome out = launcher.run({program, {}, dir.path(), 300, false});
    EXPECT_EQ(out.state, LaunchOutcome::State::StillRunning);
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_TRUE(launcher.isRunning());
    const qint64 pid = launcher.runningProcessId();
    ASSERT_GT(pid, 0);

    // While it runs, a second start is refused.
    const LaunchOutcome second = launcher.run({program, {}, dir.path(), 300, false});
    EXPECT_EQ(second.state, LaunchOutcome::State::NotStarted);

    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // QTRY keeps the event loop running, which is what lets the launcher notice the killed process
    // and call onFinishedLater; a signal death is reported as crashed.
    QTRY_VERIFY_WITH_TIMEOUT(later.has_value(), 5000);
    EXPECT_TRUE(later->crashed);
    EXPECT_FALSE(launcher.isRunning());
}

TEST(QProcessLauncher, ProgramThatCannotStart) {
    TempDir dir;
    writeFile(dir / "not-executable", "data");
    std::filesystem::permissions(dir / "not-executable", std::filesystem::perms::owner_read);
    // Four programs that cannot start: a missing file, a relative path, a file without execute
    // permission and a directory; each error text must name the path.
    const std::vector<std::filesystem::path> programs = {dir / "missing", "relative/Ethernet_Update",
                                                         dir / "not-executable", dir.path()};
    QProcessLauncher launcher;
    for (const auto& program : programs) {
        const LaunchOutcome out = launcher.run({program, {}, dir.path(), 1000, false});
        EXPECT_EQ(out.state, LaunchOutcome::State::NotStarted) << program;
        EXPECT_NE(out.errorText.find(program.string()), std::string::npos) << out.errorText;
        EXPECT_FALSE(launcher.isRunning());
    }
}

// "Stop" in the waiting window against the real updater and the simulated gateway on loopback:
// the updater ends between packets with its own exit code, the window says so in the user's
// language, and the stop request is gone afterwards so the next update is not stopped by it.
TEST(QProcessLauncher, StopEndsTheRealUpdaterBetweenPackets) {
    Load_Default_Strings();
    // The format gets an Italian text so that the window's progress line can be recognised by
    // "scritto il" in the timer below.
    Lang_Strings.set(5966, "Operazione %d/%d (%s): scritto il %d%"); // as the Italian file has it
    TempDir dir;
    const auto flash = dir / "flash";
    QProcess sim;
    sim.start(FABRICOR_GATEWAY_SIM_PATH,
              {"--address", "127.0.0.3", "--flash", QString::fromStdString(flash.string()), "--timeout",
               "120", "--drop", "20", "--seed", "5"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    // The simulator creates "ready" in its flash folder once it is listening; starting the updater
    // earlier would lose its first packets.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(flash / "ready"), 5000);

    // 300 KiB of firmware whose bytes follow a varying pattern rather than all being equal.
    std::string firmware(300 * 1024, '\0');
    for (std::size_t i = 0; i < firmware.size(); ++i) {
        firmware[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    writeFile(dir / "MASTER" / kFirmwareFileName, firmware);
    const BootJob job{"127.0.0.3", static_cast<int>(UpdateOption::Firmware), false, dir / "MASTER",
                      dir / "P"};
    ASSERT_TRUE(Compile_XML_Parameter_New_Boot(job, dir.path()));
    const auto stopFile = stopFilePath(dir / kJobFileName);
    // While a stop file exists the updater sends nothing, so the written-percentage line awaited
    // below can only appear if the launcher removes this stale file before starting.
    writeFile(stopFile, ""); // left from an earlier run: no request for this one

    // A 60 ms reply timeout keeps each retry short, so the run and the stop stay quick.
    LaunchRequest request{FABRICOR_UPDATER_PATH,
                          {"--job", (dir / kJobFileName).string(), "--reply-timeout-ms", "60"},
                          dir.path(),
                          60000,
                          false};
    request.stopFile = stopFile;
    QString detail, after;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() != "updaterWaitWindow" || !top->isVisible()) {
                continue;
            }
            auto* stop = top->findChild<QPushButton*>("Btn_Stop");
            const QString line = top->findChild<QLabel*>("line")->text();
            // Stop is clicked only while enabled and once a translated written-percentage line is
            // shown, so the stop lands in the middle of writing.
            if (stop != nullptr && stop->isEnabled() && line.contains("scritto il")) {
                detail = line;
                stop->click();
                // Read right after the click, before the updater has ended, to check what the
                // window says at once.
                after = top->findChild<QLabel*>("line")->text();
            }
        }
    });
    look.start(20);
    QProcessLauncher launcher;
    const LaunchOutcome out = launcher.run(request);
    ASSERT_EQ(out.state, LaunchOutcome::State::Finished);
    EXPECT_TRUE(detail.startsWith("Operazione 1/1 (SimZ4R09.sim): scritto il ")) << detail.toStdString();
    EXPECT_EQ(after.toStdString(), langText(5969));
    EXPECT_EQ(out.exitCode, kUpdaterStopped) << out.errorText;
    EXPECT_EQ(updateResultText(out), langText(5970));
    EXPECT_FALSE(std::filesystem::exists(stopFile)) << "the request is removed once the updater ended";
    sim.terminate();
    sim.waitForFinished(5000);
    // Restores the default strings so the Italian override does not reach later tests.
    Load_Default_Strings();
}
