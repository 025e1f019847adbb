/*
 * Checks the built-in English table and the two fill helpers. fillMessage puts numbers into each
 * %d in order and picks a {one|many} form by the number placed last before it. fillWords puts
 * strings into each %s in order.
 */
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace fabricor {
namespace {

TEST(StringTable, BuiltInTableHasItsSizeAndBlanks) {
    StringTable table;
    Load_Default_Strings(table);
    EXPECT_EQ(table.size(), 7000);
    EXPECT_EQ(table.Lang_Max_Index, 5500);
    EXPECT_EQ(table[18], "Error! Project not Valid");
    EXPECT_EQ(table[9], "None Configuration Opened ");
    EXPECT_EQ(table[306], " / ");
    EXPECT_EQ(table[5485], "Error Device %d!! Device EUI must have 8 bytes (16 characters)");
    // Entries 5517 to 5599 hold a single blank, not an empty text.
    for (int i = 5517; i < 5600; ++i) {
        EXPECT_EQ(table[i], " ") << i;
    }
}

TEST(StringTable, MessagePatternsAreFilledByOrder) {
    EXPECT_EQ(fillMessage("Error Device %d!! rule %d", {3, 12}), "Error Device 3!! rule 12");
    // A % not followed by d is left alone, %s is not a number slot, and a %d with no number left
    // stays as written; in the next case the extra number is dropped.
    EXPECT_EQ(fillMessage("100% sure %s %d %d", {7}), "100% sure %s 7 %d");
    EXPECT_EQ(fillMessage("%d%d", {1, 2, 3}), "12");
}

// A choice "{one|many}" agrees with the number put last before it, in both shipped languages.
TEST(StringTable, CountsAgreeWithTheirNouns) {
    struct Case {
        const char* pattern;
        std::vector<long long> numbers;
        const char* filled;
    };
    // The {|s} case shows an empty one-form; a choice that has other than one bar, crosses a line
    // or never closes is copied as text.
    const Case cases[] = {
        {"%d {rule|rules}", {1}, "1 rule"},
        {"%d {rule|rules}", {2}, "2 rules"},
        {"%d {rule|rules}", {0}, "0 rules"},
        {"%d {regola|regole}", {1}, "1 regola"},
        {"%d {rule uses|rules use} the array; %d {finding|findings}",
         {1, 3},
         "1 rule uses the array; 3 findings"},
        {"%d {rule uses|rules use} the array; %d {finding|findings}",
         {4, 1},
         "4 rules use the array; 1 finding"},
        {"%d of %d {byte|bytes}", {1, 1}, "1 of 1 byte"},
        {"%d {byte|bytes} (%d {character|characters})", {1, 2}, "1 byte (2 characters)"},
        {"%d {|s}", {1}, "1 "},
        // Braces before any number, or that are no choice, stay as they are.
        {"{a|b} %d", {1}, "{a|b} 1"},
        {"%d {no bar} {a|b|c} {open", {1}, "1 {no bar} {a|b|c} {open"},
        {"%d {line\nbreak|x}", {1}, "1 {line\nbreak|x}"},
        {"%d items {a|b}", {}, "%d items {a|b}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fillMessage(c.pattern, c.numbers), c.filled) << c.pattern;
    }
}

TEST(StringTable, WordsAreFilledByOrderAndKeptAsTheyAre) {
    EXPECT_EQ(fillWords("address %s, mask %s", {"192.168.2.205", "255.255.255.0"}),
              "address 192.168.2.205, mask 255.255.255.0");
    // Inserted words are not scanned again, so a "%d" or "%s" inside a word comes out literally,
    // and the third slot, with no word left, stays.
    EXPECT_EQ(fillWords("%s and %s and %s", {"%d", "%s"}), "%d and %s and %s");
    EXPECT_EQ(fillWords("100% %d", {"x"}), "100% %d");
}

} // namespace
} // namespace fabricor
