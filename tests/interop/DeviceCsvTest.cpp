// The Things Stack device CSV: reading, refusing, planning, export and round trip.
#include "interop/DeviceCsv.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANCheck.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::fixture;
using test::readFile;

// Each test first loads the default string table, so the texts the reader builds and the texts the
// tests build with langText and fillMessage come from the same table.
class DeviceCsv : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Strings(); }
};

// Parses a file from the interop fixtures. If parsing fails, it records a non-fatal failure that
// shows the reader's error and returns an empty vector, so the caller's size assertion stops the
// test instead of indexing an error result.
std::vector<DeviceCsvRow> readFixture(const char* name) {
    auto rows = readDeviceCsv(readFile(fixture(std::string("interop/") + name)));
    EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error());
    return rows.ok() ? *rows : std::vector<DeviceCsvRow>{};
}

TEST_F(DeviceCsv, OverTheAirDevicesAreReadWithHexUpperCased) {
    const auto rows = readFixture("tts_otaa.csv");
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].line, 2);
    // Hex fields come back upper-case, whatever case the file used.
    EXPECT_EQ(rows[0].devEui, "70B3D57ED0000001");
    EXPECT_EQ(rows[0].joinEui, "0000000000000000");
    EXPECT_EQ(rows[0].name, "Room sensor 1");
    EXPECT_EQ(rows[0].appKey, "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(rows[0].classC, false);
    EXPECT_EQ(rows[0].devAddr, std::nullopt); // no such column
    // A name that holds the separator and double quotes comes back whole, so quoted fields are
    // read as single values.
    EXPECT_EQ(rows[1].name, "Valve; \"south\"");
    EXPECT_EQ(rows[1].classC, true);
}

TEST_F(DeviceCsv, TheAliasAndTheSessionColumnsOfPersonalizedDevices) {
    const auto rows = readFixture("tts_abp.csv");
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].joinEui, "0000000000000000");
    EXPECT_EQ(rows[0].devAddr, "26011BDA");
    EXPECT_EQ(rows[0].appSKey, "0102030405060708090A0B0C0D0E0F10");
    EXPECT_EQ(rows[0].nwkSKey, "1112131415161718191A1B1C1D1E1F20");
    // Planning into an empty list and then applying the plan turns the row into a device entry.
    // The third argument true is the accepting mode; false refuses, as the end-node case further
    // down shows.
    DeviceList list;
    const DeviceImportPlan plan = planDeviceImport(list, rows, true);
    applyDeviceImport(list, plan);
    // A row with an address and session keys becomes a personalized device, and nwkSKey lands in
    // NetSessKey.
    EXPECT_EQ(list[0].ActMethod, kActMethodAbp);
    EXPECT_EQ(list[0].DevAdd, "26011BDA");
    EXPECT_EQ(list[0].NetSessKey, "1112131415161718191A1B1C1D1E1F20");
    // An empty optional from the checker means the imported entry passes the LoRaWAN checks.
    EXPECT_EQ(checkLoRaWANDevices(list, true), std::nullopt);
}

TEST_F(DeviceCsv, ABadRowRefusesTheWholeFileNamingItsLine) {
    const std::string header =
        "dev_eui;join_eui;app_key;dev_addr;app_s_key;f_nwk_s_int_key;supports_class_c\n";
    const std::string good = "0011223344556677;0000000000000000;00112233445566778899AABBCCDDEEFF;;;;\n";
    const struct {
        const char* name;
        std::string row;
        int text;
    } cases[] = {
        {"short EUI", "001122334455667;0000000000000000;;;;;\n", 5729},
        {"empty EUI", ";0000000000000000;;;;;\n", 5729},
        {"letter in join EUI", "1011223344556677;00000000000000G0;;;;;\n", 5730},
        {"empty join EUI", "1011223344556677;;;;;;\n", 5730},
        {"long app key", "1011223344556677;0000000000000000;00112233445566778899AABBCCDDEEFF0;;;;\n", 5731},
        {"bad network key", "1011223344556677;0000000000000000;;;;xyz;\n", 5732},
        {"bad session key", "1011223344556677;0000000000000000;;;0102;;\n", 5733},
        {"bad address", "1011223344556677;0000000000000000;;26011B;;;\n", 5734},
        {"extra field", "1011223344556677;0000000000000000;;;;;;extra\n", 5735},
        {"class word", "1011223344556677;0000000000000000;;;;;yes\n", 5747},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid row comes before the faulty one, yet the result is still an error rather than a
        // partial list: one bad row refuses the file.
        const auto rows = readDeviceCsv(header + good + c.row);
        ASSERT_FALSE(rows.ok());
        // Each case expects its own string-table text, filled with the line number 3.
        EXPECT_EQ(rows.error(), fillMessage(langText(c.text), {3}));
    }
    const auto twice = readDeviceCsv(header + good + good);
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error(), fillMessage(langText(5736), {3, 2}));
    // A header without a join_eui column is refused as a whole, with a text that carries no line
    // number.
    const auto noJoin = readDeviceCsv("dev_eui;name\n0011223344556677;x\n");
    ASSERT_FALSE(noJoin.ok());
    EXPECT_EQ(noJoin.error(), langText(5728));
}

