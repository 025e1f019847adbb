// What the LoRaWAN window decides, without widgets: show sequence, rule tables bound to the device they
// show, device row operations, and OK.
#include "lorawan/LoRaWANEditor.h"

#include "common/AtomicFile.h"
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

using Rows = std::vector<std::vector<std::string>>;

// Rule table rows as the window would hand them over: valid rules with `ports` typed into the first
// rows, the rest of the 1024 rows as a cleared table shows them.
Rows tableWithPorts(RuleDirection direction, std::initializer_list<const char*> ports) {
    Rows rows(kLoRaRuleRows, emptyRuleRowCells(direction));
    std::size_t i = 0;
    for (const char* port : ports) {
        auto& row = rows[i];
        row[1] = port;
        // start byte 0, one byte, position 0
        row[direction == RuleDirection::Uplink ? 6 : 2] = "0";
        row[direction == RuleDirection::Uplink ? 7 : 3] = "1";
        row[8] = "0";
        ++i;
    }
    return rows;
}

std::vector<std::string> portsOf(const std::vector<TRuleLoRa>& rules) {
    std::vector<std::string> ports;
    for (const auto& rule : rules) {
        ports.push_back(rule.Port);
    }
    return ports;
}

class LoRaWANEditorTest : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Strings(); }
    void TearDown() override { setAtomicWriteHook(nullptr); }

    // Device rows 1..count with valid identities (OTAA).
    void addDevices(int count) {
        for (int i = 0; i < count; ++i) {
            std::vector<std::string> cells{"Y",
                                           "00000000000000" + std::string(i < 9 ? "0" : "") +
                                               std::to_string(i + 1),
                                           "70B3D57ED0000001",
                                           "dev" + std::to_string(i + 1),
                                           std::string(kActMethodOtaa),
                                           "",
                                           "",
                                           "00112233445566778899AABBCCDDEEFF",
                                           "26011BDA",
                                           "A",
                                           "0",
                                           "",
                                           ""};
            m_editor.storeDeviceRow(i, cells);
        }
    }

    TempDir m_dir;
    std::filesystem::path m_parGen = m_dir / "ParGen.xml";
    std::filesystem::path m_file = m_dir / "LoRaWAN_Gateway.xml";
    LoRaWANEditor m_editor;
};

TEST_F(LoRaWANEditorTest, ShowSequenceTakesModeBandAndDocument) {
    writeFile(m_parGen,
              "<Par_Gen><LoRaWAN_Mode>End Node</LoRaWAN_Mode><LoRaWAN_RF_Band>US915</LoRaWAN_RF_Band>"
              "</Par_Gen>");
    m_editor.load(m_parGen, m_file);
    EXPECT_FALSE(m_editor.modeMaster());
    EXPECT_EQ(m_editor.rx2List().front(), "SF12BW500");
    EXPECT_EQ(m_editor.rx2List().back(), "");
    EXPECT_EQ(m_editor.devices()[0].DeviceEUI, "0001020304050607");
    EXPECT_EQ(m_editor.shownDevice(), 0); // an end node's rules are entry 1's

    // A later showing starts afresh: nothing typed survives, the mode follows the new parameters.
    m_editor.storeRuleRows(RuleDirection::Uplink, tableWithPorts(RuleDirection::Uplink, {"1"}));
    std::filesystem::remove(m_parGen);
    writeFile(m_file, "<LoRaWAN_Gateway>");
    m_editor.load(m_parGen, m_file);
    EXPECT_TRUE(m_editor.modeMaster());
    EXPECT_EQ(m_editor.devices(), DeviceList{});
    EXPECT_FALSE(m_editor.readCompletely());
    EXPECT_EQ(m_editor.readProblem().index, kTextDocumentUnreadable);
    EXPECT_EQ(m_editor.shownDevice(), -1);
}

TEST_F(LoRaWANEditorTest, RuleTablesSaveIntoTheDeviceTheyShow) {
    m_editor.load(m_parGen, m_file);
    addDevices(3);
    // Device 1's rules typed, then the current row moves down by keyboard: the window stores the
    // tables first, then shows the next device.
    m_editor.showDevice(0);
    m_editor.storeRuleRows(RuleDirection::Uplink, tableWithPorts(RuleDirection::Uplink, {"10", "11"}));
    m_editor.storeRuleRows(RuleDirection::Downlink, tableWithPorts(RuleDirection::Downlink, {"20"}));
    m_editor.showDevice(1);
    EXPECT_TRUE(m_editor.shownRuleRows(RuleDirection::Uplink).empty());
    m_editor.storeRuleRows(RuleDirection::Uplink, tableWithPorts(RuleDirection::Uplink, {"30"}));
    // A late focus-out store of the tables after the row moved still goes to the device shown.
    m_editor.showDevice(2);
    m_editor.storeRuleRows(RuleDirection::Downlink, tableWithPorts(RuleDirection::Downlink, {}));

    const DeviceList& d = m_editor.devices();
    EXPECT_EQ(portsOf(d[0].UpLinkRules), (std::vector<std::string>{"10", "11"}));
    EXPECT_EQ(portsOf(d[0].DownLinkRules), std::vector<std::string>{"20"});
    EXPECT_EQ(portsOf(d[1].UpLinkRules), std::vector<std::string>{"30"});
    EXPECT_TRUE(d[1].DownLinkRules.empty());
    EXPECT_TRUE(d[2].UpLinkRules.empty());

    m_editor.showDevice(0);
    const Rows shown = m_editor.shownRuleRows(RuleDirection::Uplink);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[1][1], "11");

    // No current row: nothing is stored anywhere.
    m_editor.showDevice(-1);
    m_editor.storeRuleRows(RuleDirection::Uplink, tableWithPorts(RuleDirection::Uplink, {"99"}));
    for (const auto& device : m_editor.devices()) {
        for (const auto& rule : device.UpLinkRules) {
            EXPECT_NE(rule.Port, "99");
        }
    }
}

