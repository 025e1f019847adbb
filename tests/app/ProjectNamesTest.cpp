/*
 * Checks the rules for project folders: which names are valid folder names, how createProject
 * refuses a name with a text number and creates nothing, how existing folders are listed and
 * matched without regard to letter case in any script, and how a project is activated, restored or
 * left unset in SharedState. Each test runs in a TempDir. The NewProject fixture makes an empty
 * PROJECTS folder there, and ActiveProject derives its folders through Set_Folders and then makes
 * one project folder. Names beyond ASCII go through utf8Path, so the folder on disk is the one the
 * UTF-8 text names.
 */
#include "app/ProjectNames.h"
#include "common/CaseFold.h"
#include "common/Utf8Path.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::TempDir;
using fabricor::test::writeFile;
namespace fs = std::filesystem;

// The table pins the reserved device names. They are refused in any letter case, and also when
// followed by an extension or by a blank before it. Longer words or other digits, such as CONSOLE,
// COM0, COM10 and a bare LPT, pass. A leading blank is allowed, but a trailing blank or dot and
// control characters are not.
TEST(ProjectNames, FolderNameRules) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"Plant A", true},
        {" leading blank", true},
        {"Plant.v2", true},
        {"Config_%d", true},
        {"Città", true},
        {"CONSOLE", true},
        {"COM0", true},
        {"COM10", true},
        {"LPT", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"a<b", false},
        {"a>b", false},
        {"a:b", false},
        {"a\"b", false},
        {"a|b", false},
        {"what?", false},
        {"a*", false},
        {std::string("tab\there"), false},
        {std::string("nul\x01"), false},
        {std::string("del\x7f"), false},
        {"trailing ", false},
        {"trailing.", false},
        {"CON", false},
        {"con", false},
        {"Prn.txt", false},
        {"aux.tar.gz", false},
        {"NUL ", false},
        {"nul .txt", false},
        {"COM1", false},
        {"com9.cfg", false},
        {"LPT5", false},
    };
    for (const Case& c : cases) {
        // The name is printed between brackets, so a leading or trailing blank shows in a failure
        // message.
        EXPECT_EQ(isValidProjectName(c.name), c.valid) << "name: [" << c.name << "]";
    }
}

class NewProject : public ::testing::Test {
protected:
    TempDir dir;
    fs::path projects = dir / "PROJECTS";
    // PROJECTS exists before each test, so createProject only has to make the project folder and
    // its bin folder.
    void SetUp() override { fs::create_directory(projects); }
};

TEST_F(NewProject, CreatesTheFolderAndItsBinFolder) {
    // nullopt means success; a text number comes back only on a refusal.
    EXPECT_EQ(createProject(projects, "Plant A"), std::nullopt);
    EXPECT_TRUE(fs::is_directory(projects / "Plant A"));
    EXPECT_TRUE(fs::is_directory(projects / "Plant A" / "bin"));
    // The bin folder starts empty, and nothing is written into it at creation.
    EXPECT_TRUE(fs::is_empty(projects / "Plant A" / "bin"));
}

// A name with letters beyond ASCII names the same folder on every system: the folder is listed back under
// the name typed, and activating or restoring it finds it (Windows' narrow file APIs would not).
TEST_F(NewProject, ANameBeyondAsciiIsTheFolderListedAndActivated) {
    const std::string name = "B\xc3\xbcro Z\xc3\xbcrich";
    EXPECT_EQ(createProject(projects, name), std::nullopt);
    // The check goes through utf8Path, so it looks for the folder that the UTF-8 text names, not
    // one built from the bytes in the narrow encoding.
    EXPECT_TRUE(fs::is_directory(projects / utf8Path(name) / "bin"));
    EXPECT_EQ(listConfigurations(projects), std::vector<std::string>{name});
    // A second create with the same name is refused because the folder now exists.
    EXPECT_EQ(createProject(projects, name), kTextNameExists);

    SharedState state;
    state.Projects_Dir = projects;
    activateProject(state, name);
    EXPECT_EQ(activeConfigurationName(state), name);
    // Project_Dir is cleared while Project_Name is kept, so restoreProject has to find the folder
    // again from the name alone.
    state.Project_Dir.clear();
    restoreProject(state);
    EXPECT_TRUE(state.hasProject());
    EXPECT_EQ(activeConfigurationName(state), name);
}

