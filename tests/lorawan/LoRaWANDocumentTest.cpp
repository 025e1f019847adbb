// Reading and writing "LoRaWAN_Gateway.xml".
#include "lorawan/LoRaWANDocument.h"

#include "common/AtomicFile.h"
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Builds a device with every field filled, so a round trip checks each attribute. The name holds
// XML markup characters, quotes and non-ASCII bytes, and the mnemonic has leading and trailing
// spaces, so both escaping and kept whitespace are tested.
TDeviceLoRa fullDevice(std::string eui) {
    TDeviceLoRa d;
    d.DeviceEUI = std::move(eui);
    d.JoinEUI = "70B3D57ED0000001";
    d.DeviceName = "Room <1> & \"hall\" caf\xC3\xA9";
    d.ActMethod = std::string(kActMethodOtaa);
    d.AppKey = "00112233445566778899aabbccddeeff";
    d.DevAdd = "26011BDA";
    d.ClassLoRa = "C";
    d.DiagTimeOut = "60000";
    d.RX2Datarate = "SF9BW125";
    d.Mnemonic = "  kept as typed  ";
    TRuleLoRa up;
    up.Enable = false;
    up.Port = "2";
    up.StartTest = "0";
    up.LenTest = "2";
    up.HexTest = true;
    up.ValueTest = "A0B1";
    up.StartBit = "2";
    up.NumBits = "4";
    up.PosBit = "10";
    up.Mnemonic = "temperature";
    // Two copies of one rule that differ only in HexTest; a flag written or read once per list
    // instead of per rule would make the copies come back equal.
    d.UpLinkRules = {up, up};
    d.UpLinkRules[1].HexTest = false;
    TRuleLoRa down;
    down.Port = "5";
    down.StartBit = "0";
    down.NumBits = "8";
    down.OnChange = true;
    down.OnTimer = true;
    down.Time = "10000";
    down.PosBit = "1528";
    down.Mnemonic = "set point";
    d.DownLinkRules = {down};
    return d;
}

// A rule with only its port set; every other field keeps the TRuleLoRa default, which the
// exact-layout test relies on.
TRuleLoRa portRule(std::string port) {
    TRuleLoRa rule;
    rule.Port = std::move(port);
    return rule;
}

// A document with the given device elements inside the list.
std::string document(const std::string& devices) {
    return "<LoRaWAN_Gateway><LoRaWAN_Devices_List>" + devices + "</LoRaWAN_Devices_List></LoRaWAN_Gateway>";
}

// A device element with exactly the given content.
std::string deviceWithRulesElement(const std::string& eui, const std::string& content) {
    // Leaves out Class, DiagTimeOut and RX2_Datarate and every rule attribute but the required
    // ones, so the reads below also show these are optional.
    return "<LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"" + eui +
           "\" JoinEUI=\"\" DeviceName=\"\" ActivationMethod=\"\" NetworkSessionKey=\"\" "
           "ApplicationSessionKey=\"\" ApplicationKey=\"\" DeviceAddress=\"\" Mnemonic=\"\">" +
           content + "</LoRaWAN_Device>";
}

// A device element; the rule lists not given are written empty, as the program writes them.
std::string deviceElement(const std::string& eui, std::string rules = "") {
    // The uplink list is put in front and the downlink list after, keeping their order. For
    // example, rules = "<LoRaWAN_DownLink_Rules>…" gains "<LoRaWAN_UpLink_Rules/>" before it.
    if (rules.find("<LoRaWAN_UpLink_Rules") == std::string::npos) {
        rules = "<LoRaWAN_UpLink_Rules/>" + rules;
    }
    if (rules.find("<LoRaWAN_DownLink_Rules") == std::string::npos) {
        rules += "<LoRaWAN_DownLink_Rules/>";
    }
    return deviceWithRulesElement(eui, "<LoRaWAN_Rules>" + rules + "</LoRaWAN_Rules>");
}

