#include "knx/KnxValidation.h"
#include "knx/KnxDocument.h"
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

using namespace fabricor;

namespace {

// A rule that passes every step: byte mode, not extended, not on a timer.
KnxRow validRule() {
    KnxRow row;
    row.fields = {"Y", "1.1.20", "1/2/3", "Write", "Normal", "None", "",  "N", "N",
                  "N", "Y",      "N",     "",      "0",      "No",   "1", "0", "rule"};
    return row;
}

struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> cells; // column, text: changes to the valid rule
    int text;                                       // 0: passes
    std::optional<long long> number = std::nullopt;
};

// The message of a failure in `row`: text 5348, the row, the field's message and its number; an
// address's detail may follow on a second line (tested on its own below).
std::string rowMessage(int row, int text, std::optional<long long> number = std::nullopt) {
    return langText(5348) + std::to_string(row) + langText(text) + (number ? std::to_string(*number) : "");
}

// Whether a failure says `expected`, leaving out the address detail.
bool says(const CheckFailure& failure, const std::string& expected) {
    return failure.text == expected || failure.text.starts_with(expected + "\n");
}

const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"valid rule", {}, 0},
        // Destination forms.
        {"destination three levels", {{3, "1/2/3"}}, 0},
        {"destination top three levels", {{3, "31/7/255"}}, 0},
        {"destination main above 31", {{3, "32/0/1"}}, 5351},
        {"destination two levels zero", {{3, "0/0"}}, 5351},
        {"destination two levels", {{3, "0/1"}}, 0},
        {"destination sub above 2047", {{3, "1/2048"}}, 5351},
        {"destination plain number", {{3, "4660"}}, 0},
        {"destination plain zero", {{3, "0"}}, 5351},
        {"destination four levels", {{3, "1/2/3/4"}}, 5351},
        {"destination blanks around", {{3, "  1/2/3 "}}, 0},
        {"destination empty", {{3, ""}}, 5351},
        {"destination individual", {{3, "1.1.5"}}, 0},
        {"destination individual out of range", {{3, "1.1.300"}}, 5350},
        {"destination individual all zero", {{3, "0.0.0"}}, 0},
        {"destination two dotted parts", {{3, "1.1"}}, 5350},
        // Source forms.
        {"source all zero", {{2, "0.0.0"}}, 0},
        {"source top", {{2, "15.15.255"}}, 0},
        {"source area above 15", {{2, "16.1.1"}}, 5349},
        {"source four parts", {{2, "1.1.20.3"}}, 5349},
        {"source group form", {{2, "1/2/3"}}, 5349},
        {"source plain number", {{2, "4660"}}, 0},
        {"source two dotted parts", {{2, "1.1"}}, 5349},
        {"source letters", {{2, "a.b.c"}}, 5349},
        // APCI.
        {"APCI read lower case", {{4, "read"}}, 0},
        {"APCI number", {{4, "1023"}}, 0},
        {"APCI above 1023", {{4, "1024"}}, 5352},
        {"APCI negative", {{4, "-1"}}, 5352},
        {"APCI empty", {{4, ""}}, 5352},
        {"APCI with blanks", {{4, " 5"}}, 5352},
        // Priority and format.
        {"priority lower case", {{5, "normal"}}, 5353},
        {"priority urgent", {{5, "Urgent"}}, 0},
        {"format blank", {{6, "  "}}, 5354},
        // Multiplication factor, in both notations and not a number.
        {"factor comma", {{7, "1,5"}}, 0},
        {"factor point", {{7, "1.5"}}, 0},
        {"factor two separators", {{7, "1.5.2"}}, 5365},
        {"factor letters", {{7, "x"}}, 5365},
        {"factor blank", {{7, "   "}}, 0},
        // Poll time only counts on a timer.
        {"timer off, poll empty", {{12, "N"}, {13, ""}}, 0},
        {"timer on, poll zero", {{12, "Y"}, {13, "0"}}, 5355},
        {"timer on lower case, poll empty", {{12, "y"}, {13, ""}}, 5355},
        {"timer on, poll top", {{12, "Y"}, {13, "100000000"}}, 0},
        {"timer on, poll above", {{12, "Y"}, {13, "100000001"}}, 5355},
        // Position, bit mode and length.
        {"position last byte", {{14, "1499"}, {16, "1"}}, 0},
        {"position last byte, two bytes", {{14, "1499"}, {16, "2"}}, 5359, 1500},
        {"position past the array", {{14, "1500"}}, 5356, 1499},
        {"position empty", {{14, ""}}, 5356, 1499},
        {"bit mode 8", {{15, "8"}}, 5357},
        {"bit mode no lower case", {{15, "no"}}, 0},
        {"bit mode empty", {{15, ""}}, 5357},
        {"bytes 14", {{16, "14"}}, 0},
        {"bytes 15", {{16, "15"}}, 5358, 14},
        {"bytes zero", {{16, "0"}}, 5358, 14},
        {"extended bytes 255", {{8, "Y"}, {16, "255"}}, 0},
        {"extended bytes 256", {{8, "Y"}, {16, "256"}}, 5358, 255},
        {"bits 112", {{15, "0"}, {16, "112"}}, 0},
        {"bits 113", {{15, "0"}, {16, "113"}}, 5358, 112},
        // Extended bit mode stops at 255 bits: the rule table's length field is 8 bits wide.
        {"extended bits 255", {{15, "3"}, {8, "Y"}, {16, "255"}}, 0},
        {"extended bits 256", {{15, "3"}, {8, "Y"}, {16, "256"}}, 5358, 255},
        {"extended bits 2040", {{15, "3"}, {8, "Y"}, {16, "2040"}}, 5358, 255},
        // Bit 3 + 255 bits occupy 33 bytes.
        {"extended bits end at the last byte", {{15, "3"}, {8, "Y"}, {16, "255"}, {14, "1467"}}, 0},
        {"extended bits past the array", {{15, "3"}, {8, "Y"}, {16, "255"}, {14, "1468"}}, 5359, 1500},
        {"bits in the last byte", {{15, "7"}, {16, "1"}, {14, "1499"}}, 0},
        {"bits over the last byte", {{15, "7"}, {16, "2"}, {14, "1499"}}, 5359, 1500},
        // Time-out.
        {"time-out empty", {{17, ""}}, 5366},
        {"time-out top", {{17, "100000000"}}, 0},
        {"time-out above", {{17, "100000001"}}, 5366},
        // Disabled rules are not examined; the enable test trims and ignores case.
        {"disabled with bad content", {{1, "N"}, {2, "16.1.1"}, {4, ""}}, 0},
        {"enable lower case is checked", {{1, "y"}, {2, "16.1.1"}}, 5349},
        {"enable with blanks is checked", {{1, " Y "}, {2, "16.1.1"}}, 5349},
        // The first failing step wins.
        {"source before APCI", {{2, "16.1.1"}, {4, "x"}}, 5349},
        {"length before time-out", {{16, "99"}, {17, ""}}, 5358, 14},
    };
    return list;
}

} // namespace

