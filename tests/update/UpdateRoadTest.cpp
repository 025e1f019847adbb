// The shared steps of the update road: what the updater's end means, the address list, the
// per-gateway folder, the messages the window and the command line both show.
#include "update/UpdateRoad.h"
#include "lang/StringTable.h"
#include "support/TempDir.h"
#include "update/JobFile.h"

#include <gtest/gtest.h>

using namespace fabricor;
using namespace fabricor::test;

namespace {

// Builds an ended outcome; the fields not set keep their defaults.
LaunchOutcome finished(int code, std::string error, bool crashed = false) {
    LaunchOutcome out;
    out.state = LaunchOutcome::State::Finished;
    out.exitCode = code;
    out.crashed = crashed;
    out.errorText = std::move(error);
    return out;
}

} // namespace

TEST(UpdateRoad, UpdaterOutcomesAreToldApart) {
    struct Case {
        LaunchOutcome outcome;
        UpdateFailure expected;
    };
    // Only the error text is set, so the state keeps its default, which must count as not started.
    LaunchOutcome notStarted;
    notStarted.errorText = "/x/Ethernet_Update (not found)";
    LaunchOutcome stillRunning;
    stillRunning.state = LaunchOutcome::State::StillRunning;
    // A crash outweighs any exit code. With exit code 2, the line's wording picks the kind: a
    // differing read-back or CRC is a mismatch, a device that does not answer is silence (even
    // inside a read-back line), and a refused write or a boot loader that did not start is a
    // refusal. Any other line, or exit code 1, counts as the updater failing.
    const std::vector<Case> cases = {
        {finished(0, ""), UpdateFailure::None},
        {finished(0, "", true), UpdateFailure::UpdaterFailed},
        {notStarted, UpdateFailure::UpdaterNotStarted},
        {stillRunning, UpdateFailure::TimeOut},
        {finished(2, "Operation 2/2 (bank2.bin): read-back differs at 0x80010"), UpdateFailure::Mismatch},
        {finished(2,
                  "Operation 1/2 (bank1.bin): CRC mismatch: the device holds 0x00000000, the file gives 0x1"),
         UpdateFailure::Mismatch},
        // A read-back that fails because the device went silent is silence, not a mismatch.
        {finished(2,
                  "Operation 1/2 (bank1.bin): reading back at 0x07000 failed: The device at 127.0.0.2 does "
                  "not answer on port 2007 (15 tries of 250 ms)"),
         UpdateFailure::DeviceSilent},
        {finished(2, "The device at 127.0.0.2 does not answer on port 10000 (15 tries of 250 ms)"),
         UpdateFailure::DeviceSilent},
        {finished(2, "Operation 1/1 (bank1.bin): the device refused the write at 0x07000: outside the flash"),
         UpdateFailure::UpdaterRefused},
        {finished(2, "The boot loader did not start: the boot loader is not running"),
         UpdateFailure::UpdaterRefused},
        {finished(2, "The file \"/p/bin/bank1.bin\" does not exist"), UpdateFailure::UpdaterFailed},
        {finished(1, "Ethernet_Update.xml: no element \"Operations\""), UpdateFailure::UpdaterFailed},
        // A stop on request is its own end, whatever its line says; a crash with that code is not.
        {finished(kUpdaterStopped, "Stopped: stopped on request; the device is left as it is"),
         UpdateFailure::Stopped},
        {finished(kUpdaterStopped, "", true), UpdateFailure::UpdaterFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyUpdaterOutcome(c.outcome), c.expected) << c.outcome.errorText;
    }
}

TEST(UpdateRoad, AddressListIgnoresBlanksAndCommentsAndNamesTheBadLine) {
    // Blank lines, whitespace-only lines and lines starting with # are skipped, and the blanks and
    // CR around an address are trimmed.
    const auto list = parseAddressList("# gateways of row 3\n\n 192.168.1.50 \r\n\t\n10.0.0.7\n#10.0.0.8\n");
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].text(), "192.168.1.50");
    EXPECT_EQ((*list)[1].text(), "10.0.0.7");

    // Line numbers count from 1 and include blank lines. Rejected are an octet of 256, only three
    // octets, a comment after an address, and a letter O in place of a zero.
    for (const auto& [text, line] :
         std::vector<std::pair<std::string, std::string>>{{"10.0.0.1\n10.0.0.256\n", "line 2"},
                                                          {"\n\n10.0.0\n", "line 3"},
                                                          {"10.0.0.1 # main\n", "line 1"},
                                                          {"1O.0.0.1\n", "line 1"}}) {
        const auto bad = parseAddressList(text);
        ASSERT_FALSE(bad) << text;
        EXPECT_NE(bad.error().find(line), std::string::npos) << bad.error();
    }
    const auto empty = parseAddressList("# nothing\n\n");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(UpdateRoad, EachGatewayHasItsOwnFolderWhateverTheSpelling) {
    const std::filesystem::path base = "/data";
    // Different addresses must get different folders, each two levels below the base.
    const auto a = gatewayWorkFolder(base, *parseIpv4("127.0.0.2"));
    const auto b = gatewayWorkFolder(base, *parseIpv4("127.0.0.3"));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path().parent_path(), base);
    // If the padded spelling is accepted, it must map to the same folder as the plain spelling; if
    // it is refused, there is nothing to compare.
    if (const auto padded = parseIpv4("127.000.0.02")) {
        EXPECT_EQ(gatewayWorkFolder(base, *padded), a);
    }
}

TEST(UpdateRoad, EchoFailuresAreWordedAndSortedAsTheWindowShowsThem) {
    Load_Default_Strings();
    EchoOutcome silent;
    silent.probed = true;
    silent.ping_res = 2;
    EXPECT_EQ(echoFailureKind(silent), UpdateFailure::EchoSilent);
    EXPECT_EQ(echoFailureText(silent), langText(1636));

    EchoOutcome refused;
    refused.probed = true;
    refused.unavailable = true;
    refused.errorText = "Operation not permitted";
    EXPECT_EQ(echoFailureKind(refused), UpdateFailure::EchoError);
    // When the probe was unavailable, the system's error text sits between two table texts.
    EXPECT_EQ(echoFailureText(refused), langText(5653) + " Operation not permitted\n" + langText(5654));

    EchoOutcome ok;
    ok.ok = true;
    ok.ping_res = 1;
    // A successful echo is no failure.
    EXPECT_EQ(echoFailureKind(ok), UpdateFailure::None);
}

TEST(UpdateRoad, CompileForUpdateWritesTheImagesOrRefusesWithTheTableText) {
    Load_Default_Strings();
    TempDir project;
    // An empty project still compiles, giving a 2048-byte bank1.bin.
    const UpdateStepResult empty = compileForUpdate(project.path(), '.');
    ASSERT_TRUE(empty.ok()) << empty.text;
    EXPECT_EQ(readFile(project / "bin" / "bank1.bin").size(), 2048u);

    TempDir broken;
    // An unclosed element makes the compile refuse. The text must start with the table's message,
    // and no bin folder may be created.
    writeFile(broken / "KNX_SetAccess.xml", "<KNX_SetAccess><KNX_in_Write>");
    const UpdateStepResult refused = compileForUpdate(broken.path(), '.');
    EXPECT_EQ(refused.failure, UpdateFailure::CompileRefused);
    EXPECT_TRUE(refused.text.starts_with(langText(5650))) << refused.text;
    EXPECT_FALSE(std::filesystem::exists(broken / "bin"));
}