TEST_F(LoRaWANEditorTest, DeviceRowOperationsKeepTheShownRulesWithTheirDevice) {
    m_editor.load(m_parGen, m_file);
    addDevices(3);
    for (int i = 0; i < 3; ++i) {
        m_editor.showDevice(i);
        m_editor.storeRuleRows(RuleDirection::Uplink,
                               tableWithPorts(RuleDirection::Uplink, {std::to_string(i + 1).c_str()}));
    }
    m_editor.showDevice(1); // device 2 shown
    m_editor.insertDevice(0);
    EXPECT_EQ(m_editor.shownDevice(), 2);
    EXPECT_EQ(m_editor.devices()[2].DeviceName, "dev2");
    m_editor.storeRuleRows(RuleDirection::Uplink, tableWithPorts(RuleDirection::Uplink, {"2", "2b"}));
    EXPECT_EQ(portsOf(m_editor.devices()[2].UpLinkRules), (std::vector<std::string>{"2", "2b"}));
    EXPECT_TRUE(m_editor.devices()[0].UpLinkRules.empty());

    m_editor.removeDevice(0); // back to the first layout
    EXPECT_EQ(m_editor.shownDevice(), 1);
    EXPECT_EQ(portsOf(m_editor.devices()[0].UpLinkRules), std::vector<std::string>{"1"});
    EXPECT_EQ(portsOf(m_editor.devices()[2].UpLinkRules), std::vector<std::string>{"3"});

    m_editor.removeDevice(1); // the shown device itself: its tables go nowhere
    EXPECT_EQ(m_editor.shownDevice(), -1);
    m_editor.storeRuleRows(RuleDirection::Uplink, tableWithPorts(RuleDirection::Uplink, {"lost"}));
    EXPECT_EQ(portsOf(m_editor.devices()[1].UpLinkRules), std::vector<std::string>{"3"});

    m_editor.showDevice(DeviceList::size() - 1);
    m_editor.insertDevice(0); // the shown last device falls off the list
    EXPECT_EQ(m_editor.shownDevice(), -1);
}

TEST_F(LoRaWANEditorTest, OkChecksThenWrites) {
    writeFile(m_file, "<LoRaWAN_Gateway><LoRaWAN_Devices_List/></LoRaWAN_Gateway>");
    m_editor.load(m_parGen, m_file);
    addDevices(1);
    m_editor.showDevice(0);
    Rows rows = tableWithPorts(RuleDirection::Uplink, {"70000"});
    m_editor.storeRuleRows(RuleDirection::Uplink, rows);
    auto result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, LoRaWANEditor::ConfirmStep::Invalid);
    EXPECT_EQ(result.message, (LoRaWANMessage{5498, {1, 1}}));
    EXPECT_EQ(readFile(m_file), "<LoRaWAN_Gateway><LoRaWAN_Devices_List/></LoRaWAN_Gateway>");

    rows[0][1] = "7";
    m_editor.storeRuleRows(RuleDirection::Uplink, rows);
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, LoRaWANEditor::ConfirmStep::WriteFailed);
    EXPECT_FALSE(result.errorText.empty());
    EXPECT_EQ(readFile(m_file), "<LoRaWAN_Gateway><LoRaWAN_Devices_List/></LoRaWAN_Gateway>");

    setAtomicWriteHook(nullptr);
    result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, LoRaWANEditor::ConfirmStep::Saved);
    EXPECT_FALSE(std::filesystem::exists(lorawanBackupPath(m_file)));
    EXPECT_EQ(readLoRaWANGateway(m_file, true).devices, m_editor.devices());
}

TEST_F(LoRaWANEditorTest, DocumentNotReadCompletelyIsReplacedOnlyAfterAskingOnce) {
    const std::string old = "<LoRaWAN_Gateway><LoRaWAN_Devices_List><LoRaWAN_Device DeviceEUI=\"1\"/>"
                            "</LoRaWAN_Devices_List></LoRaWAN_Gateway>";
    writeFile(m_file, old);
    m_editor.load(m_parGen, m_file);
    EXPECT_EQ(m_editor.readProblem().index, kTextDeviceAttributeMissing);
    addDevices(1);
    auto result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, LoRaWANEditor::ConfirmStep::AskReplace);
    EXPECT_EQ(readFile(m_file), old); // the user said No: nothing written
    result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, LoRaWANEditor::ConfirmStep::AskReplace);

    setAtomicWriteHook([](const std::filesystem::path& target) { return target.extension() == ".bak"; });
    result = m_editor.confirm(m_file, true); // Yes, but the disk refuses the document
    EXPECT_EQ(result.step, LoRaWANEditor::ConfirmStep::WriteFailed);
    EXPECT_EQ(readFile(m_file), old);
    setAtomicWriteHook(nullptr);
    result = m_editor.confirm(m_file); // not asked again
    EXPECT_EQ(result.step, LoRaWANEditor::ConfirmStep::Saved);
    EXPECT_EQ(readFile(lorawanBackupPath(m_file)), old);
    EXPECT_EQ(readLoRaWANGateway(m_file, true).devices[0].DeviceName, "dev1");
}

} // namespace
} // namespace fabricor
