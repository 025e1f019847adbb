/*
 * Decodes the Ethernet settings from the parameter block at the start of image 1.
 * readNetworkSettings first checks the block's length and its byte-sum checksum, then copies the
 * address, mask and gateway bytes and reads the DHCP flag. dottedText renders an address for
 * display.
 */
#include "compiler/NetworkSettings.h"

#include "compiler/ImageBytes.h"
#include "compiler/Layout.h"

#include <algorithm>

namespace fabricor {

namespace {

// Copies the four bytes at `offset`; the caller has already checked that the block is at least
// kBlockSize long, so the layout offsets stay in range.
DottedAddress addressAt(std::span<const std::uint8_t> block, std::size_t offset) {
    DottedAddress out{};
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return out;
}

} // namespace

Result<NetworkSettings> readNetworkSettings(std::span<const std::uint8_t> bank1) {
    using namespace layout::block;
    if (bank1.size() < layout::kBlockSize) {
        return Error{"image 1 holds " + std::to_string(bank1.size()) + " bytes, the parameter block " +
                     std::to_string(layout::kBlockSize)};
    }
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kChecksum; ++i) {
        sum += bank1[i];
    }
    // This is the same sum ParameterBlock stores: every byte before the checksum field, wrapping
    // modulo 2^32 in the uint32.
    if (sum != load32(bank1, kChecksum)) {
        return Error{"the checksum of the parameter block in image 1 does not hold"};
    }
    NetworkSettings settings;
    settings.address = addressAt(bank1, kEthernet_IP);
    settings.mask = addressAt(bank1, kEthernet_SM);
    const DottedAddress gateway = addressAt(bank1, kEthernet_GAT);
    // The no-gateway pattern leaves `gateway` empty rather than holding that address.
    if (!std::equal(gateway.begin(), gateway.end(), std::begin(layout::kNoGateway))) {
        settings.gateway = gateway;
    }
    settings.dhcp = (load16(bank1, kDHCP_Flags) & 0x1) != 0; // bit 0: the cable port
    return settings;
}

std::string dottedText(const DottedAddress& address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
           "." + std::to_string(address[3]);
}

} // namespace fabricor
