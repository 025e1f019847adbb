/*
 * Checks how the compiler turns rows of the KNX document into the rule table. Each enabled row
 * becomes one 24-byte entry in image 2, packed from offset 0 in document order, and image 1 holds
 * the entry count. Helpers build a project holding only a KNX document, compile it, and read back
 * either raw bytes through slice or a decoded entry through readKnxEntry. The tests trace each
 * attribute text to its field and check the fallbacks for blank or unreadable text. They also
 * check the located errors, with their text index and numbers, for a missing attribute, a length
 * that does not fit and an overfull table.
 */
#include "CompilerTestSupport.h"
#include "compiler/KnxRuleTable.h"
#include "compiler/Layout.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::Attributes;
using test::compileOk;
using test::Doc;
using test::knxRow;
using test::knxXml;
using test::Project;
using test::slice;

// Wraps the given rows in KNX XML and sets it as the project's only document, so every other table
// is compiled as if the project were empty.
Project knxProject(const std::vector<Attributes>& rows) {
    Project p;
    p.knx = Doc(knxXml(rows));
    return p;
}

// Compiles a one-row project with the chosen decimal separator and decodes entry 0. The size check
// returns a default entry instead of reading past a too-short image 2, after the count check has
// already reported the failure.
KnxRuleEntry compileOne(const Attributes& row, char separator = ',') {
    CompileOptions options;
    options.decimalSeparator = separator;
    const Images images = compileOk(knxProject({row}), options);
    EXPECT_EQ(load32(images.bank1, layout::block::kKNX_Rule_Count), 1U);
    return images.bank2.size() >= layout::kKnxRuleSize ? readKnxEntry(images.bank2, 0) : KnxRuleEntry{};
}

// Every unused entry is zero except the factor, whose four bytes 00 00 80 3F are 1.0 as a
// little-endian float, so an empty slot still carries a factor of one.
const Bytes kUnusedEntry = {0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F};

TEST(KnxTable, OneRowGivesExactlyItsTwentyFourBytes) {
    const Images images = compileOk(knxProject({knxRow({{"Source_Address", "1.1.20"},
                                                        {"Destination_Address", "1/2/3"},
                                                        {"APCI", "500"},
                                                        {"Priority", "Urgent"},
                                                        {"Format", "Swap32"},
                                                        {"MultiplicationFactor", "0,5"},
                                                        {"Extended", "Y"},
                                                        {"ReTest", "Y"},
                                                        {"On_Command", "Y"},
                                                        {"On_Change", "Y"},
                                                        {"On_Timer", "Y"},
                                                        {"Poll_Time", "70000"},
                                                        {"Position", "10"},
                                                        {"Bit_Mode", "3"},
                                                        {"Length", "12"},
                                                        {"TimeOut", "305419896"}})}));
    // Fields are little-endian in this order: Poll_Time, TimeOut, Priority, Length, Flags, APCI,
    // source, destination, Position and the float factor. Poll_Time 70000 is 0x00011170. The flags
    // 0x207B combine 0x01, 0x02, 0x08, 0x10, 0x20 and bit mode 0x40 with Swap32 0x2000. The source
    // 1.1.20 is 1<<12 | 1<<8 | 20 = 0x1114.
    const Bytes expected = {
        0x70, 0x11, 0x01, 0x00, // Poll_Time 70000
        0x78, 0x56, 0x34, 0x12, // TimeOut 0x12345678
        0x02,                   // Priority urgent
        12,                     // Length
        0x7B, 0x20,             // Flags: change, retest, command, extended, group, bit mode | SWAP32
        0xF4, 0x01,             // APCI 500
        0x14, 0x11,             // 1.1.20
        0x03, 0x0A,             // 1/2/3
        83,   0x00,             // 10*8 + 3
        0x00, 0x00, 0x00, 0x3F, // 0.5
    };
    EXPECT_EQ(slice(images.bank2, 0, 24), expected);
    // The slot after the only row and the last of the 1024 slots, at 1023 * 24, both stay unused,
    // so the table is written out in full.
    EXPECT_EQ(slice(images.bank2, 24, 24), kUnusedEntry);
    EXPECT_EQ(slice(images.bank2, 1023 * 24, 24), kUnusedEntry);
    EXPECT_EQ(load32(images.bank1, layout::block::kKNX_Rule_Count), 1U);
    // With only KNX rows, the other count in image 1 stays zero.
    EXPECT_EQ(load32(images.bank1, layout::block::kCount1C4), 0U);
}

