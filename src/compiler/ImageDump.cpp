/*
 * Turns a parameter block (bank1) and an optional image 2 (bank2) into a flat list of named
 * fields, and renders that list as text or JSON. dumpImages checks bank1's size and runs
 * dumpBlock, then dumpKnx and dumpLoRaWAN on bank2; each appends through one Dumper, so the list
 * follows that call order. Addresses stored in the image are device addresses that fileOffset
 * turns into bank2 offsets. Every out-of-range read throws std::out_of_range, which dumpImages
 * catches and returns as an Error. forwarderTextOf reads only the forwarder text and reports
 * problems as nullopt.
 */
#include "compiler/ImageDump.h"

#include "compiler/ImageBytes.h"
#include "compiler/KnxRuleTable.h"
#include "compiler/Layout.h"

#include <cstdio>
#include <stdexcept>

namespace fabricor {

namespace {

// Appends each field to the caller's vector in call order, and that order is the order of the text
// and JSON output. It holds a reference, so the vector must outlive it.
class Dumper {
public:
    explicit Dumper(std::vector<DumpField>& out) : m_out(out) {}

    void dec(std::string name, std::uint64_t value) {
        m_out.push_back({std::move(name), DumpField::Kind::Decimal, value, {}, 0});
    }
    void hex(std::string name, std::uint64_t value, int digits) {
        m_out.push_back({std::move(name), DumpField::Kind::Hex, value, {}, digits});
    }
    void text(std::string name, std::string value) {
        m_out.push_back({std::move(name), DumpField::Kind::Text, 0, std::move(value), 0});
    }

private:
    std::vector<DumpField>& m_out;
};

// Four consecutive bytes in stored order as dotted decimal; each load8 is bounds checked.
std::string ipText(std::span<const std::uint8_t> b, std::size_t at) {
    return std::to_string(load8(b, at)) + "." + std::to_string(load8(b, at + 1)) + "." +
           std::to_string(load8(b, at + 2)) + "." + std::to_string(load8(b, at + 3));
}

std::string hexText(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
    // Checked here because the loop indexes b directly; comparing n with the room left avoids
    // wrapping at + n. An n of zero gives an empty string.
    if (at > b.size() || n > b.size() - at) {
        throw std::out_of_range("image ends at offset " + std::to_string(b.size()));
    }
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += kDigits[b[at + i] >> 4];
        out += kDigits[b[at + i] & 0xF];
    }
    return out;
}

// The bytes of a zero-padded text field up to its first zero.
std::string fieldText(std::span<const std::uint8_t> b, std::size_t at, std::size_t width) {
    std::string out;
    // load8 checks each byte, so a field running past the buffer throws. A field with no zero
    // yields all width bytes.
    for (std::size_t i = 0; i < width && load8(b, at + i) != 0; ++i) {
        out += static_cast<char>(b[at + i]);
    }
    return out;
}

std::string floatText(float value) {
    char buf[64];
    // Nine significant digits are enough to tell any two floats apart, so the printed value reads
    // back as the same float.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
}

void dumpBlock(Dumper& d, std::span<const std::uint8_t> b) {
    using namespace layout::block;
    const std::string p = "bank1.";
    d.dec(p + "Field_0x000", load32(b, kWord000));
    d.dec(p + "Field_0x004", load32(b, kWord004));
    d.dec(p + "Field_0x008", load32(b, kWord008));
    d.dec(p + "Field_0x00C", load32(b, kWord00C));
    d.text(p + "Ethernet_IP", ipText(b, kEthernet_IP));
    d.text(p + "Ethernet_SM", ipText(b, kEthernet_SM));
    d.text(p + "Ethernet_GAT", ipText(b, kEthernet_GAT));
    d.dec(p + "Field_0x034", load16(b, kPort034));
    d.dec(p + "Field_0x036", load16(b, kPort036));
    d.dec(p + "Field_0x038", load16(b, kPort038));
    d.dec(p + "Field_0x190", load32(b, kBaud190));
    d.text(p + "Field_0x1B4", hexText(b, kEights, kEightsCount));
    d.hex(p + "Field_0x1BC", load32(b, kTableAddress1BC), 5);
    d.hex(p + "KNX_Table_Address", load32(b, kKNX_Table_Address), 5);
    d.dec(p + "Field_0x1C4", load32(b, kCount1C4));
    d.dec(p + "KNX_Rule_Count", load32(b, kKNX_Rule_Count));
    d.dec(p + "KNXnet_Port", load16(b, kKNXnet_Port));
    d.hex(p + "KNX_ID_DEV", load16(b, kKNX_ID_DEV), 4);
    d.dec(p + "Field_0x1D4", load16(b, kPort1D4));
    d.dec(p + "Field_0x1D6", load16(b, kPort1D6));
    d.dec(p + "Field_0x1D8", load16(b, kPort1D8));
    d.text(p + "WiFi_SSID", fieldText(b, kWiFi_SSID, kWiFi_SSIDSize));
    d.text(p + "WiFi_PWD", fieldText(b, kWiFi_PWD, kWiFi_PWDSize));
    d.hex(p + "DHCP_Flags", load16(b, kDHCP_Flags), 4);
    d.dec(p + "WiFi_EN_DHCP", load8(b, kWiFi_EN_DHCP));
    d.dec(p + "WiFi_Secure_Type", load8(b, kWiFi_Secure_Type));
    d.text(p + "WiFi_DHCP_First_IP", ipText(b, kWiFi_DHCP_First_IP));
    d.text(p + "WiFi_DHCP_SM", ipText(b, kWiFi_DHCP_SM));
    d.dec(p + "WiFi_Lease_Time", load32(b, kWiFi_Lease_Time));
    d.dec(p + "WiFi_Max_Client", load8(b, kWiFi_Max_Client));
    d.dec(p + "WiFi_Type", load8(b, kWiFi_Type));
    d.dec(p + "WiFi_Channel", load8(b, kWiFi_Channel));
    d.dec(p + "WiFi_Auto_Channel", load8(b, kWiFi_Auto_Channel));
    d.text(p + "WiFi_IP", ipText(b, kWiFi_IP));
    d.text(p + "WiFi_SM", ipText(b, kWiFi_SM));
    d.text(p + "WiFi_GAT", ipText(b, kWiFi_GAT));
    d.text(p + "Device_Name", fieldText(b, kDevice_Name, kDevice_NameSize));
    d.text(p + "DNS_Secondary", ipText(b, kDNS_Secondary));
    d.text(p + "DNS_Primary", ipText(b, kDNS_Primary));
    d.text(p + "Config_Version", fieldText(b, kConfig_Version, kConfig_VersionSize));
    d.hex(p + "LoRaWAN_Address", load32(b, kLoRaWAN_Address), 5);
    d.dec(p + "Checksum", load32(b, kChecksum));
    // Every byte the layout leaves at zero: report any that is not.
    std::vector<bool> named(layout::kBlockSize, false);
    // Half-open ranges [from, to) that count as named; a non-zero byte outside all of them raises
    // NonZeroReservedBytes.
    const std::pair<std::size_t, std::size_t> kNamed[] = {
        {0x000, 0x010}, {0x028, 0x03A}, {0x190, 0x194}, {0x1B4, 0x1DA}, {0x47C, 0x4DC}, {0x4E8, 0x514},
        {0x514, 0x534}, {0x53C, 0x540}, {0x58C, 0x590}, {0x66C, 0x678}, {0x7FC, 0x800}};
    for (const auto& [from, to] : kNamed) {
        for (std::size_t i = from; i < to; ++i) {
            named[i] = true;
        }
    }
    std::size_t stray = 0;
    for (std::size_t i = 0; i < layout::kBlockSize; ++i) {
        stray += (!named[i] && b[i] != 0) ? 1 : 0;
    }
    d.dec(p + "NonZeroReservedBytes", stray);
    // The checksum is the 32-bit sum of every byte before the checksum field, wrapping on
    // overflow. ChecksumValid only compares it with the stored word.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kChecksum; ++i) {
        sum += b[i];
    }
    d.text(p + "ChecksumValid", sum == load32(b, kChecksum) ? "yes" : "no");
}

