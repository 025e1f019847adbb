// Reading ETS group-address exports, datapoint types and their sizes, and planning KNX rules.
#include "common/Text.h"
#include "interop/GroupAddresses.h"
#include "interop/KnxImport.h"
#include "knx/KnxValidation.h"
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

namespace fabricor {
namespace {

using test::fixture;
using test::readFile;

// Each test loads the default string table first, because the refusals and skip reasons are
// compared with texts from that table.
class GroupAddresses : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Strings(); }
};

// Parses an export from the interop fixtures. On failure it records a non-fatal failure naming the
// file and its error, then returns an empty file, so the size assertions that follow stop the test
// cleanly.
GroupAddressFile readFixture(const char* name) {
    auto file = readGroupAddressExport(readFile(fixture(std::string("interop/") + name)));
    EXPECT_TRUE(file.ok()) << name << ": " << (file.ok() ? "" : file.error());
    return file.ok() ? *file : GroupAddressFile{};
}

// One address the reader must produce, with the datapoint text as written in the file.
struct Expected {
    std::string address;
    std::string name;
    std::string dpt;
};

// A fixture, the entries it must yield in file order, and the number of address ranges it
// declares.
struct DialectCase {
    const char* file;
    std::vector<Expected> entries;
    int ranges;
};

// The exports differ in separator, encoding, column count and CSV versus XML. The datapoint field
// keeps the file's raw text, such as "9.001" or a list of two types, and an entry without a type
// gets an empty string; parseDpt interprets this text later.
TEST_F(GroupAddresses, EveryDialectGivesItsAddressesNamesAndTypes) {
    const std::vector<DialectCase> cases = {
        {"ets5_en_semicolon_bom.csv",
         {{"1/1/1", "Kitchen light", "DPST-1-1"},
          {"1/1/2", "Kitchen \"main\" dimmer", "DPST-3-7"},
          {"1/1/3", "Kitchen brightness", "DPST-5-1"},
          {"1/1/4", "Temperature; living", "DPST-9-1"},
          {"1/1/5", "Meter", "DPST-13-10"},
          {"1/1/6", "Notes", ""},
          {"1/1/7", "Weird", "DPST-28-1"}},
         2},
        {"ets4_de_tab_cp1252.csv",
         {{"2/0/1", "Küche Licht", "DPT-1"},
          {"2/0/2", "Außentemperatur", "9.001"},
          {"2/0/3", "Zähler", "DPST-12-1, DPST-13-1"}},
         2},
        {"ets6_en_comma.csv",
         {{"3/0/1", "Blind up/down, south", "DPST-1-8"}, {"3/0/2", "Position, south", "DPT-5"}},
         2},
        {"ets_three_columns.csv",
         {{"4/1/10", "Setpoint office", "DPST-9-1"}, {"4/1/11", "Mode office", "DPST-20-102"}},
         2},
        {"ets_export.xml",
         {{"1/0/1", "Hall light", "DPST-1-1"},
          {"1/0/2", "Hall dimmer", "DPST-3-7 DPST-3-8"},
          {"1/0/3", "No type", ""},
          {"15/0/1", "Wind speed", "DPT-9"}},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const GroupAddressFile file = readFixture(c.file);
        // The size is checked first so the index loop cannot run past the entries that were read.
        ASSERT_EQ(file.entries.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(file.entries[i].address, c.entries[i].address);
            EXPECT_EQ(file.entries[i].name, c.entries[i].name);
            EXPECT_EQ(file.entries[i].dpt, c.entries[i].dpt);
        }
        EXPECT_EQ(file.ranges, c.ranges);
    }
}

TEST_F(GroupAddresses, LinesNameTheRowsOfTheFile) {
    const GroupAddressFile csv = readFixture("ets5_en_semicolon_bom.csv");
    ASSERT_FALSE(csv.entries.empty());
    EXPECT_EQ(csv.entries.front().line, 4);
    const GroupAddressFile xml = readFixture("ets_export.xml");
    ASSERT_EQ(xml.entries.size(), 4U);
    EXPECT_EQ(xml.entries[0].line, 5);
    EXPECT_EQ(xml.entries[3].line, 11);
}

TEST_F(GroupAddresses, QuotedFieldsMayHoldLineBreaksAndTheLineCountFollows) {
    const std::string text =
        "Group name,Address,DatapointType\r\n\"Two\r\nlines\",1/1/1,DPT-1\r\nNext,1/1/2,DPT-5\r\n";
    const auto file = readGroupAddressExport(text);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(file->entries.size(), 2U);
    // The line break inside the name is read as a single blank.
    EXPECT_EQ(file->entries[0].name, "Two lines");
    EXPECT_EQ(file->entries[1].line, 4);
}

TEST_F(GroupAddresses, UTF16WithByteOrderMarkIsRead) {
    const std::string utf8 =
        "\"Group name\";\"Address\";\"DatapointType\"\r\n\"Ä\";\"1/1/1\";\"DPST-1-1\"\r\n";
    // Builds UTF-16 little-endian by hand: the FF FE byte-order mark, then the low byte and the
    // high byte of each code point. This only works for code points below 0x10000; Ä, at 0xC4, is
    // one of them.
    std::string utf16 = "\xFF\xFE";
    for (char32_t c : decodeUtf8(utf8)) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    const auto file = readGroupAddressExport(utf16);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_EQ(file->entries.size(), 1U);
    EXPECT_EQ(file->entries[0].name, "Ä");
}

TEST_F(GroupAddresses, FilesThatAreNoExportAreRefusedWithAReason) {
    const struct {
        const char* name;
        std::string bytes;
        int text;
        const char* inMessage;
    } cases[] = {
        {"no address column", "Name;Value\nx;1\n", 5724, ""},
        {"empty file", "", 5724, ""},
        {"unclosed quote", "Group name;Address\n\"x;1/1/1\n", 5723, "Line 2"},
        {"broken XML", "<GroupAddress-Export>\n<GroupAddress Name=\"a\" </GroupAddress-Export>", 5725,
         "line 2"},
        {"other XML", "<Project><Thing/></Project>", 5725, "<Project>"},
        {"repeated attribute",
         "<GroupAddress-Export>\n<GroupAddress Name=\"a\" Address=\"1/1/1\" "
         "Address=\"1/1/2\"/></GroupAddress-Export>",
         5725, "line 2: the element \"GroupAddress\" carries the attribute \"Address\" twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = readGroupAddressExport(c.bytes);
        ASSERT_FALSE(file.ok());
        // Takes at most the first 20 characters of the expected text and cuts them at the first
        // '%' placeholder, so only the fixed opening words are searched for in the error.
        const std::string start = langText(c.text).substr(0, 20);
        EXPECT_NE(file.error().find(start.substr(0, start.find('%'))), std::string::npos) << file.error();
        // The second check confirms the detail the reader adds, such as the line number or the
        // offending element.
        EXPECT_NE(file.error().find(c.inMessage), std::string::npos) << file.error();
    }
}

TEST_F(GroupAddresses, DatapointTypeTexts) {
    const struct {
        const char* text;
        std::optional<Dpt> dpt;
    } cases[] = {
        {"DPST-9-1", Dpt{9, 1}},
        {"dpst-1-8", Dpt{1, 8}},
        {"DPT-9", Dpt{9, -1}},
        {"9.001", Dpt{9, 1}},
        {"232.600", Dpt{232, 600}},
        {"9", Dpt{9, -1}},
        {"9.*", Dpt{9, -1}},
        {"DPST-1-1, DPST-1-2", Dpt{1, 1}},
        {"DPST-3-7 DPST-3-8", Dpt{3, 7}},
        {" DPT-5 ", Dpt{5, -1}},
        {"", std::nullopt},
        {"Switch", std::nullopt},
        {"DPST-x-1", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    // parseDpt accepts DPST-main-sub and DPT-main in any case, dotted main.sub, a bare main number
    // and main.*. Blanks around the text are ignored. When several types are listed, separated by
    // a comma or a space, the first is taken. Forms without a subtype give sub -1, and anything
    // else gives no value.
    for (const auto& c : cases) {
        EXPECT_EQ(parseDpt(c.text), c.dpt) << c.text;
    }
}

TEST_F(GroupAddresses, SizeOfEveryMainType) {
    const struct {
        std::vector<int> mains;
        std::optional<DptSize> size;
        int bytes;
    } cases[] = {
        {{1}, DptSize{1, true}, 1},           {{2}, DptSize{2, true}, 1},
        {{3}, DptSize{4, true}, 1},           {{4, 5, 6, 17, 18, 20}, DptSize{1, false}, 1},
        {{7, 8, 9}, DptSize{2, false}, 2},    {{10, 11, 232}, DptSize{3, false}, 3},
        {{12, 13, 14}, DptSize{4, false}, 4}, {{16}, DptSize{14, false}, 14},
        {{19, 29}, DptSize{8, false}, 8},     {{0, 15, 21, 28, 219, 9999}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        for (int main : c.mains) {
            EXPECT_EQ(dptSize(main), c.size) << main;
            // Only types with a known size are checked for bytes and format; every such type gets
            // the format "None".
            if (c.size) {
                EXPECT_EQ(dptBytes(*c.size), c.bytes) << main;
                EXPECT_EQ(dptFormat(main), "None") << main;
            }
        }
    }
}

TEST_F(GroupAddresses, GroupAddressForms) {
    // Three levels pack as main << 11 | middle << 8 | sub. For example, 1/2/3 gives 2048 + 512 + 3
    // = 2563, which is also what the two-level 1/515 and the plain number 2563 give.
    EXPECT_EQ(groupAddressValue("1/2/3"), (1 << 11) | (2 << 8) | 3);
    EXPECT_EQ(groupAddressValue("1/515"), (1 << 11) | 515);
    // Blanks around the parts are ignored. The largest address, 31/7/255, is 31·2048 + 7·256 + 255
    // = 65535.
    EXPECT_EQ(groupAddressValue(" 31 / 7 / 255 "), 65535);
    EXPECT_EQ(groupAddressValue("2563"), 2563);
    // The all-zero address, a main above 31, a middle above 7, four parts and dotted forms are all
    // refused.
    EXPECT_EQ(groupAddressValue("0/0/0"), std::nullopt);
    EXPECT_EQ(groupAddressValue("32/0/1"), std::nullopt);
    EXPECT_EQ(groupAddressValue("1/8/1"), std::nullopt);
    EXPECT_EQ(groupAddressValue("1/2/3/4"), std::nullopt);
    EXPECT_EQ(groupAddressValue("1.2.3"), std::nullopt);
    // The text form is always three-level, so 1/515 comes back as 1/2/3.
    EXPECT_EQ(groupAddressText(*groupAddressValue("1/515")), "1/2/3");
}

// ---- Planning ------------------------------------------------------------------------------------

KnxRow rule(const char* destination, int position, const char* bitMode, int length) {
    // Builds a rule from a fixed 18-field row and then sets its position, bit mode and length, the
    // three fields that decide which bytes of the data array it takes.
    KnxRow row;
    row.fields = {"Y", "1.1.20", destination, "Write", "Normal", "None", "",  "N", "N",
                  "N", "Y",      "N",         "",      "0",      "No",   "1", "0", "existing"};
    row[kKnxPosition] = std::to_string(position);
    row[kKnxBitMode] = bitMode;
    row[kKnxLength] = std::to_string(length);
    return row;
}

GroupAddressFile entries(const std::vector<std::tuple<const char*, const char*, const char*>>& list) {
    GroupAddressFile file;
    int line = 2;
    for (const auto& [address, name, dpt] : list) {
        file.entries.push_back({line++, name, address, "", dpt});
    }
    return file;
}

// Every byte of the data array is taken by at most one rule.
void expectNoOverlap(const std::vector<KnxRow>& rows, const std::vector<bool>& lora) {
    // owner holds, for each byte, 0 when free, -1 when LoRaWAN uses it, and otherwise the 1-based
    // index of the rule that took it.
    std::vector<int> owner(kKnxDataBytes, 0);
    for (std::size_t b = 0; b < lora.size(); ++b) {
        owner[b] = lora[b] ? -1 : 0;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!isUsedKnxRow(rows[i])) {
            continue;
        }
        const int position = std::stoi(rows[i][kKnxPosition]);
        const int length = std::stoi(rows[i][kKnxLength]);
        // A bit mode other than "No" is the start bit. Such a rule spans ceil((start + length) /
        // 8) bytes, so 1 bit at bit 5 gives (1 + 5 + 7) / 8 = 1 byte.
        const bool bits = rows[i][kKnxBitMode] != "No";
        const int start = bits ? std::stoi(rows[i][kKnxBitMode]) : 0;
        const int bytes = bits ? (length + start + 7) / 8 : length;
        for (int b = position; b < position + bytes; ++b) {
            // A byte already owned, whether by LoRaWAN or by an earlier rule, makes the check fail
            // and names the byte and the rule.
            EXPECT_EQ(owner[static_cast<std::size_t>(b)], 0) << "byte " << b << " row " << i + 1;
            owner[static_cast<std::size_t>(b)] = static_cast<int>(i) + 1;
        }
    }
}

TEST_F(GroupAddresses, NewRulesTakeTheFreeBytesAndTheMappedFields) {
    std::vector<KnxRow> rows = {rule("1/2/3", 2, "No", 2)};
    std::vector<bool> lora(kKnxDataBytes, false);
    lora[0] = true;
    lora[5] = true;
    const auto file = entries({{"1/1/1", "Light", "DPST-1-1"},
                               {"1/1/4", "Temperature", "DPST-9-1"},
                               {"1/1/5", "Meter", "DPST-13-10"},
                               {"1/1/6", "Text", "DPST-16-0"},
                               {"1/1/2", "Dimmer", "DPST-3-7"}});
    // The last argument is the source address written into every new rule, as the light's row
    // shows below.
    const KnxImportPlan plan = planKnxImport(rows, file, lora, "1.1.200");
    ASSERT_FALSE(plan.refused()) << plan.refusal;
    // Five usable addresses make five changes, each of them added after the one existing rule.
    ASSERT_EQ(plan.changes.size(), 5U);
    applyKnxImport(rows, plan);
    ASSERT_EQ(rows.size(), 6U);
    // Bytes 0 and 5 are LoRaWAN's, 2..3 the existing rule's: 1 bit at 1, 2 bytes at 6, 4 at 8,
    // 14 at 12, the dimmer's 4 bits at 4.
    const struct {
        int row;
        const char* destination;
        const char* position;
        const char* bitMode;
        const char* length;
    } expected[] = {{2, "1/1/1", "1", "0", "1"},
                    {3, "1/1/4", "6", "No", "2"},
                    {4, "1/1/5", "8", "No", "4"},
                    {5, "1/1/6", "12", "No", "14"},
                    {6, "1/1/2", "4", "0", "4"}};
    for (const auto& e : expected) {
        const KnxRow& r = rows[static_cast<std::size_t>(e.row - 1)];
        EXPECT_EQ(r[kKnxDestination], e.destination);
        EXPECT_EQ(r[kKnxPosition], e.position) << e.destination;
        EXPECT_EQ(r[kKnxBitMode], e.bitMode) << e.destination;
        EXPECT_EQ(r[kKnxLength], e.length) << e.destination;
    }
    // rows[1] is the first added rule. Its fixed fields come from the plan, and its mnemonic from
    // the address name.
    const KnxRow& light = rows[1];
    EXPECT_EQ(light[kKnxEnable], "Y");
    EXPECT_EQ(light[kKnxSource], "1.1.200");
    EXPECT_EQ(light[kKnxApci], "Write");
    EXPECT_EQ(light[kKnxPriority], "Low");
    EXPECT_EQ(light[kKnxFormat], "None");
    EXPECT_EQ(light[kKnxTimeOut], "0");
    EXPECT_EQ(light[kKnxMnemonic], "Light");
    expectNoOverlap(rows, lora);
    // The finished table also passes the KNX rule checker.
    EXPECT_EQ(checkKnxRules(rows, '.'), std::nullopt);
}

TEST_F(GroupAddresses, AddressesWithoutUsableTypeAreListedWithTheReason) {
    const auto file = entries({{"1/1/1", "No type", ""},
                               {"1/1/2", "Odd type", "DPST-28-1"},
                               {"1/1/3", "Bad address", "DPT-1"},
                               {"32/1/3", "Out of range", "DPT-1"},
                               {"1/1/4", "Good", "DPT-1"},
                               {"1/260", "Same as good", "DPT-5"}});
    // Plan items match the file entries one to one and in order, so each index below is the entry
    // at that index.
    const KnxImportPlan plan = planKnxImport({}, file, {}, kDefaultGatewayKnxAddress);
    ASSERT_FALSE(plan.refused());
    ASSERT_EQ(plan.items.size(), 6U);
    EXPECT_EQ(plan.items[0].action, ImportAction::Skip);
    EXPECT_EQ(plan.items[0].details, langText(5719));
    EXPECT_EQ(plan.items[1].action, ImportAction::Skip);
    EXPECT_NE(plan.items[1].details.find("DPST-28-1"), std::string::npos);
    // The address is valid, so the entry is added; it is only the name that says otherwise.
    EXPECT_EQ(plan.items[2].action, ImportAction::Add); // 1/1/3 is a fine address
    EXPECT_EQ(plan.items[3].action, ImportAction::Skip);
    // 32/1/3 has a main above 31, and the skip reason quotes the address.
    EXPECT_NE(plan.items[3].details.find("32/1/3"), std::string::npos);
    EXPECT_EQ(plan.items[4].action, ImportAction::Add);
    // 1/260 is 2048 + 260 = 2308, the same value as 1/1/4 (2048 + 256 + 4). It is skipped with the
    // text filled with 6, the line of the 1/1/4 entry.
    EXPECT_EQ(plan.items[5].action, ImportAction::Skip); // 1/260 is 1/1/4 again
    EXPECT_EQ(plan.items[5].details, fillMessage(langText(5721), {6}));
    EXPECT_EQ(plan.changes.size(), 2U);
    // The default gateway address is what reaches the new rule's source field.
    EXPECT_EQ(plan.changes[0].second[kKnxSource], "1.1.250");
}

TEST_F(GroupAddresses, ImportingTwiceChangesNothingTheSecondTime) {
    std::vector<KnxRow> rows = {rule("1/2/3", 0, "No", 2)};
    const GroupAddressFile file = readFixture("ets5_en_semicolon_bom.csv");
    const KnxImportPlan first = planKnxImport(rows, file, {}, "1.1.200");
    ASSERT_FALSE(first.refused());
    applyKnxImport(rows, first);
    const std::vector<KnxRow> once = rows;
    const KnxImportPlan second = planKnxImport(rows, file, {}, "1.1.200");
    EXPECT_TRUE(second.changes.empty());
    // The fixture has entries without a usable type; the second run may skip them again, but must
    // not add or update anything.
    for (const auto& item : second.items) {
        EXPECT_TRUE(item.action == ImportAction::Unchanged || item.action == ImportAction::Skip) << item.key;
    }
    applyKnxImport(rows, second);
    EXPECT_EQ(rows, once);
}

TEST_F(GroupAddresses, AKnownAddressIsUpdatedInPlaceAndMovesOnlyWhenItNoLongerFits) {
    // 1/1/1 is a 1-byte rule at 10 followed by another rule at 11; 1/1/2 a 2-byte rule at 20.
    // 1/1/3 is a bit the user packed at bit 5 of byte 30.
    std::vector<KnxRow> rows = {rule("1/1/1", 10, "No", 1), rule("1/1/9", 11, "No", 1),
                                rule("1/258", 20, "No", 2), rule("1/1/3", 30, "5", 1)};
    // A user-chosen format is set here so the test can show that the update keeps it.
    rows[0][kKnxFormat] = "Swap16";
    const auto file = entries({{"1/1/1", "Now a float", "DPST-9-1"},
                               {"1/1/2", "Now a bit", "DPST-1-1"},
                               {"1/1/3", "existing", "DPST-1-1"}});
    const KnxImportPlan plan = planKnxImport(rows, file, {}, "1.1.200");
    ASSERT_FALSE(plan.refused());
    applyKnxImport(rows, plan);
    ASSERT_EQ(rows.size(), 4U); // nothing added
    EXPECT_EQ(plan.items[2].action, ImportAction::Unchanged);
    // The bit rule at bit 5 of byte 30 already fits its one-bit type, so it is left where the user
    // packed it.
    EXPECT_EQ(rows[3][kKnxBitMode], "5");
    EXPECT_EQ(rows[3][kKnxPosition], "30");
    EXPECT_EQ(plan.items[0].action, ImportAction::Update);
    EXPECT_EQ(rows[0][kKnxMnemonic], "Now a float");
    // The float type needs 2 bytes, and the first free pair is bytes 0 and 1, because byte 11 is
    // taken.
    EXPECT_EQ(rows[0][kKnxLength], "2");
    EXPECT_EQ(rows[0][kKnxPosition], "0");    // 10..11 would touch the rule at 11
    EXPECT_EQ(rows[0][kKnxFormat], "Swap16"); // the user's choice stays
    EXPECT_EQ(rows[2][kKnxPosition], "20");   // a bit fits where two bytes were
    EXPECT_EQ(rows[2][kKnxBitMode], "0");
    // Shrinking to one bit lets the rule keep its byte, and its two-level address text is left as
    // it was.
    EXPECT_EQ(rows[2][kKnxLength], "1");
    EXPECT_EQ(rows[2][kKnxDestination], "1/258");
    expectNoOverlap(rows, {});
}

// A rule that moves gives back only the bytes nobody else uses: a byte its old place shared with
// a LoRaWAN rule (or another KNX rule) stays taken for the rules placed after it.
TEST_F(GroupAddresses, AMovedRuleDoesNotFreeBytesOthersStillUse) {
    std::vector<KnxRow> rows = {rule("1/1/1", 10, "No", 1), rule("1/1/9", 12, "No", 1)};
    std::vector<bool> lora(kKnxDataBytes, false);
    // LoRaWAN holds bytes 0 to 11, so the rule at 10 shares byte 10 with it, while the rule at 12
    // sits on a free byte.
    for (int b = 0; b <= 11; ++b) {
        lora[static_cast<std::size_t>(b)] = true; // byte 10 is the LoRaWAN value the KNX rule at 10 carries
    }
    const auto file = entries({{"1/1/1", "Now two bytes", "DPST-9-1"},
                               {"1/1/2", "New byte", "DPST-5-1"},
                               {"1/1/3", "New byte", "DPST-5-1"}});
    const KnxImportPlan plan = planKnxImport(rows, file, lora, "1.1.200");
    ASSERT_FALSE(plan.refused()) << plan.refusal;
    applyKnxImport(rows, plan);
    ASSERT_EQ(rows.size(), 4U);
    for (const KnxRow& r : rows) {
        const int position = std::stoi(r[kKnxPosition]);
        // The 2-byte rule cannot stay at 10 because byte 11 is LoRaWAN's. Its move must not free
        // byte 10 either, so every rule except the one at 12 has to land on byte 13 or later.
        EXPECT_TRUE(position >= 13 || r[kKnxDestination] == "1/1/9")
            << r[kKnxDestination] << " at " << position << " lands on a byte still in use";
    }
    lora[10] = false; // the rules themselves may not overlap each other either
    lora[11] = false;
    expectNoOverlap(rows, lora);
}

TEST_F(GroupAddresses, TooManyAddressesImportNothingAndSayHowManyFit) {
    // Rows: 1020 used rows leave 4 free.
    std::vector<KnxRow> full;
    for (int i = 0; i < 1020; ++i) {
        full.push_back(rule("1/1/1", i, "No", 1));
        // Each filler rule gets a distinct numeric destination, so none of them matches an address
        // in the file.
        full.back()[kKnxDestination] = std::to_string(10000 + i);
    }
    GroupAddressFile six;
    for (int i = 1; i <= 6; ++i) {
        six.entries.push_back({i, "a", "2/0/" + std::to_string(i), "", "DPT-1"});
    }
    const KnxImportPlan rowsPlan = planKnxImport(full, six, {}, "1.1.200");
    ASSERT_TRUE(rowsPlan.refused());
    EXPECT_TRUE(rowsPlan.changes.empty());
    // Six new addresses and only four free rows: the plan refuses with 4 and 6 in the text and
    // changes nothing.
    EXPECT_EQ(rowsPlan.refusal, fillMessage(langText(5726), {4, 6}));

    // Bytes: a LoRaWAN rule takes all but 20 bytes; three 14-byte strings need 42.
    std::vector<bool> lora(kKnxDataBytes, true);
    for (int b = 100; b < 120; ++b) {
        lora[static_cast<std::size_t>(b)] = false;
    }
    const auto strings =
        entries({{"1/1/1", "a", "DPT-16"}, {"1/1/2", "b", "DPT-16"}, {"1/1/3", "c", "DPT-16"}});
    const KnxImportPlan bytesPlan = planKnxImport({}, strings, lora, "1.1.200");
    ASSERT_TRUE(bytesPlan.refused());
    EXPECT_TRUE(bytesPlan.changes.empty());
    // Twenty free bytes, from 100 to 119, hold only one 14-byte string out of three, so the text
    // is filled with 1 and 3.
    EXPECT_EQ(bytesPlan.refusal, fillMessage(langText(5727), {1, 3}));
}

TEST_F(GroupAddresses, AsManyAddressesAsRowsFitAndOneMoreDoesNot) {
    // As many 1-byte addresses as the table has rows fit; one more does not.
    GroupAddressFile file;
    for (int i = 0; i < kKnxMaxRows + 1; ++i) {
        // Each entry has the next address value and a one-byte type, so the row count is the only
        // limit being tested.
        file.entries.push_back({i + 2, "n", groupAddressText(i + 1), "", "DPST-5-1"});
    }
    KnxImportPlan plan = planKnxImport({}, file, {}, "1.1.200");
    // One address more than the table's rows refuses the whole plan.
    EXPECT_TRUE(plan.refused());
    file.entries.pop_back();
    plan = planKnxImport({}, file, {}, "1.1.200");
    ASSERT_FALSE(plan.refused()) << plan.refusal;
    std::vector<KnxRow> rows;
    applyKnxImport(rows, plan);
    // Once the extra entry is removed, the import fills the table exactly, and the result neither
    // overlaps nor fails the rule check.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kKnxMaxRows));
    expectNoOverlap(rows, {});
    EXPECT_EQ(checkKnxRules(rows, '.'), std::nullopt);
}

TEST_F(GroupAddresses, GatewayAddressComesFromTheCommunicationParameters) {
    test::TempDir dir;
    // With no file, the gateway address falls back to 1.1.250.
    EXPECT_EQ(gatewayKnxAddress(dir / "ParGen.xml"), "1.1.250");
    test::writeFile(dir / "ParGen.xml", "<Par_Gen><KNX_ID_DEV> 1.2.3 </KNX_ID_DEV></Par_Gen>");
    // Blanks around the address inside the element are ignored.
    EXPECT_EQ(gatewayKnxAddress(dir / "ParGen.xml"), "1.2.3");
    test::writeFile(dir / "ParGen.xml", "<Par_Gen><KNX_ID_DEV>16.1.1</KNX_ID_DEV></Par_Gen>");
    // A first part of 16 is refused and the fallback is used, just as for a file without the
    // element.
    EXPECT_EQ(gatewayKnxAddress(dir / "ParGen.xml"), "1.1.250");
    test::writeFile(dir / "ParGen.xml", "<Par_Gen><Other/></Par_Gen>");
    EXPECT_EQ(gatewayKnxAddress(dir / "ParGen.xml"), "1.1.250");
}

} // namespace
} // namespace fabricor

namespace fabricor {
namespace {

// The XML export's ranges choose by name as a project's do; a CSV export by address prefix alone.
TEST(GroupAddressRanges, ExportsChooseByRangeNameAndPrefix) {
    // This test has no fixture class, so it loads the string table itself.
    Load_Default_Strings();
    const auto xml = readGroupAddressExport(test::readFile(test::fixture("interop/ets_export.xml")));
    ASSERT_TRUE(xml) << xml.error();
    // The range tree is a flat list whose entries point to their parent by index. Entry 0 here
    // counts 3 addresses, and "Ground floor" is its child.
    ASSERT_EQ(xml->rangeTree.size(), 3U);
    EXPECT_EQ(xml->rangeTree[1].name, "Ground floor");
    EXPECT_EQ(xml->rangeTree[1].parent, 0);
    EXPECT_EQ(xml->rangeTree[0].addresses, 3);
    // Choosing the range named "weather" keeps only the address that lies inside it.
    const auto weather = selectRanges(*xml, {"weather"});
    ASSERT_TRUE(weather) << weather.error();
    ASSERT_EQ(weather->entries.size(), 1U);
    EXPECT_EQ(weather->entries[0].address, "15/0/1");

    const auto csv =
        readGroupAddressExport(test::readFile(test::fixture("interop/ets5_en_semicolon_bom.csv")));
    ASSERT_TRUE(csv) << csv.error();
    // The prefix 1/1 covers every address of this CSV fixture, so nothing is dropped.
    const auto byPrefix = selectRanges(*csv, {"1/1"});
    ASSERT_TRUE(byPrefix) << byPrefix.error();
    EXPECT_EQ(byPrefix->entries.size(), csv->entries.size());
    // A name selects nothing from a CSV export and gives an error instead of an empty selection.
    EXPECT_FALSE(selectRanges(*csv, {"Lighting"})) << "a CSV export names no ranges";
}

} // namespace
} // namespace fabricor
