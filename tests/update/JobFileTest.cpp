/*
 * Tests how the updater's XML job document is built, written and read back. sampleJob gives one
 * fixed job in which only the option and the read-back flag vary, and buildJobXml turns it into
 * text. The tests check that text in three ways: byte for byte, by parsing it with pugixml to
 * check element order for each option, and by writing it with Compile_XML_Parameter_New_Boot and
 * reading it back with readJobFile. Other tests check that out-of-range options are refused, that
 * a failed atomic write leaves the old file in place, and that parseJobXml names the broken
 * element when it rejects a document.
 */
#include "update/JobFile.h"
#include "common/AtomicFile.h"
#include "support/TempDir.h"

#include "common/Utf8Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>

#include <string>
#include <vector>

using namespace fabricor;
using fabricor::test::TempDir;

namespace {

// Only option and readBack vary between tests. The project folder name contains a blank, so the
// file names in the document must keep it, as "Plant A" in the exact document shows.
BootJob sampleJob(int option, bool readBack) {
    BootJob job;
    job.ipAddress = "127.0.0.2";
    job.option = option;
    job.readBack = readBack;
    job.masterDir = std::filesystem::path("/opt/fab") / "MASTER";
    job.projectDir = std::filesystem::path("/opt/fab") / "PROJECTS" / "Plant A";
    return job;
}

// Names of the direct children in document order, so that comparing them checks order as well as
// presence.
std::vector<std::string> childNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (pugi::xml_node child : node.children()) {
        names.emplace_back(child.name());
    }
    return names;
}

// The 20 children every Operation element must have, in this order; OperationsFollowTheOption
// compares each operation against this list.
const std::vector<std::string> kOperationElements = {"Ope_Protection_Enabled",
                                                     "Ope_GoToBoot_Before",
                                                     "Ope_GoToApp_Before",
                                                     "Ope_IP_Address",
                                                     "Ope_Port",
                                                     "Ope_Port_Sec",
                                                     "Ope_Erase_Memory",
                                                     "Ope_FileName",
                                                     "Ope_Start_Address",
                                                     "Ope_Memory_Type",
                                                     "Ope_Bank_Type",
                                                     "Ope_Read_Back",
                                                     "Ope_Write_CSS",
                                                     "Ope_Address_CSS",
                                                     "Ope_Command_CSS",
                                                     "Ope_Write_Internal_Data",
                                                     "Ope_WID_Address",
                                                     "Ope_WID_Command",
                                                     "Ope_WID_Data",
                                                     "Ope_GoToApp_After"};

} // namespace

// The complete document for the most common job, byte for byte.
TEST(JobFile, FirmwareAndConfigurationDocumentIsExact) {
    // Option 0 gives three operations: the firmware image from the MASTER folder, then bank1 and
    // bank2 from the project's bin folder.
    const auto xml = buildJobXml(sampleJob(0, true));
    ASSERT_TRUE(xml) << xml.error();
    // The leading elements shared by every operation; the opening Operation tag is included so
    // that each use starts a new operation.
    const std::string op =
        "<Operation><Ope_Protection_Enabled/><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
        "<Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address/><Ope_Port>2008</Ope_Port>"
        "<Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory>";
    // The elements between Ope_Write_CSS and Ope_GoToApp_After, which are the same in all three
    // operations.
    const std::string tail =
        "<Ope_Address_CSS>0x07A00</Ope_Address_CSS><Ope_Command_CSS>0x02</Ope_Command_CSS>"
        "<Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>"
        "<Ope_WID_Address>0x07810</Ope_WID_Address><Ope_WID_Command>0x02</Ope_WID_Command>"
        "<Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data>";
    // Only the first operation has Ope_Write_CSS 1 and only the last has Ope_GoToApp_After 1; the
    // start addresses are 0x8000, 0x07000 and 0x80000, in that order.
    const std::string expected =
        "<Ethernet_Update><Version>1000</Version><Title>Quillon - CFZ4R09 Ethernet Update</Title>"
        "<IP_Address_Dev>127.0.0.2</IP_Address_Dev><Application_Port>10000</Application_Port>"
        "<Boot_Port>2008</Boot_Port><Boot_Port_Sec>2007</Boot_Port_Sec>"
        "<Address_Protection>0x07800</Address_Protection><Protections><Protection>0x460</Protection></"
        "Protections>"
        "<Operations>" +
        op +
        "<Ope_FileName>/opt/fab/MASTER/SimZ4R09.sim</Ope_FileName><Ope_Start_Address>0x8000</"
        "Ope_Start_Address>" +
        "<Ope_Memory_Type>0</Ope_Memory_Type><Ope_Bank_Type>1</Ope_Bank_Type><Ope_Read_Back>1</"
        "Ope_Read_Back>" +
        "<Ope_Write_CSS>1</Ope_Write_CSS>" + tail + "<Ope_GoToApp_After>0</Ope_GoToApp_After></Operation>" +
        op +
        "<Ope_FileName>/opt/fab/PROJECTS/Plant A/bin/bank1.bin</Ope_FileName>"
        "<Ope_Start_Address>0x07000</Ope_Start_Address><Ope_Memory_Type>0</Ope_Memory_Type>"
        "<Ope_Bank_Type>2</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back><Ope_Write_CSS>0</Ope_Write_CSS>" +
        tail + "<Ope_GoToApp_After>0</Ope_GoToApp_After></Operation>" + op +
        "<Ope_FileName>/opt/fab/PROJECTS/Plant A/bin/bank2.bin</Ope_FileName>"
        "<Ope_Start_Address>0x80000</Ope_Start_Address><Ope_Memory_Type>0</Ope_Memory_Type>"
        "<Ope_Bank_Type>2</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back><Ope_Write_CSS>0</Ope_Write_CSS>" +
        tail + "<Ope_GoToApp_After>1</Ope_GoToApp_After></Operation></Operations></Ethernet_Update>";
    // Copied so that the Windows separator replacement works on a mutable string, not on the const
    // result.
    std::string written = *xml;
#ifdef _WIN32
    // Windows joins the folders with its own separator.
    std::replace(written.begin(), written.end(), '\\', '/');
#endif
    // Exact comparison: any added whitespace, XML declaration or change in element order fails
    // here.
    EXPECT_EQ(written, expected);
}

