// The imports on a project folder through fabricor-cli: the documents they write pass the windows'
// checks and compile; a refused file leaves every document byte for byte as it was.
#include "interop/ProjectImport.h"
#include "knx/KnxDocument.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fabricor {
namespace {

using test::fixture;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::cli;
using test::CliRun;

// Resolves a name under the fixtures' interop folder to a path string for a CLI argument, e.g.
// interop("tts_abp.csv") gives the fixture "interop/tts_abp.csv".
std::string interop(const char* name) {
    return fixture(std::string("interop/") + name).string();
}

// A project with communication parameters, one KNX rule on bytes 4..5 and one device whose uplink
// rule writes bytes 0..3.
class ProjectImport : public ::testing::Test {
protected:
    // Runs before every test on a fresh project folder. The strings are loaded first so that
    // langText and fillMessage build the same texts the CLI prints. An ASSERT that fails here ends
    // the test before its body runs.
    void SetUp() override {
        Load_Default_Strings();
        std::filesystem::copy_file(fixture("compiler/small/ParGen.xml"), project / "ParGen.xml");
        KnxRow rule;
        // The one present KNX rule, with the fields in the document's column order. This row holds
        // bytes 4..5, so every imported row must be placed from byte 6 on.
        rule.fields = {"Y", "1.1.20", "5/0/1", "Write", "Normal", "None", "",  "N", "N",
                       "N", "Y",      "N",     "",      "4",      "No",   "2", "0", "present"};
        ASSERT_TRUE(writeKnxDocument(project / kKnxDocumentName, std::vector<KnxRow>{rule}));
        DeviceList devices;
        // The device goes into slot 0, the first device of the list.
        TDeviceLoRa& d = devices[0];
        d.DeviceEUI = "0011223344556677";
        d.JoinEUI = "0102030405060708";
        d.DeviceName = "Meter";
        d.ActMethod = std::string(kActMethodOtaa);
        d.AppKey = "00CF3BA3E3CC6CC2887CA4115725F521";
        d.DevAdd = "26011BDA";
        d.ClassLoRa = "A";
        d.DiagTimeOut = "0";
        // This uplink rule on port 10 is what the class comment places on bytes 0..3, the second
        // range that imports have to avoid.
        TRuleLoRa up;
        up.Port = "10";
        up.StartBit = "0";
        up.NumBits = "4";
        up.PosBit = "0";
        d.UpLinkRules.push_back(up);
        ASSERT_TRUE(writeLoRaWANDocument(project / "LoRaWAN_Gateway.xml", devices, true));
    }

    // Joins the three documents with "|" between them, so one string comparison shows that no byte
    // changed in any of them. The separators also keep text that moved from the end of one file to
    // the start of the next from comparing equal.
    std::string documents() const {
        return readFile(project / kKnxDocumentName) + "|" + readFile(project / "LoRaWAN_Gateway.xml") + "|" +
               readFile(project / "ParGen.xml");
    }

