// The tunnel kept open and the bus heard: the reader's sequence rules, the link's heartbeat,
// reconnection and DISCONNECT against a stand-in KNXnet/IP server on 127.0.0.1, and the live twin
// taking the bus's telegrams as events.
#include "twin/KnxBus.h"

#include "LiveTestSupport.h"
#include "support/RunCli.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace fabricor::test {
namespace {

using twin::Bytes;
namespace ip = twin::knxnetip;

// The connection header starts with its own length, 4, then the channel, the sequence and a zero
// byte, and the cEMI frame follows it; the reader tests vary channel and sequence, or break one
// field at a time by hand.
Bytes tunnellingRequest(std::uint8_t channel, std::uint8_t sequence, const Bytes& cemi) {
    return ip::frame(ip::kTunnellingRequest, ip::joined({0x04, channel, sequence, 0x00}, cemi));
}

// The steps run in order against one reader opened on channel 7, and each expected kind follows
// from what the earlier steps left: 0 sent twice is a frame, then a repeat; after 1 the reader
// expects 2, so 3 is dropped without an ACK, and 2 is still taken as a frame after the ignored
// datagrams in between.
TEST(TunnelReader, TakesFramesInSequenceAcknowledgesRepeatsAndDropsTheRest) {
    using Kind = twin::TunnelInput::Kind;
    const Bytes cemi = busTelegram(0x1105, 0x1901, 0x080, {0x01});
    struct Step {
        const char* what;
        Bytes datagram;
        Kind kind;
        bool acknowledged; // the reply is the ACK of the datagram's sequence
    };
    // A valid request on the expected channel and sequence 2, so the altered length alone decides
    // that it is ignored.
    Bytes truncatedLength = tunnellingRequest(7, 2, cemi);
    truncatedLength[5] = static_cast<std::uint8_t>(truncatedLength[5] + 1); // its length says one more byte
    const std::vector<Step> steps = {
        {"the first frame", tunnellingRequest(7, 0, cemi), Kind::Frame, true},
        {"the same again (a repeat)", tunnellingRequest(7, 0, cemi), Kind::Repeat, true},
        {"the next", tunnellingRequest(7, 1, cemi), Kind::Frame, true},
        {"one ahead of the expected", tunnellingRequest(7, 3, cemi), Kind::Dropped, false},
        {"another channel", tunnellingRequest(8, 2, cemi), Kind::Ignored, false},
        {"a length that is not its own", truncatedLength, Kind::Ignored, false},
        {"a connection header of another length", ip::frame(ip::kTunnellingRequest, {0x05, 7, 2, 0, 0x29}),
         Kind::Ignored, false},
        {"cut in its header", ip::frame(ip::kTunnellingRequest, {0x04, 7}), Kind::Ignored, false},
        {"not KNXnet/IP", {0x02, 0x00, 0x01, 0x00}, Kind::Ignored, false},
        {"the expected one after all that", tunnellingRequest(7, 2, cemi), Kind::Frame, true},
        {"an ACK of the client's request", ip::frame(ip::kTunnellingAck, {0x04, 7, 0, 0}), Kind::Ack, false},
        {"the heartbeat's answer", ip::frame(ip::kConnectionStateResponse, {7, 0x21}),
         Kind::ConnectionStateResponse, false},
    };
    twin::TunnelReader reader;
    EXPECT_EQ(reader.read(tunnellingRequest(7, 0, cemi)).kind, Kind::Ignored) << "no tunnel is open yet";
    reader.open(7);
    for (const Step& step : steps) {
        const twin::TunnelInput in = reader.read(step.datagram);
        EXPECT_EQ(in.kind, step.kind) << step.what;
        if (step.acknowledged) {
            // Byte 8 of the datagram is its sequence, so the expected ACK echoes that sequence on
            // channel 7; a repeat is acknowledged just like a new frame.
            EXPECT_EQ(in.reply, ip::frame(ip::kTunnellingAck, {0x04, 7, step.datagram[8], 0x00}))
                << step.what;
        } else {
            EXPECT_TRUE(in.reply.empty()) << step.what;
        }
        if (step.kind == Kind::Frame) {
            EXPECT_EQ(in.body, cemi) << step.what;
        }
    }
    // The interface closes the tunnel: answered, and nothing of the channel is taken after it.
    const auto closed = reader.read(ip::channelRequest(ip::kDisconnectRequest, 7));
    EXPECT_EQ(closed.kind, Kind::DisconnectRequest);
    EXPECT_EQ(closed.reply, ip::frame(ip::kDisconnectResponse, {7, 0x00}));
    EXPECT_FALSE(reader.isOpen());
    // Sequence 3 is the one the reader would expect after 0, 1 and 2, so Ignored here comes from
    // the closed tunnel alone.
    EXPECT_EQ(reader.read(tunnellingRequest(7, 3, cemi)).kind, Kind::Ignored);
}

// 256 frames, 0 through 255, are each taken in turn, so the expected sequence wraps to 0: 255 sent
// again is then a repeat, and 0 is a new frame.
TEST(TunnelReader, TheSequenceWrapsAfter255) {
    const Bytes cemi = busTelegram(0x1105, 0x1901, 0x080, {0x01});
    twin::TunnelReader reader;
    reader.open(1);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(reader.read(tunnellingRequest(1, static_cast<std::uint8_t>(i), cemi)).kind,
                  twin::TunnelInput::Kind::Frame);
    }
    EXPECT_EQ(reader.read(tunnellingRequest(1, 255, cemi)).kind, twin::TunnelInput::Kind::Repeat);
    EXPECT_EQ(reader.read(tunnellingRequest(1, 0, cemi)).kind, twin::TunnelInput::Kind::Frame);
}

