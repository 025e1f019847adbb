// Validation of the LoRaWAN device list before it is saved.
#include "lorawan/LoRaWANCheck.h"

#include "lang/StringTable.h"

#include <gtest/gtest.h>

#include <functional>

namespace fabricor {
namespace {

// CheckStringHex trims blanks at both ends, returns 1 when the character count differs from the
// one asked and 2 when a character is not hexadecimal. Length is tested first, so "2601 BDA" with
// its inner blank has 8 characters and fails as 2.
TEST(LoRaWANCheckStringHex, LengthThenCharacters) {
    struct Case {
        const char* text;
        long long count;
        int expected;
    };
    // Characters, not bytes, are counted: the last case has nine bytes but eight characters, so it
    // passes the length test and fails on é.
    const Case cases[] = {
        {"0123456789ABCDEF", 16, 0},
        {"0123456789abcdef", 16, 0},
        {"  26011bda\t", 8, 0},
        {"", 0, 0},
        {"", 8, 1},
        {"26011BD", 8, 1},
        {"26011BDA0", 8, 1},
        {"2601 BDA", 8, 2},
        {"26011BDG", 8, 2},
        {"0x011BDA", 8, 2},
        {"26011BD\xC3\xA9", 8, 2}, // é is one character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckStringHex(c.text, c.count), c.expected) << '"' << c.text << "\" " << c.count;
    }
}

// Device 1 passes every check: ABP with both session keys, an uplink rule with a hexadecimal test and a
// downlink rule on a timer.
DeviceList validList() {
    DeviceList list;
    TDeviceLoRa& d = list[0];
    d.DeviceEUI = "0011223344556677";
    d.JoinEUI = "70B3D57ED0000001";
    d.ActMethod = std::string(kActMethodAbp);
    d.NetSessKey = "000102030405060708090A0B0C0D0E0F";
    d.AppSessKey = "101112131415161718191A1B1C1D1E1F";
    d.DevAdd = "26011BDA";
    // 60000 sits inside the accepted time-out range of 0 to 4294967295 tested below.
    d.DiagTimeOut = "60000";
    TRuleLoRa up;
    up.Port = "2";
    up.StartTest = "0";
    // LenTest 4 with HexTest asks for 4 bytes, which is the 8 hexadecimal characters of ValueTest.
    up.LenTest = "4";
    up.HexTest = true;
    up.ValueTest = "A0B1C2D3";
    up.StartBit = "0";
    up.NumBits = "4";
    up.PosBit = "0";
    d.UpLinkRules.push_back(up);
    TRuleLoRa down;
    down.Port = "3";
    down.StartBit = "0";
    down.NumBits = "2";
    down.OnTimer = true;
    down.Time = "1000";
    // Position 10 plus 2 bits ends far below the 1536 bound.
    down.PosBit = "10";
    d.DownLinkRules.push_back(down);
    return list;
}

using Edit = std::function<void(DeviceList&)>;
// dev, up and down reach row 1 and its first uplink and downlink rule, the parts most cases edit.
TDeviceLoRa& dev(DeviceList& l) {
    return l[0];
}
TRuleLoRa& up(DeviceList& l) {
    return l[0].UpLinkRules[0];
}
TRuleLoRa& down(DeviceList& l) {
    return l[0].DownLinkRules[0];
}

struct Case {
    const char* name;
    Edit edit;
    std::optional<std::string> expected; // the message; nothing: the list passes
};

// Each case edits a fresh copy of validList, so no edit carries into the next; modeMaster false is
// the end-node mode used by EndNodeChecksOnlyTheRulesOfEntryOne.
void runCases(const std::vector<Case>& cases, bool modeMaster) {
    for (const auto& c : cases) {
        DeviceList list = validList();
        c.edit(list);
        // checkLoRaWANDevices returns an empty optional when the list passes, or the first failure
        // with its text and document.
        const auto result = checkLoRaWANDevices(list, modeMaster);
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << c.name;
            EXPECT_EQ(result->text, *c.expected) << c.name;
            EXPECT_EQ(result->document, "LoRaWAN_Gateway.xml") << c.name;
        } else {
            EXPECT_FALSE(result.has_value()) << c.name << ": got " << result->text;
        }
    }
}

// The expected text comes from the current string table through fillMessage, so the cases check
// which entry and numbers are chosen, not a fixed sentence.
std::string msg(int index, const std::vector<long long>& args) {
    return fillMessage(langText(index), args);
}

TEST(LoRaWANCheckData, DeviceIdentity) {
    // The time-out must be a plain number from 0 to 4294967295, the largest 32-bit unsigned value,
    // so a sign, a blank or one more fails.
    runCases(
        {
            {"valid", [](DeviceList&) {}, std::nullopt},
            {"only a Device EUI in row 1",
             [](DeviceList& l) {
                 // A row holding only a Device EUI is not blank, so it is checked and fails on its
                 // empty Join EUI.
                 l[0] = TDeviceLoRa{};
                 l[0].DeviceEUI = "0011223344556677";
             },
             msg(5487, {1})},
            {"Device EUI short", [](DeviceList& l) { dev(l).DeviceEUI = "001122334455667"; }, msg(5485, {1})},
            {"Device EUI with G", [](DeviceList& l) { dev(l).DeviceEUI = "001122334455667G"; },
             msg(5486, {1})},
            {"Join EUI with G", [](DeviceList& l) { dev(l).JoinEUI = "70B3D57ED000000G"; }, msg(5488, {1})},
            {"Join EUI lower case", [](DeviceList& l) { dev(l).JoinEUI = "70b3d57ed0000001"; }, std::nullopt},
            {"no activation method", [](DeviceList& l) { dev(l).ActMethod = "  "; }, msg(5489, {1})},
            {"ABP network key short", [](DeviceList& l) { dev(l).NetSessKey.pop_back(); }, msg(5490, {1})},
            {"ABP network key bad", [](DeviceList& l) { dev(l).NetSessKey[0] = 'Z'; }, msg(5491, {1})},
            {"ABP application session key empty", [](DeviceList& l) { dev(l).AppSessKey = ""; },
             msg(5492, {1})},
            {"ABP application session key bad", [](DeviceList& l) { dev(l).AppSessKey[31] = '-'; },
             msg(5493, {1})},
            {"ABP ignores a bad application key", [](DeviceList& l) { dev(l).AppKey = "nonsense"; },
             std::nullopt},
            {"OTAA without session keys",
             [](DeviceList& l) {
                 // OTAA needs no session keys, only the application key; lower-case hex passes.
                 dev(l).ActMethod = std::string(kActMethodOtaa);
                 dev(l).NetSessKey = dev(l).AppSessKey = "";
                 dev(l).AppKey = "00112233445566778899aabbccddeeff";
             },
             std::nullopt},
            {"OTAA without application key",
             [](DeviceList& l) { dev(l).ActMethod = std::string(kActMethodOtaa); }, msg(5494, {1})},
            {"other method text checks the application key",
             [](DeviceList& l) {
                 // The method text differs from kActMethodAbp, so the application key is checked
                 // and its last character X fails.
                 dev(l).ActMethod = "ABP";
                 dev(l).AppKey = "00112233445566778899AABBCCDDEEFX";
             },
             msg(5495, {1})},
            {"device address empty", [](DeviceList& l) { dev(l).DevAdd = ""; }, msg(5496, {1})},
            {"device address bad", [](DeviceList& l) { dev(l).DevAdd = "26011BDZ"; }, msg(5514, {1})},
            {"OTAA needs a device address too",
             [](DeviceList& l) {
                 // The device address is required for OTAA as well as ABP.
                 dev(l).ActMethod = std::string(kActMethodOtaa);
                 dev(l).AppKey = "00112233445566778899aabbccddeeff";
                 dev(l).DevAdd = "";
             },
             msg(5496, {1})},
            {"time-out empty", [](DeviceList& l) { dev(l).DiagTimeOut = ""; }, msg(5497, {1})},
            {"time-out 4294967295", [](DeviceList& l) { dev(l).DiagTimeOut = "4294967295"; }, std::nullopt},
            {"time-out 4294967296", [](DeviceList& l) { dev(l).DiagTimeOut = "4294967296"; }, msg(5497, {1})},
            {"time-out 0", [](DeviceList& l) { dev(l).DiagTimeOut = "0"; }, std::nullopt},
            {"time-out -1", [](DeviceList& l) { dev(l).DiagTimeOut = "-1"; }, msg(5497, {1})},
            {"time-out with a blank", [](DeviceList& l) { dev(l).DiagTimeOut = " 5"; }, msg(5497, {1})},
            {"disabled device still checked",
             [](DeviceList& l) {
                 // Enable does not exempt a device from the identity checks.
                 dev(l).Enable = false;
                 dev(l).JoinEUI = "";
             },
             msg(5487, {1})},
        },
        true);
}

// Messages name a device by its table row, empty rows counted; a row with any text is checked,
// while one with only a cleared check box and an empty rule is skipped.
TEST(LoRaWANCheckData, DevicesAreNamedByTheirRowAndGapsAreSkipped) {
    runCases(
        {
            {"empty row between two devices",
             [](DeviceList& l) {
                 // Row 2 stays empty, so the copy in row 3 is reported as device 3.
                 l[2] = l[0];
                 l[2].DevAdd = "bad";
             },
             msg(5496, {3})},
            {"a row typed without an EUI is not dropped",
             [](DeviceList& l) { l[4].DeviceName = "forgot the EUI"; }, msg(5485, {5})},
            {"a blank row with only check boxes is skipped",
             [](DeviceList& l) {
                 // A cleared check box and an empty rule do not make the row a device, so it is
                 // skipped.
                 l[1].Enable = false;
                 l[1].UpLinkRules.push_back(TRuleLoRa{});
             },
             std::nullopt},
            {"rules of device 1 come before device 2",
             [](DeviceList& l) {
                 // All checks of device 1, rules included, run before device 2, so the bad EUI in
                 // row 2 is never reached.
                 l[1].DeviceEUI = "x";
                 up(l).Port = "";
             },
             msg(5498, {1, 1})},
            {"uplink rules come before downlink rules",
             [](DeviceList& l) {
                 // Uplink rules are checked before downlink rules, so the uplink start byte is
                 // reported, not the downlink port.
                 down(l).Port = "";
                 up(l).StartBit = "";
             },
             msg(5504, {1, 1})},
        },
        true);
}

TEST(LoRaWANCheckData, UplinkRules) {
    // The accepted ranges: port up to 65535, start byte 0 to 500, bit count 1 to 1536, position 0
    // to 1535, and position plus count at most 1536; a hex value must have twice LenTest
    // characters.
    runCases(
        {
            {"disabled rule with empty port is skipped",
             [](DeviceList& l) {
                 up(l).Enable = false;
                 up(l).Port = "";
             },
             std::nullopt},
            {"rule number is its table row",
             [](DeviceList& l) {
                 // The rule number is its row in the rule table, so the blank row 2 makes the copy
                 // rule 3; port 65536 is one past 65535.
                 auto& rules = dev(l).UpLinkRules;
                 rules.push_back(TRuleLoRa{}); // blank row 2
                 rules.push_back(rules[0]);
                 rules[2].Port = "65536";
             },
             msg(5498, {1, 3})},
            {"port 65535", [](DeviceList& l) { up(l).Port = "65535"; }, std::nullopt},
            {"port empty", [](DeviceList& l) { up(l).Port = ""; }, msg(5498, {1, 1})},
            {"start test empty skips the test fields",
             [](DeviceList& l) {
                 // A blank start test turns the test off, so the length and value are not read.
                 up(l).StartTest = " ";
                 up(l).LenTest = "abc";
                 up(l).ValueTest = "whatever";
             },
             std::nullopt},
            {"start test not a number", [](DeviceList& l) { up(l).StartTest = "a"; }, msg(5499, {1, 1})},
            {"start test negative", [](DeviceList& l) { up(l).StartTest = "-1"; }, msg(5499, {1, 1})},
            {"len test empty", [](DeviceList& l) { up(l).LenTest = ""; }, msg(5500, {1, 1})},
            {"hex value too short", [](DeviceList& l) { up(l).ValueTest = "A0B1C2"; },
             msg(5501, {1, 1, 4, 8})},
            {"hex value odd length", [](DeviceList& l) { up(l).ValueTest = "A0B1C2D"; },
             msg(5501, {1, 1, 4, 8})},
            {"hex value lower case", [](DeviceList& l) { up(l).ValueTest = " a0b1c2d3 "; }, std::nullopt},
            {"hex value bad character", [](DeviceList& l) { up(l).ValueTest = "A0B1C2DG"; },
             msg(5502, {1, 1})},
            {"hex length 0 with empty value",
             [](DeviceList& l) {
                 // LenTest 0 asks for 0 characters, which the empty value meets. In the next case
                 // a LenTest at the largest long long is reported with that same value as its
                 // character count, not doubled.
                 up(l).LenTest = "0";
                 up(l).ValueTest = "";
             },
             std::nullopt},
            {"huge hex length", [](DeviceList& l) { up(l).LenTest = "9223372036854775807"; },
             msg(5501, {1, 1, 9223372036854775807LL, 9223372036854775807LL})},
            {"text value with its blanks",
             [](DeviceList& l) {
                 // With HexTest off the value's characters are counted untrimmed, so "ab " meets
                 // LenTest 3.
                 up(l).HexTest = false;
                 up(l).LenTest = "3";
                 up(l).ValueTest = "ab ";
             },
             std::nullopt},
            {"text value counts characters",
             [](DeviceList& l) {
                 // Each é is one character, so the three characters meet LenTest 3 although they
                 // take five bytes.
                 up(l).HexTest = false;
                 up(l).LenTest = "3";
                 up(l).ValueTest = "\xC3\xA9t\xC3\xA9";
             },
             std::nullopt},
            {"text value wrong length",
             [](DeviceList& l) {
                 // Two characters against LenTest 3 fail, with the required count as the third
                 // number.
                 up(l).HexTest = false;
                 up(l).LenTest = "3";
                 up(l).ValueTest = "ab";
             },
             msg(5503, {1, 1, 3})},
            {"start byte 500", [](DeviceList& l) { up(l).StartBit = "500"; }, std::nullopt},
            {"start byte 501", [](DeviceList& l) { up(l).StartBit = "501"; }, msg(5504, {1, 1})},
            {"number 0", [](DeviceList& l) { up(l).NumBits = "0"; }, msg(5505, {1, 1, 1536})},
            {"number 1537", [](DeviceList& l) { up(l).NumBits = "1537"; }, msg(5505, {1, 1, 1536})},
            {"position 1536", [](DeviceList& l) { up(l).PosBit = "1536"; }, msg(5506, {1, 1, 1535})},
            {"position 1000 + 536 ends at the last byte",
             [](DeviceList& l) {
                 // 1000 + 536 = 1536 reaches the bound exactly and passes.
                 up(l).PosBit = "1000";
                 up(l).NumBits = "536";
             },
             std::nullopt},
            {"position 1000 + 537",
             [](DeviceList& l) {
                 // One bit more than the case above: 1000 + 537 = 1537 goes past 1536 and fails.
                 up(l).PosBit = "1000";
                 up(l).NumBits = "537";
             },
             msg(5507, {1, 1, 1536})},
        },
        true);
}

TEST(LoRaWANCheckData, DownlinkRules) {
    // Downlink rules share the port, start byte, count and position bounds of uplink rules, and
    // add a time that must be at most 100000000 when the timer is on.
    runCases(
        {
            {"disabled rule skipped",
             [](DeviceList& l) {
                 // A disabled downlink rule is skipped even with a count of 0.
                 down(l).Enable = false;
                 down(l).NumBits = "0";
             },
             std::nullopt},
            {"port", [](DeviceList& l) { down(l).Port = "x"; }, msg(5508, {1, 1})},
            {"start byte", [](DeviceList& l) { down(l).StartBit = "-1"; }, msg(5509, {1, 1})},
            {"number", [](DeviceList& l) { down(l).NumBits = ""; }, msg(5510, {1, 1, 1536})},
            {"timer off ignores the time",
             [](DeviceList& l) {
                 // The time is read only when OnTimer is set.
                 down(l).OnTimer = false;
                 down(l).Time = "abc";
             },
             std::nullopt},
            {"timer on with abc", [](DeviceList& l) { down(l).Time = "abc"; }, msg(5511, {1, 1})},
            {"timer 100000000", [](DeviceList& l) { down(l).Time = "100000000"; }, std::nullopt},
            {"timer 100000001", [](DeviceList& l) { down(l).Time = "100000001"; }, msg(5511, {1, 1})},
            {"position", [](DeviceList& l) { down(l).PosBit = ""; }, msg(5512, {1, 1, 1535})},
            {"position + number 1537",
             [](DeviceList& l) {
                 // 1535 + 2 = 1537 goes past the bound and fails; 1535 + 1 = 1536 in the next case
                 // passes.
                 down(l).PosBit = "1535";
                 down(l).NumBits = "2";
             },
             msg(5513, {1, 1, 1536})},
            {"position + number 1536",
             [](DeviceList& l) {
                 down(l).PosBit = "1535";
                 down(l).NumBits = "1";
             },
             std::nullopt},
        },
        true);
}

// In end-node mode only entry 1's rules are checked; its identity is a placeholder EUI and other
// rows are ignored.
TEST(LoRaWANCheckData, EndNodeChecksOnlyTheRulesOfEntryOne) {
    const auto placeholderOnly = [](DeviceList& l) {
        // rules is a copy of row 1, taken before the row is reset so its rule lists can be put
        // back.
        const auto rules = l[0];
        l[0] = TDeviceLoRa{};
        l[0].DeviceEUI = std::string(kEndNodePlaceholderEui);
        l[0].UpLinkRules = rules.UpLinkRules;
        l[0].DownLinkRules = rules.DownLinkRules;
    };
    runCases(
        {
            {"placeholder identity passes", placeholderOnly, std::nullopt},
            {"rules still checked",
             [&](DeviceList& l) {
                 // Rules are still checked with the placeholder: an empty time with the timer on
                 // fails.
                 placeholderOnly(l);
                 down(l).Time = "";
             },
             msg(5511, {1, 1})},
            {"other entries are not the node's",
             [&](DeviceList& l) {
                 placeholderOnly(l);
                 // Row 2's bad EUI is ignored because only entry 1 is read in this mode.
                 l[1].DeviceEUI = "bad";
             },
             std::nullopt},
        },
        false);
}

TEST(LoRaWANCheckData, MessageTextFillsTheNumbersInOrder) {
    // Lang_Strings is shared by every test, so the built-in texts are loaded first and loaded
    // again at the end to undo the change to entry 5501.
    Load_Default_Strings();
    // The changed pattern shows that the failure text is filled from Lang_Strings at check time,
    // numbers in order: device, rule, bytes, characters.
    Lang_Strings.set(5501, "Error Device %d, UpLink Rule %d!! Value Test must have %d bytes (%d characters)");
    DeviceList list = validList();
    // "A0" has 2 characters against the 8 that LenTest 4 needs.
    up(list).ValueTest = "A0";
    const auto failure = checkLoRaWANDevices(list, true);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, "Error Device 1, UpLink Rule 1!! Value Test must have 4 bytes (8 characters)");
    Load_Default_Strings();
}

