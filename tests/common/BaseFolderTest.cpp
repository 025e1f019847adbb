// The base-folder rule: a portable copy keeps its data beside the executable, an installed copy
// (a folder it cannot write, or the package's layout) in the user's data folder.
#include "common/BaseFolder.h"
#include "app/LanguageList.h"
#include "common/SharedState.h"
#include "lang/StringTable.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"
#include "update/JobFile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace fabricor;
using fabricor::test::TempDir;
using fabricor::test::writeFile;
namespace fs = std::filesystem;

namespace {

bool always(const fs::path&) {
    return true;
}
bool never(const fs::path&) {
    return false;
}

// A package's layout below `root`: "<root>/usr/bin", "<root>/usr/lib/fabricor" and the shipped data.
void makePackageLayout(const fs::path& root) {
    fs::create_directories(root / "usr" / "bin");
    fs::create_directories(root / "usr" / "lib" / "fabricor");
    fs::create_directories(root / "usr" / "share" / "fabricor" / "LANGUAGE");
}

} // namespace

TEST(BaseFolder, DecisionTable) {
    TempDir tmp;
    makePackageLayout(tmp / "pkg");
    fs::create_directories(tmp / "portable");
    const fs::path data = tmp / "home" / "data" / "fabricor";
    const fs::path pkgBin = tmp / "pkg" / "usr" / "bin";
    const fs::path pkgLib = tmp / "pkg" / "usr" / "lib" / "fabricor";
    const fs::path pkgLanguage = tmp / "pkg" / "usr" / "share" / "fabricor" / "LANGUAGE";

    struct Case {
        const char* name;
        fs::path exeDir;
        WritableProbe writable;
        fs::path userData;
        bool installed;
        fs::path base;
        fs::path shippedLanguage;
    };
    const std::vector<Case> cases = {
        {"writable folder stays portable", tmp / "portable", always, data, false, tmp / "portable", {}},
        {"read-only folder is installed", tmp / "portable", never, data, true, data,
         tmp / "portable" / "LANGUAGE"},
        // The real probe on a folder that is gone: nothing can be written there.
        {"vanished folder is installed", tmp / "gone", canWriteFolder, data, true, data,
         tmp / "gone" / "LANGUAGE"},
        {"no user data folder stays portable", tmp / "portable", never, {}, false, tmp / "portable", {}},
        // Even a writable package root (unpacked for a test, or run by root) is an installed copy.
        {"package bin folder is installed", pkgBin, always, data, true, data, pkgLanguage},
        {"package bin folder with a trailing separator", pkgBin / "", always, data, true, data, pkgLanguage},
        {"package library folder is installed", pkgLib, always, data, true, data, pkgLanguage},
        {"a bin folder without shipped data is not a package",
         tmp / "portable" / "bin",
         always,
         data,
         false,
         tmp / "portable" / "bin",
         {}},
    };
    fs::create_directories(tmp / "portable" / "bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderLayout layout = decideFolders(c.exeDir, c.writable, c.userData);
        EXPECT_EQ(layout.installed, c.installed);
        EXPECT_EQ(layout.exeDir, c.exeDir);
        EXPECT_EQ(layout.baseDir, c.base);
        EXPECT_EQ(layout.shippedLanguageDir, c.shippedLanguage);
    }
}

TEST(BaseFolder, RealProbeCreatesAndRemovesAFile) {
    TempDir tmp;
    EXPECT_TRUE(canWriteFolder(tmp.path()));
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "the probe file was left behind";
    EXPECT_FALSE(canWriteFolder(tmp / "missing"));
    EXPECT_FALSE(canWriteFolder({}));
    writeFile(tmp / "plain", "x");
    EXPECT_FALSE(canWriteFolder(tmp / "plain")) << "a file is not a folder";
    // Below a regular file no folder can ever exist, whoever runs the test.
    EXPECT_FALSE(canWriteFolder(tmp / "plain" / "sub"));
}

TEST(BaseFolder, RealProbeOnAReadOnlyFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders have no POSIX permissions (and Wine ignores their access lists)";
#else
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders; the decision table covers this case with an "
                        "injected probe";
    }
