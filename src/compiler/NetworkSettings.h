#pragma once
// Where the device will be on the Ethernet network once image 1 is loaded: its address, mask and
// gateway, and whether it asks a DHCP server instead. Read back from the parameter block the
// compile wrote, so the update window and `fabricor-cli update` name exactly what the device gets.
#include "common/Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace fabricor {

using DottedAddress = std::array<std::uint8_t, 4>;

struct NetworkSettings {
    DottedAddress address{};
    DottedAddress mask{};
    std::optional<DottedAddress> gateway; // none: the block holds 255.255.255.255
    bool dhcp = false;                    // the cable port asks a DHCP server for its address

    bool operator==(const NetworkSettings&) const = default;
};

// Reads the settings from image 1. A block that is short or whose checksum does not hold is refused
// (the images were not written by this compile, or were damaged since).
Result<NetworkSettings> readNetworkSettings(std::span<const std::uint8_t> bank1);

// "192.168.2.205".
std::string dottedText(const DottedAddress& address);

} // namespace fabricor
