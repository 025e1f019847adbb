/*
 * Builds the LoRaWAN area of image 2 from the gateway document: reads the taken devices and their
 * enabled rules, checks the size against the room left in the image, assigns device addresses and
 * writes the records. Read_LoRaWAN is the entry point: it fills the device and rule lists, builds
 * the forwarder lines, then calls layoutLoRaWANAddresses. Write_LoRaWAN puts bytes in the order
 * those addresses assume, so it needs the addresses from that call and the same forwarder bytes.
 * The device area never holds fewer than 100 records and is padded with zero records.
 * visitLoRaWANRules walks the same nodes with the same enable tests and compiles each rule for
 * inspection without storing anything.
 */
#include "compiler/LoRaWANTables.h"

#include "compiler/AttributeCursor.h"
#include "compiler/CompileTexts.h"

#include "common/Text.h"
#include "compiler/CompileParGen.h"
#include "compiler/ForwarderConf.h"
#include "compiler/ImageBytes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace fabricor {

using namespace layout::lorawan;

namespace {
// The device area is at least 100 records: 3 devices take 100 records, 150 devices take 150.
std::size_t deviceRecords(const TLoRaWAN_Infos& infos) {
    return std::max<std::size_t>(layout::kLoRaWANMinDeviceRecords, infos.Devices_List.size());
}
} // namespace

// Assigns addresses in write order. With base 0x86000 and 3 devices, DevList is 0x86024 and
// RuleList is 0x86024 + 100*96 = 0x885A4. With 2 rules, the test bytes start at 0x885D4. Each rule
// points at its own bytes, and a rule without test bytes gets the address where the next bytes
// begin. The configuration text follows the last test byte.
void layoutLoRaWANAddresses(TLoRaWAN_Infos& infos, std::uint32_t base) {
    infos.Num_Devices = static_cast<std::uint32_t>(infos.Devices_List.size());
    infos.Num_Rules = static_cast<std::uint32_t>(infos.Rules_List.size());
    infos.Address_DevList = base + static_cast<std::uint32_t>(layout::kLoRaWANHeaderSize);
    infos.Address_RuleList =
        infos.Address_DevList + static_cast<std::uint32_t>(deviceRecords(infos) * layout::kLoRaWANDeviceSize);
    std::uint32_t running =
        infos.Address_RuleList + infos.Num_Rules * static_cast<std::uint32_t>(layout::kLoRaWANRuleSize);
    for (TLoRaWAN_Rule& rule : infos.Rules_List) {
        rule.data_test_add = running;
        running += static_cast<std::uint32_t>(rule.data_test.size());
    }
    infos.Address_ConfFile = running;
}

// Counts exactly the bytes Write_LoRaWAN produces. With no devices, no rules and no forwarder
// text, this gives 36 + 100*96 = 9636.
std::size_t loRaWANAreaSize(const TLoRaWAN_Infos& infos, std::size_t forwarderBytes) {
    std::size_t size = layout::kLoRaWANHeaderSize + deviceRecords(infos) * layout::kLoRaWANDeviceSize +
                       infos.Rules_List.size() * layout::kLoRaWANRuleSize;
    for (const TLoRaWAN_Rule& rule : infos.Rules_List) {
        size += rule.data_test.size();
    }
    return size + forwarderBytes;
}

