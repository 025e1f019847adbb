#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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
    for (int i = 5517; i < 5600; ++i) {
        EXPECT_EQ(table[i], " ") << i;
    }
}

TEST(StringTable, MessagePatternsAreFilledByOrder) {
    EXPECT_EQ(fillMessage("Error Device %d!! rule %d", {3, 12}), "Error Device 3!! rule 12");
    EXPECT_EQ(fillMessage("100% sure %s %d %d", {7}), "100% sure %s 7 %d");
    EXPECT_EQ(fillMessage("%d%d", {1, 2, 3}), "12");
}

} // namespace
} // namespace fabricor
