// From the LoRaWAN window to the device's LoRaWAN tables: devices and rules typed into the tables,
// OK writes "LoRaWAN_Gateway.xml", the project is compiled and the header, device records, rule
// records and test values of image 2 are compared byte by byte.
#include "common/SharedState.h"
#include "compiler/Compiler.h"
#include "compiler/ImageBytes.h"
#include "lang/StringTable.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "pargen/ParGenDocument.h"
#include "support/LoRaWANDevicesDriver.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace fabricor;
using fabricor::test::LoRaWANDevicesDriver;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::TempDir;

namespace {

namespace lw = layout::lorawan;

// Texts typed into a row, by column; a check-box column holds "Y" or "N".
using Typed = std::map<int, std::string>;

// Device table columns.
enum : int {
    kDevEnable = 1,
    kDevEui,
    kDevJoinEui,
    kDevName,
    kDevActMethod,
    kDevNetSessKey,
    kDevAppSessKey,
    kDevAppKey,
    kDevAddress,
    kDevClass,
    kDevDiagTimeOut,
    kDevRx2,
    kDevMnemonic
};
// Uplink: Enable, Port, Start Test, Len Test, Hex, Value Test, Start Byte, Number Bytes, Position Byte.
// Downlink: Enable, Port, Start Byte, Number Bytes, On Change, On CMD, On Timer, Time, Position Byte.
constexpr int kRuleEnable = 1;

Bytes hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

struct DeviceRecord {
    std::string devEui, joinEui; // as the device holds them: least significant byte first
    std::string name;
    std::string nwkSKey, appSKey, appKey; // in text order
    std::string devAddr;                  // least significant byte first
    std::uint32_t options = 0;
    std::uint32_t timeout = 0;
    std::uint8_t dlSettings = 0;

    Bytes bytes() const {
        Bytes r(layout::kLoRaWANDeviceSize, 0);
        storeField(r, lw::kDevEUI, lw::kEuiSize, hex(devEui));
        storeField(r, lw::kJoinEUI, lw::kEuiSize, hex(joinEui));
        storeField(r, lw::kDevNAME, lw::kNameSize, Bytes(name.begin(), name.end()));
        storeField(r, lw::kNwkSKey, lw::kKeySize, hex(nwkSKey));
        storeField(r, lw::kAppSKey, lw::kKeySize, hex(appSKey));
        storeField(r, lw::kAppKey, lw::kKeySize, hex(appKey));
        storeField(r, lw::kDevADDR, lw::kAddrSize, hex(devAddr));
        store32(r, lw::kDeviceOptions, options);
        store32(r, lw::kTimeout, timeout);
        store8(r, lw::kDL_settings, dlSettings);
        return r;
    }
};

struct RuleRecord {
    std::uint16_t device, port, startTest, lenTest;
    std::uint32_t testAddress, timePoll;
    std::uint16_t frame, memory, count, options;

