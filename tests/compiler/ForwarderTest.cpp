/*
 * Tests the forwarder configuration text that a compile stores at the end of image 2. The checks
 * cover its framing, its JSON per region and sub-band, how server values are cleaned, and the
 * fixed values of End Node mode. Most tests go through forwarderOf: it compiles a project holding
 * only ParGen.xml, finds the text through the header address, checks the framing and parses it
 * after stripComments. One test calls Build_Forwarder_Conf and forwarderBytes directly to check
 * exact lines and the byte framing.
 */
#include "CompilerTestSupport.h"
#include "compiler/ForwarderConf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fabricor {
namespace {

using test::compileOk;
using test::Doc;
using test::fixture;
using test::parGenXml;
using test::Project;
using test::readFile;
using test::storedForwarder;
using test::stripComments;
using Json = nlohmann::ordered_json;
using Elements = std::vector<std::pair<std::string, std::string>>;

// The stored forwarder text of a compile of this "ParGen.xml", checked for its framing, parsed.
Json forwarderOf(const Elements& parGen) {
    Project p;
    p.parGen = Doc(parGenXml(parGen));
    const Images images = compileOk(p);
    const std::string text = storedForwarder(images.bank2);
    // The text must be the last thing in the image, followed by one zero byte. For a 1000-byte
    // text in an image of size N it starts at N - 1001, and the header address must point there.
    const std::size_t start = images.bank2.size() - text.size() - 1;
    EXPECT_EQ(test::fileOffset(load32(images.bank2, 0x6000 + 16)), start);
    EXPECT_EQ(images.bank2.back(), 0);
    EXPECT_TRUE(text.ends_with("}\n"));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // A text that does not parse is a test failure and yields a null Json, so the test goes on to
    // its other cases.
    try {
        return Json::parse(stripComments(text));
    } catch (const Json::parse_error& e) {
        ADD_FAILURE() << e.what() << "\n" << text;
        return {};
    }
}

struct RegionCase {
    const char* region;
    Elements parGen;
};

TEST(Forwarder, EveryRegionMatchesItsGoldenMemberForMemberInOrder) {
    const RegionCase cases[] = {
        {"EU868",
         {{"LoRaWAN_RF_Band", "EU868"},
          {"LoRaWAN_Network_Type", "Public"},
          {"LoRaWAN_Server_Port_Up", "1700"},
          {"LoRaWAN_Server_Port_Down", "1700"}}},
        {"US915",
         {{"LoRaWAN_RF_Band", "US915"},
          {"LoRaWAN_Frequency_Sub_Band", "2"},
          {"LoRaWAN_Network_Type", "Private"},
          {"LoRaWAN_Server_Address", "nam1.example.org"},
          {"LoRaWAN_KeepAlive_Interval", "30"}}},
        {"KR920", {{"LoRaWAN_RF_Band", "KR920"}}},
        {"AS923", {{"LoRaWAN_RF_Band", "AS923"}, {"LoRaWAN_Network_Type", "Private"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        const Json golden =
            Json::parse(readFile(fixture(std::string("compiler/forwarder/") + c.region + ".json")));
        // dump(2) is compared as text, and ordered_json keeps insertion order, so members must
        // match the golden in order as well as in value.
        EXPECT_EQ(forwarderOf(c.parGen).dump(2), golden.dump(2));
    }
}

TEST(Forwarder, Us915RadiosFollowTheSubBand) {
    struct Case {
        const char* subBand;
        long long radio0, radio1;
        int header;
    };
    // For sub-band n, radio_0 is at 902.7 MHz + (n - 1) × 1.6 MHz (n = 8 gives 913.9 MHz) and
    // radio_1 is 700 kHz above it. "0", "9" and "x" fall back to sub-band 1, as does the header
    // byte at 0x6000 + 32.
    const Case cases[] = {{"1", 902700000, 903400000, 1}, {"2", 904300000, 905000000, 2},
                          {"8", 913900000, 914600000, 8}, {"0", 902700000, 903400000, 1},
                          {"9", 902700000, 903400000, 1}, {"x", 902700000, 903400000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subBand);
        const Json conf =
            forwarderOf({{"LoRaWAN_RF_Band", "US915"}, {"LoRaWAN_Frequency_Sub_Band", c.subBand}});
        EXPECT_EQ(conf["SX130x_conf"]["radio_0"]["freq"], c.radio0);
        EXPECT_EQ(conf["SX130x_conf"]["radio_1"]["freq"], c.radio1);
        EXPECT_EQ(conf["SX130x_conf"]["chan_multiSF_4"]["if"], -300000);
        Project p;
        p.parGen = Doc(parGenXml({{"LoRaWAN_RF_Band", "US915"}, {"LoRaWAN_Frequency_Sub_Band", c.subBand}}));
        EXPECT_EQ(compileOk(p).bank2[0x6000 + 32], c.header);
    }
}

TEST(Forwarder, ServerValuesStayValidJson) {
    struct Case {
        const char* server;
        const char* up;
        const char* down;
        const char* keepAlive;
        std::string expectedServer;
        int expectedUp, expectedDown;
        long long expectedKeepAlive;
    };
    const Case cases[] = {
        {"lns.example.com", "1700", "1701", "20", "lns.example.com", 1700, 1701, 20},
        {"a\"b\\c", "0030", " 1700 ", "0", "a\"b\\c", 30, 1700, 0},
        {"x/*y*/z", "abc", "70000", "-5", "x/*y*/z", 1780, 1780, 10},
        {"tab\there", "", "65535", "1e3", "tab\there", 1780, 65535, 10},
        // U+0122 is stored as its low byte 0x22, a quote; U+00E9 as the byte 0xE9.
        {"q\xC4\xA2q-\xC3\xA9", "1", "2", "3", "q\"q-\xC3\xA9", 1, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const Json conf = forwarderOf({{"LoRaWAN_Server_Address", c.server},
                                       {"LoRaWAN_Server_Port_Up", c.up},
                                       {"LoRaWAN_Server_Port_Down", c.down},
                                       {"LoRaWAN_KeepAlive_Interval", c.keepAlive}});
        const Json& gateway = conf["gateway_conf"];
        EXPECT_EQ(gateway["server_address"], c.expectedServer);
        EXPECT_EQ(gateway["serv_port_up"], c.expectedUp);
        EXPECT_EQ(gateway["serv_port_down"], c.expectedDown);
        EXPECT_EQ(gateway["keepalive_interval"], c.expectedKeepAlive);
        // The members after the server values are all still there.
        EXPECT_EQ(gateway["beacon_infodesc"], 0);
    }
}

TEST(Forwarder, PlainValuesAreWrittenAsTheyStand) {
    // Build_Forwarder_Conf is called directly to check exact lines: eight-space indentation, 1780
    // for an unset down port, and lorawan_public false by default.
    TLoRaWAN_ParGen parGen;
    parGen.Server_Add = "eu1.cloud.thethings.network";
    parGen.Server_Port_Up = "1700";
    parGen.KA_Interval = "10";
    const auto lines = Build_Forwarder_Conf(parGen, 1);
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("        \"server_address\": \"eu1.cloud.thethings.network\","));
    EXPECT_TRUE(has("        \"serv_port_up\": 1700,"));
    EXPECT_TRUE(has("        \"serv_port_down\": 1780,"));
    EXPECT_TRUE(has("        \"keepalive_interval\": 10,"));
    EXPECT_TRUE(has("        \"lorawan_public\": false,"));
    EXPECT_TRUE(has("        /* change with default server address/ports */"));
    EXPECT_TRUE(has("        \"antenna_gain\": 0, /* antenna gain, in dBi */"));
    // Each line is followed by "\n" and the whole text by one zero byte, so the size is the sum of
    // line lengths plus newlines plus 1, and the byte before the zero is "\n".
    const Bytes bytes = forwarderBytes(lines);
    std::size_t length = 0;
    for (const auto& line : lines) {
        length += line.size() + 1;
    }
    EXPECT_EQ(bytes.size(), length + 1);
    EXPECT_EQ(bytes[bytes.size() - 2], '\n');
}

TEST(Forwarder, EndNodeModeUsesTheFixedServerValues) {
    // In End Node mode the server address, ports and keep-alive from ParGen.xml are replaced by
    // fixed values, while the network type still sets lorawan_public.
    const Json conf = forwarderOf({{"LoRaWAN_Mode", "End Node"},
                                   {"LoRaWAN_Server_Address", "mine.example.org"},
                                   {"LoRaWAN_Server_Port_Up", "1700"},
                                   {"LoRaWAN_KeepAlive_Interval", "99"},
                                   {"LoRaWAN_Network_Type", "Public"}});
    EXPECT_EQ(conf["gateway_conf"]["server_address"], "eu1.cloud.thethings.network");
    EXPECT_EQ(conf["gateway_conf"]["serv_port_up"], 1780);
    EXPECT_EQ(conf["gateway_conf"]["serv_port_down"], 1780);
    EXPECT_EQ(conf["gateway_conf"]["keepalive_interval"], 10);
    EXPECT_EQ(conf["SX130x_conf"]["lorawan_public"], true);

    // A missing server address takes the default, and so does a project without "ParGen.xml".
    EXPECT_EQ(forwarderOf({})["gateway_conf"]["server_address"], "eu1.cloud.thethings.network");
    // Without ParGen.xml the text uses the default server, a private network and a fixed
    // gateway_ID.
    const Images images = compileOk(Project{});
    const Json none = Json::parse(stripComments(storedForwarder(images.bank2)));
    EXPECT_EQ(none["gateway_conf"]["server_address"], "eu1.cloud.thethings.network");
    EXPECT_EQ(none["SX130x_conf"]["lorawan_public"], false);
    EXPECT_EQ(none["gateway_conf"]["gateway_ID"], "DCA632FFFFB3DC2B");
}

TEST(Forwarder, As923IsAlwaysPublic) {
    // AS923 gives lorawan_public true whatever the network type, even an unknown one. " public "
    // with blanks and lower case also counts as Public, and KR920 follows the type.
    for (const char* type : {"Private", "Public", "bogus"}) {
        EXPECT_EQ(forwarderOf({{"LoRaWAN_RF_Band", "AS923"},
                               {"LoRaWAN_Network_Type", type}})["SX130x_conf"]["lorawan_public"],
                  true)
            << type;
    }
    EXPECT_EQ(forwarderOf({{"LoRaWAN_Network_Type", " public "}})["SX130x_conf"]["lorawan_public"], true);
    EXPECT_EQ(forwarderOf({{"LoRaWAN_RF_Band", "KR920"},
                           {"LoRaWAN_Network_Type", "Public"}})["SX130x_conf"]["lorawan_public"],
              true);
}

TEST(Forwarder, FixtureProjectTextParses) {
    // The fixture project compiled from its folder must store a text that parses, with its up port
    // of 1700.
    auto images = compileProjectFolder(fixture("compiler/small"), {});
    ASSERT_TRUE(images.ok()) << images.error();
    const Json conf = Json::parse(stripComments(storedForwarder(images->bank2)));
    EXPECT_EQ(conf["gateway_conf"]["serv_port_up"], 1700);
}

} // namespace
} // namespace fabricor
