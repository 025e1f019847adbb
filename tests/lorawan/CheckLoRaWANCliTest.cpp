// fabricor-cli check on a project with "LoRaWAN_Gateway.xml": same core checks, same texts as the window.
#include "lorawan/LoRaWANCheck.h"
#include "lorawan/LoRaWANDocument.h"

#include "common/Utf8Path.h"
#include "lang/StringTable.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fabricor {
namespace {

using test::TempDir;
using test::writeFile;

// The result of one check run: stdout and stderr joined in output, and the lines that start with
// the document name copied out so tests can compare them whole.
struct CliRun {
    int exitCode = -1;
    std::vector<std::string> lorawanLines; // the lines about "LoRaWAN_Gateway.xml"
    std::string output;
};

CliRun runCheck(const std::filesystem::path& projectDir) {
    const test::CliRun ran = test::cli({"check", pathUtf8(projectDir)});
    CliRun run;
    run.exitCode = ran.exitCode;
    run.output = ran.out + ran.err;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 matches only at the start, so this is a prefix test.
        if (line.rfind("LoRaWAN_Gateway.xml: ", 0) == 0) {
            run.lorawanLines.push_back(line);
        }
    }
    return run;
}

// The output expected for one failure of the document.
std::vector<std::string> lines(int index, std::initializer_list<long long> numbers) {
    // The expected text is built from the string table entry through fillMessage, so the
    // expectation follows the loaded texts rather than a fixed sentence.
    return {"LoRaWAN_Gateway.xml: " + fillMessage(langText(index), numbers)};
}

// One OTAA device with an application key and one downlink rule, meant to pass the check.
DeviceList oneDevice() {
    DeviceList list;
    TDeviceLoRa& d = list[0];
    d.DeviceEUI = "0011223344556677";
    d.JoinEUI = "70B3D57ED0000001";
    d.ActMethod = std::string(kActMethodOtaa);
    d.AppKey = "00112233445566778899AABBCCDDEEFF";
    d.DevAdd = "26011BDA";
    d.DiagTimeOut = "0";
    TRuleLoRa rule;
    rule.Port = "1";
    rule.StartBit = "0";
    rule.NumBits = "1";
    rule.PosBit = "0";
    d.DownLinkRules.push_back(rule);
    return list;
}

class CheckLoRaWANCli : public ::testing::Test {
protected:
    // Loads the built-in texts before each test, so the expected lines are in English.
    void SetUp() override { Load_Default_Strings(); }
    TempDir m_project;
    std::filesystem::path m_file = m_project / "LoRaWAN_Gateway.xml";
};

TEST_F(CheckLoRaWANCli, ValidOrAbsentDocumentPasses) {
    // With no document the check passes and prints nothing about it.
    CliRun run = runCheck(m_project.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.lorawanLines.empty());
    ASSERT_TRUE(writeLoRaWANDocument(m_file, oneDevice(), true));
    run = runCheck(m_project.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("OK"), std::string::npos);
}

TEST_F(CheckLoRaWANCli, ReportsTheWindowsMessageForTheFirstFailure) {
    DeviceList list = oneDevice();
    list[2] = list[0]; // row 3, after an empty row 2
    // Both the Join EUI and the rule port are broken, yet only the identity failure is reported:
    // the run reports its first failure, and identity comes before rules.
    list[2].JoinEUI = "";
    list[2].DownLinkRules[0].Port = "";
    ASSERT_TRUE(writeLoRaWANDocument(m_file, list, true));
    const CliRun run = runCheck(m_project.path());
    EXPECT_EQ(run.exitCode, 2) << run.output;
    // The saved list closed up: the device is row 2 when the document is read back.
    EXPECT_EQ(run.lorawanLines, lines(5487, {2}));
}

TEST_F(CheckLoRaWANCli, EndNodeModeFromTheCommunicationParametersChecksOnlyRules) {
    // The mode is read from ParGen.xml in the project folder, not from the device document.
    writeFile(m_project / "ParGen.xml", "<Par_Gen><LoRaWAN_Mode>End Node</LoRaWAN_Mode></Par_Gen>");
    DeviceList list;
    list[0] = oneDevice()[0];
    list[0].JoinEUI = "";    // the node's identity is not this document's
    list[1].DeviceEUI = "x"; // a second device is not read in end-node mode
    writeFile(m_file, lorawanDocumentText(list, true));
    CliRun run = runCheck(m_project.path());
    EXPECT_TRUE(run.lorawanLines.empty()) << run.output;

    list[0].DownLinkRules[0].NumBits = "0";
    writeFile(m_file, lorawanDocumentText(list, true));
    run = runCheck(m_project.path());
    EXPECT_EQ(run.exitCode, 2);
    // The numbers are device 1, rule 1 and the largest bit count, 1536.
    EXPECT_EQ(run.lorawanLines, lines(5510, {1, 1, 1536}));
}

TEST_F(CheckLoRaWANCli, UnreadableDocumentIsAFailure) {
    writeFile(m_file, "<LoRaWAN_Gateway><LoRaWAN_Devices_List>");
    const CliRun run = runCheck(m_project.path());
    EXPECT_EQ(run.exitCode, 2) << run.output;
    ASSERT_EQ(run.lorawanLines.size(), 1U) << run.output;
    // A truncated document yields one line that names the place where reading failed.
    EXPECT_NE(run.lorawanLines[0].find("line 1"), std::string::npos) << run.lorawanLines[0];
}

} // namespace
} // namespace fabricor
