// Starting the updater without a window (fabricor-cli update): a probe program reports what arrived.
// On Windows the arguments travel as one quoted command line, so quotes, backslashes, blanks and
// accents must come back from the program exactly as given; the working folder has accents too.
#include "common/Text.h"
#include "common/Utf8Path.h"
#include "support/TempDir.h"
#include "update/ProcessSpawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using namespace fabricor;
using fabricor::test::readFile;
using fabricor::test::TempDir;

namespace {

// What the probe program wrote back. inputBytes stays -1 when no stdin line arrived; the folder
// and arguments arrive hex-encoded.
struct ProbeReport {
    int inputBytes = -1;
    std::string folder;
    std::vector<std::string> arguments;
};

// Two hex digits per byte, so "4142" gives "AB"; a lone trailing digit is dropped and an empty
// text gives an empty result.
std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

ProbeReport readReport(const fs::path& file) {
    ProbeReport report;
    // Trimming also removes the blank after "arg" on an empty argument's line, which is why a bare
    // "arg" stands for an empty argument.
    for (const std::string& raw : split(readFile(file), '\n')) {
        const std::string line = trim(raw); // a Windows program may end its lines with CR LF
        if (line.starts_with("stdin ")) {
            report.inputBytes = std::stoi(line.substr(6));
        } else if (line.starts_with("cwd ")) {
            report.folder = unhex(line.substr(4));
        } else if (line.starts_with("arg ")) {
            report.arguments.push_back(unhex(line.substr(4)));
        } else if (line == "arg") {
            report.arguments.emplace_back();
        }
    }
    return report;
}

// The probe's first two arguments are its exit code and its sleep time; the extra arguments
// follow. The 60 s limit lets ordinary runs finish.
LaunchRequest probeRequest(const std::string& exitCode, const std::string& sleepMs,
                           std::vector<std::string> arguments = {}) {
    LaunchRequest request;
    request.program =
        fs::absolute(fs::path(FABRICOR_SPAWN_PROBE_PATH)); // "/work/..." has no drive on Windows
    request.arguments = {exitCode, sleepMs};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.limitMs = 60000;
    return request;
}

} // namespace

TEST(SpawnLauncher, ArgumentsFolderAndProgressArriveAsGiven) {
    TempDir tmp;
    const fs::path work = tmp.path() / utf8Path("Büro Zürich");
    fs::create_directories(work);
    // The launcher keeps the program's output and error files in this folder, as outputFile and
    // errorFile.
    SpawnLauncher launcher(tmp.path() / "logs");
    std::vector<std::uint64_t> done;
    // Called once per PROGRESS line; the probe reports firmware 1024 and then 4096 of 4096.
    launcher.onProgress = [&](const UpdateProgress& p) {
        EXPECT_EQ(p.operation, "firmware");
        EXPECT_EQ(p.total, 4096u);
        done.push_back(p.done);
    };
    // These arguments are hard to quote: an empty one, blanks, a tab, embedded quotes, trailing
    // backslashes, backslashes before a quote, a doubled leading backslash, accents, and the job
    // path inside the accented folder.
    const std::vector<std::string> arguments = {"--job",
                                                "plain",
                                                "",
                                                "two words",
                                                "tab\there",
                                                "say \"hi\"",
                                                "\"",
                                                "C:\\Program Files\\",
                                                "trailing\\",
                                                "a\\\"b",
                                                "a\\\\\"b",
                                                "\\\\server\\share\\",
                                                "Büro Zürich",
                                                pathUtf8(work / "Ethernet_Update.xml")};
    LaunchRequest request = probeRequest("0", "0", arguments);
    request.workingDir = work;

    const LaunchOutcome outcome = launcher.run(request);
    ASSERT_EQ(outcome.state, LaunchOutcome::State::Finished) << outcome.errorText;
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(outcome.crashed);
    const ProbeReport report = readReport(launcher.outputFile());
    EXPECT_EQ(report.arguments, arguments);
    // Compares the folders themselves rather than their spelling.
    EXPECT_TRUE(fs::equivalent(utf8Path(report.folder), work)) << report.folder;
    EXPECT_EQ(report.inputBytes, 0) << "standard input is the null device";
    EXPECT_EQ(done, (std::vector<std::uint64_t>{1024, 4096})) << "each progress line once, in order";
    EXPECT_FALSE(launcher.isRunning());
}

