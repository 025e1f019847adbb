#pragma once
// The reachability check of the update window: ICMP echoes to the device until two replies with
// data arrive or the time is up. The window turns the outcome into its message box.
#include "update/Clock.h"
#include "update/EchoProbe.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fabricor {

// The 24 data characters of every echo request.
inline constexpr std::string_view kEchoData = "abcdefghijklmnopqrstuvwa";

struct EchoTiming {
    int attemptMs = 400; // time a request may take to be answered
    int totalMs = 5000;  // the whole check
    int sleepMs = 10;    // pause between looks for a reply
    int successesNeeded = 2;
    int maxAttempts = 100; // a safety bound on top of the time limit
};

struct EchoOutcome {
    bool ok = false;
    // Outcome of the last attempt: 0 none yet (or the probe failed), 1 reply with data,
    // 2 reply without data or no reply within the attempt's time.
    int ping_res = 0;
    bool aborted = false;     // the caller asked to stop (for example the window was closed)
    bool probed = false;      // false when the address was refused before any echo
    bool unavailable = false; // the system's echo facility cannot be used (errorText says why)
    std::string errorText;
    int attempts = 0;
    int successes = 0;
};

// Between two looks for a reply the check calls this (the window processes its pending messages
// there); returning false stops the check.
using EchoIdle = std::function<bool()>;

// The four address texts as a valid IPv4 address, or nothing.
std::optional<Ipv4Address> parseIpv4Parts(const std::array<std::string, 4>& parts);
std::optional<Ipv4Address> parseIpv4(std::string_view dotted);

// Runs the echo check against `address`.
EchoOutcome runEchoCheck(EchoProbe& probe, Clock& clock, const Ipv4Address& address, const EchoIdle& idle,
                         const EchoTiming& timing = {});

// The whole check from the four address edits: an address the splitter refuses is never probed.
EchoOutcome checkDeviceAddress(const std::array<std::string, 4>& edits, EchoProbe& probe, Clock& clock,
                               const EchoIdle& idle, const EchoTiming& timing = {});

// The message a failed check shows: text 1636 as a warning when the last attempt got no data back,
// text 1637 as an error otherwise. When the check could not run at all, text 5653 with the
// system's reason and the hint 5654 on how to allow echo requests.
struct EchoMessage {
    int index = 0;
    bool warning = false;
    std::string detail; // shown after the text
    int hint = 0;       // a text shown on the next line, 0 for none
};
EchoMessage echoFailureMessage(const EchoOutcome& outcome);

} // namespace fabricor
