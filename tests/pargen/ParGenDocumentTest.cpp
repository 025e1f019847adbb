// Reading and writing "ParGen.xml": defaults, encodings, element order, exact bytes, broken files.
#include "pargen/ParGenDocument.h"
#include "common/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fabricor {
namespace {

using test::TempDir;
using F = ParGenField;

// Wraps the given elements in the usual root element.
std::string doc(const std::string& children) {
    return "<Par_Gen>" + children + "</Par_Gen>";
}

// Writes text as the document and reads it back; a read that is not complete counts as a test
// failure, but its partial data is still returned.
ParGenRecord readText(const TempDir& dir, const std::string& text) {
    test::writeFile(dir / "ParGen.xml", text);
    const auto load = readParGenDocument(dir / "ParGen.xml");
    EXPECT_TRUE(load.complete()) << load.error;
    return load.data;
}

// A missing file counts as complete with exists false, and its data equals a default-constructed
// record; the values below pin some of those defaults.
TEST(ParGenDocument, MissingFileGivesEveryDefault) {
    TempDir dir;
    const auto load = readParGenDocument(dir / "ParGen.xml");
    EXPECT_TRUE(load.complete());
    EXPECT_FALSE(load.exists);
    const ParGenRecord& r = load.data;
    EXPECT_EQ(r, ParGenRecord());
    EXPECT_EQ(r[F::KnxType], "0");
    EXPECT_EQ(r[F::KnxIdDev], "1.1.200");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[F::PrimaryDns1 + i], "8");
        EXPECT_EQ(r[F::SecondaryDns1 + i], "8");
    }
    EXPECT_EQ(r[F::EthernetIp1 + 2], "2");
    EXPECT_EQ(r[F::EthernetIp1 + 3], "205");
    EXPECT_EQ(r[F::EthernetSm1 + 2], "255");
    EXPECT_EQ(r[F::WifiChannel], "1");   // channel 1, not automatic search
    EXPECT_EQ(r[F::WifiMaxClient], "0"); // one client
    EXPECT_EQ(r[F::ActivationMethod], "Activation by Personalization [ABP]");
    // The default data rate has a TAB after the dash; the same text with a blank is not an item
    // and reads as empty, as the encoding table shows.
    EXPECT_EQ(r[F::DataRate], "0 -\tLoRa: SF12/125kHz 250 [bit/s]");
    EXPECT_EQ(r[F::Rx2DataRate], "SF12BW125");
}

// Compared byte for byte with a stored file, so any change to the defaults, the element order or
// the writer's formatting needs that file updated too.
TEST(ParGenDocument, DefaultRecordWritesTheExpectedBytes) {
    TempDir dir;
    ASSERT_TRUE(writeParGenDocument(dir / "ParGen.xml", ParGenRecord()));
    EXPECT_EQ(test::readFile(dir / "ParGen.xml"), test::readFile(test::fixture("pargen/defaults.xml")));
}

// Covers markup characters, a non-ASCII letter, surrounding blanks, empty text and the out-of-list
// index -1; the second write must reproduce the first write's bytes exactly, so reading loses
// nothing the writer put out.
TEST(ParGenDocument, RoundTripKeepsEveryValueAndEveryByte) {
    TempDir dir;
    ParGenRecord r;
    r[F::EthConnDeviceName] = " gw<&>\"'ü ";
    r[F::EthConnDhcpWifi] = "1";
    r[F::PrimaryDns1] = "abc";
    r[F::SecondaryDns1 + 3] = "";
    r[F::RfBand] = "US915";
    // applyBand resets both data-rate fields for the band, so the explicit values must be assigned
    // after it.
    r.applyBand("US915");
    r[F::Rx2DataRate] = "SF9BW500";
    r[F::DataRate] = "10 - LoRa: SF10/500kHz 3900 [bit/s]";
    r[F::FrequencySubBand] = "7";
    r[F::JoinEui] = "   ";
    r[F::KnxType] = "-1";
    r[F::KnxIdDev] = " 1.1.20 ";
    r[F::WifiPwd] = "pass phrase";
    r[F::WifiChannel] = "11";
    ASSERT_TRUE(writeParGenDocument(dir / "ParGen.xml", r));
    const std::string first = test::readFile(dir / "ParGen.xml");
    const auto load = readParGenDocument(dir / "ParGen.xml");
    ASSERT_TRUE(load.complete()) << load.error;
    EXPECT_EQ(load.data, r);
    ASSERT_TRUE(writeParGenDocument(dir / "ParGen.xml", load.data));
    EXPECT_EQ(test::readFile(dir / "ParGen.xml"), first);
}

