#pragma once
// Sending ICMP echo requests to one IPv4 address and noticing the replies, without blocking, so
// the caller can keep its window painted between looks. Failures are thrown as std::runtime_error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fabricor {

struct Ipv4Address {
    std::array<std::uint8_t, 4> bytes{}; // in dotted order
    std::string text() const;
};

class EchoProbe {
public:
    virtual ~EchoProbe() = default;
    // Prepares echoes to `address`; throws when the system's echo facility cannot be used.
    virtual void open(const Ipv4Address& address) = 0;
    // Sends one echo request carrying `data`; a later reply to an earlier request no longer counts.
    virtual void send(std::string_view data) = 0;
    // When a reply to the last request has arrived: the number of data bytes it carried. Never blocks.
    virtual std::optional<std::size_t> poll() = 0;
    virtual void close() = 0;
};

// The operating system's own echo facility: on Linux an unprivileged ICMP datagram socket, or a raw
// socket where datagram sockets are not allowed for this user; on Windows the ICMP helper API
// (IcmpSendEcho2, no administrator rights). open() throws when none opens.
class IcmpEchoProbe : public EchoProbe {
public:
    IcmpEchoProbe();
    ~IcmpEchoProbe() override;
    IcmpEchoProbe(const IcmpEchoProbe&) = delete;
    IcmpEchoProbe& operator=(const IcmpEchoProbe&) = delete;

    void open(const Ipv4Address& address) override;
    void send(std::string_view data) override;
    std::optional<std::size_t> poll() override;
    void close() override;

    // "datagram", "raw" or "icmp-api" after a successful open (tests report which one ran).
    std::string kind() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace fabricor
