// The gateway twin's core: LoRaWAN security against independent vectors, the forms a frame comes
// in, the rule results on small projects, the KNX telegrams (cEMI bytes) and the downlinks.
#include "twin/TwinTestSupport.h"

#include "support/ShippedFiles.h"
#include "twin/KnxTunnel.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace fabricor::test {
namespace {

using twin::Bytes;
using twin::EventKind;
using twin::fromHex;
using twin::RuleOutcome;
using twin::toHex;

// Only for hex literals in these tests: value() assumes fromHex succeeded.
Bytes hex(const std::string& text) {
    return fromHex(text).value();
}

// ---- Crypto ---------------------------------------------------------------------------------------

TEST(TwinCrypto, CmacMatchesTheRfc4493Vectors) {
    // The cases cover an empty message, exactly one 16-byte block, and 40 bytes that end in a
    // partial block. Together they take CMAC down both its padded and its unpadded last-block
    // paths.
    const twin::Key key = keyOf("2b7e151628aed2a6abf7158809cf4f3c");
    const struct {
        const char* message;
        const char* mac;
    } cases[] = {
        {"", "bb1d6929e95937287fa37d129b756746"},
        {"6bc1bee22e409f96e93d7e117393172a", "070a16b46b4d4144f79bdd9dd04a287c"},
        {"6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411",
         "dfa66747de9ae63030ca32611497c827"},
    };
    // aesCmac gives a fixed-size array; it is copied into Bytes only so toHex can print it.
    for (const auto& c : cases) {
        const auto mac = twin::aesCmac(key, hex(c.message));
        EXPECT_EQ(toHex(Bytes(mac.begin(), mac.end())), c.mac) << c.message;
    }
}

// Builds a Join Accept and opens it under the same AppKey. The 17 bytes are 13 bytes of header and
// fields plus a 4-byte MIC. The MIC recomputed over the first 13 opened bytes must equal the last
// four, so encryption and MIC agree.
TEST(TwinCrypto, JoinAcceptOpensUnderTheAppKeyWithAValidMic) {
    const twin::Key appKey = keyOf("2B822992EE1922339CFB50E83667EDCF");
    const Bytes frame = twin::joinAccept(appKey, 0x0A0B0C, 0x000013, 0x260B1001, 0x03, 1);
    ASSERT_EQ(frame.size(), 17U);
    const Bytes plain = twin::openJoinAccept(appKey, frame);
    EXPECT_EQ(toHex(Bytes(plain.begin(), plain.begin() + 13)), "200c0b0a13000001100b260301");
    const auto mic = twin::joinMic(appKey, Bytes(plain.begin(), plain.begin() + 13));
    EXPECT_EQ(Bytes(plain.begin() + 13, plain.end()), Bytes(mic.begin(), mic.end()));
}

// Frames made by an independent encoder (tests/twin/lorawan_encoder.py, python3-cryptography) for
// the demo project's devices: device 6 is ABP, device 1 joins over the air.
struct Vector {
    const char* name;
    const char* kind;
    const char* frame;
    // The uplink counter the twin is created with, as options.fcntUp.
    std::uint32_t fcntUp;
    // Whether apply must refuse the frame; a refused frame must also leave the array alone and
    // give at least one note.
    bool refused;
    const char* mic; // "" when not checked
    // The counter the twin reports, which refused data frames still carry.
    std::optional<std::uint32_t> fcnt;
    std::optional<int> port;
    const char* payload; // "" when none
};

// Each vector gets its own twin, created inside the loop, so counters and joins never carry over.
// In "expected too low" the twin starts at 0, so only the 16 bits on air count: 70001 − 65536 =
// 4465. Under that counter the MIC fails.
TEST(TwinVectors, IndependentFramesOnTheDemoProject) {
    const Vector vectors[] = {
        {"ABP, counter 0", "uplink", "4006100b260000000187f60965ff032d", 0, false, "ok", 0, 1, "0100e1"},
        {"counter above 16 bits", "uplink", "4006100b26007111010224ff12b04cbb", 70000, false, "ok", 70001, 1,
         "0200f0"},
        {"counter above 16 bits, expected too low", "uplink", "4006100b26007111010224ff12b04cbb", 0, true,
         "failed", 4465, std::nullopt, ""},
        {"FPort 0: network key", "uplink", "4006100b26000100003f24b3ee599d", 0, false, "ok", 1, 0, "0203"},
        {"confirmed, with FOpts", "uplink", "8006100b26020200020301884264dfa72297", 0, false, "ok", 2, 1,
         "0300e2"},
        {"OTAA device before its join: wrong key", "uplink", "4001100b260000000236da505e8778f93d121d", 0,
         true, "failed", 0, std::nullopt, ""},
        {"Join Request", "join", "00000000d07ed5b370011000d07ed5b370341220a3f801", 0, false, "ok",
         std::nullopt, std::nullopt, ""},
        {"Join Request, MIC broken", "join", "00000000d07ed5b370011000d07ed5b370341220a3f800", 0, true,
         "failed", std::nullopt, std::nullopt, ""},
        {"unknown DevAddr", "uplink", "4006100b270000000187f60965ff032d", 0, true, "", std::nullopt,
         std::nullopt, ""},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        twin::TwinOptions options;
        options.fcntUp = v.fcntUp;
        auto made = twin::GatewayTwin::create(sourceRoot() / "examples" / "Demo Plant", options);
        ASSERT_TRUE(made.ok()) << made.error();
        auto events = twin::readEvent(v.kind, v.frame);
        ASSERT_TRUE(events.ok()) << events.error();
        const twin::EventResult r = (*made)->apply(events->front());
        EXPECT_EQ(r.refused, v.refused);
        // micOk is empty when no MIC was checked, as for an unknown DevAddr; that maps to the
        // vector's empty mic.
        EXPECT_EQ(r.micOk ? (*r.micOk ? "ok" : "failed") : "", std::string(v.mic));
        EXPECT_EQ(r.fcnt, v.fcnt);
        EXPECT_EQ(r.port, v.port);
        EXPECT_EQ(r.payload ? toHex(*r.payload) : "", v.payload);
        if (v.refused) {
            EXPECT_TRUE(r.arrayChanges.empty());
            EXPECT_FALSE(r.notes.empty());
        }
    }
}

// showKeys adds the derived session keys as the join's last note. The same twin then takes the
// device's next frame, which checks that the join stored those keys for the device.
TEST(TwinVectors, AJoinGivesTheSessionKeysOfTheIndependentEncoder) {
    twin::TwinOptions options;
    options.showKeys = true;
    auto made = twin::GatewayTwin::create(sourceRoot() / "examples" / "Demo Plant", options);
    ASSERT_TRUE(made.ok()) << made.error();
    auto& gateway = **made;
    const auto join =
        gateway.apply(twin::readEvent("join", "00000000d07ed5b370011000d07ed5b370341220a3f801")->front());
    ASSERT_FALSE(join.refused);
    EXPECT_EQ(join.notes.back(),
              "NwkSKey 670c5254f1e654f50f730ce2da8d04cd, AppSKey a6aef1d68e687d96921053bbdcd7be82");
    ASSERT_EQ(join.downlinks.size(), 1U);
    // The only downlink is the Join Accept, 17 bytes like the one built in TwinCrypto.
    EXPECT_EQ(join.downlinks[0].phyPayload.size(), 17U);
    // The device's next frame, under the derived keys (base64 form), reaches KNX.
    const auto up = gateway.apply(twin::readEvent("uplink", "QAEQCyYAAAACNtpQXod4+T0SHQ==")->front());
    ASSERT_FALSE(up.refused);
    EXPECT_EQ(toHex(*up.payload), "091537045601");
    // The decrypted payload feeds four KNX rows; only the first telegram's cEMI is checked byte
    // for byte.
    ASSERT_EQ(up.knx.size(), 4U);
    EXPECT_EQ(toHex(up.knx[0].cemi), "1100bce011fa19010300801509"); // 3/1/1, Swap16
    // The same Join Request again is a replay.
    const auto again =
        gateway.apply(twin::readEvent("join", "00000000d07ed5b370011000d07ed5b370341220a3f801")->front());
    EXPECT_TRUE(again.refused);
}

// ---- Reading events -------------------------------------------------------------------------------

TEST(TwinInput, EveryFormOfAFrameGivesTheSameFrame) {
    const std::string frame = "4006100b260000000187f60965ff032d";
    const std::string b64 = twin::toBase64(hex(frame));
    const std::string rxpk =
        R"({"time":"2026-12-13T07:00:00Z","tmst":1,"freq":868.1,"chan":0,"rfch":0,"stat":1,)"
        R"("modu":"LORA","datr":"SF7BW125","codr":"4/5","rssi":-40,"lsnr":9.5,"size":16,"data":")" +
        b64 + "\"}";
    const std::string rxpkV2 =
        R"({"jver":2,"tmst":1,"chan":0,"rfch":0,"freq":868.1,"mid":8,"stat":1,"modu":"LORA",)"
        R"("datr":"SF7BW125","codr":"4/5","rsig":[{"ant":0,"chan":0,"rssic":-40,"lsnr":9.5}],)"
        R"("size":16,"data":")" +
        b64 + "\"}";
    // Wraps JSON in a forwarder datagram header: the version byte, token 0x1234, type 0
    // (PUSH_DATA) and an 8-byte EUI. The header literal holds a zero byte, so its length of 11 is
    // given explicitly; without the length the string would end at that byte. The result is hex
    // text, as a user would paste it.
    const auto datagram = [](int version, const std::string& json) {
        std::string d = std::string(1, static_cast<char>(version)) +
                        std::string("\x12\x34\x00\x01\x02\x03\x04\x05\x06\x07\x08", 11) + json;
        return toHex(Bytes(d.begin(), d.end()));
    };
    // All seven forms must give the same 16 bytes: bare hex, hex between blanks, base64, one rxpk
    // object, an rxpk array, and datagrams of protocol versions 1 and 2. The version 2 packet
    // reports its signal in an rsig list.
    const std::string forms[] = {frame,
                                 "  " + frame + "\t",
                                 b64,
                                 rxpk,
                                 "{\"rxpk\":[" + rxpk + "]}",
                                 datagram(1, "{\"rxpk\":[" + rxpk + "]}"),
                                 datagram(2, "{\"rxpk\":[" + rxpkV2 + "]}")};
    for (const std::string& form : forms) {
        auto read = twin::readEvent("uplink", form);
        ASSERT_TRUE(read.ok()) << form << ": " << read.error();
        ASSERT_EQ(read->size(), 1U) << form;
        EXPECT_EQ(toHex(read->front().frame), frame) << form;
    }
    // Two packets in one line are two events.
    auto two = twin::readEvent("uplink", "{\"rxpk\":[" + rxpk + "," + rxpk + "]}");
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two->size(), 2U);
}

