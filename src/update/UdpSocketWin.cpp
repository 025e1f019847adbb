/*
 * Implements UdpSocket on Winsock, compiled only on Windows. bind starts Winsock once, opens an
 * IPv4 datagram socket that child processes do not inherit, and binds it. The object then owns
 * that SOCKET, kept as an integer in m_fd, until it is destroyed or moved from. receive and
 * waitReadable poll before reading, so neither waits longer than its time-out. An unbound or
 * moved-from object holds -1, which the destructor, move assignment and localPort all check.
 */
#ifdef _WIN32 // the Winsock form of UdpSocket.cpp
#include "common/Utf8Path.h"
#include "update/UdpSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format off
#include <mswsock.h>
// clang-format on

#include <cstring>
#include <mutex>
#include <string>

namespace fabricor {

namespace {

// Winsock is started once for the whole program and left running until it ends.
void startWinsock() {
    // call_once means that first binds from several threads start Winsock only once.
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// Prefers the system's text for a Winsock code and falls back to the bare number when that text is
// empty, e.g. code 5 gives "Winsock error 5".
std::string socketError(int code) {
    const std::string text = windowsErrorText(static_cast<unsigned long>(code));
    return text.empty() ? "Winsock error " + std::to_string(code) : text;
}

SOCKET handle(std::intptr_t fd) {
    return static_cast<SOCKET>(fd);
}

} // namespace

UdpSocket::~UdpSocket() {
    if (m_fd != -1) {
        ::closesocket(handle(m_fd));
    }
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

// Closes the handle this object held before it takes over the other's; the self check keeps a =
// std::move(a) from closing its own socket.
UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        if (m_fd != -1) {
            ::closesocket(handle(m_fd));
        }
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Result<UdpSocket> UdpSocket::bind(const std::optional<Ipv4Address>& address, std::uint16_t port) {
    startWinsock();
    // Once m_fd is set, each error return below closes the socket through s's destructor.
    UdpSocket s;
    const SOCKET fd = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (fd == INVALID_SOCKET) {
        return Error{"Cannot open a UDP socket: " + socketError(WSAGetLastError())};
    }
    s.m_fd = static_cast<std::intptr_t>(fd);
    // A datagram refused by the peer (ICMP port unreachable) must not make later receives fail.
    BOOL reportReset = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(fd, SIO_UDP_CONNRESET, &reportReset, sizeof(reportReset), nullptr, 0, &returned, nullptr,
               nullptr);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // The address bytes are copied one for one into sin_addr; with no address the socket listens
    // on every local address.
    if (address) {
        std::memcpy(&local.sin_addr, address->bytes.data(), 4);
    } else {
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        // Any local address is shown as "*", e.g. "Cannot listen on *:0: ..." followed by the
        // system's text.
        return Error{"Cannot listen on " + (address ? address->text() : std::string("*")) + ":" +
                     std::to_string(port) + ": " + socketError(WSAGetLastError())};
    }
    return s;
}

Status UdpSocket::sendTo(const Ipv4Address& to, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    std::memcpy(&target.sin_addr, to.bytes.data(), 4);
    const int sent =
        ::sendto(handle(m_fd), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    if (sent == SOCKET_ERROR) {
        return Status::failure("Cannot send to " + to.text() + ":" + std::to_string(port) + ": " +
                               socketError(WSAGetLastError()));
    }
    return Status::success();
}

std::uint16_t UdpSocket::localPort() const {
    sockaddr_in local{};
    int length = sizeof(local);
    // After a bind to port 0, getsockname reports the port the system picked; a closed socket or a
    // failed query gives 0.
    if (m_fd < 0 || ::getsockname(handle(m_fd), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

std::optional<Datagram> UdpSocket::receive(int timeoutMs) {
    WSAPOLLFD p{handle(m_fd), POLLRDNORM, 0};
    // A negative time-out becomes 0, so the call polls once and returns at once instead of waiting
    // without limit. A time-out (0) and an error (-1) both give nothing.
    if (::WSAPoll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0) {
        return std::nullopt;
    }
    // 65536 bytes is more than any UDP payload, so one recvfrom always takes a whole datagram.
    std::vector<std::uint8_t> buffer(65536);
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int got =
        ::recvfrom(handle(m_fd), reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got == SOCKET_ERROR) {
        return std::nullopt; // also a refused port reported late: no answer
    }
    buffer.resize(static_cast<std::size_t>(got));
    Datagram d;
    std::memcpy(d.from.bytes.data(), &from.sin_addr, 4);
    d.port = ntohs(from.sin_port);
    d.bytes = std::move(buffer);
    return d;
}

// Every pointer in sockets must be non-null, and the returned index follows their order.
int waitReadable(std::span<UdpSocket* const> sockets, int timeoutMs) {
    std::vector<WSAPOLLFD> fds;
    for (UdpSocket* s : sockets) {
        fds.push_back({handle(s->fd()), POLLRDNORM, 0});
    }
    if (::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs < 0 ? 0 : timeoutMs) <= 0) {
        return -1;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        // An error or hang-up also counts as ready. The first flagged socket wins, so when two are
        // ready the lower index is returned.
        if ((fds[i].revents & (POLLRDNORM | POLLERR | POLLHUP)) != 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace fabricor
#endif
