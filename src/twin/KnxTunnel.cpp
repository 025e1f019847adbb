#include "twin/KnxTunnel.h"

#include <algorithm>
#include <initializer_list>

#include "common/Text.h"
#include "update/EchoCheck.h"
#include "update/UdpSocket.h"

#include <chrono>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace fabricor::twin {

namespace {

constexpr std::uint16_t kConnectRequest = 0x0205;
constexpr std::uint16_t kConnectResponse = 0x0206;
constexpr std::uint16_t kDisconnectRequest = 0x0209;
constexpr std::uint16_t kDisconnectResponse = 0x020A;
constexpr std::uint16_t kTunnellingRequest = 0x0420;
constexpr std::uint16_t kTunnellingAck = 0x0421;

// A short head and a body in one buffer sized once (growing a brace-initialised vector by an
// insert draws a false out-of-bounds report from g++ 12 at -O3).
Bytes joined(std::initializer_list<std::uint8_t> head, const Bytes& body) {
    Bytes out(head.size() + body.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

Bytes frame(std::uint16_t service, const Bytes& body) {
    const std::size_t total = 6 + body.size();
    return joined({0x06, 0x10, static_cast<std::uint8_t>(service >> 8), static_cast<std::uint8_t>(service),
                   static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)},
                  body);
}

// The "route back" endpoint: the interface answers to the address and port the request came from.
const Bytes kRouteBack{0x08, 0x01, 0, 0, 0, 0, 0, 0};

struct Received {
    std::uint16_t service = 0;
    Bytes body;
};

std::optional<Received> parse(const Datagram& d) {
    const Bytes& b = d.bytes;
    if (b.size() < 6 || b[0] != 0x06 || b[1] != 0x10) {
        return std::nullopt;
    }
    const std::size_t total = std::size_t(b[4]) << 8 | b[5];
    if (total != b.size()) {
        return std::nullopt;
    }
    return Received{static_cast<std::uint16_t>(b[2] << 8 | b[3]), Bytes(b.begin() + 6, b.end())};
}

class Tunnel {
public:
    Tunnel(UdpSocket socket, Ipv4Address address, std::uint16_t port, const TunnelTimeouts& timeouts)
        : m_socket(std::move(socket)), m_address(address), m_port(port), m_timeouts(timeouts) {}

    // Waits until a datagram of `service` arrives (others are answered or dropped); bounded.
    std::optional<Received> await(std::uint16_t service, int timeoutMs, std::uint8_t channel,
                                  bool ackRequests) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) {
                return std::nullopt;
            }
            const auto datagram = m_socket.receive(static_cast<int>(left));
            if (!datagram) {
                continue;
            }
            auto received = parse(*datagram);
            if (!received) {
                continue;
            }
            if (ackRequests && received->service == kTunnellingRequest && received->body.size() >= 4 &&
                received->body[1] == channel) {
                // Every request of the interface is acknowledged with its own sequence number.
                m_socket.sendTo(m_dataAddress, m_dataPort,
                                frame(kTunnellingAck, {0x04, channel, received->body[2], 0x00}));
            }
            if (received->service == service) {
                return received;
            }
        }
    }

    Status run(const std::vector<Bytes>& cemiFrames) {
        const std::string where = m_address.text() + ":" + std::to_string(m_port);
        Bytes body = kRouteBack;
        body.insert(body.end(), kRouteBack.begin(), kRouteBack.end());
        body.insert(body.end(), {0x04, 0x04, 0x02, 0x00}); // tunnel connection, link layer
        m_socket.sendTo(m_address, m_port, frame(kConnectRequest, body));
        const auto connected = await(kConnectResponse, m_timeouts.connectMs, 0, false);
        if (!connected) {
            return Status::failure("the KNX/IP interface " + where +
                                   " does not answer (no CONNECT_RESPONSE within " +
                                   std::to_string(m_timeouts.connectMs) + " ms)");
        }
        if (connected->body.size() < 2 || connected->body[1] != 0x00) {
            return Status::failure(
                "the KNX/IP interface " + where + " refuses the tunnel connection (status " +
                (connected->body.size() < 2 ? std::string("?") : toHex({connected->body[1]})) + ")");
        }
        const std::uint8_t channel = connected->body[0];
        m_dataAddress = m_address;
        m_dataPort = m_port;
        if (connected->body.size() >= 10 && connected->body[2] == 0x08) {
            const Bytes& b = connected->body;
            const std::uint16_t port = static_cast<std::uint16_t>(b[8] << 8 | b[9]);
            if (b[4] | b[5] | b[6] | b[7]) {
                m_dataAddress.bytes = {b[4], b[5], b[6], b[7]};
            }
            if (port != 0) {
                m_dataPort = port;
            }
        }
        Status status = Status::success();
        std::uint8_t sequence = 0;
        for (const Bytes& cemi : cemiFrames) {
            const Bytes request = joined({0x04, channel, sequence, 0x00}, cemi);
            bool acked = false;
            for (int attempt = 0; attempt < 2 && !acked; ++attempt) {
                m_socket.sendTo(m_dataAddress, m_dataPort, frame(kTunnellingRequest, request));
                const auto ack = await(kTunnellingAck, m_timeouts.ackMs, channel, true);
                acked = ack && ack->body.size() >= 4 && ack->body[1] == channel && ack->body[2] == sequence;
                if (acked && ack->body[3] != 0x00) {
                    status = Status::failure("the KNX/IP interface " + where + " refuses telegram " +
                                             std::to_string(sequence + 1) + " (status " +
                                             toHex({ack->body[3]}) + ")");
                }
            }
            if (!acked) {
                status = Status::failure("the KNX/IP interface " + where + " does not acknowledge telegram " +
                                         std::to_string(sequence + 1));
                break;
            }
            if (!status) {
                break;
            }
            // The interface confirms the telegram on the bus with an L_Data.con.
            bool confirmed = false;
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeouts.confirmMs);
            while (!confirmed && std::chrono::steady_clock::now() < end) {
                const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      end - std::chrono::steady_clock::now())
                                                      .count());
                const auto request = await(kTunnellingRequest, std::max(left, 1), channel, true);
                if (request && request->body.size() > 4 && request->body[4] == kCemiLDataCon) {
                    confirmed = true;
                    // Control field 1 follows the additional information; its lowest bit set is a failure.
                    const std::size_t control = 4 + 2 + std::size_t(request->body[5]);
                    if (request->body.size() > control && (request->body[control] & 0x01) != 0) {
                        status = Status::failure("the KNX/IP interface " + where + " confirms telegram " +
                                                 std::to_string(sequence + 1) + " with an error");
                    }
                }
            }
            if (!confirmed) {
                status = Status::failure("the KNX/IP interface " + where + " does not confirm telegram " +
                                         std::to_string(sequence + 1) + " (no L_Data.con within " +
                                         std::to_string(m_timeouts.confirmMs) + " ms)");
            }
            if (!status) {
                break;
            }
            ++sequence;
        }
        const Bytes disconnect = joined({channel, 0x00}, kRouteBack);
        m_socket.sendTo(m_address, m_port, frame(kDisconnectRequest, disconnect));
        await(kDisconnectResponse, m_timeouts.ackMs, channel, true);
        return status;
    }

