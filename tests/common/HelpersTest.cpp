// Shared helpers: address splitting, KNX address checks and codes, decimal conversion, document paths.
#include "common/Helpers.h"
#include "common/SharedState.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <filesystem>
#include <limits>

namespace fabricor {
namespace {

// Each case gives the text, whether it must be accepted and the four parts expected. The cases
// show the rules: blanks around each part are dropped, each part must be plain decimal from 0 to
// 255, and a sign, hex prefix or empty part is refused. The text is cut at the first three dots,
// so "192.168.2.5.7" keeps "5.7" as part four.
TEST(Helpers, SplitIpAddress) {
    struct Case {
        const char* text;
        bool ok;
        // Cases written with {} leave all four pointers null, which means their parts are not
        // compared.
        std::array<const char*, 4> parts;
    };
    // Rejected texts with three dots still come back split, as the cases with an out-of-range part
    // show: "256" and "-1" are returned as read.
    const Case cases[] = {
        {"192.168.2.205", true, {"192", "168", "2", "205"}},
        {"  192.168.2.205 \t", true, {"192", "168", "2", "205"}},
        {"192 . 168 .2. 205", true, {"192", "168", "2", "205"}},
        {"0.0.0.0", true, {"0", "0", "0", "0"}},
        {"255.255.255.255", true, {"255", "255", "255", "255"}},
        {"192.168.2.256", false, {"192", "168", "2", "256"}},
        {"192.168.2.5.7", false, {"192", "168", "2", "5.7"}}, // further dots stay in part 4
        {"a.b.c.d", false, {"a", "b", "c", "d"}},
        {"192.168.-1.5", false, {"192", "168", "-1", "5"}},
        {"192.168..5", false, {"192", "168", "", "5"}},
        {"+1.2.3.4", false, {"+1", "2", "3", "4"}},
        {"0x10.2.3.4", false, {"0x10", "2", "3", "4"}},
        {"192.168.2", false, {}},
        {"192", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        const SplitAddress result = Split_IP_Address(c.text);
        EXPECT_EQ(result.ok, c.ok) << '"' << c.text << '"';
        // Only the first pointer is tested, because a case lists either all four parts or none.
        if (c.parts[0] != nullptr) {
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(result.parts[i], c.parts[i]) << '"' << c.text << "\" part " << i + 1;
            }
        }
    }
}

TEST(Helpers, ModelProtocols) {
    // The model reports exactly one protocol, KNX, with an empty second name.
    const ModelProtocols protocols = Get_Model_Protocols();
    EXPECT_EQ(protocols.count, 1);
    EXPECT_EQ(protocols.first, "KNX");
    EXPECT_EQ(protocols.second, "");
}

// Check_KNX_Address with group false returns 0 for a valid individual address and 1 otherwise. One
// valid form is area.line.device, with ranges 0..15, 0..15 and 0..255; for example, "15.15.255" is
// the top of each range and "16.1.1" breaks the first. The other valid form is a bare number from
// 1 to 65535. allowZero admits only "0.0.0"; a bare "0" stays invalid even with allowZero set.
TEST(Helpers, KnxIndividualAddress) {
    struct Case {
        const char* text;
        bool allowZero;
        int expected; // 0 valid, 1 invalid
    };
    const Case cases[] = {
        {"1.1.20", false, 0},  {"15.15.255", false, 0}, {" 1 . 1 . 20 ", false, 0},
        {"16.1.1", true, 1},   {"1.16.1", true, 1},     {"1.1.256", true, 1},
        {"0.0.0", true, 0},    {"0.0.0", false, 1},     {"0.0.1", false, 0},
        {"4660", false, 0},    {"65535", false, 0},     {"65536", false, 1},
        {"0", true, 1},        {"1/2/3", true, 1},      {"1.1.20/3", true, 1},
        {"1.1", true, 1}, // two dotted parts are refused
        {"1.1.20.3", true, 1}, {"1..20", true, 1},      {"a.b.c", true, 1},
        {"-1.1.1", true, 1},   {"", true, 1},           {"  ", true, 1},
        {"x", true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check_KNX_Address(c.text, false, c.allowZero), c.expected)
            << '"' << c.text << "\" allowZero " << c.allowZero;
    }
}

// Group addresses come in three forms. Three levels allow 0..31 / 0..7 / 0..255, two levels allow
// 0..31 / 0..2047, and a bare number allows 1..65535. An address that is all zeros is refused in
// every form, and so is a text with dots or a wrong number of slashes.
TEST(Helpers, KnxGroupAddress) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"1/2/3", 0},   {"31/7/255", 0}, {"0/0/1", 0},       {"0/0/0", 1},  {"32/0/1", 1}, {"1/8/1", 1},
        {"1/2/256", 1}, {"0/1", 0},      {"31/2047", 0},     {"1/2048", 1}, {"0/0", 1},    {"32/1", 1},
        {"4660", 0},    {"65535", 0},    {"65536", 1},       {"0", 1},      {"1.2.3", 1},  {"1/2/3/4", 1},
        {"1//3", 1},    {"/", 1},        {" 1 / 2 / 3 ", 0}, {"a/b", 1},    {"", 1},
    };
    for (const auto& c : cases) {
        // Both calls must give the same result whatever allowZero says.
        EXPECT_EQ(Check_KNX_Address(c.text, true, true), c.expected) << '"' << c.text << '"';
        // The allow-zero flag belongs to individual addresses only.
        EXPECT_EQ(Check_KNX_Address(c.text, true, false), c.expected) << '"' << c.text << '"';
    }
}

