// Runs the built fabricor-cli's "twin" verb: the JSON, the order of events and the exit codes.
#include "twin/TwinTestSupport.h"

#include "support/RunCli.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>

namespace fabricor::test {
namespace {

// Built once when the test binary loads, from the demo project in the source tree.
const std::string kDemo = (sourceRoot() / "examples" / "Demo Plant").string();
const std::string kValve2Frame = "4006100b260000000187f60965ff032d"; // independent encoder, device 6

// The whole event object is compared to the expected JSON, so a key that is added, dropped or
// renamed fails this test as well as a changed value.
TEST(TwinCli, DemoUplinkAsJson) {
    const CliRun run = cli({"twin", kDemo, "--json", "--uplink", kValve2Frame});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    const nlohmann::json expected =
        nlohmann::json::parse(R"({"kind":"uplink","device":6,"dev_addr":"260b1006",
        "fcnt":0,"port":1,"mic":"ok","payload":"0100e1",
        "rules":[{"rule":1,"result":"applied"},{"rule":2,"result":"applied"}],
        "array_changes":[{"position":36,"before":"00","after":"01"},{"position":39,"before":"00","after":"e1"}],
        "knx":[{"row":21,"source":"1.1.250","destination":"4/2/2","priority":"low","data":"01",
                "cemi":"1100bce011fa220202008001"},
               {"row":22,"source":"1.1.250","destination":"4/3/2","priority":"low","data":"e100",
                "cemi":"1100bce011fa2302030080e100"}],
        "downlinks":[],"notes":[]})");
    ASSERT_EQ(json["events"].size(), 1U);
    EXPECT_EQ(json["events"][0], expected);
}

// The table's codes: 0 when every event is taken, 1 when an event is read but refused (unknown
// DevAddr, MIC under the wrong key), 2 when an argument or event file cannot be read, 3 when the
// project cannot be loaded.
TEST(TwinCli, ExitCodes) {
    TempDir broken;
    writeFile(broken / "KNX_SetAccess.xml", knxXml({knxRow({}, {"Length"})}));
    TempDir events;
    // The good file opens with a comment line; in the bad one the second line is a two-byte
    // uplink, too short for a frame.
    writeFile(events / "ok.txt", "# replay\nknx-write 4/1/1=20\nuplink " + kValve2Frame + "\n");
    writeFile(events / "bad.txt", "knx-write 4/1/1=20\nuplink 0102\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {"all taken", {"twin", kDemo, "--uplink", kValve2Frame, "--knx-write", "4/1/1=20"}, 0},
        {"event file", {"twin", kDemo, "--events", (events / "ok.txt").string()}, 0},
        {"unknown DevAddr", {"twin", kDemo, "--uplink", "4006100b270000000187f60965ff032d"}, 1},
        {"wrong key", {"twin", kDemo, "--uplink", "4001100b260000000236da505e8778f93d121d"}, 1},
        {"truncated frame", {"twin", kDemo, "--uplink", "4006100b2600"}, 2},
        {"bad line in the event file", {"twin", kDemo, "--events", (events / "bad.txt").string()}, 2},
        {"missing event file", {"twin", kDemo, "--events", (events / "none.txt").string()}, 2},
        {"bad counter", {"twin", kDemo, "--fcnt-up", "-1", "--uplink", kValve2Frame}, 2},
        {"bad AppNonce", {"twin", kDemo, "--app-nonce", "1234567"}, 2},
        {"project the compiler cannot read", {"twin", broken.path().string(), "--knx-write", "1/2/3=01"}, 3},
        {"no such folder", {"twin", (broken / "nothing").string()}, 3},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.out << run.err;
        // With code 2 the input is refused before any event runs, so standard output stays empty
        // and the reason goes to standard error.
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.out.empty()) << c.name << ": nothing is run";
            EXPECT_FALSE(run.err.empty()) << c.name;
        }
    }
}