// A refusal points at the cell it is about: the device table's row, or the rule table's row with its
// device as the owner, and the column.
TEST(LoRaWANCheckData, NamesTheCellOfEachKindOfFailure) {
    // table is the name of the table, owner is the device row of a rule table or -1 for the device
    // table, row and column point at the cell, and shown is the window table loraCheckTable picks.
    struct Case {
        const char* name;
        Edit edit;
        const char* table;
        int owner;
        int row;
        int column;
        LoRaTable shown;
    };
    // Row 2 copies device 1 under another EUI and holds two copies of each rule, so rule 2 of
    // device 2 can fail alone.
    const auto secondDevice = [](DeviceList& l) {
        l[1] = l[0];
        l[1].DeviceEUI = "0011223344556688";
        l[1].UpLinkRules.push_back(l[1].UpLinkRules[0]);
        l[1].DownLinkRules.push_back(l[1].DownLinkRules[0]);
    };
    const Case cases[] = {
        {"device EUI length", [](DeviceList& l) { dev(l).DeviceEUI = "00"; }, "LoRaWAN_Devices_List", -1, 1,
         2, LoRaTable::Devices},
        {"diagnostic time-out", [](DeviceList& l) { dev(l).DiagTimeOut = "x"; }, "LoRaWAN_Devices_List", -1,
         1, 11, LoRaTable::Devices},
        {"hex value test", [](DeviceList& l) { up(l).ValueTest = "A0"; }, "LoRaWAN_UpLink_Rules", 1, 1, 6,
         LoRaTable::Uplink},
        {"uplink position and size",
         [](DeviceList& l) {
             // 1535 + 4 = 1539 goes past the bound; the combined position and size failure is
             // placed in column 9.
             up(l).PosBit = "1535";
             up(l).NumBits = "4";
         },
         "LoRaWAN_UpLink_Rules", 1, 1, 9, LoRaTable::Uplink},
        {"downlink timer", [](DeviceList& l) { down(l).Time = "x"; }, "LoRaWAN_DownLink_Rules", 1, 1, 8,
         LoRaTable::Downlink},
        {"second device's second uplink rule",
         [&](DeviceList& l) {
             secondDevice(l);
             // Port 70000 fails in rule 2 of device 2: owner 2, row 2, column 2.
             l[1].UpLinkRules[1].Port = "70000";
         },
         "LoRaWAN_UpLink_Rules", 2, 2, 2, LoRaTable::Uplink},
        {"second device's second downlink rule",
         [&](DeviceList& l) {
             secondDevice(l);
             l[1].DownLinkRules[1].NumBits = "0";
         },
         "LoRaWAN_DownLink_Rules", 2, 2, 4, LoRaTable::Downlink},
        {"second device's identity",
         [&](DeviceList& l) {
             secondDevice(l);
             // An identity failure of device 2 names row 2 of the device table, with owner -1.
             l[1].JoinEUI = "x";
         },
         "LoRaWAN_Devices_List", -1, 2, 3, LoRaTable::Devices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceList list = validList();
        c.edit(list);
        const auto failure = checkLoRaWANDevices(list, true);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->table, c.table);
        EXPECT_EQ(failure->owner, c.owner);
        EXPECT_EQ(failure->row, c.row);
        EXPECT_EQ(failure->column, c.column);
        EXPECT_EQ(loraCheckTable(*failure), c.shown);
    }
}

} // namespace
} // namespace fabricor