std::size_t Write_LoRaWAN(std::span<std::uint8_t> image, std::size_t position, const TLoRaWAN_Infos& infos,
                          std::span<const std::uint8_t> forwarderBytes) {
    // Header.
    const std::size_t h = position;
    // The header counts come from the list sizes. The addresses come from what
    // layoutLoRaWANAddresses stored.
    store32(image, h + kNum_Devices, static_cast<std::uint32_t>(infos.Devices_List.size()));
    store32(image, h + kNum_Rules, static_cast<std::uint32_t>(infos.Rules_List.size()));
    store32(image, h + kAddress_DevList, infos.Address_DevList);
    store32(image, h + kAddress_RuleList, infos.Address_RuleList);
    store32(image, h + kAddress_ConfFile, infos.Address_ConfFile);
    store32(image, h + kOpzioni_funzionamento, infos.opzioni_funzionamento);
    store8(image, h + kRF_Band, infos.RF_Band);
    store8(image, h + kDataRate, infos.DataRate);
    store8(image, h + kAdaptive_DataRate, infos.Adaptive_DataRate);
    store8(image, h + kTransmission_Type, infos.Transmission_Type);
    store32(image, h + kPosition_diagnostic, infos.position_diagnostic);
    store8(image, h + kFreq_SubBand, infos.Freq_SubBand);
    // Zeroes bytes 33 to 35 so the header fills its 36 bytes.
    storeField(image, h + kFreq_SubBand + 1, 3, {});
    position += layout::kLoRaWANHeaderSize;

    // Device area: every device, then zero records up to the minimum count.
    for (const TLoRaWAN_Device& d : infos.Devices_List) {
        storeBytes(image, position + kDevEUI, d.DevEUI);
        storeBytes(image, position + kJoinEUI, d.JoinEUI);
        storeBytes(image, position + kDevNAME, d.DevNAME);
        storeBytes(image, position + kNwkSKey, d.NwkSKey);
        storeBytes(image, position + kAppSKey, d.AppSKey);
        storeBytes(image, position + kAppKey, d.AppKey);
        storeBytes(image, position + kDevADDR, d.DevADDR);
        store32(image, position + kDeviceOptions, d.options);
        store32(image, position + kTimeout, d.timeout);
        store8(image, position + kDL_settings, d.DL_settings);
        // Zeroes bytes 93 to 95 so each record fills its 96 bytes.
        storeField(image, position + kDL_settings + 1, 3, {});
        position += layout::kLoRaWANDeviceSize;
    }
    // Pads with zero records up to 100. With more than 100 devices this loop writes nothing.
    for (std::size_t i = infos.Devices_List.size(); i < layout::kLoRaWANMinDeviceRecords; ++i) {
        storeField(image, position, layout::kLoRaWANDeviceSize, {});
        position += layout::kLoRaWANDeviceSize;
    }

    // Rule area.
    for (const TLoRaWAN_Rule& r : infos.Rules_List) {
        store16(image, position + kNum_device, r.num_device);
        store16(image, position + kPort, r.port);
        store16(image, position + kStart_test, r.start_test);
        store16(image, position + kLen_test, r.len_test);
        store32(image, position + kData_test_add, r.data_test_add);
        store32(image, position + kTime_poll, r.time_poll);
        store16(image, position + kByte_offset_frame, r.byte_offset_frame);
        store16(image, position + kByte_offset_memory, r.byte_offset_memory);
        store16(image, position + kNum_bytes, r.num_bytes);
        store16(image, position + kRuleOptions, r.options);
        position += layout::kLoRaWANRuleSize;
    }

    // Test values, in rule order, without separators.
    for (const TLoRaWAN_Rule& r : infos.Rules_List) {
        storeBytes(image, position, r.data_test);
        position += r.data_test.size();
    }

    // The forwarder text lands right after the last test byte, the place Address_ConfFile names.
    storeBytes(image, position, forwarderBytes);
    return position + forwarderBytes.size();
}

} // namespace fabricor

namespace fabricor {

namespace {

// Copies at most N bytes. Shorter input leaves the rest zero; longer input is cut to N.
template <std::size_t N> std::array<std::uint8_t, N> toArray(const Bytes& bytes) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N && i < bytes.size(); ++i) {
        out[i] = bytes[i];
    }
    return out;
}