void dumpKnx(Dumper& d, std::span<const std::uint8_t> b, std::uint32_t count) {
    // Every slot below count is shown. Slots past count are shown only when they differ from a
    // default-constructed entry, so leftovers beyond the used rules stay visible.
    const KnxRuleEntry unused{};
    for (std::size_t i = 0; i < layout::kKnxRuleCount; ++i) {
        const KnxRuleEntry e = readKnxEntry(b, layout::kKnxTableOffset + i * layout::kKnxRuleSize);
        if (i >= count && e == unused) {
            continue;
        }
        const std::string p = "knx[" + std::to_string(i) + "].";
        d.dec(p + "Poll_Time", e.Poll_Time);
        d.dec(p + "TimeOut", e.TimeOut);
        d.dec(p + "Priority", e.Priority);
        d.dec(p + "Length", e.Length);
        d.hex(p + "Flags", e.Flags, 4);
        d.dec(p + "APCI", e.APCI);
        d.hex(p + "Source_Address", e.Source_Address, 4);
        d.hex(p + "Destination_Address", e.Destination_Address, 4);
        d.dec(p + "Position", e.Position);
        d.text(p + "Multiplication_Factor", floatText(e.Multiplication_Factor));
    }
}

// Subtracting the image 2 base gives the bank2 offset: base + 0x40 maps to offset 0x40. An address
// below the base throws, and dumpImages reports that as an incomplete bank2.
std::size_t fileOffset(std::uint32_t deviceAddress, const char* what) {
    if (deviceAddress < layout::kImage2DeviceAddress) {
        throw std::out_of_range(std::string(what) + " points before image 2");
    }
    return deviceAddress - layout::kImage2DeviceAddress;
}

