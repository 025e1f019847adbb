// The main window's periodic version check, driven by calling its tick or with short intervals.
#include "FakeHttpGetter.h"
#include "app/ui/VersionTimerQt.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::FakeHttpGetter;

// Each test gets a fresh timer built with the production intervals, which the checks below expect
// to be 60000 ms for the first check and 7200000 ms afterwards, and with both flags on; the timer
// stays off until applyFlags or setEnabled is called.
class VersionTimerTest : public ::testing::Test {
protected:
    VersionTimerTest() {
        state.Enable_Internet = true;
        state.Enable_Update = true;
        auto fake = std::make_unique<FakeHttpGetter>();
        // The raw pointer is taken before the move, because fake is empty afterwards; it stays
        // usable while timer owns the getter.
        getter = fake.get();
        timer = std::make_unique<VersionTimer>(std::move(fake), VersionTimer::kFirstIntervalMs,
                                               VersionTimer::kPeriodMs, state);
    }

    // Declared before timer, so it is destroyed after it; the tests change its flags after
    // construction and expect the timer to see the new values.
    SharedState state;
    FakeHttpGetter* getter = nullptr;
    std::unique_ptr<VersionTimer> timer;
};

TEST_F(VersionTimerTest, FirstCheckAfterAMinuteThenEveryTwoHours) {
    EXPECT_FALSE(timer->isActive()) << "off until switched on";
    timer->applyFlags();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 60000);
    EXPECT_TRUE(getter->targets.empty());

    QSignalSpy spy(timer.get(), &VersionTimer::versionChecked);
    // Calling the tick slot directly, without waiting, sends one request and switches the interval
    // from the first one to the period.
    timer->Timer_UpdateTimer();
    ASSERT_EQ(getter->targets.size(), 1u);
    EXPECT_EQ(getter->targets[0], "/home/download/GetversionSW.asp?nomesw=CFZ4R09");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 7200000);

    // The reply finishes the pending request and emits versionChecked once; its bool argument is
    // true for this answer and false for 1.001 below, so it tells whether the answer brought news.
    getter->reply("VER. 1.002");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());

    timer->Timer_UpdateTimer();
    getter->reply("VER. 1.001");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.at(1).at(0).toBool()) << "a later check without news hides the link again";
    timer->Timer_UpdateTimer();
    // An empty answer is treated as a failure: it still emits the signal, with false, and leaves
    // the period unchanged.
    getter->reply(""); // failed request
    ASSERT_EQ(spy.count(), 3);
    EXPECT_FALSE(spy.at(2).at(0).toBool());
    EXPECT_EQ(timer->interval(), 7200000);
}

TEST_F(VersionTimerTest, ATickWhileARequestIsPendingIsIgnored) {
    timer->setEnabled(true);
    QSignalSpy spy(timer.get(), &VersionTimer::versionChecked);
    // Only the first of these ticks sends; the other two see the pending request and do nothing,
    // and they do not stop the timer.
    timer->Timer_UpdateTimer();
    timer->Timer_UpdateTimer();
    timer->Timer_UpdateTimer();
    EXPECT_EQ(getter->targets.size(), 1u);
    EXPECT_TRUE(timer->isActive()) << "the timer keeps running";
    getter->reply("VER. 1.003");
    EXPECT_EQ(spy.count(), 1);
    timer->Timer_UpdateTimer();
    EXPECT_EQ(getter->targets.size(), 2u);
}

TEST_F(VersionTimerTest, RunsOnlyWhileBothFlagsAreOn) {
    struct Case {
        bool internet;
        bool update;
        bool on;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.internet << c.update);
        state.Enable_Internet = c.internet;
        state.Enable_Update = c.update;
        // The same timer is re-evaluated for each row, so switching on after off and switching off
        // after on are both covered.
        timer->applyFlags();
        EXPECT_EQ(timer->isEnabled(), c.on);
        EXPECT_EQ(timer->isActive(), c.on);
    }

    // Flags switched off behind the timer's back: the next tick sends nothing and stops it.
    state.Enable_Update = false;
    // The tick reads the flags itself rather than relying on applyFlags, and it disables the timer
    // when either flag is off.
    timer->Timer_UpdateTimer();
    EXPECT_TRUE(getter->targets.empty());
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(timer->isEnabled());
}

TEST_F(VersionTimerTest, SwitchingOffDropsThePendingAnswerAndSwitchingOnStartsWithTheFirstInterval) {
    timer->setEnabled(true);
    QSignalSpy spy(timer.get(), &VersionTimer::versionChecked);
    timer->Timer_UpdateTimer();
    EXPECT_TRUE(timer->requestPending());
    timer->setEnabled(false);
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(timer->requestPending());
    // A reply that arrives after setEnabled(false) is dropped, so no signal is emitted.
    getter->reply("VER. 9.999"); // too late: cancelled
    EXPECT_EQ(spy.count(), 0);

    timer->setEnabled(true);
    EXPECT_EQ(timer->interval(), 60000);
    // Switching on while on (OK in the options with both flags still on) keeps the running period.
    timer->Timer_UpdateTimer();
    // Calling setEnabled(true) on a running timer does not reset it to the first interval.
    timer->setEnabled(true);
    EXPECT_EQ(timer->interval(), 7200000);
}

TEST(VersionTimerRun, TicksByItselfWithShortIntervals) {
    SharedState state;
    state.Enable_Internet = true;
    state.Enable_Update = true;
    auto fake = std::make_unique<FakeHttpGetter>();
    FakeHttpGetter* getter = fake.get();
    VersionTimer timer(std::move(fake), 20, 40, state);
    QSignalSpy spy(&timer, &VersionTimer::versionChecked);
    timer.setEnabled(true);
    for (int check = 1; check <= 3; ++check) {
        // Each check waits at most 100 rounds of 50 ms; spy.wait runs the event loop, which lets
        // the 20 ms and 40 ms intervals fire on their own.
        for (int waited = 0; getter->targets.size() < static_cast<std::size_t>(check) && waited < 100;
             ++waited) {
            spy.wait(50);
        }
        ASSERT_EQ(getter->targets.size(), static_cast<std::size_t>(check));
        getter->reply(check == 2 ? "VER. 1.002" : "VER. 1.001");
    }
    ASSERT_EQ(spy.count(), 3);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(spy.at(1).at(0).toBool());
    EXPECT_EQ(timer.interval(), 40);
    // Switched off before the locals are destroyed.
    timer.setEnabled(false);
}

} // namespace
} // namespace fabricor
