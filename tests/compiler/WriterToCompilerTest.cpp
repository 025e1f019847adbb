// The documents as the editors' own writers produce them, compiled: every value a window writes
// must reach the image where the device expects it. One table per document; each case changes one
// value of a valid document and names the bytes it must produce.
#include "CompilerTestSupport.h"
#include "lorawan/LoRaWANDocument.h"
#include "pargen/ParGenDocument.h"

#include <functional>

using namespace fabricor;
using namespace fabricor::test;

namespace {

namespace blk = layout::block;
namespace lw = layout::lorawan;
using F = ParGenField;

// Low byte first, the order the image uses for 16-bit fields: le16(0x1203) gives {0x03, 0x12}.
Bytes le16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
// The same for 32 bits: le32(3600) gives {0x10, 0x0E, 0, 0}.
Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
// A fixed-width text field: the bytes of s followed by zeros; a longer s is cut to width.
Bytes text(std::string_view s, std::size_t width) {
    Bytes out(s.begin(), s.end());
    out.resize(width, 0);
    return out;
}
// Turns pairs of hex digits into bytes in text order, so a 32-digit key gives 16 bytes. A lone
// last digit is dropped, and std::stoi with base 16 throws std::invalid_argument for a pair that
// does not start with a hex digit.
Bytes hexText(std::string_view s) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Where a case looks.
enum class Area {
    Block,     // image 1
    Header,    // the LoRaWAN header in image 2
    Device,    // the first device record
    Uplink,    // the first rule record (the test device's uplink rule)
    Downlink,  // the second rule record (its downlink rule)
    TestValues // the test-value area behind the rule records
};

// Block slices bank1 directly. Every other area slices bank2 from a base: Header starts at
// kLoRaWANOffset, and the remaining bases come from pointer words in the header.
Bytes areaBytes(const Images& images, Area area, std::size_t offset, std::size_t size) {
    if (area == Area::Block) {
        return slice(images.bank1, offset, size);
    }
    const std::size_t header = layout::kLoRaWANOffset;
    // The header's pointer words hold device addresses, not image offsets; subtracting
    // kImage2DeviceAddress turns one into a bank2 index, which expects each stored address to be
    // at or above that base.
    const auto at = [&](std::uint32_t deviceAddress) { return deviceAddress - layout::kImage2DeviceAddress; };
    std::size_t base = header;
    switch (area) {
    case Area::Device:
        base = at(load32(images.bank2, header + lw::kAddress_DevList));
        break;
    case Area::Uplink:
    case Area::Downlink:
        // Rule records are fixed-size and in list order, so Downlink is exactly one
        // kLoRaWANRuleSize past Uplink, as the tested device's two rules are laid out.
        base = at(load32(images.bank2, header + lw::kAddress_RuleList)) +
               (area == Area::Downlink ? layout::kLoRaWANRuleSize : 0);
        break;
    case Area::TestValues:
        // Test values start after the last rule record: with 2 rules, that is the rule list plus 2
        // × kLoRaWANRuleSize.
        base = at(load32(images.bank2, header + lw::kAddress_RuleList)) +
               load32(images.bank2, header + lw::kNum_Rules) * layout::kLoRaWANRuleSize;
        break;
    // Header keeps base at the header start; Block never gets here because it returned above.
    default:
        break;
    }
    return slice(images.bank2, base + offset, size);
}

// ---- "ParGen.xml" ------------------------------------------------------------------------------

struct ParGenCase {
    const char* name;
    std::vector<std::pair<F, std::string>> values; // set in the record the window would write
    bool endNode;                                  // the mode element edited to "End Node" by hand
    Area area;
    // Relative to the start of the chosen area, for example a layout::lorawan offset inside the
    // device record.
    std::size_t offset;
    Bytes expected;
};

// gtest prints a failing parameter through this, so a failure shows the case name instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const ParGenCase& c) {
    return out << c.name;
}

