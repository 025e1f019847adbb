// fabricor-cli import-ga with ETS project files: the password from a file and never from the command
// line, a missing or wrong password refused with the documents unchanged, --range and
// --include-secure, and the real ETS exports imported into the demo project with the right sizes.
#include "knx/KnxDocument.h"
#include "lang/StringTable.h"
#include "support/KnxProjectFixture.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::cli;
using test::CliRun;
using test::FixtureProject;
using test::TempDir;
using test::writeFile;

// Finds the demo project two directories above the fixtures folder, under examples; SetUp copies
// it so each test changes only its own copy and never the demo itself.
std::filesystem::path demoProject() {
    return std::filesystem::path(FABRICOR_FIXTURES_DIR).parent_path().parent_path() / "examples" /
           "Demo Plant";
}

class KnxProjectCli : public ::testing::Test {
protected:
    // Each test starts from a fresh copy of the demo project and a protected fixture with three
    // addresses: 2049 and 2050 in the Lights range (2049 = 2048 + 1, shown as 1/0/1), and 4097 in
    // Heating (4096 + 1, shown as 2/0/1).
    void SetUp() override {
        // Loads the default strings first, so langText gives the same texts the CLI prints.
        Load_Default_Strings();
        std::filesystem::copy(demoProject(), project.path(), std::filesystem::copy_options::recursive);
        FixtureProject p;
        // The password holds non-ASCII UTF-8 bytes, so the password read from the file must keep
        // those bytes unchanged to open the project.
        p.password = "Pa55 w\xC3\xB6rd";
        // The second address carries a Key attribute, which makes it a Data Secure address that
        // stays out unless --include-secure is given.
        p.groupRanges =
            "<GroupRange Name=\"Lights\" RangeStart=\"2048\" RangeEnd=\"4095\">"
            "<GroupAddress Id=\"P-0001-0_GA-1\" Address=\"2049\" Name=\"Hall\" DatapointType=\"DPT-1\" />"
            "<GroupAddress Id=\"P-0001-0_GA-2\" Address=\"2050\" Name=\"Vault\" DatapointType=\"DPT-1\" "
            "Key=\"q6uDOgtYLk7E+HVwJvn0ng==\" /></GroupRange>"
            "<GroupRange Name=\"Heating\" RangeStart=\"4096\" RangeEnd=\"6143\">"
            "<GroupAddress Id=\"P-0001-0_GA-3\" Address=\"4097\" Name=\"Setpoint\" "
            "DatapointType=\"DPST-9-1\" /></GroupRange>";
        writeFile(files / "plant.knxproj", test::knxprojBytes(p));
        // The right password followed by CR LF and a second line; the import succeeds with this
        // file, so only the first line, without its line ending, is used as the password.
        writeFile(files / "right.txt", "Pa55 w\xC3\xB6rd\r\nsecond line\n");
        // Lacks the password's non-ASCII bytes, so it opens nothing.
        writeFile(files / "wrong.txt", "Pa55 word\n");
    }

    // Runs import-ga on the copied project and the fixture file, with the given options after the
    // two paths.
    CliRun import(std::vector<std::string> extra) {
        std::vector<std::string> args{"import-ga", project.path().string(),
                                      (files / "plant.knxproj").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return cli(args);
    }
    // The whole knx document as text, compared before and after a run to show that the run wrote
    // nothing.
    std::string knx() const { return test::readFile(project / kKnxDocumentName); }

    TempDir project;
    TempDir files;
};

TEST_F(KnxProjectCli, AMissingOrWrongPasswordChangesNothing) {
    // Taken once before all four runs, so the final comparison covers every one of them.
    const std::string before = knx();
    const CliRun none = import({});
    // With no password file the run exits 1, and its message names the file that needs the
    // password.
    EXPECT_EQ(none.exitCode, 1) << none.err;
    EXPECT_NE(none.err.find(langText(6130)), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("plant.knxproj"), std::string::npos) << "the message names the file";

    const CliRun wrong = import({"--password-file", (files / "wrong.txt").string()});
    // A wrong password exits 2, apart from the exit 1 of the other refusals.
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find(langText(6108)), std::string::npos) << wrong.err;

