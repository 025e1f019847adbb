/*
 * Turns the ParGen document into the parameter block and the two LoRaWAN structures. ParGenReader
 * looks up children of the root by name and turns their text into strings, numbers, flags and
 * address bytes, each with a fallback, so compileParGen walks its numbered sections in order
 * without checking errors. The mode from step 5 decides which server and key fields are filled.
 * The band from step 6 is read again by the RX2 lookup and the sub-band step, so those must stay
 * after it.
 */
#include "compiler/CompileParGen.h"

#include "common/Text.h"
#include "compiler/ForwarderConf.h"

#include <optional>
#include <utility>

namespace fabricor {

using namespace layout::block;

namespace {

// Reads direct children of one root element by name; pugi's child() returns the first child with
// that name, so a repeated element counts only once.
class ParGenReader {
public:
    explicit ParGenReader(pugi::xml_node root) : m_root(root) {}

    std::optional<std::string> text(const char* name) const {
        const pugi::xml_node node = m_root.child(name);
        if (!node) {
            return std::nullopt;
        }
        return std::string(node.text().get());
    }
    // The fallback is used only when the element is absent: a present but empty element gives an
    // empty string.
    std::string textOr(const char* name, std::string_view fallback) const {
        auto value = text(name);
        return value ? std::move(*value) : std::string(fallback);
    }
    // Falls back both when the element is absent and when parseStrictInt rejects its text, so a
    // mistyped value quietly becomes the default.
    long long number(const char* name, long long fallback) const {
        const auto value = text(name);
        if (!value) {
            return fallback;
        }
        const auto parsed = parseStrictInt(*value);
        return parsed ? *parsed : fallback;
    }
    // Only the exact text "1" counts as set; "true", " 1" or an empty element are all off.
    bool flag(const char* name) const { return text(name).value_or("") == "1"; }

    // Reads prefix1 to prefix4 (e.g. "WiFi_IP1".."WiFi_IP4"); the cast keeps each value's low
    // byte, so 300 becomes 44 and -1 becomes 255, and each missing octet takes its own default.
    std::array<std::uint8_t, 4> octets(const std::string& prefix, const std::array<int, 4>& defaults) const {
        std::array<std::uint8_t, 4> out{};
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string name = prefix + std::to_string(i + 1);
            out[i] = static_cast<std::uint8_t>(number(name.c_str(), defaults[i]));
        }
        return out;
    }

    // n1 + 256*n2 + 65536*n3 + 16777216*n4, so that the four bytes lie in dotted order.
    std::uint32_t dottedWord(const std::string& prefix, const std::array<int, 4>& defaults) const {
        // Example with the defaults {192,168,0,200}: 192 + 168*256 + 0*65536 + 200*16777216 =
        // 3355486400. The shift is applied to the full 32-bit value, so a number above 255 spills
        // into the next byte instead of being cut.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string name = prefix + std::to_string(i + 1);
            sum += static_cast<std::uint32_t>(number(name.c_str(), defaults[i])) << (8 * i);
        }
        return sum;
    }

private:
    pugi::xml_node m_root;
};

// Copies at most N bytes; a shorter input leaves the rest zero and a longer one is cut.
template <std::size_t N> std::array<std::uint8_t, N> toArray(const Bytes& bytes) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N && i < bytes.size(); ++i) {
        out[i] = bytes[i];
    }
    return out;
}

long long numberOr(std::string_view text, long long fallback) {
    const auto value = parseStrictInt(text);
    return value ? *value : fallback;
}

} // namespace

// Trims, then splits at the first two dots, trimming each part. Example: "1.2.3" gives 1*4096 +
// 2*256 + 3 = 4611. The sum is kept in 64 bits and only the final cast cuts it, so "16.0.0" gives
// 65536, stored as 0.
std::uint16_t knxIdDevCode(std::string_view text) {
    const std::string t = trim(text);
    const std::size_t dot = t.find('.');
    if (dot == std::string::npos) {
        return static_cast<std::uint16_t>(numberOr(t, 4372));
    }
    const std::string a = trim(std::string_view(t).substr(0, dot));
    const std::string rest = t.substr(dot + 1);
    const std::size_t dot2 = rest.find('.');
    const std::string b = trim(std::string_view(rest).substr(0, dot2));
    // With only one dot c is left empty and goes to numberOr, which gives 20 if parseStrictInt
    // does not accept it.
    const std::string c =
        dot2 == std::string::npos ? std::string() : trim(std::string_view(rest).substr(dot2 + 1));
    const auto value = static_cast<unsigned long long>(numberOr(a, 1)) * 4096 +
                       static_cast<unsigned long long>(numberOr(b, 1)) * 256 +
                       static_cast<unsigned long long>(numberOr(c, 20));
    return static_cast<std::uint16_t>(value);
}

