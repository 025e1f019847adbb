// Choosing a language: the file lookup, the fallback to English and a clean start each time.
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fabricor {
namespace {

// Each test gets its own temporary folder. m_english holds the built-in texts that fallback
// results are compared against, while m_table is filled only through select.
class SelectLanguage : public ::testing::Test {
protected:
    SelectLanguage() {
        // The language folder must exist before addFile writes into it;
        // NoLanguageFolderKeepsEnglish removes it again to reach the missing-folder path.
        std::filesystem::create_directories(m_state.Language_Dir);
        Load_Default_Strings(m_english);
    }

    void addFile(const char* name, const char* text) { test::writeFile(m_state.Language_Dir / name, text); }

    // Select_Language may rewrite Language_Sel, to "English" when it falls back, so tests read it
    // back after this call.
    void select(const std::string& language) {
        m_state.Language_Sel = language;
        Select_Language(m_state, m_table);
    }

    test::TempDir m_dir;
    // m_dir is declared before m_state, so it is already constructed when this lambda reads its
    // path.
    SharedState m_state = [this] {
        SharedState state;
        Set_Folders(state, m_dir.path());
        return state;
    }();
    StringTable m_table;
    StringTable m_english;
};

TEST_F(SelectLanguage, MissingFileFallsBackToEnglishAndStoresIt) {
    select("Italiano");
    EXPECT_EQ(m_state.Language_Sel, "English");
    // The fallback leaves a complete built-in table: the known text and all 7000 entries.
    EXPECT_EQ(m_table[15], "New Configuration");
    EXPECT_EQ(m_table.size(), 7000);
}

TEST_F(SelectLanguage, FileOfTheLanguageIsApplied) {
    addFile("Italiano.lng", "STR15 = Nuova\n");
    select("Italiano");
    EXPECT_EQ(m_state.Language_Sel, "Italiano");
    EXPECT_EQ(m_table[15], "Nuova");
    // An entry the file does not name keeps its English text.
    EXPECT_EQ(m_table[16], m_english[16]);
}

TEST_F(SelectLanguage, EnglishFileOverridesBuiltInTexts) {
    addFile("English.lng", "STR15 = New Project\n");
    select("English");
    EXPECT_EQ(m_table[15], "New Project");

    // The fallback loads it too.
    select("Deutsch");
    EXPECT_EQ(m_state.Language_Sel, "English");
    EXPECT_EQ(m_table[15], "New Project");
}

TEST_F(SelectLanguage, LetterCaseIsIgnoredOnlyForAUniqueMatch) {
    addFile("italiano.lng", "STR15 = Nuova\n");
    select("Italiano");
    EXPECT_EQ(m_state.Language_Sel, "Italiano");
    EXPECT_EQ(m_table[15], "Nuova");

#ifndef _WIN32 // Windows keeps no two names that differ only in letter case
    // Two files that differ only in letter case: no guess, English.
    addFile("ITALIANO.lng", "STR15 = NUOVA\n");
    // Both italiano.lng and ITALIANO.lng match without regard to case, so there is no unique match
    // and English is chosen.
    select("Italiano");
    EXPECT_EQ(m_state.Language_Sel, "English");
    EXPECT_EQ(m_table[15], m_english[15]);

    // The exact name still wins over both.
    addFile("Italiano.lng", "STR15 = Esatta\n");
    select("Italiano");
    EXPECT_EQ(m_table[15], "Esatta");
#endif
}

TEST_F(SelectLanguage, NamesThatAreNotPlainFileNamesFallBack) {
    test::writeFile(m_dir / "x.lng", "STR15 = Outside\n");
    std::filesystem::create_directories(m_state.Language_Dir / "sub");
    test::writeFile(m_state.Language_Dir / "sub" / "y.lng", "STR15 = Below\n");
    std::filesystem::create_directories(m_state.Language_Dir / "Folder.lng");
    // Each name climbs out of the folder, reaches into a subfolder, is empty or a dot name,
    // matches only a directory ending in .lng, has a drive-like colon or holds a tab; none of them
    // loads a text.
    for (const char* name : {"../x", "..\\x", "sub/y", "", ".", "..", "Folder", "C:x", "a\tb"}) {
        select(name);
        EXPECT_EQ(m_state.Language_Sel, "English") << '"' << name << '"';
        EXPECT_EQ(m_table[15], m_english[15]) << '"' << name << '"';
    }
}

TEST_F(SelectLanguage, EntriesOfThePreviousLanguageNeverSurvive) {
    addFile("Italiano.lng", "STR15 = Nuova\nSTR16 = Apri\n");
    addFile("Deutsch.lng", "STR16 = Offnen\n");
    select("Italiano");
    ASSERT_EQ(m_table[15], "Nuova");
    // Deutsch starts again from English, so the Italian entry 15 is gone while Deutsch's own entry
    // 16 applies.
    select("Deutsch");
    EXPECT_EQ(m_table[15], m_english[15]);
    EXPECT_EQ(m_table[16], "Offnen");

    // Also when the next language has no file at all.
    select("Italiano");
    // The table still holds Italian texts here; removing the file makes the next select fall back
    // while they are loaded.
    std::filesystem::remove(m_state.Language_Dir / "Italiano.lng");
    select("Italiano");
    EXPECT_EQ(m_table[15], m_english[15]);
    EXPECT_EQ(m_table[16], m_english[16]);
}

TEST_F(SelectLanguage, NoLanguageFolderKeepsEnglish) {
    std::filesystem::remove_all(m_state.Language_Dir);
    select("Italiano");
    EXPECT_EQ(m_state.Language_Sel, "English");
    EXPECT_EQ(m_table[18], "Error! Project not Valid");

    // An empty folder path also keeps the built-in English texts.
    m_state.Language_Dir.clear();
    select("English");
    EXPECT_EQ(m_table[18], "Error! Project not Valid");
}

} // namespace
} // namespace fabricor