// Whatever mode the record holds, the writer puts Gateway into the document.
TEST(ParGenDocument, WriterAlwaysWritesGatewayMode) {
    ParGenRecord r;
    r[F::LoRaWanMode] = "End Node";
    const std::string bytes = parGenToString(r);
    EXPECT_NE(bytes.find("<LoRaWAN_Mode>Gateway</LoRaWAN_Mode>"), std::string::npos);
    EXPECT_EQ(bytes.find("End Node"), std::string::npos);
}

TEST(ParGenDocument, ElementsInAnotherOrderReadTheSameAndAreWrittenInTableOrder) {
    TempDir dir;
    // The band stands after the data-rate texts: it must still decide their lists.
    const ParGenRecord r =
        readText(dir, "<Anything><KNX_ID_DEV>2.3.4</KNX_ID_DEV>"
                      "<LoRaWAN_RX2_Datarate>SF8BW500</LoRaWAN_RX2_Datarate>"
                      "<Ethernet_IP4>77</Ethernet_IP4><LoRaWAN_RF_Band>US915</LoRaWAN_RF_Band>"
                      "<KNX_ID_DEV>9.9.9</KNX_ID_DEV></Anything>");
    EXPECT_EQ(r[F::KnxIdDev], "2.3.4"); // the first element of a name wins
    EXPECT_EQ(r[F::RfBand], "US915");
    EXPECT_EQ(r[F::Rx2DataRate], "SF8BW500");
    EXPECT_EQ(r[F::DataRate], "0  -\tLoRa: SF10/125kHz 980 [bit/s]"); // missing: first item of the band
    EXPECT_EQ(r[F::EthernetIp1 + 3], "77");
    const std::string out = parGenToString(r);
    // rfind with position 0 matches only at the start, so this checks that the output begins with
    // the root followed by the first table element.
    EXPECT_EQ(out.rfind("<Par_Gen><Eth_Conn_Device_Name>", 0), 0U);
    EXPECT_LT(out.find("<LoRaWAN_RF_Band>"), out.find("<LoRaWAN_RX2_Datarate>"));
    EXPECT_LT(out.find("<LoRaWAN_RX2_Datarate>"), out.find("<Ethernet_IP4>"));
    EXPECT_LT(out.find("<Ethernet_IP4>"), out.find("<KNX_ID_DEV>"));
}

// A self-closing root, and a comment after the root, both read as all defaults.
TEST(ParGenDocument, RootAloneOrEmptyGivesDefaults) {
    TempDir dir;
    EXPECT_EQ(readText(dir, "<Par_Gen/>"), ParGenRecord());
    EXPECT_EQ(readText(dir, "<Par_Gen></Par_Gen><!--SW_VERSION = 1.001-->"), ParGenRecord());
}

TEST(ParGenDocument, FirstNodeIsTheRootWhateverItsName) {
    TempDir dir;
    // Any name is accepted for the root, so the elements under Other are read.
    EXPECT_EQ(readText(dir, "<Other><KNX_ID_DEV>3.3.3</KNX_ID_DEV></Other>")[F::KnxIdDev], "3.3.3");
    // Elements below a second top-level node are not looked at.
    EXPECT_EQ(readText(dir, "<A/><!--x--><KNX_ID_DEV>3.3.3</KNX_ID_DEV>")[F::KnxIdDev], "1.1.200");
}

// One element name and its stored text, the field that element fills, and the value the field must
// hold after reading.
struct EncodingCase {
    const char* element;
    const char* stored;
    F field;
    const char* expected;
};

class ParGenEncodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ParGenEncodings, ValueIsReadAsItsEncodingSays) {
    TempDir dir;
    const auto& c = GetParam();
    const std::string element(c.element);
    // Each case reads a document with just one element, so every other field keeps its default.
    const ParGenRecord r = readText(dir, doc("<" + element + ">" + c.stored + "</" + element + ">"));
    EXPECT_EQ(r[c.field], c.expected) << c.element << " = \"" << c.stored << "\"";
}