// Without a KNX document the whole table of kKnxRuleCount entries is still written, each one
// unused, and the count is zero.
TEST(KnxTable, MissingDocumentGivesTheFullTableOfUnusedEntries) {
    const Images images = compileOk(Project{});
    ASSERT_GE(images.bank2.size(), layout::kKnxTableSize);
    for (std::size_t i = 0; i < layout::kKnxRuleCount; ++i) {
        ASSERT_EQ(slice(images.bank2, i * 24, 24), kUnusedEntry) << "entry " << i;
    }
    EXPECT_EQ(load32(images.bank1, layout::block::kKNX_Rule_Count), 0U);
}

// One destination text, the 16-bit value it should encode, and whether the group flag should be
// set.
struct AddressCase {
    const char* text;
    std::uint16_t value;
    bool group;
};

TEST(KnxTable, DestinationAddressEncodings) {
    // Group texts pack main<<11 | middle<<8 | sub, and two-part texts pack main<<11 | rest, each
    // part masked to its width. So 1/2049 keeps 2049 & 0x7FF = 1, giving 0x0801, and 33/9/256
    // keeps 1, 1 and 0, giving 0x0900. Dotted texts are individual addresses area<<12 | line<<8 |
    // device with the group flag clear, so 17.16.256 gives 0x1000. A plain number is taken as is,
    // spaces around parts are ignored, and unreadable text gives 0 but keeps the group flag.
    const AddressCase cases[] = {
        {"1/2/3", 0x0A03, true},      {"1/2", 0x0802, true},        {"31/7/255", 0xFFFF, true},
        {"1.1.5", 0x1105, false},     {"100", 100, true},           {" 1 / 2 / 3 ", 0x0A03, true},
        {"0/2047", 0x07FF, true},     {"1/2049", 0x0801, true},     {"33/9/256", 0x0900, true},
        {"15.15.255", 0xFFFF, false}, {"17.16.256", 0x1000, false}, {"1.2", 0x1200, false},
        {"x/y/z", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const KnxRuleEntry e = compileOne(knxRow({{"Destination_Address", c.text}}));
        EXPECT_EQ(e.Destination_Address, c.value);
        EXPECT_EQ((e.Flags & layout::knx::kFlagGroup) != 0, c.group);
    }
}

TEST(KnxTable, SourceAddressEncodings) {
    // Source addresses use the dotted packing. A plain number such as 4660 is stored as is,
    // 0x1234, and empty text gives 0.
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"1.1.20", 0x1114}, {"15.15.255", 0xFFFF}, {"4660", 0x1234}, {" 1 . 1 . 20 ", 0x1114}, {"", 0}};
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(compileOne(knxRow({{"Source_Address", text}})).Source_Address, value);
    }
}

// A numeric Bit_Mode turns Position into a bit position, 10 * 8 + 3 = 83, and sets the bit-mode
// flag. No, in each of these casings, leaves the byte position and clears the flag.
TEST(KnxTable, BitModeMovesThePositionToBits) {
    const KnxRuleEntry bits = compileOne(knxRow({{"Bit_Mode", "3"}, {"Position", "10"}}));
    EXPECT_EQ(bits.Position, 83);
    EXPECT_TRUE(bits.Flags & layout::knx::kFlagBitMode);
    for (const char* no : {"No", "NO", "no"}) {
        const KnxRuleEntry bytes = compileOne(knxRow({{"Bit_Mode", no}, {"Position", "10"}}));
        EXPECT_EQ(bytes.Position, 10) << no;
        EXPECT_FALSE(bytes.Flags & layout::knx::kFlagBitMode) << no;
    }
}

