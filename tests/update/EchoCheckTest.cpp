#include "update/EchoCheck.h"
#include "FakeEcho.h"

#include <gtest/gtest.h>

using namespace fabricor;
using namespace fabricor::test;

namespace {

struct EchoFixture : ::testing::Test {
    FakeClock clock;
    FakeProbe probe{clock};
    int idleCalls = 0;
    EchoIdle idle = [this] {
        ++idleCalls;
        return true;
    };
    EchoOutcome run(const std::array<std::string, 4>& edits = {"127", "0", "0", "2"}) {
        const std::int64_t start = clock.nowMs();
        EchoOutcome out = checkDeviceAddress(edits, probe, clock, idle);
        elapsed = clock.nowMs() - start;
        return out;
    }
    std::int64_t elapsed = 0;
};

} // namespace

TEST_F(EchoFixture, TwoRepliesEndTheCheckEarly) {
    probe.script({{30, 24}, {50, 24}});
    const EchoOutcome out = run();
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.ping_res, 1);
    EXPECT_EQ(probe.sent.size(), 2U);
    EXPECT_LT(elapsed, 200);
    EXPECT_EQ(probe.target, "127.0.0.2");
    EXPECT_EQ(probe.sent[0], "abcdefghijklmnopqrstuvwa");
    EXPECT_EQ(probe.closes, 1);
    // The window is kept alive: short sleeps with message processing between them.
    EXPECT_EQ(clock.longestSleep, 10);
    EXPECT_GT(idleCalls, 0);
}

TEST_F(EchoFixture, SilenceGivesDeviceNotFoundAfterFiveSeconds) {
    const EchoOutcome out = run();
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.ping_res, 2);
    EXPECT_GT(elapsed, 5000);
    EXPECT_LE(elapsed, 5000 + 420);
    // Each attempt waits its 400 ms before the next request goes out.
    EXPECT_GE(probe.sent.size(), 11U);
    EXPECT_LE(probe.sent.size(), 13U);
    const EchoMessage msg = echoFailureMessage(out);
    EXPECT_EQ(msg.index, 1636);
    EXPECT_TRUE(msg.warning);
}

TEST_F(EchoFixture, EveryAttemptNeedsItsOwnReply) {
    struct Case {
        const char* name;
        std::vector<ScriptedReply> replies;
        bool ok;
        int ping_res;
    };
    const std::vector<Case> cases = {
        // One reply, then nothing: the check runs out of time with the last attempt unanswered.
        {"one reply only", {{10, 24}}, false, 2},
        // A reply that carries no data does not count as a success.
        {"replies without data", {{10, 0}, {10, 0}, {10, 0}}, false, 2},
        // A late first reply (after 400 ms) is not counted; the next two are.
        {"late then two", {{600, 24}, {10, 24}, {10, 24}}, true, 1},
        // Replies alternate: success, silence, success: two successes in all.
        {"gap between", {{10, 24}, {}, {20, 24}}, true, 1},
    };
    for (const Case& c : cases) {
        FakeClock localClock;
        FakeProbe localProbe{localClock};
        localProbe.script(c.replies);
        const EchoOutcome out = checkDeviceAddress({"10", "0", "0", "1"}, localProbe, localClock, {});
        EXPECT_EQ(out.ok, c.ok) << c.name;
        EXPECT_EQ(out.ping_res, c.ping_res) << c.name;
    }
}

TEST_F(EchoFixture, AnExceptionGivesCheckTheAddress) {
    // The echo facility cannot be opened at all: the check could not run, which the message says
    // with the system's reason and how to allow it.
    probe.throwOnOpen = true;
    EchoOutcome out = run();
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.unavailable);
    EXPECT_EQ(out.ping_res, 0);
    EXPECT_EQ(echoFailureMessage(out).index, 5653);
    EXPECT_EQ(echoFailureMessage(out).detail, "no echo facility");
    EXPECT_EQ(echoFailureMessage(out).hint, 5654);
    EXPECT_FALSE(echoFailureMessage(out).warning);

    // A failure after a first reply: the new attempt had already reset the outcome.
    FakeProbe second{clock};
    second.script({{10, 24}});
    second.throwOnSend = 2;
    out = checkDeviceAddress({"127", "0", "0", "2"}, second, clock, {});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.ping_res, 0);
    EXPECT_EQ(echoFailureMessage(out).index, 1637);
    EXPECT_EQ(second.closes, 1);
}

TEST_F(EchoFixture, InvalidAddressIsNeverProbed) {
    const std::vector<std::array<std::string, 4>> bad = {{"256", "0", "0", "1"}, {"1", "2", "3", ""},
                                                         {"a", "0", "0", "1"},   {"1", "2", "3", "4.5"},
                                                         {"-1", "0", "0", "1"},  {"1", "2", "3", "4;rm"}};
    for (const auto& edits : bad) {
        const EchoOutcome out = run(edits);
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.probed);
        EXPECT_EQ(echoFailureMessage(out).index, 1637);
    }
    EXPECT_EQ(probe.opens, 0);
    EXPECT_TRUE(probe.sent.empty());
}

TEST_F(EchoFixture, ClosingTheWindowAbortsTheCheck) {
    int calls = 0;
    idle = [&calls] { return ++calls < 5; };
    const EchoOutcome out = run();
    EXPECT_TRUE(out.aborted);
    EXPECT_FALSE(out.ok);
    EXPECT_LT(elapsed, 100);
    EXPECT_EQ(probe.closes, 1);
}

TEST(EchoAddress, PartsAreReadAsNumbers) {
    const auto address = parseIpv4Parts({" 127", "0 ", "010", "2"});
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(), "127.0.10.2");
}

// The real echo facility against the loopback address.
TEST(IcmpEchoProbe, LoopbackAnswers) {
    IcmpEchoProbe probe;
    try {
        probe.open(*parseIpv4("127.0.0.1"));
    } catch (const std::exception& e) {
        GTEST_SKIP() << "Neither an ICMP datagram socket (net.ipv4.ping_group_range) nor a raw socket "
                        "(CAP_NET_RAW) can be opened here: "
                     << e.what();
    }
    probe.close();
    SteadyClock clock;
    const std::int64_t start = clock.nowMs();
    const EchoOutcome out = runEchoCheck(probe, clock, *parseIpv4("127.0.0.1"), {});
    EXPECT_TRUE(out.ok) << out.errorText << " (" << probe.kind() << " socket)";
    EXPECT_EQ(out.ping_res, 1);
    EXPECT_EQ(out.successes, 2);
    EXPECT_LT(clock.nowMs() - start, 2000);
}
