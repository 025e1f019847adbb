#pragma once
// The language choice of the options dialog: which language files it offers, how they are paged
// six at a time, and which flag picture each one shows.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

inline constexpr int kLanguageSlots = 6;
inline constexpr std::string_view kDefaultFlagFile = "DefaultFlag.bmp";

// The language files of a folder, as file names ("English.lng"): regular files whose name ends in
// ".lng" (any letter case) and that are not read-only; folders are left out. Sorted without
// regard to letter case (ties in ordinary order, so the list is always the same).
std::vector<std::string> listLanguageFiles(const std::filesystem::path& languageDir);
// The language files of several folders (the user's own first): a name found in an earlier folder
// hides the same name, ignoring letter case, in a later one. Sorted as above.
std::vector<std::string> listLanguageFiles(const std::vector<std::filesystem::path>& languageDirs);

// What the language page offers: the built-in English first ("English.lng", whether or not such a
// file exists: choosing it needs no file), then the other language files of the folder in the
// order of listLanguageFiles. A file named English.lng in any letter case is not listed twice.
std::vector<std::string> languageChoices(const std::filesystem::path& languageDir);
// The same over several folders (the user's first); a name found in an earlier folder hides it later.
std::vector<std::string> languageChoices(const std::vector<std::filesystem::path>& languageDirs);

// A language's name: its file name without the last four characters (".lng").
std::string languageName(std::string_view fileName);

// Number of pages of six slots for `count` languages (0 for none).
inline int languagePageCount(int count) {
    return (count + kLanguageSlots - 1) / kLanguageSlots;
}
// Number of slots shown on page `page` (from 1): from 0 to 6.
int languageSlotsOnPage(int count, int page);

// A file of a folder: the exact name first, then the one file whose name matches ignoring
// letter case; empty when there is none or the match is not unique.
std::filesystem::path findFileIgnoringCase(const std::filesystem::path& dir, std::string_view fileName);

// The pictures to try for a language, in order: "<name>.bmp", then "DefaultFlag.bmp" (only the
// files that exist).
std::vector<std::filesystem::path> flagPictureCandidates(const std::filesystem::path& languageDir,
                                                         std::string_view language);
// The same over several folders (the user's own first): every "<name>.bmp" before any
// "DefaultFlag.bmp".
std::vector<std::filesystem::path>
flagPictureCandidates(const std::vector<std::filesystem::path>& languageDirs, std::string_view language);

} // namespace fabricor
