#pragma once
// The LoRaWAN area of image 2: a 36-byte header, at least 100 device records of 96 bytes, the
// rule records of 24 bytes, the uplink test values, and the packet-forwarder text.
#include "common/Result.h"
#include "compiler/LoRaWANTypes.h"

#include <cstdint>
#include <functional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <vector>

namespace fabricor {

// Reads the devices and rules of "LoRaWAN_Gateway.xml" (`document` is the loaded document; empty:
// absent) into `infos`, builds the packet-forwarder text, checks that the whole area fits into
// `room` bytes and lays out the addresses from `base`. Fails on a missing required attribute, a
// rule number that is not an integer or does not fit its field, or an area larger than `room`.
Status Read_LoRaWAN(pugi::xml_node document, std::uint32_t base, std::size_t room,
                    const TLoRaWAN_ParGen& parGen, TLoRaWAN_Infos& infos,
                    std::vector<std::string>& forwarderLines);

// One enabled rule as the compile reads it: the numbers of its device and of the rule in its list
// (every element counts, from 1), the elements, and the rule record the device will hold.
struct LoRaWANRuleVisit {
    std::size_t device = 0;
    std::size_t rule = 0;
    bool downlink = false;
    pugi::xml_node deviceNode;
    pugi::xml_node ruleNode;
    const TLoRaWAN_Rule& compiled;
};

// The compile's enable tests: a device is taken when its "Enable" is exactly "Y" (in end-node mode
// whatever it holds); a rule of a taken device when its "Enable", trimmed and upper-cased, is "Y".
bool loRaWANDeviceTaken(pugi::xml_node device, bool modeMaster);

// Calls `visit` for every enabled rule of every taken device, in the order of the rule list
// (each device's uplink rules, then its downlink rules). Fails like Read_LoRaWAN on a rule it
// cannot read; device identities and sizes are not checked.
Status visitLoRaWANRules(pugi::xml_node document, bool modeMaster,
                         const std::function<void(const LoRaWANRuleVisit&)>& visit);

// Computes the device addresses of every part from `base` (the device address of the header):
// device list, rule list, each rule's test value and the forwarder text.
void layoutLoRaWANAddresses(TLoRaWAN_Infos& infos, std::uint32_t base);

// Number of bytes Write_LoRaWAN writes for these tables and this forwarder text.
std::size_t loRaWANAreaSize(const TLoRaWAN_Infos& infos, std::size_t forwarderBytes);

// Writes header, device area, rule area, test values and the forwarder bytes at `position`;
// returns the position after the last byte.
std::size_t Write_LoRaWAN(std::span<std::uint8_t> image, std::size_t position, const TLoRaWAN_Infos& infos,
                          std::span<const std::uint8_t> forwarderBytes);

} // namespace fabricor