    // gtest builds a new fixture for each test, so each test gets its own empty folder.
    TempDir project;
};

TEST_F(ProjectImport, ImportedProjectPassesTheChecksAndCompiles) {
    const char* files[] = {"ets5_en_semicolon_bom.csv", "ets4_de_tab_cp1252.csv", "ets6_en_comma.csv",
                           "ets_three_columns.csv", "ets_export.xml"};
    // The ASSERT stops at the first file the CLI refuses, and its message names that file and the
    // CLI's stderr.
    for (const char* file : files) {
        const CliRun run = cli({"import-ga", project.path().string(), interop(file)});
        ASSERT_EQ(run.exitCode, 0) << file << run.err;
    }
    const CliRun devices = cli({"import-devices", project.path().string(), interop("tts_otaa.csv")});
    ASSERT_EQ(devices.exitCode, 0) << devices.err;
    const CliRun abp = cli({"import-devices", project.path().string(), interop("tts_abp.csv")});
    ASSERT_EQ(abp.exitCode, 0) << abp.err;

    // The document has to be read completely before its rows are counted and indexed.
    const auto knx = readKnxDocument(project / kKnxDocumentName);
    ASSERT_TRUE(knx.complete());
    // 1 present + 5 + 3 + 2 + 2 + 3 imported.
    ASSERT_EQ(knx.data.size(), 16U);
    // Starts at 1 because row 0 is the rule written in SetUp (source 1.1.20); the 15 rows after it
    // are all imported.
    for (std::size_t i = 1; i < knx.data.size(); ++i) {
        EXPECT_EQ(knx.data[i][kKnxSource], "1.1.200");
        // std::stoi throws on a position that is not a number, and gtest reports that throw as a
        // failure.
        const int position = std::stoi(knx.data[i][kKnxPosition]);
        EXPECT_GE(position, 6) << knx.data[i][kKnxDestination]; // 0..3 LoRaWAN's, 4..5 the present rule's
    }
    // The CLI's own check and compiler run over the whole project, including the imported rows and
    // devices.
    const CliRun check = cli({"check", project.path().string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const CliRun compile = cli({"compile", project.path().string()});
    EXPECT_EQ(compile.exitCode, 0) << compile.err;

    // The same files once more change nothing.
    const std::string before = documents();
    // Second pass: the same ETS files, and the OTAA list, go into the project that is already
    // filled, and none of the three documents may change.
    for (const char* file : files) {
        const CliRun run = cli({"import-ga", project.path().string(), interop(file)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    ASSERT_EQ(cli({"import-devices", project.path().string(), interop("tts_otaa.csv")}).exitCode, 0);
    EXPECT_EQ(documents(), before);
}

TEST_F(ProjectImport, DryRunPrintsThePreviewAndChangesNothing) {
    const std::string before = documents();
    const CliRun run =
        cli({"import-ga", "--dry-run", project.path().string(), interop("ets5_en_semicolon_bom.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The preview is printed tab-separated: address, name, then the reason text. Here the reason
    // is for the "Notes" address at 1/1/6.
    EXPECT_NE(run.out.find("1/1/6\tNotes\t" + langText(5719)), std::string::npos) << run.out;
    // The summary counts match the five rows this file adds in the first test.
    EXPECT_NE(run.out.find(fillMessage(langText(5718), {5, 0, 0, 2})), std::string::npos) << run.out;
    EXPECT_EQ(documents(), before);
}

// Four refusals run in a row and one snapshot covers them all. Exit code 2 means a file was read
// and refused, and 4 means the file could not be read.
TEST_F(ProjectImport, RefusedFilesLeaveEveryDocumentAsItWas) {
    const std::string before = documents();
    const CliRun badDevices = cli({"import-devices", project.path().string(), interop("tts_bad_eui.csv")});
    EXPECT_EQ(badDevices.exitCode, 2);
    // The 3 filled into the message is the line of the file that holds the bad EUI.
    EXPECT_NE(badDevices.err.find(fillMessage(langText(5729), {3})), std::string::npos) << badDevices.err;

    TempDir files;
    writeFile(files / "broken.csv", "Group name;Address;DatapointType\n\"Light;1/1/1;DPT-1\n");
    const CliRun broken = cli({"import-ga", project.path().string(), (files / "broken.csv").string()});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_NE(broken.err.find("Line 2"), std::string::npos) << broken.err;

    std::string many = "Group name;Address;DatapointType\n";
    // 200 DPT-16 addresses, more than the space left can hold. The message gives 106 against the
    // 200 in the file.
    for (int i = 1; i <= 200; ++i) {
        many += "n;" + std::to_string(i) + ";DPT-16\n"; // 200 strings of 14 bytes: 2800 bytes
    }
    writeFile(files / "many.csv", many);
    const CliRun tooMany = cli({"import-ga", project.path().string(), (files / "many.csv").string()});
    EXPECT_EQ(tooMany.exitCode, 2);
    EXPECT_NE(tooMany.err.find(fillMessage(langText(5727), {106, 200})), std::string::npos) << tooMany.err;

    // absent.csv is never written, so this run hits the unreadable-file path and exits with 4
    // rather than 2.
    const CliRun missing = cli({"import-ga", project.path().string(), (files / "absent.csv").string()});
    EXPECT_EQ(missing.exitCode, 4);
    EXPECT_EQ(documents(), before);
}

TEST_F(ProjectImport, ABrokenDocumentIsNotImportedInto) {
    // The root element is never closed, so the document cannot be read. The import refuses it, and
    // the broken file itself stays as it was.
    writeFile(project / kKnxDocumentName, "<BACnet_to_KNX><KNX_in_Write><row Enable=\"Y\"/></KNX_in_Write>");
    const std::string before = documents();
    const CliRun run = cli({"import-ga", project.path().string(), interop("ets_export.xml")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(langText(5741)), std::string::npos) << run.err;
    EXPECT_EQ(documents(), before);
}

// Round trip: import, export, then import the export again. The second import leaves the documents
// unchanged, and its summary puts the 2 devices in its third count.
TEST_F(ProjectImport, ExportedDevicesImportBackUnchanged) {
    ASSERT_EQ(cli({"import-devices", project.path().string(), interop("tts_abp.csv")}).exitCode, 0);
    TempDir files;
    const CliRun exported =
        cli({"export-devices", project.path().string(), (files / "devices.csv").string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.out.find(fillMessage(langText(5744), {2})), std::string::npos);
    const std::string before = documents();
    const CliRun imported =
        cli({"import-devices", project.path().string(), (files / "devices.csv").string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(documents(), before);
    EXPECT_NE(imported.out.find(fillMessage(langText(5718), {0, 0, 2, 0})), std::string::npos)
        << imported.out;
}

} // namespace
} // namespace fabricor