void dumpLoRaWAN(Dumper& d, std::span<const std::uint8_t> b) {
    using namespace layout::lorawan;
    const std::size_t h = layout::kLoRaWANOffset;
    const std::string p = "lorawan.";
    const std::uint32_t devices = load32(b, h + kNum_Devices);
    const std::uint32_t rules = load32(b, h + kNum_Rules);
    const std::uint32_t devList = load32(b, h + kAddress_DevList);
    const std::uint32_t ruleList = load32(b, h + kAddress_RuleList);
    const std::uint32_t confFile = load32(b, h + kAddress_ConfFile);
    d.dec(p + "Num_Devices", devices);
    d.dec(p + "Num_Rules", rules);
    d.hex(p + "Address_DevList", devList, 5);
    d.hex(p + "Address_RuleList", ruleList, 5);
    d.hex(p + "Address_ConfFile", confFile, 5);
    d.hex(p + "opzioni_funzionamento", load32(b, h + kOpzioni_funzionamento), 4);
    d.dec(p + "RF_Band", load8(b, h + kRF_Band));
    d.dec(p + "DataRate", load8(b, h + kDataRate));
    d.dec(p + "Adaptive_DataRate", load8(b, h + kAdaptive_DataRate));
    d.dec(p + "Transmission_Type", load8(b, h + kTransmission_Type));
    d.dec(p + "position_diagnostic", load32(b, h + kPosition_diagnostic));
    d.dec(p + "Freq_SubBand", load8(b, h + kFreq_SubBand));

    // Devices sit back to back from Address_DevList, one every kLoRaWANDeviceSize bytes, and any
    // read past bank2 throws.
    std::size_t at = fileOffset(devList, "Address_DevList");
    for (std::uint32_t i = 0; i < devices; ++i, at += layout::kLoRaWANDeviceSize) {
        const std::string q = "device[" + std::to_string(i) + "].";
        // EUIs and the device address are stored least significant byte first: show them as read.
        std::string eui;
        // Prepending each byte puts the last stored byte first, so stored bytes 01 02 03 print as
        // "030201" without spaces. The keys below keep stored order and are separated by spaces.
        for (std::size_t k = 0; k < kEuiSize; ++k) {
            eui = hexText(b, at + kDevEUI + k, 1) + eui;
        }
        std::string join;
        for (std::size_t k = 0; k < kEuiSize; ++k) {
            join = hexText(b, at + kJoinEUI + k, 1) + join;
        }
        std::string addr;
        for (std::size_t k = 0; k < kAddrSize; ++k) {
            addr = hexText(b, at + kDevADDR + k, 1) + addr;
        }
        d.text(q + "DevEUI", eui);
        d.text(q + "JoinEUI", join);
        d.text(q + "DevNAME", fieldText(b, at + kDevNAME, kNameSize));
        d.text(q + "NwkSKey", hexText(b, at + kNwkSKey, kKeySize));
        d.text(q + "AppSKey", hexText(b, at + kAppSKey, kKeySize));
        d.text(q + "AppKey", hexText(b, at + kAppKey, kKeySize));
        d.text(q + "DevADDR", addr);
        d.hex(q + "options", load32(b, at + kDeviceOptions), 3);
        d.dec(q + "timeout", load32(b, at + kTimeout));
        d.dec(q + "DL_settings", load8(b, at + kDL_settings));
    }

    at = fileOffset(ruleList, "Address_RuleList");
    for (std::uint32_t i = 0; i < rules; ++i, at += layout::kLoRaWANRuleSize) {
        const std::string q = "rule[" + std::to_string(i) + "].";
        const std::uint16_t options = load16(b, at + kRuleOptions);
        const std::uint32_t testAdd = load32(b, at + kData_test_add);
        d.dec(q + "num_device", load16(b, at + kNum_device));
        d.dec(q + "port", load16(b, at + kPort));
        d.hex(q + "start_test", load16(b, at + kStart_test), 4);
        d.hex(q + "len_test", load16(b, at + kLen_test), 4);
        d.hex(q + "data_test_add", testAdd, 5);
        d.dec(q + "time_poll", load32(b, at + kTime_poll));
        d.dec(q + "byte_offset_frame", load16(b, at + kByte_offset_frame));
        d.dec(q + "byte_offset_memory", load16(b, at + kByte_offset_memory));
        d.dec(q + "num_bytes", load16(b, at + kNum_bytes));
        d.hex(q + "options", options, 1);
        // The test value runs from its address to the next rule's (or the forwarder text).
        const std::uint32_t next =
            i + 1 < rules ? load32(b, at + layout::kLoRaWANRuleSize + kData_test_add) : confFile;
        // Example: data_test_add at base + 0x200 and the next at base + 0x208 give an eight-byte
        // data_test. A next address below this one throws instead of giving a wrapped length.
        if (next < testAdd) {
            throw std::out_of_range("test values of rule " + std::to_string(i) + " are out of order");
        }
        d.text(q + "data_test", hexText(b, fileOffset(testAdd, "data_test_add"), next - testAdd));
    }

    const std::size_t text = fileOffset(confFile, "Address_ConfFile");
    // A text offset equal to b.size() is allowed and gives an empty text of zero bytes that is not
    // zero-terminated.
    if (text > b.size()) {
        throw std::out_of_range("Address_ConfFile points past the end of image 2");
    }
    std::string forwarder;
    std::size_t i = text;
    while (i < b.size() && b[i] != 0) {
        forwarder += static_cast<char>(b[i++]);
    }
    d.text("forwarder", forwarder);
    // Bytes counts the terminating zero when one is found: "ab" followed by 0 gives 3 and "yes".
    // Text running to the end of bank2 gives its own length and "no".
    d.dec("forwarder.Bytes", i < b.size() ? i - text + 1 : i - text);
    d.text("forwarder.ZeroTerminated", i < b.size() ? "yes" : "no");
    d.dec("bank2.Length", b.size());
}

} // namespace