TEST(TwinInput, UnreadableEventsAreRefusedWithTheReason) {
    const struct {
        const char* kind;
        const char* text;
        const char* why;
    } cases[] = {
        {"uplink", "4006100b2600", "cut short"},
        {"uplink", "4006100b260f00000187f60965ff032d", "FOpts"},
        {"uplink", "", "no frame"},
        {"uplink", "not a frame!", "neither"},
        {"uplink", "{\"rxpk\":[{\"rssi\":1}]}", "without \"data\""},
        {"uplink", "{\"size\":3,\"data\":\"QAYQCyYAAAABh/YJZf8DLQ==\"}", "\"size\""},
        {"uplink", "{\"rxpk\":", "not a JSON object"},
        {"uplink", "2006100b260000000187f60965ff032d", "not a data frame"},
        {"join", "00000000d07ed5b370011000d07ed5b370341220a3f8", "23 bytes"},
        {"join", "4006100b260000000187f60965ff032d", "not a Join Request"},
        {"knx-write", "1/2/3", "GROUP_ADDRESS=HEX"},
        {"knx-write", "1.2.3=01", "not a group address"},
        {"knx-write", "32/0/0=01", "not a group address"},
        {"knx-write", "1/2/3=1", "not hexadecimal"},
        {"knx-write", "1/2/3=", "not hexadecimal"},
        {"knx-read", "1/2/3=01", "is not an event"},
    };
    // Each text must be refused with the fragment in its error. For example, the 22-byte join is
    // measured against the 23 bytes a Join Request needs, and the size case declares 3 bytes for a
    // longer base64 payload. 32/0/0 is past the largest main group 31, "1/2/3=1" has an odd digit
    // count, and knx-read is no event kind.
    for (const auto& c : cases) {
        const auto read = twin::readEvent(c.kind, c.text);
        ASSERT_FALSE(read.ok()) << c.kind << " " << c.text;
        EXPECT_NE(read.error().find(c.why), std::string::npos) << read.error();
    }
}

