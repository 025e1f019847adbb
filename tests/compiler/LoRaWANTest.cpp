/*
 * Checks the LoRaWAN area of image 2. It starts with a header at 0x6000 holding device and rule
 * counts and the addresses of the device list, the rule list and the end of the test values. The
 * header is followed by 96-byte device records, 24-byte rule records, the test value bytes, and
 * finally the forwarder text with a line feed and a zero. Helpers compile a project holding a
 * LoRaWAN document and an optional parameter document, read header fields, and turn stored
 * addresses back into image offsets through fileOffset to reach record i. The tests trace
 * attribute texts to record fields and byte orders, the device area growing past 100 records,
 * end-node mode, RX2 data-rate codes, and the located errors for bad attributes and an overfull
 * image.
 */
#include "CompilerTestSupport.h"
#include "compiler/CompileParGen.h"
#include "compiler/Layout.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::Attributes;
using test::compileOk;
using test::Doc;
using test::downlinkRule;
using test::fileOffset;
using test::LoRaDevice;
using test::loraDevice;
using test::loraXml;
using test::parGenXml;
using test::Project;
using test::slice;
using test::storedForwarder;
using test::uplinkRule;

// The LoRaWAN header follows the 1024 KNX entries of 24 bytes: 1024 * 24 = 0x6000.
constexpr std::size_t kHeader = 0x6000;

// An empty parameter text leaves the project without a parameter document.
Project loraProject(const std::vector<LoRaDevice>& devices, const std::string& parGen = "") {
    Project p;
    p.lorawan = Doc(loraXml(devices));
    if (!parGen.empty()) {
        p.parGen = Doc(parGen);
    }
    return p;
}

// Reads the 32-bit header field at the given byte offset. Field 0 is the device count, 4 the rule
// count, 8 the device list, 12 the rule list and 16 the end of the test values.
std::uint32_t header32(const Images& images, std::size_t field) {
    return load32(images.bank2, kHeader + field);
}

// Image 2 offset of device record i and rule record i.
std::size_t deviceAt(const Images& images, std::size_t i) {
    // Device records lie 96 bytes apart, starting at the address in field 8.
    return fileOffset(header32(images, 8)) + i * 96;
}
std::size_t ruleAt(const Images& images, std::size_t i) {
    // Rule records lie 24 bytes apart, starting at the address in field 12.
    return fileOffset(header32(images, 12)) + i * 24;
}

TEST(LoRaWANTables, EmptyProjectEndsWithTheTextLineFeedAndZero) {
    const Images images = compileOk(Project{});
    const std::string text = storedForwarder(images.bank2);
    // With no devices, image 2 runs up to the rule list at 0x885A4, offset 34212 = 0x85A4. It then
    // holds the forwarder text, which ends in a line feed, and a terminating zero.
    EXPECT_EQ(images.bank2.size(), 34212U + text.size() + 1);
    ASSERT_GE(images.bank2.size(), 2U);
    EXPECT_EQ(images.bank2[images.bank2.size() - 2], 0x0A);
    EXPECT_EQ(images.bank2.back(), 0x00);
    EXPECT_EQ(header32(images, 0), 0U);
    EXPECT_EQ(header32(images, 4), 0U);
    // The device list begins 36 bytes after the header at 0x86000. The rule list starts 100
    // records of 96 bytes later, 0x86024 + 9600 = 0x885A4, even with no devices. The end of the
    // test values equals the rule list when there are no rules.
    EXPECT_EQ(header32(images, 8), 0x86024U);
    EXPECT_EQ(header32(images, 12), 0x885A4U);
    EXPECT_EQ(header32(images, 16), 0x885A4U);
}

