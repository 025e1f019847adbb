// From the KNX window to the device's KNX rule table: rules typed into the table, OK writes
// "KNX_SetAccess.xml", the project is compiled and the entries of image 2 are decoded again.
#include "common/SharedState.h"
#include "compiler/Compiler.h"
#include "compiler/ImageBytes.h"
#include "compiler/KnxRuleTable.h"
#include "knx/KnxDocument.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "support/KnxRulesDriverQt.h"
#include "support/ProjectImages.h"
#include "support/ScopedProject.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <span>

using namespace fabricor;
using fabricor::test::compileAndWriteImages;
using fabricor::test::KnxRulesDriver;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::ScopedProject;
using fabricor::test::writeFile;

namespace {

namespace knx = layout::knx;

// A rule as the user types it (columns 1..18) and the entry the device must receive for it.
struct TypedRule {
    KnxRow cells;
    KnxRuleEntry expected;
};

KnxRow cells(std::array<std::string, kKnxFieldCount> fields) {
    KnxRow row;
    row.fields = std::move(fields);
    return row;
}

KnxRuleEntry entry(std::uint32_t pollTime, std::uint32_t timeOut, std::uint8_t priority, std::uint8_t length,
                   std::uint16_t flags, std::uint16_t apci, std::uint16_t source, std::uint16_t destination,
                   std::uint16_t position, float factor) {
    return {pollTime, timeOut, priority, length, flags, apci, source, destination, position, factor};
}

// Enable, Source, Destination, APCI, Priority, Format, Factor, Extended, ReTest, On Command,
// On Change, On Timer, Poll Time, Position, Bit Mode, Length, TimeOut, Mnemonic.
const TypedRule kGroupWrite{
    cells({"Y", "1.1.20", "1/2/3", "Write", "Low", "None", "", "N", "N", "N", "Y", "N", "", "0", "No", "2",
           "0", "temperature"}),
    entry(0, 0, 3, 2, knx::kFlagGroup | knx::kFlagOnChange, 0x80, 0x1114, 0x0A03, 0, 1.0F)};
const TypedRule kBitsToIndividual{
    cells({"Y", "15.15.255", "1.1.5", "500", "System", "Swap16", "0,5", "Y", "Y", "Y", "N", "Y", "2500", "10",
           "3", "255", "60000", "bits"}),
    entry(2500, 60000, 0, 255,
          knx::kFlagExtended | knx::kFlagReTest | knx::kFlagOnCommand | knx::kFlagBitMode | 0x1000, 500,
          0xFFFF, 0x1105, 83, 0.5F)};
// Invalid where only OK checks (a value a cell refuses as it is typed cannot be typed at all).
const TypedRule kDisabled{cells({"N", "1.1.1", "1/1/1", "Write", "Normal", "None", "1.5.2", "N", "N", "N",
                                 "N", "Y", "", "0", "No", "99", "", "off, invalid"}),
                          {}};
const TypedRule kLastByte{cells({"Y", "0.0.0", "31/7/255", "read", "Urgent", "Float16 to Int", "1.5", "N",
                                 "N", "N", "N", "N", "", "1499", "No", "1", "100000000", ""}),
                          entry(0, 100000000, 2, 1, knx::kFlagGroup | 0x7000, 0, 0, 0xFFFF, 1499, 1.5F)};
const TypedRule kPlainGroupOnTimer{cells({"Y", "1.1.2", "100", "42", "Normal", "Swap All", "", "N", "N", "N",
                                          "Y", "Y", "1", "0", "7", "1", "0", "timer"}),
                                   entry(1, 0, 1, 1,
                                         knx::kFlagGroup | knx::kFlagOnChange | knx::kFlagBitMode | 0x3000,
                                         42, 0x1102, 100, 7, 1.0F)};

class KnxToImage : public ::testing::Test {
protected:
    // Types a rule into a row as the user does: texts through the cell editors, check boxes by
    // their checked state.
    void typeRule(int row, const KnxRow& rule) {
        for (int c = 1; c <= kKnxFieldCount; ++c) {
            if (isKnxCheckColumn(c) || !rule[c].empty() || !rules.cell(row, c).empty()) {
                ASSERT_TRUE(rules.typeCell(row, c, qtext(rule[c]))) << c;
            }
        }
    }

