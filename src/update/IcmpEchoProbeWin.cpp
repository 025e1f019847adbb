#ifdef _WIN32 // the Windows form of IcmpEchoProbe.cpp: the ICMP helper API, no administrator rights
#include "update/EchoProbe.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <cstring>
#include <stdexcept>
#include <vector>

namespace fabricor {

namespace {

// How long the system waits for one reply; the echo check keeps its own, shorter time limits.
constexpr DWORD kReplyTimeoutMs = 10000;

std::string lastError(const char* what) {
    return std::string(what) + " (Windows error " + std::to_string(GetLastError()) + ")";
}

} // namespace

struct IcmpEchoProbe::State {
    HANDLE icmp = INVALID_HANDLE_VALUE;
    HANDLE done = nullptr; // signalled when the request in flight has its reply or timed out
    IPAddr target = 0;
    // Buffers the system writes into after IcmpSendEcho2 returned; a request given up while in flight
    // leaves its buffers and event to the system (a few hundred bytes), never freed under its hands.
    std::unique_ptr<std::vector<char>> request = std::make_unique<std::vector<char>>();
    std::unique_ptr<std::vector<unsigned char>> reply = std::make_unique<std::vector<unsigned char>>();
    bool waiting = false;
};

IcmpEchoProbe::IcmpEchoProbe() : m_state(std::make_unique<State>()) {}

IcmpEchoProbe::~IcmpEchoProbe() {
    close();
}

void IcmpEchoProbe::open(const Ipv4Address& address) {
    close();
    HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) {
        throw std::runtime_error(lastError("Cannot open the ICMP helper"));
    }
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) {
        IcmpCloseHandle(icmp);
        throw std::runtime_error(lastError("Cannot create an event for the ICMP helper"));
    }
    m_state->icmp = icmp;
    m_state->done = done;
    std::memcpy(&m_state->target, address.bytes.data(), 4);
    m_state->waiting = false;
}

void IcmpEchoProbe::send(std::string_view data) {
    if (m_state->icmp == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("The echo probe is not open");
    }
    if (m_state->waiting) {
        // A request still in flight: start again with a fresh handle so its late reply cannot land
        // in the buffer of the new one.
        const IPAddr target = m_state->target;
        Ipv4Address again;
        std::memcpy(again.bytes.data(), &target, 4);
        open(again);
    }
    m_state->request->assign(data.begin(), data.end());
    m_state->reply->assign(sizeof(ICMP_ECHO_REPLY) + data.size() + 8 + 64, 0);
    ResetEvent(m_state->done);
    const DWORD result =
        IcmpSendEcho2(m_state->icmp, m_state->done, nullptr, nullptr, m_state->target,
                      m_state->request->data(), static_cast<WORD>(m_state->request->size()), nullptr,
                      m_state->reply->data(), static_cast<DWORD>(m_state->reply->size()), kReplyTimeoutMs);
    if (result == 0 && GetLastError() != ERROR_IO_PENDING) {
        throw std::runtime_error(lastError("Cannot send an ICMP echo request"));
    }
    m_state->waiting = true;
}

std::optional<std::size_t> IcmpEchoProbe::poll() {
    if (m_state->icmp == INVALID_HANDLE_VALUE || !m_state->waiting) {
        return std::nullopt;
    }
    if (WaitForSingleObject(m_state->done, 0) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    m_state->waiting = false;
    const DWORD count = IcmpParseReplies(m_state->reply->data(), static_cast<DWORD>(m_state->reply->size()));
    if (count == 0) {
        return std::nullopt; // timed out or unreachable: no reply
    }
    const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(m_state->reply->data());
    if (reply->Status != IP_SUCCESS || reply->Address != m_state->target) {
        return std::nullopt; // only the device's own answer counts
    }
    return static_cast<std::size_t>(reply->DataSize);
}

void IcmpEchoProbe::close() {
    if (!m_state) {
        return;
    }
    if (m_state->icmp != INVALID_HANDLE_VALUE) {
        IcmpCloseHandle(m_state->icmp); // also ends a request in flight
        m_state->icmp = INVALID_HANDLE_VALUE;
    }
    if (m_state->done != nullptr) {
        if (m_state->waiting && WaitForSingleObject(m_state->done, 0) != WAIT_OBJECT_0) {
            (void)m_state->request.release(); // still the system's (see State)
            (void)m_state->reply.release();
            m_state->request = std::make_unique<std::vector<char>>();
            m_state->reply = std::make_unique<std::vector<unsigned char>>();
        } else {
            CloseHandle(m_state->done);
        }
        m_state->done = nullptr;
    }
    m_state->waiting = false;
}

std::string IcmpEchoProbe::kind() const {
    return "icmp-api";
}

} // namespace fabricor
#endif
