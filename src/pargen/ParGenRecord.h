#pragma once
// The gateway's general communication parameters, as the project document "ParGen.xml" stores
// them: 89 values, each kept as the exact text of its element (flags "1"/"0", octets and texts as
// typed, list values as item text or as decimal item index, -1 for no item).
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace fabricor {

// How a value is written and read back.
enum class ParGenEncoding {
    Text,       // as typed
    Flag,       // "1" only when the text is exactly "1"
    NumberFlag, // "1" when the text reads as the integer 1 ("01" too)
    Octet,      // one byte of a dotted address, as typed
    ItemText,   // the text of the selected list item, empty for none
    Index       // the decimal zero-based item index, -1 for none
};

// The elements of the document, in document order. A name ending in 1 starts a group of four
// octets (octet 1 is the leftmost); the next three follow it.
enum class ParGenField : int {
    EthConnDeviceName = 0,
    EthConnDhcpCable = 1,
    EthConnDhcpWifi = 2,
    EthConnEnableDns = 3,
    PrimaryDns1 = 4,
    SecondaryDns1 = 8,
    LoRaWanMode = 12,
    RfBand = 13,
    ServerAddress = 14,
    ServerPortUp = 15,
    ServerPortDown = 16,
    KeepAliveInterval = 17,
    NetworkType = 18,
    AdaptiveDataRate = 19,
    DataRate = 20,
    TransmissionType = 21,
    JoinEui = 22,
    ActivationMethod = 23,
    DeviceAddress = 24,
    NetworkSessionKey = 25,
    ApplicationSessionKey = 26,
    ApplicationKey = 27,
    LoRaWanClass = 28,
    DiagnosticPosition = 29,
    Rx2DataRate = 30,
    FrequencySubBand = 31,
    EthernetIp1 = 32,
    EthernetSm1 = 36,
    EthernetGat1 = 40,
    EthernetEnGat = 44,
    KnxType = 45,
    KnxIdDev = 46,
    WifiType = 47,
    WifiIp1 = 48,
    WifiSm1 = 52,
    WifiEnGateway = 56,
    WifiGat1 = 57,
    WifiIp2Ip1 = 61,
    WifiIp2Sm1 = 65,
    WifiIp2EnGateway = 69,
    WifiIp2Gat1 = 70,
    WifiSsid = 74,
    WifiPwd = 75,
    WifiSecureType = 76,
    WifiEnDhcp = 77,
    WifiDhcpFirstIp1 = 78,
    WifiDhcpSm1 = 82,
    WifiLeaseTime = 86,
    WifiMaxClient = 87,
    WifiChannel = 88,
};

inline constexpr int kParGenFieldCount = 89;

// The field `offset` places after `first` (octet 2 of a group is first + 1).
constexpr ParGenField operator+(ParGenField first, int offset) {
    return static_cast<ParGenField>(static_cast<int>(first) + offset);
}

struct ParGenElement {
    std::string_view name;
    ParGenEncoding encoding;
    std::string_view defaultValue;
    // The fixed items of a list value; empty for values whose list depends on the band
    // ("LoRaWAN_DataRate", "LoRaWAN_RX2_Datarate") and for non-list values.
    std::span<const std::string_view> items;
};

// The 89 elements in document order.
std::span<const ParGenElement> parGenElements();
const ParGenElement& parGenElement(ParGenField field);

// The root element and the document's file name.
inline constexpr std::string_view kParGenRoot = "Par_Gen";
inline constexpr std::string_view kParGenFileName = "ParGen.xml";
// The only mode this model writes.
inline constexpr std::string_view kLoRaWanGatewayMode = "Gateway";
inline constexpr std::string_view kLoRaWanEndNodeMode = "End Node";
inline constexpr std::string_view kActivationAbp = "Activation by Personalization [ABP]";
inline constexpr std::string_view kActivationOtaa = "Over-the-Air Activation [OTAA]";
inline constexpr std::string_view kBandUs915 = "US915";
// The public network server a new project points at.
inline constexpr std::string_view kDefaultNetworkServer = "eu1.cloud.thethings.network";

// The data-rate items an end node may choose in a band; empty for a band without such a list.
std::span<const std::string_view> dataRateItems(std::string_view band);
// The data rates of the second receive window in a band; empty for an unknown band.
std::span<const std::string_view> rx2DataRateItems(std::string_view band);

struct ParGenRecord {
    // Every value at its default (a project without "ParGen.xml").
    ParGenRecord();

    std::array<std::string, kParGenFieldCount> values;

    std::string& operator[](ParGenField field) { return values[static_cast<std::size_t>(field)]; }
    const std::string& operator[](ParGenField field) const { return values[static_cast<std::size_t>(field)]; }

    // A flag or number flag as a check box shows it.
    bool checked(ParGenField field) const { return (*this)[field] == "1"; }
    void setChecked(ParGenField field, bool on) { (*this)[field] = on ? "1" : "0"; }

    // After a band change both band lists restart at their first item (empty for an empty list).
    void applyBand(std::string_view band);

    bool operator==(const ParGenRecord&) const = default;
};

// The items a list field offers for a record: the fixed list of its element, or for the two data
// rates the list of the record's band; empty for a field that is not a list.
std::span<const std::string_view> parGenItems(ParGenField field, const ParGenRecord& record);

// A record as the editor holds it after reading: the mode is the gateway's, the hex fields are upper
// case, an activation method the editor does not know is activation by personalization, and a value
// of the band, network type, second-window data rate, sub-band or KNX medium that its list does not
// offer is no choice (empty text, index -1). Untouched, that is what OK writes.
ParGenRecord parGenAsEdited(ParGenRecord record);

} // namespace fabricor