TEST(KnxTable, FactorIsReadWithEitherSeparator) {
    // Both ',' and '.' are read as the decimal mark whichever separator the options name, and
    // surrounding spaces are ignored.
    for (const char separator : {',', '.'}) {
        for (const char* text : {"0,5", "0.5", " 0.5 "}) {
            SCOPED_TRACE(std::string(text) + " with separator " + separator);
            const KnxRuleEntry e = compileOne(knxRow({{"MultiplicationFactor", text}}), separator);
            EXPECT_EQ(e.Multiplication_Factor, 0.5F);
        }
        // Blank, non-numeric and mixed-separator texts such as 1,000.5 all fall back to a factor
        // of 1.0.
        for (const char* text : {"", "   ", "abc", "1,000.5"}) {
            SCOPED_TRACE(std::string("'") + text + "' gives 1.0");
            EXPECT_EQ(compileOne(knxRow({{"MultiplicationFactor", text}}), separator).Multiplication_Factor,
                      1.0F);
        }
    }
    // The second knxRow argument drops attributes; a missing factor also gives 1.0.
    EXPECT_EQ(compileOne(knxRow({}, {"MultiplicationFactor"})).Multiplication_Factor, 1.0F);
}

TEST(KnxTable, ApciPriorityAndFormatTexts) {
    // APCI names map to their codes, a number is stored as is, and other text gives 0.
    const std::pair<const char*, std::uint16_t> apci[] = {
        {"Write", 0x80}, {"read", 0}, {"500", 500}, {"abc", 0}};
    for (const auto& [text, value] : apci) {
        EXPECT_EQ(compileOne(knxRow({{"APCI", text}})).APCI, value) << text;
    }
    // Unknown priority text falls back to Normal, 1.
    const std::pair<const char*, std::uint8_t> priority[] = {
        {"System", 0}, {"Normal", 1}, {"Urgent", 2}, {"Low", 3}, {"whatever", 1}};
    for (const auto& [text, value] : priority) {
        EXPECT_EQ(compileOne(knxRow({{"Priority", text}})).Priority, value) << text;
    }
    // The format sits in the top four bits of Flags, and unknown text leaves them zero.
    const std::pair<const char*, std::uint16_t> format[] = {
        {"Swap32", 0x2000}, {"SWAP16", 0x1000}, {"Float16 to Int * 100", 0x9000}, {"None", 0}, {"bogus", 0}};
    for (const auto& [text, value] : format) {
        EXPECT_EQ(compileOne(knxRow({{"Format", text}})).Flags & 0xF000, value) << text;
    }
    // With no Format, the only flag left is the group bit from the row's default group
    // destination.
    EXPECT_EQ(compileOne(knxRow({}, {"Format"})).Flags, layout::knx::kFlagGroup);
}

TEST(KnxTable, FlagsAndTimer) {
    // Attribute changes, attributes to drop, and the expected Flags and Poll_Time.
    struct Case {
        std::map<std::string, std::string> changes;
        std::vector<std::string> drop;
        std::uint16_t flags;
        std::uint32_t poll;
    };
    // The individual destination 1.1.1 clears the group bit, so each flag shows alone: change
    // 0x01, retest 0x02, command 0x08, extended 0x10. On_Timer sets no flag and only decides
    // Poll_Time. Poll_Time is the given value when On_Timer is Y or y, 1000 when the time is
    // blank, and 0 when the timer is off or either attribute is absent.
    const Case cases[] = {
        {{{"Destination_Address", "1.1.1"}}, {}, 0x0000, 0},
        {{{"Destination_Address", "1.1.1"}, {"On_Change", "Y"}}, {}, 0x0001, 0},
        {{{"Destination_Address", "1.1.1"}, {"ReTest", "y"}}, {}, 0x0002, 0},
        {{{"Destination_Address", "1.1.1"}, {"On_Command", "Y"}}, {}, 0x0008, 0},
        {{{"Destination_Address", "1.1.1"}, {"On_Command", "Y"}}, {"On_Command"}, 0x0000, 0},
        {{{"Destination_Address", "1.1.1"}, {"Extended", "Y"}}, {}, 0x0010, 0},
        {{{"On_Timer", "N"}, {"Poll_Time", "500"}}, {}, 0x0020, 0},
        {{{"On_Timer", "Y"}, {"Poll_Time", "500"}}, {}, 0x0020, 500},
        {{{"On_Timer", "y"}, {"Poll_Time", ""}}, {}, 0x0020, 1000},
        {{{"On_Timer", "Y"}}, {"Poll_Time"}, 0x0020, 0},
        {{{"Poll_Time", "500"}}, {"On_Timer"}, 0x0020, 0},
    };
    for (const auto& c : cases) {
        const KnxRuleEntry e = compileOne(knxRow(c.changes, c.drop));
        EXPECT_EQ(e.Flags, c.flags);
        EXPECT_EQ(e.Poll_Time, c.poll);
    }
}