// A bus on the stand-in server with short timers; its log kept.
struct BusOn {
    // The log callback takes the mutex because logText reads the same vector from the test thread
    // while the bus may still be logging; a failed start is reported as a test failure.
    explicit BusOn(StandInKnxServer& server, twin::KnxBusOptions options = quick(),
                   twin::KnxBus::IndicationFunction onIndication = {}) {
        auto started = twin::KnxBus::start({"127.0.0.1", server.port()}, options, std::move(onIndication),
                                           [this](const std::string& m) {
                                               std::lock_guard lock(mutex);
                                               log.push_back(m);
                                           });
        EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
        bus = std::move(*started);
    }
    static twin::KnxBusOptions quick() {
        twin::KnxBusOptions o;
        // Short, but long enough for a loaded machine running the sanitizers.
        o.heartbeatMs = 100;
        o.heartbeatAnswerMs = 500;
        o.heartbeatTries = 2;
        o.reconnectFirstMs = 20;
        o.reconnectMaxMs = 80;
        o.timeouts.connectMs = 1000;
        o.timeouts.ackMs = 1000;
        o.timeouts.confirmMs = 1000;
        return o;
    }
    // Copies the log under the lock, one entry per line, for the failure messages.
    std::string logText() {
        std::lock_guard lock(mutex);
        std::string out;
        for (const auto& l : log) {
            out += l + "\n";
        }
        return out;
    }
    std::mutex mutex;
    std::vector<std::string> log;
    std::unique_ptr<twin::KnxBus> bus;
};

