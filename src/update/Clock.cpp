/*
 * Implements the real clock with std::chrono::steady_clock milliseconds, a sleep that skips zero
 * or negative waits, and one shared function-local instance.
 */
#include "update/Clock.h"

#include <chrono>
#include <thread>

namespace fabricor {

std::int64_t SteadyClock::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepMs(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

Clock& systemClock() {
    static SteadyClock clock;
    return clock;
}

} // namespace fabricor