// The document the communication parameters window writes for `values` on top of the defaults.
std::string parGenDocument(const std::vector<std::pair<F, std::string>>& values, bool endNode) {
    // A default-constructed record stands for the window's defaults. Values are applied in order,
    // so a later value for the same field overwrites an earlier one.
    ParGenRecord record;
    for (const auto& [field, value] : values) {
        if (field == F::RfBand) {
            // The band goes through applyBand first, so whatever applyBand sets is in place before
            // the document is written; the assignment below then leaves the band field holding the
            // given text.
            record.applyBand(value);
        }
        record[field] = value;
    }
    std::string xml = parGenToString(record);
    if (endNode) {
        // The writer emits gateway mode, and end-node cases rewrite that exact element text; if
        // the writer formats the element differently, EXPECT_NE reports it.
        const std::string gateway = "<LoRaWAN_Mode>Gateway</LoRaWAN_Mode>";
        const std::size_t at = xml.find(gateway);
        EXPECT_NE(at, std::string::npos);
        xml.replace(at, gateway.size(), "<LoRaWAN_Mode>End Node</LoRaWAN_Mode>");
    }
    return xml;
}

// An end node's LoRaWAN document as its window writes it when none exists yet: the placeholder entry.
std::string endNodeLoRaWANDocument() {
    // A path that does not exist gives the reader's fresh data, the placeholder entry. Both calls
    // get false, the form this file uses for end-node documents, while gateway documents are
    // written with true.
    const auto fresh = readLoRaWANDocument("/nonexistent/LoRaWAN_Gateway.xml", false);
    return lorawanDocumentText(fresh.data, false);
}

// 32 hex digits each, so 16 bytes through hexText; the two keys differ, so swapping the two
// session keys would show.
const std::string kKey1 = "000102030405060708090A0B0C0D0E0F";
const std::string kKey2 = "F0E0D0C0B0A090807060504030201000";

class ParGenWriterToCompiler : public ::testing::TestWithParam<ParGenCase> {};

} // namespace

TEST_P(ParGenWriterToCompiler, WrittenValueReachesTheImage) {
    const ParGenCase& c = GetParam();
    // The members are the ParGen, KNX and LoRaWAN documents in that order. Only end-node cases add
    // a LoRaWAN document, the placeholder one, and the KNX document stays empty.
    Project project{Doc(parGenDocument(c.values, c.endNode)), Doc(),
                    c.endNode ? Doc(endNodeLoRaWANDocument()) : Doc()};
    const Images images = compileOk(project);
    // Every case, Block ones included, expects the compile to produce image 2.
    ASSERT_FALSE(images.bank2.empty());
    EXPECT_EQ(areaBytes(images, c.area, c.offset, c.expected.size()), c.expected);
}

