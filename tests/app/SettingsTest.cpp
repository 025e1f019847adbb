/*
 * Checks how the settings file is written and read back. settingsDocumentText gives a compact XML
 * text in a fixed order, writeSettings stores it through the atomic writer, and readSettings fills
 * a SharedState and reports Loaded, Missing or Broken. Any value the file lacks is set back to its
 * default, so starting from nonDefaultState shows which values a read reset. The tests also pin
 * the flag format, the group each value is looked up in, the acceptance of declarations,
 * byte-order marks and comments, and the window layouts kept after the fixed groups.
 */
#include "app/Settings.h"

#include "common/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::readFile;
using fabricor::test::TempDir;
using fabricor::test::writeFile;

namespace {

// A state that differs from the defaults in every value the settings file holds.
SharedState nonDefaultState() {
    SharedState s;
    s.Project_Name = "Plant A";
    s.Project_Dir = "/somewhere/PROJECTS/Plant A";
    s.Last_IP_Address = "10.0.0.7";
    s.Language_Sel = "Italiano";
    s.Enable_Internet = true;
    s.Enable_Update = true;
    s.Enable_Jump_Field_Tables = true;
    s.Double_Click_Auto_Size = true;
    return s;
}

// These are the values readSettings leaves when the file provides none.
void expectDefaults(const SharedState& s) {
    EXPECT_EQ(s.Project_Name, "");
    EXPECT_TRUE(s.Project_Dir.empty());
    EXPECT_EQ(s.Last_IP_Address, "192.168.2.205");
    EXPECT_EQ(s.Language_Sel, "English");
    EXPECT_FALSE(s.Enable_Internet);
    EXPECT_FALSE(s.Enable_Update);
    EXPECT_FALSE(s.Enable_Jump_Field_Tables);
    EXPECT_FALSE(s.Double_Click_Auto_Size);
}

} // namespace

TEST(Settings, WritesFixedOrderWithoutDeclarationOrIndentation) {
    SharedState s = nonDefaultState();
    // Two flags are turned off so that the expected text shows both 1 and 0.
    s.Enable_Update = false;
    s.Double_Click_Auto_Size = false;
    EXPECT_EQ(settingsDocumentText(s),
              "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj>"
              "<lastipadd><ipaddress>10.0.0.7</ipaddress></lastipadd>"
              "<lastlang><language>Italiano</language></lastlang>"
              "<lastinternet><enable_internet>1</enable_internet><enable_update>0</enable_update>"
              "<enable_jump_field_tables>1</enable_jump_field_tables>"
              "<Double_Click_Auto_Size>0</Double_Click_Auto_Size></lastinternet></Conf_Settings>");
}

TEST(Settings, RoundTripKeepsEveryValueIncludingMarkupCharacters) {
    TempDir dir;
    SharedState written = nonDefaultState();
    // Markup characters in a value have to be escaped on write and restored on read; otherwise the
    // file would no longer parse or the name would change.
    written.Project_Name = "A&B <test> \"q\"";
    ASSERT_TRUE(writeSettings(dir / "Fabricor.xml", written).ok());

    SharedState read;
    EXPECT_EQ(readSettings(dir / "Fabricor.xml", read), LoadState::Loaded);
    EXPECT_EQ(read.Project_Name, written.Project_Name);
    EXPECT_TRUE(read.Project_Dir.empty()) << "the configuration is restored later, from the name";
    EXPECT_EQ(read.Last_IP_Address, "10.0.0.7");
    EXPECT_EQ(read.Language_Sel, "Italiano");
    EXPECT_TRUE(read.Enable_Internet);
    EXPECT_TRUE(read.Enable_Update);
    EXPECT_TRUE(read.Enable_Jump_Field_Tables);
    EXPECT_TRUE(read.Double_Click_Auto_Size);
}

