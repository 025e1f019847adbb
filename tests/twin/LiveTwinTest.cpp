// The live twin on loopback: a stand-in packet forwarder written here sends PUSH_DATA with frames
// made by the test's encoder and PULL_DATA, and answers each PULL_RESP with a TX_ACK.
#include "twin/LiveTwin.h"

#include "StandInForwarder.h"
#include "TwinTestSupport.h"
#include "support/RunCli.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"
#include "update/EchoCheck.h"
#include "update/UdpSocket.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <thread>
#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fabricor::test {
namespace {

using twin::Bytes;

// Network session key of device 3 in liveProject. Devices 1 and 2 share a different key, so only
// this key opens the class C frame.
const twin::Key kDev3Nwk = keyOf("2B7E151628AED2A6ABF7158809CF4F3C");

// Reads a data frame sent down under the keys: the payload, or nothing when the MIC fails.
std::optional<Bytes> openDownlinkFrame(const Bytes& f, std::uint32_t fcnt, const twin::Key& nwk,
                                       const twin::Key& app) {
    // Needs at least the 13 bytes of an empty-payload data frame: MHDR, four address bytes, FCtrl,
    // two counter bytes, FPort and a four-byte MIC. The top three MHDR bits must be 011,
    // unconfirmed data down. FOpts are taken to be empty, since byte 8 is read as the port.
    if (f.size() < 13 || (f[0] & 0xE0) != 0x60) {
        return std::nullopt;
    }
    // The address is little-endian: 26011BDB travels as DB 1B 01 26. The last byte is widened to
    // 32 bits before the shift by 24, so the shift is done in unsigned arithmetic.
    const std::uint32_t devAddr = f[1] | f[2] << 8 | f[3] << 16 | std::uint32_t(f[4]) << 24;
    // The counter is not read from the frame. The caller supplies the one it expects, so a frame
    // sent under another count also fails the MIC, which covers every byte before it.
    const auto mic = twin::dataMic(nwk, twin::Direction::Down, devAddr, fcnt, Bytes(f.begin(), f.end() - 4));
    if (!std::equal(mic.begin(), mic.end(), f.end() - 4)) {
        return std::nullopt;
    }
    // Port 0 payloads use the network key and every other port the application key. The ciphertext
    // runs from byte 9 up to the MIC.
    return twin::cryptPayload(f[8] == 0 ? nwk : app, twin::Direction::Down, devAddr, fcnt,
                              Bytes(f.begin() + 9, f.end() - 4));
}

// Three devices: 1 (class A, 26011BDA) sends two bytes on port 10 to array bytes 0..1, which go to
// KNX 3/1/1 and down to device 2 (class A, 26011BDB) and device 3 (class C, 26011BDC) on port 20.
SmallProject liveProject() {
    // Builds one device from its attributes, moving in its uplink and downlink rule lists.
    const auto device = [](const std::string& addr, const std::string& eui, const std::string& cls,
                           std::vector<Attributes> up, std::vector<Attributes> down, const std::string& nwk) {
        return LoRaDevice{
            loraDevice(
                {{"DeviceAddress", addr}, {"DeviceEUI", eui}, {"Class", cls}, {"NetworkSessionKey", nwk}}),
            std::move(up), std::move(down)};
    };
    // The same on-change downlink rule on port 20, given to both receiving devices.
    const auto downOnChange = [] {
        return downlinkRule({{"Port", "20"}, {"PositionBit", "0"}, {"NumberBits", "2"}, {"OnChange", "Y"}});
    };
    // Device order sets each device's index in the twin's counters and saved state: index 1 is
    // device 2 and index 2 is device 3, as the tests below read them.
    return SmallProject(
        {knxRow({{"Destination_Address", "3/1/1"}, {"Position", "0"}, {"Length", "2"}, {"On_Change", "Y"}})},
        {device("26011BDA", "0011223344556601", "A", {uplinkRule({{"NumberBits", "2"}})}, {},
                "000102030405060708090A0B0C0D0E0F"),
         device("26011BDB", "0011223344556602", "A", {}, {downOnChange()},
                "000102030405060708090A0B0C0D0E0F"),
         device("26011BDC", "0011223344556603", "C", {}, {downOnChange()},
                "2B7E151628AED2A6ABF7158809CF4F3C")});
}

// Reports come in through the twin's callback while the test reads them, so both sides take the
// mutex.
struct Collected {
    std::mutex mutex;
    std::vector<twin::LiveReport> reports;
    // Copies, under the lock, only the reports that carry an event result. Log-only reports such
    // as "datagram not taken" are left out.
    std::vector<twin::EventResult> results() {
        std::lock_guard lock(mutex);
        std::vector<twin::EventResult> out;
        for (const auto& r : reports) {
            if (r.result) {
                out.push_back(*r.result);
            }
        }
        return out;
    }
};

// A live twin on 127.0.0.1, any free port.
struct LiveOn {
    // Members are built in declaration order, so project and collected exist before the callback
    // that captures this can run.
    explicit LiveOn(const SmallProject& small, twin::LiveOptions options = {}) : project(small.documents()) {
        auto made = twin::GatewayTwin::create(project.documents(), {});
        auto devices = twin::readLiveProject(project.documents());
        EXPECT_TRUE(made.ok() && devices.ok());
        options.forwarderHost = "127.0.0.1";
        // Port 0 lets the system choose a free port, which the tests read back through
        // forwarderPort().
        options.forwarderPort = 0;
        // Each report is appended under the lock, because the callback and the test thread both
        // touch the list.
        auto started = twin::LiveTwin::start(std::move(*made), std::move(*devices), options,
                                             [this](const twin::LiveReport& r) {
                                                 std::lock_guard lock(collected.mutex);
                                                 collected.reports.push_back(r);
                                             });
        // On failure the twin's error text is shown beside the failed expectation.
        EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
        live = std::move(*started);
    }
    // Waits (bounded) until the twin has played `count` packets.
    bool played(std::uint64_t count) {
        // Polls about 3 s (300 × 10 ms) on the uplinks counter and returns false on timeout, so an
        // ASSERT fails instead of the test hanging.
        for (int i = 0; i < 300; ++i) {
            if (live->counters().uplinks >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    Project project;
    Collected collected;
    // Declared last, so it is destroyed first, before collected, which its callback writes to.
    std::unique_ptr<twin::LiveTwin> live;
};

// Turns a PULL_RESP body back into a Txpk. tmst is optional because an immediate send carries
// none. The size field is checked against the decoded data, and value() throws on bad base64.
twin::Txpk txpkOf(const twin::ForwarderDatagram& d) {
    const auto j = nlohmann::json::parse(d.json).at("txpk");
    twin::Txpk t;
    t.imme = j.at("imme").get<bool>();
    if (j.contains("tmst")) {
        t.tmst = j.at("tmst").get<std::uint32_t>();
    }
    t.freq = j.at("freq").get<double>();
    t.datr = j.at("datr").get<std::string>();
    t.ipol = j.at("ipol").get<bool>();
    t.data = twin::fromBase64(j.at("data").get<std::string>()).value();
    EXPECT_EQ(j.at("size").get<std::size_t>(), t.data.size());
    return t;
}

TEST(LiveTwin, AnUplinkPlaysItsRulesAndTheDownlinksGoOutInTheirDevicesWindows) {
    // Each test makes its own twin on a fresh port, so counters start at zero.
    LiveOn on(liveProject());
    ASSERT_TRUE(on.live);
    StandInForwarder gw(on.live->forwarderPort());
    // PULL_DATA first tells the twin where downlinks go. Without it they wait (see
    // ADownlinkWaitsUntilAForwarderHasAskedForDownlinks).
    gw.pull();

    // Device 1's frame: KNX 3/1/1 gets the two bytes; device 3 (class C) gets its frame at once,
    // device 2 (class A) waits for its own uplink.
    gw.push(makeFrame(0, 10, {0x12, 0x34}), 0xFFFF0000U);
    // Only device 1's uplink has been played, so exactly one result is expected.
    ASSERT_TRUE(on.played(1));
    const auto results = on.collected.results();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_FALSE(results[0].refused);
    ASSERT_EQ(results[0].knx.size(), 1U);
    EXPECT_EQ(twin::groupAddressText(results[0].knx[0].frame.destination), "3/1/1");
    EXPECT_EQ(twin::toHex(results[0].knx[0].frame.data), "1234");

    const auto classC = gw.await(twin::ForwarderType::PullResp);
    ASSERT_TRUE(classC);
    const twin::Txpk c = txpkOf(*classC);
    // Class C goes out at once: imme with no tmst, on the EU868 RX2 frequency and data rate.
    EXPECT_TRUE(c.imme);
    EXPECT_FALSE(c.tmst);
    EXPECT_DOUBLE_EQ(c.freq, 869.525);
    EXPECT_EQ(c.datr, "SF12BW125");
    // Counter 0: this is device 3's first frame down.
    const auto payloadC = openDownlinkFrame(c.data, 0, kDev3Nwk, kApp);
    ASSERT_TRUE(payloadC) << "the class C frame must open under device 3's keys";
    EXPECT_EQ(twin::toHex(*payloadC), "1234");
    // NONE accepts the frame, so it is not sent again.
    gw.send(twin::txAck(classC->token, kGatewayEui, "{\"txpk_ack\":{\"error\":\"NONE\"}}"));
    // Device 2 is class A, so its frame must not go out within these 300 ms.
    EXPECT_FALSE(gw.await(twin::ForwarderType::PullResp, 300)) << "nothing else goes before device 2 sends";

    // Device 2 sends (near the counter's wrap): its downlink goes in RX1, tmst + 1 s wrapped.
    gw.push(makeFrame(0, 10, {0x00}, twin::Direction::Up, 0x26011BDB), 0xFFFFFFFFU - 99999U);
    const auto rx1 = gw.await(twin::ForwarderType::PullResp);
    ASSERT_TRUE(rx1);
    const twin::Txpk t1 = txpkOf(*rx1);
    EXPECT_FALSE(t1.imme);
    // 0xFFFFFFFF − 99999 = 4294867296. Adding 1,000,000 gives 4295867296, which wraps modulo 2^32
    // to 900000.
    EXPECT_EQ(t1.tmst, 900000U);
    // RX1 reuses the uplink's frequency and data rate, as in the EU868 RX1 case of planDownlink.
    EXPECT_DOUBLE_EQ(t1.freq, 868.1);
    EXPECT_EQ(t1.datr, "SF7BW125");
    // Every downlink here uses inverted polarity.
    EXPECT_TRUE(t1.ipol);
    const auto payload2 = openDownlinkFrame(t1.data, 0, kNwk, kApp);
    ASSERT_TRUE(payload2) << "the frame must open with a valid MIC under device 2's keys";
    EXPECT_EQ(twin::toHex(*payload2), "1234");
    // Byte 1 is the address's low byte, DB for 26011BDB. Devices 1 and 2 share a key, so a passing
    // MIC alone would not show which device was addressed.
    EXPECT_EQ(t1.data[1], 0xDB);

    // Too late for RX1: sent once more in RX2, the same frame 2 s after the uplink.
    gw.send(twin::txAck(rx1->token, kGatewayEui, "{\"txpk_ack\":{\"error\":\"TOO_LATE\"}}"));
    const auto rx2 = gw.await(twin::ForwarderType::PullResp);
    ASSERT_TRUE(rx2);
    const twin::Txpk t2 = txpkOf(*rx2);
    // RX2 is 2 s after the same uplink: 4294867296 + 2,000,000 wraps to 1,900,000.
    EXPECT_EQ(t2.tmst, 1900000U);
    EXPECT_DOUBLE_EQ(t2.freq, 869.525);
    EXPECT_EQ(t2.datr, "SF12BW125");
    // The retry resends the identical bytes and spends no new counter.
    EXPECT_EQ(t2.data, t1.data);
    // A second refusal is reported, not retried again.
    gw.send(twin::txAck(rx2->token, kGatewayEui, "{\"txpk_ack\":{\"error\":\"TOO_EARLY\"}}"));
    EXPECT_FALSE(gw.await(twin::ForwarderType::PullResp, 300));
    // The error counter may rise after the PULL_RESP wait, so this polls up to about 1 s for it.
    for (int i = 0; i < 100 && on.live->counters().txErrors == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto figures = on.live->counters();
    // Three sends: class C, RX1 and the RX2 retry. Only the refused retry counts as an error; the
    // TOO_LATE that led to it does not.
    EXPECT_EQ(figures.downlinksSent, 3U);
    EXPECT_EQ(figures.downlinksRetried, 1U);
    EXPECT_EQ(figures.txErrors, 1U);
    EXPECT_EQ(figures.gatewayEui, kGatewayEui);

    // The counters down are the twin's state: after the run, device 2 and 3 are at 1.
    on.live->stop();
    const auto state = nlohmann::json::parse(twin::twinStateJson(on.live->twin(), on.live->project()));
    ASSERT_EQ(state.at("devices").size(), 3U);
    // Device 1's last uplink counter is 0. Devices 2 and 3 each used one downlink counter, since
    // the retry spent none.
    EXPECT_EQ(state["devices"][0].at("fcnt_up_last"), 0);
    EXPECT_EQ(state["devices"][1].at("fcnt_down_next"), 1);
    EXPECT_EQ(state["devices"][2].at("fcnt_down_next"), 1);
}

TEST(LiveTwin, AKeptStateGoesOnWhereTheLastRunStopped) {
    const SmallProject small = liveProject();
    Project project(small.documents());
    auto first = twin::GatewayTwin::create(project.documents(), {});
    const auto devices = twin::readLiveProject(project.documents());
    ASSERT_TRUE(first.ok() && devices.ok());
    (*first)->apply(uplinkEvent(makeFrame(0, 10, {0xAB, 0xCD})));
    (*first)->apply(uplinkEvent(makeFrame(1, 10, {0xAB, 0xCE})));
    // The saved state must hold the array, device 1's last uplink counter and the downlink
    // counters.
    const std::string kept = twin::twinStateJson(**first, *devices);

    auto second = twin::GatewayTwin::create(project.documents(), {});
    ASSERT_TRUE(second.ok());
    // Restores into a fresh twin built from the same project.
    ASSERT_TRUE(twin::restoreTwinState(**second, *devices, kept));
    EXPECT_EQ((*second)->array()[0], 0xAB);
    EXPECT_EQ((*second)->array()[1], 0xCE);
    // Device 1's counter goes on from 2 (a replayed frame 1 is refused); the next frames down take 2.
    EXPECT_TRUE((*second)->apply(uplinkEvent(makeFrame(1, 10, {0, 0}))).refused);
    const auto next = (*second)->apply(uplinkEvent(makeFrame(2, 10, {0x01, 0x02})));
    ASSERT_FALSE(next.refused);
    ASSERT_EQ(next.downlinks.size(), 2U);
    // The first twin spent counters 0 and 1, so the restored twin starts at 2. The frame opens
    // under device 2's keys with that count.
    EXPECT_EQ(next.downlinks[0].fcnt, 2U);
    EXPECT_TRUE(openDownlinkFrame(next.downlinks[0].phyPayload, 2, kNwk, kApp));

    // A state of another project keeps only what matches; a broken one is refused whole.
    auto third = twin::GatewayTwin::create(project.documents(), {});
    ASSERT_TRUE(third.ok());
    std::string moved = kept;
    // The saved state writes addresses in lowercase hex. Moving device 2 to an address the project
    // lacks leaves its entry unmatched.
    moved.replace(moved.find("26011bdb"), 8, "26011bff");
    ASSERT_TRUE(twin::restoreTwinState(**third, *devices, moved));
    // The unmatched device keeps its fresh counter of 0, while device 3's entry still restores to
    // 2.
    EXPECT_EQ((*third)->counters()[1].nextDown, 0U);
    EXPECT_EQ((*third)->counters()[2].nextDown, 2U);
    // A state that cannot be read whole, or is not JSON at all, makes restore return false.
    EXPECT_FALSE(twin::restoreTwinState(**third, *devices, "{\"array\":\"00\"}"));
    EXPECT_FALSE(twin::restoreTwinState(**third, *devices, "not json"));
}

TEST(LiveTwin, MalformedDatagramsOfEveryKindAreCountedAndTheRunGoesOn) {
    LiveOn on(liveProject());
    ASSERT_TRUE(on.live);
    StandInForwarder gw(on.live->forwarderPort());
    // A valid PUSH_DATA whose version byte is then set to 1.
    Bytes version1 = twin::pushData(1, kGatewayEui, rxpkJson(makeFrame(0, 10, {1, 2}), 5));
    version1[0] = 1;
    // Its data decodes, but it is too short to be a frame, so it fails as Frame rather than
    // Base64.
    const std::string tooShort = "{\"rxpk\":[{\"tmst\":1,\"stat\":1,\"data\":\"QAE=\"}]}";
    // Header bytes are version 2, two token bytes, then the type. {2,0} stops inside the header;
    // {2,0,1,0,0xAA} is a PUSH_DATA cut inside its EUI; type 9 is unknown; a PUSH_ACK is not a
    // type the twin accepts from a forwarder.
    const std::vector<std::pair<twin::DatagramFault, Bytes>> bad = {
        {twin::DatagramFault::Version, version1},
        {twin::DatagramFault::Truncated, {2, 0}},
        {twin::DatagramFault::Truncated, {2, 0, 1, 0, 0xAA}},
        {twin::DatagramFault::Type, {2, 0, 1, 9}},
        {twin::DatagramFault::Type, twin::pushAck(5)},
        {twin::DatagramFault::Json, twin::pushData(1, kGatewayEui, "{\"rxpk\":[{\"tmst\":")},
        {twin::DatagramFault::Base64,
         twin::pushData(1, kGatewayEui, "{\"rxpk\":[{\"tmst\":1,\"stat\":1,\"data\":\"!!\"}]}")},
        {twin::DatagramFault::Frame, twin::pushData(1, kGatewayEui, tooShort)},
    };
    // All bad datagrams go out before the good one.
    for (const auto& [fault, bytes] : bad) {
        gw.send(bytes);
    }
    // A good frame after them is still played, in order after them.
    gw.push(makeFrame(0, 10, {0x55, 0x66}), 7);
    // Datagrams are handled in order, so once the good frame has played, every bad one has been
    // counted.
    ASSERT_TRUE(on.played(1));
    const auto figures = on.live->counters();
    EXPECT_EQ(figures.faults[static_cast<int>(twin::DatagramFault::Version)], 1U);
    EXPECT_EQ(figures.faults[static_cast<int>(twin::DatagramFault::Truncated)], 2U);
    EXPECT_EQ(figures.faults[static_cast<int>(twin::DatagramFault::Type)], 2U);
    EXPECT_EQ(figures.faults[static_cast<int>(twin::DatagramFault::Json)], 1U);
    EXPECT_EQ(figures.faults[static_cast<int>(twin::DatagramFault::Base64)], 1U);
    EXPECT_EQ(figures.faults[static_cast<int>(twin::DatagramFault::Frame)], 1U);
    // The fault kinds add up to the eight bad datagrams. The total also counts the good one, so it
    // is nine.
    EXPECT_EQ(figures.malformed(), bad.size());
    EXPECT_EQ(figures.datagrams, bad.size() + 1);
    const auto results = on.collected.results();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(on.live->counters().uplinks, 1U);
    ASSERT_EQ(results[0].knx.size(), 1U);
    EXPECT_EQ(twin::toHex(results[0].knx[0].frame.data), "5566");
    // Each fault was logged with its kind.
    std::lock_guard lock(on.collected.mutex);
    std::size_t logged = 0;
    for (const auto& r : on.collected.reports) {
        // Each refused datagram yields one report carrying this text.
        logged += r.message.find("datagram not taken") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(logged, bad.size());
}

TEST(LiveTwin, AFloodIsHeldToTheQueueBoundAndTheExcessCounted) {
    twin::LiveOptions options;
    // A small bound, so that 500 pushes overflow it.
    options.queueCapacity = 64;
    LiveOn on(liveProject(), options);
    ASSERT_TRUE(on.live);
    StandInForwarder gw(on.live->forwarderPort());
    // Holding stops the twin from taking frames off the queue, so the queue fills.
    on.live->holdApplying(true);
    const Bytes frame = makeFrame(0, 10, {1, 2});
    constexpr int kSent = 500;
    for (int i = 0; i < kSent; ++i) {
        gw.push(frame, static_cast<std::uint32_t>(i)); // each acknowledged before the next
    }
    // The acknowledgement goes out before its frame is queued: the last one is awaited.
    auto figures = on.live->counters();
    // The acknowledgement comes before queueing, so this polls up to 5 s until every push has been
    // either queued or dropped.
    for (int wait = 0; wait < 500 && figures.queue.pushed + figures.queue.dropped < std::uint64_t(kSent);
         ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        figures = on.live->counters();
    }
    EXPECT_EQ(figures.pushData, std::uint64_t(kSent));
    EXPECT_EQ(figures.queue.size, 64U);
    EXPECT_EQ(figures.queue.highWater, 64U);
    // 500 − 64 = 436 dropped. Every PUSH_DATA is still counted as received.
    EXPECT_EQ(figures.queue.dropped, std::uint64_t(kSent - 64));
    on.live->holdApplying(false);
    ASSERT_TRUE(on.played(64));
    // A short extra wait, so any stray play would show in the counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    figures = on.live->counters();
    // Every queued frame counts as an uplink. The 64 identical frames all carry counter 0.
    EXPECT_EQ(figures.uplinks, 64U);
    // The first copy is taken, the 63 repeats of its counter refused.
    EXPECT_EQ(figures.refused, 63U);
}

TEST(LiveTwin, ADownlinkWaitsUntilAForwarderHasAskedForDownlinks) {
    LiveOn on(liveProject());
    ASSERT_TRUE(on.live);
    StandInForwarder gw(on.live->forwarderPort());
    // No PULL_DATA has come yet, so the twin has no address to send downlinks to.
    gw.push(makeFrame(0, 10, {0x12, 0x34}), 1000); // device 3's class C frame has nowhere to go: it waits
    // Device 2's uplink with counter 0, at a moment when the forwarder is still unknown.
    gw.push(makeFrame(0, 10, {0}, twin::Direction::Up, 0x26011BDB), 2000);
    ASSERT_TRUE(on.played(2));
    // Even after device 2's uplink nothing goes out, because no PULL_DATA has come.
    EXPECT_FALSE(gw.await(twin::ForwarderType::PullResp, 200));
    // From here the twin knows the forwarder's address.
    gw.pull();
    // Device 2's next uplink at tmst 3,000,000 opens RX1 at 4,000,000.
    gw.push(makeFrame(1, 10, {0}, twin::Direction::Up, 0x26011BDB), 3000000);
    const auto rx1 = gw.await(twin::ForwarderType::PullResp);
    ASSERT_TRUE(rx1);
    const twin::Txpk t = txpkOf(*rx1);
    EXPECT_EQ(t.tmst, 4000000U);
    // The waiting frame keeps counter 0: holding it back did not spend a counter.
    EXPECT_TRUE(openDownlinkFrame(t.data, 0, kNwk, kApp));
}

TEST(LiveTwin, AForwarderThatComesBackOnAnotherPortGetsTheDownlinks) {
    LiveOn on(liveProject());
    ASSERT_TRUE(on.live);
    {
        // A first forwarder pulls, then its socket closes at the end of the block.
        StandInForwarder gone(on.live->forwarderPort());
        gone.pull();
    } // its socket is closed: the forwarder restarted
    // A new socket, bound anew, stands for the restarted forwarder.
    StandInForwarder back(on.live->forwarderPort());
    back.pull();
    back.push(makeFrame(0, 10, {0x12, 0x34}), 1000);
    const auto classC = back.await(twin::ForwarderType::PullResp);
    ASSERT_TRUE(classC) << "the downlink must go to the address of the last PULL_DATA";
    EXPECT_TRUE(txpkOf(*classC).imme);
    // Both PULL_DATA are counted.
    EXPECT_EQ(on.live->counters().pullData, 2U);
}

TEST(LiveTwin, APortInUseIsAClearError) {
    // Port 0 picks a free port, which stays taken while this socket lives.
    auto taken = UdpSocket::bind(parseIpv4("127.0.0.1"), 0);
    ASSERT_TRUE(taken.ok());
    Project project(liveProject().documents());
    auto made = twin::GatewayTwin::create(project.documents(), {});
    auto devices = twin::readLiveProject(project.documents());
    ASSERT_TRUE(made.ok() && devices.ok());
    twin::LiveOptions options;
    options.forwarderHost = "127.0.0.1";
    // The twin is asked to listen on that same port, so binding fails.
    options.forwarderPort = taken->localPort();
    const auto started = twin::LiveTwin::start(std::move(*made), *devices, options, {});
    ASSERT_FALSE(started.ok());
    // The error names the host and port it could not bind.
    EXPECT_NE(started.error().find("cannot listen for the packet forwarder on 127.0.0.1:"), std::string::npos)
        << started.error();
}

#ifndef _WIN32
// The command line, run as a user runs it: listening on loopback, interrupted with SIGINT.
TEST(LiveTwinCli, PlaysAsFramesArriveStopsCleanlyOnInterruptAndItsRecordingReplays) {
    TempDir dir;
    // The built command line tool, found under the build directory.
    const std::string cliPath = std::string(FABRICOR_BINARY_DIR) + "/bin/fabricor-cli";
    const std::string demo = (sourceRoot() / "examples" / "Demo Plant").string();
    const std::string out = (dir / "out.txt").string();
    const std::string err = (dir / "err.txt").string();
    const std::string events = (dir / "run.events").string();
    const std::string state = (dir / "state.json").string();
    // Port 0 lets the child choose. --record writes the played events and --state writes the twin
    // state on exit.
    std::vector<std::string> words = {cliPath,  "twin",     demo,   "--live",  "--forwarder", "127.0.0.1:0",
                                      "--json", "--record", events, "--state", state};
    // The pointers point into words, which must outlive the spawn.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    // posix_spawn needs a null-terminated argument list.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to files, truncated first, so the test can read them while
    // it runs.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // The child inherits this process's environment.
    ASSERT_EQ(posix_spawn(&pid, cliPath.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Ends the child whatever the test's outcome.
    struct Reaper {
        pid_t pid;
        int status = -1;
        bool done = false;
        // Polls waitpid without blocking every 10 ms for ms/10 rounds. status is only valid once
        // done is true.
        bool wait(int ms) {
            for (int i = 0; i < ms / 10 && !done; ++i) {
                done = ::waitpid(pid, &status, WNOHANG) == pid;
                if (!done) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            return done;
        }
        ~Reaper() {
            if (!done) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
    } child{pid};

    // The port it listens on, from its first line.
    const std::string marker = "listening for the packet forwarder on 127.0.0.1:";
    // The chosen port follows the marker in stderr. stoi stops at the first non-digit.
    std::uint16_t port = 0;
    for (int i = 0; i < 1000 && port == 0 && !child.done; ++i) {
        const std::string text = readFile(err);
        if (const auto at = text.find(marker); at != std::string::npos) {
            port = static_cast<std::uint16_t>(std::stoi(text.substr(at + marker.size())));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            child.wait(0);
        }
    }
    ASSERT_NE(port, 0) << readFile(err);

    // Device 6 of the demo (ABP): its frame's telegram to 4/2/2 is printed as it arrives.
    StandInForwarder gw(port);
    gw.pull();
    // A fixed uplink frame for the demo project's device 6.
    gw.push(twin::fromHex("4006100b260000000187f60965ff032d").value(), 123456);
    std::string printed;
    // Polls up to 5 s for the first complete line of JSON output.
    for (int i = 0; i < 500 && printed.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        printed = readFile(out);
    }
    ASSERT_NE(printed.find('\n'), std::string::npos) << readFile(err);
    const auto line = nlohmann::json::parse(printed.substr(0, printed.find('\n')));
    EXPECT_EQ(line.at("kind"), "uplink");
    EXPECT_TRUE(line.at("time").is_string());
    EXPECT_EQ(line.at("device"), 6);
    ASSERT_FALSE(line.at("knx").empty());
    EXPECT_EQ(line["knx"][0].at("cemi"), "1100bce011fa220202008001");

    // SIGINT must lead to a normal exit with status 0 within 10 s.
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_TRUE(child.wait(10000)) << "the run did not end on SIGINT";
    ASSERT_TRUE(WIFEXITED(child.status)) << readFile(err);
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << readFile(err);
    // The run's summary on stderr counts the frames played.
    EXPECT_NE(readFile(err).find("1 frames played"), std::string::npos) << readFile(err);

    // The state keeps device 6's counter; the recording replays to the same event.
    const auto kept = nlohmann::json::parse(readFile(state));
    bool found = false;
    for (const auto& d : kept.at("devices")) {
        if (d.at("device") == 6) {
            found = true;
            EXPECT_EQ(d.at("fcnt_up_last"), 0);
        }
    }
    EXPECT_TRUE(found) << kept.dump();
    // Replays the recorded events offline through the same project.
    const CliRun replay = cli({"twin", demo, "--json", "--events", events});
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    auto replayed = nlohmann::json::parse(replay.out).at("events").at(0);
    // Time is removed from the live line, so the comparison ignores it.
    auto live = line;
    live.erase("time");
    EXPECT_EQ(replayed, live);
    // The telegram log is lowercased, so hex case does not matter in the search.
    std::string telegramLog = readFile(events + ".telegrams.xml");
    std::transform(telegramLog.begin(), telegramLog.end(), telegramLog.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_NE(telegramLog.find("bce011fa220202008001"), std::string::npos) << telegramLog;
}
#endif

} // namespace
} // namespace fabricor::test