// Carries no StartTest, LenTest, HexTest or ValueTest, so readers of older documents must leave
// those empty.
std::string uplinkRule(const std::string& port) {
    return "<Rule Enable=\"Y\" Port=\"" + port +
           "\" StartBit=\"0\" NumberBits=\"1\" PositionBit=\"0\" Mnemonic=\"\"/>";
}

// SetUp loads the default string table, which langText draws on to build the expected error texts.
// TearDown clears the write hook so a failing hook cannot leak into the next test.
class LoRaWANDocument : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Strings(); }
    void TearDown() override { setAtomicWriteHook(nullptr); }
    TempDir m_dir;
    // Declared after m_dir, so it is initialised from the already-built temporary directory.
    std::filesystem::path m_file = m_dir / "LoRaWAN_Gateway.xml";
};

// The second argument true selects gateway mode. Device 0 is disabled and written "N"; the rule
// keeps its default Enable, written "Y", and HexTest false, written "N". The empty downlink list
// is written self-closed, and the version comment follows the root.
TEST_F(LoRaWANDocument, WritesTheExactLayout) {
    DeviceList list;
    list[0].DeviceEUI = "0011223344556677";
    list[0].Enable = false;
    list[0].UpLinkRules.push_back(portRule("1"));
    EXPECT_EQ(lorawanDocumentText(list, true),
              "<LoRaWAN_Gateway><LoRaWAN_Devices_List>"
              "<LoRaWAN_Device Enable=\"N\" DeviceEUI=\"0011223344556677\" JoinEUI=\"\" DeviceName=\"\" "
              "ActivationMethod=\"\" NetworkSessionKey=\"\" ApplicationSessionKey=\"\" ApplicationKey=\"\" "
              "DeviceAddress=\"\" Class=\"\" DiagTimeOut=\"\" RX2_Datarate=\"\" Mnemonic=\"\">"
              "<LoRaWAN_Rules><LoRaWAN_UpLink_Rules>"
              "<Rule Enable=\"Y\" Port=\"1\" StartTest=\"\" LenTest=\"\" HexTest=\"N\" ValueTest=\"\" "
              "StartBit=\"\" "
              "NumberBits=\"\" PositionBit=\"\" Mnemonic=\"\"/>"
              "</LoRaWAN_UpLink_Rules><LoRaWAN_DownLink_Rules/></LoRaWAN_Rules></LoRaWAN_Device>"
              "</LoRaWAN_Devices_List></LoRaWAN_Gateway><!--SW_VERSION = 1.001-->");
    // An empty list is written as a self-closed devices list, with the same trailing comment.
    EXPECT_EQ(lorawanDocumentText(DeviceList{}, true),
              "<LoRaWAN_Gateway><LoRaWAN_Devices_List/></LoRaWAN_Gateway><!--SW_VERSION = 1.001-->");
}

TEST_F(LoRaWANDocument, RoundTripKeepsDevicesRulesAndTextsAsTyped) {
    DeviceList list;
    list[0] = fullDevice("0011223344556677");
    list[1] = fullDevice("8899AABBCCDDEEFF");
    list[1].Enable = false; // disabled devices are written with their rules
    list[1].ActMethod = std::string(kActMethodAbp);
    // An emptied downlink list must come back as an empty vector, not as a single blank rule.
    list[1].DownLinkRules.clear();
    ASSERT_TRUE(writeLoRaWANDocument(m_file, list, true));
    const auto load = readLoRaWANDocument(m_file, true);
    ASSERT_TRUE(load.complete() && load.exists);
    // Whole-list equality covers both devices, all their rules and the texts exactly as typed.
    EXPECT_EQ(load.data, list);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(lorawanDocumentText(load.data, true), readFile(m_file));
}