// The band picks the table: US915, the shared KR920/AS923 table, or EU868 for any other band
// value. The text is trimmed and upper-cased before an exact match, so " sf7bw125" gives 5 on
// EU868, while on US915 it is not listed and gives fallback.
std::uint8_t RX2_Code(std::string_view text, std::uint8_t fallback, std::uint32_t band) {
    static const std::pair<std::string_view, std::uint8_t> kUS915[] = {{"SF12BW500", 8},  {"SF11BW500", 9},
                                                                       {"SF10BW500", 10}, {"SF9BW500", 11},
                                                                       {"SF8BW500", 12},  {"SF7BW500", 13}};
    static const std::pair<std::string_view, std::uint8_t> kAsia[] = {{"SF12BW125", 0}, {"SF11BW125", 1},
                                                                      {"SF10BW125", 2}, {"SF9BW125", 3},
                                                                      {"SF8BW125", 4},  {"SF7BW125", 5}};
    static const std::pair<std::string_view, std::uint8_t> kEU868[] = {
        {"SF12BW125", 0}, {"SF11BW125", 1}, {"SF10BW125", 2}, {"SF9BW125", 3},
        {"SF8BW125", 4},  {"SF7BW125", 5},  {"SF7BW250", 6}};
    std::span<const std::pair<std::string_view, std::uint8_t>> table = kEU868;
    if (band == layout::kUS915) {
        table = kUS915;
    } else if (band == layout::kKR920 || band == layout::kAS923) {
        table = kAsia;
    }
    const std::string key = toUpperAscii(trim(text));
    for (const auto& [name, code] : table) {
        if (key == name) {
            return code;
        }
    }
    return fallback;
}

