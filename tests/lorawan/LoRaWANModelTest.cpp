// The device list, the table-to-model transfers and the row-button rules of the LoRaWAN editor.
#include "lorawan/LoRaWANModel.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::TempDir;
using test::writeFile;

// Builds a default rule with only the port set, so the port text can label each rule and show
// which device it belongs to.
TRuleLoRa ruleWithPort(std::string port) {
    TRuleLoRa rule;
    rule.Port = std::move(port);
    return rule;
}

// A list where device i (0-based) carries EUI "DEV<i>" and one uplink and one downlink rule whose port
// names the device, so any mix-up of rules between devices shows.
DeviceList numberedDevices(int count) {
    DeviceList list;
    for (int i = 0; i < count; ++i) {
        list[i].DeviceEUI = "DEV" + std::to_string(i);
        list[i].UpLinkRules.push_back(ruleWithPort("up" + std::to_string(i)));
        list[i].DownLinkRules.push_back(ruleWithPort("down" + std::to_string(i)));
    }
    return list;
}

// The size assertions stop the test before indexing the first rule when a device lost or gained
// rules; `original` is the index the device had in `numberedDevices`.
void expectDeviceWithOwnRules(const TDeviceLoRa& device, int original) {
    const std::string n = std::to_string(original);
    EXPECT_EQ(device.DeviceEUI, "DEV" + n);
    ASSERT_EQ(device.UpLinkRules.size(), 1U);
    ASSERT_EQ(device.DownLinkRules.size(), 1U);
    EXPECT_EQ(device.UpLinkRules[0].Port, "up" + n);
    EXPECT_EQ(device.DownLinkRules[0].Port, "down" + n);
}

// Inserting at index 1 moves entries 1 to size-2 down one place with their rules, so the former
// device 2 ends at index 3. A blank device fills index 1, and the last entry is discarded to keep
// the fixed length.
TEST(LoRaWANDeviceList, InsertKeepsEveryDeviceWithItsRulesAndDropsTheLast) {
    DeviceList list = numberedDevices(3);
    // The last slot is marked so that its loss after the insert is visible as a blank EUI.
    list[DeviceList::size() - 1].DeviceEUI = "LAST";
    list.insertDevice(1); // above the second device
    expectDeviceWithOwnRules(list[0], 0);
    EXPECT_EQ(list[1], TDeviceLoRa{});
    expectDeviceWithOwnRules(list[2], 1);
    expectDeviceWithOwnRules(list[3], 2);
    EXPECT_EQ(list[DeviceList::size() - 1].DeviceEUI, ""); // the last entry fell off
}

// Removing index 0 moves every later entry up one place. A default device is appended at the end,
// so both the first free slot and the last slot compare equal to `TDeviceLoRa{}`.
TEST(LoRaWANDeviceList, DeleteMovesTheNextDeviceUpWithItsRules) {
    DeviceList list = numberedDevices(3);
    list.removeDevice(0);
    expectDeviceWithOwnRules(list[0], 1);
    expectDeviceWithOwnRules(list[1], 2);
    EXPECT_EQ(list[2], TDeviceLoRa{});
    EXPECT_EQ(list[DeviceList::size() - 1], TDeviceLoRa{});
}

// At the edges: removing the last entry leaves a default there, and inserting at the last index
// only replaces that default. Indexes -1 and `size()` are ignored, and `at(size())` still throws
// `std::out_of_range`.
TEST(LoRaWANDeviceList, RowOperationsAtTheEdgesKeepTheLength) {
    DeviceList list = numberedDevices(2);
    list[DeviceList::size() - 1].DeviceEUI = "LAST";
    list.removeDevice(DeviceList::size() - 1);
    EXPECT_EQ(list[DeviceList::size() - 1], TDeviceLoRa{});
    list.insertDevice(DeviceList::size() - 1);
    list.insertDevice(-1); // outside: no change
    list.removeDevice(DeviceList::size());
    expectDeviceWithOwnRules(list[0], 0);
    expectDeviceWithOwnRules(list[1], 1);
    // Iteration covers exactly `size()` entries after every edge operation, so none of them
    // changed the length.
    EXPECT_EQ(std::distance(list.begin(), list.end()), DeviceList::size());
    EXPECT_THROW((void)list.at(DeviceList::size()), std::out_of_range);
}