// The check names what is wrong: the first part out of range with its range, in the form the text
// was read in, or the fault that comes before the parts.
TEST(Helpers, KnxAddressFaultNamesThePart) {
    using F = KnxAddressFault;
    using Form = KnxAddressForm;
    // Defaults fill the fields a case does not need: Number form, part 0 and a 0..0 range. The
    // range and part are compared only for OutOfRange.
    struct Case {
        const char* text;
        bool group;
        F fault;
        Form form = Form::Number;
        int part = 0;
        long long low = 0;
        long long high = 0;
    };
    // The reported part is the first one that fails, counted from 0. An empty or non-numeric part,
    // as in "1//3" or " 1 / x / 3 ", counts as out of range. A dot in a group address, or a slash
    // in an individual address, gives WrongSeparator before any part is read.
    const Case cases[] = {
        // Group addresses: three levels, two levels, one number.
        {"1/2/3", true, F::None, Form::ThreeLevel},
        {"5/9/1", true, F::OutOfRange, Form::ThreeLevel, 1, 0, 7},
        {"32/0/1", true, F::OutOfRange, Form::ThreeLevel, 0, 0, 31},
        {"1/2/256", true, F::OutOfRange, Form::ThreeLevel, 2, 0, 255},
        {"32/9/999", true, F::OutOfRange, Form::ThreeLevel, 0, 0, 31}, // the first part at fault
        {"1//3", true, F::OutOfRange, Form::ThreeLevel, 1, 0, 7},
        {" 1 / x / 3 ", true, F::OutOfRange, Form::ThreeLevel, 1, 0, 7},
        {"0/0/0", true, F::AllZero, Form::ThreeLevel},
        {"31/2047", true, F::None, Form::TwoLevel},
        {"1/2048", true, F::OutOfRange, Form::TwoLevel, 1, 0, 2047},
        {"-1/5", true, F::OutOfRange, Form::TwoLevel, 0, 0, 31},
        {"0/0", true, F::AllZero, Form::TwoLevel},
        {"65535", true, F::None, Form::Number},
        {"65536", true, F::OutOfRange, Form::Number, 0, 1, 65535},
        {"0", true, F::OutOfRange, Form::Number, 0, 1, 65535},
        {"1/2/3/4", true, F::PartCount, Form::ThreeLevel},
        {"1.2.3", true, F::WrongSeparator, Form::Number},
        {"   ", true, F::Empty, Form::Number},
        // Individual addresses.
        {"15.15.255", false, F::None, Form::Individual},
        {"16.1.1", false, F::OutOfRange, Form::Individual, 0, 0, 15},
        {"1.16.1", false, F::OutOfRange, Form::Individual, 1, 0, 15},
        {"1.1.256", false, F::OutOfRange, Form::Individual, 2, 0, 255},
        {"1.1", false, F::PartCount, Form::Individual},
        {"1.1.20.3", false, F::PartCount, Form::Individual},
        {"1.1.20/3", false, F::WrongSeparator, Form::Number},
        {"0.0.0", false, F::AllZero, Form::Individual},
        {"70000", false, F::OutOfRange, Form::Number, 0, 1, 65535},
        {"", false, F::Empty, Form::Number},
    };
    for (const auto& c : cases) {
        // allowZero is false here, so "0.0.0" and "0/0/0" both end as AllZero.
        const KnxAddressCheck check = checkKnxAddress(c.text, c.group, false);
        EXPECT_EQ(check.fault, c.fault) << '"' << c.text << '"';
        EXPECT_EQ(check.group, c.group) << '"' << c.text << '"';
        // The detailed check and the numeric one must agree: ok() holds exactly when
        // Check_KNX_Address returns 0.
        EXPECT_EQ(check.ok(), Check_KNX_Address(c.text, c.group, false) == 0) << '"' << c.text << '"';
        // The form is compared only for these faults. For WrongSeparator and Empty, the Number
        // form listed in the case is not checked.
        if (c.fault == F::OutOfRange || c.fault == F::AllZero || c.fault == F::None ||
            c.fault == F::PartCount) {
            EXPECT_EQ(check.form, c.form) << '"' << c.text << '"';
        }
        if (c.fault == F::OutOfRange) {
            EXPECT_EQ(std::tuple(check.part, check.low, check.high), std::tuple(c.part, c.low, c.high))
                << '"' << c.text << '"';
        }
    }
    // 0.0.0 is an individual address only where allowed; a group address is never all zeros.
    EXPECT_TRUE(checkKnxAddress("0.0.0", false, true).ok());
    // Even with allowZero true, a group address of all zeros keeps its AllZero fault.
    EXPECT_EQ(checkKnxAddress("0/0/0", true, true).fault, F::AllZero);
}

