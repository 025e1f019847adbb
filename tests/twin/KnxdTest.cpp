// End to end: the twin's telegrams reach a real KNX daemon (knxd with its dummy back end and
// tunnelling server) over loopback, inside a private network namespace the test creates.
#include "support/RunCli.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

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

} // namespace
} // namespace fabricor::test
