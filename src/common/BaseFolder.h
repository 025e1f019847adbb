#pragma once
// Where the program keeps its data. A portable copy keeps everything beside the executable; an
// installed copy (a program folder the user cannot write, or the package's layout) keeps the
// user's data in the user's own data folder and reads its shipped files from the package.
#include <filesystem>
#include <functional>

namespace fabricor {

// The package's layout below its prefix: programs in "bin", helpers in "lib/fabricor", shipped
// data in "share/fabricor".
inline constexpr const char* kPackageLibDir = "lib/fabricor";
inline constexpr const char* kPackageDataDir = "share/fabricor";

struct FolderLayout {
    bool installed = false;
    std::filesystem::path exeDir;             // the program's own folder
    std::filesystem::path baseDir;            // PROJECTS, MASTER, LANGUAGE, settings and job file
    std::filesystem::path shippedLanguageDir; // the shipped language files; empty when portable
};

// True when a file can really be created (and removed again) in `dir`.
using WritableProbe = std::function<bool(const std::filesystem::path&)>;
bool canWriteFolder(const std::filesystem::path& dir);

// The package prefix a program folder belongs to ("<prefix>/bin" or "<prefix>/lib/fabricor"),
// when "<prefix>/share/fabricor" is a folder; empty otherwise.
std::filesystem::path packagePrefix(const std::filesystem::path& exeDir);

// The one decision: portable (base folder = `exeDir`) when the program's folder is writable and
// not part of a package's layout; installed (base folder = `userDataDir`) otherwise. With no
// user data folder known the program stays portable.
FolderLayout decideFolders(const std::filesystem::path& exeDir, const WritableProbe& writable,
                           const std::filesystem::path& userDataDir);

// A helper program (such as the updater): beside the executable when it is there, else in the
// package's library folder when it is there, else the path beside the executable (which then names
// what is missing). Always absolute when `exeDir` is.
std::filesystem::path helperProgramPath(const std::filesystem::path& exeDir,
                                        const std::filesystem::path& fileName);

} // namespace fabricor