TEST(KnxValidation, StepsOfOneRule) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        KnxRow row = validRule();
        for (const auto& [column, text] : c.cells) {
            row[column] = text;
        }
        for (const char separator : {',', '.'}) {
            const auto error = checkKnxRules(std::vector<KnxRow>{row}, separator);
            if (c.text == 0) {
                EXPECT_FALSE(error.has_value()) << error->text;
            } else {
                ASSERT_TRUE(error.has_value());
                EXPECT_TRUE(says(*error, rowMessage(1, c.text, c.number))) << error->text;
                EXPECT_EQ(error->row, 1);
                EXPECT_EQ(error->document, "KNX_SetAccess.xml");
                EXPECT_EQ(error->table, "KNX_in_Write");
                // The window makes the refused cell current: one of the cells the case changed.
                const int column = error->column;
                EXPECT_TRUE(
                    std::ranges::any_of(c.cells, [column](const auto& cell) { return cell.first == column; }))
                    << "column " << column;
            }
        }
    }
}

TEST(KnxValidation, RowsAreExaminedInOrderAndEmptyRowsSkipped) {
    std::vector<KnxRow> rows(6);
    rows[0] = validRule();
    rows[1][kKnxEnable] = "Y"; // nothing but the check box: not in use
    rows[2] = validRule();
    rows[3] = validRule();
    rows[3][kKnxLength] = "15";
    rows[4] = validRule();
    rows[4][kKnxSource] = "16.1.1";
    const auto error = checkKnxRules(rows, ',');
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error,
              (CheckFailure{"KNX_SetAccess.xml", "KNX_in_Write", 4, kKnxLength, rowMessage(4, 5358, 14)}));

    // A used row with an empty source is examined and refused, not dropped.
    rows[3] = validRule();
    rows[4] = KnxRow{};
    rows[4][kKnxEnable] = "Y";
    rows[4][kKnxMnemonic] = "forgotten source";
    const auto noSource = checkKnxRules(rows, ',');
    ASSERT_TRUE(noSource.has_value());
    EXPECT_EQ(noSource->row, 5);
    EXPECT_EQ(noSource->column, kKnxSource);
    EXPECT_EQ(noSource->text, rowMessage(5, 5349)) << "a blank source has no part to name";
    EXPECT_FALSE(checkKnxRules(std::vector<KnxRow>(1024), ',').has_value());
}

TEST(KnxValidation, MessageText) {
    Load_Default_Strings();
    std::vector<KnxRow> rows(12, validRule());
    rows[11][kKnxLength] = "15";
    EXPECT_EQ(checkKnxRules(rows, '.')->text, langText(5348) + "12" + langText(5358) + "14");
    rows[11] = validRule();
    rows[2][kKnxFormat] = " ";
    EXPECT_EQ(checkKnxRules(rows, '.')->text, langText(5348) + "3" + langText(5354));
}