TEST_F(NewProject, RefusalsGiveTheirTextsAndCreateNothing) {
    fs::create_directory(projects / "Plant A");
    writeFile(projects / "notes.txt", "x");
    struct Case {
        std::string name;
        int text;
    };
    // 107 is given for the empty name. 106 is given when a folder or a file of that name exists,
    // ignoring case, so NOTES.TXT clashes with notes.txt. 105 is given for invalid names,
    // including separators, parent parts, a drive form and reserved names.
    const Case cases[] = {
        {"", 107},          {"Plant A", 106},    {"plant a", 106},     {"PLANT A", 106},
        {"NOTES.TXT", 106}, {"what?", 105},      {"C:", 105},          {".", 105},
        {"..", 105},        {"../outside", 105}, {"Plant A/sub", 105}, {"CON", 105},
        {"trailing ", 105},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(createProject(projects, c.name), c.text) << "name: [" << c.name << "]";
    }
    // Names with separators or parent parts never reach the disk: no folder was made outside
    // PROJECTS and no subfolder was made inside an existing project.
    EXPECT_FALSE(fs::exists(dir / "outside"));
    EXPECT_FALSE(fs::exists(projects / "Plant A" / "sub"));
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(projects)) {
        entries.push_back(e.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the entries are sorted before the comparison.
    std::sort(entries.begin(), entries.end());
    // Only the two entries made at the start remain after all the refusals.
    EXPECT_EQ(entries, (std::vector<std::string>{"Plant A", "notes.txt"}));
}

// The match uses simple case folding. The titlecase and lowercase forms of the dz digraph both
// fold with its capital. Spelling ü as ue is not a match.
TEST_F(NewProject, LetterCaseIsIgnoredInEveryScript) {
    for (const char* name : {"Übung", "ΣΟΦΙΑ", "Straße", "ǅemal"}) {
        fs::create_directory(projects / utf8Path(name));
    }
    struct Case {
        const char* name;
        // nullopt means no clash, so the folder is created.
        std::optional<int> text;
    };
    const Case cases[] = {
        {"übung", 106},
        {"ÜBUNG", 106},
        {"σοφια", 106},
        {"ΣΟΦΊΑ", std::nullopt},   // a different letter
        {"STRASSE", std::nullopt}, // full folding is not simple folding
        {"straße", 106},
        {"ǆemal", 106},
        {"Ǆemal", 106},
        {"uebung", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(createProject(projects, c.name), c.text) << c.name;
    }
}

TEST(CaseFold, SimpleFoldingOfUtf8KeepsInvalidBytes) {
    EXPECT_EQ(foldCase("Übung"), "übung");
    EXPECT_EQ(foldCase("ΣΑΣ"), "σασ");
    EXPECT_EQ(foldCase("ς"), "σ"); // final sigma folds to sigma
    // Bytes that are not valid UTF-8, such as the lone 0xFF and the cut-off lead byte, pass
    // through foldCase unchanged. equalsIgnoreCase then compares them exactly.
    EXPECT_EQ(foldCase("ABC\xFF\xC3"), "abc\xFF\xC3");
    EXPECT_FALSE(equalsIgnoreCase("a\xFF", "a\xFE"));
    EXPECT_TRUE(lessIgnoreCase("alpha", "Beta"));
    // After folding, übung and über share ü and b, then u is greater than e, so Übung is not less
    // than über.
    EXPECT_FALSE(lessIgnoreCase("Übung", "über"));
    EXPECT_TRUE(lessIgnoreCase("ÜBER", "übung")); // by the folded texts, not by the capitals' bytes
}

TEST_F(NewProject, NameIsTakenAsTypedNotTrimmed) {
    // The leading blank stays in the folder name; nothing trims the text before creating.
    EXPECT_EQ(createProject(projects, " Plant"), std::nullopt);
    EXPECT_TRUE(fs::is_directory(projects / " Plant"));
    EXPECT_FALSE(fs::exists(projects / "Plant"));
}

TEST_F(NewProject, FolderThatCannotBeCreatedGives105) {
    fs::remove(projects); // PROJECTS itself is gone: one level only is created
    // Only the project folder is made, not its parents. So a missing PROJECTS gives 105, and
    // PROJECTS is not recreated.
    EXPECT_EQ(createProject(projects, "Plant A"), 105);
    EXPECT_FALSE(fs::exists(projects));
}

TEST_F(NewProject, ListHoldsFoldersOnlySortedWithoutRegardToCase) {
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "Delta"}) {
        fs::create_directory(projects / name);
    }
    writeFile(projects / "aaa-file.xml", "<x/>");
    // The file is left out. The folders are ordered by folded name (alpha, alpha2, beta, delta,
    // gamma), whatever their capitals.
    EXPECT_EQ(listConfigurations(projects),
              (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "Delta", "gamma"}));
    // A missing projects folder gives an empty list, not an error.
    EXPECT_TRUE(listConfigurations(dir / "missing").empty());
}