#endif
    TempDir tmp;
    fs::create_directories(tmp / "ro");
    fs::permissions(tmp / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(canWriteFolder(tmp / "ro"));
    EXPECT_TRUE(decideFolders(tmp / "ro", canWriteFolder, tmp / "data").installed);
    fs::permissions(tmp / "ro", fs::perms::owner_all);
}

TEST(BaseFolder, SetFoldersPutsTheUserFoldersInTheBase) {
    SharedState state;
    FolderLayout layout;
    layout.installed = true;
    layout.exeDir = "/usr/bin";
    layout.baseDir = "/home/u/.local/share/fabricor";
    layout.shippedLanguageDir = "/usr/share/fabricor/LANGUAGE";
    Set_Folders(state, layout);
    EXPECT_EQ(state.Exe_Dir, fs::path("/usr/bin"));
    EXPECT_EQ(state.Data_Dir, layout.baseDir);
    EXPECT_EQ(state.Projects_Dir, layout.baseDir / "PROJECTS");
    EXPECT_EQ(state.Master_Dir, layout.baseDir / "MASTER");
    EXPECT_EQ(state.Language_Dir, layout.baseDir / "LANGUAGE");
    EXPECT_EQ(languageFolders(state),
              (std::vector<fs::path>{layout.baseDir / "LANGUAGE", layout.shippedLanguageDir}));

    // Portable: one folder for everything, the language files looked up once.
    Set_Folders(state, fs::path("/opt/fab"));
    EXPECT_EQ(state.Data_Dir, fs::path("/opt/fab"));
    EXPECT_EQ(languageFolders(state), std::vector<fs::path>{fs::path("/opt/fab") / "LANGUAGE"});
}

TEST(BaseFolder, UpdaterFoundBesideTheProgramOrInThePackage) {
    TempDir tmp;
    makePackageLayout(tmp / "pkg");
    const fs::path bin = tmp / "pkg" / "usr" / "bin";
    const fs::path lib = tmp / "pkg" / "usr" / "lib" / "fabricor";
    // Neither: the path beside the executable names what is missing.
    EXPECT_EQ(helperProgramPath(bin, "Ethernet_Update"), bin / "Ethernet_Update");
    writeFile(lib / "Ethernet_Update", "x");
    EXPECT_EQ(helperProgramPath(bin, "Ethernet_Update"), lib / "Ethernet_Update");
    writeFile(bin / "Ethernet_Update", "x");
    EXPECT_EQ(helperProgramPath(bin, "Ethernet_Update"), bin / "Ethernet_Update") << "beside wins";
    EXPECT_TRUE(helperProgramPath(bin, "Ethernet_Update").is_absolute());
    // A folder of that name is no program.
    fs::create_directories(tmp / "x" / "Ethernet_Update");
    EXPECT_EQ(helperProgramPath(tmp / "x", "Ethernet_Update"), tmp / "x" / "Ethernet_Update");
}

TEST(BaseFolder, UpdaterAndConfiguratorAgreeOnTheJobFile) {
    TempDir tmp;
    makePackageLayout(tmp / "pkg");
    const fs::path data = tmp / "data";
    // Portable: the updater reads the file beside itself, where the configurator writes it.
    SharedState portable;
    Set_Folders(portable, decideFolders(tmp.path(), always, data));
    EXPECT_EQ(defaultJobFilePath(tmp.path(), always, data), portable.Data_Dir / kJobFileName);
    EXPECT_EQ(defaultJobFilePath(tmp.path(), always, tmp / "elsewhere"), tmp / kJobFileName);
    // Installed: the configurator writes into the user's data folder and starts the updater there.
    SharedState installed;
    Set_Folders(installed, decideFolders(tmp / "pkg" / "usr" / "bin", always, data));
    EXPECT_EQ(defaultJobFilePath(tmp / "pkg" / "usr" / "lib" / "fabricor", canWriteFolder, data),
              installed.Data_Dir / kJobFileName);
    EXPECT_EQ(installed.Data_Dir / kJobFileName, data / kJobFileName);
}