// `clear` restores every entry to a default device, rules included. The default has `Enable` set,
// so the entry switched off before the clear comes back enabled.
TEST(LoRaWANDeviceList, ClearResetsDefaultsAndRules) {
    DeviceList list = numberedDevices(5);
    list[4].Enable = false;
    list.clear();
    EXPECT_EQ(list, DeviceList{});
    EXPECT_TRUE(list[4].Enable);
}

// Whitespace-only text, a cleared `Enable` and a rule that is blank apart from a check box do not
// make a device used. A rule with a mnemonic does, and so does an RX2 datarate alone.
TEST(LoRaWANDeviceList, UsedMeansAnyNonBlankTextOrAUsedRule) {
    TDeviceLoRa device;
    device.Enable = false;
    device.DeviceName = " \t ";
    device.UpLinkRules.push_back(TRuleLoRa{}); // a blank rule with its check boxes set
    device.UpLinkRules.back().HexTest = true;
    EXPECT_FALSE(device.isUsed());
    device.DownLinkRules.push_back(TRuleLoRa{});
    device.DownLinkRules.back().Mnemonic = "m";
    EXPECT_TRUE(device.isUsed()); // rules typed for a device without texts are not dropped silently
    TDeviceLoRa onlyRx2;
    onlyRx2.RX2Datarate = "SF9BW125";
    EXPECT_TRUE(onlyRx2.isUsed());
}

// The cells run in column order from the enable box ("N") to the mnemonic. Reading them back
// through `deviceRowCells` must give the same 13 texts, and the mnemonic keeps its surrounding
// blanks.
TEST(LoRaWANRows, DeviceRowRoundTripsAndLeavesRulesAlone) {
    TDeviceLoRa device;
    device.UpLinkRules.push_back(ruleWithPort("7"));
    const std::vector<std::string> cells{"N",
                                         "0011223344556677",
                                         "70B3D57ED0000001",
                                         "Sensor 1",
                                         std::string(kActMethodOtaa),
                                         "",
                                         "",
                                         "00112233445566778899AABBCCDDEEFF",
                                         "26011BDA",
                                         "C",
                                         "60000",
                                         "SF9BW125",
                                         " note "};
    setDeviceFromRow(device, cells);
    EXPECT_FALSE(device.Enable);
    EXPECT_EQ(device.Mnemonic, " note "); // as typed
    EXPECT_EQ(deviceRowCells(device), cells);
    ASSERT_EQ(device.UpLinkRules.size(), 1U);

    // Only exactly "Y" checks the device's box (as when reading the document).
    for (const char* cell : {"y", " Y", "1"}) {
        setDeviceFromRow(device, std::vector<std::string>{cell});
        EXPECT_FALSE(device.Enable) << cell;
        EXPECT_EQ(device.DeviceEUI, "");
    }
    setDeviceFromRow(device, std::vector<std::string>{"Y"});
    EXPECT_TRUE(device.Enable);
}

// The two directions map the ten cells differently. Uplink cells are enable, port, start test,
// length test, hex check, test value, start bit, bit count, bit position and mnemonic. Downlink
// cells are enable, port, start bit, bit count, three check boxes, time, bit position and
// mnemonic.
TEST(LoRaWANRows, RuleRowsMapColumnsOfEachDirection) {
    TRuleLoRa up;
    up.Enable = false;
    up.Port = "1";
    up.StartTest = "2";
    up.LenTest = "3";
    up.HexTest = true;
    up.ValueTest = "ABCDEF";
    up.StartBit = "4";
    up.NumBits = "5";
    up.PosBit = "6";
    up.Mnemonic = "up";
    const auto upCells = ruleRowCells(up, RuleDirection::Uplink);
    EXPECT_EQ(upCells, (std::vector<std::string>{"N", "1", "2", "3", "Y", "ABCDEF", "4", "5", "6", "up"}));
    EXPECT_EQ(ruleFromRow(upCells, RuleDirection::Uplink), up);

    TRuleLoRa down;
    down.Port = "1";
    down.StartBit = "2";
    down.NumBits = "3";
    down.OnChange = true;
    down.OnTimer = true;
    down.Time = "1000";
    down.PosBit = "4";
    down.Mnemonic = "down";
    const auto downCells = ruleRowCells(down, RuleDirection::Downlink);
    // The downlink rule keeps its default `Enable`, so it writes "Y". The second check box was
    // left at its default and writes "N" between the two that were set.
    EXPECT_EQ(downCells, (std::vector<std::string>{"Y", "1", "2", "3", "Y", "N", "Y", "1000", "4", "down"}));
    EXPECT_EQ(ruleFromRow(downCells, RuleDirection::Downlink), down);

    // Rule check boxes accept any letter case.
    const std::vector<std::string> lower{"y", "1", "", "", "y"};
    EXPECT_TRUE(ruleFromRow(lower, RuleDirection::Uplink).Enable);
    EXPECT_TRUE(ruleFromRow(lower, RuleDirection::Uplink).HexTest);
    // A downlink row of empty cells converts to a rule that counts as unused.
    EXPECT_FALSE(ruleFromRow(emptyRuleRowCells(RuleDirection::Downlink), RuleDirection::Downlink).isUsed());
}