    void pressOk() {
        rules.press("Btn_OK");
        ASSERT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();
        ASSERT_EQ(window.result(), QDialog::Accepted);
    }

    // Compiles the project folder and writes its images; the images as read back from "bin".
    Images compileAndWrite(char separator) {
        CompileOptions options;
        options.decimalSeparator = separator;
        return compileAndWriteImages(project.path(), options);
    }

    static KnxRuleEntry entryAt(const Bytes& bank2, std::size_t index) {
        return readKnxEntry(bank2, layout::kKnxTableOffset + index * layout::kKnxRuleSize);
    }

    ScopedProject project;
    ScopedDialogs boxes;
    KnxRulesWindow window;
    KnxRulesDriver rules{window};
};

class KnxWindowToImage : public KnxToImage, public ::testing::WithParamInterface<char> {};

} // namespace

// Whatever separator the user's settings give, window and compiler agree on the factors.
TEST_P(KnxWindowToImage, TypedRulesArriveAsTheirTableEntries) {
    window.setDecimalSeparator(GetParam());
    window.show();
    // Row 3 is disabled (and invalid), row 4 stays empty: neither leaves a gap in the table.
    const std::vector<std::pair<int, const TypedRule*>> typed = {{1, &kGroupWrite},
                                                                 {2, &kBitsToIndividual},
                                                                 {3, &kDisabled},
                                                                 {5, &kLastByte},
                                                                 {6, &kPlainGroupOnTimer}};
    for (const auto& [row, rule] : typed) {
        typeRule(row, rule->cells);
    }
    pressOk();

    // Every used row is written with all 18 attributes in column order, exactly as typed.
    pugi::xml_document written;
    ASSERT_TRUE(written.load_file(shared().File_KNX_SetAccess.c_str()));
    std::vector<KnxRow> rows;
    for (pugi::xml_node row : written.first_child().child("KNX_in_Write").children()) {
        KnxRow values;
        int c = 1;
        for (pugi::xml_attribute attribute : row.attributes()) {
            ASSERT_LE(c, kKnxFieldCount);
            EXPECT_STREQ(attribute.name(), kKnxAttributes[static_cast<std::size_t>(c - 1)]);
            values[c++] = attribute.value();
        }
        EXPECT_EQ(c, kKnxFieldCount + 1);
        rows.push_back(values);
    }
    ASSERT_EQ(rows.size(), typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        EXPECT_EQ(rows[i], typed[i].second->cells) << "document row " << i + 1;
    }

    const Images images = compileAndWrite(GetParam());
    ASSERT_EQ(images.bank1.size(), layout::kBlockSize);
    ASSERT_GE(images.bank2.size(), layout::kKnxTableSize);
    const std::vector<const TypedRule*> compiled = {&kGroupWrite, &kBitsToIndividual, &kLastByte,
                                                    &kPlainGroupOnTimer};
    EXPECT_EQ(load32(images.bank1, layout::block::kKNX_Rule_Count), compiled.size());
    for (std::size_t i = 0; i < compiled.size(); ++i) {
        const KnxRuleEntry got = entryAt(images.bank2, i);
        const KnxRuleEntry& want = compiled[i]->expected;
        SCOPED_TRACE("entry " + std::to_string(i) + " (" + compiled[i]->cells[kKnxMnemonic] + ")");
        EXPECT_EQ(got.Poll_Time, want.Poll_Time);
        EXPECT_EQ(got.TimeOut, want.TimeOut);
        EXPECT_EQ(got.Priority, want.Priority);
        EXPECT_EQ(got.Length, want.Length);
        EXPECT_EQ(got.Flags, want.Flags) << std::hex << got.Flags << " != " << want.Flags;
        EXPECT_EQ(got.APCI, want.APCI);
        EXPECT_EQ(got.Source_Address, want.Source_Address);
        EXPECT_EQ(got.Destination_Address, want.Destination_Address);
        EXPECT_EQ(got.Position, want.Position);
        EXPECT_EQ(got.Multiplication_Factor, want.Multiplication_Factor);
    }
    // The next entry is unused: twenty zero bytes and the factor 1.0.
    const std::vector<std::uint8_t> unused(
        images.bank2.begin() + static_cast<std::ptrdiff_t>(compiled.size() * 24),
        images.bank2.begin() + static_cast<std::ptrdiff_t>(compiled.size() * 24 + 24));
    std::vector<std::uint8_t> expectedUnused(24, 0);
    expectedUnused[22] = 0x80;
    expectedUnused[23] = 0x3F;
    EXPECT_EQ(unused, expectedUnused);
}