// The attributes of one device or rule. The text naming it in messages ("LoRaWAN_Gateway.xml,
// device 3, uplink rule 2") is only built when a message needs it.
class Attrs {
public:
    Attrs(pugi::xml_node node, std::string where) : m_cursor(node), m_where(std::move(where)) {}
    // The rule form holds a pointer to the device's Attrs and builds its location from it on
    // demand, so the device Attrs must outlive the rule Attrs.
    Attrs(pugi::xml_node node, const Attrs& device, const char* kind, std::size_t index)
        : m_cursor(node), m_device(&device), m_kind(kind), m_index(index) {}

    std::optional<std::string_view> get(const char* name) const { return m_cursor.find(name); }
    // The returned view points into the XML document, so it stays valid only while the document
    // lives.
    std::string_view required(const char* name) const {
        const auto value = get(name);
        if (!value) {
            throw Error{where() + ": attribute \"" + name + "\" is missing"};
        }
        return *value;
    }
    // A required attribute that must read as an integer of the 16-bit field.
    std::uint16_t field16(const char* name) const {
        const std::string_view text = required(name);
        const auto value = parseStrictInt(text);
        if (!value) {
            throw Error{where() + ": attribute \"" + name + "\" is not an integer (\"" + std::string(text) +
                        "\")"};
        }
        // The range check runs after the integer check, so "abc" and "70000" get different
        // messages.
        if (*value < 0 || *value > 0xFFFF) {
            throw Error{where() + ": attribute \"" + name + "\" holds " + std::string(text) +
                        ", outside 0 to 65535"};
        }
        return static_cast<std::uint16_t>(*value);
    }
    // An attribute whose text falls back to a default when it is missing or no number; a number
    // outside the 16-bit field refuses the compile instead of being cut.
    std::uint16_t field16Or(const std::optional<std::string_view>& text, const char* name,
                            std::uint16_t fallback) const {
        if (!text) {
            return fallback;
        }
        const auto value = parseStrictInt(*text);
        if (!value) {
            return fallback;
        }
        if (*value < 0 || *value > 0xFFFF) {
            throw Error{where() + ": attribute \"" + name + "\" holds " + std::string(*text) +
                        ", outside 0 to 65535"};
        }
        return static_cast<std::uint16_t>(*value);
    }
    // A device gives its stored text, such as "LoRaWAN_Gateway.xml, device 3". A rule appends its
    // kind and its 1-based number, such as ", uplink rule 2".
    std::string where() const {
        if (m_device == nullptr) {
            return m_where;
        }
        return m_device->where() + ", " + m_kind + " " + std::to_string(m_index);
    }

private:
    AttributeCursor m_cursor;
    std::string m_where;
    const Attrs* m_device = nullptr;
    const char* m_kind = "";
    std::size_t m_index = 0;
};

// Trimmed and case-insensitive: " y " counts as yes.
bool yes(std::string_view text) {
    return toUpperAscii(trim(text)) == "Y";
}

// An absent or unreadable text gives the fallback. There is no range check, so callers cast the
// result themselves.
long long integerOr(const std::optional<std::string_view>& text, long long fallback) {
    if (!text) {
        return fallback;
    }
    const auto value = parseStrictInt(*text);
    return value ? *value : fallback;
}