    // absent.txt is never written, so the password file itself cannot be read.
    const CliRun absent = import({"--password-file", (files / "absent.txt").string()});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_NE(absent.err.find(langText(6132)), std::string::npos) << absent.err;

    // There is no option that takes the password itself.
    const CliRun onLine = import({"--password", "Pa55 w\xC3\xB6rd"});
    EXPECT_NE(onLine.exitCode, 0);
    // After all four refused runs the document is exactly what it was.
    EXPECT_EQ(knx(), before);
}

TEST_F(KnxProjectCli, ThePasswordFileOpensTheProjectAndRangesAndSecureChooseWhatComes) {
    const std::string password = "--password-file";
    const std::string right = (files / "right.txt").string();
    // --range matches Lights in another letter case.
    const CliRun lights = import({password, right, "--range", "lights", "--dry-run"});
    ASSERT_EQ(lights.exitCode, 0) << lights.err;
    EXPECT_NE(lights.out.find("1/0/1\tHall"), std::string::npos) << lights.out;
    // The Data Secure address is listed with the skip reason 6100 and is not imported.
    EXPECT_NE(lights.out.find("1/0/2\tVault\t" + langText(6100)), std::string::npos) << lights.out;
    // Setpoint lies in Heating, outside the chosen range.
    EXPECT_EQ(lights.out.find("Setpoint"), std::string::npos) << lights.out;

    const CliRun unknown = import({password, right, "--range", "Cellar"});
    EXPECT_EQ(unknown.exitCode, 1);
    // An unknown range exits 1, and the message ends with the name as it was given.
    EXPECT_NE(unknown.err.find(langText(6115) + " Cellar"), std::string::npos) << unknown.err;

    const CliRun all = import({password, right, "--include-secure"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // The warning counts 1 because only Vault is a Data Secure address.
    EXPECT_NE(all.err.find(fillMessage(langText(6105), {1})), std::string::npos) << all.err;
    const auto read = readKnxDocument(project / kKnxDocumentName);
    ASSERT_TRUE(read.complete());
    int imported = 0;
    // Counts the rows for the three destinations; the Heating address must arrive as 2 bytes
    // without bit mode, the size its DPST-9-1 type gives.
    for (const KnxRow& row : read.data) {
        imported += row[kKnxDestination] == "1/0/1" || row[kKnxDestination] == "1/0/2" ||
                    (row[kKnxDestination] == "2/0/1" && row[kKnxLength] == "2" && row[kKnxBitMode] == "No");
    }
    EXPECT_EQ(imported, 3);

    // Again: nothing changes.
    const std::string before = knx();
    const CliRun again = import({password, right, "--include-secure"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // The repeated run's summary has zero in its first count and 3 in its third, matching the
    // three rows the run above wrote, and the document stays the same.
    EXPECT_NE(again.out.find(fillMessage(langText(5718), {0, 0, 3, 0})), std::string::npos) << again.out;
    EXPECT_EQ(knx(), before);
}

TEST_F(KnxProjectCli, RealEtsProjectsImportIntoTheDemo) {
    const std::filesystem::path folder = test::realProjectsFolder();
    if (folder.empty()) {
        GTEST_SKIP() << "no folder of real ETS projects (../shared/knxproj)";
    }
    // One password file serves all three exports, including the one without a password, which
    // ignores it.
    writeFile(files / "test.txt", "test\n");
    // The expected added and skipped counts of each export, matched against the first and fourth
    // counts of the summary message.
    const struct {
        const char* file;
        int added;
        int skipped;
    } cases[] = {{"test_project-ets4.knxproj", 3, 0},
                 {"testprojekt-ets6.knxproj", 2, 1},
                 {"xknx_test_project_no_password.knxproj", 7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliRun run = cli({"import-ga", project.path().string(), (folder / c.file).string(),
                                "--password-file", (files / "test.txt").string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(fillMessage(langText(5718), {c.added, 0, 0, c.skipped})), std::string::npos)
            << run.out;
    }
    // After all three imports the project must still pass check and compile.
    const CliRun check = cli({"check", project.path().string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const CliRun compile = cli({"compile", project.path().string()});
    EXPECT_EQ(compile.exitCode, 0) << compile.err;
}

} // namespace
} // namespace fabricor
