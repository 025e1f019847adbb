// The live twin's path on loopback: 1 000 uplinks a second, each a PUSH_DATA datagram from a
// stand-in forwarder, to the event played with its KNX telegram made (the report of the twin's
// thread), and the same path on to the telegram's TUNNELLING_REQUEST at a stand-in KNXnet/IP server
// (the tunnel kept open: no connect per event). Prints the median and the 99th percentile of each
// latency; target: p99 under 5 ms.
#include "twin/KnxNetIp.h"
#include "twin/LiveTwin.h"
#include "update/EchoCheck.h"
#include "update/UdpSocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <pugixml.hpp>
#include <thread>

namespace {

using namespace fabricor;

// One enabled ABP device at address 26011BDA with a single uplink rule on port 10; benchFrame
// builds its frames for exactly this address, port and pair of keys.
constexpr const char* kLiveBenchLoRaWAN =
    "<LoRaWAN_Gateway><LoRaWAN_Devices_List><LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"0011223344556677\" "
    "JoinEUI=\"0102030405060708\" DeviceName=\"d\" ActivationMethod=\"Activation by Personalization [ABP]\" "
    "NetworkSessionKey=\"000102030405060708090A0B0C0D0E0F\" "
    "ApplicationSessionKey=\"F0E0D0C0B0A090807060504030201000\" "
    "ApplicationKey=\"000102030405060708090A0B0C0D0E0F\" DeviceAddress=\"26011BDA\" Class=\"A\" "
    "Mnemonic=\"\"><LoRaWAN_Rules>"
    "<LoRaWAN_UpLink_Rules><Rule Enable=\"Y\" Port=\"10\" StartTest=\"\" StartBit=\"0\" NumberBits=\"2\" "
    "PositionBit=\"0\" Mnemonic=\"\"/></LoRaWAN_UpLink_Rules>"
    "</LoRaWAN_Rules></LoRaWAN_Device></LoRaWAN_Devices_List></LoRaWAN_Gateway>";
// One KNX write rule to 3/1/1 with Length 2, the two data bytes in which BenchKnxServer looks for
// the uplink's index.
constexpr const char* kLiveBenchKnx = "<BACnet_to_KNX><KNX_in_Write><row Source_Address=\"1.1.250\" "
                                      "Destination_Address=\"3/1/1\" APCI=\"Write\" "
                                      "Priority=\"Low\" Extended=\"N\" ReTest=\"N\" On_Change=\"Y\" "
                                      "Poll_Time=\"0\" Position=\"0\" Bit_Mode=\"No\" "
                                      "Length=\"2\" Mnemonic=\"\"/></KNX_in_Write></BACnet_to_KNX>";

twin::Bytes benchFrame(std::uint32_t fcnt) {
    // The same bytes as the NetworkSessionKey string of the device, written there in hex.
    const twin::Key nwk{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // The same bytes as the device's ApplicationSessionKey string.
    const twin::Key app{0xF0, 0xE0, 0xD0, 0xC0, 0xB0, 0xA0, 0x90, 0x80,
                        0x70, 0x60, 0x50, 0x40, 0x30, 0x20, 0x10, 0};
    const std::uint32_t devAddr = 0x26011BDA;
    // The address 0x26011BDA appears least significant byte first (DA 1B 01 26); the counter takes
    // two bytes, so counters up to 65535 stay distinct; the last byte is port 10, the port of the
    // device's uplink rule.
    twin::Bytes f{0x40,
                  0xDA,
                  0x1B,
                  0x01,
                  0x26,
                  0,
                  static_cast<std::uint8_t>(fcnt),
                  static_cast<std::uint8_t>(fcnt >> 8),
                  10};
    // The index split over two bytes with the top bit of the second set; BenchKnxServer masks that
    // bit off again, so i = 300 is sent as 2C 81 and read back as 0x2C | 0x01 << 8 = 300.
    const twin::Bytes payload{static_cast<std::uint8_t>(fcnt), static_cast<std::uint8_t>(fcnt >> 8 | 0x80)};
    const auto enc = twin::cryptPayload(app, twin::Direction::Up, devAddr, fcnt, payload);
    f.insert(f.end(), enc.begin(), enc.end());
    // The MIC covers the header and the encrypted payload, so it is taken after that insert and
    // appended last.
    const auto mic = twin::dataMic(nwk, twin::Direction::Up, devAddr, fcnt, f);
    f.insert(f.end(), mic.begin(), mic.end());
    return f;
}

// One PUSH_DATA a frame, frame i at tmst 1000 * i (one a millisecond).
std::vector<twin::Bytes> benchDatagrams(int uplinks) {
    std::vector<twin::Bytes> datagrams;
    for (int i = 0; i < uplinks; ++i) {
        const twin::Bytes frame = benchFrame(static_cast<std::uint32_t>(i));
        // tmst is 1000 * i, 300000 for uplink 300; size is the frame's own length before base64.
        const std::string json =
            "{\"rxpk\":[{\"tmst\":" + std::to_string(1000 * i) +
            ",\"freq\":868.1,\"stat\":1,\"modu\":\"LORA\",\"datr\":\"SF7BW125\",\"codr\":\"4/5\","
            "\"size\":" +
            std::to_string(frame.size()) + ",\"data\":\"" + twin::toBase64(frame) + "\"}]}";
        // The datagram's token is i cut to 16 bits.
        datagrams.push_back(twin::pushData(static_cast<std::uint16_t>(i), 0xAA555A0000000001ULL, json));
    }
    return datagrams;
}

// The median and the 99th percentile, as counters and on a line of their own.
void reportLatencies(benchmark::State& state, std::vector<double>& latencies, const char* path) {
    // Sorting first lets the fixed indexes below pick order statistics.
    std::sort(latencies.begin(), latencies.end());
    // With no latencies at all, no counters are set and nothing is printed.
    if (latencies.empty()) {
        return;
    }
    // For 1000 latencies the median is element 500 and the 99th percentile element 990 of the
    // sorted list.
    const double median = latencies[latencies.size() / 2];
    const double p99 = latencies[latencies.size() * 99 / 100];
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    std::printf("live path, %s: median %.0f us, p99 %.0f us (%zu uplinks)\n", path, median, p99,
                latencies.size());
}

// The benchmark's project, read from its two documents.
struct BenchProject {
    BenchProject() {
        lora.load_string(kLiveBenchLoRaWAN);
        knx.load_string(kLiveBenchKnx);
    }
    pugi::xml_document lora;
    pugi::xml_document knx;
    // Member initializers run in declaration order and before the constructor body, so documents
    // is built from lora and knx before load_string fills them.
    const ProjectDocuments documents{{}, knx, lora};
};

void BM_LiveUplinksAtOneKilohertz(benchmark::State& state) {
    constexpr int kUplinks = 1000;
    const BenchProject project;
    const std::vector<twin::Bytes> datagrams = benchDatagrams(kUplinks);
    std::vector<double> latencies;
    for (auto _ : state) {
        // A fresh twin and device list each iteration, since both are moved into LiveTwin::start
        // below.
        auto made = twin::GatewayTwin::create(project.documents, {});
        auto devices = twin::readLiveProject(project.documents);
        if (!made || !devices) {
            state.SkipWithError("the benchmark's project does not load");
            return;
        }
        // played is filled in the order reports arrive, not by the uplink a report is about, so
        // pairing it with sent relies on the twin reporting uplinks in the order they were sent.
        std::vector<std::chrono::steady_clock::time_point> sent(kUplinks);
        std::vector<std::chrono::steady_clock::time_point> played(kUplinks);
        std::atomic<int> count{0};
        std::atomic<int> telegrams{0};
        twin::LiveOptions options;
        options.forwarderHost = "127.0.0.1";
        // Port 0 lets the system pick a free port; forwarderPort() reads back the one bound.
        options.forwarderPort = 0;
        auto live = twin::LiveTwin::start(
            std::move(*made), std::move(*devices), options, [&](const twin::LiveReport& r) {
                // Reports without a result are left out of both count and telegrams.
                if (r.result) {
                    const int i = count.load();
                    // Reports beyond kUplinks still add to count and telegrams but cannot write
                    // past the end of played.
                    if (i < kUplinks) {
                        played[static_cast<std::size_t>(i)] = std::chrono::steady_clock::now();
                    }
                    telegrams += static_cast<int>(r.result->knx.size());
                    count.store(i + 1);
                }
            });
        if (!live) {
            state.SkipWithError(live.error().c_str());
            return;
        }
        auto socket = UdpSocket::bind(parseIpv4("127.0.0.1"), 0);
        const auto to = *parseIpv4("127.0.0.1");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kUplinks; ++i) {
            // Sleeping until an absolute time, start + i ms, keeps the rate at one uplink a
            // millisecond even when a send runs late, where relative sleeps would add up their
            // delays.
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
            // The send time is taken just before sendTo, so each latency spans the loopback hop
            // and the twin's reading and playing of the datagram.
            sent[static_cast<std::size_t>(i)] = std::chrono::steady_clock::now();
            (void)socket->sendTo(to, (*live)->forwarderPort(), datagrams[static_cast<std::size_t>(i)]);
        }
        // Waits at most 500 × 10 ms = 5 s for every report before stopping the twin.
        for (int wait = 0; wait < 500 && count.load() < kUplinks; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        (*live)->stop();
        // Both totals must equal kUplinks, one telegram per played uplink; a shortfall skips the
        // run and names how many datagrams the twin did not take.
        if (count.load() != kUplinks || telegrams.load() != kUplinks) {
            const std::string why =
                "not every uplink was played with its telegram: " + std::to_string(count.load()) +
                " played, " + std::to_string(telegrams.load()) + " telegrams, " +
                std::to_string((*live)->counters().malformed()) + " datagrams not taken";
            state.SkipWithError(why.c_str());
            return;
        }
        // latencies gathers over all iterations, though Iterations(1) runs only one.
        for (int i = 0; i < kUplinks; ++i) {
            latencies.push_back(std::chrono::duration<double, std::micro>(
                                    played[static_cast<std::size_t>(i)] - sent[static_cast<std::size_t>(i)])
                                    .count());
        }
    }
    reportLatencies(state, latencies, "datagram to telegram made");
}
// Real time, since the work runs on the twin's thread while this one sleeps between sends.
BENCHMARK(BM_LiveUplinksAtOneKilohertz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A KNXnet/IP server on 127.0.0.1 that opens one tunnel, acknowledges and confirms each telegram at
// once and notes when the telegram of uplink i arrived (i is in the telegram's two data bytes).
class BenchKnxServer {
public:
    // arrived has one slot per uplink; the thread starts only when the bind succeeded.
    explicit BenchKnxServer(std::size_t count) : arrived(count) {
        auto s = UdpSocket::bind(parseIpv4("127.0.0.1"), 0);
        if (s) {
            m_socket = std::move(*s);
            m_thread = std::thread([this] { serve(); });
        }
    }
    // Joins the thread before the members it uses are destroyed; after stopServing the thread is
    // no longer joinable and the join is skipped.
    ~BenchKnxServer() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    std::uint16_t port() const { return m_socket.localPort(); }
    std::vector<std::chrono::steady_clock::time_point> arrived; // read after the server is stopped
    // Counts telegrams whose index fell inside arrived; the benchmark polls it from its own
    // thread.
    std::atomic<int> count{0};

    // The join orders the server thread's writes to arrived before whatever the caller reads next.
    void stopServing() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    void serve() {
        namespace ip = twin::knxnetip;
        // The server's own counter for the confirmations it sends; as a uint8_t it wraps from 255
        // to 0.
        std::uint8_t sequence = 0;
        while (!m_stop) {
            // When receive yields nothing the loop goes back to the m_stop check, which is how
            // stopServing and the destructor end it.
            const auto d = m_socket.receive(20);
            if (!d) {
                continue;
            }
            // The arrival time is taken before parsing, so the parse is not counted in the
            // latency.
            const auto now = std::chrono::steady_clock::now();
            const auto p = ip::readPacket(d->bytes);
            if (!p) {
                continue;
            }
            const auto reply = [&](const twin::Bytes& b) { (void)m_socket.sendTo(d->from, d->port, b); };
            if (p->service == ip::kConnectRequest) {
                const std::uint16_t port = m_socket.localPort();
                reply(ip::frame(ip::kConnectResponse,
                                {1, 0, 0x08, 0x01, 127, 0, 0, 1, static_cast<std::uint8_t>(port >> 8),
                                 static_cast<std::uint8_t>(port), 0x04, 0x04, 0xFF, 0xFA}));
            } else if (p->service == ip::kConnectionStateRequest) {
                // Connection-state and disconnect requests are answered at once.
                reply(ip::frame(ip::kConnectionStateResponse, {1, 0}));
            } else if (p->service == ip::kDisconnectRequest) {
                reply(ip::frame(ip::kDisconnectResponse, {1, 0}));
            } else if (p->service == ip::kTunnellingRequest && p->body.size() > 6) {
                const twin::Bytes& b = p->body;
                // The index sits in the last two bytes, low byte first, with the top bit of the
                // high byte cleared: 2C 81 gives 300.
                const std::size_t i = b[b.size() - 2] | std::size_t(b[b.size() - 1] & 0x7F) << 8;
                // A telegram whose index falls outside arrived is still acknowledged and
                // confirmed, but neither noted nor counted.
                if (i < arrived.size()) {
                    arrived[i] = now;
                    ++count;
                }
                // The acknowledgement echoes b[2], the request's sequence counter.
                reply(ip::frame(ip::kTunnellingAck, {0x04, 1, b[2], 0}));
                // The confirmation copies the request's bytes after its 4-byte header and changes
                // only the first, the message code, to kCemiLDataCon.
                twin::Bytes con(b.begin() + 4, b.end());
                con[0] = twin::kCemiLDataCon;
                reply(ip::frame(ip::kTunnellingRequest, ip::joined({0x04, 1, sequence++, 0}, con)));
            }
        }
    }

    UdpSocket m_socket;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_LiveUplinksToTheTunnelAtOneKilohertz(benchmark::State& state) {
    constexpr int kUplinks = 1000;
    const BenchProject project;
    const std::vector<twin::Bytes> datagrams = benchDatagrams(kUplinks);
    std::vector<double> latencies;
    for (auto _ : state) {
        auto made = twin::GatewayTwin::create(project.documents, {});
        auto devices = twin::readLiveProject(project.documents);
        if (!made || !devices) {
            state.SkipWithError("the benchmark's project does not load");
            return;
        }
        BenchKnxServer server(kUplinks);
        twin::LiveOptions options;
        options.forwarderHost = "127.0.0.1";
        options.forwarderPort = 0;
        options.knx = twin::KnxEndpoint{"127.0.0.1", server.port()};
        auto live = twin::LiveTwin::start(std::move(*made), std::move(*devices), options, {});
        if (!live) {
            state.SkipWithError(live.error().c_str());
            return;
        }
        // Waits up to 300 × 10 ms = 3 s for the tunnel before sending, so no latency includes
        // opening the connection.
        for (int wait = 0; wait < 300 && !(*live)->counters().knxConnected; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::vector<std::chrono::steady_clock::time_point> sent(kUplinks);
        auto socket = UdpSocket::bind(parseIpv4("127.0.0.1"), 0);
        const auto to = *parseIpv4("127.0.0.1");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kUplinks; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
            sent[static_cast<std::size_t>(i)] = std::chrono::steady_clock::now();
            (void)socket->sendTo(to, (*live)->forwarderPort(), datagrams[static_cast<std::size_t>(i)]);
        }
        // Done when the server has counted every index, or after at most 5 s.
        for (int wait = 0; wait < 500 && server.count.load() < kUplinks; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        (*live)->stop();
        // Stopping the server joins its thread, after which server.arrived can be read here.
        server.stopServing();
        if (server.count.load() != kUplinks) {
            const std::string why =
                "not every telegram reached the tunnel: " + std::to_string(server.count.load());
            state.SkipWithError(why.c_str());
            return;
        }
        // arrived is indexed by the number read back from each telegram, so the pairing holds even
        // when telegrams arrive out of order.
        for (int i = 0; i < kUplinks; ++i) {
            latencies.push_back(
                std::chrono::duration<double, std::micro>(server.arrived[static_cast<std::size_t>(i)] -
                                                          sent[static_cast<std::size_t>(i)])
                    .count());
        }
    }
    reportLatencies(state, latencies, "datagram to telegram at the tunnel");
}
BENCHMARK(BM_LiveUplinksToTheTunnelAtOneKilohertz)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