TLoRaWAN_Device gatewayDevice(const Attrs& a, const TLoRaWAN_ParGen& parGen, std::uint8_t dataRate) {
    TLoRaWAN_Device d;
    // Only the exact text "C" adds 2 to the options. An absent Class, or any other text, adds
    // nothing.
    if (a.get("Class").value_or("A") == "C") {
        d.options += 2;
    }
    // The EUIs and the device address are stored in reversed byte order, while the three keys keep
    // their written order.
    d.DevEUI = toArray<8>(hexField(a.required("DeviceEUI"), 8, HexOrder::Reversed));
    d.JoinEUI = toArray<8>(hexField(a.required("JoinEUI"), 8, HexOrder::Reversed));
    const Bytes name = toDeviceBytes(a.required("DeviceName"));
    d.DevNAME = toArray<16>(name);
    // The activation text is compared after trimming and upper-casing, so differences in case are
    // accepted.
    if (toUpperAscii(trim(a.required("ActivationMethod"))) == "OVER-THE-AIR ACTIVATION [OTAA]") {
        d.options |= layout::lorawan::kOptionOtaa;
    }
    d.NwkSKey = toArray<16>(hexField(a.required("NetworkSessionKey"), 16, HexOrder::InOrder));
    d.AppSKey = toArray<16>(hexField(a.required("ApplicationSessionKey"), 16, HexOrder::InOrder));
    d.AppKey = toArray<16>(hexField(a.required("ApplicationKey"), 16, HexOrder::InOrder));
    d.DevADDR = toArray<4>(hexField(a.required("DeviceAddress"), 4, HexOrder::Reversed));
    d.timeout = static_cast<std::uint32_t>(integerOr(a.get("DiagTimeOut"), 0));
    const auto rx2 = a.get("RX2_Datarate");
    // Without RX2_Datarate the downlink setting is the area's data rate itself.
    d.DL_settings = rx2 ? RX2_Code(*rx2, dataRate, parGen.RF_Band) : dataRate;
    return d;
}

// In end-node mode the record carries the gateway's own identity from the communication parameters.
TLoRaWAN_Device endNodeDevice(const TLoRaWAN_ParGen& parGen) {
    // Every taken device gets the same record, built from the communication parameters rather than
    // from the device's own attributes.
    TLoRaWAN_Device d;
    d.options = parGen.LoRaWAN_Class;
    d.JoinEUI = parGen.JoinEUI;
    if (parGen.Activation_method == 1) {
        d.options |= layout::lorawan::kOptionOtaa;
    }
    d.NwkSKey = parGen.NwkSKey;
    d.AppSKey = parGen.AppSKey;
    d.AppKey = parGen.AppKey;
    d.DevADDR = parGen.Dev_Address;
    return d;
}

// Enable is required here, so a rule without it fails the compile, unlike KNX rows, where a
// missing Enable means enabled.
bool ruleEnabled(const Attrs& a) {
    return yes(a.required("Enable"));
}

TLoRaWAN_Rule uplinkRule(const Attrs& a, std::uint16_t device) {
    TLoRaWAN_Rule r;
    r.num_device = device;
    // Port must be present, but unreadable text gives 0xFFFF. A number above 65535 fails the
    // compile.
    r.port = a.field16Or(a.required("Port"), "Port", layout::lorawan::kNoTest);
    // A blank Start Test means the rule has no payload test: its length and value are not read
    // (whatever they hold), the rule carries "no test" and adds no test bytes.
    const auto start = a.get("StartTest");
    if (!start || trim(*start).empty()) {
        r.start_test = layout::lorawan::kNoTest;
        r.len_test = layout::lorawan::kNoTest;
    } else {
        r.start_test = a.field16Or(start, "StartTest", layout::lorawan::kNoTest);
        r.len_test = a.field16Or(a.get("LenTest"), "LenTest", layout::lorawan::kNoTest);
        const auto hex = a.get("HexTest");
        const std::string_view value = a.get("ValueTest").value_or("");
        // HexTest yes decodes ValueTest as hex bytes; otherwise ValueTest is stored as device text
        // bytes. An absent ValueTest gives no bytes either way.
        r.data_test = (hex && yes(*hex)) ? hexBytes(value) : toDeviceBytes(value);
    }
    r.byte_offset_frame = a.field16("StartBit");
    r.num_bytes = a.field16("NumberBits");
    r.byte_offset_memory = a.field16("PositionBit");
    // Uplink rules carry no trigger bits. Only downlink rules set options.
    r.options = 0;
    return r;
}

