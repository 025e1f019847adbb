// The built-in English table: its shape, the texts the windows quote, and the entries a window of
// this model shows must never be left blank.
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

namespace fabricor {
namespace {

StringTable englishTable() {
    StringTable table;
    Load_Default_Strings(table);
    return table;
}

TEST(BuiltInTable, ShapeAndKeyTexts) {
    const StringTable table = englishTable();
    EXPECT_EQ(table.size(), 7000);
    EXPECT_EQ(table.Lang_Max_Index, 5500);
    EXPECT_EQ(table[18], "Error! Project not Valid");
    EXPECT_EQ(table[5485], "Error Device %d!! Device EUI must have 8 bytes (16 characters)");
    EXPECT_EQ(table[5517], " ");
    for (int i = 5517; i < 5600; ++i) {
        EXPECT_EQ(table[i], " ") << i;
    }
    // Blocks and entries this model never shows stay a single blank.
    for (int i : {27, 78, 81, 82, 99, 111, 208, 1503, 1505, 1700, 3345, 5299}) {
        EXPECT_EQ(table[i], " ") << i;
    }
}

// Fragments that windows join with values keep the blanks at their ends.
TEST(BuiltInTable, FragmentsKeepTheirEndBlanks) {
    const StringTable table = englishTable();
    const std::pair<int, const char*> cases[] = {
        {9, "None Configuration Opened "},
        {11, "Opened Configuration of the Converter : "},
        {304, "Selected Language : "},
        {305, "Page "},
        {306, " / "},
        {316, "Do you want to change the Language from "},
        {317, " to "},
        {5348, "Error row "},
        {5356, "!! [KNX in Write] Position must be between 0 and "},
        {5358, "!! [KNX in Write] Length must be between 1 and "},
        {5359, "!! [KNX in Write] Position plus Length must be minor or equal to "},
        {5360, "Are you sure to delete the Row number "},
    };
    for (const auto& [index, text] : cases) {
        EXPECT_EQ(table[index], text) << index;
    }
    // A text that holds quotation marks of its own.
    EXPECT_EQ(table[5357], "!! [KNX in Write] Bit Mode must be \"No\" or between 0 and 7");
}

// Every text the windows quote, number by number, exactly as written there (spelling kept).
TEST(BuiltInTable, EveryQuotedTextIsPresentExactly) {
    const StringTable table = englishTable();
    const std::string list = test::readFile(test::fixture("lang/quoted_english.tsv"));
    std::istringstream lines(list);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const int index = std::stoi(line.substr(0, tab));
        EXPECT_EQ(table[index], line.substr(tab + 1)) << "entry " << index;
        ++checked;
    }
    EXPECT_GT(checked, 0) << "the expected list is empty";
}

// Entries that the windows of this model show (captions, labels, hints, header hints, messages)
// must all carry a text, also where the windows give none (hidden rows, header hints).
TEST(BuiltInTable, EntriesShownByThisModelAreNeverBlank) {
    const StringTable table = englishTable();
    const std::vector<std::pair<int, int>> ranges = {
        {0, 26},      {79, 80},     {100, 110},   {200, 207},   {300, 321},   {400, 445},
        {1051, 1058}, {1142, 1153}, {1184, 1228}, {1336, 1347}, {1349, 1354}, {1367, 1412},
        {1500, 1502}, {1600, 1637}, {3346, 3348}, {5300, 5366}, {5400, 5516},
    };
    for (const auto& [first, last] : ranges) {
        for (int i = first; i <= last; ++i) {
            EXPECT_NE(table[i], " ") << "entry " << i << " is blank";
            EXPECT_FALSE(table[i].empty()) << "entry " << i << " is empty";
        }
    }
}

TEST(BuiltInTable, NoTextHoldsALineBreakOrAFramingMark) {
    const StringTable table = englishTable();
    for (int i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].find_first_of("\r\n"), std::string::npos) << i;
        EXPECT_EQ(table[i].find("\xC2\xB6"), std::string::npos) << i;
    }
}

TEST(BuiltInTable, MessagePatternOfTheTableIsFilled) {
    const StringTable table = englishTable();
    EXPECT_EQ(fillMessage(table[5485], {7}), "Error Device 7!! Device EUI must have 8 bytes (16 characters)");
    EXPECT_EQ(fillMessage(table[5501], {1, 1, 4, 8}),
              "Error Device 1, UpLink Rule 1!! Value Test must have 4 bytes (8 characters)");
    EXPECT_EQ(fillMessage(table[1408], {1536}),
              "Error LoRaWAN!! Diagnostic Position must be between 0 and 1536");
}

} // namespace
} // namespace fabricor