void compileParGen(pugi::xml_node root, std::string_view defaultServer, ParameterBlock& block,
                   TLoRaWAN_ParGen& parGen, TLoRaWAN_Infos& infos) {
    const ParGenReader doc(root);

    // 1. Version of the configuration.
    block.setText(kConfig_Version, kConfig_VersionSize, kConfig_VersionText);

    // 2. Host name: at most 31 characters, always followed by a zero byte.
    block.setText(kDevice_Name, kDevice_NameSize,
                  utf8Left(doc.textOr("Eth_Conn_Device_Name", ""), kDevice_NameMaxChars));

    // 3. DHCP on the cable port (bit 0) and on Wi-Fi (bit 1).
    std::uint16_t dhcp = 0;
    if (doc.flag("Eth_Conn_DHCP_Cable")) {
        dhcp |= 0x1;
    }
    if (doc.flag("Eth_Conn_DHCP_WiFi")) {
        dhcp |= 0x2;
    }
    block.set16(kDHCP_Flags, dhcp);

    // 4. DNS servers, only when enabled.
    if (doc.flag("Eth_Conn_Enable_DNS")) {
        // When DNS is disabled both fields are left as the block already held them.
        block.setAddress(kDNS_Primary, doc.octets("Eth_Conn_Primary_DNS", {8, 8, 8, 8}));
        block.setAddress(kDNS_Secondary, doc.octets("Eth_Conn_Secondary_DNS", {8, 8, 4, 4}));
    }

    // 5. Mode.
    parGen.ModeMaster = true;
    // Gateway mode stays for any text other than "END NODE" in any letter case; the text is not
    // trimmed, so "End Node " keeps gateway mode.
    if (const auto mode = doc.text("LoRaWAN_Mode"); mode && toUpperAscii(*mode) == "END NODE") {
        parGen.ModeMaster = false;
    }

    // 6. Band, compared exactly.
    const std::string band = doc.textOr("LoRaWAN_RF_Band", "");
    parGen.RF_Band = layout::kEU868;
    if (band == "US915") {
        parGen.RF_Band = layout::kUS915;
    } else if (band == "KR920") {
        parGen.RF_Band = layout::kKR920;
    } else if (band == "AS923") {
        parGen.RF_Band = layout::kAS923;
    }
    infos.RF_Band = static_cast<std::uint8_t>(parGen.RF_Band);

    // 7. Place of the diagnostic data.
    infos.position_diagnostic = static_cast<std::uint32_t>(doc.number("LoRaWAN_Diagostic_Position", 0));

    const auto networkType = doc.text("LoRaWAN_Network_Type");
    // Kept as the text "true" or "false"; Build_Forwarder_Conf compares it with "true" to set
    // lorawan_public.
    parGen.NetworkType = (networkType && toUpperAscii(trim(*networkType)) == "PUBLIC") ? "true" : "false";

    if (parGen.ModeMaster) {
        // 8. Gateway: the network server as typed.
        infos.opzioni_funzionamento = layout::lorawan::kModeGateway;
        // An empty element here gives an empty server address, not defaultServer.
        parGen.Server_Add = doc.textOr("LoRaWAN_Server_Address", defaultServer);
        parGen.Server_Port_Up = doc.textOr("LoRaWAN_Server_Port_Up", layout::kDefaultServerPort);
        parGen.Server_Port_Down = doc.textOr("LoRaWAN_Server_Port_Down", layout::kDefaultServerPort);
        parGen.KA_Interval = doc.textOr("LoRaWAN_KeepAlive_Interval", layout::kDefaultKeepAlive);
    } else {
        // 9. End node: fixed server values and the node's own identity.
        infos.opzioni_funzionamento = layout::lorawan::kModeEndNode;
        parGen.Server_Add = std::string(defaultServer);
        parGen.Server_Port_Up = std::string(layout::kDefaultServerPort);
        parGen.Server_Port_Down = std::string(layout::kDefaultServerPort);
        parGen.KA_Interval = std::string(layout::kDefaultKeepAlive);
        infos.Adaptive_DataRate = static_cast<std::uint8_t>(doc.number("LoRaWAN_Adaptive_DataRate", 0));
        // Exact, case-sensitive match: only "Confirmed" gives 1.
        infos.Transmission_Type = doc.textOr("LoRaWAN_Transmission_Type", "") == "Confirmed" ? 1 : 0;

        // All keys are zeroed first so the set the activation method does not fill stays zero
        // instead of keeping earlier values.
        parGen.JoinEUI = {};
        parGen.DevNAME = {};
        parGen.Dev_Address = {};
        parGen.NwkSKey = {};
        parGen.AppSKey = {};
        parGen.AppKey = {};
        parGen.JoinEUI = toArray<8>(hexField(doc.textOr("LoRaWAN_Join_EUI", ""), 8, HexOrder::Reversed));
        const std::string method = toUpperAscii(trim(doc.textOr("LoRaWAN_Activation_Method", "")));
        parGen.Activation_method = method == "OVER-THE-AIR ACTIVATION [OTAA]" ? 1 : 0;
        if (parGen.Activation_method == 1) {
            parGen.AppKey =
                toArray<16>(hexField(doc.textOr("LoRaWAN_Application_Key", ""), 16, HexOrder::InOrder));
        } else {
            parGen.Dev_Address =
                toArray<4>(hexField(doc.textOr("LoRaWAN_Device_Address", ""), 4, HexOrder::Reversed));
            parGen.NwkSKey =
                toArray<16>(hexField(doc.textOr("LoRaWAN_Network_Session_Key", ""), 16, HexOrder::InOrder));
            parGen.AppSKey = toArray<16>(
                hexField(doc.textOr("LoRaWAN_Application_Session_Key", ""), 16, HexOrder::InOrder));
        }
        const std::string cls = toUpperAscii(trim(doc.textOr("LoRaWAN_Class", "")));
        parGen.LoRaWAN_Class = cls == "B" ? 1 : cls == "C" ? 2 : 0;
    }

    // 10. RX2 data rate (looked up with the band) and the US915 sub-band.
    const auto rx2 = doc.text("LoRaWAN_RX2_Datarate");
    // Uses the band set in step 6, so the same text can give different codes per band; an absent
    // or unknown text gives 0.
    infos.DataRate = rx2 ? RX2_Code(*rx2, 0, parGen.RF_Band) : 0;
    const long long subBand = doc.number("LoRaWAN_Frequency_Sub_Band", 1);
    // On US915 values outside 1..8 become 1; other bands keep the number cut to a byte, so 9 stays
    // 9 there.
    infos.Freq_SubBand =
        parGen.RF_Band == layout::kUS915 ? us915SubBand(subBand) : static_cast<std::uint8_t>(subBand);

    // 11. Ethernet; the gateway only when enabled.
    // A missing octet takes the reset default's, as the communication window shows it.
    block.setAddress(
        kEthernet_IP,
        doc.octets("Ethernet_IP", {layout::kDefaultEthernetIp[0], layout::kDefaultEthernetIp[1],
                                   layout::kDefaultEthernetIp[2], layout::kDefaultEthernetIp[3]}));
    block.setAddress(kEthernet_SM, doc.octets("Ethernet_SM", {255, 255, 255, 0}));
    block.setAddress(kEthernet_GAT, doc.flag("Ethernet_EN_GAT") ? doc.octets("Ethernet_GAT", {192, 168, 0, 1})
                                                                : std::to_array(layout::kNoGateway));

    // 12. The gateway's own KNX address.
    const auto knxId = doc.text("KNX_ID_DEV");
    // 0x11C8 is used only when the element is absent; present text that does not parse takes
    // knxIdDevCode's own fallbacks instead.
    block.set16(kKNX_ID_DEV, knxId ? knxIdDevCode(*knxId) : 0x11C8);

    // 13. Wi-Fi addresses.
    const auto wifiType = doc.number("WiFi_Type", 0);
    block.set8(kWiFi_Type, static_cast<std::uint8_t>(wifiType));
    block.setAddress(kWiFi_IP, doc.octets("WiFi_IP", {192, 168, 0, 100}));
    block.setAddress(kWiFi_SM, doc.octets("WiFi_SM", {255, 255, 255, 0}));
    block.setAddress(kWiFi_GAT, doc.flag("WiFi_EN_Gateway") ? doc.octets("WiFi_GAT", {192, 168, 0, 1})
                                                            : std::to_array(layout::kNoGateway));
    block.clear(kWiFiSecondAddress, kWiFiSecondAddressSize);

    // 14. Network name and pass phrase, cut to their fields.
    block.setText(kWiFi_SSID, kWiFi_SSIDSize, doc.textOr("WiFi_SSID", ""));
    block.setText(kWiFi_PWD, kWiFi_PWDSize, doc.textOr("WiFi_PWD", ""));

    // 15. Access-point settings, only in access-point mode.
    if (wifiType == 0) {
        // The test above uses the full parsed WiFi_Type, not the stored byte, so 256 is stored as
        // 0 yet these fields are skipped and keep what the block held.
        block.set8(kWiFi_Secure_Type, static_cast<std::uint8_t>(doc.number("WiFi_Secure_Type", 0)));
        block.set8(kWiFi_EN_DHCP, static_cast<std::uint8_t>(doc.number("WiFi_EN_DHCP", 0)));
        block.set32(kWiFi_DHCP_First_IP, doc.dottedWord("WiFi_DHCP_First_IP", {192, 168, 0, 200}));
        block.set32(kWiFi_DHCP_SM, doc.dottedWord("WiFi_DHCP_SM", {255, 255, 255, 0}));
        block.set32(kWiFi_Lease_Time, static_cast<std::uint32_t>(doc.number("WiFi_Lease_Time", 86400)));
        // The block holds the document's value plus one: the default 9 is stored as 10.
        block.set8(kWiFi_Max_Client, static_cast<std::uint8_t>(doc.number("WiFi_Max_Client", 9) + 1));
        const auto channel = static_cast<std::uint8_t>(doc.number("WiFi_Channel", 1));
        block.set8(kWiFi_Channel, channel);
        // Channel 0 means automatic choice: the auto flag is set and 0 is still stored as the
        // channel.
        block.set8(kWiFi_Auto_Channel, channel == 0 ? 1 : 0);
    }
}

} // namespace fabricor
