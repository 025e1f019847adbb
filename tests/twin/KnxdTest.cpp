// End to end: the twin's telegrams reach a real KNX daemon (knxd with its dummy back end and
// tunnelling server) over loopback, inside a private network namespace the test creates.
#include "LiveTestSupport.h"
#include "support/RunCli.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <tuple>

namespace fabricor::test {
namespace {

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

TEST(TwinKnxd, TelegramsOfARealUplinkReachKnxdWithTheRulesSourceAddress) {
    if (shell("command -v knxd >/dev/null && command -v knxtool >/dev/null") != 0) {
        GTEST_SKIP() << "knxd or knxtool is not installed (Debian packages knxd, knxd-tools)";
    }
    if (shell("unshare -n true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no private network namespace can be made here (unshare -n refused)";
    }
    TempDir dir;
    const std::string cliPath = std::string(FABRICOR_BINARY_DIR) + "/bin/fabricor-cli";
    const std::string demo = (sourceRoot() / "examples" / "Demo Plant").string();
    const std::string socket = (dir / "knxd.sock").string();
    const std::string monitor = (dir / "monitor.txt").string();
    const std::string twinOut = (dir / "twin.txt").string();
    // Everything below runs inside the namespace: only its own loopback exists there.
    const std::string script =
        "set -u; ip link set lo up; ip link set lo multicast on; "
        "ip route add 224.0.0.0/4 dev lo src 127.0.0.1; "
        "knxd -e 0.0.1 -E 0.0.2:8 -u " +
        quote(socket) +
        " -b dummy: -DTR -I lo -S & knxd=$!; "
        "for i in $(seq 50); do [ -S " +
        quote(socket) +
        " ] && break; sleep 0.1; done; "
        "knxtool vbusmonitor1 local:" +
        quote(socket) + " > " + quote(monitor) + " 2>&1 & mon=$!; sleep 0.5; " + quote(cliPath) + " twin " +
        quote(demo) + " --uplink 4006100b260000000187f60965ff032d --knx-send 127.0.0.1 > " + quote(twinOut) +
        " 2>&1; rc=$?; sleep 0.5; kill $mon $knxd 2>/dev/null; wait 2>/dev/null; exit $rc";
    const int rc = shell("unshare -n sh -c " + quote(script));
    const std::string twin = readFile(twinOut);
    const std::string seen = readFile(monitor);
    ASSERT_EQ(rc, 0) << twin << "\nmonitor:\n" << seen;
    // KNX row 16 of the demo: 1.1.250 -> 4/2/2, low priority, GroupValueWrite of one byte 01. The
    // monitor prints the raw frame: control byte BC, source 11 FA, destination 22 02.
    EXPECT_NE(seen.find("1.1.250"), std::string::npos) << seen;
    EXPECT_NE(seen.find("4/2/2"), std::string::npos) << seen;
    EXPECT_NE(seen.find("BC 11 FA 22 02"), std::string::npos) << seen;
}

TEST(TwinKnxd, AnInterfaceThatDoesNotAnswerGivesAClearError) {
    if (shell("unshare -n true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no private network namespace can be made here (unshare -n refused)";
    }
    TempDir dir;
    const std::string cliPath = std::string(FABRICOR_BINARY_DIR) + "/bin/fabricor-cli";
    const std::string demo = (sourceRoot() / "examples" / "Demo Plant").string();
    const std::string out = (dir / "out.txt").string();
    const int rc = shell("unshare -n sh -c " +
                         quote("ip link set lo up; " + quote(cliPath) + " twin " + quote(demo) +
                               " --uplink 4006100b260000000187f60965ff032d --knx-send 127.0.0.1:3999 > " +
                               quote(out) + " 2>&1"));
    EXPECT_EQ(rc, 4);
    EXPECT_NE(readFile(out).find("does not answer"), std::string::npos) << readFile(out);
}

// The live twin on a real bus: knxd (dummy back end, tunnelling server) and the twin run inside a
// private network namespace, the twin in this very program, started again inside the namespace
// with the environment below. There the test drives the bus with knxtool and watches it with
// knxd's bus monitor.
constexpr const char* kInsideKnxd = "FABRICOR_KNXD_INSIDE";

TEST(TwinKnxd, TheLiveTwinHearsAndAnswersTheBusAndOutlivesAKnxdRestart) {
    if (std::getenv(kInsideKnxd) != nullptr) {
        GTEST_SKIP() << "inside the namespace: TwinKnxdInside runs here";
    }
    if (shell("command -v knxd >/dev/null && command -v knxtool >/dev/null") != 0) {
        GTEST_SKIP() << "knxd or knxtool is not installed (Debian packages knxd, knxd-tools)";
    }
    if (shell("unshare -n true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no private network namespace can be made here (unshare -n refused)";
    }
    TempDir dir;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string socket = (dir / "knxd.sock").string();
    // knxd (re)started by a script the test inside can call too; its pid kept beside the socket.
    std::ofstream((dir / "start-knxd.sh").string())
        << "rm -f " << quote(socket) << "; knxd -e 0.0.1 -E 0.0.2:8 -u " << quote(socket)
        << " -b dummy: -DTR -I lo -S >/dev/null 2>&1 & echo $! > " << quote((dir / "knxd.pid").string())
        << "; for i in $(seq 50); do [ -S " << quote(socket) << " ] && break; sleep 0.1; done\n";
    std::ofstream((dir / "stop-knxd.sh").string())
        << "kill $(cat " << quote((dir / "knxd.pid").string())
        << ") 2>/dev/null; for i in $(seq 50); do kill -0 $(cat " << quote((dir / "knxd.pid").string())
        << ") 2>/dev/null || break; sleep 0.1; done\n";
    const std::string out = (dir / "inside.txt").string();
    const std::string script = "set -u; ip link set lo up; ip link set lo multicast on; "
                               "ip route add 224.0.0.0/4 dev lo src 127.0.0.1; sh " +
                               quote((dir / "start-knxd.sh").string()) + "; " + kInsideKnxd + "=" +
                               quote(dir.path().string()) + " " + quote(self) +
                               " --gtest_filter='TwinKnxdInside.*' > " + quote(out) + " 2>&1; rc=$?; sh " +
                               quote((dir / "stop-knxd.sh").string()) + "; kill $(cat " +
                               quote((dir / "monitors.pid").string()) + " 2>/dev/null) 2>/dev/null; exit $rc";
    const int rc = shell("unshare -n sh -c " + quote(script));
    const std::string inside = readFile(out);
    EXPECT_EQ(rc, 0) << inside;
    EXPECT_NE(inside.find("[  PASSED  ] 1 test"), std::string::npos) << inside;
}

TEST(TwinKnxdInside, BusThroughTheTunnel) {
    const char* where = std::getenv(kInsideKnxd);
    if (where == nullptr) {
        GTEST_SKIP() << "runs inside the namespace TwinKnxd.TheLiveTwinHearsAndAnswersTheBus... makes";
    }
    const std::filesystem::path dir(where);
    const std::string url = "local:" + (dir / "knxd.sock").string();
    int monitors = 0;
    // A bus monitor of its own for each knxd; the file it writes.
    const auto monitor = [&] {
        const std::string file = (dir / ("monitor" + std::to_string(++monitors) + ".txt")).string();
        EXPECT_EQ(shell("knxtool vbusmonitor1 " + quote(url) + " > " + quote(file) + " 2>&1 & echo $! >> " +
                        quote((dir / "monitors.pid").string())),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return file;
    };
    std::string seen = monitor();

    twin::LiveOptions options;
    options.knx = twin::KnxEndpoint{"127.0.0.1", twin::kKnxNetIpPort};
    options.knxHeartbeatMs = 500;
    options.knxHeartbeatAnswerMs = 300;
    options.knxReconnectFirstMs = 100;
    options.knxReconnectMaxMs = 400;
    LiveOn on(liveProject(), options);
    ASSERT_TRUE(on.live);
    ASSERT_TRUE(eventually([&] { return on.live->counters().knxConnected; }, 5000));
    StandInForwarder gw(on.live->forwarderPort());
    gw.pull();

    // Device 1's uplink: the rule's telegram (1.1.20 -> 3/1/1, two bytes) on the bus.
    gw.push(makeFrame(0, 10, {0x12, 0x34}), 1000);
    ASSERT_TRUE(eventually([&] {
        return readFile(seen).find("BC 11 14 19 01 E3 00 80 12 34") != std::string::npos;
    })) << readFile(seen);

    // A write on the bus: the twin plays it. Device 2 (class A) has two frames waiting now, the
    // uplink's and the write's: each of its uplinks takes the oldest, in RX1 (1 s after the uplink's
    // tmst), signed under its keys with its next counter down.
    ASSERT_EQ(shell("knxtool groupwrite " + quote(url) + " 3/1/1 ab cd"), 0);
    ASSERT_TRUE(eventually([&] { return on.live->counters().knxEventsPlayed == 1; })) << readFile(seen);
    const auto rx1After = [&](std::uint32_t fcntUp, std::uint32_t tmst) -> std::optional<twin::Txpk> {
        gw.push(makeFrame(fcntUp, 10, {0x00}, twin::Direction::Up, 0x26011BDB), tmst);
        for (int i = 0; i < 4; ++i) {
            const auto resp = gw.await(twin::ForwarderType::PullResp);
            if (!resp) {
                return std::nullopt;
            }
            if (const twin::Txpk t = txpkOf(*resp); !t.imme) {
                return t; // device 3's class C frames are passed
            }
        }
        return std::nullopt;
    };
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> windows = {
        {0, 4000000000U, "1234"}, {1, 4100000000U, "abcd"}};
    for (const auto& [fcnt, tmst, bytes] : windows) {
        const auto rx1 = rx1After(fcnt, tmst);
        ASSERT_TRUE(rx1) << "no downlink in device 2's RX1";
        EXPECT_EQ(rx1->tmst, tmst + 1000000U);
        const auto payload = openDownlinkFrame(rx1->data, fcnt, kNwk, kApp);
        ASSERT_TRUE(payload) << "the frame must open with a valid MIC under device 2's keys";
        EXPECT_EQ(twin::toHex(*payload), bytes);
    }

    // A read on the bus is answered with the array's bytes, from the rule's source.
    ASSERT_EQ(shell("knxtool groupread " + quote(url) + " 3/1/1"), 0);
    ASSERT_TRUE(eventually([&] {
        return readFile(seen).find("BC 11 14 19 01 E3 00 40 AB CD") != std::string::npos;
    })) << readFile(seen);
    EXPECT_EQ(on.live->counters().knxReadsAnswered, 1U);

    // knxd restarts: the twin connects again and its telegrams reach the new bus.
    ASSERT_EQ(shell("sh " + quote((dir / "stop-knxd.sh").string()) + " && sh " +
                    quote((dir / "start-knxd.sh").string())),
              0);
    ASSERT_TRUE(eventually(
        [&] { return on.live->counters().knxReconnects >= 1 && on.live->counters().knxConnected; }, 10000));
    seen = monitor();
    gw.push(makeFrame(1, 10, {0x55, 0x66}), 2000);
    ASSERT_TRUE(eventually(
        [&] { return readFile(seen).find("BC 11 14 19 01 E3 00 80 55 66") != std::string::npos; }, 5000))
        << readFile(seen);
    on.live->stop();
}

} // namespace
} // namespace fabricor::test
