// The telegram log: the twin's telegrams written and read back, a recorded bus session replayed,
// and broken logs refused with the telegram named.
#include "twin/TwinTestSupport.h"

#include "support/RunCli.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"
#include "twin/TelegramLog.h"

#include <nlohmann/json.hpp>

namespace fabricor::test {
namespace {

using twin::toHex;

// A session as the bus monitor records it: a write, a read (skipped), a response with short data,
// a write to an individual address (skipped).
constexpr const char* kRecorded = R"(<?xml version="1.0" encoding="utf-8"?>
<CommunicationLog xmlns="http://knx.org/xml/telegrams/01">
  <RecordStart Timestamp="2026-12-01T10:00:00.000Z" Mode="LinkLayer" Host="PC" ConnectorType="KNXNETIPTunnel" MediumType="TP" />
  <Telegram Timestamp="2026-12-01T10:00:01.000Z" Service="L_Data.ind" FrameFormat="CommonEmi" RawData="2900BCD0110A2001030080A1B2" />
  <Telegram Timestamp="2026-12-01T10:00:02.000Z" Service="L_Data.ind" FrameFormat="CommonEmi" RawData="2900BCD0110A2001010000" />
  <Telegram Timestamp="2026-12-01T10:00:03.000Z" Service="L_Data.ind" FrameFormat="CommonEmi" RawData="2900BCD0110A2002010041" />
  <Telegram Timestamp="2026-12-01T10:00:04.000Z" Service="L_Data.ind" FrameFormat="CommonEmi" RawData="2900BC60110A1105010081" />
  <RecordStop Timestamp="2026-12-01T10:00:05.000Z" />
</CommunicationLog>
)";

// The recorded session holds four telegrams, and the test expects two of them to be counted as
// skipped and not turned into events: the read and the write to an individual address. That leaves
// the group write to 4/0/1 and the response, in the order of the log.
TEST(TelegramLog, ARecordedSessionBecomesKnxEvents) {
    const auto read = twin::readTelegramLog(kRecorded);
    // The error is streamed only when the read failed, so the message always explains the refusal.
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->skipped, 2U);
    ASSERT_EQ(read->events.size(), 2U);
    EXPECT_EQ(read->events[0].kind, twin::EventKind::KnxWrite);
    EXPECT_EQ(twin::groupAddressText(read->events[0].destination), "4/0/1");
    EXPECT_EQ(toHex(read->events[0].data), "a1b2");
    EXPECT_EQ(read->events[1].kind, twin::EventKind::KnxResponse);
    EXPECT_EQ(toHex(read->events[1].data), "01");
}

// Each case is a broken log and a fragment its error must contain: an element left open, a wrong
// root name, the right name without the telegram namespace, a RawData too short for a telegram,
// and a RawData that is not hex. The last two are named by their one-based place in the log, here
// the first.
TEST(TelegramLog, BrokenLogsAreRefused) {
    const struct {
        const char* xml;
        const char* why;
    } cases[] = {
        {"<CommunicationLog xmlns=\"http://knx.org/xml/telegrams/01\"><Telegram", "not well-formed"},
        {"<Log xmlns=\"http://knx.org/xml/telegrams/01\"/>", "not a telegram log"},
        {"<CommunicationLog/>", "not a telegram log"},
        {"<CommunicationLog xmlns=\"http://knx.org/xml/telegrams/01\"><Telegram "
         "RawData=\"2900BC\"/></CommunicationLog>",
         "telegram 1"},
        {"<CommunicationLog xmlns=\"http://knx.org/xml/telegrams/01\"><Telegram "
         "RawData=\"zz\"/></CommunicationLog>",
         "telegram 1"},
    };
    for (const auto& c : cases) {
        const auto read = twin::readTelegramLog(c.xml);
        // ASSERT stops the loop when a case unexpectedly reads, so error() is only searched on a
        // failed result.
        ASSERT_FALSE(read.ok()) << c.xml;
        EXPECT_NE(read.error().find(c.why), std::string::npos) << read.error();
    }
}

// Runs the built CLI twice in one temporary folder: first the twin writes its own telegrams for
// one demo uplink, then the recorded session is replayed together with a write given on the
// command line.
TEST(TelegramLog, TheTwinsTelegramsWrittenAndReplayedThroughTheVerb) {
    TempDir dir;
    const std::string demo = (sourceRoot() / "examples" / "Demo Plant").string();
    const auto log = dir / "out.xml";
    const CliRun run =
        cli({"twin", demo, "--uplink", "4006100b260000000187f60965ff032d", "--telegram-log", log.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The written log must carry the telegram namespace, or readTelegramLog would refuse it as the
    // third broken case shows.
    const std::string xml = readFile(log);
    EXPECT_NE(xml.find("xmlns=\"http://knx.org/xml/telegrams/01\""), std::string::npos);
    // The telegram as it appears on the bus: L_Data.ind, the rule's source 1.1.250 and 4/2/2.
    EXPECT_NE(xml.find("RawData=\"2900bce011fa220202008001\""), std::string::npos) << xml;
    // The twin writes RawData in lower case while the recorded session uses upper case; the reader
    // takes both.
    const auto read = twin::readTelegramLog(xml);
    ASSERT_TRUE(read.ok()) << read.error();
    // The valve's position and its temperature.
    ASSERT_EQ(read->events.size(), 2U);
    EXPECT_EQ(twin::groupAddressText(read->events[0].destination), "4/2/2");
    EXPECT_EQ(twin::groupAddressText(read->events[1].destination), "4/3/2");

    // The recorded session replayed, in order with the other events.
    writeFile(dir / "recorded.xml", kRecorded);
    // The command-line write comes first and the recorded telegrams follow, so the three events
    // are that write, the group write to 4/0/1 and the response.
    const CliRun replay = cli(
        {"twin", demo, "--json", "--knx-write", "4/1/1=20", "--telegrams", (dir / "recorded.xml").string()});
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    const auto events = nlohmann::json::parse(replay.out)["events"];
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[1]["destination"], "4/0/1");
    EXPECT_EQ(events[2]["kind"], "knx-response");
    writeFile(dir / "broken.xml", "<CommunicationLog/>");
    // An unreadable telegram log ends the verb with code 2, the code the CLI gives for input it
    // cannot read.
    EXPECT_EQ(cli({"twin", demo, "--telegrams", (dir / "broken.xml").string()}).exitCode, 2);
}

} // namespace
} // namespace fabricor::test