// A plain flag and a number flag differ: "01" checks a number flag but not a plain flag. Item
// texts must match exactly, case and blanks included, and RX2 items depend on the band, which is
// EU868 by default. An index outside its list reads as -1, while text that is not an integer,
// empty text included, keeps the default: KNX_TYPE "x" keeps 0 and an empty WiFi_Channel keeps 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ParGenEncodings,
    ::testing::Values(
        // flag: only exactly "1" checks
        EncodingCase{"Eth_Conn_DHCP_Cable", "1", F::EthConnDhcpCable, "1"},
        EncodingCase{"Eth_Conn_DHCP_Cable", "true", F::EthConnDhcpCable, "0"},
        EncodingCase{"Eth_Conn_DHCP_Cable", "01", F::EthConnDhcpCable, "0"},
        EncodingCase{"Ethernet_EN_GAT", " 1", F::EthernetEnGat, "0"},
        // number flag: the integer 1 checks
        EncodingCase{"WiFi_EN_DHCP", "01", F::WifiEnDhcp, "1"},
        EncodingCase{"WiFi_EN_DHCP", "yes", F::WifiEnDhcp, "0"},
        EncodingCase{"WiFi_EN_DHCP", "2", F::WifiEnDhcp, "0"},
        EncodingCase{"WiFi_IP2_EN_Gateway", "1", F::WifiIp2EnGateway, "1"},
        // text and octet: exactly as stored, blanks included
        EncodingCase{"Eth_Conn_Device_Name", "  ", F::EthConnDeviceName, "  "},
        EncodingCase{"KNX_ID_DEV", " 1.1.20 ", F::KnxIdDev, " 1.1.20 "},
        EncodingCase{"KNX_ID_DEV", "", F::KnxIdDev, ""},
        EncodingCase{"Ethernet_SM2", "300", F::EthernetSm1 + 1, "300"},
        EncodingCase{"WiFi_PWD", "a&amp;b", F::WifiPwd, "a&b"},
        // item text: must be an item exactly, otherwise nothing is selected
        EncodingCase{"LoRaWAN_RF_Band", "AS923", F::RfBand, "AS923"},
        EncodingCase{"LoRaWAN_RF_Band", "eu868", F::RfBand, ""},
        EncodingCase{"LoRaWAN_RF_Band", "EU869", F::RfBand, ""},
        EncodingCase{"LoRaWAN_Network_Type", "Public", F::NetworkType, "Public"},
        EncodingCase{"LoRaWAN_Frequency_Sub_Band", "9", F::FrequencySubBand, ""},
        EncodingCase{"LoRaWAN_RX2_Datarate", "SF7BW250", F::Rx2DataRate, "SF7BW250"},
        EncodingCase{"LoRaWAN_RX2_Datarate", "SF7BW500", F::Rx2DataRate, ""}, // not an EU868 item
        EncodingCase{"LoRaWAN_DataRate", "6 - LoRa: SF7/250kHz 11000 [bit/s]", F::DataRate,
                     "6 - LoRa: SF7/250kHz 11000 [bit/s]"},
        EncodingCase{"LoRaWAN_DataRate", "0 - LoRa: SF12/125kHz 250 [bit/s]", F::DataRate,
                     ""}, // blank, not TAB
        EncodingCase{"LoRaWAN_Activation_Method", "OTAA", F::ActivationMethod, ""},
        EncodingCase{"LoRaWAN_Mode", "End Node", F::LoRaWanMode, "End Node"},
        // index: out of the list selects nothing (-1); not an integer keeps the default
        EncodingCase{"KNX_TYPE", "1", F::KnxType, "1"}, EncodingCase{"KNX_TYPE", "5", F::KnxType, "-1"},
        EncodingCase{"KNX_TYPE", "-1", F::KnxType, "-1"}, EncodingCase{"KNX_TYPE", "x", F::KnxType, "0"},
        EncodingCase{"KNX_TYPE", "01", F::KnxType, "1"},
        EncodingCase{"WiFi_Channel", "0", F::WifiChannel, "0"},
        EncodingCase{"WiFi_Channel", "12", F::WifiChannel, "-1"},
        EncodingCase{"WiFi_Channel", "", F::WifiChannel, "1"},
        EncodingCase{"WiFi_Max_Client", "9", F::WifiMaxClient, "9"},
        EncodingCase{"WiFi_Max_Client", "10", F::WifiMaxClient, "-1"},
        EncodingCase{"WiFi_Secure_Type", "3", F::WifiSecureType, "3"},
        EncodingCase{"WiFi_Type", "1", F::WifiType, "1"}));