// Three telegrams in two sends share one sequence counter, 0, 1 and 2, and a single connect serves
// all of them and the heartbeats.
TEST(KnxBus, SendsInSequenceKeepsTheTunnelAliveAndDisconnectsOnStop) {
    StandInKnxServer server;
    BusOn on(server);
    ASSERT_TRUE(eventually([&] { return on.bus->figures().connected; })) << on.logText();
    const Bytes a = busTelegram(0x1114, 0x1901, 0x080, {0x12, 0x34}, true);
    const Bytes b = busTelegram(0x1114, 0x1902, 0x080, {0x01});
    ASSERT_TRUE(on.bus->send({a, b}));
    ASSERT_TRUE(on.bus->send({a}));
    ASSERT_TRUE(eventually([&] { return on.bus->figures().sent == 3; })) << on.logText();
    EXPECT_EQ(server.seen().requests, (std::vector<Bytes>{a, b, a}));
    EXPECT_EQ(server.seen().requestSequences, (std::vector<std::uint8_t>{0, 1, 2}));
    // The interface's confirmations were acknowledged in its own sequence.
    ASSERT_TRUE(eventually([&] { return server.seen().acks.size() == 3; }));
    EXPECT_EQ(server.seen().acks, (std::vector<std::uint8_t>{0, 1, 2}));
    // Heartbeats every 100 ms keep the one tunnel open.
    ASSERT_TRUE(eventually([&] { return on.bus->figures().heartbeats >= 2; })) << on.logText();
    EXPECT_EQ(server.seen().connects, 1);
    const auto figures = on.bus->figures();
    EXPECT_EQ(figures.tunnelAddress, StandInKnxServer::kTunnelAddress);
    EXPECT_EQ(figures.channel, StandInKnxServer::kChannel);
    EXPECT_EQ(figures.failures, 0U);
    // stop must have sent DISCONNECT by the time it returns: the server's count is read with no
    // wait.
    on.bus->stop();
    EXPECT_EQ(server.seen().disconnects, 1);
    EXPECT_FALSE(on.bus->figures().connected);
}

TEST(KnxBus, ATunnelLostIsOpenedAgainAndItsSequenceStartsOver) {
    // Each fault runs on a fresh server and bus; in both, the bus must count one loss, open a
    // second tunnel and restart its sequence, so the server sees sequence 0 twice.
    const std::vector<std::pair<std::string, std::function<void(StandInKnxServer&)>>> faults = {
        {"the interface disconnects", [](StandInKnxServer& s) { s.disconnectClient(); }},
        {"the heartbeat goes unanswered", [](StandInKnxServer& s) { s.answerHeartbeats(false); }},
    };
    for (const auto& [what, fault] : faults) {
        SCOPED_TRACE(what);
        StandInKnxServer server;
        BusOn on(server);
        ASSERT_TRUE(eventually([&] { return on.bus->figures().connected; })) << on.logText();
        ASSERT_TRUE(on.bus->send({busTelegram(0x1114, 0x1901, 0x080, {0x01})}));
        ASSERT_TRUE(eventually([&] { return on.bus->figures().sent == 1; })) << on.logText();
        fault(server);
        // The wait is widened to 10000 ms because the heartbeat fault shows only after heartbeats
        // go unanswered, which takes longer than a disconnect.
        ASSERT_TRUE(eventually([&] { return on.bus->figures().losses == 1; }, 10000)) << on.logText();
        // Heartbeats are answered again before the reconnect is awaited, or in the heartbeat case
        // the new tunnel would be lost as well; in the disconnect case they were never turned off.
        server.answerHeartbeats(true);
        ASSERT_TRUE(eventually([&] { return on.bus->figures().connected; })) << on.logText();
        const auto figures = on.bus->figures();
        // connects counts the first tunnel and the reopened one, reconnects only the second; the
        // server agrees with two CONNECTs.
        EXPECT_EQ(figures.connects, 2U);
        EXPECT_EQ(figures.reconnects, 1U);
        EXPECT_EQ(server.seen().connects, 2);
        EXPECT_NE(on.logText().find("is lost"), std::string::npos) << on.logText();
        ASSERT_TRUE(on.bus->send({busTelegram(0x1114, 0x1901, 0x080, {0x02})}));
        ASSERT_TRUE(eventually([&] { return on.bus->figures().sent == 2; })) << on.logText();
        EXPECT_EQ(server.seen().requestSequences, (std::vector<std::uint8_t>{0, 0}));
    }
}

