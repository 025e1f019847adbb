/*
 * Checks the language-file helpers against throwaway folders: which ".lng" files are listed and in
 * what order, how English is placed first among the choices, how the list splits into pages of six
 * slots, and which flag pictures are offered with and without "DefaultFlag.bmp". Every test that
 * touches files builds its own TempDir, so files from one case never reach another.
 */
#include "app/LanguageList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace fabricor {
namespace {

using test::TempDir;
using test::writeFile;

TEST(LanguageList, OffersWritableLanguageFilesSortedIgnoringCase) {
    TempDir dir;
    for (const char* name :
         {"italiano.lng", "English.lng", "Deutsch.LNG", "Readme.txt", "French.lng.bak", ".lng"}) {
        // Of these, only three should survive: "Readme.txt" and "French.lng.bak" do not end in the
        // extension, and ".lng" has no name before it.
        writeFile(dir / name, "STR0 = x\n");
    }
    // A directory named like a language file must not be listed, nor a file whose write permission
    // is removed below.
    fs::create_directory(dir / "Folder.lng");
    writeFile(dir / "Locked.lng", "STR0 = x\n");
    fs::permissions(dir / "Locked.lng",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    // The extension matches in any letter case and sorting ignores case, so "italiano.lng" comes
    // after "English.lng".
    const std::vector<std::string> expected = {"Deutsch.LNG", "English.lng", "italiano.lng"};
    EXPECT_EQ(listLanguageFiles(dir.path()), expected);
    EXPECT_EQ(languageName("Deutsch.LNG"), "Deutsch");
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(listLanguageFiles(dir / "missing").empty());
}

TEST(LanguageList, EnglishIsAlwaysTheFirstChoice) {
    struct Case {
        std::vector<const char*> files;
        std::vector<std::string> choices;
    };
    // "English.lng" is added when absent; an existing "english.LNG" is not listed twice but
    // replaced by "English.lng" at the front, and the rest keep their sorted order.
    const Case cases[] = {
        {{}, {"English.lng"}},
        {{"Italiano.lng"}, {"English.lng", "Italiano.lng"}},
        {{"Deutsch.lng", "Italiano.lng", "english.LNG"}, {"English.lng", "Deutsch.lng", "Italiano.lng"}},
        {{"Albanian.lng", "English.lng"}, {"English.lng", "Albanian.lng"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const char* name : c.files) {
            writeFile(dir / name, "STR0 = x\n");
        }
        EXPECT_EQ(languageChoices(dir.path()), c.choices) << c.files.size();
    }
    EXPECT_EQ(languageChoices("/nonexistent/LANGUAGE"), std::vector<std::string>{"English.lng"});
}

TEST(LanguageList, PagesHoldSixSlots) {
    struct Case {
        int count;
        int pages;
        std::vector<int> slotsPerPage;
    };
    // Pages are the count divided by six, rounded up: 13 gives 3 pages holding 6, 6 and 1. Where a
    // list has one more page than the count needs, as for 0 and 6, its zero checks that a page
    // past the last holds no slots.
    const Case cases[] = {
        {0, 0, {0}}, {1, 1, {1}}, {6, 1, {6, 0}}, {7, 2, {6, 1}}, {12, 2, {6, 6}}, {13, 3, {6, 6, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(languagePageCount(c.count), c.pages);
        for (std::size_t page = 0; page < c.slotsPerPage.size(); ++page) {
            EXPECT_EQ(languageSlotsOnPage(c.count, static_cast<int>(page) + 1), c.slotsPerPage[page]);
        }
    }
}

TEST(LanguageList, FlagPictureFallsBackToTheDefaultFlag) {
    TempDir dir;
    writeFile(dir / "Italiano.bmp", "x");
    writeFile(dir / "deutsch.BMP", "x");
    writeFile(dir / "x.bmp", "x");
    writeFile(dir / "X.BMP", "x");

    // Without a default flag: only the language's own picture, if any.
    EXPECT_EQ(flagPictureCandidates(dir.path(), "Italiano"), std::vector<fs::path>{dir / "Italiano.bmp"});
    // The match ignores letter case, so "Deutsch" finds "deutsch.BMP".
    const auto deutsch = flagPictureCandidates(dir.path(), "Deutsch");
    ASSERT_EQ(deutsch.size(), 1u);
    EXPECT_TRUE(fs::equivalent(deutsch.front(), dir / "deutsch.BMP")); // Windows may give the asked spelling
    EXPECT_TRUE(flagPictureCandidates(dir.path(), "Espanol").empty());
#ifndef _WIN32 // Windows keeps no two names that differ only in letter case
    // Two pictures that differ only in letter case: no unique match.
    EXPECT_TRUE(flagPictureCandidates(dir.path(), "Xx").empty());
    EXPECT_TRUE(flagPictureCandidates(dir.path(), "y").empty());

    // Once "DefaultFlag.bmp" exists it is offered after the language's own picture, or alone when
    // there is none.
    writeFile(dir / "DefaultFlag.bmp", "x");
    EXPECT_EQ(flagPictureCandidates(dir.path(), "Espanol"), std::vector<fs::path>{dir / "DefaultFlag.bmp"});
    const std::vector<fs::path> both = {dir / "Italiano.bmp", dir / "DefaultFlag.bmp"};
    EXPECT_EQ(flagPictureCandidates(dir.path(), "Italiano"), both);
    // "x.bmp" and "X.BMP": the exact name wins.
    EXPECT_EQ(flagPictureCandidates(dir.path(), "x").front(), dir / "x.bmp");
#endif
}

} // namespace
} // namespace fabricor