TEST(KnxTable, LengthAndTimeOut) {
    // Length takes the full byte, 255, and blank text gives 1. TimeOut keeps large numbers and
    // falls back to 0 for text or absence.
    EXPECT_EQ(compileOne(knxRow({{"Length", "255"}})).Length, 255);
    EXPECT_EQ(compileOne(knxRow({{"Length", ""}})).Length, 1);
    EXPECT_EQ(compileOne(knxRow({{"TimeOut", "100000000"}})).TimeOut, 100000000U);
    EXPECT_EQ(compileOne(knxRow({{"TimeOut", "x"}})).TimeOut, 0U);
    EXPECT_EQ(compileOne(knxRow({}, {"TimeOut"})).TimeOut, 0U);
}

TEST(KnxTable, LengthThatDoesNotFitItsByteIsRefused) {
    // Lengths above 255 or below zero stop the compile. The message names the document, the
    // 1-based row and the attribute, and the failure carries text index 85 with the row number 2.
    for (const char* length : {"256", "2040", "-1"}) {
        auto rows = std::vector<Attributes>{knxRow(), knxRow({{"Length", length}})};
        const auto result = Compile_Project(knxProject(rows).documents(), {});
        ASSERT_FALSE(result.ok()) << length;
        EXPECT_NE(result.error().find("KNX_SetAccess.xml, row 2"), std::string::npos) << result.error();
        EXPECT_NE(result.error().find("\"Length\""), std::string::npos) << result.error();
        EXPECT_EQ(result.failure().textIndex, 85);
        EXPECT_EQ(result.failure().numbers, std::vector<long long>{2});
    }
    // A missing attribute has no entry of its own: the located message says it.
    const auto missing = Compile_Project(knxProject({knxRow({}, {"Length"})}).documents(), {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure().textIndex, -1);
}

// Enable is trimmed and compared without case, so only the Y and y rows and the row with no Enable
// are packed; N, blank and YES are skipped. The three packed rows take slots 0, 24 and 48 with
// 1/0/1, 1/0/3 and 1/0/6, each encoded as 0x0800 plus the sub group.
TEST(KnxTable, EnabledRowsArePackedInDocumentOrder) {
    auto row = [](const char* enable, const char* destination) {
        return knxRow({{"Enable", enable}, {"Destination_Address", destination}});
    };
    std::vector<Attributes> rows = {row("Y", "1/0/1"), row("N", "1/0/2"), row(" y ", "1/0/3"),
                                    row("", "1/0/4"), row("YES", "1/0/5")};
    rows.push_back(knxRow({{"Destination_Address", "1/0/6"}}, {"Enable"})); // no Enable: enabled
    const Images images = compileOk(knxProject(rows));
    EXPECT_EQ(load32(images.bank1, layout::block::kKNX_Rule_Count), 3U);
    EXPECT_EQ(readKnxEntry(images.bank2, 0).Destination_Address, 0x0801);
    EXPECT_EQ(readKnxEntry(images.bank2, 24).Destination_Address, 0x0803);
    EXPECT_EQ(readKnxEntry(images.bank2, 48).Destination_Address, 0x0806);
    EXPECT_EQ(slice(images.bank2, 72, 24), kUnusedEntry);
}

TEST(KnxTable, TableHolds1024EnabledRowsAndRefusesMore) {
    std::vector<Attributes> rows;
    // Builds 1024 enabled rows with eleven disabled rows mixed in at i = 0, 100, ..., 1000; only
    // the enabled ones are counted.
    for (int i = 0; i < 1024; ++i) {
        rows.push_back(knxRow({{"Position", std::to_string(i)}}));
        if (i % 100 == 0) {
            rows.push_back(knxRow({{"Enable", "N"}})); // disabled rows take no entry
        }
    }
    const Images full = compileOk(knxProject(rows));
    EXPECT_EQ(load32(full.bank1, layout::block::kKNX_Rule_Count), 1024U);
    EXPECT_EQ(readKnxEntry(full.bank2, 1023 * 24).Position, 1023);
    // The LoRaWAN header's end field equals the empty-project value 0x885A4. That is 0x80000 plus
    // the KNX table, a 36-byte header and 100 device records of 96 bytes, so a full KNX table
    // moves nothing after it.
    EXPECT_EQ(load32(full.bank2, layout::kLoRaWANOffset + 16), 0x80000U + layout::kKnxTableSize + 36 + 9600);

    // One more enabled row, the 1025th, is refused. The error names that last row and the limit
    // 1024, with text index 83.
    rows.push_back(knxRow());
    const auto refused = Compile_Project(knxProject(rows).documents(), {});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("KNX_SetAccess.xml, row " + std::to_string(rows.size())),
              std::string::npos)
        << refused.error();
    EXPECT_NE(refused.error().find("1024"), std::string::npos) << refused.error();
    EXPECT_EQ(refused.failure().textIndex, 83);
    EXPECT_EQ(refused.failure().numbers, std::vector<long long>{1024});
}