// Block cases read image-1 offsets from layout::block. DHCP stores 1 for cable and 2 for WiFi. DNS
// octets count only with DNS enabled, and a gateway only with its enable flag, otherwise it stays
// 255.255.255.255. Octets a case leaves unset keep the window's defaults. A station WiFi type
// zeroes the lease time, and 4 clients are stored as 5. End-node cases reach the device record:
// EUIs are stored byte-reversed and the device address little-endian, so "26011BDA" becomes DA 1B
// 01 26. Class B and C add 1 and 2 to the compiled option bit.
INSTANTIATE_TEST_SUITE_P(
    Values, ParGenWriterToCompiler,
    ::testing::Values(
        ParGenCase{"device_name",
                   {{F::EthConnDeviceName, "knx-gw-01"}},
                   false,
                   Area::Block,
                   blk::kDevice_Name,
                   text("knx-gw-01", 32)},
        ParGenCase{"dhcp_cable", {{F::EthConnDhcpCable, "1"}}, false, Area::Block, blk::kDHCP_Flags, le16(1)},
        ParGenCase{"dhcp_wifi", {{F::EthConnDhcpWifi, "1"}}, false, Area::Block, blk::kDHCP_Flags, le16(2)},
        ParGenCase{"primary_dns",
                   {{F::EthConnEnableDns, "1"},
                    {F::PrimaryDns1, "1"},
                    {F::PrimaryDns1 + 1, "2"},
                    {F::PrimaryDns1 + 2, "3"},
                    {F::PrimaryDns1 + 3, "4"}},
                   false,
                   Area::Block,
                   blk::kDNS_Primary,
                   {1, 2, 3, 4}},
        ParGenCase{"secondary_dns",
                   {{F::EthConnEnableDns, "1"},
                    {F::SecondaryDns1, "9"},
                    {F::SecondaryDns1 + 1, "8"},
                    {F::SecondaryDns1 + 2, "7"},
                    {F::SecondaryDns1 + 3, "6"}},
                   false,
                   Area::Block,
                   blk::kDNS_Secondary,
                   {9, 8, 7, 6}},
        ParGenCase{"dns_off", {{F::PrimaryDns1, "1"}}, false, Area::Block, blk::kDNS_Primary, {0, 0, 0, 0}},
        ParGenCase{"band", {{F::RfBand, "KR920"}}, false, Area::Header, lw::kRF_Band, {2}},
        ParGenCase{"diagnostic_position",
                   {{F::DiagnosticPosition, "1234"}},
                   false,
                   Area::Header,
                   lw::kPosition_diagnostic,
                   le32(1234)},
        ParGenCase{"rx2", {{F::Rx2DataRate, "SF7BW250"}}, false, Area::Header, lw::kDataRate, {6}},
        ParGenCase{"rx2_us915",
                   {{F::RfBand, "US915"}, {F::Rx2DataRate, "SF9BW500"}},
                   false,
                   Area::Header,
                   lw::kDataRate,
                   {11}},
        ParGenCase{"sub_band",
                   {{F::RfBand, "US915"}, {F::FrequencySubBand, "3"}},
                   false,
                   Area::Header,
                   lw::kFreq_SubBand,
                   {3}},
        ParGenCase{
            "mode_gateway", {}, false, Area::Header, lw::kOpzioni_funzionamento, le32(lw::kModeGateway)},
        ParGenCase{"ethernet_ip",
                   {{F::EthernetIp1, "10"},
                    {F::EthernetIp1 + 1, "1"},
                    {F::EthernetIp1 + 2, "2"},
                    {F::EthernetIp1 + 3, "3"}},
                   false,
                   Area::Block,
                   blk::kEthernet_IP,
                   {10, 1, 2, 3}},
        ParGenCase{"ethernet_mask",
                   {{F::EthernetSm1 + 2, "0"}, {F::EthernetSm1 + 3, "0"}},
                   false,
                   Area::Block,
                   blk::kEthernet_SM,
                   {255, 255, 0, 0}},
        ParGenCase{"ethernet_gateway",
                   {{F::EthernetEnGat, "1"}, {F::EthernetGat1, "10"}, {F::EthernetGat1 + 3, "254"}},
                   false,
                   Area::Block,
                   blk::kEthernet_GAT,
                   {10, 168, 0, 254}},
        ParGenCase{"ethernet_no_gateway",
                   {{F::EthernetGat1, "10"}},
                   false,
                   Area::Block,
                   blk::kEthernet_GAT,
                   {255, 255, 255, 255}},
        ParGenCase{
            "knx_address", {{F::KnxIdDev, "1.2.3"}}, false, Area::Block, blk::kKNX_ID_DEV, le16(0x1203)},
        ParGenCase{"knx_address_number",
                   {{F::KnxIdDev, " 4660 "}},
                   false,
                   Area::Block,
                   blk::kKNX_ID_DEV,
                   le16(0x1234)},
        ParGenCase{"wifi_type_station",
                   {{F::WifiType, "1"}, {F::WifiLeaseTime, "3600"}},
                   false,
                   Area::Block,
                   blk::kWiFi_Lease_Time,
                   le32(0)},
        ParGenCase{"wifi_type", {{F::WifiType, "1"}}, false, Area::Block, blk::kWiFi_Type, {1}},
        ParGenCase{"wifi_ip",
                   {{F::WifiIp1 + 2, "5"}, {F::WifiIp1 + 3, "1"}},
                   false,
                   Area::Block,
                   blk::kWiFi_IP,
                   {192, 168, 5, 1}},
        ParGenCase{
            "wifi_mask", {{F::WifiSm1 + 3, "128"}}, false, Area::Block, blk::kWiFi_SM, {255, 255, 255, 128}},
        ParGenCase{"wifi_gateway",
                   {{F::WifiEnGateway, "1"}, {F::WifiGat1 + 3, "9"}},
                   false,
                   Area::Block,
                   blk::kWiFi_GAT,
                   {192, 168, 0, 9}},
        ParGenCase{"wifi_no_gateway",
                   {{F::WifiGat1 + 3, "9"}},
                   false,
                   Area::Block,
                   blk::kWiFi_GAT,
                   {255, 255, 255, 255}},
        ParGenCase{"wifi_ssid",
                   {{F::WifiSsid, "plant-net"}},
                   false,
                   Area::Block,
                   blk::kWiFi_SSID,
                   text("plant-net", 32)},
        ParGenCase{"wifi_password",
                   {{F::WifiPwd, "s3cret pass"}},
                   false,
                   Area::Block,
                   blk::kWiFi_PWD,
                   text("s3cret pass", 64)},
        ParGenCase{
            "wifi_security", {{F::WifiSecureType, "2"}}, false, Area::Block, blk::kWiFi_Secure_Type, {2}},
        ParGenCase{"wifi_dhcp", {{F::WifiEnDhcp, "1"}}, false, Area::Block, blk::kWiFi_EN_DHCP, {1}},
        ParGenCase{"wifi_dhcp_first",
                   {{F::WifiDhcpFirstIp1 + 2, "7"}, {F::WifiDhcpFirstIp1 + 3, "50"}},
                   false,
                   Area::Block,
                   blk::kWiFi_DHCP_First_IP,
                   {192, 168, 7, 50}},
        ParGenCase{"wifi_dhcp_mask",
                   {{F::WifiDhcpSm1 + 3, "192"}},
                   false,
                   Area::Block,
                   blk::kWiFi_DHCP_SM,
                   {255, 255, 255, 192}},
        ParGenCase{"wifi_lease",
                   {{F::WifiLeaseTime, "3600"}},
                   false,
                   Area::Block,
                   blk::kWiFi_Lease_Time,
                   le32(3600)},
        ParGenCase{"wifi_clients", {{F::WifiMaxClient, "4"}}, false, Area::Block, blk::kWiFi_Max_Client, {5}},
        ParGenCase{
            "wifi_channel_auto", {{F::WifiChannel, "0"}}, false, Area::Block, blk::kWiFi_Channel, {0, 1}},
        ParGenCase{"wifi_channel", {{F::WifiChannel, "6"}}, false, Area::Block, blk::kWiFi_Channel, {6, 0}},
        // End node: the node's identity and radio settings.
        ParGenCase{
            "mode_end_node", {}, true, Area::Header, lw::kOpzioni_funzionamento, le32(lw::kModeEndNode)},
        ParGenCase{"adaptive_data_rate",
                   {{F::AdaptiveDataRate, "1"}},
                   true,
                   Area::Header,
                   lw::kAdaptive_DataRate,
                   {1}},
        ParGenCase{"confirmed",
                   {{F::TransmissionType, "Confirmed"}},
                   true,
                   Area::Header,
                   lw::kTransmission_Type,
                   {1}},
        ParGenCase{"join_eui",
                   {{F::JoinEui, "0102030405060708"}},
                   true,
                   Area::Device,
                   lw::kJoinEUI,
                   {8, 7, 6, 5, 4, 3, 2, 1}},
        ParGenCase{"otaa",
                   {{F::ActivationMethod, "Over-the-Air Activation [OTAA]"}},
                   true,
                   Area::Device,
                   lw::kDeviceOptions,
                   le32(lw::kOptionCompiled | lw::kOptionOtaa)},
        ParGenCase{"application_key",
                   {{F::ActivationMethod, "Over-the-Air Activation [OTAA]"}, {F::ApplicationKey, kKey1}},
                   true,
                   Area::Device,
                   lw::kAppKey,
                   hexText(kKey1)},
        ParGenCase{"device_address",
                   {{F::DeviceAddress, "26011BDA"}},
                   true,
                   Area::Device,
                   lw::kDevADDR,
                   {0xDA, 0x1B, 0x01, 0x26}},
        ParGenCase{"network_session_key",
                   {{F::NetworkSessionKey, kKey1}},
                   true,
                   Area::Device,
                   lw::kNwkSKey,
                   hexText(kKey1)},
        ParGenCase{"application_session_key",
                   {{F::ApplicationSessionKey, kKey2}},
                   true,
                   Area::Device,
                   lw::kAppSKey,
                   hexText(kKey2)},
        ParGenCase{"class_b",
                   {{F::LoRaWanClass, "B"}},
                   true,
                   Area::Device,
                   lw::kDeviceOptions,
                   le32(lw::kOptionCompiled | 1)},
        ParGenCase{"class_c",
                   {{F::LoRaWanClass, "C"}},
                   true,
                   Area::Device,
                   lw::kDeviceOptions,
                   le32(lw::kOptionCompiled | 2)}),
    [](const auto& info) { return std::string(info.param.name); });

