/*
 * Each store and load passes its offset and width through one bounds check, then moves bytes least
 * significant first, so the image is little-endian whatever the host order. The hex readers turn
 * text into byte vectors for later stores.
 */
#include "compiler/ImageBytes.h"

#include "common/Text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fabricor {

namespace {
// Compares width with the room left after offset instead of adding offset + width, so a huge
// offset cannot wrap around and pass. A zero width at offset == size passes.
void check(std::size_t size, std::size_t offset, std::size_t width) {
    if (offset > size || width > size - offset) {
        throw std::out_of_range("image access outside its buffer at offset " + std::to_string(offset));
    }
}

// Returns -1 for any character that is not an ASCII hexadecimal digit, including every non-ASCII
// code point.
int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') {
        return static_cast<int>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<int>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<int>(c - 'a' + 10);
    }
    return -1;
}

std::uint8_t hexPair(char32_t high, char32_t low) {
    const int h = hexDigit(high);
    const int l = hexDigit(low);
    return (h < 0 || l < 0) ? 0 : static_cast<std::uint8_t>(h * 16 + l);
}
} // namespace

void store8(std::span<std::uint8_t> buffer, std::size_t offset, std::uint8_t value) {
    check(buffer.size(), offset, 1);
    buffer[offset] = value;
}

void store16(std::span<std::uint8_t> buffer, std::size_t offset, std::uint16_t value) {
    check(buffer.size(), offset, 2);
    buffer[offset] = static_cast<std::uint8_t>(value);
    buffer[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void store32(std::span<std::uint8_t> buffer, std::size_t offset, std::uint32_t value) {
    check(buffer.size(), offset, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        buffer[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void storeFloat(std::span<std::uint8_t> buffer, std::size_t offset, float value) {
    // Stores the float's bit pattern as a 32-bit word, so loadFloat gives back the same bits.
    store32(buffer, offset, std::bit_cast<std::uint32_t>(value));
}

void storeBytes(std::span<std::uint8_t> buffer, std::size_t offset, std::span<const std::uint8_t> bytes) {
    check(buffer.size(), offset, bytes.size());
    if (!bytes.empty()) {
        std::memcpy(buffer.data() + offset, bytes.data(), bytes.size());
    }
}

void storeField(std::span<std::uint8_t> buffer, std::size_t offset, std::size_t width,
                std::span<const std::uint8_t> bytes) {
    // The whole field is checked before anything is written, so the zero fill below stays inside
    // the buffer.
    check(buffer.size(), offset, width);
    const std::size_t n = bytes.size() < width ? bytes.size() : width;
    storeBytes(buffer, offset, bytes.first(n));
    std::memset(buffer.data() + offset + n, 0, width - n);
}

std::uint8_t load8(std::span<const std::uint8_t> buffer, std::size_t offset) {
    check(buffer.size(), offset, 1);
    return buffer[offset];
}

std::uint16_t load16(std::span<const std::uint8_t> buffer, std::size_t offset) {
    check(buffer.size(), offset, 2);
    // Each byte is promoted to int before the shift, so the high byte is kept.
    return static_cast<std::uint16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

std::uint32_t load32(std::span<const std::uint8_t> buffer, std::size_t offset) {
    check(buffer.size(), offset, 4);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(buffer[offset + i]) << (8 * i);
    }
    return value;
}

float loadFloat(std::span<const std::uint8_t> buffer, std::size_t offset) {
    return std::bit_cast<float>(load32(buffer, offset));
}

Bytes hexField(std::string_view text, std::size_t size, HexOrder order) {
    // Decoding UTF-8 first makes a multi-byte character take one digit position, which then reads
    // as a non-hex pair.
    std::u32string digits = decodeUtf8(trim(text));
    const std::size_t width = 2 * size;
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), U'0');
    } else if (digits.size() > width) {
        // With size 2, "12345" keeps "2345" for Reversed and "1234" for InOrder, while "AB" pads
        // to "00AB".
        digits = order == HexOrder::Reversed ? digits.substr(digits.size() - width) : digits.substr(0, width);
    }
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = hexPair(digits[2 * i], digits[2 * i + 1]);
    }
    // Pairs are read in text order and the vector is then reversed: for size 2, Reversed turns
    // "2345" into 0x45, 0x23.
    if (order == HexOrder::Reversed) {
        std::reverse(out.begin(), out.end());
    }
    return out;
}

Bytes hexBytes(std::string_view text) {
    std::u32string digits = decodeUtf8(trim(text));
    // "ABC" becomes "0ABC" and gives 0x0A, 0xBC. An empty text gives an empty vector.
    if (digits.size() % 2 != 0) {
        digits.insert(0, 1, U'0');
    }
    Bytes out(digits.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = hexPair(digits[2 * i], digits[2 * i + 1]);
    }
    return out;
}

} // namespace fabricor