TEST(KnxTable, MissingRequiredAttributeNamesDocumentRowAndAttribute) {
    // Each required attribute is dropped from row 2, which is disabled, and from row 3. The exact
    // error names row 3 only, so a disabled row's attributes are not checked.
    for (const char* name : {"APCI", "Priority", "Extended", "Destination_Address", "ReTest",
                             "Source_Address", "On_Change", "Bit_Mode", "Position", "Length"}) {
        const auto result = Compile_Project(
            knxProject({knxRow(), knxRow({{"Enable", "N"}}, {name}), knxRow({}, {name})}).documents(), {});
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error(),
                  std::string("KNX_SetAccess.xml, row 3: attribute \"") + name + "\" is missing");
    }
    // A disabled row is never read further, and the guarded attributes have their fallbacks.
    EXPECT_TRUE(
        Compile_Project(knxProject({knxRow({}, {"Enable", "On_Command", "On_Timer", "Poll_Time", "Format",
                                                "MultiplicationFactor", "TimeOut", "Mnemonic"})})
                            .documents(),
                        {})
            .ok());
}

// The root element's name is not checked; rows are read from KNX_in_Write, and an empty one gives
// a count of zero.
TEST(KnxTable, AnyRootNameAndNoRows) {
    Project p;
    p.knx = Doc("<Other><KNX_in_Write/></Other>");
    EXPECT_EQ(load32(compileOk(p).bank1, layout::block::kKNX_Rule_Count), 0U);
    // A row giving just the required attributes compiles, and Bit_Mode No keeps Position 4 as a
    // byte position.
    p.knx = Doc("<Other><KNX_in_Write><row Source_Address='1.1.1' Destination_Address='1/1/1' APCI='Read' "
                "Priority='Low' Extended='N' ReTest='N' On_Change='N' Position='4' Bit_Mode='No' Length='2'/>"
                "</KNX_in_Write></Other>");
    const Images images = compileOk(p);
    EXPECT_EQ(load32(images.bank1, layout::block::kKNX_Rule_Count), 1U);
    EXPECT_EQ(readKnxEntry(images.bank2, 0).Position, 4);
}

} // namespace
} // namespace fabricor
