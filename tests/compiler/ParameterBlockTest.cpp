/*
 * Checks the image-1 parameter block in two ways: by using ParameterBlock directly (Block_Reset,
 * computeChecksum, Block_Emit) and by reading the bank1 bytes a full compile produces from a
 * ParGen document. Each expected block starts as a zero block with byte runs on top. The runs
 * begin with kFixedRuns, which every compile stores, and each case adds the runs it expects. Field
 * cases compile a document built by parGenXml, compare one slice, then sum bytes 0x000 to 0x7FB
 * again and compare that sum with the 32-bit checksum stored at 0x7FC. Header cases read the
 * LoRaWAN general values from bank2 at kLoRaWANOffset.
 */
#include "compiler/ParameterBlock.h"
#include "CompilerTestSupport.h"
#include "compiler/Layout.h"

#include <gtest/gtest.h>

#include <numeric>

namespace fabricor {
namespace {

using test::compileOk;
using test::Doc;
using test::parGenXml;
using test::Project;
using test::slice;

using Elements = std::vector<std::pair<std::string, std::string>>;

// Byte runs of a block: offset and the bytes there; everything else zero.
Bytes blockFrom(const std::vector<std::pair<std::size_t, Bytes>>& runs) {
    // Starting from all zeros means any byte that no run names is expected to be zero.
    // Precondition: each run's offset plus its length must not exceed layout::kBlockSize.
    Bytes block(layout::kBlockSize, 0);
    for (const auto& [offset, bytes] : runs) {
        // Runs are copied in order, so where two runs overlap, the later one wins.
        std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return block;
}

// The bytes every compile stores whatever the project holds: reset defaults and constants.
const std::vector<std::pair<std::size_t, Bytes>> kFixedRuns = {
    {0x000, {0x90, 0xD0, 0x03, 0x00}}, // 250000
    {0x004, {0x90, 0xD0, 0x03, 0x00}}, // 250000
    {0x00C, {0x80, 0x25, 0x00, 0x00}}, // 9600
    {0x034, {0x10, 0x27}},             // 10000
    {0x036, {0x11, 0x27}},             // 10001
    {0x038, {0x11, 0x27}},             // 10001
    {0x190, {0x00, 0x96, 0x00, 0x00}}, // 38400
    {0x1B4, {8, 8, 8, 8, 8, 8, 8, 8}},
    {0x1BC, {0x00, 0x00, 0x08, 0x00}}, // 0x80000
    {0x1C0, {0x00, 0x00, 0x08, 0x00}}, // KNX table address
    {0x1CC, {0x57, 0x0E}},             // 3671
    {0x1D4, {0x50, 0xC3}},             // 50000
    {0x1D6, {0x51, 0xC3}},             // 50001
    {0x1D8, {0x52, 0xC3}},             // 50002
    {0x674, {0x00, 0x60, 0x08, 0x00}}, // LoRaWAN tables at 0x86000
};

TEST(ParameterBlock, EmptyProjectGivesResetDefaultsConstantsAndChecksum4657) {
    // Copies the fixed runs and adds the Ethernet address, mask and gateway defaults plus the
    // checksum bytes 0x31 0x12, which read little-endian as 0x1231 = 4657.
    auto runs = kFixedRuns;
    runs.push_back({0x028, {192, 168, 2, 205}});
    runs.push_back({0x02C, {255, 255, 255, 0}});
    runs.push_back({0x030, {255, 255, 255, 255}});
    runs.push_back({0x7FC, {0x31, 0x12, 0x00, 0x00}});
    // With a default Project, bank1 holds only what reset and the compile's constants put there.
    const Images images = compileOk(Project{});
    EXPECT_EQ(images.bank1, blockFrom(runs));
    // The checksum is the plain byte sum of everything before it.
    EXPECT_EQ(std::accumulate(images.bank1.begin(), images.bank1.begin() + 0x7FC, 0U), 4657U);
}

TEST(ParameterBlock, ResetRestoresDefaultsAfterAnyContent) {
    ParameterBlock block;
    // Filling every byte with 0xAB first shows that Block_Reset rewrites the whole block, not only
    // the default fields.
    std::fill(block.bytes().begin(), block.bytes().end(), 0xAB);
    block.Block_Reset();
    // 250000 is the first reset default, the same value as the 0x000 run in kFixedRuns.
    EXPECT_EQ(load32(block.bytes(), 0x000), 250000U);
    EXPECT_EQ(slice(Bytes(block.bytes().begin(), block.bytes().end()), 0x028, 12),
              (Bytes{192, 168, 2, 205, 255, 255, 255, 0, 255, 255, 255, 255}));
    // 0x03A is not among the defaults, so it must come back as zero, not 0xAB.
    EXPECT_EQ(load8(block.bytes(), 0x03A), 0);
    // Reset leaves the checksum slot zero; the emit test below is where a checksum gets stored.
    EXPECT_EQ(load32(block.bytes(), 0x7FC), 0U);
    // Reset defaults alone sum to 3458 (the constants of a compile add the rest of 4657).
    EXPECT_EQ(block.computeChecksum(), 3458U);
}

TEST(ParameterBlock, EmitStoresAWrappingByteSumAndCopiesAtThePosition) {
    ParameterBlock block;
    // With every block byte at 0xFF, the expected sum is simply 2044 × 255 = 521220.
    std::fill(block.bytes().begin(), block.bytes().end(), 0xFF);
    // The image is 16 bytes larger than the block and pre-filled with 0x5A, so any write outside
    // the emitted range would show.
    Bytes image(layout::kBlockSize + 16, 0x5A);
    // Emitting at position 8 returns the position just past the block, 8 + kBlockSize, which a
    // caller can use as its next write position.
    EXPECT_EQ(block.Block_Emit(image, 8), 8 + layout::kBlockSize);
    // 2044 bytes of 255; the checksum bytes themselves are not summed.
    EXPECT_EQ(load32(image, 8 + 0x7FC), 2044U * 255U);
    // The byte just before the write position and the byte just past the block both keep 0x5A.
    EXPECT_EQ(image[7], 0x5A);
    EXPECT_EQ(image[8 + layout::kBlockSize], 0x5A);

    // A block that does not fit is never written partly.
    Bytes small(100, 0);
    // A 100-byte buffer cannot hold the block, so Emit throws std::out_of_range.
    EXPECT_THROW(block.Block_Emit(small, 0), std::out_of_range);
    // The buffer is still all zero after the throw, so the size check happens before any byte is
    // copied.
    EXPECT_EQ(small, Bytes(100, 0));
}

TEST(CompileParGen, MissingElementsTakeTheCompilersOwnDefaults) {
    Project p;
    // An empty root element makes every field fall back to the compiler's own defaults. These go
    // beyond the reset defaults: the KNX id at 0x1CE and the WiFi area from 0x4EC on get values
    // that reset leaves zero.
    p.parGen = Doc("<Par_Gen/>");
    const Images images = compileOk(p);
    auto runs = kFixedRuns;
    runs.push_back({0x028, {192, 168, 2, 205}}); // the reset default, as the window shows it
    runs.push_back({0x02C, {255, 255, 255, 0}});
    runs.push_back({0x030, {255, 255, 255, 255}}); // no gateway unless enabled
    runs.push_back({0x1CE, {0xC8, 0x11}});         // 1.1.200
    runs.push_back({0x4EC, {192, 168, 0, 200}});
    runs.push_back({0x4F0, {255, 255, 255, 0}});
    runs.push_back({0x4F4, {0x80, 0x51, 0x01, 0x00}}); // 86400
    runs.push_back({0x4F8, {10, 0, 1, 0}});            // max clients 9+1, access point, channel 1, no auto
    runs.push_back({0x4FC, {192, 168, 0, 100}});
    runs.push_back({0x500, {255, 255, 255, 0}});
    runs.push_back({0x504, {255, 255, 255, 255}});
    // The run holds only the five characters of the version text; the bytes after it stay zero
    // from blockFrom.
    runs.push_back({0x66C, {'1', '.', '0', '0', '1'}});
    Bytes expected = blockFrom(runs);
    // The runs carry no checksum. Copying them into a ParameterBlock and emitting it back over
    // expected at position 0 writes the same bytes plus their checksum at 0x7FC, so the comparison
    // covers the checksum without a hard-coded value.
    ParameterBlock closed;
    std::copy(expected.begin(), expected.end(), closed.bytes().begin());
    closed.Block_Emit(expected, 0);
    EXPECT_EQ(images.bank1, expected);
}

// One field check: the elements go to parGenXml as element-name and text pairs, and offset and
// bytes name the bank1 slice that must result.
struct FieldCase {
    const char* name;
    Elements elements;
    std::size_t offset;
    Bytes bytes;
};

class ParGenField : public ::testing::TestWithParam<FieldCase> {};

// Each parameter builds its own document, compiles it and checks one slice; the checksum check
// runs for every case too.
TEST_P(ParGenField, StoresTheDocumentValue) {
    const FieldCase& c = GetParam();
    Project p;
    p.parGen = Doc(parGenXml(c.elements));
    const Images images = compileOk(p);
    // Only c.bytes.size() bytes are compared, so a case can also check that a field stops short of
    // its neighbour, by expecting zeros there.
    EXPECT_EQ(slice(images.bank1, c.offset, c.bytes.size()), c.bytes);
    // Whatever the document holds, the block stays consistent with its checksum.
    EXPECT_EQ(std::accumulate(images.bank1.begin(), images.bank1.begin() + 0x7FC, 0U),
              load32(images.bank1, 0x7FC));
}

// 40 characters: longer than the 31-character name and the 32-byte SSID, and when doubled (80),
// longer than the 64-byte password.
const std::string k40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
// Turns text into raw bytes padded with zeros to width; a longer text would be cut to width, but
// the cases already pass a substr, so the cut is visible in the case itself.
Bytes textBytes(const std::string& text, std::size_t width) {
    Bytes out(text.begin(), text.end());
    out.resize(width, 0);
    return out;
}

// The device name keeps at most 31 characters plus a zero in 32 bytes, the SSID keeps 32 and the
// password 64, and neither spills into the next field. A non-ASCII character is stored as its low
// byte, so "é" (UTF-8 C3 A9) becomes E9. KNX ids read as area.line.device into nibble, nibble and
// byte: "1.1.20" gives 0x1114, stored as 14 11. A plain number works too: 4660 is 0x1234. A flag
// counts only as the exact text "1", so "true" leaves the cable DHCP bit clear. Channel 0 sets the
// automatic byte, and 257 keeps only its low byte, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParGenField,
    ::testing::Values(
        FieldCase{
            "NameCutTo31AndZero", {{"Eth_Conn_Device_Name", k40}}, 0x514, textBytes(k40.substr(0, 31), 32)},
        FieldCase{"NameLowBitsOfEachCharacter",
                  {{"Eth_Conn_Device_Name", "Gw\xC3\xA9"}},
                  0x514,
                  {'G', 'w', 0xE9, 0}},
        FieldCase{"GatewayOffIgnoresOctets",
                  {{"Ethernet_EN_GAT", "0"}, {"Ethernet_GAT1", "10"}, {"Ethernet_GAT4", "1"}},
                  0x030,
                  {255, 255, 255, 255}},
        FieldCase{"GatewayOn", {{"Ethernet_EN_GAT", "1"}, {"Ethernet_GAT1", "10"}}, 0x030, {10, 168, 0, 1}},
        FieldCase{
            "EthernetAddress",
            {{"Ethernet_IP1", "10"}, {"Ethernet_IP2", "1"}, {"Ethernet_IP3", "2"}, {"Ethernet_IP4", "3"}},
            0x028,
            {10, 1, 2, 3}},
        FieldCase{"OctetWithBlankTakesDefault", {{"Ethernet_IP1", " 10"}}, 0x028, {192, 168, 2, 205}},
        FieldCase{"KnxIdDotted", {{"KNX_ID_DEV", "1.1.20"}}, 0x1CE, {0x14, 0x11}},
        FieldCase{"KnxIdHighest", {{"KNX_ID_DEV", "15.15.255"}}, 0x1CE, {0xFF, 0xFF}},
        FieldCase{"KnxIdNumber", {{"KNX_ID_DEV", "4660"}}, 0x1CE, {0x34, 0x12}},
        FieldCase{"KnxIdNumberIsTrimmed", {{"KNX_ID_DEV", " 4660 "}}, 0x1CE, {0x34, 0x12}},
        FieldCase{"KnxIdPartsTrimmed", {{"KNX_ID_DEV", " 1. 2 .3 "}}, 0x1CE, {0x03, 0x12}},
        FieldCase{"KnxIdEmpty", {{"KNX_ID_DEV", ""}}, 0x1CE, {0x14, 0x11}},
        FieldCase{"KnxIdBadPartsTakeDefaults", {{"KNX_ID_DEV", "x.y.z"}}, 0x1CE, {0x14, 0x11}},
        FieldCase{
            "DhcpBothPorts", {{"Eth_Conn_DHCP_Cable", "1"}, {"Eth_Conn_DHCP_WiFi", "1"}}, 0x4E8, {3, 0}},
        FieldCase{"DhcpFlagIsExactlyOne",
                  {{"Eth_Conn_DHCP_Cable", "true"}, {"Eth_Conn_DHCP_WiFi", "1"}},
                  0x4E8,
                  {2, 0}},
        FieldCase{"DnsOnDefaults", {{"Eth_Conn_Enable_DNS", "1"}}, 0x53C, {8, 8, 4, 4}},
        FieldCase{
            "DnsOnPrimary",
            {{"Eth_Conn_Enable_DNS", "1"}, {"Eth_Conn_Primary_DNS1", "1"}, {"Eth_Conn_Primary_DNS4", "9"}},
            0x58C,
            {1, 8, 8, 9}},
        FieldCase{"DnsOffStaysZero",
                  {{"Eth_Conn_Enable_DNS", "0"}, {"Eth_Conn_Primary_DNS1", "1"}},
                  0x58C,
                  {0, 0, 0, 0}},
        FieldCase{"MaxClientZeroStoresOne", {{"WiFi_Max_Client", "0"}}, 0x4F8, {1}},
        FieldCase{"ChannelZeroIsAutomatic", {{"WiFi_Channel", "0"}}, 0x4FA, {0, 1}},
        FieldCase{"ChannelEleven", {{"WiFi_Channel", "11"}}, 0x4FA, {11, 0}},
        FieldCase{"StationLeavesAccessPointFieldsZero",
                  {{"WiFi_Type", "1"}, {"WiFi_Secure_Type", "2"}, {"WiFi_EN_DHCP", "1"}},
                  0x4EA,
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        FieldCase{"AccessPointSettings",
                  {{"WiFi_Secure_Type", "2"}, {"WiFi_EN_DHCP", "1"}, {"WiFi_Lease_Time", "3600"}},
                  0x4EA,
                  {1, 2, 192, 168, 0, 200, 255, 255, 255, 0, 0x10, 0x0E, 0, 0}},
        FieldCase{"WiFiGatewayNumberFlag",
                  {{"WiFi_EN_Gateway", "1"}, {"WiFi_GAT4", "254"}},
                  0x504,
                  {192, 168, 0, 254}},
        FieldCase{"SsidCutTo32", {{"WiFi_SSID", k40}}, 0x47C, textBytes(k40.substr(0, 32), 32)},
        FieldCase{"SsidDoesNotReachPassword", {{"WiFi_SSID", k40}}, 0x49C, Bytes(64, 0)},
        FieldCase{
            "PasswordCutTo64", {{"WiFi_PWD", k40 + k40}}, 0x49C, textBytes((k40 + k40).substr(0, 64), 64)},
        FieldCase{"PasswordDoesNotReachNextField", {{"WiFi_PWD", k40 + k40}}, 0x4DC, Bytes(12, 0)},
        FieldCase{"ByteFieldKeepsLowBits", {{"WiFi_Channel", "257"}}, 0x4FA, {1, 0}},
        FieldCase{"ConfigVersion", {}, 0x66C, {'1', '.', '0', '0', '1', 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The LoRaWAN general values land in the header of the LoRaWAN area (image 2 offset 0x6000).
struct HeaderCase {
    // Used as the test name suffix by the name generator of the instantiation.
    const char* name;
    Elements elements;
    // The 32-bit word at h+20; in the cases it is 0x1111 unless the mode reads as end node, which
    // gives 0x2100.
    std::uint32_t mode;
    // Single bytes: band at h+24, dataRate at h+25, adr at h+26, confirmed at h+27, and subBand at
    // h+32, just after the diagnostic word.
    std::uint8_t band, dataRate, adr, confirmed, subBand;
    // The 32-bit word at h+28.
    std::uint32_t diagnostic;
};

class ParGenHeader : public ::testing::TestWithParam<HeaderCase> {};

// Compiles a document made only of the case's elements and reads seven header fields, all relative
// to the LoRaWAN area start in bank2.
TEST_P(ParGenHeader, FillsTheLoRaWANHeader) {
    const HeaderCase& c = GetParam();
    Project p;
    p.parGen = Doc(parGenXml(c.elements));
    const Images images = compileOk(p);
    const std::size_t h = layout::kLoRaWANOffset;
    EXPECT_EQ(load32(images.bank2, h + 20), c.mode);
    EXPECT_EQ(images.bank2[h + 24], c.band);
    EXPECT_EQ(images.bank2[h + 25], c.dataRate);
    EXPECT_EQ(images.bank2[h + 26], c.adr);
    EXPECT_EQ(images.bank2[h + 27], c.confirmed);
    EXPECT_EQ(load32(images.bank2, h + 28), c.diagnostic);
    EXPECT_EQ(images.bank2[h + 32], c.subBand);
}

// With no elements the header holds mode 0x1111, band 0 and sub-band 1. The band name is matched
// case-sensitively, so "us915" keeps band 0, while the RX2 rate and the mode are trimmed and
// matched regardless of case. An RX2 rate that the chosen band does not have stores 0, and the
// same rate name can map to different numbers under different bands. ADR and confirmed
// transmission are stored only in end-node mode, the mode must be the two words "end node" in any
// case, and the transmission type must be exactly "Confirmed".
INSTANTIATE_TEST_SUITE_P(
    Cases, ParGenHeader,
    ::testing::Values(
        HeaderCase{"EmptyDocument", {}, 0x1111, 0, 0, 0, 0, 1, 0},
        HeaderCase{"BandIsCaseSensitive", {{"LoRaWAN_RF_Band", "us915"}}, 0x1111, 0, 0, 0, 0, 1, 0},
        HeaderCase{"US915",
                   {{"LoRaWAN_RF_Band", "US915"}, {"LoRaWAN_Frequency_Sub_Band", "2"}},
                   0x1111,
                   1,
                   0,
                   0,
                   0,
                   2,
                   0},
        HeaderCase{"KR920", {{"LoRaWAN_RF_Band", "KR920"}}, 0x1111, 2, 0, 0, 0, 1, 0},
        HeaderCase{"AS923Rx2",
                   {{"LoRaWAN_RF_Band", "AS923"}, {"LoRaWAN_RX2_Datarate", "SF9BW125"}},
                   0x1111,
                   3,
                   3,
                   0,
                   0,
                   1,
                   0},
        HeaderCase{"Rx2LowerCase", {{"LoRaWAN_RX2_Datarate", " sf9bw125 "}}, 0x1111, 0, 3, 0, 0, 1, 0},
        HeaderCase{"Rx2NotOfBandGivesZero",
                   {{"LoRaWAN_RF_Band", "US915"}, {"LoRaWAN_RX2_Datarate", "SF7BW250"}},
                   0x1111,
                   1,
                   0,
                   0,
                   0,
                   1,
                   0},
        HeaderCase{"Rx2US915",
                   {{"LoRaWAN_RF_Band", "US915"}, {"LoRaWAN_RX2_Datarate", "SF8BW500"}},
                   0x1111,
                   1,
                   12,
                   0,
                   0,
                   1,
                   0},
        HeaderCase{"Diagnostic", {{"LoRaWAN_Diagostic_Position", "1536"}}, 0x1111, 0, 0, 0, 0, 1, 1536},
        HeaderCase{"GatewayIgnoresEndNodeValues",
                   {{"LoRaWAN_Adaptive_DataRate", "1"}, {"LoRaWAN_Transmission_Type", "Confirmed"}},
                   0x1111,
                   0,
                   0,
                   0,
                   0,
                   1,
                   0},
        HeaderCase{"EndNodeMixedCase",
                   {{"LoRaWAN_Mode", "End Node"},
                    {"LoRaWAN_Adaptive_DataRate", "1"},
                    {"LoRaWAN_Transmission_Type", "Confirmed"}},
                   0x2100,
                   0,
                   0,
                   1,
                   1,
                   1,
                   0},
        HeaderCase{"EndNodeWordsJoinedIsGateway", {{"LoRaWAN_Mode", "ENDNODE"}}, 0x1111, 0, 0, 0, 0, 1, 0},
        HeaderCase{"ConfirmedIsExact",
                   {{"LoRaWAN_Mode", "end node"}, {"LoRaWAN_Transmission_Type", "confirmed"}},
                   0x2100,
                   0,
                   0,
                   0,
                   0,
                   1,
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fabricor
