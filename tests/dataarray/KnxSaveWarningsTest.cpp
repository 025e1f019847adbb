// What OK in the KNX window warns about before saving.
#include "dataarray/KnxSaveWarnings.h"
#include "lang/StringTable.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

// Builds an enabled or disabled KNX row with fixed source, APCI, priority and send mode, so each
// case differs only in destination, position and length; Bit_Mode "No" makes the length a count of
// bytes, so rule("1/1/1", 0, 2) takes bytes 0..1.
KnxRow rule(const std::string& destination, int position, int length, bool enabled = true) {
    KnxRow row;
    row[kKnxEnable] = enabled ? "Y" : "N";
    row[kKnxSource] = "1.1.250";
    row[kKnxDestination] = destination;
    row[kKnxApci] = "Write";
    row[kKnxPriority] = "Low";
    row[kKnxFormat] = "None";
    for (int c : {kKnxExtended, kKnxReTest, kKnxOnCommand, kKnxOnTimer}) {
        row[c] = "N";
    }
    row[kKnxOnChange] = "Y";
    row[kKnxPosition] = std::to_string(position);
    row[kKnxBitMode] = "No";
    row[kKnxLength] = std::to_string(length);
    row[kKnxTimeOut] = "0";
    return row;
}

class KnxSaveWarningsTest : public ::testing::Test {
protected:
    // Loads the default strings so the warning lines come out in the text the expected fragments
    // are written in.
    void SetUp() override { Load_Default_Strings(); }
};

TEST_F(KnxSaveWarningsTest, OverlapsAndRepeatedDestinationsAreListedInRowOrder) {
    struct Case {
        const char* name;
        std::vector<KnxRow> rows;
        std::vector<std::string> expected; // fragments, one per line
    };
    // Each case lists one fragment per expected line, in order: the byte-overlap pairs come first,
    // then the repeated group addresses. The last case shows that the blank row gets no number, so
    // the third entry is named row 2.
    const Case cases[] = {
        {"distinct bytes and addresses", {rule("1/1/1", 0, 2), rule("1/1/2", 2, 1)}, {}},
        {"rows 1-3 pasted into rows 4-6",
         {rule("1/1/1", 0, 2), rule("1/1/2", 2, 1), rule("1/1/3", 3, 1), rule("1/1/1", 0, 2),
          rule("1/1/2", 2, 1), rule("1/1/3", 3, 1)},
         {"KNX row 1; KNX row 4", "KNX row 2; KNX row 5", "KNX row 3; KNX row 6",
          "Rows 1 and 4 send to the same group address 1/1/1",
          "Rows 2 and 5 send to the same group address 1/1/2",
          "Rows 3 and 6 send to the same group address 1/1/3"}},
        {"shared bits, different addresses",
         {rule("1/1/1", 0, 2), rule("1/1/2", 1, 2)},
         {"KNX row 1; KNX row 2"}},
        {"same address, other bytes; blanks around the address",
         {rule("1/1/1", 0, 1), rule(" 1/1/1 ", 5, 1)},
         {"Rows 1 and 2 send to the same group address 1/1/1"}},
        {"a disabled rule is not written to the device",
         {rule("1/1/1", 0, 2), rule("1/1/1", 0, 2, false)},
         {}},
        {"a row not in use is not counted",
         {rule("1/1/1", 0, 1), KnxRow{}, rule("1/1/1", 4, 1)},
         {"Rows 1 and 2 send to the same group address 1/1/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = knxSaveWarnings(c.rows);
        // Asserting the count first keeps the loop below from reading past either vector.
        ASSERT_EQ(lines.size(), c.expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // A substring match, because each warning line holds more text than the fragment.
            EXPECT_NE(lines[i].find(c.expected[i]), std::string::npos) << lines[i];
        }
    }
}

// With 20 warnings and a limit of 15, the question lists 15 bullets and then reports the remaining
// 20 - 15 = 5 through message 5954.
TEST_F(KnxSaveWarningsTest, QuestionListsAFewAndCountsTheRest) {
    const std::vector<std::string> warnings(20, "w");
    const std::string question = knxSaveQuestion(warnings, 15);
    // rfind with a start position of 0 checks that the question begins with text 5952.
    EXPECT_EQ(question.rfind(langText(5952), 0), 0U) << question;
    std::size_t bullets = 0;
    // Counts the bullet characters, resuming each search one character past the previous hit.
    for (std::size_t at = question.find("\u2022"); at != std::string::npos;
         at = question.find("\u2022", at + 1)) {
        ++bullets;
    }
    EXPECT_EQ(bullets, 15U);
    EXPECT_NE(question.find(fillMessage(langText(5954), {5})), std::string::npos) << question;
    EXPECT_NE(question.find(langText(5955)), std::string::npos) << question;
}

} // namespace
} // namespace fabricor
