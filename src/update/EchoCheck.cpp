/*
 * Turns the four address texts into an IPv4 address, drives an EchoProbe through the echo check
 * and maps a failed outcome to its message. runEchoCheck opens the probe, then sends one request
 * per attempt and polls for its reply. Between polls it sleeps and calls the idle callback. It
 * stops once enough attempts got data back, the total time ran out or the attempt bound was
 * reached. After a successful open, every return path closes the probe first.
 */
#include "update/EchoCheck.h"

#include "common/Helpers.h"
#include "common/Text.h"

#include <exception>

namespace fabricor {

std::string Ipv4Address::text() const {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

std::optional<Ipv4Address> parseIpv4(std::string_view dotted) {
    const SplitAddress split = Split_IP_Address(dotted);
    if (!split.ok) {
        return std::nullopt;
    }
    Ipv4Address address;
    for (std::size_t i = 0; i < 4; ++i) {
        address.bytes[i] = static_cast<std::uint8_t>(*parseStrictInt(split.parts[i]));
    }
    return address;
}

std::optional<Ipv4Address> parseIpv4Parts(const std::array<std::string, 4>& parts) {
    // Joining the edits with dots lets both entry points go through the same splitter, so an empty
    // edit such as "192..1.1" is judged there.
    return parseIpv4(parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3]);
}

EchoOutcome runEchoCheck(EchoProbe& probe, Clock& clock, const Ipv4Address& address, const EchoIdle& idle,
                         const EchoTiming& timing) {
    EchoOutcome out;
    out.probed = true;
    const std::int64_t start = clock.nowMs();
    try {
        try {
            probe.open(address);
        } catch (const std::exception& e) {
            out.unavailable = true;
            out.errorText = e.what();
            return out;
        }
        while (out.attempts < timing.maxAttempts) {
            // Every attempt starts afresh, so a reply from an earlier attempt is never counted twice.
            out.ping_res = 0;
            ++out.attempts;
            const std::int64_t attemptStart = clock.nowMs();
            probe.send(kEchoData);
            // The bound on looks only guards against a clock that does not move.
            const int maxLooks = 4 * (timing.attemptMs / (timing.sleepMs > 0 ? timing.sleepMs : 1) + 1);
            for (int look = 0; out.ping_res == 0; ++look) {
                if (const auto reply = probe.poll()) {
                    // A reply that carried data counts as 1; an empty reply counts as 2, like a
                    // timeout.
                    out.ping_res = *reply > 0 ? 1 : 2;
                    break;
                }
                if (clock.nowMs() - attemptStart > timing.attemptMs || look >= maxLooks) {
                    out.ping_res = 2; // no reply in time counts as a reply without data
                    break;
                }
                clock.sleepMs(timing.sleepMs);
                if (idle && !idle()) {
                    out.aborted = true;
                    probe.close();
                    out.ok = false;
                    return out;
                }
            }
            if (out.ping_res == 1) {
                ++out.successes;
            }
            // The total time is checked only between attempts, so the check can run past totalMs
            // by up to one attempt.
            if (out.successes >= timing.successesNeeded || clock.nowMs() - start > timing.totalMs) {
                break;
            }
        }
        probe.close();
    } catch (const std::exception& e) {
        out.errorText = e.what();
        try {
            probe.close();
        } catch (...) {
        }
        out.ok = false;
        return out;
    }
    // Only the last attempt decides: one success followed by a timed-out attempt when totalMs runs
    // out gives ok false.
    out.ok = out.ping_res == 1;
    return out;
}

EchoOutcome checkDeviceAddress(const std::array<std::string, 4>& edits, EchoProbe& probe, Clock& clock,
                               const EchoIdle& idle, const EchoTiming& timing) {
    const auto address = parseIpv4Parts(edits);
    if (!address) {
        EchoOutcome out;
        // probed and unavailable stay false and ping_res stays 0, so echoFailureMessage picks the
        // error text 1637.
        out.errorText = "not a valid IPv4 address";
        return out;
    }
    return runEchoCheck(probe, clock, *address, idle, timing);
}

EchoMessage echoFailureMessage(const EchoOutcome& outcome) {
    if (outcome.unavailable) {
        // unavailable is set only when open() threw, so errorText holds the system's reason.
        return {5653, false, outcome.errorText, 5654};
    }
    if (outcome.ping_res == 2) {
        return {1636, true, {}, 0};
    }
    return {1637, false, {}, 0};
}

} // namespace fabricor
