#pragma once
// A plain UDP socket for the updater and the simulated gateway.
#include "common/Result.h"
#include "update/EchoProbe.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fabricor {

struct Datagram {
    Ipv4Address from;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> bytes;
};

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to address:port; port 0 takes any free port, a null address any local address.
    static Result<UdpSocket> bind(const std::optional<Ipv4Address>& address, std::uint16_t port);

    Status sendTo(const Ipv4Address& to, std::uint16_t port, std::span<const std::uint8_t> bytes);
    // One datagram if it arrives within timeoutMs; nothing on time-out or interruption.
    std::optional<Datagram> receive(int timeoutMs);
    // The system's handle: a file descriptor, or a Winsock SOCKET on Windows; -1 when closed.
    std::intptr_t fd() const { return m_fd; }
    // The local port the socket is bound to (the one the system chose for port 0); 0 when unknown.
    std::uint16_t localPort() const;

private:
    std::intptr_t m_fd = -1;
};

// Waits up to timeoutMs until one of the sockets has a datagram; its index, or -1.
int waitReadable(std::span<UdpSocket* const> sockets, int timeoutMs);

} // namespace fabricor
