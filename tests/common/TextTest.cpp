/*
 * Tests the text helpers: trimming, ASCII-only case handling, strict integer parsing, reducing
 * UTF-8 text to one byte per character, and splitting that keeps empty parts.
 */
#include "common/Text.h"

#include <gtest/gtest.h>

#include <limits>

namespace fabricor {
namespace {

TEST(Text, TrimRemovesEverythingUpToBlankAtBothEnds) {
    // Trimming drops control bytes such as \x01 along with blanks; bytes of 0x80 and above are
    // never dropped.
    EXPECT_EQ(trim("  \t a b \r\n\x01"), "a b");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(trim("\xC2\xB6 x"), "\xC2\xB6 x"); // non-ASCII characters are never trimmed
}

TEST(Text, UpperCaseIsAsciiOnly) {
    EXPECT_EQ(toUpperAscii("swap all \xC3\xA9"), "SWAP ALL \xC3\xA9");
    EXPECT_TRUE(equalsIgnoreCaseAscii("Urgent", "URGENT"));
    EXPECT_FALSE(equalsIgnoreCaseAscii("Urgen", "URGENT"));
}

TEST(Text, StrictIntegers) {
    struct Case {
        const char* text;
        std::optional<long long> value;
    };
    // Only an optional minus sign and digits are accepted, and the value must fit long long: one
    // more than the maximum gives nullopt. Leading zeros are accepted.
    const Case cases[] = {
        {"0", 0},
        {"-12", -12},
        {"007", 7},
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", std::numeric_limits<long long>::min()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseStrictInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(Text, DeviceBytesAreLowEightBitsOfEachCharacter) {
    // Each UTF-8 character becomes the low byte of its code point: U+00E9 gives 0xE9 and U+20AC
    // gives 0xAC.
    EXPECT_EQ(toDeviceBytes("A\xC3\xA9"), (std::vector<std::uint8_t>{0x41, 0xE9}));
    EXPECT_EQ(toDeviceBytes("\xE2\x82\xAC"), (std::vector<std::uint8_t>{0xAC})); // U+20AC
    EXPECT_EQ(toDeviceBytes("\xFF"), (std::vector<std::uint8_t>{0xFF}));         // stray byte kept
    // Lengths count characters, not bytes: these 6 bytes hold 3 characters, and taking the first 2
    // characters keeps "a" and U+00E9.
    EXPECT_EQ(utf8Length("a\xC3\xA9\xE2\x82\xAC"), 3u);
    EXPECT_EQ(utf8Left("a\xC3\xA9\xE2\x82\xAC", 2), "a\xC3\xA9");
}

TEST(Text, SplitKeepsEmptyParts) {
    EXPECT_EQ(split("a..b", '.'), (std::vector<std::string>{"a", "", "b"}));
    // An empty text still yields one empty part.
    EXPECT_EQ(split("", '.'), (std::vector<std::string>{""}));
}

} // namespace
} // namespace fabricor