TEST(Settings, MissingOrBrokenFileGivesAllDefaults) {
    TempDir dir;
    struct Case {
        const char* what;
        const char* content; // nullptr: no file
        LoadState state;
    };
    const Case cases[] = {
        {"missing file", nullptr, LoadState::Missing},
        {"not XML", "this is not xml", LoadState::Broken},
        {"unclosed root", "<Conf_Settings><lastproj><projectname>X</projectname>", LoadState::Broken},
        {"empty file", "", LoadState::Broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / "Fabricor.xml";
        // Each case starts without the file left by the one before, so a nullptr content really
        // means a missing file.
        std::filesystem::remove(file);
        if (c.content != nullptr) {
            writeFile(file, c.content);
        }
        // Starting from non-default values shows that a failed read resets every value, not only
        // some of them.
        SharedState s = nonDefaultState();
        EXPECT_EQ(readSettings(file, s), c.state);
        expectDefaults(s);
    }
}

TEST(Settings, MissingElementsTakeTheirDefaultsOthersAreStillRead) {
    TempDir dir;
    const auto file = dir / "Fabricor.xml";
    // Any root name, elements in another order, whitespace between them, no "lastinternet".
    writeFile(file, "<Other>\n  <lastlang><language>Deutsch</language></lastlang>\n"
                    "  <lastproj><projectname> Plant B </projectname></lastproj>\n"
                    "  <lastipadd></lastipadd>\n</Other>\n");
    SharedState s = nonDefaultState();
    ASSERT_EQ(readSettings(file, s), LoadState::Loaded);
    EXPECT_EQ(s.Project_Name, " Plant B ") << "values are taken as they stand";
    EXPECT_EQ(s.Language_Sel, "Deutsch");
    EXPECT_EQ(s.Last_IP_Address, "192.168.2.205") << "group without its element";
    EXPECT_FALSE(s.Enable_Internet);
    EXPECT_FALSE(s.Enable_Update);
    EXPECT_FALSE(s.Enable_Jump_Field_Tables);
    EXPECT_FALSE(s.Double_Click_Auto_Size);
}

TEST(Settings, FlagIsOnOnlyWhenItsTextIsExactlyOne) {
    TempDir dir;
    const auto file = dir / "Fabricor.xml";
    struct Case {
        const char* text;
        bool on;
    };
    // Only the exact text 1 turns a flag on. Any other text, including a padded one, a leading
    // zero or an empty one, reads as off.
    const Case cases[] = {{"1", true},   {"0", false},  {"true", false},
                          {" 1", false}, {"01", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(file,
                  std::string("<Conf_Settings><lastinternet><enable_internet>") + c.text +
                      "</enable_internet><enable_update>1</enable_update></lastinternet></Conf_Settings>");
        SharedState s;
        ASSERT_EQ(readSettings(file, s), LoadState::Loaded);
        EXPECT_EQ(s.Enable_Internet, c.on);
        EXPECT_TRUE(s.Enable_Update);
        EXPECT_FALSE(s.Enable_Jump_Field_Tables) << "missing flag element";
    }
}

TEST(Settings, FlagsAreFoundOnlyInsideLastInternet) {
    TempDir dir;
    const auto file = dir / "Fabricor.xml";
    // A value is looked up only inside its own group. So enable_internet at the root and
    // Double_Click_Auto_Size inside lastlang are ignored, and lastlang without a language element
    // keeps the default.
    writeFile(file, "<Conf_Settings><enable_internet>1</enable_internet><lastlang>"
                    "<Double_Click_Auto_Size>1</Double_Click_Auto_Size></lastlang></Conf_Settings>");
    SharedState s;
    ASSERT_EQ(readSettings(file, s), LoadState::Loaded);
    EXPECT_FALSE(s.Enable_Internet);
    EXPECT_FALSE(s.Double_Click_Auto_Size);
    EXPECT_EQ(s.Language_Sel, "English");
}

TEST(Settings, FailedWriteKeepsTheOldFileAndReportsTheError) {
    TempDir dir;
    const auto file = dir / "Fabricor.xml";
    writeFile(file, "<Conf_Settings>old</Conf_Settings>");
    // The hook makes the atomic write fail. It is cleared right after the call so that later tests
    // write normally.
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    const Status status = writeSettings(file, nonDefaultState());
    setAtomicWriteHook({});
    EXPECT_FALSE(status.ok());
    // The error text names the file that could not be written.
    EXPECT_NE(status.errorText.find("Fabricor.xml"), std::string::npos);
    // The failed atomic write left the old content in place.
    EXPECT_EQ(readFile(file), "<Conf_Settings>old</Conf_Settings>");
}

TEST(Settings, HandWrittenFileWithDeclarationAndCommentsIsRead) {
    TempDir dir;
    const auto file = dir / "Fabricor.xml";
    // A byte-order mark, an XML declaration, a comment, CRLF line ends and tabs are all accepted.
    // The language value keeps its UTF-8 bytes as written.
    writeFile(file, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- kept by hand -->\r\n"
                    "<Conf_Settings>\r\n\t<lastlang><language>Fran\xC3\xA7"
                    "ais</language></lastlang>\r\n</Conf_Settings>\r\n");
    SharedState s;
    ASSERT_EQ(readSettings(file, s), LoadState::Loaded);
    EXPECT_EQ(s.Language_Sel, "Fran\xC3\xA7"
                              "ais");
}

// The windows' layouts follow the fixed groups, come back as written, and a file from before they
// existed (or a hand-edited one with nameless entries) reads without them.
TEST(Settings, WindowLayoutsComeBackAfterTheFixedGroups) {
    TempDir dir;
    SharedState written = nonDefaultState();
    written.Window_Layouts = {{"FKNXAccess/geometry", "AdnQywADAAA="},
                              {"FKNXAccess/ACG_KNX_in_Write", "40,96,120"}};
    const std::string text = settingsDocumentText(written);
    // The layouts are written in key order, so the ACG_KNX_in_Write entry comes right after
    // lastinternet, before geometry.
    EXPECT_NE(
        text.find("</lastinternet><windows><window name=\"FKNXAccess/ACG_KNX_in_Write\">40,96,120</window>"),
        std::string::npos)
        << text;
    ASSERT_TRUE(writeSettings(dir / "Fabricor.xml", written).ok());
    SharedState read;
    // The stale entry checks that a read replaces the whole map rather than adding to it.
    read.Window_Layouts["stale"] = "x";
    ASSERT_EQ(readSettings(dir / "Fabricor.xml", read), LoadState::Loaded);
    EXPECT_EQ(read.Window_Layouts, written.Window_Layouts);

    // A window element without a name attribute is skipped, and the named one after it is still
    // read.
    writeFile(dir / "Fabricor.xml",
              "<Conf_Settings><windows><window>1,2</window><window name=\"W/t\">3</window>"
              "</windows></Conf_Settings>");
    ASSERT_EQ(readSettings(dir / "Fabricor.xml", read), LoadState::Loaded);
    EXPECT_EQ(read.Window_Layouts, (std::map<std::string, std::string>{{"W/t", "3"}}));
}