// An unknown band reads as empty, and with no band both data-rate lists are empty, so even
// SF12BW125, which EU868 accepts, is dropped.
TEST(ParGenDocument, UnknownBandLeavesBothDataRateListsEmpty) {
    TempDir dir;
    const ParGenRecord r = readText(dir, doc("<LoRaWAN_RF_Band>XX</LoRaWAN_RF_Band>"
                                             "<LoRaWAN_RX2_Datarate>SF12BW125</LoRaWAN_RX2_Datarate>"));
    EXPECT_EQ(r[F::RfBand], "");
    EXPECT_EQ(r[F::DataRate], "");
    EXPECT_EQ(r[F::Rx2DataRate], "");
}

// In every row applyBand replaces the RX2 value set beforehand: KR920 and AS923 get SF12BW125 for
// RX2 but an empty data rate, and an empty band clears both fields.
TEST(ParGenDocument, BandChangeRestartsBothLists) {
    struct Case {
        const char* band;
        const char* dataRate;
        const char* rx2;
    };
    for (const Case& c : {Case{"EU868", "0 -\tLoRa: SF12/125kHz 250 [bit/s]", "SF12BW125"},
                          Case{"US915", "0  -\tLoRa: SF10/125kHz 980 [bit/s]", "SF12BW500"},
                          Case{"KR920", "", "SF12BW125"}, Case{"AS923", "", "SF12BW125"}, Case{"", "", ""}}) {
        ParGenRecord r;
        r[F::Rx2DataRate] = "SF7BW250";
        r.applyBand(c.band);
        EXPECT_EQ(r[F::DataRate], c.dataRate) << c.band;
        EXPECT_EQ(r[F::Rx2DataRate], c.rx2) << c.band;
    }
    EXPECT_EQ(dataRateItems("US915").size(), 11U);
    EXPECT_EQ(rx2DataRateItems("US915").size(), 6U);
    EXPECT_EQ(rx2DataRateItems("EU868").size(), 7U);
}

// Reading stops at the truncated third line: the error names the file and that line, values read
// before it are kept, and all other fields hold their defaults.
TEST(ParGenDocument, BrokenDocumentKeepsWhatStoodBeforeTheFault) {
    TempDir dir;
    test::writeFile(dir / "ParGen.xml",
                    "<Par_Gen>\n<KNX_ID_DEV>4.4.4</KNX_ID_DEV>\n<Ethernet_IP1>10</Ethernet_IP");
    const auto load = readParGenDocument(dir / "ParGen.xml");
    EXPECT_FALSE(load.complete());
    EXPECT_TRUE(load.exists);
    EXPECT_NE(load.error.find("ParGen.xml"), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("line 3"), std::string::npos) << load.error;
    EXPECT_EQ(load.data[F::KnxIdDev], "4.4.4");
    EXPECT_EQ(load.data[F::WifiChannel], "1");
}

// Each of these contents is reported as an incomplete read instead of ending the test.
TEST(ParGenDocument, EmptyOrNonXmlFileIsReportedNotCrashed) {
    TempDir dir;
    for (const char* bytes : {"", "not xml at all", "\xff\xfe\x00<", "<a><b></a>"}) {
        test::writeFile(dir / "ParGen.xml", bytes);
        const auto load = readParGenDocument(dir / "ParGen.xml");
        EXPECT_FALSE(load.complete()) << bytes;
    }
}

TEST(ParGenDocument, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    test::writeFile(dir / "ParGen.xml", "old");
    // The hook makes the atomic write fail; it is cleared right after the call so that later tests
    // write normally.
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    const Status status = writeParGenDocument(dir / "ParGen.xml", ParGenRecord());
    setAtomicWriteHook({});
    EXPECT_FALSE(status);
    // A failed atomic write leaves the old contents in place.
    EXPECT_EQ(test::readFile(dir / "ParGen.xml"), "old");
}

// keepBackup with no file succeeds without creating a backup; with a file it copies the bytes
// unchanged, even when they are not valid XML.
TEST(ParGenDocument, BackupCopiesTheOldBytes) {
    TempDir dir;
    EXPECT_TRUE(keepBackup(dir / "ParGen.xml")); // nothing to keep
    EXPECT_FALSE(std::filesystem::exists(dir / "ParGen.xml.bak"));
    test::writeFile(dir / "ParGen.xml", "<Par_Gen><broken");
    ASSERT_TRUE(keepBackup(dir / "ParGen.xml"));
    EXPECT_EQ(test::readFile(dir / "ParGen.xml.bak"), "<Par_Gen><broken");
}

} // namespace
} // namespace fabricor