// Rows 2 and 4 are empty and row 5 has only a mnemonic. Reading back gives 0, 1, 3→2, 5→3, so a
// row with any typed field counts as used even without an EUI.
TEST_F(LoRaWANDocument, GapsCloseUpInsteadOfDroppingWhatFollows) {
    DeviceList list;
    list[0] = fullDevice("0000000000000001");
    list[1] = fullDevice("0000000000000002");
    list[3] = fullDevice("0000000000000004"); // row 3 empty
    list[5].Mnemonic = "typed without an EUI";
    // Device 1 now has three rules with a blank one at index 1. The blank rule is not written, so
    // after the read the old rule 2 sits at index 1 and the size is 2.
    list[1].UpLinkRules.insert(list[1].UpLinkRules.begin() + 1, TRuleLoRa{}); // blank rule row between
    ASSERT_TRUE(writeLoRaWANDocument(m_file, list, true));
    const auto load = readLoRaWANDocument(m_file, true);
    ASSERT_TRUE(load.complete());
    EXPECT_EQ(load.data[0].DeviceEUI, "0000000000000001");
    EXPECT_EQ(load.data[1].DeviceEUI, "0000000000000002");
    EXPECT_EQ(load.data[2].DeviceEUI, "0000000000000004");
    // Device 3's rules move up with it to row 2.
    EXPECT_EQ(load.data[2].UpLinkRules, list[3].UpLinkRules);
    EXPECT_EQ(load.data[3].Mnemonic, "typed without an EUI");
    EXPECT_FALSE(load.data[4].isUsed());
    ASSERT_EQ(load.data[1].UpLinkRules.size(), 2U);
    EXPECT_EQ(load.data[1].UpLinkRules[1], list[1].UpLinkRules[2]);
}

// The fixture lacks the newer attributes; it must still read as complete, with those values empty
// or false.
TEST_F(LoRaWANDocument, OlderDocumentLoadsWithOptionalValuesEmpty) {
    const auto load = readLoRaWANDocument(test::fixture("lorawan/older_document.xml"), true);
    ASSERT_TRUE(load.complete() && load.exists) << load.error;
    const TDeviceLoRa& d = load.data[0];
    EXPECT_FALSE(d.Enable); // a device needs exactly "Y"
    EXPECT_EQ(d.DeviceName, "Old sensor");
    EXPECT_EQ(d.ClassLoRa, "");
    EXPECT_EQ(d.DiagTimeOut, "");
    EXPECT_EQ(d.RX2Datarate, "");
    ASSERT_EQ(d.UpLinkRules.size(), 1U);
    const TRuleLoRa& up = d.UpLinkRules[0];
    EXPECT_TRUE(up.Enable); // " y " on a rule means enabled
    EXPECT_EQ(up.StartTest, "");
    EXPECT_EQ(up.LenTest, "");
    EXPECT_FALSE(up.HexTest);
    EXPECT_EQ(up.ValueTest, "");
    EXPECT_EQ(up.PosBit, "100");
    ASSERT_EQ(d.DownLinkRules.size(), 1U);
    const TRuleLoRa& down = d.DownLinkRules[0];
    EXPECT_FALSE(down.Enable);
    EXPECT_TRUE(down.OnChange);
    EXPECT_FALSE(down.OnCMD);
    EXPECT_TRUE(down.OnTimer);
    EXPECT_EQ(down.Time, "5000");
    EXPECT_FALSE(load.data[1].isUsed());
}

// With false (end node) only the first of three devices is read, together with its one uplink
// rule.
TEST_F(LoRaWANDocument, EndNodeReadsAndWritesOnlyTheFirstDevice) {
    writeFile(m_file, document(deviceElement("0000000000000001", "<LoRaWAN_UpLink_Rules>" + uplinkRule("7") +
                                                                     "</LoRaWAN_UpLink_Rules>") +
                               deviceElement("0000000000000002") + deviceElement("0000000000000003")));
    auto load = readLoRaWANDocument(m_file, false);
    ASSERT_TRUE(load.complete());
    EXPECT_EQ(load.data[0].DeviceEUI, "0000000000000001");
    ASSERT_EQ(load.data[0].UpLinkRules.size(), 1U);
    EXPECT_FALSE(load.data[1].isUsed());

    // Even with other entries filled, an end node's document holds its one entry.
    load.data[4].DeviceEUI = "0000000000000005";
    const std::string text = lorawanDocumentText(load.data, false);
    EXPECT_NE(text.find("0000000000000001"), std::string::npos);
    EXPECT_EQ(text.find("0000000000000005"), std::string::npos);
}

