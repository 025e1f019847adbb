/*
 * Case-insensitive handling of UTF-8 text. foldCase decodes each well-formed sequence and maps its
 * code point through kCaseFold by binary search, which needs the table ordered by code. It then
 * re-encodes the result and copies any byte that starts no valid sequence unchanged.
 * equalsIgnoreCase and lessIgnoreCase compare the folded strings, and the latter breaks ties on
 * the raw bytes.
 */
#include "common/CaseFold.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fabricor {

namespace {

struct CaseFoldPair {
    char32_t code;
    char32_t folded;
};

#include "common/CaseFoldTable.inc"

// One well-formed UTF-8 sequence at `i` (no overlong forms, no surrogates, nothing past U+10FFFF):
// its code point and length; length 0 when the byte at `i` does not start one.
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};

Decoded decodeAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they are left out. 0xF4 is the
    // highest lead byte whose sequences can stay at or below U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (text.size() - i < length) {
        return {};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t next = byte(i + k);
        if ((next & 0xC0u) != 0x80u) {
            return {};
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0 but a three-byte form needs at
    // least 0x800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {};
    }
    return {code, length};
}

// The ranges match the encoded lengths: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four; for example U+00E9 gives C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

char32_t foldCodePoint(char32_t c) {
    const auto* end = kCaseFold + kCaseFoldCount;
    const auto* found = std::lower_bound(
        kCaseFold, end, c, [](const CaseFoldPair& pair, char32_t code) { return pair.code < code; });
    // A code point missing from the table folds to itself.
    return found != end && found->code == c ? found->folded : c;
}

std::string foldCase(std::string_view text) {
    std::string out;
    // The input size is only a first guess, since a folded code point can encode to a different
    // length.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const Decoded d = decodeAt(text, i);
        if (d.length == 0) {
            out += text[i]; // not well-formed UTF-8: the byte stays as it is
            ++i;
            continue;
        }
        appendUtf8(out, foldCodePoint(d.code));
        i += d.length;
    }
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return foldCase(a) == foldCase(b);
}

bool lessIgnoreCase(std::string_view a, std::string_view b) {
    const std::string fa = foldCase(a);
    const std::string fb = foldCase(b);
    // Strings that fold alike fall back to raw byte order, so "A" sorts before "a" and only
    // identical strings are equivalent.
    return fa != fb ? fa < fb : a < b;
}

} // namespace fabricor