private:
    UdpSocket m_socket;
    Ipv4Address m_address;
    std::uint16_t m_port;
    TunnelTimeouts m_timeouts;
    Ipv4Address m_dataAddress;
    std::uint16_t m_dataPort = 0;
};

// The IPv4 address of a dotted address or a host name.
Result<Ipv4Address> tunnelAddress(const std::string& host) {
    if (const auto dotted = parseIpv4(host)) {
        return *dotted;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return Error{"the host name \"" + host + "\" is not known"};
    }
    Ipv4Address address;
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
    std::copy(bytes, bytes + 4, address.bytes.begin());
    freeaddrinfo(found);
    return address;
}

} // namespace

Result<KnxEndpoint> parseKnxEndpoint(std::string_view text) {
    const std::string t = trim(text);
    KnxEndpoint endpoint;
    const auto colon = t.find(':');
    endpoint.host = trim(std::string_view(t).substr(0, colon));
    if (endpoint.host.empty()) {
        return Error{"no host given"};
    }
    // A host name: letters, digits, dots and dashes (RFC 1123), no label empty or starting with a dash.
    bool name = endpoint.host.size() <= 253 && endpoint.host.front() != '.' && endpoint.host.back() != '.';
    for (std::size_t i = 0; name && i < endpoint.host.size(); ++i) {
        const char c = endpoint.host[i];
        const bool label = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           (c == '-' && i > 0 && endpoint.host[i - 1] != '.');
        name = label || (c == '.' && endpoint.host[i - 1] != '.');
    }
    const bool dotted = endpoint.host.find_first_not_of("0123456789.") == std::string::npos;
    if (dotted ? !parseIpv4(endpoint.host) : !name) {
        return Error{"\"" + endpoint.host + "\" is neither an IPv4 address nor a host name"};
    }
    if (colon != std::string::npos) {
        const std::string portText = trim(std::string_view(t).substr(colon + 1));
        const auto port = parseStrictInt(portText);
        if (!port) {
            return Error{"the port \"" + portText + "\" is not a number"};
        }
        if (*port < 1 || *port > 65535) {
            return Error{"the port " + portText + " is out of range (1 to 65535)"};
        }
        endpoint.port = static_cast<std::uint16_t>(*port);
    }
    return endpoint;
}

Status sendByTunnel(const KnxEndpoint& endpoint, const std::vector<Bytes>& cemiFrames,
                    const TunnelTimeouts& timeouts) {
    auto socket = UdpSocket::bind(std::nullopt, 0);
    if (!socket) {
        return Status::failure("no UDP socket for the KNX/IP tunnel: " + socket.error());
    }
    // After the socket: on Windows it starts the sockets the look-up needs.
    const auto address = tunnelAddress(endpoint.host);
    if (!address) {
        return Status::failure(address.error());
    }
    Tunnel tunnel(std::move(*socket), *address, endpoint.port, timeouts);
    return tunnel.run(cemiFrames);
}

} // namespace fabricor::twin
