#pragma once
// Checks run on the LoRaWAN device list before "LoRaWAN_Gateway.xml" is written. They stop at the
// first failure and return it as a string-table text with its "%d" numbers: the device's table row,
// the rule's table row, then the limit or length.
#include "lorawan/LoRaWANModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

inline constexpr int kLoRaDataArraySize = 1536; // bytes of the gateway's internal data array
inline constexpr long long kLoRaMaxStartByte = 500;
inline constexpr long long kLoRaMaxPort = 65535;
inline constexpr long long kLoRaMaxTimer = 100000000;
inline constexpr long long kLoRaMaxDiagTimeOut = 4294967295LL;

struct LoRaWANMessage {
    int index = 0;
    std::vector<long long> args;
    // The text from the string table with its numbers filled in.
    std::string text() const;
    bool operator==(const LoRaWANMessage&) const = default;
};

// 0 when the text, trimmed and upper-cased, has exactly `count` characters all in 0..9 / A..F;
// 1 when its length differs; 2 when a character is not hexadecimal.
int CheckStringHex(std::string_view text, long long count);

// Checks every used device entry, enabled or not, in list order, with its enabled rules. In end-node
// mode only entry 1 is checked and only its rules: the node's identity belongs to the communication
// parameters. Returns the first failure, or nothing when the whole list is valid.
std::optional<LoRaWANMessage> Check_Data(const DeviceList& devices, bool modeMaster);

// Where a failure of the check points: its table, the device (from 1), the row in that table (the
// device's row, or the rule's row) and the column.
struct LoRaCheckPlace {
    LoRaTable table = LoRaTable::Devices;
    int device = 1;
    int row = 1;
    int column = 1;
    bool operator==(const LoRaCheckPlace&) const = default;
};
LoRaCheckPlace loraCheckPlace(const LoRaWANMessage& message);

} // namespace fabricor
