// Language files: the line rules, the bounds, and the ways a file can be encoded.
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace fabricor {
namespace {

StringTable englishTable() {
    StringTable table;
    Load_Default_Strings(table);
    return table;
}

TEST(LanguageFile, LineRulesOfTheFixture) {
    const StringTable english = englishTable();
    StringTable table = englishTable();
    Load_Language_File(test::fixture("lang/Italiano.lng"), table);

    const std::pair<int, std::string> replaced[] = {
        {15, "Nuova"},                            // the later line wins
        {12, "Opzioni"},                          // no blank before "=": still entry 12
        {13, "Opzioni \xC3\xA0\xC3\xA8\xC3\xA9"}, // UTF-8 without a byte-order mark
        {5499, "X"},                              // the last entry of the original table a file may replace
        {5600, "Proprio"},                        // the program's own texts may be replaced again
        {6999, "Ultima"},                         // up to the table's end
        {9, "Nessuna configurazione "},           // framed: the trailing blank stays
        {10, "Usa il passo 1"},                   // not framed: trailing blanks are trimmed
        {18, "Errore"},                           // comment removed
        {23, ""},                                 // a lone mark gives the empty text
        {24, "  Protetto all'inizio"},            // leading blanks after the mark stay
        {25, "Fine"},                             // the text ends at the second mark
        {26, "Vuoi cambiare "},                   // framing and a comment after it
        {101, "Spazi intorno al numero"},         // the number is trimmed
        {102, "Rientrato"},                       // leading blanks and tabs of the line are trimmed
        {103, "a = b"},                           // only the first "=" separates
    };
    for (const auto& [index, text] : replaced) {
        EXPECT_EQ(table[index], text) << "entry " << index;
    }

    // Lines that must leave their entry (or any entry) as it was.
    for (int index : {1, 5500, 20, 21, 22, 14, 100, 104, 0, 5599}) {
        EXPECT_EQ(table[index], english[index]) << "entry " << index;
    }
    EXPECT_EQ(table.size(), 7000);
}

// The same three lines with every kind of line end.
TEST(LanguageFile, LineEnds) {
    const std::pair<const char*, const char*> endings[] = {{"LF", "\n"}, {"CR", "\r"}, {"CRLF", "\r\n"}};
    for (const auto& [name, eol] : endings) {
        StringTable table = englishTable();
        const std::string text =
            std::string("STR15 = Uno") + eol + "STR16 = ¶Due ¶" + eol + "STR17 = Tre" + eol + eol;
        applyLanguageText(text, table, kLangMaxIndex);
        EXPECT_EQ(table[15], "Uno") << name;
        EXPECT_EQ(table[16], "Due ") << name;
        EXPECT_EQ(table[17], "Tre") << name;
    }
    // The last line needs no line end.
    StringTable table = englishTable();
    applyLanguageText("STR15 = A\r\nSTR16 = B", table, kLangMaxIndex);
    EXPECT_EQ(table[16], "B");
}

std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Each encoding carries "Città", a pilcrow frame and (where the encoding can) a character
// outside the 8-bit range; the result is always the same UTF-8 text.
TEST(LanguageFile, EncodingsAreDecoded) {
    const std::string citta = "Citt\xC3\xA0";
    const std::u16string lines16 =
        u"STR15 = Citt\u00E0\r\nSTR9 = \u00B6Nessuna \u00B6\r\nSTR16 = \u20AC \U0001F600\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* entry16;
    };
    const Case cases[] = {
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBFSTR15 = Citt\xC3\xA0\r\nSTR9 = \xC2\xB6Nessuna \xC2\xB6\r\nSTR16 = \xE2\x82\xAC "
         "\xF0\x9F\x98\x80\r\n",
         "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"UTF-16 LE", utf16(lines16, false), "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"UTF-16 BE", utf16(lines16, true), "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"UTF-8 without byte-order mark",
         "STR15 = Citt\xC3\xA0\nSTR9 = \xC2\xB6Nessuna \xC2\xB6\nSTR16 = \xE2\x82\xAC \xF0\x9F\x98\x80\n",
         "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Windows-1252 without byte-order mark",
         "STR15 = Citt\xE0\nSTR9 = \xB6Nessuna \xB6\nSTR16 = \x80 \x85\n", "\xE2\x82\xAC \xE2\x80\xA6"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir / "lang.lng";
        test::writeFile(path, c.bytes);
        StringTable table = englishTable();
        Load_Language_File(path, table);
        EXPECT_EQ(table[15], citta) << c.name;
        EXPECT_EQ(table[9], "Nessuna ") << c.name;
        EXPECT_EQ(table[16], c.entry16) << c.name;
    }
}

// A file marked as UTF-8 whose bytes are not all UTF-8 (found by fuzzing: the broken bytes went
// straight into the table). Each stray byte becomes U+FFFD; the good sequences around it stay.
TEST(LanguageFile, BrokenBytesAfterAUtf8MarkBecomeReplacementCharacters) {
    const char* kReplacement = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string bytes; // after the byte-order mark
        std::string text;  // the decoded text
    } cases[] = {
        {"lead bytes without continuation", "STR5499\xC4\xC4 = x",
         std::string("STR5499") + kReplacement + kReplacement + " = x"},
        {"stray continuation byte", "a\x80\xC3\xA0", std::string("a") + kReplacement + "\xC3\xA0"},
        {"overlong form", "\xC0\xAF!", std::string(kReplacement) + kReplacement + "!"},
        {"encoded surrogate", "\xED\xA0\x80", std::string(kReplacement) + kReplacement + kReplacement},
        {"cut-off sequence at the end", "ok\xE2\x82", std::string("ok") + kReplacement + kReplacement},
        {"valid text is kept as it is", "Citt\xC3\xA0 \xF0\x9F\x98\x80", "Citt\xC3\xA0 \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeLanguageBytes("\xEF\xBB\xBF" + c.bytes), c.text) << c.name;
    }
    StringTable table = englishTable();
    applyLanguageText(decodeLanguageBytes("\xEF\xBB\xBFSTR12 = Opzioni \xC4\r\nSTR13 = Citt\xC3\xA0"), table,
                      kLangMaxIndex);
    EXPECT_EQ(table[12], std::string("Opzioni ") + kReplacement);
    EXPECT_EQ(table[13], "Citt\xC3\xA0");
}

// Broken or odd input never throws and applies what it can.
TEST(LanguageFile, BrokenInputIsSkippedQuietly) {
    const StringTable english = englishTable();
    test::TempDir dir;
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"byte-order mark only", "\xEF\xBB\xBF"},
        {"odd UTF-16 length", std::string("\xFF\xFE"
                                          "S\0T\0R\0"
                                          "1\0"
                                          "5\0=\0x",
                                          15)},
        {"lone surrogate", std::string("\xFF\xFE"
                                       "S\0T\0R\0"
                                       "1\0"
                                       "5\0 \0=\0 \0\x00\xD8",
                                       20)},
        {"binary noise", std::string("\x00\x01\xFE\x80\x81STR\x00=\x00", 11)},
    };
    for (const auto& [name, bytes] : cases) {
        const auto path = dir / "broken.lng";
        test::writeFile(path, bytes);
        StringTable table = englishTable();
        EXPECT_NO_THROW(Load_Language_File(path, table)) << name;
        EXPECT_EQ(table.size(), kLangEntries) << name;
        EXPECT_EQ(table[0], english[0]) << name;
    }
    StringTable table = englishTable();
    EXPECT_NO_THROW(Load_Language_File(dir / "missing.lng", table));
    EXPECT_NO_THROW(Load_Language_File(dir.path(), table)); // a folder, not a file
    EXPECT_EQ(table[15], english[15]);
}

} // namespace
} // namespace fabricor