TEST_F(NewProject, ListFoldsCaseBeyondAscii) {
    for (const char* name : {"zeta", "Übung", "über", "Alpha"}) {
        fs::create_directory(projects / utf8Path(name));
    }
    // After folding, über and übung sort after zeta, because the UTF-8 bytes of ü exceed any ASCII
    // letter. über comes before übung because e is less than u.
    EXPECT_EQ(listConfigurations(projects), (std::vector<std::string>{"Alpha", "zeta", "über", "Übung"}));
}

// The index of an exact match is returned first. Otherwise the index of the single entry equal
// ignoring case is returned, and -1 when none or several match. So PLANT A and ZETA each match two
// entries and give -1.
TEST(OpenConf, SearchPrefersTheExactNameThenAUniqueCaseInsensitiveMatch) {
    const std::vector<std::string> list = {"Alpha", "plant a", "Plant A", "Zeta", "zeta"};
    struct Case {
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"Plant A", 2}, {"plant a", 1}, {"ALPHA", 0}, {"PLANT A", -1},
        {"ZETA", -1},   {"zeta", 4},    {"", -1},     {"Omega", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Search_Open_Conf(list, c.name), c.index) << c.name;
    }
    const std::vector<std::string> unicode = {"Alpha", "Übung", "ΣΟΦΙΑ", "straße", "STRASSE"};
    // STRAẞE folds its capital sharp s to ß and matches straße alone. strasse has no exact match
    // and folds equal only to STRASSE.
    const Case more[] = {{"übung", 1}, {"ÜBUNG", 1}, {"σοφια", 2}, {"STRAẞE", 3}, {"strasse", 4}};
    for (const Case& c : more) {
        EXPECT_EQ(Search_Open_Conf(unicode, c.name), c.index) << c.name;
    }
}

class ActiveProject : public ::testing::Test {
protected:
    TempDir dir;
    SharedState state;
    void SetUp() override {
        // Set_Folders derives Projects_Dir and the file paths from the temporary root. Plant A is
        // then the only project folder.
        Set_Folders(state, dir.path());
        fs::create_directories(state.Projects_Dir / "Plant A");
    }
};

TEST_F(ActiveProject, RestoreActivatesAnExistingFolderAndDerivesThePaths) {
    state.Project_Name = "Plant A";
    restoreProject(state);
    EXPECT_EQ(state.Project_Dir, state.Projects_Dir / "Plant A");
    // Each configuration file path is derived from the restored project folder.
    EXPECT_EQ(state.File_ParGen, state.Projects_Dir / "Plant A" / "ParGen.xml");
    EXPECT_EQ(activeConfigurationName(state), "Plant A");
}

TEST_F(ActiveProject, RestoreLeavesNoneActiveButKeepsTheRememberedName) {
    // None of these names activates anything. Gone does not exist, the empty name and .. are not
    // valid names, Plant A/.. holds a separator, and CON is reserved.
    for (const char* name : {"Gone", "", "..", "Plant A/..", "CON"}) {
        SCOPED_TRACE(name);
        if (std::string_view(name) == "CON") {
            // Exists, but not a valid name (on Linux; Windows cannot make such a folder at all).
            std::error_code ec;
            fs::create_directories(state.Projects_Dir / "CON", ec);
        }
        state.Project_Name = name;
        // A stale Project_Dir has to be cleared, not kept, when the name cannot be restored.
        state.Project_Dir = "/stale";
        restoreProject(state);
        EXPECT_TRUE(state.Project_Dir.empty());
        EXPECT_FALSE(state.hasProject());
        // The remembered name survives a failed restore, so it can still be written back to the
        // settings.
        EXPECT_EQ(state.Project_Name, name);
        EXPECT_EQ(state.File_KNX_SetAccess.filename(), "KNX_SetAccess.xml");
        EXPECT_EQ(activeConfigurationName(state), "");
    }
}

TEST_F(ActiveProject, ActivatingAnEmptyNameLeavesNoneActive) {
    activateProject(state, "Plant A");
    EXPECT_TRUE(state.hasProject());
    EXPECT_EQ(state.File_LoRaWAN_Gateway, state.Projects_Dir / "Plant A" / "LoRaWAN_Gateway.xml");
    activateProject(state, "");
    EXPECT_FALSE(state.hasProject());
    EXPECT_EQ(state.Project_Name, "");
    // With no project the file paths are built on an empty folder, which leaves only the file name
    // under the root.
    EXPECT_EQ(state.File_LoRaWAN_Gateway, fs::path("/LoRaWAN_Gateway.xml"));
}
