// The packet forwarder's protocol (datagrams both ways, the rxpk packets, TX_ACK) and the txpk of a
// downlink in each receive window, as pure functions.
#include "twin/PacketForwarder.h"

#include "TwinTestSupport.h"
#include "compiler/Layout.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fabricor::test {
namespace {

using twin::Bytes;

// Wraps fields into an rxpk list holding one packet.
std::string rxpkWith(const std::string& fields) {
    return "{\"rxpk\":[{" + fields + "}]}";
}

TEST(ForwarderDatagrams, AcknowledgementsCarryTheTokenOfWhatTheyAnswer) {
    // Each datagram is the version (2), the token high byte first, then the type. PUSH_ACK is 01
    // and PULL_ACK is 04, and the token is echoed back.
    EXPECT_EQ(twin::toHex(twin::pushAck(0xBEEF)), "02beef01");
    EXPECT_EQ(twin::toHex(twin::pullAck(0x0102)), "02010204");
    // PULL_RESP (03) carries its JSON right after the header: "{}" is 7b7d.
    EXPECT_EQ(twin::toHex(twin::pullResp(7, "{}")), "020007037b7d");
    // PULL_DATA (02) adds the 8-byte gateway EUI, high byte first, which readDatagram reads back.
    const Bytes pull = twin::pullData(0x1234, 0xAA555A0000000001ULL);
    EXPECT_EQ(twin::toHex(pull), "02123402aa555a0000000001");
    const auto read = twin::readDatagram(pull);
    ASSERT_TRUE(std::holds_alternative<twin::ForwarderDatagram>(read));
    const auto& d = std::get<twin::ForwarderDatagram>(read);
    EXPECT_EQ(d.type, twin::ForwarderType::PullData);
    EXPECT_EQ(d.token, 0x1234);
    EXPECT_EQ(d.gatewayEui, 0xAA555A0000000001ULL);
}

TEST(ForwarderDatagrams, EveryKindOfBadDatagramIsNamed) {
    struct Case {
        const char* name;
        Bytes bytes;
        twin::DatagramFault fault;
    };
    // Built from valid datagrams, each with one byte changed.
    Bytes version1 = twin::pushData(1, 2, "{}");
    version1[0] = 1;
    Bytes unknownType = twin::pullAck(3);
    unknownType[3] = 9;
    // Fewer than 4 bytes cannot hold the header. Only version 2 is taken. PUSH_DATA needs 8 EUI
    // bytes and then JSON, so an empty body is Truncated, not Json. A PULL_DATA with 7 of its 8
    // EUI bytes is Truncated too.
    const Case cases[] = {
        {"empty", {}, twin::DatagramFault::Truncated},
        {"three bytes", {2, 0, 1}, twin::DatagramFault::Truncated},
        {"version 1", version1, twin::DatagramFault::Version},
        {"version 3", {3, 0, 1, 0}, twin::DatagramFault::Version},
        {"unknown type", unknownType, twin::DatagramFault::Type},
        {"EUI cut short", {2, 0, 1, 0, 0xAA, 0x55}, twin::DatagramFault::Truncated},
        {"PUSH_DATA without JSON", twin::pushData(1, 2, ""), twin::DatagramFault::Truncated},
        {"PULL_DATA cut in its EUI", {2, 0, 1, 2, 1, 2, 3, 4, 5, 6, 7}, twin::DatagramFault::Truncated},
    };
    for (const Case& c : cases) {
        const auto read = twin::readDatagram(c.bytes);
        ASSERT_TRUE(std::holds_alternative<twin::DatagramError>(read)) << c.name;
        const auto& e = std::get<twin::DatagramError>(read);
        EXPECT_EQ(e.fault, c.fault) << c.name << ": " << e.message;
        // Every error also carries a message.
        EXPECT_FALSE(e.message.empty()) << c.name;
    }
}

TEST(ForwarderRxpk, GoodPacketsBecomeEventsWithTheirRadioDataAndBadCrcIsSkipped) {
    const Bytes frame = makeFrame(5, 10, {0x01, 0x02});
    const std::string b64 = twin::toBase64(frame);
    // Three packets. The first is good, with a tmst near the 32-bit top. stat −1 marks a failed
    // CRC and stat 0 no CRC, and both are skipped, not errors.
    const std::string json =
        "{\"rxpk\":[{\"tmst\":4294967000,\"chan\":2,\"rfch\":1,\"freq\":868.5,\"stat\":1,"
        "\"modu\":\"LORA\",\"datr\":\"SF9BW125\",\"codr\":\"4/6\",\"rssi\":-35,\"lsnf\":5.1,"
        "\"size\":" +
        std::to_string(frame.size()) + ",\"data\":\"" + b64 +
        "\"},"
        "{\"tmst\":1,\"stat\":-1,\"data\":\"" +
        b64 +
        "\"},"
        "{\"tmst\":2,\"stat\":0,\"data\":\"" +
        b64 + "\"}]}";
    const auto read = twin::readRxpk(json);
    ASSERT_TRUE(std::holds_alternative<twin::RxRead>(read));
    const auto& rx = std::get<twin::RxRead>(read);
    EXPECT_EQ(rx.crcSkipped, 2U);
    ASSERT_EQ(rx.packets.size(), 1U);
    const auto& p = rx.packets[0];
    EXPECT_EQ(p.event.kind, twin::EventKind::Uplink);
    EXPECT_EQ(p.event.frame, frame);
    // A tmst up to 2^32 − 1 is kept as sent.
    EXPECT_EQ(p.meta.tmst, 4294967000U);
    EXPECT_DOUBLE_EQ(p.meta.freq, 868.5);
    EXPECT_EQ(p.meta.rfch, 1U);
    EXPECT_EQ(p.meta.datr, "SF9BW125");
    EXPECT_EQ(p.meta.codr, "4/6");

    // A Join Request is a join event; statistics alone give nothing.
    const Bytes join = twin::fromHex("00000000d07ed5b370011000d07ed5b370341220a3f801").value();
    const auto joined =
        twin::readRxpk(rxpkWith("\"tmst\":9,\"stat\":1,\"data\":\"" + twin::toBase64(join) + "\""));
    ASSERT_TRUE(std::holds_alternative<twin::RxRead>(joined));
    ASSERT_EQ(std::get<twin::RxRead>(joined).packets.size(), 1U);
    EXPECT_EQ(std::get<twin::RxRead>(joined).packets[0].event.kind, twin::EventKind::Join);
    // A datagram with statistics and no rxpk gives an empty read, not an error.
    const auto stat = twin::readRxpk("{\"stat\":{\"time\":\"2026-12-13 23:00:00 GMT\",\"rxnb\":1}}");
    ASSERT_TRUE(std::holds_alternative<twin::RxRead>(stat));
    EXPECT_TRUE(std::get<twin::RxRead>(stat).packets.empty());
}

TEST(ForwarderRxpk, BadPacketsNameTheirFault) {
    const std::string good = twin::toBase64(makeFrame(0, 10, {1}));
    struct Case {
        const char* name;
        std::string json;
        twin::DatagramFault fault;
    };
    // Json covers bad syntax, a non-object, an rxpk that is not a list, a missing stat or tmst,
    // and a tmst of 2^32, one past the largest value read. Undecodable data is Base64. A frame too
    // short, or a size (99 here) unequal to the decoded length, is Frame.
    const Case cases[] = {
        {"not JSON", "{\"rxpk\":[", twin::DatagramFault::Json},
        {"not an object", "[1,2]", twin::DatagramFault::Json},
        {"rxpk not a list", "{\"rxpk\":3}", twin::DatagramFault::Json},
        {"no stat", rxpkWith("\"tmst\":1,\"data\":\"" + good + "\""), twin::DatagramFault::Json},
        {"no tmst", rxpkWith("\"stat\":1,\"data\":\"" + good + "\""), twin::DatagramFault::Json},
        {"tmst past 32 bits", rxpkWith("\"tmst\":4294967296,\"stat\":1,\"data\":\"" + good + "\""),
         twin::DatagramFault::Json},
        {"data not base64", rxpkWith("\"tmst\":1,\"stat\":1,\"data\":\"@@@@\""), twin::DatagramFault::Base64},
        {"too short a frame", rxpkWith("\"tmst\":1,\"stat\":1,\"data\":\"QAE=\""),
         twin::DatagramFault::Frame},
        {"size against data", rxpkWith("\"tmst\":1,\"stat\":1,\"size\":99,\"data\":\"" + good + "\""),
         twin::DatagramFault::Frame},
    };
    for (const Case& c : cases) {
        const auto read = twin::readRxpk(c.json);
        ASSERT_TRUE(std::holds_alternative<twin::DatagramError>(read)) << c.name;
        EXPECT_EQ(std::get<twin::DatagramError>(read).fault, c.fault)
            << c.name << ": " << std::get<twin::DatagramError>(read).message;
    }
}

TEST(ForwarderTxAck, ErrorsAndWarningsAreRead) {
    // An empty TX_ACK body counts as no error.
    EXPECT_EQ(twin::readTxAck("").error, "NONE");
    EXPECT_EQ(twin::readTxAck("{\"txpk_ack\":{\"error\":\"NONE\"}}").error, "NONE");
    // Only TOO_LATE and TOO_EARLY count as timing refusals, which the live twin answers with one
    // RX2 retry. TX_FREQ does not.
    EXPECT_TRUE(twin::readTxAck("{\"txpk_ack\":{\"error\":\"TOO_LATE\"}}").tooLateOrEarly());
    EXPECT_TRUE(twin::readTxAck("{\"txpk_ack\":{\"error\":\"TOO_EARLY\"}}").tooLateOrEarly());
    EXPECT_FALSE(twin::readTxAck("{\"txpk_ack\":{\"error\":\"TX_FREQ\"}}").tooLateOrEarly());
    EXPECT_EQ(twin::readTxAck("{\"txpk_ack\":{\"warn\":\"TX_POWER\"}}").warn, "TX_POWER");
    // JSON that cannot be read gives the error UNREADABLE.
    EXPECT_EQ(twin::readTxAck("{nope").error, "UNREADABLE");
}

TEST(DownlinkTiming, TheTxpkOfEachWindow) {
    twin::RxMeta eu;
    eu.tmst = 1000;
    eu.freq = 868.3;
    eu.datr = "SF9BW125";
    eu.codr = "4/5";
    twin::RxMeta late = eu;
    late.tmst = 0xFFFFFFFFU - 499999U; // 1 000 000 us later the counter has wrapped to 500 000
    twin::RxMeta us = eu;
    us.freq = 903.9; // 125 kHz uplink channel 8
    us.datr = "SF10BW125";
    twin::RxMeta us500 = eu;
    us500.freq = 904.6; // 500 kHz uplink channel 65
    us500.datr = "SF8BW500";

    struct Case {
        const char* name;
        twin::RxMeta meta;
        std::uint32_t band;
        twin::DownlinkRequest request;
        std::optional<std::uint32_t> tmst;
        double freq;
        const char* datr;
        int powe;
    };
    using W = twin::RxWindow;
    // Request fields are window, join accept, data rate and optional power. RX1 is tmst + 1 s
    // (1000 → 1,001,000) and RX2 + 2 s. A join accept waits 5 or 6 s. Across the wrap, 4294467296
    // + 1,000,000 → 500000. Power defaults to 14, or 20 in US915, unless set. US915 RX1 channel =
    // 923.3 + 0.6 × (uplink channel mod 8): channel 65 → 923.9.
    const Case cases[] = {
        {"EU868 RX1", eu, layout::kEU868, {W::Rx1, false, 0, {}}, 1001000U, 868.3, "SF9BW125", 14},
        {"RX1 across the counter's wrap",
         late,
         layout::kEU868,
         {W::Rx1, false, 0, {}},
         500000U,
         868.3,
         "SF9BW125",
         14},
        {"RX2 across the wrap",
         late,
         layout::kEU868,
         {W::Rx2, false, 0, {}},
         1500000U,
         869.525,
         "SF12BW125",
         14},
        {"EU868 RX2, the device's data rate",
         eu,
         layout::kEU868,
         {W::Rx2, false, 3, {}},
         2001000U,
         869.525,
         "SF9BW125",
         14},
        {"join accept RX1", eu, layout::kEU868, {W::Rx1, true, 0, {}}, 5001000U, 868.3, "SF9BW125", 14},
        {"join accept RX2", eu, layout::kEU868, {W::Rx2, true, 0, {}}, 6001000U, 869.525, "SF12BW125", 14},
        {"class C", eu, layout::kEU868, {W::Immediate, false, 0, {}}, std::nullopt, 869.525, "SF12BW125", 14},
        {"a set power", eu, layout::kEU868, {W::Rx1, false, 0, 20}, 1001000U, 868.3, "SF9BW125", 20},
        {"US915 RX1 of a 125 kHz channel",
         us,
         layout::kUS915,
         {W::Rx1, false, 8, {}},
         1001000U,
         923.3,
         "SF10BW500",
         20},
        {"US915 RX1 of a 500 kHz channel",
         us500,
         layout::kUS915,
         {W::Rx1, false, 8, {}},
         1001000U,
         923.9,
         "SF7BW500",
         20},
        {"US915 RX2", us, layout::kUS915, {W::Rx2, false, 8, {}}, 2001000U, 923.3, "SF12BW500", 20},
        {"AS923 RX2 with a data rate the band lacks",
         eu,
         layout::kAS923,
         {W::Rx2, false, 9, {}},
         2001000U,
         923.2,
         "SF10BW125",
         14},
        {"KR920 RX2", eu, layout::kKR920, {W::Rx2, false, 0, {}}, 2001000U, 921.9, "SF12BW125", 14},
    };
    // The physical payload passes through unchanged, and every plan sets inverted polarity.
    const Bytes phy{0x60, 1, 2, 3};
    for (const Case& c : cases) {
        const twin::Txpk t = twin::planDownlink(c.meta, phy, twin::bandPlan(c.band), c.request);
        EXPECT_EQ(t.tmst, c.tmst) << c.name;
        EXPECT_EQ(t.imme, !c.tmst.has_value()) << c.name;
        EXPECT_DOUBLE_EQ(t.freq, c.freq) << c.name;
        EXPECT_EQ(t.datr, c.datr) << c.name;
        EXPECT_EQ(t.powe, c.powe) << c.name;
        EXPECT_TRUE(t.ipol) << c.name;
        EXPECT_EQ(t.data, phy) << c.name;
    }
}

TEST(DownlinkTiming, TheTxpkJsonHasBooleansAndNoTimeWhenImmediate) {
    twin::RxMeta meta;
    meta.tmst = 10;
    meta.freq = 868.1;
    meta.datr = "SF7BW125";
    const Bytes phy{0x60, 0xDA, 0x1B, 0x01, 0x26};
    const auto timed = nlohmann::json::parse(
        twin::txpkJson(twin::planDownlink(meta, phy, twin::bandPlan(layout::kEU868), {})));
    const auto& t = timed.at("txpk");
    // imme and ipol must be JSON booleans, not numbers.
    EXPECT_TRUE(t.at("imme").is_boolean());
    EXPECT_FALSE(t.at("imme").get<bool>());
    EXPECT_TRUE(t.at("ipol").is_boolean());
    EXPECT_TRUE(t.at("ipol").get<bool>());
    EXPECT_EQ(t.at("tmst").get<std::uint32_t>(), 1000010U);
    EXPECT_EQ(t.at("freq").get<double>(), 868.1);
    EXPECT_EQ(t.at("modu"), "LORA");
    // size is the byte count of the decoded data.
    EXPECT_EQ(t.at("size").get<int>(), 5);
    EXPECT_EQ(twin::fromBase64(t.at("data").get<std::string>()).value(), phy);

    twin::DownlinkRequest now;
    now.window = twin::RxWindow::Immediate;
    const auto immediate = nlohmann::json::parse(
        twin::txpkJson(twin::planDownlink(meta, phy, twin::bandPlan(layout::kEU868), now)));
    EXPECT_TRUE(immediate.at("txpk").at("imme").get<bool>());
    // An immediate send has no tmst key at all.
    EXPECT_FALSE(immediate.at("txpk").contains("tmst"));
}

} // namespace
} // namespace fabricor::test
