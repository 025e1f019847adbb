#pragma once
// The text rules of the documents and the device, in one place:
// - trimming removes every character up to U+0020 at both ends;
// - upper-casing for comparisons is ASCII only;
// - decimal integers are parsed strictly (optional "-", ASCII digits, 64-bit range);
// - a text becomes device bytes as the low 8 bits of each character's code.
// Texts are UTF-8 encoded std::string throughout the core.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

std::string trim(std::string_view text);
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);
std::string toUpperAscii(std::string_view text);
bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b);

// Optional "-", then one or more ASCII digits, nothing else; must fit 64 bits.
std::optional<long long> parseStrictInt(std::string_view text);

// The Unicode code points of a UTF-8 text; an invalid byte counts as one code point of its own value.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or stray bytes).
bool isValidUtf8(std::string_view text);
std::size_t utf8Length(std::string_view text);
// The first `count` characters of a UTF-8 text.
std::string utf8Left(std::string_view text, std::size_t count);

// Device bytes: the low 8 bits of each character's code.
std::vector<std::uint8_t> toDeviceBytes(std::string_view text);

// Splits at every occurrence of the separator; "a..b" gives "a", "", "b".
std::vector<std::string> split(std::string_view text, char separator);

} // namespace fabricor