TEST(TwinInput, AnEventFileNamesTheLineThatCannotBeRead) {
    const auto good = twin::readEventFile(
        "# a session\n\nknx-write 1/2/3=01\r\n  uplink 4006100b260000000187f60965ff032d\n");
    // Comment lines, blank lines, a CRLF ending and leading spaces are skipped or trimmed, leaving
    // two events.
    ASSERT_TRUE(good.ok()) << good.error();
    ASSERT_EQ(good->size(), 2U);
    EXPECT_EQ(good->at(0).kind, EventKind::KnxWrite);
    EXPECT_EQ(good->at(1).kind, EventKind::Uplink);
    const auto bad = twin::readEventFile("knx-write 1/2/3=01\nuplink zz\n");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().rfind("line 2: ", 0), 0U) << bad.error();
}

TEST(TwinInput, TheKindFollowsFromTheTextInEveryCommonForm) {
    const std::string frame = "4006100b260000000187f60965ff032d";
    const std::string join = "00000000d07ed5b370011000d07ed5b370341220a3f801";
    const struct {
        std::string text;
        EventKind kind;
        std::string frame; // or GA=HEX for KNX
    } cases[] = {
        {frame, EventKind::Uplink, frame},
        {"40 06 10 0b 26 00 00 00 01 87 f6 09 65 ff 03 2d", EventKind::Uplink, frame},
        {"40:06:10:0B:26:00:00:00:01:87:F6:09:65:FF:03:2D", EventKind::Uplink, frame},
        {"40-06-10-0b-26-00-00-00-01-87-f6-09-65-ff-03-2d", EventKind::Uplink, frame},
        {"4006 100b 2600  0000 0187 f609 65ff 032d", EventKind::Uplink, frame},
        {twin::toBase64(hex(frame)), EventKind::Uplink, frame},
        {"{\"rxpk\":[{\"data\":\"" + twin::toBase64(hex(frame)) + "\"}]}", EventKind::Uplink, frame},
        {join, EventKind::Join, join},
        {"00:00:00:00:d0:7e:d5:b3:70:01:10:00:d0:7e:d5:b3:70:34:12:20:a3:f8:01", EventKind::Join, join},
        {"3/1/1=0c1a", EventKind::KnxWrite, "3/1/1=0c1a"},
        {" 3/1/1 = 0c 1a ", EventKind::KnxWrite, "3/1/1=0c1a"},
        {"3/1/1=0c:1a", EventKind::KnxWrite, "3/1/1=0c1a"},
    };
    // recogniseEventKind and readRecognisedEvent must agree on each text. KNX cases are compared
    // as rebuilt GA=HEX, so blanks around "=" and separators inside the data are dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(twin::recogniseEventKind(c.text), c.kind);
        const auto read = twin::readRecognisedEvent(c.text);
        ASSERT_TRUE(read.ok()) << read.error();
        ASSERT_EQ(read->size(), 1U);
        const twin::TwinEvent& e = read->front();
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.kind == EventKind::KnxWrite ? twin::groupAddressText(e.destination) + "=" + toHex(e.data)
                                                : toHex(e.frame),
                  c.frame);
    }
    // Only a telegram leaves the kind open: a response when asked for.
    EXPECT_EQ(twin::readRecognisedEvent("3/1/1=01", EventKind::KnxResponse)->front().kind,
              EventKind::KnxResponse);
    // The kind passed in applies only to telegrams; a frame keeps the kind its text shows.
    EXPECT_EQ(twin::readRecognisedEvent(frame, EventKind::KnxResponse)->front().kind, EventKind::Uplink);
    // Empty text, non-hex text and an address without data give no kind at all.
    for (const char* unreadable : {"", "zz", "1/2/3"}) {
        EXPECT_EQ(twin::recogniseEventKind(unreadable), std::nullopt) << unreadable;
    }
    // An events file line may leave out the kind word.
    const auto file =
        twin::readEventFile(join + "\n40 06 10 0b 26 00 00 00 01 87 f6 09 65 ff 03 2d\n4/1/1=20\n");
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_EQ(file->size(), 3U);
    EXPECT_EQ(file->at(0).kind, EventKind::Join);
    EXPECT_EQ(file->at(1).kind, EventKind::Uplink);
    EXPECT_EQ(file->at(2).kind, EventKind::KnxWrite);
}

// Positions are one-based over the whole text: 'g' is the 19th character and, counting the blanks,
// 'x' the 47th. For a telegram the position counts within the data after "=", so 'g' is the 2nd.
TEST(TwinInput, AHexTextWithOneSlipIsRefusedWhereTheSlipIs) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        // Base64 would read it, as a frame of another LoRaWAN version.
        {"4006100b2600000001g7f60965ff032d", "not hexadecimal: 'g' at position 19"},
        {"40 06 10 0b 26 00 00 00 01 87 f6 09 65 ff 03 2x", "not hexadecimal: 'x' at position 47"},
        {"4/1/1=2g", "the data \"2g\": not hexadecimal: 'g' at position 2"},
        // Two slips are no typing slip: the text is simply not a frame.
        {"40 06 10 0b zz", "neither hexadecimal, base64"},
        // Odd digits between separators are not bytes.
        {"40 6 10", "neither hexadecimal, base64"},
    };
    // With a single slip the error must stay the hexadecimal one and must not use the wording of
    // the base64 reading.
    for (const auto& c : cases) {
        const auto read = twin::readRecognisedEvent(c.text);
        ASSERT_FALSE(read.ok()) << c.text;
        EXPECT_NE(read.error().find(c.why), std::string::npos) << read.error();
        EXPECT_EQ(read.error().find("LoRaWAN R1"), std::string::npos) << read.error();
    }
    // The same for a kind named.
    const auto named = twin::readEvent("uplink", "4006100b2600000001g7f60965ff032d");
    ASSERT_FALSE(named.ok());
    EXPECT_NE(named.error().find("not hexadecimal: 'g' at position 19"), std::string::npos) << named.error();
}

