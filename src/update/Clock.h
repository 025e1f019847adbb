#pragma once
// Time as the update code sees it: a monotonic millisecond count and a sleep. Tests use a fake
// clock that advances only when asked to sleep.
#include <cstdint>

namespace fabricor {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() = 0;
    virtual void sleepMs(int ms) = 0;
};

// The monotonic system clock.
class SteadyClock : public Clock {
public:
    std::int64_t nowMs() override;
    void sleepMs(int ms) override;
};

// The program's one real clock.
Clock& systemClock();

} // namespace fabricor