TEST_F(DeviceCsv, AListedDeviceIsUpdatedNotDuplicated) {
    DeviceList list;
    // The EUI is stored lower-case here, while the file has it upper-case; matching it anyway is
    // what makes the first plan item an Update rather than an Add.
    list[0].DeviceEUI = "70b3d57ed0000001";
    list[0].JoinEUI = "0000000000000000";
    list[0].DeviceName = "Old name";
    list[0].ActMethod = std::string(kActMethodOtaa);
    list[0].AppKey = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
    list[0].DevAdd = "01020304";
    list[0].DiagTimeOut = "60000";
    list[0].UpLinkRules.push_back(TRuleLoRa{});
    list[0].UpLinkRules.back().Port = "10";
    list[0].UpLinkRules.back().StartBit = "0";
    list[0].UpLinkRules.back().NumBits = "1";
    list[0].UpLinkRules.back().PosBit = "0";
    const DeviceImportPlan plan = planDeviceImport(list, readFixture("tts_otaa.csv"), true);
    ASSERT_FALSE(plan.refused());
    ASSERT_EQ(plan.items.size(), 2U);
    EXPECT_EQ(plan.items[0].action, ImportAction::Update);
    EXPECT_EQ(plan.items[1].action, ImportAction::Add);
    applyDeviceImport(list, plan);
    // The update rewrites the stored EUI in the file's upper-case form.
    EXPECT_EQ(list[0].DeviceEUI, "70B3D57ED0000001");
    EXPECT_EQ(list[0].DeviceName, "Room sensor 1");
    EXPECT_EQ(list[0].AppKey, "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(list[0].DiagTimeOut, "60000"); // not in the file: kept
    // The file has no dev_addr column, so the stored address and uplink rules survive the update.
    EXPECT_EQ(list[0].DevAdd, "01020304");
    EXPECT_EQ(list[0].UpLinkRules.size(), 1U);
    EXPECT_EQ(list[1].DeviceEUI, "70B3D57ED0000002");
    // supports_class_c true becomes ClassLoRa "C".
    EXPECT_EQ(list[1].ClassLoRa, "C");
    EXPECT_EQ(list[1].ActMethod, kActMethodOtaa);
    EXPECT_EQ(list[1].DeviceName, "Valve; \"south\"");
    // Only two entries are filled; the file adds no third device.
    EXPECT_FALSE(list[2].isUsed());
    const auto failure = checkLoRaWANDevices(list, true);
    EXPECT_FALSE(failure.has_value()) << failure->text;

    // Planning the same file again finds no changes, so an import can be repeated without effect.
    const DeviceImportPlan again = planDeviceImport(list, readFixture("tts_otaa.csv"), true);
    EXPECT_TRUE(again.changes.empty());
}

TEST_F(DeviceCsv, NamesAreCutToTheirField) {
    const auto rows =
        readDeviceCsv("dev_eui;join_eui;name\n0011223344556677;0000000000000000;ABCDEFGHIJKLMNOPQRSTU\n");
    ASSERT_TRUE(rows.ok());
    // A 21-character name is cut to its first 16 characters rather than refused.
    EXPECT_EQ(rows->at(0).name, "ABCDEFGHIJKLMNOP");
}

TEST_F(DeviceCsv, MoreNewDevicesThanFreeEntriesImportNothing) {
    DeviceList list;
    for (int i = 0; i < DeviceList::size() - 1; ++i) {
        // Fills every entry but one with distinct EUIs of "F" plus the zero-padded index, for
        // example i = 7 gives "F000000000000007", so exactly one entry stays free.
        list[i].DeviceEUI = "F" + std::string(15 - std::to_string(i).size(), '0') + std::to_string(i);
    }
    std::string text = "dev_eui;join_eui\n";
    text += "0000000000000001;0000000000000000\n0000000000000002;0000000000000000\n";
    const DeviceImportPlan plan = planDeviceImport(list, *readDeviceCsv(text), true);
    ASSERT_TRUE(plan.refused());
    EXPECT_TRUE(plan.changes.empty());
    // Two new devices against one free entry: the plan refuses with the text filled with 1 and 2
    // and makes no changes at all.
    EXPECT_EQ(plan.refusal, fillMessage(langText(5737), {1, 2}));
    EXPECT_TRUE(planDeviceImport(DeviceList{}, {}, false).refused()); // end-node mode
}

TEST_F(DeviceCsv, ExportThenImportIsTheIdentity) {
    DeviceList list;
    // The two imports leave three devices, two from the first file and one from the second, as the
    // count at the end confirms.
    applyDeviceImport(list, planDeviceImport(list, readFixture("tts_otaa.csv"), true));
    applyDeviceImport(list, planDeviceImport(list, readFixture("tts_abp.csv"), true));
    // A leading blank, the separator and quotes in a description test that the export quotes
    // fields so they read back unchanged.
    list[0].Mnemonic = " leading blank; \"quoted\"";
    // One device is left with an empty class so that value must also survive the round trip.
    list[2].ClassLoRa = "";
    const std::string exported = deviceCsvText(list);
    // The header ends at the first carriage return, so the export ends its lines with CR LF, and
    // its columns come in this fixed order.
    EXPECT_EQ(
        exported.substr(0, exported.find('\r')),
        "dev_eui;join_eui;name;description;supports_class_c;app_key;dev_addr;app_s_key;f_nwk_s_int_key");

    const auto rows = readDeviceCsv(exported);
    ASSERT_TRUE(rows.ok()) << rows.error();
    const DeviceList before = list;
    const DeviceImportPlan plan = planDeviceImport(list, *rows, true);
    // Re-importing the export into the list it came from plans nothing and leaves the list equal
    // to its copy.
    EXPECT_TRUE(plan.changes.empty());
    applyDeviceImport(list, plan);
    EXPECT_EQ(list, before);

    // Into an empty list, the export of the import is the file itself.
    DeviceList fresh;
    applyDeviceImport(fresh, planDeviceImport(fresh, *rows, true));
    // The check is for byte-for-byte equality of the two exports, not just equal device lists.
    EXPECT_EQ(deviceCsvText(fresh), exported);
    EXPECT_EQ(usedDeviceCount(fresh), 3);
}

} // namespace
} // namespace fabricor