// Rows past `kLoRaRuleRows` are never read. Unused rules before the last used one stay as gaps, so
// each rule keeps its table position. Unused rows after the last used one are dropped: here the
// last used row is row 5, giving five rules.
TEST(LoRaWANRows, RuleTableKeepsRowPositionsAcrossGapsAndDropsTheTail) {
    std::vector<std::vector<std::string>> rows(kLoRaRuleRows + 5, emptyRuleRowCells(RuleDirection::Uplink));
    rows[0][1] = "10";                 // row 1: port
    rows[2][2] = "0";                  // row 3: a Start Test without a port is kept
    rows[4][9] = "only a mnemonic";    // row 5
    rows[kLoRaRuleRows][1] = "beyond"; // past the table's rows: never taken
    const auto rules = rulesFromRows(rows, RuleDirection::Uplink);
    ASSERT_EQ(rules.size(), 5U);
    EXPECT_EQ(rules[0].Port, "10");
    EXPECT_FALSE(rules[1].isUsed());
    EXPECT_EQ(rules[2].StartTest, "0");
    EXPECT_FALSE(rules[3].isUsed());
    EXPECT_EQ(rules[4].Mnemonic, "only a mnemonic");

    // An empty table, or one made only of blank rows, gives no rules at all.
    EXPECT_TRUE(rulesFromRows({}, RuleDirection::Downlink).empty());
    std::vector<std::vector<std::string>> blank(3, emptyRuleRowCells(RuleDirection::Downlink));
    EXPECT_TRUE(rulesFromRows(blank, RuleDirection::Downlink).empty());
}

// The exact OTAA text locks both session-key columns and leaves the application key editable. Any
// other method, including an empty one or OTAA written another way, locks only the application
// key.
TEST(LoRaWANRows, KeyColumnsFollowTheActivationMethod) {
    struct Case {
        std::string method;
        KeyColumnsReadOnly expected;
    };
    const Case cases[] = {
        {std::string(kActMethodOtaa), {true, true, false}},
        {std::string(kActMethodAbp), {false, false, true}},
        {"", {false, false, true}},
        {"over-the-air activation [otaa]", {false, false, true}}, // only the exact text switches
    };
    for (const auto& c : cases) {
        const auto ro = keyColumnsReadOnly(c.method);
        EXPECT_EQ(ro.netSessKey, c.expected.netSessKey) << c.method;
        EXPECT_EQ(ro.appSessKey, c.expected.appSessKey) << c.method;
        EXPECT_EQ(ro.appKey, c.expected.appKey) << c.method;
    }
}