// Options start with the downlink bit, and each trigger that reads yes is ORed in: OnChange and
// OnTimer give 0x8 | 0x1 | 0x4 = 0xD. The test fields are not set here, so they keep the defaults
// of TLoRaWAN_Rule.
TLoRaWAN_Rule downlinkRule(const Attrs& a, std::uint16_t device) {
    using namespace layout::lorawan;
    TLoRaWAN_Rule r;
    r.num_device = device;
    r.options = kRuleDownlink;
    r.port = a.field16("Port");
    r.byte_offset_frame = a.field16("StartBit");
    r.num_bytes = a.field16("NumberBits");
    if (yes(a.required("OnChange"))) {
        r.options |= kRuleOnChange;
    }
    if (yes(a.required("OnCommand"))) {
        r.options |= kRuleOnCommand;
    }
    if (yes(a.required("OnTimer"))) {
        r.options |= kRuleOnTimer;
    }
    // Time is required, but unreadable text gives 0 ms.
    r.time_poll = static_cast<std::uint32_t>(integerOr(a.required("Time"), 0));
    r.byte_offset_memory = a.field16("PositionBit");
    return r;
}

} // namespace

// In end-node mode every device is taken. In gateway mode only an Enable of exactly "Y" is
// accepted, without the trimming and case folding of yes().
bool loRaWANDeviceTaken(pugi::xml_node device, bool modeMaster) {
    return !modeMaster || std::string_view(device.attribute("Enable").value()) == "Y";
}

// `position` numbers every device element, while `index` counts only taken devices and so matches
// each rule's device number in Read_LoRaWAN. Unlike Read_LoRaWAN, there are no size or
// device-count checks.
Status visitLoRaWANRules(pugi::xml_node document, bool modeMaster,
                         const std::function<void(const LoRaWANRuleVisit&)>& visit) {
    const std::string file(layout::kLoRaWANFile);
    try {
        const pugi::xml_node list = document.child("LoRaWAN_Gateway").child("LoRaWAN_Devices_List");
        std::size_t position = 0;
        std::uint16_t index = 0;
        for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element) {
                continue;
            }
            ++position;
            if (!loRaWANDeviceTaken(node, modeMaster)) {
                continue;
            }
            const std::string where = file + ", device " + std::to_string(position);
            const pugi::xml_node rules = node.child("LoRaWAN_Rules");
            // Uplink rules come before downlink rules for each device, the same order in which
            // Read_LoRaWAN appends them.
            for (const bool downlink : {false, true}) {
                std::size_t k = 0;
                const char* listName = downlink ? "LoRaWAN_DownLink_Rules" : "LoRaWAN_UpLink_Rules";
                for (pugi::xml_node rule = rules.child(listName).first_child(); rule;
                     rule = rule.next_sibling()) {
                    if (rule.type() != pugi::node_element) {
                        continue;
                    }
                    const Attrs a(rule, where + (downlink ? ", downlink rule " : ", uplink rule ") +
                                            std::to_string(++k));
                    if (!ruleEnabled(a)) {
                        continue;
                    }
                    const TLoRaWAN_Rule compiled = downlink ? downlinkRule(a, index) : uplinkRule(a, index);
                    visit(LoRaWANRuleVisit{position, k, downlink, node, rule, compiled});
                }
            }
            // Advances only for taken devices, even when a device has no enabled rule.
            ++index;
        }
    } catch (const Error& error) {
        return Status::failure(error);
    }
    return Status::success();
}

