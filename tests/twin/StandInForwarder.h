#pragma once
// A stand-in LoRaWAN packet forwarder for the live twin's tests: one UDP socket on 127.0.0.1, as the
// real forwarder uses for both directions, sending PUSH_DATA and PULL_DATA and reading what the
// server answers.
#include "twin/GatewayTwin.h"
#include "twin/PacketForwarder.h"
#include "update/EchoCheck.h"
#include "update/UdpSocket.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fabricor::test {

inline constexpr std::uint64_t kGatewayEui = 0xAA555A0000000101ULL;

// One rxpk with the frame, as a forwarder reports a packet received with a good CRC.
inline std::string rxpkJson(const twin::Bytes& frame, std::uint32_t tmst) {
    nlohmann::json p{{"tmst", tmst},
                     {"chan", 0},
                     {"rfch", 0},
                     {"freq", 868.1},
                     {"stat", 1},
                     {"modu", "LORA"},
                     {"datr", "SF7BW125"},
                     {"codr", "4/5"},
                     {"rssi", -40},
                     {"lsnf", 7.5},
                     {"size", frame.size()},
                     {"data", twin::toBase64(frame)}};
    return nlohmann::json{{"rxpk", nlohmann::json::array({p})}}.dump();
}

// The stand-in forwarder: one socket on 127.0.0.1, as the real one uses for both directions.
class StandInForwarder {
public:
    explicit StandInForwarder(std::uint16_t serverPort) : m_serverPort(serverPort) {
        auto s = UdpSocket::bind(parseIpv4("127.0.0.1"), 0);
        EXPECT_TRUE(s.ok());
        m_socket = std::move(*s);
    }
    void send(const twin::Bytes& datagram) {
        (void)m_socket.sendTo(*parseIpv4("127.0.0.1"), m_serverPort, datagram);
    }
    // The next datagram of the type (others are kept), or nothing within the time.
    std::optional<twin::ForwarderDatagram> await(twin::ForwarderType type, int timeoutMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
                if (it->type == type) {
                    auto d = *it;
                    m_kept.erase(it);
                    return d;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) {
                return std::nullopt;
            }
            const auto got = m_socket.receive(static_cast<int>(left));
            if (!got) {
                continue;
            }
            // The server's datagrams have no EUI: read their head here.
            const twin::Bytes& b = got->bytes;
            if (b.size() >= 4 && b[0] == 2) {
                twin::ForwarderDatagram d;
                d.token = static_cast<std::uint16_t>(b[1] << 8 | b[2]);
                d.type = static_cast<twin::ForwarderType>(b[3]);
                d.json.assign(b.begin() + 4, b.end());
                m_kept.push_back(std::move(d));
            }
        }
    }
    void pull() {
        send(twin::pullData(++m_token, kGatewayEui));
        const auto ack = await(twin::ForwarderType::PullAck);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->token, m_token);
    }
    // PUSH_DATA with one frame, waiting for its PUSH_ACK.
    void push(const twin::Bytes& frame, std::uint32_t tmst) {
        pushRaw(twin::pushData(++m_token, kGatewayEui, rxpkJson(frame, tmst)));
    }
    void pushRaw(const twin::Bytes& datagram) {
        send(datagram);
        // Acknowledgements of earlier datagrams (a malformed PUSH_DATA is acknowledged too) are passed.
        std::optional<twin::ForwarderDatagram> ack;
        do {
            ack = await(twin::ForwarderType::PushAck);
        } while (ack && ack->token != m_token);
        ASSERT_TRUE(ack) << "no PUSH_ACK with the token " << m_token;
    }
    std::uint16_t nextToken() { return ++m_token; }

private:
    UdpSocket m_socket;
    std::uint16_t m_serverPort;
    std::uint16_t m_token = 100;
    std::vector<twin::ForwarderDatagram> m_kept;
};

} // namespace fabricor::test