// A refused uplink in the middle neither stops the run nor changes state: it is still listed, with
// no array changes and no fcnt, and the exit code becomes 1. The other events run as if it were
// absent.
TEST(TwinCli, EventsRunInTheOrderGivenAndARefusedOneChangesNothing) {
    const CliRun run =
        cli({"twin", kDemo, "--json", "--knx-write", "4/1/1=20", "--uplink",
             "4006100b270000000187f60965ff032d", "--uplink", kValve2Frame, "--knx-response", "4/1/1=21"});
    ASSERT_EQ(run.exitCode, 1) << run.err;
    const auto events = nlohmann::json::parse(run.out)["events"];
    ASSERT_EQ(events.size(), 4U);
    EXPECT_EQ(events[0]["kind"], "knx-write");
    EXPECT_EQ(events[0]["destination"], "4/1/1");
    EXPECT_EQ(events[1]["kind"], "uplink");
    EXPECT_EQ(events[1]["array_changes"], nlohmann::json::array());
    EXPECT_FALSE(events[1].contains("fcnt"));
    EXPECT_EQ(events[2]["mic"], "ok");
    EXPECT_EQ(events[3]["kind"], "knx-response");
    // A write to the valve's set point goes down to device 5 with the next counter each time.
    EXPECT_EQ(events[0]["downlinks"][0]["device"], 5);
    EXPECT_EQ(events[0]["downlinks"][0]["fcnt"], 0);
    EXPECT_EQ(events[3]["downlinks"][0]["fcnt"], 1);
    EXPECT_EQ(events[3]["downlinks"][0]["payload"], "21");
}

// --event leaves the kind to the text: colon-separated hex of a Join Request, spaced hex of a data
// frame, and GA=HEX for a write. The spaced frame has the same bytes that the exit-code table
// refuses under "wrong key". Here its MIC is ok because the join is played first.
TEST(TwinCli, AnEventsKindFollowsFromItsTextAsInTheWindow) {
    const CliRun run =
        cli({"twin", kDemo, "--json", "--event",
             "00:00:00:00:d0:7e:d5:b3:70:01:10:00:d0:7e:d5:b3:70:34:12:20:a3:f8:01", "--event",
             "40 01 10 0b 26 00 00 00 02 36 da 50 5e 87 78 f9 3d 12 1d", "--event", "4/1/1=20"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto events = nlohmann::json::parse(run.out)["events"];
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0]["kind"], "join");
    EXPECT_EQ(events[1]["kind"], "uplink");
    EXPECT_EQ(events[1]["mic"], "ok");
    EXPECT_EQ(events[2]["kind"], "knx-write");

    // Both refusals exit with 2 and print nothing to standard output. The --knx-send address is
    // checked while the arguments are read, so a bad port refuses the run even though its event is
    // valid.
    const struct {
        std::vector<std::string> args;
        const char* why;
    } refused[] = {
        {{"twin", kDemo, "--event", "4006100b2600000001g7f60965ff032d"},
         "not hexadecimal: 'g' at position 19"},
        {{"twin", kDemo, "--knx-send", "127.0.0.1:70000", "--event", "4/1/1=20"},
         "the port 70000 is out of range (1 to 65535)"},
    };
    for (const auto& c : refused) {
        const CliRun bad = cli(c.args);
        EXPECT_EQ(bad.exitCode, 2) << bad.err;
        EXPECT_TRUE(bad.out.empty());
        EXPECT_NE(bad.err.find(c.why), std::string::npos) << bad.err;
    }
}

// The searched value is the key the demo join derives; it may appear only in the run given
// --show-keys.
TEST(TwinCli, KeysArePrintedOnlyWhenAsked) {
    const std::string join = "00000000d07ed5b370011000d07ed5b370341220a3f801";
    const CliRun quiet = cli({"twin", kDemo, "--join", join});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out.find("670c5254f1e654f50f730ce2da8d04cd"), std::string::npos);
    const CliRun shown = cli({"twin", kDemo, "--join", join, "--show-keys"});
    EXPECT_NE(shown.out.find("670c5254f1e654f50f730ce2da8d04cd"), std::string::npos);
}

} // namespace
} // namespace fabricor::test