TEST(Helpers, KnxGroupAddressIsAnyTextWithoutADot) {
    // Only a dot makes a text individual. A bare number and even an empty text count as group
    // addresses, and "1/2.3" does not because it holds a dot.
    EXPECT_TRUE(Is_KNX_Group_Address("1/2/3"));
    EXPECT_TRUE(Is_KNX_Group_Address("4660"));
    EXPECT_TRUE(Is_KNX_Group_Address(""));
    EXPECT_FALSE(Is_KNX_Group_Address("1.1.20"));
    EXPECT_FALSE(Is_KNX_Group_Address("1/2.3"));
}

TEST(Helpers, KnxCodes) {
    struct Direction {
        const char* text;
        long long code;
    };
    // Direction names are matched ignoring case: WRITE gives 128 and READ gives 0. A text of plain
    // digits is returned as its number. Anything else gives 0, including a number with a leading
    // blank.
    for (const auto& c : std::initializer_list<Direction>{{"WRITE", 128},
                                                          {"write", 128},
                                                          {"Read", 0},
                                                          {"5", 5},
                                                          {"1023", 1023},
                                                          {"x", 0},
                                                          {"", 0},
                                                          {" 5", 0}}) {
        EXPECT_EQ(Get_KNX_Direction(c.text), c.code) << '"' << c.text << '"';
    }

    struct Code {
        const char* text;
        int code;
    };
    // Priorities matched ignoring case are SYSTEM 0, NORMAL 1, URGENT 2 and LOW 3. An unknown,
    // empty or padded text such as "LOW " falls back to 1.
    for (const auto& c : std::initializer_list<Code>{
             {"SYSTEM", 0}, {"normal", 1}, {"urgent", 2}, {"Low", 3}, {"", 1}, {"high", 1}, {"LOW ", 1}}) {
        EXPECT_EQ(Get_KNX_Priority(c.text), c.code) << '"' << c.text << '"';
    }

    // Names are matched ignoring case, and each code is a multiple of 0x1000. "swap all" gives
    // 12288, which is 0x3000, the sum of the Swap16 and Swap32 codes. An unknown name such as
    // "SwapAll" gives 0, the same as None.
    for (const auto& c : std::initializer_list<Code>{{"None", 0},
                                                     {"Swap16", 0x1000},
                                                     {"Swap32", 0x2000},
                                                     {"swap all", 12288},
                                                     {"Int to Float", 0x4000},
                                                     {"Float to Int", 0x5000},
                                                     {"Float16 to Float32", 0x6000},
                                                     {"Float16 to Int", 0x7000},
                                                     {"FLOAT16 TO INT * 10", 0x8000},
                                                     {"float16 to int * 100", 0x9000},
                                                     {"SwapAll", 0},
                                                     {"", 0}}) {
        EXPECT_EQ(Get_Conversion_Code(c.text), c.code) << '"' << c.text << '"';
    }
}