    Bytes bytes() const {
        Bytes r(layout::kLoRaWANRuleSize, 0);
        store16(r, lw::kNum_device, device);
        store16(r, lw::kPort, port);
        store16(r, lw::kStart_test, startTest);
        store16(r, lw::kLen_test, lenTest);
        store32(r, lw::kData_test_add, testAddress);
        store32(r, lw::kTime_poll, timePoll);
        store16(r, lw::kByte_offset_frame, frame);
        store16(r, lw::kByte_offset_memory, memory);
        store16(r, lw::kNum_bytes, count);
        store16(r, lw::kRuleOptions, options);
        return r;
    }
};

Bytes sliceOf(const Bytes& image, std::uint32_t deviceAddress, std::size_t size) {
    const std::size_t at = deviceAddress - layout::kImage2DeviceAddress;
    if (at + size > image.size()) {
        ADD_FAILURE() << "0x" << std::hex << deviceAddress << " lies outside image 2";
        return {};
    }
    return {image.begin() + static_cast<std::ptrdiff_t>(at),
            image.begin() + static_cast<std::ptrdiff_t>(at + size)};
}

class LoRaWANWindowToImage : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Strings();
        resetShared();
        shared().Project_Dir = dir.path();
        Set_Files(shared());
        rowClipboard() = {};
        // The communication parameters as their window writes them: band US915, sub-band 2.
        ParGenRecord parGen;
        parGen[ParGenField::RfBand] = "US915";
        parGen.applyBand("US915");
        parGen[ParGenField::Rx2DataRate] = "SF10BW500";
        parGen[ParGenField::DiagnosticPosition] = "100";
        parGen[ParGenField::FrequencySubBand] = "2";
        ASSERT_TRUE(writeParGenDocument(shared().File_ParGen, parGen));
    }
    void TearDown() override { resetShared(); }

    // Types a row as the user does: texts through the editors, check boxes by their state.
    void typeRow(LoRaTable table, int row, const Typed& typed) {
        for (const auto& [column, value] : typed) {
            const CellEditor editor = ui.model(table).column(column).editor;
            if (editor == CellEditor::CheckText || editor == CellEditor::CheckState) {
                ASSERT_TRUE(ui.check(table, row, column, value == "Y")) << row << "/" << column;
            } else {
                ASSERT_TRUE(ui.type(table, row, column, qtext(value))) << row << "/" << column;
            }
        }
    }
    // Makes `row` the current device (its rules appear in the rule tables) and types it.
    void typeDevice(int row, const Typed& device, const std::vector<Typed>& uplink,
                    const std::vector<Typed>& downlink) {
        ui.setCurrent(LoRaTable::Devices, row, kDevEui);
        typeRow(LoRaTable::Devices, row, device);
        for (std::size_t k = 0; k < uplink.size(); ++k) {
            typeRow(LoRaTable::Uplink, static_cast<int>(k) + 1, uplink[k]);
        }
        for (std::size_t k = 0; k < downlink.size(); ++k) {
            typeRow(LoRaTable::Downlink, static_cast<int>(k) + 1, downlink[k]);
        }
    }

    Images compileAndWrite() {
        auto compiled = compileProjectFolder(dir.path(), {});
        EXPECT_TRUE(compiled.ok()) << (compiled.ok() ? "" : compiled.error());
        if (!compiled.ok()) {
            return {};
        }
        EXPECT_TRUE(Write_Images(dir.path(), compiled.value()));
        const auto read = [&](std::string_view name) {
            const std::string bytes = readFile(dir / std::string(layout::kBinFolder) / std::string(name));
            return Bytes(bytes.begin(), bytes.end());
        };
        return {read(layout::kBank1File), read(layout::kBank2File)};
    }

    TempDir dir;
    ScopedDialogs boxes;
    LoRaWANDevicesWindow window;
    LoRaWANDevicesDriver ui{window};
};

} // namespace