TEST(LoRaWANTables, DeviceAreaGrowsPastOneHundredDevicesAndRulesFollowIt) {
    struct Case {
        std::size_t devices;
        std::uint32_t ruleList;
    };
    for (const Case c :
         {Case{3, 0x885A4}, Case{100, 0x885A4}, Case{120, 0x88D24}, Case{150, 0x86024 + 150 * 96}}) {
        std::vector<LoRaDevice> devices;
        for (std::size_t i = 0; i < c.devices; ++i) {
            devices.push_back({loraDevice({{"DeviceName", "d" + std::to_string(i)}}), {uplinkRule()}, {}});
        }
        const Images images = compileOk(loraProject(devices));
        SCOPED_TRACE(c.devices);
        EXPECT_EQ(header32(images, 0), c.devices);
        EXPECT_EQ(header32(images, 4), c.devices);
        EXPECT_EQ(header32(images, 8), 0x86024U);
        EXPECT_EQ(header32(images, 12), c.ruleList);
        // Each device has one uplink rule without a test, so the end address is the rule list plus
        // one 24-byte record per device.
        EXPECT_EQ(header32(images, 16), c.ruleList + c.devices * 24);
        // The last device record holds the last device; records up to 100 are zero.
        EXPECT_EQ(images.bank2[deviceAt(images, c.devices - 1) + 16], 'd');
        for (std::size_t i = deviceAt(images, c.devices); i < fileOffset(c.ruleList); ++i) {
            ASSERT_EQ(images.bank2[i], 0) << i;
        }
        // Rule records start right at the rule list and name their device.
        EXPECT_EQ(load16(images.bank2, ruleAt(images, c.devices - 1)), c.devices - 1);
        // The forwarder text still follows the rules and starts with an opening brace.
        EXPECT_EQ(storedForwarder(images.bank2).substr(0, 1), "{");
    }
}

