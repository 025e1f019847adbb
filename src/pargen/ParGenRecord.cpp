/*
 * Defines the field table of the communication document: the name, encoding, default and item list
 * of every element. Their order is both the ParGenField index and the document order. The table is
 * built once on first use and then shared. ParGenRecord starts from its defaults, and the
 * band-dependent data-rate lists are chosen by band text. parGenAsEdited brings a read record into
 * the form the window edits: it forces the gateway mode, upper-cases the key fields and drops
 * choices the lists do not offer.
 */
#include "pargen/ParGenRecord.h"

#include "common/Text.h"

#include <algorithm>

#include <deque>
#include <vector>

namespace fabricor {

namespace {

using E = ParGenEncoding;
using SV = std::string_view;

// Item lists of the choice elements. An ItemText element stores the exact item text, an Index
// element only the item's position.
constexpr std::array<SV, 2> kModes = {kLoRaWanGatewayMode, kLoRaWanEndNodeMode};
constexpr std::array<SV, 4> kBands = {"EU868", "US915", "KR920", "AS923"};
constexpr std::array<SV, 2> kNetworkTypes = {"Private", "Public"};
constexpr std::array<SV, 2> kTransmissionTypes = {"Unconfirmed", "Confirmed"};
constexpr std::array<SV, 2> kActivationMethods = {kActivationAbp, kActivationOtaa};
constexpr std::array<SV, 3> kClasses = {"A", "B", "C"};
constexpr std::array<SV, 8> kSubBands = {"1", "2", "3", "4", "5", "6", "7", "8"};
constexpr std::array<SV, 2> kKnxTypes = {"KNX TP", "KNXnet/IP"};
// Index lists of the Wi-Fi group: only their length matters to the document.
constexpr std::array<SV, 2> kWifiTypes = {"Access Point", "Station"};
constexpr std::array<SV, 4> kWifiSecurity = {"Unsecured", "WPA", "WPA2", "WEP"};
constexpr std::array<SV, 10> kWifiClients = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
constexpr std::array<SV, 12> kWifiChannels = {"Auto", "1", "2", "3", "4",  "5",
                                              "6",    "7", "8", "9", "10", "11"};

// Data-rate texts are stored verbatim, tabs and spaces included, so a document's text must match
// one of them character for character to be kept.
constexpr std::array<SV, 8> kDataRateEu868 = {
    "0 -\tLoRa: SF12/125kHz 250 [bit/s]", "1 -\tLoRa: SF11/125kHz 440 [bit/s]",
    "2 -\tLoRa: SF10/125kHz 980 [bit/s]", "3 -\tLoRa: SF9/125kHz 1760 [bit/s]",
    "4 -\tLoRa: SF8/125kHz 3125 [bit/s]", "5 -\tLoRa: SF7/125kHz 5470 [bit/s]",
    "6 - LoRa: SF7/250kHz 11000 [bit/s]", "7 - FSK: 50kbps 50000 [bit/s]"};
constexpr std::array<SV, 11> kDataRateUs915 = {
    "0  -\tLoRa: SF10/125kHz 980 [bit/s]",  "1  -\tLoRa: SF9/125kHz 1760 [bit/s]",
    "2  -\tLoRa: SF8/125kHz 3125 [bit/s]",  "3  -\tLoRa: SF7/125kHz 5470 [bit/s]",
    "4  -\tLoRa: SF8/500kHz 12500 [bit/s]", "8  -\tLoRa: SF12/500kHz 980 [bit/s]",
    "9  -\tLoRa: SF11/500kHz 1760 [bit/s]", "10 - LoRa: SF10/500kHz 3900 [bit/s]",
    "11 - LoRa: SF9/500kHz 7000 [bit/s]",   "12 - LoRa: SF8/500kHz 12500 [bit/s]",
    "13 - LoRa: SF7/500kHz 21900 [bit/s]"};
// KR920 and AS923 share one RX2 list, though neither has a data-rate list.
constexpr std::array<SV, 7> kRx2Eu868 = {"SF12BW125", "SF11BW125", "SF10BW125", "SF9BW125",
                                         "SF8BW125",  "SF7BW125",  "SF7BW250"};
constexpr std::array<SV, 6> kRx2Us915 = {"SF12BW500", "SF11BW500", "SF10BW500",
                                         "SF9BW500",  "SF8BW500",  "SF7BW500"};
constexpr std::array<SV, 6> kRx2Asia = {"SF12BW125", "SF11BW125", "SF10BW125",
                                        "SF9BW125",  "SF8BW125",  "SF7BW125"};

// Defaults of the four octets of one address group, first octet in a.
struct Octets {
    SV a, b, c, d;
};

// The position of each add call below is the element's index, 89 elements in all. The read and
// write loops cast that index to ParGenField, so inserting a line here shifts every field after
// it.
std::vector<ParGenElement> buildElements() {
    std::vector<ParGenElement> list;
    list.reserve(kParGenFieldCount);
    // Item spans view namespace-scope arrays, so they stay valid for as long as the table.
    auto add = [&](SV name, E encoding, SV def, std::span<const SV> items = {}) {
        list.push_back({name, encoding, def, items});
    };
    // Names of the four octets of a group are the prefix followed by 1..4.
    // A deque keeps every name in place while more are added.
    static std::deque<std::string> octetNames;
    // Called with "WiFi_IP", this adds WiFi_IP1 to WiFi_IP4 as Octet elements with the given
    // defaults. The deque is static because the table keeps string_views into its names after this
    // function returns.
    auto addOctets = [&](const char* prefix, Octets defaults) {
        const SV defs[4] = {defaults.a, defaults.b, defaults.c, defaults.d};
        for (int i = 0; i < 4; ++i) {
            octetNames.push_back(std::string(prefix) + std::to_string(i + 1));
        }
        for (int i = 0; i < 4; ++i) {
            add(octetNames[octetNames.size() - 4 + static_cast<std::size_t>(i)], E::Octet, defs[i]);
        }
    };
    add("Eth_Conn_Device_Name", E::Text, "");
    add("Eth_Conn_DHCP_Cable", E::Flag, "0");
    add("Eth_Conn_DHCP_WiFi", E::Flag, "0");
    add("Eth_Conn_Enable_DNS", E::Flag, "0");
    addOctets("Eth_Conn_Primary_DNS", {"8", "8", "8", "8"});
    addOctets("Eth_Conn_Secondary_DNS", {"8", "8", "8", "8"});
    add("LoRaWAN_Mode", E::ItemText, kLoRaWanGatewayMode, kModes);
    add("LoRaWAN_RF_Band", E::ItemText, "EU868", kBands);
    add("LoRaWAN_Server_Address", E::Text, kDefaultNetworkServer);
    add("LoRaWAN_Server_Port_Up", E::Text, "1780");
    add("LoRaWAN_Server_Port_Down", E::Text, "1780");
    add("LoRaWAN_KeepAlive_Interval", E::Text, "10");
    add("LoRaWAN_Network_Type", E::ItemText, "Private", kNetworkTypes);
    add("LoRaWAN_Adaptive_DataRate", E::Flag, "0");
    // No items are given for the two data-rate elements because their lists depend on the band
    // (see parGenItems and parGenFromXml). Their defaults are the first EU868 items, which match
    // the default band.
    add("LoRaWAN_DataRate", E::ItemText, kDataRateEu868[0]);
    add("LoRaWAN_Transmission_Type", E::ItemText, "Unconfirmed", kTransmissionTypes);
    add("LoRaWAN_Join_EUI", E::Text, "");
    add("LoRaWAN_Activation_Method", E::ItemText, kActivationAbp, kActivationMethods);
    add("LoRaWAN_Device_Address", E::Text, "");
    add("LoRaWAN_Network_Session_Key", E::Text, "");
    add("LoRaWAN_Application_Session_Key", E::Text, "");
    add("LoRaWAN_Application_Key", E::Text, "");
    add("LoRaWAN_Class", E::ItemText, "A", kClasses);
    add("LoRaWAN_Diagostic_Position", E::Text, "0");
    add("LoRaWAN_RX2_Datarate", E::ItemText, kRx2Eu868[0]);
    add("LoRaWAN_Frequency_Sub_Band", E::ItemText, "1", kSubBands);
    // The address a compile without "ParGen.xml" gives the device (the parameter block's reset
    // default), so the form shows what an unsaved project loads.
    addOctets("Ethernet_IP", {"192", "168", "2", "205"});
    addOctets("Ethernet_SM", {"255", "255", "255", "0"});
    addOctets("Ethernet_GAT", {"192", "168", "0", "1"});
    add("Ethernet_EN_GAT", E::Flag, "0");
    // Index elements store a position, not a text: WiFi_Channel's default "1" is its second item.
    add("KNX_TYPE", E::Index, "0", kKnxTypes);
    add("KNX_ID_DEV", E::Text, "1.1.200");
    add("WiFi_Type", E::Index, "0", kWifiTypes);
    addOctets("WiFi_IP", {"192", "168", "0", "100"});
    addOctets("WiFi_SM", {"255", "255", "255", "0"});
    add("WiFi_EN_Gateway", E::NumberFlag, "0");
    addOctets("WiFi_GAT", {"192", "168", "0", "1"});
    addOctets("WiFi_IP2_IP", {"192", "168", "0", "110"});
    addOctets("WiFi_IP2_SM", {"255", "255", "255", "0"});
    add("WiFi_IP2_EN_Gateway", E::NumberFlag, "0");
    addOctets("WiFi_IP2_GAT", {"192", "168", "0", "1"});
    add("WiFi_SSID", E::Text, "");
    add("WiFi_PWD", E::Text, "");
    add("WiFi_Secure_Type", E::Index, "0", kWifiSecurity);
    add("WiFi_EN_DHCP", E::NumberFlag, "0");
    addOctets("WiFi_DHCP_First_IP", {"192", "168", "0", "200"});
    addOctets("WiFi_DHCP_SM", {"255", "255", "255", "0"});
    add("WiFi_Lease_Time", E::Text, "86400");
    add("WiFi_Max_Client", E::Index, "0", kWifiClients);
    add("WiFi_Channel", E::Index, "1", kWifiChannels);
    return list;
}

} // namespace

std::span<const ParGenElement> parGenElements() {
    // A function-local static is initialized once, on the first call and thread-safely, then kept
    // for the program's life.
    static const std::vector<ParGenElement> elements = buildElements();
    return elements;
}

const ParGenElement& parGenElement(ParGenField field) {
    // There is no range check: field must be a valid ParGenField below the element count.
    return parGenElements()[static_cast<std::size_t>(field)];
}

// Only EU868 and US915 have data-rate lists; any other band, KR920, AS923 and blank included, gets
// an empty list.
std::span<const std::string_view> dataRateItems(std::string_view band) {
    if (band == "EU868") {
        return kDataRateEu868;
    }
    if (band == kBandUs915) {
        return kDataRateUs915;
    }
    return {};
}

// Each of the four bands has an RX2 list; an unknown or blank band gets an empty one.
std::span<const std::string_view> rx2DataRateItems(std::string_view band) {
    if (band == "EU868") {
        return kRx2Eu868;
    }
    if (band == kBandUs915) {
        return kRx2Us915;
    }
    if (band == "KR920" || band == "AS923") {
        return kRx2Asia;
    }
    return {};
}

// Each field starts at its table default, so a fresh record holds EU868 with EU868's first data
// rates.
ParGenRecord::ParGenRecord() {
    const auto elements = parGenElements();
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = std::string(elements[i].defaultValue);
    }
}