TEST(TwinInput, AnEventsFileWrittenFromARunReadsBackAsTheSameEvents) {
    std::vector<twin::TwinEvent> events;
    // 31/7/255 is the largest three-level group address, so the file text must keep the full
    // range. Each event is read back and compared by kind, frame, destination and data.
    for (const auto& [kind, text] : {std::pair{"join", "00000000d07ed5b370011000d07ed5b370341220a3f801"},
                                     {"uplink", "QAEQCyYAAAACNtpQXod4+T0SHQ=="},
                                     {"knx-write", "4/1/1=20"},
                                     {"knx-response", "31/7/255=0102"}}) {
        events.push_back(twin::readEvent(kind, text)->front());
    }
    const auto back = twin::readEventFile(twin::eventFileText(events));
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back->size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(back->at(i).kind, events[i].kind);
        EXPECT_EQ(back->at(i).frame, events[i].frame);
        EXPECT_EQ(back->at(i).destination, events[i].destination);
        EXPECT_EQ(back->at(i).data, events[i].data);
    }
}

// Playing the file once takes the join and the uplink; playing its uplink again on the same twin
// finds counter 0 already taken.
TEST(TwinRun, AnEventsFilePlayedOnTopOfItsOwnRunNamesTheRepeatedCounter) {
    auto made = twin::GatewayTwin::create(sourceRoot() / "examples" / "Demo Plant", {});
    ASSERT_TRUE(made.ok()) << made.error();
    auto& gateway = **made;
    const auto events = twin::readEventFile("join 00000000d07ed5b370011000d07ed5b370341220a3f801\n"
                                            "uplink QAEQCyYAAAACNtpQXod4+T0SHQ==\n");
    ASSERT_TRUE(events.ok());
    for (const auto& e : *events) {
        ASSERT_FALSE(gateway.apply(e).refused);
    }
    const auto up = gateway.apply(events->at(1));
    EXPECT_TRUE(up.refused);
    EXPECT_EQ(up.fcnt, 0U);
    EXPECT_EQ(up.notes.front(), "repeated frame counter 0 (last taken: 0); Clear starts over");
    // deviceName gives the empty string for a device number the project does not have.
    EXPECT_EQ(gateway.deviceName(1), "Office 1");
    EXPECT_EQ(gateway.deviceName(99), "");
}

TEST(TwinRun, AKnxWriteThatChangesNothingSaysSo) {
    auto made = twin::GatewayTwin::create(sourceRoot() / "examples" / "Demo Plant", {});
    ASSERT_TRUE(made.ok()) << made.error();
    auto& gateway = **made;
    // The first write changes the array; an identical second write changes nothing, sends no
    // downlink and gives only the note "value unchanged".
    const auto first = gateway.apply(knxEvent("4/1/1=20"));
    EXPECT_FALSE(first.arrayChanges.empty());
    EXPECT_EQ(std::count(first.notes.begin(), first.notes.end(), "value unchanged"), 0);
    const auto again = gateway.apply(knxEvent("4/1/1=20"));
    EXPECT_TRUE(again.arrayChanges.empty());
    EXPECT_TRUE(again.downlinks.empty());
    EXPECT_EQ(again.notes, std::vector<std::string>{"value unchanged"});
    // An address no rule has says that instead.
    EXPECT_EQ(gateway.apply(knxEvent("9/1/1=20")).notes,
              std::vector<std::string>{"no enabled KNX rule has the destination 9/1/1"});
}

TEST(TwinRun, OutcomeChangesNameWhatARuleEditChanged) {
    const auto frame = makeFrame(0, 10, hex("0102030405"));
    // Each play builds a fresh twin for the project and sends the same frame. An empty result
    // stands in if the project fails, so the later comparisons still run.
    const auto play = [&](const SmallProject& project) {
        TwinOn on(project);
        EXPECT_TRUE(on.twin);
        return on.twin ? on.twin->apply(uplinkEvent(frame)) : twin::EventResult{};
    };
    const auto before = play(SmallProject({}, {deviceWith({uplinkAt(0, 2)})}));
    // outcomeChanges marks lines found only in the second result with "+" and lines found only in
    // the first with "-"; identical results give none. Moving the rule from array byte 0 to 4
    // turns the same bytes 0102 into one added and one removed array line.
    EXPECT_TRUE(twin::outcomeChanges(before, before).empty());
    // The rule now writes its bytes elsewhere.
    const auto after = play(SmallProject({}, {deviceWith({uplinkAt(4, 2)})}));
    const auto changes = twin::outcomeChanges(before, after);
    EXPECT_EQ(changes, (std::vector<std::string>{"+ array 4: 0000 -> 0102", "- array 0: 0000 -> 0102"}));
    // A refusal that appears is named with its reason.
    const auto refused = play(SmallProject({}, {deviceWith({uplinkAt(0, 2)}, {}, "N")}));
    const auto gone = twin::outcomeChanges(before, refused);
    ASSERT_FALSE(gone.empty());
    EXPECT_NE(std::find(gone.begin(), gone.end(), "+ note: no enabled device has the DevAddr 26011bda"),
              gone.end());
    EXPECT_NE(std::find(gone.begin(), gone.end(), "- array 0: 0000 -> 0102"), gone.end());
}