Result<std::vector<DumpField>> dumpImages(std::span<const std::uint8_t> bank1,
                                          std::span<const std::uint8_t> bank2, bool haveBank2) {
    // bank1 must be exactly one parameter block, because dumpBlock reads fixed offsets and counts
    // reserved bytes over kBlockSize.
    if (bank1.size() != layout::kBlockSize) {
        return Error{"bank1 holds " + std::to_string(bank1.size()) + " bytes; a parameter block has " +
                     std::to_string(layout::kBlockSize)};
    }
    std::vector<DumpField> fields;
    Dumper d(fields);
    dumpBlock(d, bank1);
    // Without bank2 the result holds only the bank1 fields.
    if (!haveBank2) {
        return fields;
    }
    try {
        // The KNX rule count comes from bank1. Any bounds failure while walking bank2 becomes one
        // Error, and the fields gathered so far are dropped with it.
        dumpKnx(d, bank2, load32(bank1, layout::block::kKNX_Rule_Count));
        dumpLoRaWAN(d, bank2);
    } catch (const std::out_of_range& e) {
        return Error{std::string("bank2 is not a complete image: ") + e.what()};
    }
    return fields;
}

// Reads the forwarder text the way dumpLoRaWAN does, without the device and rule lists. A bank2
// too short for the LoRaWAN header, or an address outside bank2, gives nullopt instead of
// throwing.
std::optional<std::string> forwarderTextOf(std::span<const std::uint8_t> bank2) {
    using namespace layout;
    if (bank2.size() < kLoRaWANOffset + kLoRaWANHeaderSize) {
        return std::nullopt;
    }
    const std::uint32_t address = load32(bank2, kLoRaWANOffset + lorawan::kAddress_ConfFile);
    // The subtraction happens only after the base check, so it cannot wrap. An address exactly at
    // the end gives an empty text.
    if (address < kImage2DeviceAddress || address - kImage2DeviceAddress > bank2.size()) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t i = address - kImage2DeviceAddress; i < bank2.size() && bank2[i] != 0; ++i) {
        text += static_cast<char>(bank2[i]);
    }
    return text;
}