// `room` is the number of bytes left in image 2 for this area. tooLarge reports the whole image,
// adding back what is already used: with room 0x80000 - 0x6000, needed = size + 0x6000.
Status Read_LoRaWAN(pugi::xml_node document, std::uint32_t base, std::size_t room,
                    const TLoRaWAN_ParGen& parGen, TLoRaWAN_Infos& infos,
                    std::vector<std::string>& forwarderLines) {
    infos.Devices_List.clear();
    infos.Rules_List.clear();
    const std::string file(layout::kLoRaWANFile);
    const auto tooLarge = [&](std::size_t size) {
        const std::size_t needed = size + (layout::kImage2Capacity - room);
        return Status::failure(Error{
            "The LoRaWAN tables do not fit into the device: image 2 would need " + std::to_string(needed) +
                " bytes, at most " + std::to_string(layout::kImage2Capacity) + " fit",
            kTextImageTooLarge,
            {static_cast<long long>(needed), static_cast<long long>(layout::kImage2Capacity)}});
    };
    try {
        const pugi::xml_node list = document.child("LoRaWAN_Gateway").child("LoRaWAN_Devices_List");
        std::size_t position = 0;
        // The lists were just cleared, so the starting size is the header plus 100 empty records:
        // 9636 bytes.
        std::size_t size = loRaWANAreaSize(infos, 0);
        for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element) {
                continue;
            }
            ++position;
            // Devices are numbered before the taken test, so messages use the device's place in
            // the document.
            const Attrs device(node, file + ", device " + std::to_string(position));
            if (!loRaWANDeviceTaken(node, parGen.ModeMaster)) {
                continue; // skipped with its rules
            }
            // Refuses before the 65537th taken device, so each stored index fits its 16-bit rule
            // field.
            if (infos.Devices_List.size() > 0xFFFF) {
                return tooLarge(size);
            }
            const auto index = static_cast<std::uint16_t>(infos.Devices_List.size());
            // The mode decides the record's source: gateway mode reads the device's attributes,
            // and end-node mode copies the communication parameters.
            TLoRaWAN_Device d =
                parGen.ModeMaster ? gatewayDevice(device, parGen, infos.DataRate) : endNodeDevice(parGen);
            d.options |= layout::lorawan::kOptionCompiled;
            infos.Devices_List.push_back(d);
            // The first 100 devices are already counted in the starting size, so only devices past
            // 100 add a record.
            if (infos.Devices_List.size() > layout::kLoRaWANMinDeviceRecords) {
                size += layout::kLoRaWANDeviceSize;
            }

            const pugi::xml_node rules = node.child("LoRaWAN_Rules");
            std::size_t k = 0;
            for (pugi::xml_node rule = rules.child("LoRaWAN_UpLink_Rules").first_child(); rule;
                 rule = rule.next_sibling()) {
                if (rule.type() != pugi::node_element) {
                    continue;
                }
                const Attrs a(rule, device, "uplink rule", ++k);
                if (!ruleEnabled(a)) {
                    continue;
                }
                infos.Rules_List.push_back(uplinkRule(a, index));
                size += layout::kLoRaWANRuleSize + infos.Rules_List.back().data_test.size();
                // Checking after each rule stops the read as soon as the area overflows, before
                // later devices are parsed.
                if (size > room) {
                    return tooLarge(size);
                }
            }
            k = 0;
            for (pugi::xml_node rule = rules.child("LoRaWAN_DownLink_Rules").first_child(); rule;
                 rule = rule.next_sibling()) {
                if (rule.type() != pugi::node_element) {
                    continue;
                }
                const Attrs a(rule, device, "downlink rule", ++k);
                if (!ruleEnabled(a)) {
                    continue;
                }
                infos.Rules_List.push_back(downlinkRule(a, index));
                size += layout::kLoRaWANRuleSize;
                if (size > room) {
                    return tooLarge(size);
                }
            }
            // Also catches a device that adds a record past 100 but has no enabled rule.
            if (size > room) {
                return tooLarge(size);
            }
        }
    } catch (const Error& error) {
        // Only a thrown error clears the lists. The tooLarge returns leave what was read so far.
        infos.Devices_List.clear();
        infos.Rules_List.clear();
        return Status::failure(error);
    }

    // The forwarder text is known only after all devices are read. forwarderLines is filled even
    // when the final size check then fails.
    forwarderLines = Build_Forwarder_Conf(parGen, infos.Freq_SubBand);
    const std::size_t size = loRaWANAreaSize(infos, forwarderBytes(forwarderLines).size());
    if (size > room) {
        return tooLarge(size);
    }
    // Addresses are assigned only after every check passes, so Write_LoRaWAN should run only after
    // this success.
    layoutLoRaWANAddresses(infos, base);
    return Status::success();
}

} // namespace fabricor
