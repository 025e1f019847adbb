#pragma once
// "LoRaWAN_Gateway.xml": the device list with its uplink and downlink rules.
//
// <LoRaWAN_Gateway><LoRaWAN_Devices_List>
//   <LoRaWAN_Device Enable=".." DeviceEUI=".." ...><LoRaWAN_Rules>
//     <LoRaWAN_UpLink_Rules><Rule .../>...</LoRaWAN_UpLink_Rules>
//     <LoRaWAN_DownLink_Rules><Rule .../>...</LoRaWAN_DownLink_Rules>
//   </LoRaWAN_Rules></LoRaWAN_Device>...
// </LoRaWAN_Devices_List></LoRaWAN_Gateway><!--SW_VERSION = 1.001-->
#include "common/DocumentLoad.h"
#include "common/Result.h"
#include "common/XmlDoc.h"
#include "lorawan/LoRaWANModel.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fabricor {

inline constexpr const char* kLoRaWANDocumentName = "LoRaWAN_Gateway.xml";

// Texts of the reading and saving problems (string table).
inline constexpr int kTextReplaceBrokenDocument = 3349; // question: replace a document not read completely?
inline constexpr int kTextDocumentUnreadable = 3350;    // followed by the parser's located reason
inline constexpr int kTextNoDevicesList = 3351;
inline constexpr int kTextDeviceAttributeMissing = 3352;   // device %d, followed by the attribute name
inline constexpr int kTextUplinkAttributeMissing = 3353;   // device %d, rule %d, followed by the name
inline constexpr int kTextDownlinkAttributeMissing = 3354; // device %d, rule %d, followed by the name
inline constexpr int kTextTooManyDevices = 3355;           // %d devices, first %d read
inline constexpr int kTextTooManyUplinkRules = 3356;       // device %d, %d rules, first %d read
inline constexpr int kTextTooManyDownlinkRules = 3357;     // device %d, %d rules, first %d read
inline constexpr int kTextSaveFailed = 3358;               // followed by the system's reason
inline constexpr int kTextDeviceListMissing = 5618;        // device %d, followed by the element name

// Reads the document into a fresh device list. Gateway mode reads every device (at most
// kLoRaDeviceCount), end-node mode only the first. In end-node mode without a document, entry 1 gets
// the placeholder Device EUI so that the node's rules are written by the next save. A document that
// is not well-formed, lacks a required attribute or holds more than the tables can show, or a device
// without "LoRaWAN_Rules" or one of its two rule lists, is reported as Broken; what was read before
// stays in the list. The `problem` of an incomplete read is one of the texts above; its message holds
// its numbers and, after a blank, the parser's located reason or the missing attribute's name in quotes.
DocumentLoad<DeviceList> readLoRaWANDocument(const std::filesystem::path& path, bool modeMaster);

// The document of a device list: every used entry in list order (end-node mode: entry 1 only), with
// its used rules; both rule lists are always present.
std::string lorawanDocumentText(const DeviceList& devices, bool modeMaster);
// The same with every entry and rule in the place the window's tables show it: an unused entry or
// rule before the last used one stays as a disabled placeholder, so device k and rule k of this text
// are rows k of the tables (the data-array map of rules not saved yet numbers them as the window does).
std::string lorawanTablesText(const DeviceList& devices, bool modeMaster);

// Writes the document atomically. With keepBackup the present file is first copied to "<file>.bak"
// (used when replacing a document that was not read completely).
Status writeLoRaWANDocument(const std::filesystem::path& path, const DeviceList& devices, bool modeMaster,
                            bool keepBackup = false);

// Path of the backup copy written by writeLoRaWANDocument with keepBackup.
std::filesystem::path lorawanBackupPath(const std::filesystem::path& path);

} // namespace fabricor
