#pragma once
// Little-endian stores and loads on an image buffer. Every access is checked against the buffer:
// a store outside it is a fault of the compiler and throws instead of writing.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fabricor {

using Bytes = std::vector<std::uint8_t>;

void store8(std::span<std::uint8_t> buffer, std::size_t offset, std::uint8_t value);
void store16(std::span<std::uint8_t> buffer, std::size_t offset, std::uint16_t value);
void store32(std::span<std::uint8_t> buffer, std::size_t offset, std::uint32_t value);
void storeFloat(std::span<std::uint8_t> buffer, std::size_t offset, float value);
void storeBytes(std::span<std::uint8_t> buffer, std::size_t offset, std::span<const std::uint8_t> bytes);
// Writes the bytes of `bytes` cut to `width` and fills the rest of the field with zeros.
void storeField(std::span<std::uint8_t> buffer, std::size_t offset, std::size_t width,
                std::span<const std::uint8_t> bytes);

std::uint8_t load8(std::span<const std::uint8_t> buffer, std::size_t offset);
std::uint16_t load16(std::span<const std::uint8_t> buffer, std::size_t offset);
std::uint32_t load32(std::span<const std::uint8_t> buffer, std::size_t offset);
float loadFloat(std::span<const std::uint8_t> buffer, std::size_t offset);

// Hexadecimal texts. The text is trimmed, then left-padded with "0" to 2*size characters; a
// longer text keeps its last 2*size characters for fields stored least significant byte first
// and its first 2*size characters for fields stored in text order. Each pair is one byte; a pair
// that is not hexadecimal gives 0.
enum class HexOrder { InOrder, Reversed };
Bytes hexField(std::string_view text, std::size_t size, HexOrder order);
// A hexadecimal text of any length: trimmed, an odd count gets a leading "0", then read in pairs.
Bytes hexBytes(std::string_view text);

} // namespace fabricor