// Only a mode of "end node" in any letter case makes the editor a non-master. The mode must be a
// direct child of the root, whatever the root is named, and surrounding blanks or a missing blank
// keep master mode. A missing, empty or malformed file also means master. Only the exact band
// "US915" switches the RX2 list to the 500 kHz entries, and both lists end with an empty choice.
TEST(LoRaWANParGen, ModeAndRx2ListFromTheCommunicationParameters) {
    const std::vector<std::string> bw125{"SF12BW125", "SF11BW125", "SF10BW125", "SF9BW125",
                                         "SF8BW125",  "SF7BW125",  "SF7BW250",  ""};
    const std::vector<std::string> bw500{"SF12BW500", "SF11BW500", "SF10BW500", "SF9BW500",
                                         "SF8BW500",  "SF7BW500",  ""};
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        bool master;
        const std::vector<std::string>* rx2;
    };
    const Case cases[] = {
        {"no document", nullptr, true, &bw125},
        {"gateway",
         "<Par_Gen><LoRaWAN_Mode>Gateway</LoRaWAN_Mode><LoRaWAN_RF_Band>US915</LoRaWAN_RF_Band></Par_Gen>",
         true, &bw500},
        {"end node lower case", "<Par_Gen><LoRaWAN_Mode>end node</LoRaWAN_Mode></Par_Gen>", false, &bw125},
        {"end node without blank", "<Par_Gen><LoRaWAN_Mode>EndNode</LoRaWAN_Mode></Par_Gen>", true, &bw125},
        {"end node with blanks around", "<Par_Gen><LoRaWAN_Mode> End Node </LoRaWAN_Mode></Par_Gen>", true,
         &bw125},
        {"root of another name", "<Other><LoRaWAN_Mode>End Node</LoRaWAN_Mode></Other>", false, &bw125},
        {"band in lower case", "<Par_Gen><LoRaWAN_RF_Band>us915</LoRaWAN_RF_Band></Par_Gen>", true, &bw125},
        {"other band", "<Par_Gen><LoRaWAN_RF_Band>AS923</LoRaWAN_RF_Band></Par_Gen>", true, &bw125},
        {"mode nested deeper", "<Par_Gen><X><LoRaWAN_Mode>End Node</LoRaWAN_Mode></X></Par_Gen>", true,
         &bw125},
        {"not well-formed", "<Par_Gen><LoRaWAN_Mode>End Node</LoRaWAN_Mode>", true, &bw125},
        {"empty file", "", true, &bw125},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir / "ParGen.xml";
        if (c.content != nullptr) {
            writeFile(path, c.content);
        }
        EXPECT_EQ(Is_a_Master(path), c.master) << c.name;
        EXPECT_EQ(rx2ListFromParGen(path), *c.rx2) << c.name;
    }
    TempDir dir;
    // A folder at the document's path is read like a missing file, which gives master mode.
    EXPECT_TRUE(Is_a_Master(dir.path())); // a folder where the file should be
}

// A paste is refused with 1502 unless the last copy came from a table of the same kind. With the
// kind matching, it is refused with 1501 when the clipboard width differs: 13 cells for a device
// row, 10 for a rule row. The kind is checked before the width.
TEST(LoRaWANRowButtons, PasteNeedsACopyFromATableOfTheSameKind) {
    LoRaCopyFlags flags;
    EXPECT_EQ(pasteRefusal(LoRaTable::Devices, flags, 13), 1502);
    flags.copied(LoRaTable::Devices);
    EXPECT_EQ(pasteRefusal(LoRaTable::Devices, flags, 13), 0);
    EXPECT_EQ(pasteRefusal(LoRaTable::Uplink, flags, 10), 1502);  // device row into a rule table
    EXPECT_EQ(pasteRefusal(LoRaTable::Devices, flags, 10), 1501); // clipboard of another shape
    // Each copy records only its own table, so copying an uplink row clears the device flag. The
    // downlink table is refused even though its rows have the same width.
    flags.copied(LoRaTable::Uplink);
    EXPECT_FALSE(flags.DoCopy_Dev);
    EXPECT_EQ(pasteRefusal(LoRaTable::Downlink, flags, 10), 1502); // same width, other direction
    EXPECT_EQ(pasteRefusal(LoRaTable::Uplink, flags, 10), 0);
    flags.reset();
    EXPECT_EQ(pasteRefusal(LoRaTable::Uplink, flags, 10), 1502);
    // Each table has its own delete question text.
    EXPECT_EQ(deleteQuestionText(LoRaTable::Devices), 3346);
    EXPECT_EQ(deleteQuestionText(LoRaTable::Uplink), 3347);
    EXPECT_EQ(deleteQuestionText(LoRaTable::Downlink), 3348);
}

} // namespace
} // namespace fabricor
