#pragma once
// A small KNXnet/IP tunnelling client: CONNECT, one TUNNELLING_REQUEST per cEMI frame with its
// sequence number, the ACKs both ways, the L_Data.con awaited, DISCONNECT. Every wait is bounded,
// so an interface that does not answer gives a clear error instead of a hang.
#include "common/Result.h"
#include "twin/TwinCodec.h"
#include "update/EchoProbe.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor::twin {

inline constexpr std::uint16_t kKnxNetIpPort = 3671;

struct KnxEndpoint {
    std::string host; // dotted IPv4 or a host name (looked up for IPv4 when sending)
    std::uint16_t port = kKnxNetIpPort;
};

// "HOST" or "HOST:PORT", HOST a dotted IPv4 address or a host name ("localhost", "knx-if.local");
// the error says what is wrong ("the port 70000 is out of range (1 to 65535)").
Result<KnxEndpoint> parseKnxEndpoint(std::string_view text);

// The IPv4 address of a dotted address or a host name (looked up; the sockets must be started on
// Windows, as making a UdpSocket does).
Result<Ipv4Address> resolveKnxHost(const std::string& host);

struct TunnelTimeouts {
    int connectMs = 3000;
    int ackMs = 1000;
    int confirmMs = 3000;
};

// Sends the cEMI L_Data.req frames in order through one tunnel connection. Fails with a message
// that names the step when the interface does not answer or refuses.
Status sendByTunnel(const KnxEndpoint& endpoint, const std::vector<Bytes>& cemiFrames,
                    const TunnelTimeouts& timeouts = {});

} // namespace fabricor::twin