// The conversion never depends on the machine's locale: only the separator passed in counts.
TEST(Helpers, TextToFloat) {
    // Every rejected case expects the value 1.0, so a failed conversion must leave value at 1.0
    // rather than a partial result.
    struct Case {
        const char* text;
        char separator;
        bool ok;
        float value;
    };
    // A single ',' or '.' is read as the decimal mark whichever separator is passed. A text with
    // both marks is refused, and so are trailing text, hex, inf and nan. Exponents are accepted.
    // Values must fit a 32-bit float: 3.4e38 is accepted and 1e39 is refused.
    const Case cases[] = {
        {"1,5", '.', true, 1.5F},      {"1.5", '.', true, 1.5F},
        {"1.5", ',', true, 1.5F},      {"1,5", ',', true, 1.5F},
        {"-0.25", '.', true, -0.25F},  {"+2", '.', true, 2.0F},
        {" 3 ", '.', true, 3.0F},      {".5", '.', true, 0.5F},
        {"5.", '.', true, 5.0F},       {"1e3", '.', true, 1000.0F},
        {"2,5E-1", ',', true, 0.25F},  {"3.4e38", '.', true, 3.4e38F},
        {"1.000,5", '.', false, 1.0F}, // grouping
        {"1.000,5", ',', false, 1.0F}, {"1,000.5", '.', false, 1.0F},
        {"1.5x", '.', false, 1.0F}, // trailing characters
        {"1.5 kg", '.', false, 1.0F},  {"abc", '.', false, 1.0F},
        {"", '.', false, 1.0F},        {".", '.', false, 1.0F},
        {"-", '.', false, 1.0F},       {"1e", '.', false, 1.0F},
        {"0x10", '.', false, 1.0F},    {"inf", '.', false, 1.0F},
        {"nan", '.', false, 1.0F},     {"1e39", '.', false, 1.0F}, // beyond a 32-bit float
        {"-1e39", '.', false, 1.0F},   {"1e999", '.', false, 1.0F},
    };
    for (const auto& c : cases) {
        const FloatValue result = Text_To_Float(c.text, c.separator);
        EXPECT_EQ(result.ok, c.ok) << '"' << c.text << "\" with '" << c.separator << '\'';
        EXPECT_FLOAT_EQ(result.value, c.value) << '"' << c.text << "\" with '" << c.separator << '\'';
        // The value is finite on success and on failure alike.
        EXPECT_TRUE(std::isfinite(result.value));
    }
}