TEST(BaseFolder, UserLanguageFileWinsOverTheShippedOne) {
    TempDir tmp;
    const fs::path user = tmp / "user";
    const fs::path shipped = tmp / "shipped";
    writeFile(shipped / "Italiano.lng", "STR15 = Spedito\n");
    writeFile(shipped / "Deutsch.lng", "STR15 = Geliefert\n");
    writeFile(shipped / "Deutsch.bmp", "x");
    writeFile(shipped / "DefaultFlag.bmp", "x");
    writeFile(user / "italiano.lng", "STR15 = Mio\n");
    writeFile(user / "Francais.lng", "STR15 = Le mien\n");
    writeFile(user / "DefaultFlag.bmp", "x");
    const std::vector<fs::path> folders{user, shipped};

    EXPECT_EQ(listLanguageFiles(folders),
              (std::vector<std::string>{"Deutsch.lng", "Francais.lng", "italiano.lng"}));
    // Windows' file names ignore letter case: the same file may come back under the asked spelling.
    EXPECT_TRUE(fs::equivalent(findLanguageFile(folders, "Italiano"), user / "italiano.lng"));
    EXPECT_EQ(findLanguageFile(folders, "Deutsch"), shipped / "Deutsch.lng");
    EXPECT_TRUE(findLanguageFile(folders, "Espanol").empty());
    // A language's own flag, wherever it is, before any default flag.
    EXPECT_EQ(flagPictureCandidates(folders, "Deutsch"),
              (std::vector<fs::path>{shipped / "Deutsch.bmp", user / "DefaultFlag.bmp",
                                     shipped / "DefaultFlag.bmp"}));

    SharedState state;
    FolderLayout layout{true, tmp / "bin", tmp / "base", shipped};
    Set_Folders(state, layout);
    writeFile(state.Language_Dir / "Italiano.lng", "STR15 = Mio\n");
    state.Language_Sel = "Italiano";
    StringTable table;
    Select_Language(state, table);
    EXPECT_EQ(table[15], "Mio");
    state.Language_Sel = "Deutsch";
    Select_Language(state, table);
    EXPECT_EQ(table[15], "Geliefert");
    EXPECT_EQ(state.Language_Sel, "Deutsch");
}

TEST(BaseFolder, ShippedItalianIsFoundFromThePackage) {
    TempDir tmp;
    makePackageLayout(tmp / "pkg");
    fs::copy_file(test::shippedLanguageFile("Italiano.lng"),
                  tmp / "pkg" / "usr" / "share" / "fabricor" / "LANGUAGE" / "Italiano.lng");
    SharedState state;
    Set_Folders(state, decideFolders(tmp / "pkg" / "usr" / "bin", always, tmp / "data"));
    EXPECT_EQ(findLanguageFile(languageFolders(state), "Italiano"),
              tmp / "pkg" / "usr" / "share" / "fabricor" / "LANGUAGE" / "Italiano.lng");
}

#ifdef _WIN32
// A copy installed under Program Files keeps its data in the user's profile even when the folder can
// be written (an administrator, or Wine, can write there).
TEST(BaseFolder, ProgramFilesCountsAsInstalledOnWindows) {
    TempDir tmp;
    const fs::path programs = tmp / "Programs";
    fs::create_directories(programs / "Fabricor");
    const wchar_t* old = _wgetenv(L"ProgramFiles");
    const std::wstring saved = old != nullptr ? old : L"";
    _wputenv_s(L"ProgramFiles", programs.wstring().c_str());
    EXPECT_TRUE(canWriteFolder(tmp.path()));
    EXPECT_FALSE(canWriteFolder(programs));
    EXPECT_FALSE(canWriteFolder(programs / "Fabricor"));
    const FolderLayout layout =
        decideFolders(programs / "Fabricor", canWriteFolder, tmp / "AppData" / "Fabricor");
    EXPECT_TRUE(layout.installed);
    EXPECT_EQ(layout.baseDir, tmp / "AppData" / "Fabricor");
    EXPECT_FALSE(decideFolders(tmp.path(), canWriteFolder, tmp / "AppData" / "Fabricor").installed)
        << "portable elsewhere";
    _wputenv_s(L"ProgramFiles", saved.c_str());
}
#endif