TEST(TwinInterface, AnAddressIsAHostOrHostAndPortWithTheFaultNamed) {
    const struct {
        const char* text;
        const char* host; // nullptr: refused
        int port;
        const char* why;
    } cases[] = {
        {"192.0.2.10", "192.0.2.10", 3671, ""},
        {"localhost", "localhost", 3671, ""},
        {" knx-if.example:3672 ", "knx-if.example", 3672, ""},
        {"127.0.0.1:70000", nullptr, 0, "the port 70000 is out of range (1 to 65535)"},
        {"127.0.0.1:0", nullptr, 0, "the port 0 is out of range"},
        {"localhost:knx", nullptr, 0, "the port \"knx\" is not a number"},
        {"300.1.2.3", nullptr, 0, "\"300.1.2.3\" is neither an IPv4 address nor a host name"},
        {"knx if", nullptr, 0, "is neither an IPv4 address nor a host name"},
        {"-knx", nullptr, 0, "is neither"},
        {"knx..local", nullptr, 0, "is neither"},
        {":3671", nullptr, 0, "no host given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto endpoint = twin::parseKnxEndpoint(c.text);
        if (c.host == nullptr) {
            ASSERT_FALSE(endpoint.ok());
            EXPECT_NE(endpoint.error().find(c.why), std::string::npos) << endpoint.error();
        } else {
            ASSERT_TRUE(endpoint.ok()) << endpoint.error();
            EXPECT_EQ(endpoint->host, c.host);
            EXPECT_EQ(endpoint->port, c.port);
        }
    }
}

// ---- Uplink rules ---------------------------------------------------------------------------------

struct RuleCase {
    const char* name;
    std::vector<Attributes> uplink;
    // The FPort the frame is sent on; rules on another port report OtherPort.
    int port;
    const char* payload;
    // One outcome per enabled rule, in table order; a disabled rule gives none.
    std::vector<RuleOutcome> outcomes;
    const char* arrayFrom0; // the first bytes of the array afterwards
};

TEST(TwinRules, UplinkRuleResults) {
    const auto rule = [](std::map<std::string, std::string> c) { return uplinkRule(c); };
    // Worked: StartBit 1, NumberBits 2, PositionBit 1 copy payload bytes 1..2 (bb cc) to array
    // bytes 1..2, giving 00bbcc00. In the two-rule case byte 1 first gets 22 and then 33 from the
    // later rule, giving 11334400. StartBit 1 with 3 bytes needs payload bytes 1..3, but aabbcc
    // ends at byte 2, so nothing is copied.
    const RuleCase cases[] = {
        {"copies from Start Byte to Position Byte",
         {rule({{"StartBit", "1"}, {"NumberBits", "2"}, {"PositionBit", "1"}})},
         10,
         "aabbcc",
         {RuleOutcome::Applied},
         "00bbcc00"},
        {"hex test value matches",
         {rule({{"StartTest", "0"},
                {"HexTest", "Y"},
                {"ValueTest", "A1"},
                {"StartBit", "1"},
                {"NumberBits", "1"}})},
         10,
         "a1ff",
         {RuleOutcome::Applied},
         "ff00"},
        {"hex test value differs",
         {rule({{"StartTest", "0"},
                {"HexTest", "Y"},
                {"ValueTest", "A2"},
                {"StartBit", "1"},
                {"NumberBits", "1"}})},
         10,
         "a1ff",
         {RuleOutcome::TestFailed},
         "0000"},
        {"text test value matches",
         {rule({{"StartTest", "1"},
                {"HexTest", "N"},
                {"ValueTest", "OK"},
                {"StartBit", "0"},
                {"NumberBits", "1"}})},
         10,
         "074f4b",
         {RuleOutcome::Applied},
         "0700"},
        {"test value past the payload",
         {rule({{"StartTest", "2"}, {"HexTest", "Y"}, {"ValueTest", "0102"}, {"NumberBits", "1"}})},
         10,
         "0001",
         {RuleOutcome::TestFailed},
         "00"},
        {"payload too short copies nothing",
         {rule({{"StartBit", "1"}, {"NumberBits", "3"}})},
         10,
         "aabbcc",
         {RuleOutcome::TooShort},
         "0000"},
        {"other port", {rule({{"Port", "11"}})}, 10, "aa", {RuleOutcome::OtherPort}, "00"},
        {"two rules on one port: the later wins the shared byte",
         {rule({{"StartBit", "0"}, {"NumberBits", "2"}, {"PositionBit", "0"}}),
          rule({{"StartBit", "2"}, {"NumberBits", "2"}, {"PositionBit", "1"}})},
         10,
         "11223344",
         {RuleOutcome::Applied, RuleOutcome::Applied},
         "11334400"},
        {"a disabled rule is not played",
         {rule({{"Enable", "N"}}), rule({{"StartBit", "1"}})},
         10,
         "aabb",
         {RuleOutcome::Applied},
         "bb00"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs on its own twin with one device, so no array byte carries over between
        // cases.
        TwinOn on(SmallProject({}, {deviceWith(c.uplink)}));
        ASSERT_TRUE(on.twin);
        const auto r = on.twin->apply(uplinkEvent(makeFrame(0, c.port, hex(c.payload))));
        ASSERT_FALSE(r.refused);
        std::vector<RuleOutcome> outcomes;
        for (const auto& rr : r.rules) {
            outcomes.push_back(rr.outcome);
        }
        EXPECT_EQ(outcomes, c.outcomes);
        // Only as many array bytes as the expected hex holds are compared; the rest of the array
        // is not checked.
        const Bytes expected = hex(c.arrayFrom0);
        EXPECT_EQ(toHex(Bytes(on.twin->array().begin(),
                              on.twin->array().begin() + static_cast<long>(expected.size()))),
                  c.arrayFrom0);
    }
}

TEST(TwinRules, DisabledDevicesAndCountersAreHeldAsTheNetworkServerHoldsThem) {
    TwinOn on(SmallProject({}, {deviceWith({uplinkRule()})}));
    ASSERT_TRUE(on.twin);
    // Counter 5 becomes the last taken value, which the next frames are measured against.
    EXPECT_FALSE(on.twin->apply(uplinkEvent(makeFrame(5, 10, hex("01")))).refused);
    // The same counter again is named as such (not a MIC failure 65536 higher), with the counter on air.
    const auto replay = on.twin->apply(uplinkEvent(makeFrame(5, 10, hex("02"))));
    EXPECT_TRUE(replay.refused);
    EXPECT_EQ(replay.fcnt, 5U);
    EXPECT_EQ(replay.notes,
              std::vector<std::string>{"repeated frame counter 5 (last taken: 5); Clear starts over"});
    // A lower counter already passed is repeated too; a frame under another key stays a MIC failure,
    // its counter shown as on air.
    EXPECT_EQ(on.twin->apply(uplinkEvent(makeFrame(3, 10, hex("02")))).notes.front(),
              "repeated frame counter 3 (last taken: 5); Clear starts over");
    // Counter 4 is below the last taken 5, so the twin tries it in the next 16-bit round, 65536 +
    // 4 = 65540. Under the foreign key the MIC fails there, while the reported fcnt stays the 4 on
    // air.
    const auto foreign = on.twin->apply(uplinkEvent(makeFrame(4, 10, hex("02"), twin::Direction::Up, kDevAddr,
                                                              keyOf("FF0102030405060708090A0B0C0D0E0F"))));
    EXPECT_TRUE(foreign.refused);
    EXPECT_EQ(foreign.fcnt, 4U);
    EXPECT_EQ(foreign.notes.front().rfind(
                  "the MIC does not match the network session key of device 1 at counter 65540", 0),
              0U)
        << foreign.notes.front();
    // After a reset the same frame is taken again.
    on.twin->reset();
    EXPECT_FALSE(on.twin->apply(uplinkEvent(makeFrame(5, 10, hex("01")))).refused);
    // A frame whose 16 bits wrapped is taken at its 32-bit value.
    const auto wrapped = on.twin->apply(uplinkEvent(makeFrame(65537, 10, hex("03"))));
    EXPECT_FALSE(wrapped.refused);
    EXPECT_EQ(wrapped.fcnt, 65537U);

    // The device's third argument "N" disables it, so even a first frame at counter 0 is refused.
    TwinOn disabled(SmallProject({}, {deviceWith({uplinkRule()}, {}, "N")}));
    ASSERT_TRUE(disabled.twin);
    EXPECT_TRUE(disabled.twin->apply(uplinkEvent(makeFrame(0, 10, hex("01")))).refused);
}

// ---- KNX ------------------------------------------------------------------------------------------

TEST(TwinKnx, CemiBytes) {
    const struct {
        const char* name;
        twin::KnxFrame frame;
        const char* cemi;
    } cases[] = {
        {"one byte, low",
         {0x11FA, 0x1901, true, 3, false, 0x080, false, {0x37}},
         "1100bce011fa1901020080"
         "37"},
        {"two bytes, normal",
         {0x1114, 0x0A03, true, 1, false, 0x080, false, {0x0c, 0x1a}},
         "1100b4e011140a0303008"
         "00c1a"},
        {"one bit, urgent", {0x1114, 0x0A03, true, 2, false, 0x080, true, {0x01}}, "1100b8e011140a03010081"},
        {"six bits, system", {0x1114, 0x0A03, true, 0, false, 0x080, true, {0x3F}}, "1100b0e011140a030100bf"},
        {"extended frame", {0x1114, 0x0A03, true, 3, true, 0x080, false, {0x01}}, "11003ce011140a0302008001"},
        {"response", {0x1114, 0x0A03, true, 3, false, 0x040, true, {0x01}}, "1100bce011140a03010041"},
    };
    // Each frame is built to cEMI and read back; the round trip is checked for data, destination
    // and priority only.
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(twin::cemiFrame(c.frame)), c.cemi) << c.name;
        const auto back = twin::readCemi(twin::cemiFrame(c.frame));
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->frame.data, c.frame.data) << c.name;
        EXPECT_EQ(back->frame.destination, c.frame.destination) << c.name;
        EXPECT_EQ(back->frame.priority, c.frame.priority) << c.name;
    }
    // Four bytes are too short for any frame, and the second buffer's length byte promises more
    // data than follows.
    EXPECT_FALSE(twin::readCemi(hex("1100bce0")));
    EXPECT_FALSE(twin::readCemi(hex("1100bce011fa19010500800102"))); // length past the end
}