TEST_F(LoRaWANDocument, EndNodeWithoutDocumentGetsThePlaceholderSoItsRulesAreSaved) {
    // With no file, end-node mode gives entry 0 a placeholder EUI. The rules added to it then have
    // a device to be written under, and they survive the round trip.
    auto load = readLoRaWANDocument(m_file, false);
    EXPECT_FALSE(load.exists);
    EXPECT_EQ(load.data[0].DeviceEUI, "0001020304050607");
    load.data[0].DownLinkRules.push_back(portRule("9"));
    ASSERT_TRUE(writeLoRaWANDocument(m_file, load.data, false));
    const auto again = readLoRaWANDocument(m_file, false);
    EXPECT_EQ(again.data, load.data);

    // Gateway mode without a document: all entries empty.
    EXPECT_EQ(readLoRaWANDocument(m_dir / "absent.xml", true).data, DeviceList{});
    // An end-node document whose device has no EUI keeps it so.
    writeFile(m_file, document(deviceElement("")));
    // The placeholder is only for a missing file; an empty EUI read from a document stays empty.
    EXPECT_EQ(readLoRaWANDocument(m_file, false).data[0].DeviceEUI, "");
}

// Each case breaks one rule of the format and checks the problem index, the message arguments and
// what was read before the failure. Arguments are 1-based: {device} or {device, rule}. For
// example, the second device without JoinEUI gives {2} and keeps one device. The missing StartBit
// on rule 2 of device 1 gives {1, 2} and keeps rule 1.
TEST_F(LoRaWANDocument, ReadFailuresKeepWhatWasReadAndNameThePlace) {
    const std::string downMissingTime =
        "<LoRaWAN_DownLink_Rules><Rule Enable=\"Y\" Port=\"1\" StartBit=\"0\" NumberBits=\"1\" "
        "OnChange=\"N\" "
        "OnCommand=\"N\" OnTimer=\"N\" PositionBit=\"0\" Mnemonic=\"\"/></LoRaWAN_DownLink_Rules>";
    const std::string deviceWithoutJoinEui =
        "<LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"0000000000000002\" DeviceName=\"\" ActivationMethod=\"\" "
        "NetworkSessionKey=\"\" ApplicationSessionKey=\"\" ApplicationKey=\"\" DeviceAddress=\"\" "
        "Mnemonic=\"\"/>";
    // devicesKept counts used entries after the read; uplinkRulesOfFirst is the rule count of
    // entry 0.
    struct Case {
        const char* name;
        std::string content;
        struct {
            int index;
            std::vector<long long> args;
            std::string detail; // the attribute's name, in quotes after the text
        } problem;
        // In the "device without rules" case this is 2: the device whose rule lists are missing is
        // still kept.
        int devicesKept;
        std::size_t uplinkRulesOfFirst;
    };
    const Case cases[] = {
        {"required device attribute",
         document(deviceElement("0000000000000001") + deviceWithoutJoinEui),
         {kTextDeviceAttributeMissing, {2}, "JoinEUI"},
         1,
         0},
        {"required uplink attribute",
         document(deviceElement("0000000000000001",
                                "<LoRaWAN_UpLink_Rules>" + uplinkRule("1") +
                                    "<Rule Enable=\"Y\" Port=\"2\" NumberBits=\"1\" PositionBit=\"0\" "
                                    "Mnemonic=\"\"/></LoRaWAN_UpLink_Rules>")),
         {kTextUplinkAttributeMissing, {1, 2}, "StartBit"},
         1,
         1},
        {"required downlink attribute",
         document(deviceElement("0000000000000001", downMissingTime)),
         {kTextDownlinkAttributeMissing, {1, 1}, "Time"},
         1,
         0},
        {"no devices list", "<LoRaWAN_Gateway/>", {kTextNoDevicesList, {}, ""}, 0, 0},
        // A device without its rule lists: its rules were not read, so the read is not complete.
        {"device without rules",
         document(deviceElement("0000000000000001") + deviceWithRulesElement("0000000000000002", "")),
         {kTextDeviceListMissing, {2}, "LoRaWAN_Rules"},
         2,
         0},
        {"device without uplink list",
         document(deviceWithRulesElement("0000000000000001", "<LoRaWAN_Rules><LoRaWAN_DownLink_Rules/>"
                                                             "</LoRaWAN_Rules>")),
         {kTextDeviceListMissing, {1}, "LoRaWAN_UpLink_Rules"},
         1,
         0},
        {"device without downlink list",
         document(deviceWithRulesElement("0000000000000001", "<LoRaWAN_Rules><LoRaWAN_UpLink_Rules>" +
                                                                 uplinkRule("3") +
                                                                 "</LoRaWAN_UpLink_Rules></LoRaWAN_Rules>")),
         {kTextDeviceListMissing, {1}, "LoRaWAN_DownLink_Rules"},
         1,
         0},
    };
    for (const auto& c : cases) {
        writeFile(m_file, c.content);
        const auto load = readLoRaWANDocument(m_file, true);
        EXPECT_FALSE(load.complete()) << c.name;
        EXPECT_EQ(load.problem, c.problem.index) << c.name;
        // When the case has a detail, it is appended as a space and the quoted name; otherwise, as
        // for the missing devices list, nothing is appended.
        const std::string detail = c.problem.detail.empty() ? "" : " \"" + c.problem.detail + "\"";
        EXPECT_EQ(load.error, fillMessage(langText(c.problem.index), c.problem.args) + detail) << c.name;
        int kept = 0;
        for (const auto& d : load.data) {
            kept += d.isUsed() ? 1 : 0;
        }
        EXPECT_EQ(kept, c.devicesKept) << c.name;
        EXPECT_EQ(load.data[0].UpLinkRules.size(), c.uplinkRulesOfFirst) << c.name;
    }
}