// A refused address names the part at fault and its range, at OK as in the window while typing.
TEST(KnxValidation, AddressFailuresNameThePartOutOfRange) {
    Load_Default_Strings();
    struct AddressCase {
        int column;
        const char* text;
        int message;
        int reason; // the sentence naming what is wrong; 0: none
        int forms;  // the forms sentence; 0: none
    };
    const AddressCase addressCases[] = {
        {kKnxDestination, "5/9/1", 5351, 6003, 6010},
        {kKnxDestination, "32/0/1", 5351, 6002, 6010},
        {kKnxDestination, "1/2/256", 5351, 6004, 6010},
        {kKnxDestination, "1/2048", 5351, 6005, 6010},
        {kKnxDestination, "70000", 5351, 6006, 6010},
        {kKnxDestination, "0/0/0", 5351, 6007, 6010},
        {kKnxDestination, "1/2/3/4", 5351, 6008, 6010},
        {kKnxDestination, "1/x/3", 5351, 6003, 6010},
        {kKnxDestination, "1.1.300", 5350, 6013, 6018},
        {kKnxDestination, "1.1", 5350, 6015, 6018},
        {kKnxDestination, "", 5351, 0, 0},
        {kKnxSource, "16.1.1", 5349, 6011, 6018},
        {kKnxSource, "1.16.1", 5349, 6012, 6018},
        {kKnxSource, "1/2/3", 5349, 6016, 6018},
        {kKnxSource, "0", 5349, 6014, 6018},
        {kKnxSource, "  ", 5349, 0, 0},
    };
    for (const AddressCase& c : addressCases) {
        SCOPED_TRACE(std::string(c.text) + " in column " + std::to_string(c.column));
        KnxRow row = validRule();
        row[c.column] = c.text;
        const auto error = checkKnxRules(std::vector<KnxRow>{row}, '.');
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->column, c.column);
        const std::string message = error->text;
        const std::string base = langText(5348) + "1" + langText(c.message);
        // The field's own check, which the window runs as the value is typed, says the same without
        // the row.
        const auto field = checkKnxField(c.column, c.text);
        ASSERT_TRUE(field.has_value());
        EXPECT_EQ(field->row, -1);
        EXPECT_EQ(field->column, c.column);
        EXPECT_EQ(langText(5348) + "1" + field->text, message);
        if (c.reason == 0) {
            EXPECT_EQ(message, base) << "a blank address has no part to name";
            continue;
        }
        EXPECT_EQ(message, base + "\n\"" + std::string(c.text) + "\": " + langText(c.reason) + " " +
                               langText(c.forms));
    }
    // Fields that need no other field are checked on their own, as typed; the others pass here.
    EXPECT_EQ(checkKnxField(kKnxPosition, "1500")->text, langText(5356) + "1499");
    EXPECT_FALSE(checkKnxField(kKnxPosition, "48").has_value());
    EXPECT_EQ(checkKnxField(kKnxBitMode, "8")->text, langText(5357));
    EXPECT_FALSE(checkKnxField(kKnxBitMode, "no").has_value());
    EXPECT_EQ(checkKnxField(kKnxPriority, "normal")->text, langText(5353));
    EXPECT_EQ(checkKnxField(kKnxApci, "1024")->text, langText(5352));
    EXPECT_FALSE(checkKnxField(kKnxApci, "17").has_value());
    EXPECT_FALSE(checkKnxField(kKnxLength, "999").has_value()) << "the length depends on other fields";
    EXPECT_EQ(checkKnxField(kKnxPosition, "x")->text, langText(5356) + "1499");
}

TEST(KnxValidation, ProjectCheckGivesTheWindowsMessages) {
    Load_Default_Strings();
    fabricor::test::TempDir dir;
    EXPECT_TRUE(checkKnxDocument(dir.path()).empty()); // no document: nothing to report

    std::vector<KnxRow> rows{validRule(), validRule(), validRule()};
    rows[2][kKnxFactor] = "1.5.2";
    ASSERT_TRUE(writeKnxDocument(dir / "KNX_SetAccess.xml", rows));
    EXPECT_EQ(checkKnxDocument(dir.path()), (std::vector<std::string>{rowMessage(3, 5365)}));

    rows[2][kKnxFactor] = "0,5";
    ASSERT_TRUE(writeKnxDocument(dir / "KNX_SetAccess.xml", rows));
    EXPECT_TRUE(checkKnxDocument(dir.path()).empty());

    // A document read in part reports its problem and still checks the rows read.
    fabricor::test::writeFile(dir / "KNX_SetAccess.xml",
                              fabricor::test::readFile(fabricor::test::fixture("knx/missing_attribute.xml")));
    const auto messages = checkKnxDocument(dir.path());
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0], fillMessage(langText(kTextKnxMissingAttribute), {2}) + "\"APCI\"");
}