// One row of the parameterised table. The three vectors run in parallel, with one entry per
// operation in document order.
struct OptionCase {
    int option;
    bool readBack;
    std::vector<std::string> files;     // file names of the operations, in order
    std::vector<std::string> addresses; // their start addresses
    std::vector<std::string> goToApp;   // their Ope_GoToApp_After
};

class JobFileOptions : public ::testing::TestWithParam<OptionCase> {};

// Parses the built text instead of comparing bytes. It checks the root's element order, then each
// operation's element order and read-back flag, and collects the values per operation. Only
// filename() is kept, so separator differences between platforms do not matter.
TEST_P(JobFileOptions, OperationsFollowTheOption) {
    const OptionCase& c = GetParam();
    const auto xml = buildJobXml(sampleJob(c.option, c.readBack));
    ASSERT_TRUE(xml) << xml.error();
    pugi::xml_document doc;
    // Stops here when the text is not well-formed, before walking an empty document.
    ASSERT_TRUE(doc.load_string(xml->c_str()));
    pugi::xml_node root = doc.first_child();
    EXPECT_EQ(childNames(root),
              (std::vector<std::string>{"Version", "Title", "IP_Address_Dev", "Application_Port", "Boot_Port",
                                        "Boot_Port_Sec", "Address_Protection", "Protections", "Operations"}));
    std::vector<std::string> files, addresses, goToApp;
    // Every child of Operations must be an Operation; any other element fails the name check.
    for (pugi::xml_node op : root.child("Operations").children()) {
        EXPECT_STREQ(op.name(), "Operation");
        EXPECT_EQ(childNames(op), kOperationElements);
        EXPECT_STREQ(op.child_value("Ope_Read_Back"), c.readBack ? "1" : "0");
        files.push_back(std::filesystem::path(op.child_value("Ope_FileName")).filename().string());
        addresses.emplace_back(op.child_value("Ope_Start_Address"));
        goToApp.emplace_back(op.child_value("Ope_GoToApp_After"));
    }
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(addresses, c.addresses);
    EXPECT_EQ(goToApp, c.goToApp);
}

// Each option is run with both read-back values. Option 1 gives only the firmware image, option 2
// only the two banks, and option 0 all three. In every case only the last operation returns to the
// application, and the read-back flag changes nothing but Ope_Read_Back.
INSTANTIATE_TEST_SUITE_P(
    AllOptions, JobFileOptions,
    ::testing::Values(OptionCase{0,
                                 true,
                                 {"SimZ4R09.sim", "bank1.bin", "bank2.bin"},
                                 {"0x8000", "0x07000", "0x80000"},
                                 {"0", "0", "1"}},
                      OptionCase{0,
                                 false,
                                 {"SimZ4R09.sim", "bank1.bin", "bank2.bin"},
                                 {"0x8000", "0x07000", "0x80000"},
                                 {"0", "0", "1"}},
                      OptionCase{1, false, {"SimZ4R09.sim"}, {"0x8000"}, {"1"}},
                      OptionCase{1, true, {"SimZ4R09.sim"}, {"0x8000"}, {"1"}},
                      OptionCase{2, true, {"bank1.bin", "bank2.bin"}, {"0x07000", "0x80000"}, {"0", "1"}},
                      OptionCase{2, false, {"bank1.bin", "bank2.bin"}, {"0x07000", "0x80000"}, {"0", "1"}}));

