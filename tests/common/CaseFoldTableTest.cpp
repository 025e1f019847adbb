// The generated case folding table against ICU's simple folding, on the Linux build (the Windows build
// has no ICU; it uses the same table, so equality here covers it).
#include "common/CaseFold.h"

#include <gtest/gtest.h>

#ifdef FABRICOR_HAVE_ICU
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using fabricor::foldCase;
using fabricor::foldCodePoint;

// ICU's folding of a UTF-8 text, the way the program folded before the table: bytes that are not
// well-formed UTF-8 are kept.
std::string icuFold(std::string_view text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        std::uint8_t buffer[U8_MAX_LENGTH];
        std::int32_t used = 0;
        U8_APPEND_UNSAFE(buffer, used, u_foldCase(c, U_FOLD_CASE_DEFAULT));
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(used));
    }
    return out;
}

std::string utf8(char32_t c) {
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t used = 0;
    U8_APPEND_UNSAFE(buffer, used, static_cast<UChar32>(c));
    return {reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(used)};
}

TEST(CaseFoldTable, EveryCodePointFoldsAsIcuDoes) {
    std::vector<char32_t> differing;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto expected = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
        if (foldCodePoint(c) != expected) {
            differing.push_back(c);
        }
        if (c < 0xD800 || c > 0xDFFF) { // surrogates are not characters in UTF-8
            const std::string text = utf8(c);
            if (foldCase(text) != icuFold(text)) {
                differing.push_back(c);
            }
        }
    }
    EXPECT_TRUE(differing.empty()) << differing.size() << " code points differ, the first U+" << std::hex
                                   << static_cast<std::uint32_t>(differing.front());
}

TEST(CaseFoldTable, IllFormedUtf8KeepsTheSameBytesAsIcu) {
    const char* cases[] = {
        "\xC3", // truncated two-byte sequence at the end
        "\xE2\x82"
        "A", // truncated three-byte sequence before a letter
        "\xC0\x80"
        "B", // overlong NUL
        "\xED\xA0\x80"
        "C",                    // a surrogate in UTF-8
        "\xF4\x90\x80\x80",     // past U+10FFFF
        "\xF8\x88\x80\x80\x80", // five-byte form
        "\x80\xBF"
        "D", // stray continuation bytes
        "\xFF\xFE"
        "\xC3\x9C", // invalid bytes, then a valid capital U with diaeresis
        "A\xF0\x9F\x98"
        "\xCE\xA3", // truncated four-byte sequence before a capital sigma
    };
    for (const char* text : cases) {
        EXPECT_EQ(foldCase(text), icuFold(text)) << text;
    }
}

} // namespace
#endif
