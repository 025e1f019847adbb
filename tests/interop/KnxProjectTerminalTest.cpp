// fabricor-cli import-ga asks for a protected project's password on a terminal with the echo off,
// says when it is wrong and asks again. The terminal is a pseudo-terminal of the test's own.
#ifndef _WIN32
#include "common/Text.h"
#include "lang/StringTable.h"
#include "support/KnxProjectFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fabricor {
namespace {

using test::TempDir;

// Reads what the program writes on the terminal until `wanted` shows after `from` (or it ends, or
// 20 s pass).
bool readUntil(int terminal, std::string& seen, const std::string& wanted, std::size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wanted.empty() || seen.find(wanted, from) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[512];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) {
            return wanted.empty(); // the program ended: the terminal closes
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

TEST(KnxProjectTerminal, ThePasswordIsAskedWithoutEchoAndAgainWhenWrong) {
    Load_Default_Strings();
    TempDir project;
    TempDir files;
    test::FixtureProject p;
    p.password = "Right one";
    p.groupRanges =
        "<GroupAddress Id=\"P-0001-0_GA-1\" Address=\"2049\" Name=\"Hall\" DatapointType=\"DPT-1\" />";
    test::writeFile(files / "plant.knxproj", test::knxprojBytes(p));
    const std::string cli = std::string(FABRICOR_BINARY_DIR) + "/bin/fabricor-cli";
    const std::string dir = project.path().string();
    const std::string file = (files / "plant.knxproj").string();

    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(cli.c_str(), "fabricor-cli", "import-ga", "--dry-run", dir.c_str(), file.c_str(), nullptr);
        _exit(127);
    }
    const std::string prompt = trimRight(langText(6131));
    std::string seen;
    ASSERT_TRUE(readUntil(terminal, seen, prompt)) << seen;
    ASSERT_EQ(write(terminal, "Wrong one\n", 10), 10);
    ASSERT_TRUE(readUntil(terminal, seen, langText(6108))) << seen;
    const std::size_t again = seen.find(langText(6108)) + langText(6108).size();
    ASSERT_TRUE(readUntil(terminal, seen, prompt, again)) << seen;
    ASSERT_EQ(write(terminal, "Right one\n", 10), 10);
    readUntil(terminal, seen, {});
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_EQ(seen.find("Wrong one"), std::string::npos) << "no echo: " << seen;
    EXPECT_EQ(seen.find("Right one"), std::string::npos) << "no echo: " << seen;
    EXPECT_NE(seen.find("1/0/1\tHall"), std::string::npos) << seen;
}

} // namespace
} // namespace fabricor
#endif