// A bound socket that never replies makes every CONNECT time out after 30 ms; the first five log
// lines then give the delay before each new try.
TEST(KnxBus, AnAbsentInterfaceIsTriedAgainWithABackOffThatDoublesToItsCap) {
    // A socket that never answers stands for the interface.
    auto silent = UdpSocket::bind(parseIpv4("127.0.0.1"), 0);
    ASSERT_TRUE(silent.ok());
    twin::KnxBusOptions options = BusOn::quick();
    options.timeouts.connectMs = 30;
    std::vector<std::string> log;
    std::mutex mutex;
    auto started =
        twin::KnxBus::start({"127.0.0.1", silent->localPort()}, options, {}, [&](const std::string& m) {
            std::lock_guard lock(mutex);
            log.push_back(m);
        });
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return log.size() >= 5;
    }));
    (*started)->stop();
    std::lock_guard lock(mutex);
    // The delay starts at reconnectFirstMs, 20, doubles to 40, reaches the 80 ms cap of
    // reconnectMaxMs and stays there.
    const std::vector<std::string> delays = {"20 ms", "40 ms", "80 ms", "80 ms", "80 ms"};
    for (std::size_t i = 0; i < delays.size(); ++i) {
        EXPECT_NE(
            log[i].find("does not answer (no CONNECT_RESPONSE within 30 ms); trying again in " + delays[i]),
            std::string::npos)
            << log[i];
    }
    // No CONNECT was ever answered, so connects stays 0 after all the tries.
    EXPECT_EQ((*started)->figures().connects, 0U);
}

// With the ACK wait cut to 200 ms, the unacknowledged first telegram loses the tunnel once, both
// telegrams of the one send count as failures, and once ACKs resume a second tunnel opens.
TEST(KnxBus, ATelegramTheInterfaceDoesNotAcknowledgeLosesTheTunnelAndIsCounted) {
    StandInKnxServer server;
    twin::KnxBusOptions options = BusOn::quick();
    options.timeouts.ackMs = 200;
    BusOn on(server, options);
    ASSERT_TRUE(eventually([&] { return on.bus->figures().connected; }));
    // Turned off only after the connect, so the tunnel opens normally and only the telegrams go
    // unacknowledged.
    server.acknowledgeRequests(false);
    ASSERT_TRUE(on.bus->send(
        {busTelegram(0x1114, 0x1901, 0x080, {0x01}), busTelegram(0x1114, 0x1902, 0x080, {0x01})}));
    ASSERT_TRUE(eventually([&] { return on.bus->figures().losses == 1; })) << on.logText();
    EXPECT_EQ(on.bus->figures().failures, 2U) << "the event's second telegram goes with the first";
    EXPECT_NE(on.logText().find("does not acknowledge telegram 1"), std::string::npos) << on.logText();
    server.acknowledgeRequests(true);
    ASSERT_TRUE(eventually([&] { return on.bus->figures().connects == 2; })) << on.logText();
}

// ---- The live twin on the bus ----------------------------------------------------------------------

constexpr std::uint16_t kGroup311 = 0x1901;    // 3/1/1, read and sent by the project's one KNX rule
constexpr std::uint16_t kDeviceOnBus = 0x1105; // 1.1.5
constexpr std::uint16_t kRuleSource = 0x1114;  // 1.1.20, the rule's Source_Address

struct LiveOnBus {
    explicit LiveOnBus(StandInKnxServer& server, twin::LiveOptions options = {}) {
        options.knx = twin::KnxEndpoint{"127.0.0.1", server.port()};
        options.knxHeartbeatMs = 200;
        options.knxReconnectFirstMs = 20;
        on = std::make_unique<LiveOn>(liveProject(), options);
    }
    bool connected() {
        return eventually([&] { return on->live->counters().knxConnected; });
    }
    // At least count, not exactly count: a later step may still add events.
    bool playedFromBus(std::uint64_t count) {
        return eventually([&] { return on->live->counters().knxEventsPlayed >= count; });
    }
    // A copy taken under the collector's mutex, so the test can iterate it while the twin may keep
    // reporting.
    std::vector<twin::LiveReport> reports() {
        std::lock_guard lock(on->collected.mutex);
        return on->collected.reports;
    }
    std::unique_ptr<LiveOn> on;
};

