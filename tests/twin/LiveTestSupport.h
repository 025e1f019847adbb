#pragma once
// The live twin's test helpers: a small project with devices of both classes, a stand-in KNXnet/IP
// tunnelling server written here (on 127.0.0.1; the stand-in packet forwarder has a header of its own), a
// live twin started on any free port, and the frames' readers.
#include "StandInForwarder.h"
#include "TwinTestSupport.h"
#include "twin/KnxNetIp.h"
#include "twin/LiveTwin.h"
#include "update/EchoCheck.h"
#include "update/UdpSocket.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace fabricor::test {

inline const twin::Key kDev3Nwk = keyOf("2B7E151628AED2A6ABF7158809CF4F3C");

// Reads a data frame sent down under the keys: the payload, or nothing when the MIC fails.
inline std::optional<twin::Bytes> openDownlinkFrame(const twin::Bytes& f, std::uint32_t fcnt,
                                                    const twin::Key& nwk, const twin::Key& app) {
    if (f.size() < 13 || (f[0] & 0xE0) != 0x60) {
        return std::nullopt;
    }
    const std::uint32_t devAddr = f[1] | f[2] << 8 | f[3] << 16 | std::uint32_t(f[4]) << 24;
    const auto mic =
        twin::dataMic(nwk, twin::Direction::Down, devAddr, fcnt, twin::Bytes(f.begin(), f.end() - 4));
    if (!std::equal(mic.begin(), mic.end(), f.end() - 4)) {
        return std::nullopt;
    }
    return twin::cryptPayload(f[8] == 0 ? nwk : app, twin::Direction::Down, devAddr, fcnt,
                              twin::Bytes(f.begin() + 9, f.end() - 4));
}

// Three devices: 1 (class A, 26011BDA) sends two bytes on port 10 to array bytes 0..1, which go to
// KNX 3/1/1 and down to device 2 (class A, 26011BDB) and device 3 (class C, 26011BDC) on port 20.
inline SmallProject liveProject() {
    const auto device = [](const std::string& addr, const std::string& eui, const std::string& cls,
                           std::vector<Attributes> up, std::vector<Attributes> down, const std::string& nwk) {
        return LoRaDevice{
            loraDevice(
                {{"DeviceAddress", addr}, {"DeviceEUI", eui}, {"Class", cls}, {"NetworkSessionKey", nwk}}),
            std::move(up), std::move(down)};
    };
    const auto downOnChange = [] {
        return downlinkRule({{"Port", "20"}, {"PositionBit", "0"}, {"NumberBits", "2"}, {"OnChange", "Y"}});
    };
    return SmallProject(
        {knxRow({{"Destination_Address", "3/1/1"}, {"Position", "0"}, {"Length", "2"}, {"On_Change", "Y"}})},
        {device("26011BDA", "0011223344556601", "A", {uplinkRule({{"NumberBits", "2"}})}, {},
                "000102030405060708090A0B0C0D0E0F"),
         device("26011BDB", "0011223344556602", "A", {}, {downOnChange()},
                "000102030405060708090A0B0C0D0E0F"),
         device("26011BDC", "0011223344556603", "C", {}, {downOnChange()},
                "2B7E151628AED2A6ABF7158809CF4F3C")});
}

