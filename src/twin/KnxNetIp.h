#pragma once
// The KNXnet/IP frames the tunnelling client sends and reads: the six-byte head (length 6, version
// 1.0, service, total length) and the bodies of the tunnelling services.
#include "twin/TwinCodec.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace fabricor::twin::knxnetip {

inline constexpr std::uint16_t kConnectRequest = 0x0205;
inline constexpr std::uint16_t kConnectResponse = 0x0206;
inline constexpr std::uint16_t kConnectionStateRequest = 0x0207;
inline constexpr std::uint16_t kConnectionStateResponse = 0x0208;
inline constexpr std::uint16_t kDisconnectRequest = 0x0209;
inline constexpr std::uint16_t kDisconnectResponse = 0x020A;
inline constexpr std::uint16_t kTunnellingRequest = 0x0420;
inline constexpr std::uint16_t kTunnellingAck = 0x0421;

// A short head and a body in one buffer sized once (growing a brace-initialised vector by an
// insert draws a false out-of-bounds report from g++ 12 at -O3).
inline Bytes joined(std::initializer_list<std::uint8_t> head, const Bytes& body) {
    Bytes out(head.size() + body.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

inline Bytes frame(std::uint16_t service, const Bytes& body) {
    const std::size_t total = 6 + body.size();
    return joined({0x06, 0x10, static_cast<std::uint8_t>(service >> 8), static_cast<std::uint8_t>(service),
                   static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)},
                  body);
}

// The "route back" endpoint: the interface answers to the address and port the request came from.
inline const Bytes kRouteBack{0x08, 0x01, 0, 0, 0, 0, 0, 0};

// CONNECT_REQUEST for a tunnel on the link layer, both endpoints route back.
inline Bytes connectRequest() {
    Bytes body = kRouteBack;
    body.insert(body.end(), kRouteBack.begin(), kRouteBack.end());
    body.insert(body.end(), {0x04, 0x04, 0x02, 0x00});
    return frame(kConnectRequest, body);
}
// CONNECTIONSTATE_REQUEST and DISCONNECT_REQUEST: the channel, a reserved byte, the control endpoint.
inline Bytes channelRequest(std::uint16_t service, std::uint8_t channel) {
    return frame(service, joined({channel, 0x00}, kRouteBack));
}

struct Packet {
    std::uint16_t service = 0;
    Bytes body;
};

// The service and body of a datagram whose head is KNXnet/IP 1.0 and whose length is its own.
inline std::optional<Packet> readPacket(const Bytes& b) {
    if (b.size() < 6 || b[0] != 0x06 || b[1] != 0x10) {
        return std::nullopt;
    }
    const std::size_t total = std::size_t(b[4]) << 8 | b[5];
    if (total != b.size()) {
        return std::nullopt;
    }
    return Packet{static_cast<std::uint16_t>(b[2] << 8 | b[3]), Bytes(b.begin() + 6, b.end())};
}

} // namespace fabricor::twin::knxnetip