TEST(LiveTwinBus, BusWritesAreEventsTheGatewaysOwnAreNotAndReadsAreAnsweredFromTheArray) {
    StandInKnxServer server;
    LiveOnBus bus(server);
    ASSERT_TRUE(bus.on->live);
    ASSERT_TRUE(bus.connected());
    // The gateway side: the uplink is pushed through it, and device 3's downlinks are awaited from
    // it.
    StandInForwarder gw(bus.on->live->forwarderPort());
    gw.pull();

    // An uplink's telegram goes out through the kept tunnel.
    gw.push(makeFrame(0, 10, {0x12, 0x34}), 1000);
    ASSERT_TRUE(eventually([&] { return server.seen().requests.size() == 1; }));
    // The whole request is compared as hex, so any change in how the uplink's bytes 12 34 are
    // framed fails here.
    EXPECT_EQ(twin::toHex(server.seen().requests[0]), "1100bce0111419010300801234");
    (void)gw.await(twin::ForwarderType::PullResp); // device 3's class C downlink

    // The bus brings it back, and a write from the gateway's own address: neither is an event.
    server.indicate(busTelegram(kRuleSource, kGroup311, 0x080, {0x12, 0x34}, true));
    server.indicate(busTelegram(0x11C8, kGroup311, 0x080, {0x99, 0x99}, true));
    // A write to an address no rule reads is not one either.
    server.indicate(busTelegram(kDeviceOnBus, 0x2A2A, 0x080, {0x01}));
    // A device's write is: the array changes and device 3 (class C) gets its frame at once.
    server.indicate(busTelegram(kDeviceOnBus, kGroup311, 0x080, {0xAB, 0xCD}, true));
    // Of the four indications above, only the device's write is an event, so one played event
    // means it was applied.
    ASSERT_TRUE(bus.playedFromBus(1));
    const auto down = gw.await(twin::ForwarderType::PullResp);
    ASSERT_TRUE(down);
    const auto payload = openDownlinkFrame(txpkOf(*down).data, 1, kDev3Nwk, kApp);
    ASSERT_TRUE(payload) << "the frame opens under device 3's keys with its next counter";
    EXPECT_EQ(twin::toHex(*payload), "abcd");

    // A GroupValueRead of 3/1/1 is answered with the array's bytes, from the rule's source.
    server.indicate(busTelegram(kDeviceOnBus, kGroup311, 0x000));
    // The answer is the second request the server sees, after the uplink's telegram.
    ASSERT_TRUE(eventually([&] { return server.seen().requests.size() == 2; }));
    const auto answer = twin::readCemi(server.seen().requests[1]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->messageCode, twin::kCemiLDataReq);
    // 0x040 is the response code, the same one the device's response below uses.
    EXPECT_EQ(answer->frame.apci, 0x040);
    EXPECT_EQ(answer->frame.source, kRuleSource);
    EXPECT_EQ(answer->frame.destination, kGroup311);
    EXPECT_EQ(twin::toHex(answer->frame.data), "abcd");
    // A response of a device is an event too.
    server.indicate(busTelegram(kDeviceOnBus, kGroup311, 0x040, {0x00, 0x07}, true));
    ASSERT_TRUE(bus.playedFromBus(2));

    bus.on->live->stop();
    const auto c = bus.on->live->counters();
    // Six telegrams came in: the gateway's own two, ignored; one to an address no rule reads; the
    // read, answered once; and the device's write and response, the two events played.
    EXPECT_EQ(c.knxTelegramsIn, 6U);
    EXPECT_EQ(c.knxOwnIgnored, 2U);
    EXPECT_EQ(c.knxEventsIn, 2U);
    EXPECT_EQ(c.knxEventsPlayed, 2U);
    EXPECT_EQ(c.knxReadsAnswered, 1U);
    EXPECT_EQ(c.uplinks, 1U) << "the bus's events are not counted as uplinks";
    // The response 00 07 was applied after the write ab cd, so it is what the array holds.
    EXPECT_EQ(bus.on->live->twin().array()[0], 0x00);
    EXPECT_EQ(bus.on->live->twin().array()[1], 0x07);
    EXPECT_EQ(server.seen().disconnects, 1) << "stop closes the tunnel";
    // The events are reported as an events file has them, so a recording replays them.
    std::vector<std::string> lines;
    // Reports without a result and uplink results are left out, leaving the bus's two events in
    // the order they were played.
    for (const auto& r : bus.reports()) {
        if (r.result && r.result->kind != twin::EventKind::Uplink) {
            lines.push_back(r.eventLine);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"knx-write 3/1/1=abcd", "knx-response 3/1/1=0007"}));
}

