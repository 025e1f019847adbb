// The checks before "ParGen.xml" is written: order, ranges, conditions, first failure wins.
#include "pargen/ParGenCheck.h"
#include "lang/StringTable.h"
#include "pargen/ParGenDocument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace fabricor {
namespace {

using F = ParGenField;
using Edit = std::pair<F, const char*>;

// One row of the table: the edits are applied to a default record, the layout is derived from the
// edited record and then optionally adjusted, and expected is the string index of the message
// checkParGen must return.
struct CheckCase {
    const char* name;
    std::vector<Edit> edits;
    std::function<void(ParGenLayout&)> layout; // empty: the layout this model derives
    int expected;                              // 0: every check passes
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class ParGenChecks : public ::testing::TestWithParam<CheckCase> {};

// The record starts from defaults, so each case only breaks the fields it is about; every field it
// leaves alone must pass all steps before the expected one.
TEST_P(ParGenChecks, FirstFailingStepGivesItsMessage) {
    const CheckCase& c = GetParam();
    ParGenRecord record;
    for (const auto& [field, value] : c.edits) {
        record[field] = value;
    }
    // Derived after the edits so that fields such as the mode or the activation method would
    // change which rows are shown; the case's override runs after that and wins.
    ParGenLayout layout = parGenLayout(record);
    if (c.layout) {
        c.layout(layout);
    }
    // Returns only the first failing step, or no value when every step passes.
    const auto failure = checkParGen(record, layout);
    if (c.expected == 0) {
        // The streamed text is only evaluated when the expectation fails, that is, when failure
        // holds a value.
        EXPECT_FALSE(failure.has_value()) << failure->text;
    } else {
        ASSERT_TRUE(failure.has_value());
        // Only the diagnostic position's message has a number: the limit.
        EXPECT_EQ(failure->text, fillMessage(langText(c.expected), {1536}));
    }
}

// The layout derived from a default record hides the server rows (see the layout test), so the
// cases that test their limits switch them on: up and down ports 0 to 65535, keep-alive up to
// 10000000.
const auto kServerShown = [](ParGenLayout& l) { l.serverRowsShown = true; };
// Shows every end-node row whatever the activation method, so the ABP fields and the OTAA
// application key are all checked in one pass. The cases fix the order: data rate, transmission
// type, join EUI, activation method, device address, network session key, application session key,
// application key. A default join EUI fails, so later cases fill it first.
const auto kEndNodeRowsShown = [](ParGenLayout& l) {
    l.dataRateShown = l.transmissionTypeShown = l.joinEuiShown = l.activationMethodShown = true;
    l.deviceAddressShown = l.networkSessionKeyShown = l.applicationSessionKeyShown = l.applicationKeyShown =
        true;
};
// 32 hex digits, the length the key checks accept; the cases reject keys of 2 and 33 digits, a
// join EUI of 15 digits where 16 pass, and a device address of 7 digits where 8 pass.
const char* const kKey32 = "00112233445566778899AABBCCDDEEFF";

// Each octet has its own message, counted from the block's first octet: DNS 1051 and 1055,
// Ethernet address 1142, mask 1146, gateway 1150, access point address 1184, mask 1188, gateway
// 1192, DHCP first address 1196, DHCP mask 1200, station address 1 1205, mask 1209, gateway 1213,
// address 2 1217, mask 1221, gateway 1225. For example, EthernetGat1 + 2 gives 1150 + 2 = 1152.
// Cases named A before B break two steps and expect only the earlier step's message.
INSTANTIATE_TEST_SUITE_P(
    Steps, ParGenChecks,
    ::testing::Values(
        CheckCase{"NewProjectPasses", {}, {}, 0},
        // DNS octets only when DNS is enabled
        CheckCase{"DnsOffAcceptsAnyText", {{F::PrimaryDns1, "abc"}, {F::SecondaryDns1 + 3, ""}}, {}, 0},
        CheckCase{
            "DnsOnEmptyPrimaryOctet3", {{F::EthConnEnableDns, "1"}, {F::PrimaryDns1 + 2, ""}}, {}, 1053},
        CheckCase{"DnsOnPrimaryOctet1", {{F::EthConnEnableDns, "1"}, {F::PrimaryDns1, "256"}}, {}, 1051},
        CheckCase{
            "DnsOnSecondaryOctet4", {{F::EthConnEnableDns, "1"}, {F::SecondaryDns1 + 3, "-1"}}, {}, 1058},
        CheckCase{"PrimaryBeforeSecondary",
                  {{F::EthConnEnableDns, "1"}, {F::PrimaryDns1 + 3, "x"}, {F::SecondaryDns1, "x"}},
                  {},
                  1054},
        CheckCase{"DnsBeforeEthernet",
                  {{F::EthConnEnableDns, "1"}, {F::SecondaryDns1 + 1, "999"}, {F::EthernetIp1, "999"}},
                  {},
                  1056},
        // LoRaWAN
        CheckCase{"BandEmpty", {{F::RfBand, ""}, {F::EthernetIp1, "999"}}, {}, 1396},
        CheckCase{"BandBlankIsEmpty", {{F::RfBand, "  "}}, {}, 1396},
        CheckCase{
            "ServerRowsHiddenAreNotChecked", {{F::ServerPortUp, "x"}, {F::KeepAliveInterval, "-5"}}, {}, 0},
        CheckCase{"PortUp", {{F::ServerPortUp, "65536"}}, kServerShown, 1343},
        CheckCase{"PortDown", {{F::ServerPortDown, ""}}, kServerShown, 1344},
        CheckCase{"KeepAlive", {{F::KeepAliveInterval, "10000001"}}, kServerShown, 1345},
        CheckCase{"ServerRowsAtTheirLimits",
                  {{F::ServerPortUp, "0"}, {F::ServerPortDown, "65535"}, {F::KeepAliveInterval, "10000000"}},
                  kServerShown,
                  0},
        CheckCase{"NetworkTypeEmpty", {{F::NetworkType, ""}}, {}, 1397},
        CheckCase{"DiagnosticUpperLimitPasses", {{F::DiagnosticPosition, "1536"}}, {}, 0},
        CheckCase{"DiagnosticAboveLimit", {{F::DiagnosticPosition, "1537"}}, {}, 1408},
        CheckCase{"DiagnosticWithBlank", {{F::DiagnosticPosition, "5 "}}, {}, 1408},
        CheckCase{"DiagnosticWithPlus", {{F::DiagnosticPosition, "+5"}}, {}, 1408},
        CheckCase{"DiagnosticHex", {{F::DiagnosticPosition, "0x10"}}, {}, 1408},
        CheckCase{"DiagnosticDecimal", {{F::DiagnosticPosition, "1.5"}}, {}, 1408},
        CheckCase{"EndNodeRowsHiddenAreNotChecked", {{F::DataRate, ""}, {F::JoinEui, "1"}}, {}, 0},
        CheckCase{"DataRate", {{F::DataRate, ""}}, kEndNodeRowsShown, 1398},
        CheckCase{"TransmissionType", {{F::TransmissionType, ""}}, kEndNodeRowsShown, 1399},
        CheckCase{"JoinEuiShort", {{F::JoinEui, "0123456789ABCDE"}}, kEndNodeRowsShown, 1400},
        CheckCase{"ActivationMethod",
                  {{F::JoinEui, "0123456789ABCDEF"}, {F::ActivationMethod, ""}},
                  kEndNodeRowsShown,
                  1401},
        CheckCase{"DeviceAddress",
                  {{F::JoinEui, "0123456789ABCDEF"}, {F::DeviceAddress, "0011223"}},
                  kEndNodeRowsShown,
                  1402},
        CheckCase{
            "NetworkSessionKey",
            {{F::JoinEui, "0123456789ABCDEF"}, {F::DeviceAddress, "00112233"}, {F::NetworkSessionKey, "00"}},
            kEndNodeRowsShown,
            1403},
        CheckCase{"ApplicationSessionKey",
                  {{F::JoinEui, "0123456789ABCDEF"},
                   {F::DeviceAddress, "00112233"},
                   {F::NetworkSessionKey, kKey32},
                   {F::ApplicationSessionKey, "00112233445566778899AABBCCDDEEFF0"}},
                  kEndNodeRowsShown,
                  1404},
        CheckCase{"ApplicationKey",
                  {{F::JoinEui, "0123456789ABCDEF"},
                   {F::DeviceAddress, "00112233"},
                   {F::NetworkSessionKey, kKey32},
                   {F::ApplicationSessionKey, kKey32}},
                  kEndNodeRowsShown,
                  1405},
        CheckCase{"EndNodeRowsComplete",
                  {{F::JoinEui, "0123456789ABCDEF"},
                   {F::DeviceAddress, "00112233"},
                   {F::NetworkSessionKey, kKey32},
                   {F::ApplicationSessionKey, kKey32},
                   {F::ApplicationKey, kKey32}},
                  kEndNodeRowsShown,
                  0},
        CheckCase{
            "NetworkTypeBeforeDiagnostic", {{F::NetworkType, ""}, {F::DiagnosticPosition, "x"}}, {}, 1397},
        CheckCase{"DiagnosticBeforeEndNodeRows",
                  {{F::DiagnosticPosition, "x"}, {F::DataRate, ""}},
                  kEndNodeRowsShown,
                  1408},
        CheckCase{"DiagnosticSecondCheckAfterEndNodeRows",
                  {{F::JoinEui, "0123456789ABCDEF"},
                   {F::DeviceAddress, "00112233"},
                   {F::NetworkSessionKey, kKey32},
                   {F::ApplicationSessionKey, kKey32},
                   {F::ApplicationKey, kKey32},
                   {F::DiagnosticPosition, "x"}},
                  [](ParGenLayout& l) {
                      kEndNodeRowsShown(l);
                      // Kept on explicitly so that the diagnostic field is still checked once
                      // every end-node row before it passes.
                      l.diagnosticPositionShown = true;
                  },
                  1408},
        // Ethernet, checked whatever the DHCP setting
        CheckCase{"EthernetOctet256", {{F::EthernetIp1 + 1, "256"}}, {}, 1143},
        CheckCase{"EthernetOctet255AndZeroPass", {{F::EthernetIp1, "255"}, {F::EthernetIp1 + 3, "0"}}, {}, 0},
        CheckCase{"EthernetOctetMinusOne", {{F::EthernetIp1 + 3, "-1"}}, {}, 1145},
        CheckCase{"EthernetOctetEmpty", {{F::EthernetIp1 + 2, ""}}, {}, 1144},
        CheckCase{
            "EthernetUnderDhcpStillChecked", {{F::EthConnDhcpCable, "1"}, {F::EthernetIp1, "x"}}, {}, 1142},
        CheckCase{"MaskOctet4", {{F::EthernetSm1 + 3, "1000"}}, {}, 1149},
        CheckCase{"GatewayOffIgnoresOctets", {{F::EthernetGat1, "999"}}, {}, 0},
        CheckCase{"GatewayOnOctet3", {{F::EthernetEnGat, "1"}, {F::EthernetGat1 + 2, "999"}}, {}, 1152},
        CheckCase{"EthernetBeforeKnx", {{F::EthernetSm1, "x"}, {F::KnxIdDev, ""}}, {}, 1146},
        // KNX individual address
        CheckCase{"KnxPlain", {{F::KnxIdDev, "1.1.20"}}, {}, 0},
        CheckCase{"KnxWithBlanks", {{F::KnxIdDev, " 1.1.20 "}}, {}, 0},
        CheckCase{"KnxNumber", {{F::KnxIdDev, "65535"}}, {}, 0},
        CheckCase{"KnxNumberOne", {{F::KnxIdDev, "1"}}, {}, 0},
        CheckCase{"KnxZero", {{F::KnxIdDev, "0.0.0"}}, {}, 1354},
        CheckCase{"KnxAreaTooBig", {{F::KnxIdDev, "16.1.1"}}, {}, 1354},
        CheckCase{"KnxDeviceTooBig", {{F::KnxIdDev, "1.1.256"}}, {}, 1354},
        CheckCase{"KnxGroupForm", {{F::KnxIdDev, "1/2/3"}}, {}, 1354},
        CheckCase{"KnxTwoParts", {{F::KnxIdDev, "1.1"}}, {}, 1354},
        CheckCase{"KnxEmpty", {{F::KnxIdDev, ""}}, {}, 1354},
        CheckCase{"KnxNumberTooBig", {{F::KnxIdDev, "65536"}}, {}, 1354},
        // Wi-Fi, access point
        CheckCase{"AccessPointAddress", {{F::WifiIp1, "300"}}, {}, 1184},
        CheckCase{"AccessPointMask", {{F::WifiSm1 + 3, "x"}}, {}, 1191},
        CheckCase{"AccessPointGatewayOff", {{F::WifiGat1, "x"}}, {}, 0},
        CheckCase{"AccessPointGatewayOn", {{F::WifiEnGateway, "1"}, {F::WifiGat1 + 1, "x"}}, {}, 1193},
        CheckCase{"AccessPointDhcpOff", {{F::WifiDhcpFirstIp1, "x"}, {F::WifiLeaseTime, "0"}}, {}, 0},
        CheckCase{"AccessPointDhcpFirst", {{F::WifiEnDhcp, "1"}, {F::WifiDhcpFirstIp1 + 3, "256"}}, {}, 1199},
        CheckCase{"AccessPointDhcpMask", {{F::WifiEnDhcp, "1"}, {F::WifiDhcpSm1, ""}}, {}, 1200},
        CheckCase{"AccessPointLeaseZero", {{F::WifiEnDhcp, "1"}, {F::WifiLeaseTime, "0"}}, {}, 1204},
        CheckCase{
            "AccessPointLeaseTooLong", {{F::WifiEnDhcp, "1"}, {F::WifiLeaseTime, "100000000"}}, {}, 1204},
        CheckCase{"AccessPointLeaseLimit", {{F::WifiEnDhcp, "1"}, {F::WifiLeaseTime, "99999999"}}, {}, 0},
        CheckCase{"AccessPointSkipsStationBlocks", {{F::WifiIp2Ip1, "300"}}, {}, 0},
        CheckCase{"KnxBeforeWifi", {{F::KnxIdDev, "x"}, {F::WifiIp1, "300"}}, {}, 1354},
        // Wi-Fi, station (or no type selected)
        CheckCase{"StationAddress1", {{F::WifiType, "1"}, {F::WifiIp1 + 1, "300"}}, {}, 1206},
        CheckCase{"StationMask1", {{F::WifiType, "1"}, {F::WifiSm1 + 2, "300"}}, {}, 1211},
        CheckCase{"StationGateway1On",
                  {{F::WifiType, "1"}, {F::WifiEnGateway, "1"}, {F::WifiGat1 + 3, "x"}},
                  {},
                  1216},
        CheckCase{"StationGateway1Off", {{F::WifiType, "1"}, {F::WifiGat1 + 3, "x"}}, {}, 0},
        CheckCase{"StationAddress2", {{F::WifiType, "1"}, {F::WifiIp2Ip1, "300"}}, {}, 1217},
        CheckCase{"StationMask2", {{F::WifiType, "1"}, {F::WifiIp2Sm1 + 3, "300"}}, {}, 1224},
        CheckCase{"StationGateway2On",
                  {{F::WifiType, "1"}, {F::WifiIp2EnGateway, "1"}, {F::WifiIp2Gat1, "x"}},
                  {},
                  1225},
        CheckCase{"StationSkipsAccessPointSteps",
                  {{F::WifiType, "1"}, {F::WifiEnDhcp, "1"}, {F::WifiLeaseTime, "0"}},
                  {},
                  0},
        CheckCase{"NoTypeSelectedCountsAsStation", {{F::WifiType, "-1"}, {F::WifiIp2Ip1, "300"}}, {}, 1217},
        CheckCase{"Address1BeforeAddress2",
                  {{F::WifiType, "1"}, {F::WifiIp1, "x"}, {F::WifiIp2Ip1, "x"}},
                  {},
                  1205},
        CheckCase{"Address2CheckedWhenAddress1BlockOff",
                  {{F::WifiType, "1"}, {F::WifiIp1, "x"}, {F::WifiIp2Ip1 + 1, "x"}},
                  [](ParGenLayout& l) { l.wifiAddress1ShownEnabled = false; },
                  1218},
        CheckCase{"StationBlocksOff",
                  {{F::WifiType, "1"}, {F::WifiIp1, "x"}, {F::WifiIp2Ip1, "x"}},
                  [](ParGenLayout& l) { l.wifiAddress1ShownEnabled = l.wifiAddress2ShownEnabled = false; },
                  0}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// A default record gets the gateway layout: server and end-node rows hidden, and network type,
// diagnostic position and both station address blocks shown. End Node with the default ABP
// activation shows the join EUI and device address but not the application key; OTAA shows the
// application key and hides the device address and network session key.
TEST(ParGenCheck, LayoutOfThisModelFollowsModeAndActivation) {
    ParGenRecord record;
    ParGenLayout gateway = parGenLayout(record);
    EXPECT_FALSE(gateway.serverRowsShown);
    EXPECT_TRUE(gateway.networkTypeShown);
    EXPECT_TRUE(gateway.diagnosticPositionShown);
    EXPECT_FALSE(gateway.joinEuiShown);
    EXPECT_TRUE(gateway.wifiAddress1ShownEnabled);
    EXPECT_TRUE(gateway.wifiAddress2ShownEnabled);

    record[F::LoRaWanMode] = "End Node";
    const ParGenLayout abp = parGenLayout(record);
    EXPECT_FALSE(abp.serverRowsShown);
    EXPECT_TRUE(abp.joinEuiShown);
    EXPECT_TRUE(abp.deviceAddressShown);
    EXPECT_FALSE(abp.applicationKeyShown);
    record[F::ActivationMethod] = "Over-the-Air Activation [OTAA]";
    const ParGenLayout otaa = parGenLayout(record);
    EXPECT_TRUE(otaa.applicationKeyShown);
    EXPECT_FALSE(otaa.deviceAddressShown);
    EXPECT_FALSE(otaa.networkSessionKeyShown);
}

TEST(ParGenCheck, DiagnosticMessageCarriesTheLimit) {
    // The expected text is built from Lang_Strings directly, so the table must be loaded first.
    Load_Default_Strings();
    ParGenRecord record;
    record[F::DiagnosticPosition] = "1537";
    const auto failure = checkParGen(record, parGenLayout(record));
    ASSERT_TRUE(failure.has_value());
    // The failure names the document and its root element, and its text is message 1408 filled
    // with the limit 1536.
    EXPECT_EQ(*failure,
              (CheckFailure{"ParGen.xml", "Par_Gen", -1, -1, fillMessage(Lang_Strings[1408], {1536})}));
}

// A station Wi-Fi type with an address-2 octet of 300 is read from disk and refused with message
// 1217 on both attempts; checking the same loaded data twice gives the same answer.
TEST(ParGenCheck, HandEditedStationDocumentIsRefusedOnEveryAttempt) {
    test::TempDir dir;
    test::writeFile(dir / "ParGen.xml",
                    "<Par_Gen><WiFi_Type>1</WiFi_Type><WiFi_IP2_IP1>300</WiFi_IP2_IP1></Par_Gen>");
    const auto load = readParGenDocument(dir / "ParGen.xml");
    // The document is well-formed, so the refusal comes from the check and not from reading.
    ASSERT_TRUE(load.complete());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto failure = checkParGen(load.data, parGenLayout(load.data));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->text, langText(1217));
    }
}

// checkParGenDocument takes the project folder and returns the messages to show; an empty vector
// means the document passes or does not exist.
TEST(ParGenCheck, ProjectFolderCheckRunsAsTheWindowWould) {
    Load_Default_Strings();
    // Distinct texts for the Ethernet messages make the compared string identify the exact octet:
    // mask octet 3 is 1146 + 2 = 1148.
    for (int i = 1142; i <= 1153; ++i) {
        Lang_Strings.set(i, "Ethernet message " + std::to_string(i));
    }
    test::TempDir dir;
    EXPECT_TRUE(checkParGenDocument(dir.path()).empty()); // no document yet
    // An end-node document is checked as the gateway the window makes of it.
    test::writeFile(dir / "ParGen.xml", "<Par_Gen><LoRaWAN_Mode>End Node</LoRaWAN_Mode></Par_Gen>");
    // A document holding only that element fills every other field with defaults, which pass.
    EXPECT_TRUE(checkParGenDocument(dir.path()).empty());
    test::writeFile(dir / "ParGen.xml", "<Par_Gen><Ethernet_SM3>256</Ethernet_SM3></Par_Gen>");
    EXPECT_EQ(checkParGenDocument(dir.path()), std::vector<std::string>{Lang_Strings[1148]});
    // A band the window's list does not offer is no band there, and refused here alike.
    test::writeFile(dir / "ParGen.xml", "<Par_Gen><LoRaWAN_RF_Band>XX</LoRaWAN_RF_Band></Par_Gen>");
    // Reading turns the unknown band into an empty one, which the band step refuses with message
    // 1396.
    EXPECT_EQ(checkParGenDocument(dir.path()), std::vector<std::string>{Lang_Strings[1396]});
    // A truncated document yields a single message, and that message names the file.
    test::writeFile(dir / "ParGen.xml", "<Par_Gen><Ethernet_SM3>2");
    const auto broken = checkParGenDocument(dir.path());
    ASSERT_EQ(broken.size(), 1U);
    EXPECT_NE(broken[0].find("ParGen.xml"), std::string::npos);
    // Restores the default texts so the overrides above do not carry into later tests.
    Load_Default_Strings();
}

} // namespace
} // namespace fabricor