// The network server settings end up in the forwarder text that storedForwarder reads from bank2.
TEST(ParGenWriterToCompiler, NetworkServerReachesTheForwarderText) {
    const std::string xml = parGenDocument({{F::ServerAddress, "lns.example.org"},
                                            {F::ServerPortUp, "1701"},
                                            {F::ServerPortDown, "1702"},
                                            {F::KeepAliveInterval, "33"},
                                            {F::NetworkType, "Public"}},
                                           false);
    // Only the ParGen document is given; the KNX and LoRaWAN documents are empty.
    const Images images = compileOk({Doc(xml), Doc(), Doc()});
    const std::string forwarder = storedForwarder(images.bank2);
    // Each key and value is looked for as a plain substring, so the spacing after each colon has
    // to match too.
    for (const char* expected :
         {"\"server_address\": \"lns.example.org\"", "\"serv_port_up\": 1701", "\"serv_port_down\": 1702",
          "\"keepalive_interval\": 33", "\"lorawan_public\": true"}) {
        EXPECT_NE(forwarder.find(expected), std::string::npos) << expected << "\n" << forwarder;
    }
}

// ---- "LoRaWAN_Gateway.xml" -----------------------------------------------------------------------

namespace {

// One valid gateway-mode device with one uplink and one downlink rule, as the window holds it.
TDeviceLoRa baseDevice() {
    // The base device is valid as it stands: ABP with both session keys and a device address,
    // class A, and one rule in each direction. Each case changes a single value on a copy.
    TDeviceLoRa d;
    d.DeviceEUI = "0011223344556677";
    d.JoinEUI = "0102030405060708";
    d.DeviceName = "dev";
    d.ActMethod = std::string(kActMethodAbp);
    d.NetSessKey = kKey1;
    d.AppSessKey = kKey2;
    d.DevAdd = "26011BDA";
    d.ClassLoRa = "A";
    d.DiagTimeOut = "0";
    d.RX2Datarate = "SF12BW125";
    TRuleLoRa up;
    up.Port = "10";
    up.StartBit = "0";
    up.NumBits = "1";
    up.PosBit = "0";
    // The downlink starts as a copy of the uplink, then gets port 20 and a poll time of 0; with
    // the device enabled, the header counts 1 device and 2 rules.
    TRuleLoRa down = up;
    down.Port = "20";
    down.Time = "0";
    d.UpLinkRules = {up};
    d.DownLinkRules = {down};
    return d;
}

struct LoRaCase {
    const char* name;
    // Applied to a fresh copy of the base device before it is written.
    std::function<void(TDeviceLoRa&)> edit;
    Area area;
    std::size_t offset;
    Bytes expected;
};

std::ostream& operator<<(std::ostream& out, const LoRaCase& c) {
    return out << c.name;
}

// front() needs a rule on that side; baseDevice supplies one each way, and no case removes it.
TRuleLoRa& up(TDeviceLoRa& d) {
    return d.UpLinkRules.front();
}
TRuleLoRa& down(TDeviceLoRa& d) {
    return d.DownLinkRules.front();
}

class LoRaWANWriterToCompiler : public ::testing::TestWithParam<LoRaCase> {};

} // namespace

