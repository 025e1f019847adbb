/*
 * Implements the probe on non-Windows systems with a nonblocking ICMP socket. open tries a
 * datagram socket and falls back to a raw one. send builds an echo request with a new sequence
 * number and its own checksum. poll drains up to kMaxReadsPerPoll queued packets, looking for the
 * reply to that sequence. State holds the socket, the target, the identifier, the sequence and
 * whether a reply is awaited. send throws until open succeeded, and poll returns nothing until
 * send has set waiting.
 */
#include "update/EchoProbe.h"

#ifndef _WIN32 // Windows: IcmpEchoProbeWin.cpp

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace fabricor {

namespace {

constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;
constexpr std::size_t kIcmpHeader = 8;
constexpr int kMaxReadsPerPoll = 64;

// One's-complement sum of big-endian 16-bit words, where an odd last byte is padded with a zero
// low byte. For example, bytes 08 00 00 00 sum to 0x0800, giving checksum 0xF7FF.
std::uint16_t internetChecksum(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    if (bytes.size() % 2 != 0) {
        sum += static_cast<std::uint32_t>(bytes.back() << 8);
    }
    // Folds carries back into the low 16 bits until none is left.
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

std::string systemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

struct IcmpEchoProbe::State {
    int fd = -1;
    bool raw = false;
    sockaddr_in target{};
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    bool waiting = false;
};

IcmpEchoProbe::IcmpEchoProbe() : m_state(std::make_unique<State>()) {}

IcmpEchoProbe::~IcmpEchoProbe() {
    close();
}

void IcmpEchoProbe::open(const Ipv4Address& address) {
    close();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    bool raw = false;
    if (fd < 0) {
        // errno is kept before the second socket call overwrites it, so the thrown text can give
        // both reasons.
        const int datagramError = errno;
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            const int rawError = errno;
            throw std::runtime_error(systemError("Cannot open an ICMP datagram socket", datagramError) +
                                     "; " + systemError("cannot open a raw ICMP socket", rawError));
        }
        raw = true;
    }
    m_state->fd = fd;
    m_state->raw = raw;
    m_state->target = {};
    m_state->target.sin_family = AF_INET;
    // The bytes are already in dotted order, which is the network byte order sin_addr expects.
    std::memcpy(&m_state->target.sin_addr, address.bytes.data(), 4);
    // A datagram socket gets its identifier from the system; a raw socket uses one of its own.
    m_state->identifier =
        static_cast<std::uint16_t>((::getpid() ^ reinterpret_cast<std::uintptr_t>(this)) & 0xFFFF);
    m_state->sequence = 0;
    m_state->waiting = false;
}

void IcmpEchoProbe::send(std::string_view data) {
    if (m_state->fd < 0) {
        throw std::runtime_error("The echo probe is not open");
    }
    // The first request after open carries sequence 1; past 65535 the counter wraps to 0.
    ++m_state->sequence;
    std::vector<std::uint8_t> packet(kIcmpHeader + data.size());
    packet[0] = kEchoRequest;
    packet[1] = 0;
    // Identifier and sequence are written high byte first.
    packet[4] = static_cast<std::uint8_t>(m_state->identifier >> 8);
    packet[5] = static_cast<std::uint8_t>(m_state->identifier & 0xFF);
    packet[6] = static_cast<std::uint8_t>(m_state->sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(m_state->sequence & 0xFF);
    std::memcpy(packet.data() + kIcmpHeader, data.data(), data.size());
    // Computed while bytes 2 and 3 are still zero from the vector's construction, as the checksum
    // field must be when it is summed.
    const std::uint16_t sum = internetChecksum(packet);
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum & 0xFF);
    const ssize_t sent =
        ::sendto(m_state->fd, packet.data(), packet.size(), 0,
                 reinterpret_cast<const sockaddr*>(&m_state->target), sizeof(m_state->target));
    if (sent < 0) {
        throw std::runtime_error(systemError("Cannot send an ICMP echo request", errno));
    }
    // waiting is set only after sendto succeeded, so a failed send leaves poll returning nothing.
    m_state->waiting = true;
}

std::optional<std::size_t> IcmpEchoProbe::poll() {
    if (m_state->fd < 0 || !m_state->waiting) {
        return std::nullopt;
    }
    std::uint8_t buffer[2048];
    // The bound keeps one poll short even when many packets from other hosts are queued.
    for (int i = 0; i < kMaxReadsPerPoll; ++i) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t got = ::recvfrom(m_state->fd, buffer, sizeof(buffer), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            // No packet is queued right now: waiting stays true, so the next poll looks again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return std::nullopt;
            }
            // An error queued for the socket (for example an unreachable network) means no reply.
            return std::nullopt;
        }
        if (from.sin_addr.s_addr != m_state->target.sin_addr.s_addr) {
            continue; // only the device's own answer counts
        }
        std::size_t offset = 0;
        if (m_state->raw) {
            if (got < 20) {
                continue;
            }
            // The low nibble of the first byte counts 32-bit words; 0x45 gives a 20-byte header.
            offset =
                static_cast<std::size_t>(buffer[0] & 0x0F) * 4; // the raw socket delivers the IP header too
        }
        const auto length = static_cast<std::size_t>(got);
        if (length < offset + kIcmpHeader || buffer[offset] != kEchoReply) {
            continue;
        }
        const std::uint16_t identifier =
            static_cast<std::uint16_t>(buffer[offset + 4] << 8 | buffer[offset + 5]);
        const std::uint16_t sequence =
            static_cast<std::uint16_t>(buffer[offset + 6] << 8 | buffer[offset + 7]);
        // On a datagram socket the identifier is not compared, since the system sets its own (see
        // open).
        if (sequence != m_state->sequence || (m_state->raw && identifier != m_state->identifier)) {
            continue; // an answer to an earlier request or to another program
        }
        m_state->waiting = false;
        // The data length of the reply: a raw packet of 52 bytes with a 20-byte IP header gives 52
        // - 20 - 8 = 24.
        return length - offset - kIcmpHeader;
    }
    return std::nullopt;
}

void IcmpEchoProbe::close() {
    // fd is reset to -1, so repeated calls, including the one from the destructor, close nothing
    // twice.
    if (m_state && m_state->fd >= 0) {
        ::close(m_state->fd);
        m_state->fd = -1;
    }
    if (m_state) {
        m_state->waiting = false;
    }
}

std::string IcmpEchoProbe::kind() const {
    // Reports "datagram" before any open too, since raw starts false.
    return m_state->raw ? "raw" : "datagram";
}

} // namespace fabricor

#endif