TEST(JobFile, UnknownOptionIsRefused) {
    // Both values lie just outside the accepted 0 to 2, so each end of the range is checked.
    for (int option : {-1, 3}) {
        EXPECT_FALSE(buildJobXml(sampleJob(option, true))) << option;
    }
}

TEST(JobFile, WrittenBesideTheExecutableAndReadBackByTheUpdater) {
    TempDir dir;
    // The file is written into the given folder under the name Ethernet_Update.xml. Option 2 gives
    // two operations, so the read-back job must hold exactly two.
    ASSERT_TRUE(Compile_XML_Parameter_New_Boot(sampleJob(2, true), dir.path()));
    const auto job = readJobFile(dir / "Ethernet_Update.xml");
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->ipAddress, "127.0.0.2");
    EXPECT_EQ(job->applicationPort, 10000);
    EXPECT_EQ(job->bootPort, 2008);
    EXPECT_EQ(job->bootPortSec, 2007);
    ASSERT_EQ(job->operations.size(), 2U);
    EXPECT_EQ(job->operations[0].fileName, std::filesystem::path("/opt/fab/PROJECTS/Plant A/bin/bank1.bin"));
    // The hexadecimal text 0x07000 from the document must come back as a number.
    EXPECT_EQ(job->operations[0].startAddress, 0x07000U);
    EXPECT_TRUE(job->operations[0].readBack);
    EXPECT_FALSE(job->operations[0].goToAppAfter);
    EXPECT_EQ(job->operations[1].startAddress, 0x80000U);
    EXPECT_TRUE(job->operations[1].goToAppAfter);
}

TEST(JobFile, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    fabricor::test::writeFile(dir / "Ethernet_Update.xml", "old");
    // A hook returning false makes the atomic write fail for any path, so the old file content
    // must survive.
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    const Status status = Compile_XML_Parameter_New_Boot(sampleJob(0, true), dir.path());
    // Reset right after the call, so that no later write in this test program sees the failing
    // hook.
    setAtomicWriteHook({});
    EXPECT_FALSE(status);
    EXPECT_EQ(fabricor::test::readFile(dir / "Ethernet_Update.xml"), "old");
}

TEST(JobFile, UpdaterRejectsBrokenJobsWithTheElementNamed) {
    // Option 1 gives a document with a single operation whose file is the MASTER firmware image;
    // the file-name case below builds that path with pathUtf8 so it matches the platform's
    // separator.
    const std::string good = *buildJobXml(sampleJob(1, true));
    struct Case {
        std::string from, to, expectedPart;
    };
    // Each case makes one text replacement in the good document. The cases are: a non-digit in a
    // port, a missing Application_Port, a non-hex digit, an address one past the 32-bit range, a
    // non-numeric flag and a file name that is only a blank. The error must name the element in
    // each. The last case, with an empty part, must still parse.
    const std::vector<Case> cases = {
        {"<Boot_Port>2008</Boot_Port>", "<Boot_Port>20x8</Boot_Port>", "Boot_Port"},
        {"<Application_Port>10000</Application_Port>", "", "Application_Port"},
        {"<Ope_Start_Address>0x8000</Ope_Start_Address>", "<Ope_Start_Address>0x1G</Ope_Start_Address>",
         "Ope_Start_Address"},
        {"<Ope_Start_Address>0x8000</Ope_Start_Address>",
         "<Ope_Start_Address>0x100000000</Ope_Start_Address>", "Ope_Start_Address"},
        {"<Ope_Read_Back>1</Ope_Read_Back>", "<Ope_Read_Back>yes</Ope_Read_Back>", "Ope_Read_Back"},
        {"<Ope_FileName>" + pathUtf8(std::filesystem::path("/opt/fab") / "MASTER" / "SimZ4R09.sim") +
             "</Ope_FileName>",
         "<Ope_FileName> </Ope_FileName>", "Ope_FileName"},
        {"<Operations>", "<Operations><!-- none -->", ""}, // still fine: comments are not operations
    };
    for (const Case& c : cases) {
        std::string text = good;
        const auto at = text.find(c.from);
        // Makes sure the search text really occurs; otherwise the case would only re-test the good
        // document.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        const auto job = parseJobXml(text);
        if (c.expectedPart.empty()) {
            EXPECT_TRUE(job) << job.error();
        } else {
            ASSERT_FALSE(job) << c.to;
            EXPECT_NE(job.error().find(c.expectedPart), std::string::npos) << job.error();
        }
    }
    // An unclosed root element must be refused, and so must a file that cannot be opened.
    EXPECT_FALSE(parseJobXml("<Ethernet_Update><IP_Address_Dev>1.2.3.4</IP_Address_Dev>"));
    EXPECT_FALSE(readJobFile("/nonexistent/Ethernet_Update.xml"));
}