// While applying is held, acknowledgements still go out: 0, its repeat and 1 are acked, while 5 is
// out of sequence and gets none. On release 0 and 1 are played, and the repeat is not played
// again.
TEST(LiveTwinBus, AcknowledgementsGoOutWhileTheTwinIsHeldAndARepeatIsPlayedOnce) {
    StandInKnxServer server;
    LiveOnBus bus(server);
    ASSERT_TRUE(bus.on->live);
    ASSERT_TRUE(bus.connected());
    bus.on->live->holdApplying(true);
    server.indicate(busTelegram(kDeviceOnBus, kGroup311, 0x080, {0x00, 0x01}, true), 0);
    server.indicate(busTelegram(kDeviceOnBus, kGroup311, 0x080, {0x00, 0x01}, true), 0); // repeated
    server.indicate(busTelegram(kDeviceOnBus, kGroup311, 0x080, {0x00, 0x02}, true), 1);
    server.indicate(busTelegram(kDeviceOnBus, kGroup311, 0x080, {0x00, 0x09}, true), 5); // out of sequence
    // Every one in sequence and the repeat acknowledged, the twin still held.
    ASSERT_TRUE(eventually([&] { return server.seen().acks.size() >= 3; }));
    // The pause gives a wrong fourth ACK, such as one for the out-of-sequence 5, time to arrive
    // before the list is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.seen().acks, (std::vector<std::uint8_t>{0, 0, 1}));
    EXPECT_EQ(bus.on->live->counters().knxEventsPlayed, 0U);
    bus.on->live->holdApplying(false);
    ASSERT_TRUE(bus.playedFromBus(2));
    // Another pause, so that a third played event, from the repeat, would show before the counters
    // are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto c = bus.on->live->counters();
    EXPECT_EQ(c.knxEventsPlayed, 2U);
    EXPECT_EQ(c.knxRepeats, 1U);
    EXPECT_EQ(c.knxOutOfSequence, 1U);
    bus.on->live->stop();
    // The last played write was 00 02, so byte 1 of the array is 02; the dropped 00 09 never
    // reached it.
    EXPECT_EQ(bus.on->live->twin().array()[1], 0x02);
}