// emplace does not overwrite, so a row that sets On_Change itself, as 1/0/4 with "N", keeps its
// value; every other row sends on change.
Attributes knxRule(std::map<std::string, std::string> changes) {
    changes.emplace("On_Change", "Y");
    return knxRow(changes);
}

TEST(TwinKnx, ByteAndBitModeRulesSendWhatChanged) {
    // Uplink bytes 0..3 feed: a 2-byte rule, a 1-bit rule at bit 3 of byte 2, a 10-bit rule from
    // bit 4 of byte 2 into byte 3, and a rule that sends on command only.
    SmallProject small(
        {knxRule({{"Destination_Address", "1/0/1"}, {"Position", "0"}, {"Length", "2"}}),
         knxRule({{"Destination_Address", "1/0/2"}, {"Position", "2"}, {"Bit_Mode", "3"}, {"Length", "1"}}),
         knxRule({{"Destination_Address", "1/0/3"}, {"Position", "2"}, {"Bit_Mode", "4"}, {"Length", "10"}}),
         knxRule(
             {{"Destination_Address", "1/0/4"}, {"Position", "0"}, {"On_Change", "N"}, {"On_Command", "Y"}}),
         knxRule({{"Destination_Address", "1/0/5"}, {"Position", "9"}})},
        {deviceWith({uplinkRule({{"NumberBits", "4"}})})});
    // Row 5 reads array byte 9, past the four bytes the uplink writes, so it sees no change and
    // sends nothing. The three telegrams come from rows 1 to 3; row 4 gives only its note.
    TwinOn on(small);
    ASSERT_TRUE(on.twin);
    const auto r = on.twin->apply(uplinkEvent(makeFrame(0, 10, hex("0c1a38ff"))));
    ASSERT_EQ(r.knx.size(), 3U);
    EXPECT_EQ(r.knx[0].row, 1);
    EXPECT_EQ(toHex(r.knx[0].frame.data), "0c1a");
    EXPECT_EQ(toHex(r.knx[0].cemi), "1100bce011140801030080"
                                    "0c1a");
    EXPECT_EQ(r.knx[1].row, 2); // 0x38 = 0011 1000: bit 3 set
    EXPECT_EQ(toHex(r.knx[1].cemi), "1100bce011140802010081");
    EXPECT_EQ(r.knx[2].row, 3); // bits 4..13 of 0x38, 0xff: 0011 from byte 2, 111111 from byte 3
    EXPECT_EQ(toHex(r.knx[2].frame.data), "03f3");
    ASSERT_EQ(r.notes.size(), 1U);
    EXPECT_NE(r.notes[0].find("KNX row 4 (1/0/4) sends on command"), std::string::npos);
    // The same values again change nothing and send nothing.
    const auto same = on.twin->apply(uplinkEvent(makeFrame(1, 10, hex("0c1a38ff"))));
    EXPECT_TRUE(same.arrayChanges.empty());
    EXPECT_TRUE(same.knx.empty());
}