TEST_F(LoRaWANDocument, NotWellFormedNamesLineAndColumn) {
    writeFile(m_file, document(deviceElement("0000000000000001")) + "\n<broken");
    auto load = readLoRaWANDocument(m_file, true);
    EXPECT_FALSE(load.complete());
    EXPECT_EQ(load.problem, kTextDocumentUnreadable);
    // The message begins with the unreadable-document text and a space; the file name and position
    // follow.
    EXPECT_EQ(load.error.rfind(langText(kTextDocumentUnreadable) + " ", 0), 0U) << load.error;
    EXPECT_NE(load.error.find("LoRaWAN_Gateway.xml"), std::string::npos);
    EXPECT_NE(load.error.find("line 2"), std::string::npos);
    // In end-node mode a broken document is not a missing one: no placeholder.
    load = readLoRaWANDocument(m_file, false);
    EXPECT_EQ(load.data[0].DeviceEUI, "");
    // An empty file is a broken document too, not a missing one.
    writeFile(m_file, "");
    EXPECT_EQ(readLoRaWANDocument(m_file, true).problem, kTextDocumentUnreadable);
}

// Device 0 gets kLoRaRuleRows + 1 uplink rules, and kLoRaDeviceCount more devices follow, one over
// each limit. Only the first excess is reported, with {device 1, rules found, limit}. The rules
// keep ports 0 to kLoRaRuleRows - 1, and the device slots still fill up to the last.
TEST_F(LoRaWANDocument, MoreThanTheTablesHoldIsReadUpToTheLimitAndReported) {
    std::string rules = "<LoRaWAN_UpLink_Rules>";
    for (int i = 0; i <= kLoRaRuleRows; ++i) {
        rules += uplinkRule(std::to_string(i));
    }
    rules += "</LoRaWAN_UpLink_Rules>";
    std::string devices = deviceElement("0000000000000000", rules);
    for (int i = 1; i <= kLoRaDeviceCount; ++i) {
        devices += deviceElement(std::to_string(i));
    }
    writeFile(m_file, document(devices));
    const auto load = readLoRaWANDocument(m_file, true);
    EXPECT_FALSE(load.complete());
    // The first excess met is reported; reading goes on past it.
    EXPECT_EQ(load.problem, kTextTooManyUplinkRules);
    EXPECT_EQ(load.error,
              fillMessage(langText(kTextTooManyUplinkRules), {1, kLoRaRuleRows + 1, kLoRaRuleRows}));
    ASSERT_EQ(load.data[0].UpLinkRules.size(), static_cast<std::size_t>(kLoRaRuleRows));
    EXPECT_EQ(load.data[0].UpLinkRules.back().Port, std::to_string(kLoRaRuleRows - 1));
    // Device i carries EUI "i", so the last slot holding kLoRaDeviceCount - 1 shows reading went
    // on after the rule excess.
    EXPECT_EQ(load.data[kLoRaDeviceCount - 1].DeviceEUI, std::to_string(kLoRaDeviceCount - 1));

    writeFile(m_file,
              document(devices.substr(devices.find("</LoRaWAN_Device>") + 17) + deviceElement("extra")));
    const auto many = readLoRaWANDocument(m_file, true);
    EXPECT_EQ(many.problem, kTextTooManyDevices);
    EXPECT_EQ(many.error,
              fillMessage(langText(kTextTooManyDevices), {kLoRaDeviceCount + 1, kLoRaDeviceCount}));
    // The last slot holds EUI kLoRaDeviceCount, and "extra" is dropped.
    EXPECT_EQ(many.data[kLoRaDeviceCount - 1].DeviceEUI, std::to_string(kLoRaDeviceCount));
}