// Traces each identity text to its place in the device record, at offsets 0, 8, 16, 32, 48, 64, 80
// and 88.
TEST(LoRaWANTables, IdentityByteOrders) {
    const Images images =
        compileOk(loraProject({{loraDevice({{"DeviceEUI", "0011223344556677"},
                                            {"JoinEUI", "0102030405060708"},
                                            {"DeviceName", "Meter\xC3\xA9"},
                                            {"NetworkSessionKey", "2b7e151628aed2a6abf7158809cf4f3c"},
                                            {"ApplicationSessionKey", "1A2"},
                                            {"ApplicationKey", "000102030405060708090A0B0C0D0E0F"},
                                            {"DeviceAddress", "26011BDA"},
                                            {"DiagTimeOut", "4294967295"}}),
                                {},
                                {}}}));
    const std::size_t d = deviceAt(images, 0);
    // DeviceEUI and JoinEUI are stored least significant byte first, the reverse of their text.
    EXPECT_EQ(slice(images.bank2, d + 0, 8), (Bytes{0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00}));
    EXPECT_EQ(slice(images.bank2, d + 8, 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    // The name is zero-padded to 16 bytes, and the two UTF-8 bytes of é become the single byte
    // 0xE9.
    EXPECT_EQ(slice(images.bank2, d + 16, 16),
              (Bytes{'M', 'e', 't', 'e', 'r', 0xE9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Session keys keep the byte order of their text.
    EXPECT_EQ(slice(images.bank2, d + 32, 16), (Bytes{0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6, 0xAB,
                                                      0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C}));
    // A short key is padded on the left: "1A2" is the key 00..01 A2.
    EXPECT_EQ(slice(images.bank2, d + 48, 16), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xA2}));
    // ApplicationKey also keeps text order, starting 00 01 02 03 at offset 64.
    EXPECT_EQ(slice(images.bank2, d + 64, 4), (Bytes{0x00, 0x01, 0x02, 0x03}));
    // DeviceAddress 26011BDA is reversed like the EUIs, and DiagTimeOut keeps the largest 32-bit
    // value.
    EXPECT_EQ(slice(images.bank2, d + 80, 4), (Bytes{0xDA, 0x1B, 0x01, 0x26}));
    EXPECT_EQ(load32(images.bank2, d + 88), 4294967295U);
}

TEST(LoRaWANTables, OverlongTextsStayInsideTheirFields) {
    const Images images =
        compileOk(loraProject({{loraDevice({{"DeviceEUI", " FFFF0011223344556677 "},
                                            {"DeviceName", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                                            {"NetworkSessionKey", std::string(32, '1') + "2222"},
                                            {"DeviceAddress", "9926011BDA"},
                                            {"JoinEUI", "zz02030405060708"}}),
                                {},
                                {}}}));
    const std::size_t d = deviceAt(images, 0);
    // Least-significant-first fields keep the last digits, text-order keys the first ones.
    EXPECT_EQ(slice(images.bank2, d + 0, 8), (Bytes{0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00}));
    EXPECT_EQ(slice(images.bank2, d + 8, 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 0})); // a non-hex pair gives 0
    // The 26-letter name keeps its first 16 letters.
    EXPECT_EQ(slice(images.bank2, d + 16, 16),
              Bytes(std::begin("ABCDEFGHIJKLMNOP"), std::begin("ABCDEFGHIJKLMNOP") + 16));
    // The 36-digit key keeps its first 32 digits, sixteen 0x11 bytes.
    EXPECT_EQ(slice(images.bank2, d + 32, 16), Bytes(16, 0x11));
    EXPECT_EQ(slice(images.bank2, d + 48, 16), (Bytes{0xF0, 0xE0, 0xD0, 0xC0, 0xB0, 0xA0, 0x90, 0x80, 0x70,
                                                      0x60, 0x50, 0x40, 0x30, 0x20, 0x10, 0x00}));
    // The 10-digit address keeps its last 8 digits, 26011BDA, stored reversed.
    EXPECT_EQ(slice(images.bank2, d + 80, 4), (Bytes{0xDA, 0x1B, 0x01, 0x26}));
}

TEST(LoRaWANTables, DeviceOptionsAndDownlinkSettings) {
    // Device attribute changes and drops, with the expected options word at offset 84 and downlink
    // data-rate byte at offset 92.
    struct Case {
        std::map<std::string, std::string> changes;
        std::vector<std::string> drop;
        std::uint32_t options;
        std::uint8_t dl;
    };
    // Class A and B give 0x20, and class C adds 0x100 in either case; the exact OTAA text gives
    // 0x122, while the lower-case padded text gives 0x120. The parameter document's RX2 rate
    // SF9BW125 maps to code 3 and is used when the device has no rate or one the band lacks;
    // sf7bw250 gives 6.
    const Case cases[] = {
        {{{"Class", "C"}, {"ActivationMethod", "Over-the-Air Activation [OTAA]"}}, {}, 0x122, 0},
        {{{"Class", "A"}}, {}, 0x20, 0},
        {{{"Class", "c"}, {"ActivationMethod", " over-the-air activation [otaa] "}}, {}, 0x120, 0},
        {{{"Class", "B"}}, {}, 0x20, 0},
        {{}, {"Class", "RX2_Datarate", "DiagTimeOut"}, 0x20, 3}, // the header's data rate
        {{{"RX2_Datarate", "sf7bw250"}}, {}, 0x20, 6},
        {{{"RX2_Datarate", "SF8BW500"}}, {}, 0x20, 3}, // not an EU868 rate: the header's
    };
    for (const auto& c : cases) {
        const Images images = compileOk(loraProject({{loraDevice(c.changes, c.drop), {}, {}}},
                                                    parGenXml({{"LoRaWAN_RX2_Datarate", "SF9BW125"}})));
        EXPECT_EQ(load32(images.bank2, deviceAt(images, 0) + 84), c.options);
        EXPECT_EQ(images.bank2[deviceAt(images, 0) + 92], c.dl);
    }
}

// RX2_Code looks up a rate text for a band and returns its second argument, here 99, when the text
// has no code there.
TEST(LoRaWANTables, Rx2CodesByBand) {
    struct Case {
        const char* text;
        std::uint32_t band;
        int code;
    };
    // In band 0, SF12BW125, SF9BW125 and SF7BW250 give 0, 3 and 6, trimmed and without case. Band
    // 1 knows SF12BW500 as 8 and SF7BW500 as 13, but not SF7BW250 or SF9BW125. Band 2 gives
    // SF7BW125 code 5, band 3 gives SF10BW125 code 2, and band 7 gives SF7BW250 code 6; empty text
    // gives the fallback.
    const Case cases[] = {{"SF12BW125", 0, 0}, {"sf9bw125", 0, 3},  {" SF7BW250 ", 0, 6}, {"SF7BW250", 1, 99},
                          {"SF12BW500", 1, 8}, {"SF7BW500", 1, 13}, {"SF9BW125", 1, 99},  {"SF7BW125", 2, 5},
                          {"SF7BW250", 2, 99}, {"SF10BW125", 3, 2}, {"SF7BW250", 7, 6},   {"", 0, 99}};
    for (const auto& c : cases) {
        EXPECT_EQ(RX2_Code(c.text, 99, c.band), c.code) << c.text << " band " << c.band;
    }
}

// Unlike the KNX table, Enable here does not accept y, which skips the second device. The fourth
// device, with no Enable, is skipped too, and skipped devices take no record and none of their
// rules.
TEST(LoRaWANTables, LowerCaseEnableSkipsTheDeviceAndItsRules) {
    const Images images = compileOk(loraProject({
        {loraDevice({{"DeviceName", "first"}}), {uplinkRule({{"Port", "1"}})}, {}},
        {loraDevice({{"Enable", "y"}, {"DeviceName", "skipped"}}), {uplinkRule({{"Port", "2"}})}, {}},
        {loraDevice({{"DeviceName", "third"}}),
         {uplinkRule({{"Port", "3"}})},
         {downlinkRule({{"Port", "4"}})}},
        {loraDevice({{"DeviceName", "no enable"}}, {"Enable"}), {uplinkRule({{"Port", "5"}})}, {}},
    }));
    EXPECT_EQ(header32(images, 0), 2U);
    EXPECT_EQ(header32(images, 4), 3U);
    EXPECT_EQ(slice(images.bank2, deviceAt(images, 1) + 16, 5), (Bytes{'t', 'h', 'i', 'r', 'd'}));
    // The third device becomes device 1, and its uplink rule is packed before its downlink rule.
    const std::pair<std::uint16_t, std::uint16_t> deviceAndPort[] = {{0, 1}, {1, 3}, {1, 4}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load16(images.bank2, ruleAt(images, i)), deviceAndPort[i].first);
        EXPECT_EQ(load16(images.bank2, ruleAt(images, i) + 2), deviceAndPort[i].second);
    }
}

TEST(LoRaWANTables, UplinkRuleFields) {
    // Uplink changes and drops, with the expected port, test start, test length and test bytes.
    struct Case {
        std::map<std::string, std::string> changes;
        std::vector<std::string> drop;
        std::uint16_t port, start, len;
        Bytes test;
    };
    // HexTest Y reads ValueTest as hex, padding an odd digit count on the left so A0B gives 0A 0B;
    // N stores the text bytes. Without LenTest the length is 0xFFFF. When StartTest is blank,
    // absent or not a number, start and length are 0xFFFF and no bytes are stored. A port that is
    // not a number gives 0xFFFF, and a non-hex pair such as GG gives 0.
    const Case cases[] = {
        {{{"StartTest", "0"}, {"LenTest", "2"}, {"HexTest", "Y"}, {"ValueTest", "A0B"}},
         {},
         10,
         0,
         2,
         {0x0A, 0x0B}},
        {{{"StartTest", "1"}, {"LenTest", "2"}, {"HexTest", "N"}, {"ValueTest", "AB"}},
         {},
         10,
         1,
         2,
         {0x41, 0x42}},
        {{{"StartTest", "0"}, {"HexTest", " y "}, {"ValueTest", " 0a0b0c "}},
         {},
         10,
         0,
         0xFFFF,
         {0x0A, 0x0B, 0x0C}},
        {{{"StartTest", "0"}, {"ValueTest", "x y"}}, {"HexTest"}, 10, 0, 0xFFFF, {'x', ' ', 'y'}},
        // No test (Start Test blank or absent): length and value are not read, whatever they hold.
        {{{"LenTest", "-1"}, {"HexTest", "Y"}, {"ValueTest", "GG"}}, {}, 10, 0xFFFF, 0xFFFF, {}},
        {{{"StartTest", "  "}, {"LenTest", "70000"}, {"ValueTest", "abc"}}, {}, 10, 0xFFFF, 0xFFFF, {}},
        {{{"LenTest", "2"}, {"ValueTest", "xy"}}, {"StartTest"}, 10, 0xFFFF, 0xFFFF, {}},
        {{}, {"StartTest", "LenTest", "HexTest", "ValueTest"}, 10, 0xFFFF, 0xFFFF, {}},
        {{{"StartTest", "abc"}, {"LenTest", "-"}}, {}, 10, 0xFFFF, 0xFFFF, {}},
        {{{"Port", "x"}}, {}, 0xFFFF, 0xFFFF, 0xFFFF, {}},
        {{{"StartTest", "0"}, {"HexTest", "Y"}, {"ValueTest", "GG11"}}, {}, 10, 0, 0xFFFF, {0x00, 0x11}},
    };
    for (const auto& c : cases) {
        // A second uplink rule follows each case, so its test address shows where the first rule's
        // bytes end.
        const Images images = compileOk(
            loraProject({{loraDevice(),
                          {uplinkRule(c.changes, c.drop),
                           uplinkRule({{"StartBit", "7"}, {"NumberBits", "9"}, {"PositionBit", "1535"}})},
                          {}}}));
        const std::size_t r = ruleAt(images, 0);
        EXPECT_EQ(load16(images.bank2, r + 2), c.port);
        EXPECT_EQ(load16(images.bank2, r + 4), c.start);
        EXPECT_EQ(load16(images.bank2, r + 6), c.len);
        // Uplink rules leave the flag word at offset 22 zero.
        EXPECT_EQ(load16(images.bank2, r + 22), 0);
        const std::uint32_t add = load32(images.bank2, r + 8);
        // Test bytes start right after the two 24-byte rule records, at the rule list + 48.
        EXPECT_EQ(add, header32(images, 12) + 48);
        EXPECT_EQ(slice(images.bank2, fileOffset(add), c.test.size()), c.test);
        // The second rule's test address is the first's plus the first's byte count, and its
        // StartBit, PositionBit and NumberBits sit at offsets 16, 18 and 20.
        EXPECT_EQ(load32(images.bank2, r + 24 + 8), add + c.test.size());
        EXPECT_EQ(load16(images.bank2, r + 24 + 16), 7);
        EXPECT_EQ(load16(images.bank2, r + 24 + 18), 1535);
        EXPECT_EQ(load16(images.bank2, r + 24 + 20), 9);
    }
}

TEST(LoRaWANTables, DownlinkRuleFields) {
    // The third downlink rule is disabled, so its bad Port is never read and only two rules are
    // counted.
    const Images images = compileOk(loraProject({{loraDevice(),
                                                  {},
                                                  {downlinkRule({{"OnChange", "Y"},
                                                                 {"OnTimer", " y "},
                                                                 {"Time", "5000"},
                                                                 {"Port", "65535"},
                                                                 {"StartBit", "3"},
                                                                 {"NumberBits", "4"},
                                                                 {"PositionBit", "200"}}),
                                                   downlinkRule({{"OnCommand", "Y"}, {"Time", "abc"}}),
                                                   downlinkRule({{"Enable", "N"}, {"Port", "bad"}})}}}));
    EXPECT_EQ(header32(images, 4), 2U);
    const std::size_t r = ruleAt(images, 0);
    const Bytes expected = {0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(slice(images.bank2, r, 8), expected); // device 0, port 65535, no test
    // Time is stored at offset 12 of a downlink rule.
    EXPECT_EQ(load32(images.bank2, r + 12), 5000U);
    EXPECT_EQ(load16(images.bank2, r + 16), 3);
    EXPECT_EQ(load16(images.bank2, r + 18), 200);
    EXPECT_EQ(load16(images.bank2, r + 20), 4);
    // OnChange with OnTimer gives the flag word 0xD, and OnCommand alone gives 0xA.
    EXPECT_EQ(load16(images.bank2, r + 22), 0xD);
    // Time abc on the second rule falls back to 0.
    EXPECT_EQ(load32(images.bank2, r + 24 + 12), 0U);
    EXPECT_EQ(load16(images.bank2, r + 24 + 22), 0xA);
}

TEST(LoRaWANTables, TestValueAddressesPointAtTheirBytes) {
    const Images images =
        compileOk(loraProject({{loraDevice(),
                                {uplinkRule({{"StartTest", "0"}, {"HexTest", "Y"}, {"ValueTest", "010203"}}),
                                 uplinkRule(), uplinkRule({{"StartTest", "1"}, {"ValueTest", "hi"}})},
                                {downlinkRule()}}}));
    const std::uint32_t ruleList = header32(images, 12);
    // Four rules, three uplink and one downlink, put the test bytes at the rule list + 4 * 24.
    // Each rule's address is where its own bytes begin, so rules without bytes share the next
    // rule's address.
    const std::uint32_t first = ruleList + 4 * 24;
    const std::uint32_t addresses[] = {first, first + 3, first + 3, first + 5};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(load32(images.bank2, ruleAt(images, i) + 8), addresses[i]) << i;
    }
    // The bytes are packed without gaps: hex 01 02 03, then the text hi.
    EXPECT_EQ(slice(images.bank2, fileOffset(first), 5), (Bytes{1, 2, 3, 'h', 'i'}));
    // The end address points just past the last test byte, and the forwarder text follows it.
    EXPECT_EQ(header32(images, 16), first + 5);
    EXPECT_EQ(storedForwarder(images.bank2).substr(0, 6), "{\n    ");
}

// In end-node mode, set in the parameter document, the one device record is built from the
// gateway's own identity parameters.
TEST(LoRaWANTables, EndNodeRecordCarriesTheGatewaysOwnIdentity) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> parGen;
        std::uint32_t options;
        Bytes addr, nwk, app;
    };
    const std::vector<std::pair<std::string, std::string>> abp = {
        {"LoRaWAN_Mode", "END NODE"},
        {"LoRaWAN_Class", "B"},
        {"LoRaWAN_Join_EUI", "0102030405060708"},
        {"LoRaWAN_Activation_Method", "Activation by Personalization [ABP]"},
        {"LoRaWAN_Device_Address", "26011BDA"},
        {"LoRaWAN_Network_Session_Key", "000102030405060708090A0B0C0D0E0F"},
        {"LoRaWAN_Application_Session_Key", "0F0E0D0C0B0A09080706050403020100"},
        {"LoRaWAN_Application_Key", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}};
    auto otaa = abp;
    otaa[1] = {"LoRaWAN_Class", "c"};
    otaa[3] = {"LoRaWAN_Activation_Method", "Over-the-Air Activation [OTAA]"};
    const Bytes keyUp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Bytes keyDown = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // ABP class B gives options 0x21 with the device address and session keys, and a zero
    // ApplicationKey. OTAA class c gives 0x122 with zero address and session keys, and the
    // ApplicationKey.
    const Case cases[] = {
        {abp, 0x21, {0xDA, 0x1B, 0x01, 0x26}, keyUp, Bytes(16, 0)},
        {otaa, 0x122, Bytes(4, 0), Bytes(16, 0), Bytes(16, 0xFF)},
    };
    for (const auto& c : cases) {
        // Device attributes are not read in end-node mode, and "Enable" does not matter.
        const Images images = compileOk(loraProject(
            {{loraDevice({{"Enable", "N"}},
                         {"DeviceEUI", "JoinEUI", "DeviceName", "ActivationMethod", "NetworkSessionKey",
                          "ApplicationSessionKey", "ApplicationKey", "DeviceAddress"}),
              {uplinkRule()},
              {}}},
            parGenXml(c.parGen)));
        // Header field 20 holds 0x2100 in end-node mode.
        EXPECT_EQ(header32(images, 20), 0x2100U);
        ASSERT_EQ(header32(images, 0), 1U);
        const std::size_t d = deviceAt(images, 0);
        // DeviceEUI and name stay zero, while JoinEUI comes from the parameter, stored reversed.
        EXPECT_EQ(slice(images.bank2, d, 8), Bytes(8, 0));
        EXPECT_EQ(slice(images.bank2, d + 8, 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
        EXPECT_EQ(slice(images.bank2, d + 16, 16), Bytes(16, 0));
        EXPECT_EQ(slice(images.bank2, d + 32, 16), c.nwk);
        // Offset 48 holds the application session key, keyDown, when the network session key is
        // set, and zeros otherwise.
        EXPECT_EQ(slice(images.bank2, d + 48, 16),
                  c.nwk.empty() || c.nwk == Bytes(16, 0) ? Bytes(16, 0) : keyDown);
        EXPECT_EQ(slice(images.bank2, d + 64, 16), c.app);
        EXPECT_EQ(slice(images.bank2, d + 80, 4), c.addr);
        EXPECT_EQ(load32(images.bank2, d + 84), c.options);
        // DiagTimeOut and the downlink data-rate byte are zero for this record.
        EXPECT_EQ(load32(images.bank2, d + 88), 0U);
        EXPECT_EQ(images.bank2[d + 92], 0);
    }
}

TEST(LoRaWANTables, MissingOrBadAttributesNameDeviceRuleAndAttribute) {
    // Each device attribute is dropped from device 2, which is disabled, and from device 3. Only
    // device 3 is named, so a disabled device is not checked.
    for (const char* name : {"DeviceEUI", "JoinEUI", "DeviceName", "ActivationMethod", "NetworkSessionKey",
                             "ApplicationSessionKey", "ApplicationKey", "DeviceAddress"}) {
        const auto result = Compile_Project(loraProject({{loraDevice(), {}, {}},
                                                         {loraDevice({{"Enable", "N"}}, {name}), {}, {}},
                                                         {loraDevice({}, {name}), {}, {}}})
                                                .documents(),
                                            {});
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error(),
                  std::string("LoRaWAN_Gateway.xml, device 3: attribute \"") + name + "\" is missing");
    }
    struct RuleCase {
        LoRaDevice device;
        std::string expected;
    };
    // Rule errors name the 1-based device and rule, for example the second uplink rule of device
    // 1. Integers are read strictly, so a leading space or empty text is refused, and values must
    // fit 0 to 65535. LenTest is checked once StartTest is set, and downlink ports, unlike uplink
    // ones, must be integers.
    const RuleCase cases[] = {
        {{loraDevice(), {uplinkRule(), uplinkRule({}, {"Enable"})}, {}},
         "device 1, uplink rule 2: attribute \"Enable\" is missing"},
        {{loraDevice(), {uplinkRule({}, {"Port"})}, {}},
         "device 1, uplink rule 1: attribute \"Port\" is missing"},
        {{loraDevice(), {uplinkRule({{"StartBit", "abc"}})}, {}},
         "device 1, uplink rule 1: attribute \"StartBit\" is not an integer (\"abc\")"},
        {{loraDevice(), {uplinkRule({{"NumberBits", " 4"}})}, {}},
         "uplink rule 1: attribute \"NumberBits\" is not an integer"},
        {{loraDevice(), {uplinkRule({{"PositionBit", ""}})}, {}},
         "uplink rule 1: attribute \"PositionBit\" is not an integer"},
        {{loraDevice(), {uplinkRule({{"PositionBit", "70000"}})}, {}},
         "uplink rule 1: attribute \"PositionBit\" holds 70000"},
        {{loraDevice(), {uplinkRule({{"Port", "70000"}})}, {}},
         "device 1, uplink rule 1: attribute \"Port\" holds 70000, outside 0 to 65535"},
        {{loraDevice(), {uplinkRule({{"StartTest", "65536"}})}, {}},
         "uplink rule 1: attribute \"StartTest\" holds 65536"},
        {{loraDevice(), {uplinkRule({{"StartTest", "0"}, {"LenTest", "-1"}})}, {}},
         "uplink rule 1: attribute \"LenTest\" holds -1"},
        {{loraDevice(), {}, {downlinkRule({{"Port", "70000"}})}},
         "device 1, downlink rule 1: attribute \"Port\" holds 70000"},
        {{loraDevice(), {}, {downlinkRule({{"Port", "x"}})}},
         "device 1, downlink rule 1: attribute \"Port\" is not an integer"},
        {{loraDevice(), {}, {downlinkRule({}, {"OnTimer"})}},
         "downlink rule 1: attribute \"OnTimer\" is missing"},
        {{loraDevice(), {}, {downlinkRule({}, {"Time"})}}, "downlink rule 1: attribute \"Time\" is missing"},
    };
    for (const auto& c : cases) {
        const auto result = Compile_Project(loraProject({c.device}).documents(), {});
        ASSERT_FALSE(result.ok()) << c.expected;
        EXPECT_NE(result.error().find(c.expected), std::string::npos) << result.error();
        // Every message starts with the document name.
        EXPECT_EQ(result.error().rfind("LoRaWAN_Gateway.xml, ", 0), 0U) << result.error();
    }
}

TEST(LoRaWANTables, ImageTwoLargerThanItsBufferIsRefused) {
    // Find the forwarder size of this project, then fill image 2 to exactly its capacity.
    const auto withTest = [](std::size_t length) {
        return loraProject({{loraDevice(),
                             {uplinkRule({{"StartTest", "0"}, {"ValueTest", std::string(length, 'v')}})},
                             {}}});
    };
    const Images probe = compileOk(withTest(0));
    // free is the room left below the 0x80000-byte capacity with an empty test value. A value of
    // exactly that length fills image 2 to the last byte, its terminating zero included.
    const std::size_t free = 0x80000 - probe.bank2.size();
    const Images full = compileOk(withTest(free));
    EXPECT_EQ(full.bank2.size(), 0x80000U);
    EXPECT_EQ(full.bank2.back(), 0);

    // One more value byte makes image 2 need 0x80001 = 524289 bytes.
    const auto refused = Compile_Project(withTest(free + 1).documents(), {});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("524289"), std::string::npos) << refused.error();
    // The refusal carries the table entry the configurator shows, with the bytes needed and held.
    EXPECT_EQ(refused.failure().textIndex, 84);
    EXPECT_EQ(refused.failure().numbers, (std::vector<long long>{524289, 0x80000}));

    // Many rules with long values stop reading as soon as the limit is passed, with the same entry.
    std::vector<Attributes> rules(200,
                                  uplinkRule({{"StartTest", "0"}, {"ValueTest", std::string(5000, 'w')}}));
    const auto many = Compile_Project(loraProject({{loraDevice(), rules, {}}}).documents(), {});
    ASSERT_FALSE(many.ok());
    EXPECT_EQ(many.failure().textIndex, 84);
    ASSERT_EQ(many.failure().numbers.size(), 2U);
    // The 200 values of 5000 bytes would total 1000000 bytes; only that the count passes 0x80000
    // is asserted.
    EXPECT_GT(many.failure().numbers[0], 0x80000);
    EXPECT_EQ(many.failure().numbers[1], 0x80000);
}

} // namespace
} // namespace fabricor
