#pragma once
// The gateway's parameter block: a fixed 2048-byte record of general parameters, closed by a
// byte-sum checksum. Every compile starts from the reset defaults.
#include "compiler/Layout.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace fabricor {

class ParameterBlock {
public:
    ParameterBlock() { Block_Reset(); }

    // All bytes zero, then the non-zero defaults.
    void Block_Reset();
    // Stores the checksum at its place and copies the 2048 bytes into `image` at `position`;
    // returns the position after the block.
    std::size_t Block_Emit(std::span<std::uint8_t> image, std::size_t position);

    // Sum of the bytes 0x000..0x7FB, modulo 2^32.
    std::uint32_t computeChecksum() const;

    std::span<std::uint8_t> bytes() { return m_bytes; }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

    void set8(std::size_t offset, std::uint8_t value);
    void set16(std::size_t offset, std::uint16_t value);
    void set32(std::size_t offset, std::uint32_t value);
    void setAddress(std::size_t offset, const std::array<std::uint8_t, 4>& dotted);
    // The text as device bytes, cut to `width`, zero-filled.
    void setText(std::size_t offset, std::size_t width, std::string_view text);
    void clear(std::size_t offset, std::size_t width);

private:
    std::array<std::uint8_t, layout::kBlockSize> m_bytes{};
};

} // namespace fabricor
