#pragma once
// Decodes the two images back into named fields, for inspection (fabricor-cli dump) and tests.
#include "common/Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace fabricor {

struct DumpField {
    enum class Kind { Decimal, Hex, Text };
    std::string name; // dotted path, such as "knx[3].Destination_Address"
    Kind kind = Kind::Decimal;
    std::uint64_t number = 0; // Decimal and Hex
    std::string text;         // Text: addresses, byte strings, floats, the forwarder text
    int hexDigits = 0;        // Hex: digits to print
};

// Decodes image 1 (must be 2048 bytes) and, when given, image 2. A truncated or inconsistent
// image 2 gives an error naming where it ends.
Result<std::vector<DumpField>> dumpImages(std::span<const std::uint8_t> bank1,
                                          std::span<const std::uint8_t> bank2, bool haveBank2);

// The packet-forwarder text of image 2 (from the header's address up to its zero byte), or
// nothing when image 2 is too short to hold it.
std::optional<std::string> forwarderTextOf(std::span<const std::uint8_t> bank2);

// "name = value" lines.
std::string dumpAsText(const std::vector<DumpField>& fields);
// One JSON object, one member per field, in order.
std::string dumpAsJson(const std::vector<DumpField>& fields);

// A JSON string literal for a text of bytes (each byte one character U+0000..U+00FF).
std::string jsonQuoteBytes(std::string_view bytes);

} // namespace fabricor