INSTANTIATE_TEST_SUITE_P(Separators, KnxWindowToImage, ::testing::Values(',', '.'),
                         [](const auto& info) { return std::string(info.param == ',' ? "comma" : "point"); });

namespace {

using KnxOlderDocument = KnxToImage;

// A row as an older version wrote it: without "Priority", "Format", "On_Command", "On_Timer",
// "TimeOut" (and "Enable").
std::string olderRow(const std::string& attributes) {
    return "<row " + attributes +
           " MultiplicationFactor=\"\" Extended=\"N\" ReTest=\"N\" On_Change=\"Y\" "
           "Poll_Time=\"\" Bit_Mode=\"No\" Length=\"2\" Mnemonic=\"old\"/>";
}

} // namespace

// The compiler requires "Priority"; the window reads a missing one as "Normal" and always writes it,
// so opening and confirming an older document makes it compile, to the same entries the compiler's
// own defaults give.
TEST_F(KnxOlderDocument, OpenedAndConfirmedInTheWindowItCompilesWithoutLoss) {
    const std::string rows[] = {
        olderRow("Source_Address=\"1.1.20\" Destination_Address=\"1/2/3\" APCI=\"Write\" Position=\"10\""),
        olderRow("Source_Address=\"1.1.21\" Destination_Address=\"1.1.7\" APCI=\"Read\" Position=\"12\""),
    };
    const auto document = [&](const std::string& extra) {
        std::string text = "<BACnet_to_KNX><KNX_in_Write>";
        for (const std::string& row : rows) {
            text += extra.empty() ? row : row.substr(0, 5) + extra + " " + row.substr(5);
        }
        return text + "</KNX_in_Write></BACnet_to_KNX><!--SW_VERSION = 1.001-->";
    };
    writeFile(shared().File_KNX_SetAccess, document(""));
    const auto before = compileProjectFolder(project.path(), {});
    ASSERT_FALSE(before.ok());
    EXPECT_NE(before.error().find("row 1"), std::string::npos) << before.error();
    EXPECT_NE(before.error().find("\"Priority\""), std::string::npos) << before.error();

    window.show();
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();
    EXPECT_EQ(rules.cell(1, kKnxPriority), "Normal");
    pressOk();
    const std::string saved = readFile(shared().File_KNX_SetAccess);
    const auto reread = readKnxDocument(shared().File_KNX_SetAccess);
    ASSERT_EQ(reread.data.size(), 2u);
    EXPECT_EQ(reread.data[0][kKnxPriority], "Normal");
    EXPECT_NE(saved.find("Priority=\"Normal\""), std::string::npos);

    const Images afterWindow = compileAndWrite(',');
    ASSERT_FALSE(afterWindow.bank2.empty());
    // The reference: the older document with only the priority added, compiled directly.
    writeFile(shared().File_KNX_SetAccess, document("Priority=\"Normal\""));
    const auto reference = compileProjectFolder(project.path(), {});
    ASSERT_TRUE(reference.ok()) << reference.error();
    EXPECT_EQ(afterWindow.bank1, reference.value().bank1);
    EXPECT_TRUE(afterWindow.bank2 == reference.value().bank2) << "the window changed a compiled value";
    EXPECT_EQ(entryAt(afterWindow.bank2, 0).Priority, 1);
    EXPECT_EQ(entryAt(afterWindow.bank2, 1).Destination_Address, 0x1107);
    EXPECT_EQ(load32(afterWindow.bank1, layout::block::kKNX_Rule_Count), 2u);
}