// "<LoRaWAN_Device " (16 characters) and its closing tag (17 characters) are renamed. The root is
// "Any", and a declaration, a comment and a text node come before the device. All of these must be
// passed over, since elements are taken by position.
TEST_F(LoRaWANDocument, ChildrenAreTakenByPositionWhateverTheirNames) {
    std::string element = deviceElement("0000000000000001");
    element.replace(element.find("<LoRaWAN_Device "), 16, "<Other ");
    element.replace(element.rfind("</LoRaWAN_Device>"), 17, "</Other>");
    writeFile(m_file, "<?xml version=\"1.0\"?><!-- note --><Any><LoRaWAN_Devices_List>text" + element +
                          "</LoRaWAN_Devices_List></Any>");
    const auto load = readLoRaWANDocument(m_file, true);
    ASSERT_TRUE(load.complete()) << load.error;
    EXPECT_EQ(load.data[0].DeviceEUI, "0000000000000001");
}

TEST_F(LoRaWANDocument, FailedWriteLeavesTheOldFile) {
    writeFile(m_file, "old content");
    // A hook returning false makes the atomic write fail, so writeLoRaWANDocument must return
    // false and the old bytes must stay.
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    DeviceList list;
    list[0] = fullDevice("0011223344556677");
    EXPECT_FALSE(writeLoRaWANDocument(m_file, list, true));
    EXPECT_EQ(readFile(m_file), "old content");
}

TEST_F(LoRaWANDocument, ReplacingKeepsABackupOfTheOldFile) {
    DeviceList list;
    list[0] = fullDevice("0011223344556677");
    // The fourth argument asks for a backup; with no file yet, no backup file is made.
    ASSERT_TRUE(writeLoRaWANDocument(m_file, list, true, true)); // nothing to back up yet
    EXPECT_FALSE(std::filesystem::exists(lorawanBackupPath(m_file)));
    // The old content is not a readable document, yet it is still copied as it is.
    writeFile(m_file, "<not read completely");
    ASSERT_TRUE(writeLoRaWANDocument(m_file, list, true, true));
    // The backup path is the full file name with ".bak" appended.
    EXPECT_EQ(lorawanBackupPath(m_file).filename(), "LoRaWAN_Gateway.xml.bak");
    EXPECT_EQ(readFile(lorawanBackupPath(m_file)), "<not read completely");
    EXPECT_EQ(readLoRaWANDocument(m_file, true).data, list);
}

} // namespace
} // namespace fabricor