// Writes one "name = value" line per field.
std::string dumpAsText(const std::vector<DumpField>& fields) {
    std::string out;
    for (const DumpField& f : fields) {
        out += f.name;
        out += " = ";
        switch (f.kind) {
        case DumpField::Kind::Decimal:
            out += std::to_string(f.number);
            break;
        case DumpField::Kind::Hex: {
            char buf[32];
            // The digit count is a minimum width: 0x1F with 4 digits prints 0x001F, and a wider
            // value prints in full.
            std::snprintf(buf, sizeof buf, "0x%0*llX", f.hexDigits,
                          static_cast<unsigned long long>(f.number));
            out += buf;
            break;
        }
        case DumpField::Kind::Text:
            // Multi-line text sits between "<<" and ">>" lines, with a line feed added before ">>"
            // only when the text lacks a final one.
            if (f.text.find('\n') != std::string::npos) {
                out += "<<\n" + f.text + (f.text.ends_with('\n') ? "" : "\n") + ">>";
            } else {
                out += f.text;
            }
            break;
        }
        out += '\n';
    }
    return out;
}

std::string jsonQuoteBytes(std::string_view bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                // Six characters plus the terminator fit the eight-byte buffer, since c is below
                // 0x100.
                std::snprintf(buf, sizeof buf, "\\u%04X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Decimal and Hex fields are both written as plain JSON numbers, so hexDigits has no effect here.
// A comma follows every member but the last.
std::string dumpAsJson(const std::vector<DumpField>& fields) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const DumpField& f = fields[i];
        out += "  " + jsonQuoteBytes(f.name) + ": ";
        out += f.kind == DumpField::Kind::Text ? jsonQuoteBytes(f.text) : std::to_string(f.number);
        out += i + 1 < fields.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

} // namespace fabricor