TEST(SpawnLauncher, ReportsTheExitCodeAndTheLastErrorLine) {
    TempDir tmp;
    SpawnLauncher launcher(tmp.path());
    const LaunchOutcome outcome = launcher.run(probeRequest("3", "0"));
    ASSERT_EQ(outcome.state, LaunchOutcome::State::Finished) << outcome.errorText;
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_FALSE(outcome.crashed);
    // The error text is the probe's last error line, while the error file still keeps every line,
    // including the earlier "starting".
    EXPECT_EQ(outcome.errorText, "ended with 3");
    EXPECT_NE(readFile(launcher.errorFile()).find("starting"), std::string::npos)
        << "the whole error output kept";
}

// The first three cases must be marked "(not found)". A missing working folder gives the system's
// own message, and since find("") is always 0, that case only checks that the text is not empty.
TEST(SpawnLauncher, RefusesWhatItCannotStart) {
    TempDir tmp;
    struct Case {
        const char* what;
        fs::path program;
        fs::path workingDir;
        const char* says; // empty: the system's own words
    };
    const Case cases[] = {
        {"a relative path", fs::path(FABRICOR_SPAWN_PROBE_PATH).filename(), {}, "(not found)"},
        {"a missing program", tmp.path() / "missing.exe", {}, "(not found)"},
        {"a folder", tmp.path(), {}, "(not found)"},
        {"a missing working folder", fs::absolute(fs::path(FABRICOR_SPAWN_PROBE_PATH)), tmp.path() / "gone",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh launcher per case, so one case's state cannot affect the next.
        SpawnLauncher launcher(tmp.path() / "logs");
        LaunchRequest request = probeRequest("0", "0");
        request.program = c.program;
        request.workingDir = c.workingDir;
        const LaunchOutcome outcome = launcher.run(request);
        EXPECT_EQ(outcome.state, LaunchOutcome::State::NotStarted);
        EXPECT_FALSE(outcome.errorText.empty());
        EXPECT_NE(outcome.errorText.find(c.says), std::string::npos) << outcome.errorText;
        EXPECT_FALSE(launcher.isRunning());
    }
}

// With a 300 ms limit and a 3000 ms sleep, run returns StillRunning and leaves the program alive.
// A second run is refused while it lives. The loop then waits up to 200 × 50 ms = 10 s for the
// program to end, after which a new run is accepted.
TEST(SpawnLauncher, LeavesAProgramRunningPastTheLimitAndRefusesASecondOne) {
    TempDir tmp;
    SpawnLauncher launcher(tmp.path());
    LaunchRequest slow = probeRequest("0", "3000");
    slow.limitMs = 300;
    const LaunchOutcome first = launcher.run(slow);
    ASSERT_EQ(first.state, LaunchOutcome::State::StillRunning) << first.errorText;
    EXPECT_TRUE(launcher.isRunning());
    EXPECT_GT(launcher.runningProcessId(), 0);

    const LaunchOutcome second = launcher.run(probeRequest("0", "0"));
    EXPECT_EQ(second.state, LaunchOutcome::State::NotStarted);
    EXPECT_EQ(second.errorText, updateText(kTextUpdaterStillRunning));

    for (int i = 0; i < 200 && launcher.isRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(launcher.isRunning()) << "the program ends by itself";
    const LaunchOutcome third = launcher.run(probeRequest("0", "0"));
    EXPECT_EQ(third.state, LaunchOutcome::State::Finished) << third.errorText;
}
