/*
 * Keeps the 2048 block bytes in m_bytes. Block_Reset zeroes them and writes the fixed defaults.
 * The setters then store numbers, addresses and texts at layout offsets, and Block_Emit seals the
 * block with its checksum and copies it into an image. The checksum is only computed in
 * Block_Emit, so a set after an emit leaves the stored sum stale until the next emit.
 */
#include "compiler/ParameterBlock.h"

#include "common/Text.h"
#include "compiler/ImageBytes.h"

#include <algorithm>

namespace fabricor {

using namespace layout::block;

// Zeroing comes first so that every field without a listed default reads zero in the emitted
// block.
void ParameterBlock::Block_Reset() {
    m_bytes.fill(0);
    set32(kWord000, kWord000Default);
    set32(kWord004, kWord004Default);
    set32(kWord00C, kWord00CDefault);
    setAddress(kEthernet_IP, std::to_array(layout::kDefaultEthernetIp));
    setAddress(kEthernet_SM, std::to_array(layout::kDefaultEthernetSm));
    setAddress(kEthernet_GAT, std::to_array(layout::kNoGateway));
    set16(kPort034, kPort034Default);
    set16(kPort036, kPort036Default);
    set16(kPort038, kPort038Default);
    std::fill_n(m_bytes.begin() + kEights, kEightsCount, kEightsValue);
}

std::uint32_t ParameterBlock::computeChecksum() const {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kChecksum; ++i) {
        sum += m_bytes[i];
    }
    return sum;
}

std::size_t ParameterBlock::Block_Emit(std::span<std::uint8_t> image, std::size_t position) {
    // The checksum field lies past the summed range (bytes before kChecksum), so writing it does
    // not change the sum; readNetworkSettings recomputes the same sum to accept image 1.
    set32(kChecksum, computeChecksum());
    storeBytes(image, position, m_bytes);
    return position + m_bytes.size();
}

void ParameterBlock::set8(std::size_t offset, std::uint8_t value) {
    store8(m_bytes, offset, value);
}
void ParameterBlock::set16(std::size_t offset, std::uint16_t value) {
    store16(m_bytes, offset, value);
}
void ParameterBlock::set32(std::size_t offset, std::uint32_t value) {
    store32(m_bytes, offset, value);
}

void ParameterBlock::setAddress(std::size_t offset, const std::array<std::uint8_t, 4>& dotted) {
    storeBytes(m_bytes, offset, dotted);
}

void ParameterBlock::setText(std::size_t offset, std::size_t width, std::string_view text) {
    storeField(m_bytes, offset, width, toDeviceBytes(text));
}

// Passing an empty value lets storeField's zero fill clear all `width` bytes.
void ParameterBlock::clear(std::size_t offset, std::size_t width) {
    storeField(m_bytes, offset, width, {});
}

} // namespace fabricor