// Example: KR920 sets DataRate to "" (it has no list) and RX2 to "SF12BW125". The band field
// itself is left alone; callers set it.
void ParGenRecord::applyBand(std::string_view band) {
    const auto rates = dataRateItems(band);
    const auto rx2 = rx2DataRateItems(band);
    (*this)[ParGenField::DataRate] = rates.empty() ? std::string() : std::string(rates.front());
    (*this)[ParGenField::Rx2DataRate] = rx2.empty() ? std::string() : std::string(rx2.front());
}

namespace {

using F = ParGenField;

bool offers(std::span<const std::string_view> items, std::string_view text) {
    return std::find(items.begin(), items.end(), text) != items.end();
}

} // namespace

// The two data-rate fields take their list from the record's current band. All other fields use
// the table's list, which is empty for free-text fields.
std::span<const std::string_view> parGenItems(ParGenField field, const ParGenRecord& record) {
    if (field == F::DataRate) {
        return dataRateItems(record[F::RfBand]);
    }
    if (field == F::Rx2DataRate) {
        return rx2DataRateItems(record[F::RfBand]);
    }
    return parGenElement(field).items;
}

// Works on its own copy and returns it. The mode is forced to the gateway, and the join EUI,
// address and key fields are upper-cased in ASCII.
ParGenRecord parGenAsEdited(ParGenRecord record) {
    record[F::LoRaWanMode] = std::string(kLoRaWanGatewayMode);
    for (const F field :
         {F::JoinEui, F::DeviceAddress, F::NetworkSessionKey, F::ApplicationSessionKey, F::ApplicationKey}) {
        record[field] = toUpperAscii(record[field]);
    }
    // An activation method not in the list falls back to ABP rather than to a blank.
    if (!offers(parGenItems(F::ActivationMethod, record), record[F::ActivationMethod])) {
        record[F::ActivationMethod] = std::string(kActivationAbp);
    }
    // The band first: the second-window data rates are those of the band kept.
    for (const F field : {F::RfBand, F::NetworkType, F::Rx2DataRate, F::FrequencySubBand}) {
        // Example: the band "EU433" is cleared, after which rx2DataRateItems("") is empty, so the
        // RX2 rate is cleared too. Under EU868, "SF12BW500" is cleared because only the US915 list
        // holds it.
        if (!offers(parGenItems(field, record), record[field])) {
            record[field].clear();
        }
    }
    // The KNX type is kept only as a valid position: with two media "1" stays "1", while "2" or
    // "x" become "-1".
    const long long medium = parseStrictInt(record[F::KnxType]).value_or(-1);
    const auto media = static_cast<long long>(parGenItems(F::KnxType, record).size());
    record[F::KnxType] = std::to_string(medium >= 0 && medium < media ? medium : -1);
    return record;
}

} // namespace fabricor