struct Collected {
    std::mutex mutex;
    std::vector<twin::LiveReport> reports;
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
    explicit LiveOn(const SmallProject& small, twin::LiveOptions options = {}) : project(small.documents()) {
        auto made = twin::GatewayTwin::create(project.documents(), {});
        auto devices = twin::readLiveProject(project.documents());
        EXPECT_TRUE(made.ok() && devices.ok());
        options.forwarderHost = "127.0.0.1";
        options.forwarderPort = 0;
        auto started = twin::LiveTwin::start(std::move(*made), std::move(*devices), options,
                                             [this](const twin::LiveReport& r) {
                                                 std::lock_guard lock(collected.mutex);
                                                 collected.reports.push_back(r);
                                             });
        EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
        live = std::move(*started);
    }
    // Waits (bounded) until the twin has played `count` packets.
    bool played(std::uint64_t count) {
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
    std::unique_ptr<twin::LiveTwin> live;
};

inline twin::Txpk txpkOf(const twin::ForwarderDatagram& d) {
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

// Waits (bounded) until `done` holds; whether it did.
inline bool eventually(const std::function<bool()>& done, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// cEMI L_Data.ind of a group telegram as a bus device sends it: APCI 0x000 read, 0x040 response,
// 0x080 write; data of one byte below 0x40 inside the APCI byte unless `longData`.
inline twin::Bytes busTelegram(std::uint16_t source, std::uint16_t group, std::uint16_t apci,
                               const twin::Bytes& data = {}, bool longData = false) {
    twin::KnxFrame f;
    f.source = source;
    f.destination = group;
    f.apci = apci;
    f.data = data;
    f.shortData = !longData && data.size() <= 1 && (data.empty() || data[0] < 0x40);
    if (f.data.empty()) {
        f.data = {0};
        f.shortData = true;
    }
    return twin::cemiFrame(f, twin::kCemiLDataInd);
}

// A KNXnet/IP tunnelling server on 127.0.0.1: it opens one tunnel (channel 7, address 15.15.250),
// answers heartbeats (unless told not to), acknowledges each L_Data.req and confirms it with an
// L_Data.con, and sends bus telegrams to the client when the test says so. What it sees is kept.
class StandInKnxServer {
public:
    static constexpr std::uint8_t kChannel = 7;
    static constexpr std::uint16_t kTunnelAddress = 0xFFFA; // 15.15.250

    StandInKnxServer() {
        auto s = UdpSocket::bind(parseIpv4("127.0.0.1"), 0);
        EXPECT_TRUE(s.ok());
        m_socket = std::move(*s);
        m_thread = std::thread([this] { serve(); });
    }
    ~StandInKnxServer() {
        m_stop = true;
        m_thread.join();
    }
    std::uint16_t port() const { return m_socket.localPort(); }

    struct Seen {
        int connects = 0;
        int heartbeats = 0;
        int disconnects = 0;               // DISCONNECT_REQUEST of the client
        int disconnectAnswers = 0;         // DISCONNECT_RESPONSE of the client
        std::vector<twin::Bytes> requests; // the client's cEMI frames, in order
        std::vector<std::uint8_t> requestSequences;
        std::vector<std::uint8_t> acks; // the sequences the client acknowledged
    };
    Seen seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    void answerHeartbeats(bool answer) { m_answerHeartbeats = answer; }
    void acknowledgeRequests(bool acknowledge) { m_acknowledge = acknowledge; }
    bool connected() {
        std::lock_guard lock(m_mutex);
        return m_client.has_value();
    }
    // Sends a bus telegram through the tunnel; with its own sequence unless one is given.
    void indicate(const twin::Bytes& cemi, std::optional<std::uint8_t> sequence = std::nullopt) {
        std::lock_guard lock(m_mutex);
        if (!m_client) {
            ADD_FAILURE() << "no client connected";
            return;
        }
        const std::uint8_t seq = sequence ? *sequence : m_sequence++;
        (void)m_socket.sendTo(
            m_client->first, m_client->second,
            twin::knxnetip::frame(twin::knxnetip::kTunnellingRequest,
                                  twin::knxnetip::joined({0x04, kChannel, seq, 0x00}, cemi)));
    }
    // The interface ends the tunnel.
    void disconnectClient() {
        std::lock_guard lock(m_mutex);
        if (m_client) {
            (void)m_socket.sendTo(
                m_client->first, m_client->second,
                twin::knxnetip::channelRequest(twin::knxnetip::kDisconnectRequest, kChannel));
            m_client.reset();
        }
    }

private:
    void serve() {
        namespace ip = twin::knxnetip;
        while (!m_stop) {
            const auto d = m_socket.receive(20);
            if (!d) {
                continue;
            }
            const auto p = ip::readPacket(d->bytes);
            if (!p) {
                continue;
            }
            std::lock_guard lock(m_mutex);
            const auto reply = [&](const twin::Bytes& bytes) {
                (void)m_socket.sendTo(d->from, d->port, bytes);
            };
            const twin::Bytes& b = p->body;
            switch (p->service) {
            case ip::kConnectRequest: {
                ++m_seen.connects;
                m_client = std::make_pair(d->from, d->port);
                m_sequence = 0;
                const auto local = *parseIpv4("127.0.0.1");
                const std::uint16_t port = m_socket.localPort();
                reply(ip::frame(ip::kConnectResponse,
                                {kChannel, 0x00, 0x08, 0x01, local.bytes[0], local.bytes[1], local.bytes[2],
                                 local.bytes[3], static_cast<std::uint8_t>(port >> 8),
                                 static_cast<std::uint8_t>(port), 0x04, 0x04, 0xFF, 0xFA}));
                break;
            }
            case ip::kConnectionStateRequest:
                ++m_seen.heartbeats;
                if (m_answerHeartbeats) {
                    reply(ip::frame(ip::kConnectionStateResponse, {kChannel, 0x00}));
                }
                break;
            case ip::kDisconnectRequest:
                ++m_seen.disconnects;
                reply(ip::frame(ip::kDisconnectResponse, {kChannel, 0x00}));
                m_client.reset();
                break;
            case ip::kDisconnectResponse:
                ++m_seen.disconnectAnswers;
                break;
            case ip::kTunnellingAck:
                if (b.size() >= 4) {
                    m_seen.acks.push_back(b[2]);
                }
                break;
            case ip::kTunnellingRequest:
                if (b.size() > 4 && m_acknowledge) {
                    m_seen.requests.emplace_back(b.begin() + 4, b.end());
                    m_seen.requestSequences.push_back(b[2]);
                    reply(ip::frame(ip::kTunnellingAck, {0x04, kChannel, b[2], 0x00}));
                    // The confirmation: the request's frame with the message code of an L_Data.con.
                    twin::Bytes con(b.begin() + 4, b.end());
                    con[0] = twin::kCemiLDataCon;
                    reply(ip::frame(ip::kTunnellingRequest,
                                    ip::joined({0x04, kChannel, m_sequence++, 0x00}, con)));
                }
                break;
            default:
                break;
            }
        }
    }

    UdpSocket m_socket;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answerHeartbeats{true};
    std::atomic<bool> m_acknowledge{true};
    std::mutex m_mutex;
    Seen m_seen;
    std::optional<std::pair<Ipv4Address, std::uint16_t>> m_client;
    std::uint8_t m_sequence = 0;
    std::thread m_thread;
};

#ifndef _WIN32
// A program run with its standard output and error in files; killed when the test leaves it
// running, whatever the test's outcome.
struct SpawnedProcess {
    SpawnedProcess(std::vector<std::string> words, const std::string& out, const std::string& err) {
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid = 0;
            done = true;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;
    // Whether it ended within ms (its status in `status`).
    bool wait(int ms) {
        for (int i = 0; i <= ms / 10 && !done; ++i) {
            done = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!done && ms > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return done;
    }
    ~SpawnedProcess() {
        if (!done) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    pid_t pid = 0;
    int status = -1;
    bool done = false;
};
#endif

} // namespace fabricor::test