TEST_F(LoRaWANWindowToImage, TypedDevicesAndRulesArriveAsTheirRecords) {
    window.show();
    ASSERT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();

    // Device 1: over the air, class C, a hexadecimal test value in lower case, a disabled rule with
    // content the compiler must not read, a downlink rule on change and on timer.
    typeDevice(1,
               {{kDevEui, "0011223344556677"},
                {kDevJoinEui, "0102030405060708"},
                {kDevName, "Meter-1"},
                {kDevActMethod, std::string(kActMethodOtaa)},
                {kDevAppKey, "000102030405060708090A0B0C0D0E0F"},
                {kDevAddress, "26011BDA"},
                {kDevClass, "C"},
                {kDevDiagTimeOut, "60000"},
                {kDevRx2, "SF9BW500"},
                {kDevMnemonic, "meter"}},
               {{{2, "10"}, {3, "0"}, {4, "2"}, {5, "Y"}, {6, "a00b"}, {7, "2"}, {8, "4"}, {9, "100"}},
                {{kRuleEnable, "N"}, {2, ""}, {7, "abc"}, {10, "off"}},
                {{2, "11"}, {7, "0"}, {8, "1"}, {9, "110"}}},
               {{{2, "20"}, {3, "0"}, {4, "2"}, {5, "Y"}, {7, "Y"}, {8, "5000"}, {9, "200"}}});
    // Device 2: disabled; it is written and checked, but neither it nor its rules are compiled.
    typeDevice(2,
               {{kDevEnable, "N"},
                {kDevEui, "1111111111111111"},
                {kDevJoinEui, "2222222222222222"},
                {kDevActMethod, std::string(kActMethodAbp)},
                {kDevNetSessKey, "11111111111111111111111111111111"},
                {kDevAppSessKey, "22222222222222222222222222222222"},
                {kDevAddress, "11111111"},
                {kDevDiagTimeOut, "0"}},
               {{{2, "1"}, {7, "0"}, {8, "1"}, {9, "0"}}}, {});
    // Device 3: by personalization, lower-case EUI, blanks around the address, a name longer than
    // its field, no RX2 choice (the band's RX2 data rate applies), limits of the rule fields.
    typeDevice(3,
               {{kDevEui, "a1b2c3d4e5f60718"},
                {kDevJoinEui, "70B3D57ED0000001"},
                {kDevName, "a-very-long-device-name"},
                {kDevActMethod, std::string(kActMethodAbp)},
                {kDevNetSessKey, "00112233445566778899AABBCCDDEEFF"},
                {kDevAppSessKey, "FFEEDDCCBBAA99887766554433221100"},
                {kDevAddress, " 26011bda "},
                {kDevClass, "A"},
                {kDevDiagTimeOut, "4294967295"}},
               {{{2, "65535"}, {3, "1"}, {4, "2"}, {6, "AB"}, {7, "500"}, {8, "536"}, {9, "1000"}}},
               {{{2, "0"}, {3, "3"}, {4, "1"}, {6, "Y"}, {8, "abc"}, {9, "1535"}}});
    ui.press("Btn_OK");
    ASSERT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();
    ASSERT_EQ(window.result(), QDialog::Accepted);

    const Images images = compileAndWrite();
    ASSERT_FALSE(images.bank2.empty());
    const Bytes& bank2 = images.bank2;
    EXPECT_EQ(load32(images.bank1, layout::block::kLoRaWAN_Address), layout::kLoRaWANDeviceAddress);

    // Header.
    const std::size_t h = layout::kLoRaWANOffset;
    const std::uint32_t devList = layout::kLoRaWANDeviceAddress + layout::kLoRaWANHeaderSize;
    const std::uint32_t ruleList = devList + 100 * layout::kLoRaWANDeviceSize;
    const std::uint32_t tests = ruleList + 5 * layout::kLoRaWANRuleSize;
    EXPECT_EQ(load32(bank2, h + lw::kNum_Devices), 2u);
    EXPECT_EQ(load32(bank2, h + lw::kNum_Rules), 5u);
    EXPECT_EQ(load32(bank2, h + lw::kAddress_DevList), devList);
    EXPECT_EQ(load32(bank2, h + lw::kAddress_RuleList), ruleList);
    EXPECT_EQ(load32(bank2, h + lw::kAddress_ConfFile), tests + 4);
    EXPECT_EQ(load32(bank2, h + lw::kOpzioni_funzionamento), lw::kModeGateway);
    EXPECT_EQ(load8(bank2, h + lw::kRF_Band), layout::kUS915);
    EXPECT_EQ(load8(bank2, h + lw::kDataRate), 10);
    EXPECT_EQ(load32(bank2, h + lw::kPosition_diagnostic), 100u);
    EXPECT_EQ(load8(bank2, h + lw::kFreq_SubBand), 2);

    // Devices 1 and 3, then 98 empty records.
    const DeviceRecord meter{"7766554433221100",
                             "0807060504030201",
                             "Meter-1",
                             "",
                             "",
                             "000102030405060708090A0B0C0D0E0F",
                             "DA1B0126",
                             lw::kOptionCompiled | lw::kOptionOtaa | 2,
                             60000,
                             11};
    const DeviceRecord third{"1807F6E5D4C3B2A1",
                             "010000D07ED5B370",
                             "a-very-long-devi",
                             "00112233445566778899AABBCCDDEEFF",
                             "FFEEDDCCBBAA99887766554433221100",
                             "",
                             "DA1B0126",
                             lw::kOptionCompiled,
                             0xFFFFFFFF,
                             10};
    EXPECT_EQ(sliceOf(bank2, devList, 96), meter.bytes());
    EXPECT_EQ(sliceOf(bank2, devList + 96, 96), third.bytes());
    EXPECT_EQ(sliceOf(bank2, devList + 2 * 96, 98 * 96), Bytes(98 * 96, 0));

    // Rules: device 1's uplink, its downlink, then device 3's (the disabled device left no index).
    const RuleRecord rules[] = {
        {0, 10, 0, 2, tests, 0, 2, 100, 4, 0},
        {0, 11, lw::kNoTest, lw::kNoTest, tests + 2, 0, 0, 110, 1, 0},
        {0, 20, 0, 0, tests + 2, 5000, 0, 200, 2, lw::kRuleDownlink | lw::kRuleOnChange | lw::kRuleOnTimer},
        {1, 65535, 1, 2, tests + 2, 0, 500, 1000, 536, 0},
        {1, 0, 0, 0, tests + 4, 0, 3, 1535, 1, lw::kRuleDownlink | lw::kRuleOnCommand},
    };
    for (std::size_t k = 0; k < std::size(rules); ++k) {
        EXPECT_EQ(sliceOf(bank2, ruleList + static_cast<std::uint32_t>(k * 24), 24), rules[k].bytes())
            << "rule " << k;
    }
    EXPECT_EQ(sliceOf(bank2, tests, 4), (Bytes{0xA0, 0x0B, 'A', 'B'}));
}
