/*
 * Owns one IPv4 UDP socket descriptor on POSIX systems. bind creates and binds the socket, sendTo
 * and receive move single datagrams, and waitReadable waits on several sockets at once. A
 * descriptor of -1 means no socket. A move hands the descriptor over and leaves the source at -1,
 * so only one object ever closes it.
 */
#include "update/UdpSocket.h"

#ifndef _WIN32 // Windows: UdpSocketWin.cpp

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fabricor {

UdpSocket::~UdpSocket() {
    if (m_fd >= 0) {
        ::close(static_cast<int>(m_fd));
    }
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Guards self-assignment, which would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(static_cast<int>(m_fd));
        }
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Result<UdpSocket> UdpSocket::bind(const std::optional<Ipv4Address>& address, std::uint16_t port) {
    UdpSocket s;
    // SOCK_CLOEXEC keeps the socket out of programs this process starts.
    s.m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s.m_fd < 0) {
        return Error{std::string("Cannot open a UDP socket: ") + std::strerror(errno)};
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // The four address bytes are copied as they are into network order. With no address the socket
    // listens on every interface, and port 0 lets the system choose, which localPort then reports.
    if (address) {
        std::memcpy(&local.sin_addr, address->bytes.data(), 4);
    } else {
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    // On failure the local UdpSocket's destructor closes the descriptor.
    if (::bind(static_cast<int>(s.m_fd), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        return Error{"Cannot listen on " + (address ? address->text() : std::string("*")) + ":" +
                     std::to_string(port) + ": " + std::strerror(errno)};
    }
    return s;
}

Status UdpSocket::sendTo(const Ipv4Address& to, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    std::memcpy(&target.sin_addr, to.bytes.data(), 4);
    const ssize_t sent = ::sendto(static_cast<int>(m_fd), bytes.data(), bytes.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    // A datagram is sent whole or not at all; any failure is returned with the target and the
    // system's reason.
    if (sent < 0) {
        return Status::failure("Cannot send to " + to.text() + ":" + std::to_string(port) + ": " +
                               std::strerror(errno));
    }
    return Status::success();
}

std::uint16_t UdpSocket::localPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    // Returns 0 when there is no socket or the system cannot tell the address.
    if (m_fd < 0 ||
        ::getsockname(static_cast<int>(m_fd), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

std::optional<Datagram> UdpSocket::receive(int timeoutMs) {
    pollfd p{static_cast<int>(m_fd), POLLIN, 0};
    // A negative timeout becomes 0, which is a check that never blocks; a timeout or a poll error
    // both return nullopt.
    if (::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0) {
        return std::nullopt;
    }
    // 65536 bytes is enough for the largest UDP datagram, so no datagram is cut short; the buffer
    // is then shrunk to the received size.
    std::vector<std::uint8_t> buffer(65536);
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // MSG_DONTWAIT guards against blocking if the datagram is gone by the time it is read.
    const ssize_t got = ::recvfrom(static_cast<int>(m_fd), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
        return std::nullopt; // also a queued error such as a refused port: no answer
    }
    buffer.resize(static_cast<std::size_t>(got));
    Datagram d;
    std::memcpy(d.from.bytes.data(), &from.sin_addr, 4);
    d.port = ntohs(from.sin_port);
    d.bytes = std::move(buffer);
    return d;
}

// Returns the index of the first readable socket in the given order: if sockets 0 and 2 are both
// readable, the result is 0. A timeout or poll error returns -1, and so does a wake-up on a
// condition other than POLLIN.
int waitReadable(std::span<UdpSocket* const> sockets, int timeoutMs) {
    std::vector<pollfd> fds;
    for (UdpSocket* s : sockets) {
        fds.push_back({static_cast<int>(s->fd()), POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), timeoutMs < 0 ? 0 : timeoutMs) <= 0) {
        return -1;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if ((fds[i].revents & POLLIN) != 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace fabricor

#endif