TEST(TwinKnx, TelegramsWriteTheArrayThroughTheRulesSwaps) {
    const struct {
        const char* format;
        const char* data;
        const char* array;
    } cases[] = {
        {"None", "01020304050607", "01020304050607"},
        {"Swap16", "01020304050607", "02010403060507"},
        {"Swap32", "01020304050607", "04030201050607"},
        {"Swap All", "01020304050607", "07060504030201"},
    };
    // Swap16 swaps each byte pair and leaves the odd seventh byte: 01 02|03 04|05 06|07 gives 02
    // 01 04 03 06 05 07. Swap32 reverses only the first four bytes, and Swap All reverses all
    // seven. The array holds the swapped bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TwinOn on(SmallProject(
            {knxRule({{"Destination_Address", "2/0/1"}, {"Length", "7"}, {"Format", c.format}}),
             knxRule({{"Destination_Address", "2/0/2"}, {"Length", "7"}, {"Format", c.format}})}));
        ASSERT_TRUE(on.twin);
        const auto r = on.twin->apply(knxEvent(std::string("2/0/1=") + c.data));
        EXPECT_EQ(toHex(Bytes(on.twin->array().begin(), on.twin->array().begin() + 7)), c.array);
        // Row 2 covers the same bytes and sends them back out through its swap: the value it got.
        // Row 1 has the address that brought the change and does not echo it.
        ASSERT_EQ(r.knx.size(), 1U);
        EXPECT_EQ(r.knx[0].row, 2);
        EXPECT_EQ(toHex(r.knx[0].frame.data), c.data);
    }
}

TEST(TwinKnx, ReceivingChecksLengthAndTakesTheLowBitsInBitMode) {
    TwinOn on(SmallProject(
        {knxRule({{"Destination_Address", "2/0/1"}, {"Length", "2"}}),
         knxRule({{"Destination_Address", "2/0/2"}, {"Position", "4"}, {"Bit_Mode", "6"}, {"Length", "3"}}),
         knxRule({{"Destination_Address", "2/0/3"}, {"Position", "6"}, {"Format", "Float16 to Int"}}),
         knxRule({{"Destination_Address", "2/0/4"}, {"Position", "7"}, {"MultiplicationFactor", "0,5"}})}));
    ASSERT_TRUE(on.twin);
    // The 3-byte telegram against the 2-byte row is refused by that row with a note and writes
    // nothing.
    const auto wrong = on.twin->apply(knxEvent("2/0/1=010203"));
    EXPECT_TRUE(wrong.arrayChanges.empty());
    ASSERT_EQ(wrong.notes.size(), 1U);
    EXPECT_NE(wrong.notes[0].find("takes 2 bytes"), std::string::npos);
    // 0x0d = 1101: low three bits 101 at bits 6, 7 of byte 4 and bit 0 of byte 5.
    const auto bits = on.twin->apply(knxEvent("2/0/2=0d", "knx-response"));
    ASSERT_EQ(bits.arrayChanges.size(), 1U);
    EXPECT_EQ(bits.arrayChanges[0].position, 4);
    // The change spans bytes 4 and 5 of the array: 0x40 is bit 6 of byte 4, 0x01 bit 0 of byte 5.
    EXPECT_EQ(toHex(bits.arrayChanges[0].after), "4001");
    // Rows whose format or factor the twin does not model still copy the raw byte, as array[6]
    // shows, and each gives a note. The factor written "0,5" reads 0.5 in the note.
    const auto format = on.twin->apply(knxEvent("2/0/3=7f"));
    EXPECT_EQ(on.twin->array()[6], 0x7f);
    ASSERT_EQ(format.notes.size(), 1U);
    EXPECT_NE(format.notes[0].find("not modelled: Float16 to Int"), std::string::npos);
    const auto factor = on.twin->apply(knxEvent("2/0/4=10"));
    ASSERT_EQ(factor.notes.size(), 1U);
    EXPECT_NE(factor.notes[0].find("not modelled: Multiplication Factor 0.5"), std::string::npos);
    // A destination no row has is a note, not a refusal, and writes nothing.
    const auto nobody = on.twin->apply(knxEvent("5/5/5=01"));
    EXPECT_FALSE(nobody.refused);
    EXPECT_TRUE(nobody.arrayChanges.empty());
}

// ---- Downlinks ------------------------------------------------------------------------------------

// Reads a data frame back under the device's keys: payload, or nothing when the MIC fails.
std::optional<Bytes> openDataFrame(const Bytes& f, twin::Direction dir, std::uint32_t fcnt,
                                   const twin::Key& nwk, const twin::Key& app) {
    // 13 bytes is the least a frame with a port has: MHDR, 4 DevAddr, FCtrl, 2 FCnt, FPort and the
    // 4-byte MIC.
    if (f.size() < 13) {
        return std::nullopt;
    }
    // DevAddr is little-endian in bytes 1..4. The top byte is widened to 32 bits before the shift
    // by 24, so the shift is not done on a signed int.
    const std::uint32_t devAddr = f[1] | f[2] << 8 | f[3] << 16 | std::uint32_t(f[4]) << 24;
    // The MIC covers everything but its own last four bytes, using the full 32-bit counter the
    // caller gives, not the 16 bits in the frame.
    const auto mic = twin::dataMic(nwk, dir, devAddr, fcnt, Bytes(f.begin(), f.end() - 4));
    if (!std::equal(mic.begin(), mic.end(), f.end() - 4)) {
        return std::nullopt;
    }
    // The port is read at byte 8, which assumes the frame has no FOpts. Port 0 is decrypted under
    // the network key, every other port under the application key.
    const std::uint8_t port = f[8];
    return twin::cryptPayload(port == 0 ? nwk : app, dir, devAddr, fcnt, Bytes(f.begin() + 9, f.end() - 4));
}