TEST(Helpers, DocumentPathsFollowTheProjectFolder) {
    // The separator comes from the platform, so the expected strings match on Windows and POSIX
    // alike.
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    SharedState state;
    // Set_Folders puts the LANGUAGE, PROJECTS and MASTER folders directly under the given base
    // folder.
    Set_Folders(state, "/opt/fab");
    EXPECT_EQ(state.Language_Dir, std::filesystem::path("/opt/fab") / "LANGUAGE");
    EXPECT_EQ(state.Projects_Dir, std::filesystem::path("/opt/fab") / "PROJECTS");
    EXPECT_EQ(state.Master_Dir, std::filesystem::path("/opt/fab") / "MASTER");

    state.Project_Dir = state.Projects_Dir / "Plant A";
    // Set_Files builds every document path from Project_Dir, so Project_Dir must be set first.
    Set_Files(state);
    const std::string project = state.Project_Dir.string();
    EXPECT_EQ(state.File_ParGen.string(), project + sep + "ParGen.xml");
    EXPECT_EQ(state.File_LoRaWAN_Gateway.string(), project + sep + "LoRaWAN_Gateway.xml");
    EXPECT_EQ(state.File_KNX_SetAccess.string(), project + sep + "KNX_SetAccess.xml");
    // There are 26 sibling documents, in the order of kSiblingDocuments: the first is
    // ModbusM_SetAccess.xml, index 14 is IEC61850_Variables.xml and the last is S7_Protocol.xml.
    ASSERT_EQ(state.Sibling_Files.size(), 26U);
    EXPECT_EQ(state.Sibling_Files.front().string(), project + sep + "ModbusM_SetAccess.xml");
    EXPECT_EQ(state.Sibling_Files[14].string(), project + sep + "IEC61850_Variables.xml");
    EXPECT_EQ(state.Sibling_Files.back().string(), project + sep + "S7_Protocol.xml");
    // Each sibling must have its listed name, at the same index, and sit directly in Project_Dir.
    for (std::size_t i = 0; i < kSiblingDocuments.size(); ++i) {
        EXPECT_EQ(state.Sibling_Files[i].filename().string(), kSiblingDocuments[i]);
        EXPECT_EQ(state.Sibling_Files[i].parent_path(), state.Project_Dir);
    }

    // No active configuration: each path is the separator and the name; a second call replaces,
    // never appends, the sibling paths.
    state.Project_Dir.clear();
    Set_Files(state);
    // An empty Project_Dir still yields a separator before each name, so these paths point to the
    // top of the file system.
    EXPECT_EQ(state.File_ParGen.string(), sep + "ParGen.xml");
    EXPECT_EQ(state.File_LoRaWAN_Gateway.string(), sep + "LoRaWAN_Gateway.xml");
    EXPECT_EQ(state.File_KNX_SetAccess.string(), sep + "KNX_SetAccess.xml");
    ASSERT_EQ(state.Sibling_Files.size(), 26U);
    EXPECT_EQ(state.Sibling_Files.back().string(), sep + "S7_Protocol.xml");
}

TEST(Helpers, InitialSharedState) {
    // A default-built state has no project and fixed product texts; the caption must match
    // exactly, trailing blank included. The default IP address is the first address tested in
    // SplitIpAddress. Read-back after update is on, and the internet, update, field-table jump and
    // auto-size flags are all off.
    const SharedState state;
    EXPECT_FALSE(state.hasProject());
    EXPECT_EQ(state.Main_Caption, "Quillon - Configurator CFZ4R09 KNX / LoRaWAN Gateway ");
    EXPECT_EQ(state.SW_Code, "CFZ4R09");
    EXPECT_EQ(state.SW_Description, "KNX / LoRaWAN Gateway - Converter");
    EXPECT_EQ(state.SW_Version, "1.001");
    EXPECT_EQ(state.Last_IP_Address, "192.168.2.205");
    EXPECT_EQ(state.Language_Sel, "English");
    EXPECT_EQ(state.Update_Option, 0);
    EXPECT_TRUE(state.Update_Read_Back);
    EXPECT_FALSE(state.Enable_Internet || state.Enable_Update || state.Enable_Jump_Field_Tables ||
                 state.Double_Click_Auto_Size);
}

} // namespace
} // namespace fabricor
