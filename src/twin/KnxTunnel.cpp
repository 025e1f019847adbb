/*
 * Runs one KNXnet/IP tunnelling session over UDP. sendByTunnel binds a socket on a port the system
 * picks, resolves the host, and hands both to a Tunnel. Tunnel::run connects, takes the channel
 * and data endpoint from the CONNECT_RESPONSE, and for each cEMI frame sends a TUNNELLING_REQUEST,
 * awaits its ACK (one resend) and then the L_Data.con, and at the end disconnects. Every wait goes
 * through Tunnel::await, which skips other datagrams and, when asked, acknowledges the interface's
 * own tunnelling requests. parseKnxEndpoint and resolveKnxHost turn the user's HOST[:PORT] text
 * into the address and port the tunnel uses.
 */
#include "twin/KnxTunnel.h"

#include <algorithm>
#include <initializer_list>

#include "common/Text.h"
#include "twin/KnxNetIp.h"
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

struct Received {
    std::uint16_t service = 0;
    Bytes body;
};

// Gives nullopt for a datagram whose head is not KNXnet/IP 1.0 or whose length field differs from
// its size; await then skips it like a timeout.
std::optional<Received> parse(const Datagram& d) {
    auto packet = knxnetip::readPacket(d.bytes);
    if (!packet) {
        return std::nullopt;
    }
    return Received{packet->service, std::move(packet->body)};
}

class Tunnel {
public:
    Tunnel(UdpSocket socket, Ipv4Address address, std::uint16_t port, const TunnelTimeouts& timeouts)
        : m_socket(std::move(socket)), m_address(address), m_port(port), m_timeouts(timeouts) {}

    // Waits until a datagram of `service` arrives (others are answered or dropped); bounded.
    std::optional<Received> await(std::uint16_t service, int timeoutMs, std::uint8_t channel,
                                  bool ackRequests) {
        // The deadline is fixed once, so datagrams of other services cannot stretch the wait; each
        // receive only gets the time still left.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) {
                return std::nullopt;
            }
            // A receive that times out or fails gives no datagram, and the loop goes back to check
            // the deadline.
            const auto datagram = m_socket.receive(static_cast<int>(left));
            if (!datagram) {
                continue;
            }
            auto received = parse(*datagram);
            if (!received) {
                continue;
            }
            // In the connection header body[1] is the channel and body[2] the sequence counter.
            // The ACK goes to the data endpoint, so ackRequests must stay false until run has set
            // m_dataAddress and m_dataPort, as the CONNECT wait does.
            if (ackRequests && received->service == knxnetip::kTunnellingRequest &&
                received->body.size() >= 4 && received->body[1] == channel) {
                // Every request of the interface is acknowledged with its own sequence number.
                m_socket.sendTo(
                    m_dataAddress, m_dataPort,
                    knxnetip::frame(knxnetip::kTunnellingAck, {0x04, channel, received->body[2], 0x00}));
            }
            // A TUNNELLING_REQUEST awaited as the service is acknowledged above and also returned;
            // this is how run reads the L_Data.con.
            if (received->service == service) {
                return received;
            }
        }
    }

    // Returns the first failure. Once the connection stands, the DISCONNECT_REQUEST is sent on
    // every path, but not when CONNECT fails or is refused.
    Status run(const std::vector<Bytes>& cemiFrames) {
        const std::string where = m_address.text() + ":" + std::to_string(m_port);
        // Both endpoints in the request route back, so the answer comes to this socket's address
        // and port.
        m_socket.sendTo(m_address, m_port, knxnetip::connectRequest());
        const auto connected = await(knxnetip::kConnectResponse, m_timeouts.connectMs, 0, false);
        if (!connected) {
            return Status::failure("the KNX/IP interface " + where +
                                   " does not answer (no CONNECT_RESPONSE within " +
                                   std::to_string(m_timeouts.connectMs) + " ms)");
        }
        // body[0] is the channel and body[1] the status; any status other than zero refuses the
        // tunnel.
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
        // Counts frames from 0 and wraps after 255 as a uint8_t. The messages number telegrams
        // from 1.
        std::uint8_t sequence = 0;
        for (const Bytes& cemi : cemiFrames) {
            const Bytes request = knxnetip::joined({0x04, channel, sequence, 0x00}, cemi);
            bool acked = false;
            // At most two sends with the same sequence number. An ACK with another channel or
            // sequence counts as none and leads to the resend.
            for (int attempt = 0; attempt < 2 && !acked; ++attempt) {
                m_socket.sendTo(m_dataAddress, m_dataPort,
                                knxnetip::frame(knxnetip::kTunnellingRequest, request));
                const auto ack = await(knxnetip::kTunnellingAck, m_timeouts.ackMs, channel, true);
                acked = ack && ack->body.size() >= 4 && ack->body[1] == channel && ack->body[2] == sequence;
                // A nonzero status byte in a matching ACK still ends the attempts, since acked is
                // true; the check after the loop then stops the run.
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
            // One deadline covers several await calls, because the interface may first send other
            // tunnelling requests. Each of those is acknowledged and skipped unless its cEMI
            // message code at body[4] is L_Data.con.
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeouts.confirmMs);
            while (!confirmed && std::chrono::steady_clock::now() < end) {
                const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      end - std::chrono::steady_clock::now())
                                                      .count());
                // std::max keeps the timeout at least 1 ms when less than a millisecond remains.
                const auto request = await(knxnetip::kTunnellingRequest, std::max(left, 1), channel, true);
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
        // The disconnect goes to the control endpoint. Its response is awaited for at most ackMs,
        // but its outcome does not change status.
        m_socket.sendTo(m_address, m_port, knxnetip::channelRequest(knxnetip::kDisconnectRequest, channel));
        await(knxnetip::kDisconnectResponse, m_timeouts.ackMs, channel, true);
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

} // namespace

// Dotted text skips the look-up. Otherwise the first IPv4 result of getaddrinfo is used: its four
// sin_addr bytes are copied in network order, so "a.b.c.d" fills bytes a, b, c, d.
Result<Ipv4Address> resolveKnxHost(const std::string& host) {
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

// Splits at the first colon. Without a colon, find gives npos, substr keeps the whole text as
// host, and the port keeps its default 3671.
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
    // Text of digits and dots alone must parse as IPv4, so "1.2.3" is refused instead of being
    // taken as a host name.
    const bool dotted = endpoint.host.find_first_not_of("0123456789.") == std::string::npos;
    if (dotted ? !parseIpv4(endpoint.host) : !name) {
        return Error{"\"" + endpoint.host + "\" is neither an IPv4 address nor a host name"};
    }
    if (colon != std::string::npos) {
        const std::string portText = trim(std::string_view(t).substr(colon + 1));
        // "0" fails the range check and "70000" gives the out-of-range message. Text that
        // parseStrictInt rejects is reported as not a number.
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
    // No address and port 0: the system picks the local port, and the route-back endpoints make
    // the interface answer to it.
    auto socket = UdpSocket::bind(std::nullopt, 0);
    if (!socket) {
        return Status::failure("no UDP socket for the KNX/IP tunnel: " + socket.error());
    }
    // After the socket: on Windows it starts the sockets the look-up needs.
    const auto address = resolveKnxHost(endpoint.host);
    if (!address) {
        return Status::failure(address.error());
    }
    // The Tunnel owns the socket from here, so the socket lives exactly as long as this one
    // session.
    Tunnel tunnel(std::move(*socket), *address, endpoint.port, timeouts);
    return tunnel.run(cemiFrames);
}

} // namespace fabricor::twin