TEST(TwinDownlinks, AKnxWriteGivesOneFramePerDeviceAndPortThatDecodesUnderTheDeviceKeys) {
    // Port 20 carries two rules (bytes 10..11 at frame byte 0, byte 12 at frame byte 3); port 21 a
    // rule on other bytes; port 22 a rule on the same bytes that sends on its timer only.
    SmallProject small(
        {knxRule({{"Destination_Address", "4/1/1"}, {"Position", "10"}, {"Length", "3"}})},
        {deviceWith(
            {},
            {downlinkRule({{"PositionBit", "10"}, {"NumberBits", "2"}, {"OnChange", "Y"}}),
             downlinkRule({{"PositionBit", "12"}, {"StartBit", "3"}, {"NumberBits", "1"}}),
             downlinkRule({{"Port", "21"}, {"PositionBit", "40"}, {"OnChange", "Y"}}),
             downlinkRule({{"Port", "22"}, {"PositionBit", "10"}, {"OnTimer", "Y"}, {"Time", "60000"}})})});
    twin::TwinOptions options;
    // The down counter starts at 70000, above 16 bits, so openDataFrame must be given the full
    // value for the MIC to match.
    options.fcntDown = 70000;
    TwinOn on(small, options);
    ASSERT_TRUE(on.twin);
    // Only port 20 sends. Its two rules merge into one payload: array bytes 10..11 (a1 b2) go to
    // frame bytes 0..1, and byte 12 (c3) to frame byte 3. Frame byte 2 stays 00, giving a1b200c3.
    // Port 21 reads byte 40, which does not change. Port 22 sends only on its timer, which gives
    // the note.
    const auto r = on.twin->apply(knxEvent("4/1/1=a1b2c3"));
    ASSERT_EQ(r.downlinks.size(), 1U);
    const auto& d = r.downlinks[0];
    EXPECT_EQ(d.device, 1);
    EXPECT_EQ(d.port, 20);
    EXPECT_EQ(d.fcnt, 70000U);
    EXPECT_EQ(toHex(*d.payload), "a1b200c3");
    EXPECT_EQ(d.phyPayload[0], 0x60); // unconfirmed data down
    const auto opened = openDataFrame(d.phyPayload, twin::Direction::Down, 70000, kNwk, kApp);
    ASSERT_TRUE(opened);
    EXPECT_EQ(toHex(*opened), "a1b200c3");
    ASSERT_EQ(r.notes.size(), 1U);
    EXPECT_NE(r.notes[0].find("sends on its timer every 60000 ms"), std::string::npos);
    // The next frame takes the next counter.
    const auto next = on.twin->apply(knxEvent("4/1/1=000000"));
    ASSERT_EQ(next.downlinks.size(), 1U);
    EXPECT_EQ(next.downlinks[0].fcnt, 70001U);
    EXPECT_TRUE(openDataFrame(next.downlinks[0].phyPayload, twin::Direction::Down, 70001, kNwk, kApp));
}

TEST(TwinDownlinks, AFrameLongerThanLoRaWANCarriesIsNotSent) {
    TwinOn on(SmallProject(
        {knxRule({{"Destination_Address", "4/1/1"}})},
        {deviceWith({}, {downlinkRule({{"NumberBits", "243"}, {"OnChange", "Y"}}),
                         downlinkRule({{"Port", "21"}, {"NumberBits", "242"}, {"OnChange", "Y"}})})}));
    ASSERT_TRUE(on.twin);
    // The 243-byte rule is refused with a note while the 242-byte one is sent. Its PHY payload is
    // 242 plus 13 bytes of header, port and MIC, 255 in all.
    const auto r = on.twin->apply(knxEvent("4/1/1=01"));
    ASSERT_EQ(r.downlinks.size(), 1U);
    EXPECT_EQ(r.downlinks[0].port, 21);
    EXPECT_EQ(r.downlinks[0].phyPayload.size(), 255U);
    EXPECT_TRUE(openDataFrame(r.downlinks[0].phyPayload, twin::Direction::Down, 0, kNwk, kApp));
    ASSERT_EQ(r.notes.size(), 1U);
    EXPECT_NE(r.notes[0].find("243 bytes are more than a LoRaWAN frame carries"), std::string::npos);
}

TEST(TwinDownlinks, EndNodeModeSwapsTheRolesUnderTheGatewaysOwnIdentity) {
    const std::string parGen =
        parGenXml({{"LoRaWAN_Mode", "End Node"},
                   {"LoRaWAN_Device_Address", "26AABBCC"},
                   {"LoRaWAN_Network_Session_Key", "000102030405060708090A0B0C0D0E0F"},
                   {"LoRaWAN_Application_Session_Key", "F0E0D0C0B0A090807060504030201000"}});
    // In end-node mode the uplink table receives and the downlink table sends.
    SmallProject small({},
                       {deviceWith({uplinkRule({{"PositionBit", "0"}})},
                                   {downlinkRule({{"PositionBit", "0"}, {"OnChange", "Y"}})})},
                       parGen);
    twin::TwinOptions options;
    options.fcntUp = 7;
    TwinOn on(small, options);
    ASSERT_TRUE(on.twin);
    // The parameter file switches the twin to end-node mode, where it acts as the device under the
    // DevAddr and session keys given there.
    ASSERT_TRUE(on.twin->endNodeMode());
    // A frame sent up to the node is refused; one sent down under its identity is taken.
    EXPECT_TRUE(
        on.twin->apply(uplinkEvent(makeFrame(0, 10, hex("55"), twin::Direction::Up, 0x26AABBCC))).refused);
    const auto r =
        on.twin->apply(uplinkEvent(makeFrame(0, 10, hex("55"), twin::Direction::Down, 0x26AABBCC)));
    ASSERT_FALSE(r.refused) << (r.notes.empty() ? "" : r.notes[0]);
    // The received byte changes the array, and the downlink table sends it back as an uplink.
    ASSERT_EQ(r.downlinks.size(), 1U);
    const auto& sent = r.downlinks[0];
    EXPECT_EQ(sent.phyPayload[0], 0x40); // unconfirmed data up
    // The sent frame takes the up counter the twin was given, 7.
    EXPECT_EQ(sent.fcnt, 7U);
    const auto opened = openDataFrame(sent.phyPayload, twin::Direction::Up, 7, kNwk, kApp);
    ASSERT_TRUE(opened);
    EXPECT_EQ(toHex(*opened), "55");
}

} // namespace
} // namespace fabricor::test