TEST_P(LoRaWANWriterToCompiler, WrittenValueReachesTheImage) {
    const LoRaCase& c = GetParam();
    DeviceList devices;
    // Only slot 0 holds a device. The document is written in gateway form (true) and compiled with
    // empty ParGen and KNX documents.
    devices[0] = baseDevice();
    c.edit(devices[0]);
    const std::string xml = lorawanDocumentText(devices, true);
    const Images images = compileOk({Doc(), Doc(), Doc(xml)});
    ASSERT_FALSE(images.bank2.empty());
    // On failure the XML text is printed, to show what the writer produced.
    EXPECT_EQ(areaBytes(images, c.area, c.offset, c.expected.size()), c.expected) << xml;
}

// EUIs are trimmed, read as hex in either case and stored byte-reversed; the device name is cut to
// 16 bytes. An uplink without a Start Test stores FF FF FF FF where start and length otherwise go
// as two 16-bit words. Downlink rules always carry kRuleDownlink in their options. The poll time
// is read only with OnTimer, so "abc" without it stores 0. Disabled devices and rules are left out
// of the header counts, and their content is not checked.
INSTANTIATE_TEST_SUITE_P(
    Values, LoRaWANWriterToCompiler,
    ::testing::Values(
        LoRaCase{"base_device", [](TDeviceLoRa&) {}, Area::Header, lw::kNum_Devices, le32(1)},
        LoRaCase{"base_rules", [](TDeviceLoRa&) {}, Area::Header, lw::kNum_Rules, le32(2)},
        LoRaCase{"disabled_device", [](TDeviceLoRa& d) { d.Enable = false; }, Area::Header, lw::kNum_Devices,
                 le32(0)},
        LoRaCase{"device_eui", [](TDeviceLoRa& d) { d.DeviceEUI = "a1b2c3d4e5f60718"; }, Area::Device, lw::kDevEUI,
                 {0x18, 0x07, 0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1}},
        LoRaCase{"join_eui", [](TDeviceLoRa& d) { d.JoinEUI = " 70B3D57ED0000001 "; }, Area::Device, lw::kJoinEUI,
                 {0x01, 0x00, 0x00, 0xD0, 0x7E, 0xD5, 0xB3, 0x70}},
        LoRaCase{"device_name", [](TDeviceLoRa& d) { d.DeviceName = "Pump 7"; }, Area::Device, lw::kDevNAME,
                 text("Pump 7", 16)},
        LoRaCase{"device_name_cut", [](TDeviceLoRa& d) { d.DeviceName = "a-very-long-device-name"; },
                 Area::Device, lw::kDevNAME, text("a-very-long-devi", 16)},
        LoRaCase{"abp", [](TDeviceLoRa&) {}, Area::Device, lw::kDeviceOptions, le32(lw::kOptionCompiled)},
        LoRaCase{"otaa", [](TDeviceLoRa& d) { d.ActMethod = std::string(kActMethodOtaa); }, Area::Device,
                 lw::kDeviceOptions, le32(lw::kOptionCompiled | lw::kOptionOtaa)},
        LoRaCase{"class_c", [](TDeviceLoRa& d) { d.ClassLoRa = "C"; }, Area::Device, lw::kDeviceOptions,
                 le32(lw::kOptionCompiled | 2)},
        LoRaCase{"network_session_key", [](TDeviceLoRa&) {}, Area::Device, lw::kNwkSKey, hexText(kKey1)},
        LoRaCase{"application_session_key", [](TDeviceLoRa&) {}, Area::Device, lw::kAppSKey, hexText(kKey2)},
        LoRaCase{"application_key",
                 [](TDeviceLoRa& d) {
                     // The key is given in lower-case hex and must produce the same bytes as the
                     // upper-case text on the expected side.
                     d.ActMethod = std::string(kActMethodOtaa);
                     d.AppKey = "00112233445566778899aabbccddeeff";
                 },
                 Area::Device, lw::kAppKey, hexText("00112233445566778899AABBCCDDEEFF")},
        LoRaCase{"device_address", [](TDeviceLoRa& d) { d.DevAdd = "01020304"; }, Area::Device, lw::kDevADDR,
                 {4, 3, 2, 1}},
        LoRaCase{"diag_timeout", [](TDeviceLoRa& d) { d.DiagTimeOut = "4294967295"; }, Area::Device, lw::kTimeout,
                 le32(0xFFFFFFFF)},
        LoRaCase{"rx2", [](TDeviceLoRa& d) { d.RX2Datarate = "SF7BW250"; }, Area::Device, lw::kDL_settings, {6}},
        LoRaCase{"rx2_empty_takes_the_band_rate", [](TDeviceLoRa& d) { d.RX2Datarate.clear(); }, Area::Device,
                 lw::kDL_settings, {0}},
        LoRaCase{"uplink_port", [](TDeviceLoRa& d) { up(d).Port = "65535"; }, Area::Uplink, lw::kPort,
                 le16(65535)},
        LoRaCase{"uplink_no_test", [](TDeviceLoRa&) {}, Area::Uplink, lw::kStart_test,
                 {0xFF, 0xFF, 0xFF, 0xFF}},
        // What the window's check passes compiles: without a Start Test, Len Test and Value Test are
        // not read.
        LoRaCase{"uplink_no_test_ignores_length_and_value",
                 [](TDeviceLoRa& d) {
                     up(d).LenTest = "-1";
                     up(d).ValueTest = "xyz";
                 },
                 Area::Uplink, lw::kStart_test, {0xFF, 0xFF, 0xFF, 0xFF}},
        LoRaCase{"uplink_test",
                 [](TDeviceLoRa& d) {
                     // Start 3 and length 2 fill the rule's test words as le16(3) then le16(2),
                     // giving {3, 0, 2, 0}.
                     up(d).StartTest = "3";
                     up(d).LenTest = "2";
                     up(d).ValueTest = "xy";
                 },
                 Area::Uplink, lw::kStart_test, {3, 0, 2, 0}},
        LoRaCase{"uplink_text_value",
                 [](TDeviceLoRa& d) {
                     // The test value goes behind all rule records; with start 0 and length 2, its
                     // two characters are the first bytes of that area.
                     up(d).StartTest = "0";
                     up(d).LenTest = "2";
                     up(d).ValueTest = "xy";
                 },
                 Area::TestValues, 0, {'x', 'y'}},
        // The document holds UTF-8; the device gets one byte per character, as the check counts them.
        LoRaCase{"uplink_text_value_beyond_ascii",
                 [](TDeviceLoRa& d) {
                     up(d).StartTest = "0";
                     up(d).LenTest = "2";
                     up(d).ValueTest = "\u00E9\u00FF";
                 },
                 Area::TestValues, 0, {0xE9, 0xFF}},
        LoRaCase{"uplink_hex_value",
                 [](TDeviceLoRa& d) {
                     // With HexTest set, the value is read as hex pairs in either case, so "0a0B"
                     // gives 0x0A 0x0B instead of four characters.
                     up(d).StartTest = "0";
                     up(d).LenTest = "2";
                     up(d).HexTest = true;
                     up(d).ValueTest = "0a0B";
                 },
                 Area::TestValues, 0, {0x0A, 0x0B}},
        LoRaCase{"uplink_start_byte", [](TDeviceLoRa& d) { up(d).StartBit = "500"; }, Area::Uplink,
                 lw::kByte_offset_frame, le16(500)},
        LoRaCase{"uplink_number_bytes", [](TDeviceLoRa& d) { up(d).NumBits = "1536"; }, Area::Uplink,
                 lw::kNum_bytes, le16(1536)},
        LoRaCase{"uplink_position", [](TDeviceLoRa& d) { up(d).PosBit = "1535"; }, Area::Uplink,
                 lw::kByte_offset_memory, le16(1535)},
        LoRaCase{"uplink_options", [](TDeviceLoRa&) {}, Area::Uplink, lw::kRuleOptions, le16(0)},
        LoRaCase{"disabled_uplink_with_bad_content",
                 [](TDeviceLoRa& d) {
                     // The invalid start byte of the disabled uplink does not stop the compile,
                     // and only the downlink is counted.
                     up(d).Enable = false;
                     up(d).StartBit = "abc";
                 },
                 Area::Header, lw::kNum_Rules, le32(1)},
        LoRaCase{"downlink_port", [](TDeviceLoRa& d) { down(d).Port = "0"; }, Area::Downlink, lw::kPort, le16(0)},
        LoRaCase{"downlink_start_byte", [](TDeviceLoRa& d) { down(d).StartBit = "17"; }, Area::Downlink,
                 lw::kByte_offset_frame, le16(17)},
        LoRaCase{"downlink_number_bytes", [](TDeviceLoRa& d) { down(d).NumBits = "300"; }, Area::Downlink,
                 lw::kNum_bytes, le16(300)},
        LoRaCase{"downlink_position", [](TDeviceLoRa& d) { down(d).PosBit = "1200"; }, Area::Downlink,
                 lw::kByte_offset_memory, le16(1200)},
        LoRaCase{"downlink_plain", [](TDeviceLoRa&) {}, Area::Downlink, lw::kRuleOptions, le16(lw::kRuleDownlink)},
        LoRaCase{"downlink_triggers",
                 [](TDeviceLoRa& d) {
                     // Each of the three triggers adds its own bit to the downlink's option word,
                     // next to kRuleDownlink.
                     down(d).OnChange = true;
                     down(d).OnCMD = true;
                     down(d).OnTimer = true;
                 },
                 Area::Downlink, lw::kRuleOptions,
                 le16(lw::kRuleDownlink | lw::kRuleOnChange | lw::kRuleOnCommand | lw::kRuleOnTimer)},
        LoRaCase{"downlink_time",
                 [](TDeviceLoRa& d) {
                     // With OnTimer on, the time is read; 100000000 fits the 32-bit poll field.
                     down(d).OnTimer = true;
                     down(d).Time = "100000000";
                 },
                 Area::Downlink, lw::kTime_poll, le32(100000000)},
        LoRaCase{"downlink_time_unused", [](TDeviceLoRa& d) { down(d).Time = "abc"; }, Area::Downlink,
                 lw::kTime_poll, le32(0)},
        LoRaCase{"disabled_downlink_with_bad_content",
                 [](TDeviceLoRa& d) {
                     // An empty port on a disabled downlink is not checked either, leaving one
                     // counted rule.
                     down(d).Enable = false;
                     down(d).Port = "";
                 },
                 Area::Header, lw::kNum_Rules, le32(1)}),
    [](const auto& info) { return std::string(info.param.name); });

