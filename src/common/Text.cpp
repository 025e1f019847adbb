/*
 * Implements the core's text rules on UTF-8 std::string. Trimming and ASCII case folding work byte
 * by byte, while the length, cutting and device-byte functions go through readUtf8, which decodes
 * one sequence at a time. decodeUtf8, isValidUtf8 and toDeviceBytes share that reader, so they
 * agree on what is malformed. The decoders and toDeviceBytes keep a malformed byte as a value of
 * its own instead of failing.
 */
#include "common/Text.h"

#include <charconv>

namespace fabricor {

namespace {
bool isTrimmed(char c) {
    // Bytes of 0x80 and above are never trimmed, so the lead and continuation bytes of a
    // multi-byte character stay intact; tab, CR and LF are trimmed.
    return static_cast<unsigned char>(c) <= 0x20;
}
} // namespace

std::string trimLeft(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && isTrimmed(text[begin])) {
        ++begin;
    }
    return std::string(text.substr(begin));
}

std::string trimRight(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && isTrimmed(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(0, end));
}

std::string trim(std::string_view text) {
    return trimLeft(trimRight(text));
}

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b) {
    // The size test comes first and spares building two upper-cased copies. Only ASCII letters
    // fold, so "é" and "É" differ.
    return a.size() == b.size() && toUpperAscii(a) == toUpperAscii(b);
}

std::optional<long long> parseStrictInt(std::string_view text) {
    std::size_t pos = 0;
    if (!text.empty() && text[0] == '-') {
        pos = 1;
    }
    // Empty text and a lone "-" have no digits and are refused.
    if (pos == text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    // The digit scan leaves from_chars only range errors to find: "-0012" gives -12, while
    // "9223372036854775808" is out of range and fails.
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

namespace {
// Reads one UTF-8 sequence at `i`. Returns its length and code point, or 0 when the bytes there are
// not a well-formed sequence (stray byte, cut sequence, overlong form, surrogate, beyond U+10FFFF).
std::size_t readUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // i + extra is the index of the last byte the sequence needs; when it reaches the end, the
    // sequence is cut.
    if (i + extra >= text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Each length has a smallest code point it may carry, and a smaller value is an overlong form:
    // C0 80 decodes to 0 and is refused.
    const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return extra + 1;
}
} // namespace

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    // Reserved by byte count, which is an upper bound because every code point takes at least one
    // byte.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t length = readUtf8(text, i, cp);
        if (length == 0) {
            out.push_back(static_cast<unsigned char>(text[i])); // a stray byte stands for itself
            ++i;
        } else {
            out.push_back(cp);
            i += length;
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = readUtf8(text, i, cp);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::size_t utf8Length(std::string_view text) {
    return decodeUtf8(text).size();
}

std::string utf8Left(std::string_view text, std::size_t count) {
    const std::u32string cps = decodeUtf8(text);
    // A text no longer than count comes back byte for byte. A cut text is re-encoded, so a stray
    // byte in the kept part comes back as the UTF-8 form of its own value.
    if (cps.size() <= count) {
        return std::string(text);
    }
    return encodeUtf8(std::u32string_view(cps).substr(0, count));
}

std::vector<std::uint8_t> toDeviceBytes(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = readUtf8(text, i, cp);
        if (length == 0) {
            out.push_back(static_cast<unsigned char>(text[i])); // a stray byte stands for itself
            ++i;
        } else {
            // Characters above U+00FF lose their high bits: U+20AC becomes 0xAC.
            out.push_back(static_cast<std::uint8_t>(cp & 0xFF));
            i += length;
        }
    }
    return out;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each separator ends one part, and the rest after the last separator is the final part. So an
    // empty text gives one empty part, and "a," gives "a" and "".
    while (true) {
        const std::size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

} // namespace fabricor
