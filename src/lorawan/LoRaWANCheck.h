#pragma once
// Checks run on the LoRaWAN device list before "LoRaWAN_Gateway.xml" is written. They stop at the
// first failure and return it as a string-table text with its "%d" numbers: the device's table row,
// the rule's table row, then the limit or length.
#include "common/CheckFailure.h"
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

// 0 when the text, trimmed and upper-cased, has exactly `count` characters all in 0..9 / A..F;
// 1 when its length differs; 2 when a character is not hexadecimal.
int CheckStringHex(std::string_view text, long long count);

// The tables a failure of the check is in, by their element names in the document.
inline constexpr const char* kLoRaDeviceTableName = "LoRaWAN_Devices_List";
inline constexpr const char* kLoRaUplinkTableName = "LoRaWAN_UpLink_Rules";
inline constexpr const char* kLoRaDownlinkTableName = "LoRaWAN_DownLink_Rules";

// Checks every used device entry, enabled or not, in list order, with its enabled rules. In end-node
// mode only entry 1 is checked and only its rules: the node's identity belongs to the communication
// parameters. Returns the first failure, or nothing when the whole list is valid. The failure's text
// is a string-table text with its "%d" numbers: the device's table row, the rule's table row, then the
// limit or length; its place is the cell it is about: the device table's row and column, or the rule
// table's row and column with the device as `owner`.
std::optional<CheckFailure> checkLoRaWANDevices(const DeviceList& devices, bool modeMaster);

// The table of the window a failure of checkLoRaWANDevices is in.
LoRaTable loraCheckTable(const CheckFailure& failure);

} // namespace fabricor