// End-node mode: the window keeps the node's rules in its single entry; the compiler takes the
// identity from the communication parameters and the rules from that entry.
TEST(LoRaWANWriterToCompiler, EndNodeRulesCompileUnderTheNodeIdentity) {
    // Starts from the same placeholder entry as endNodeLoRaWANDocument, but puts the base device's
    // rules in before writing.
    auto fresh = readLoRaWANDocument("/nonexistent/LoRaWAN_Gateway.xml", false);
    TDeviceLoRa& node = fresh.data[0];
    node.UpLinkRules = baseDevice().UpLinkRules;
    // A position unlike the base device's, so the uplink's memory offset shows that the rules come
    // from this entry.
    node.UpLinkRules[0].PosBit = "42";
    node.DownLinkRules = baseDevice().DownLinkRules;
    node.DownLinkRules[0].OnCMD = true;
    const std::string xml = lorawanDocumentText(fresh.data, false);
    // The node's identity comes from the end-node ParGen document; the LoRaWAN document supplies
    // only the rules.
    const Images images = compileOk(
        {Doc(parGenDocument({{F::JoinEui, "0102030405060708"}, {F::DeviceAddress, "26011BDA"}}, true)), Doc(),
         Doc(xml)});
    ASSERT_FALSE(images.bank2.empty());
    // Eight header bytes from kNum_Devices: one device, then the rule count 2 in the next word.
    EXPECT_EQ(areaBytes(images, Area::Header, lw::kNum_Devices, 8), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    // Neither document sets a DevEUI here, so the record's field stays zero.
    EXPECT_EQ(areaBytes(images, Area::Device, lw::kDevEUI, 8), Bytes(8, 0));
    // The Join EUI comes from the communication parameters and is stored byte-reversed, as in the
    // join_eui case.
    EXPECT_EQ(areaBytes(images, Area::Device, lw::kJoinEUI, 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(areaBytes(images, Area::Device, lw::kDevADDR, 4), (Bytes{0xDA, 0x1B, 0x01, 0x26}));
    EXPECT_EQ(areaBytes(images, Area::Uplink, lw::kByte_offset_memory, 2), le16(42));
    // The downlink flag plus the command trigger that was set on the entry.
    EXPECT_EQ(areaBytes(images, Area::Downlink, lw::kRuleOptions, 2),
              le16(lw::kRuleDownlink | lw::kRuleOnCommand));
}