// The bus reopens the tunnel the interface closed, and its reader starts over with the new tunnel:
// a reader still expecting sequence 1 would drop the next indication.
TEST(LiveTwinBus, TheTunnelDroppedByTheInterfaceIsOpenedAgainAndTheBusHeardOnItsNewSequence) {
    StandInKnxServer server;
    LiveOnBus bus(server);
    ASSERT_TRUE(bus.on->live);
    ASSERT_TRUE(bus.connected());
    server.indicate(busTelegram(kDeviceOnBus, kGroup311, 0x080, {0x00, 0x01}, true));
    ASSERT_TRUE(bus.playedFromBus(1));
    server.disconnectClient();
    ASSERT_TRUE(eventually([&] { return bus.on->live->counters().knxReconnects == 1; }));
    ASSERT_TRUE(bus.connected());
    server.indicate(busTelegram(kDeviceOnBus, kGroup311, 0x080, {0x00, 0x02}, true)); // sequence 0 again
    ASSERT_TRUE(bus.playedFromBus(2));
    // The loss must show up in one of the reports' messages.
    bool logged = false;
    for (const auto& r : bus.reports()) {
        logged = logged || r.message.find("is lost (the interface closed it)") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

#ifndef _WIN32
// The command line with --knx: the tunnel opens at the start, a bus write is printed and recorded
// like a frame, Ctrl-C closes the tunnel and the summary says what the bus did.
TEST(LiveTwinCli, TheBusIsHeardThroughTheTunnelAndInterruptClosesIt) {
    StandInKnxServer server;
    TempDir dir;
    const std::string cliPath = std::string(FABRICOR_BINARY_DIR) + "/bin/fabricor-cli";
    const std::string demo = (sourceRoot() / "examples" / "Demo Plant").string();
    const std::string out = (dir / "out.txt").string();
    const std::string err = (dir / "err.txt").string();
    const std::string events = (dir / "run.events").string();
    // Port 0 for the forwarder leaves the choice of port to the system; events are printed as JSON
    // and recorded to run.events, and the state goes to the temporary folder.
    SpawnedProcess child({cliPath, "twin", demo, "--live", "--forwarder", "127.0.0.1:0", "--knx",
                          "127.0.0.1:" + std::to_string(server.port()), "--json", "--record", events,
                          "--fresh", "--state", (dir / "state.json").string()},
                         out, err);
    ASSERT_NE(child.pid, 0);
    // Up to 10000 ms for the process to start and open the tunnel; its error output is shown if it
    // never does.
    ASSERT_TRUE(eventually([&] { return server.connected(); }, 10000)) << readFile(err);
    // 3/2/1 (the demo's "Office 1 humidity", one byte at position 2) from a device on the bus.
    server.indicate(busTelegram(kDeviceOnBus, 0x1A01, 0x080, {0x2A}, true));
    // The first complete output line is the bus write printed as JSON; the wait ends once a
    // newline appears.
    ASSERT_TRUE(eventually([&] { return readFile(out).find('\n') != std::string::npos; }, 5000))
        << readFile(err);
    const std::string printed = readFile(out);
    const auto line = nlohmann::json::parse(printed.substr(0, printed.find('\n')));
    EXPECT_EQ(line.at("kind"), "knx-write");
    EXPECT_TRUE(line.at("time").is_string());

    // SIGINT, as a terminal's interrupt key sends it; the run must end within 10 s with exit code
    // 0 and have sent one DISCONNECT.
    ASSERT_EQ(::kill(child.pid, SIGINT), 0);
    ASSERT_TRUE(child.wait(10000)) << "the run did not end on SIGINT";
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << readFile(err);
    EXPECT_EQ(server.seen().disconnects, 1) << readFile(err);
    EXPECT_NE(readFile(err).find("1 played as events"), std::string::npos) << readFile(err);
    // The last line: the run's figures.
    std::istringstream lines(readFile(out));
    std::string last;
    // Empty lines are skipped, so a trailing newline does not hide the summary.
    for (std::string l; std::getline(lines, l);) {
        last = l.empty() ? last : l;
    }
    // The summary counts one connect and one bus event, the write indicated above.
    const auto summary = nlohmann::json::parse(last).at("summary");
    EXPECT_EQ(summary.at("knx").at("connects"), 1);
    EXPECT_EQ(summary.at("knx").at("bus_events"), 1);
    // The recording replays the bus's write to the same event.
    EXPECT_NE(readFile(events).find("knx-write 3/2/1=2a"), std::string::npos) << readFile(events);
    // The recording is replayed with the same project, without the live run.
    const CliRun replay = cli({"twin", demo, "--json", "--events", events});
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    // The live line without its time must equal the replay's first event, so the recording keeps
    // everything else.
    auto live = line;
    live.erase("time");
    EXPECT_EQ(nlohmann::json::parse(replay.out).at("events").at(0), live);
}
#endif

} // namespace
} // namespace fabricor::test
