/*
 * Lists the language files of one or more folders, builds what the language page offers and finds
 * the flag pictures, matching file names without regard to ASCII letter case. The one-folder
 * functions read one directory and skip entries whose type or status cannot be read; the overloads
 * for several folders call them folder by folder, so an earlier folder wins when names clash. A
 * directory error ends a listing quietly with what was gathered so far.
 */
#include "app/LanguageList.h"
#include "common/Utf8Path.h"

#include "common/SharedState.h"
#include "common/Text.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace fabricor {

namespace {

bool endsWithLng(std::string_view name) {
    // At least four characters are needed for the suffix; a name that is only ".lng" is then
    // refused by the caller's size check.
    return name.size() >= 4 && equalsIgnoreCaseAscii(name.substr(name.size() - 4), ".lng");
}

bool isReadOnly(const fs::directory_entry& entry) {
    std::error_code ec;
    const auto status = entry.status(ec);
    // A status that cannot be read counts as read-only, so the file is left out; only the owner's
    // write bit is looked at.
    return ec || (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    const std::string ua = toUpperAscii(a);
    const std::string ub = toUpperAscii(b);
    // Names equal ignoring case fall back to byte order: "a.lng" and "A.lng" upper-case alike, so
    // "A.lng" comes first, and the list has one fixed order.
    return ua != ub ? ua < ub : a < b;
}

} // namespace

std::vector<std::string> listLanguageFiles(const fs::path& languageDir) {
    std::vector<std::string> files;
    std::error_code ec;
    // The error-code form of the iterator: a missing folder or a failed step ends the loop instead
    // of throwing.
    for (fs::directory_iterator it(languageDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = pathUtf8(it->path().filename());
        std::error_code typeError;
        if (!endsWithLng(name) || name.size() == 4 || !it->is_regular_file(typeError) || isReadOnly(*it)) {
            continue;
        }
        files.push_back(name);
    }
    std::sort(files.begin(), files.end(), lessIgnoringCase);
    return files;
}

std::vector<std::string> languageChoices(const fs::path& languageDir) {
    return languageChoices(std::vector<fs::path>{languageDir});
}

std::vector<std::string> languageChoices(const std::vector<fs::path>& languageDirs) {
    const std::string english = std::string(kDefaultLanguage) + ".lng";
    std::vector<std::string> choices{english};
    // The several-folder listing is used, so a later folder's duplicate is already gone before
    // English is filtered out.
    for (std::string& file : listLanguageFiles(languageDirs)) {
        if (!equalsIgnoreCaseAscii(file, english)) {
            choices.push_back(std::move(file));
        }
    }
    return choices;
}

std::vector<std::string> listLanguageFiles(const std::vector<fs::path>& languageDirs) {
    std::vector<std::string> files;
    for (const fs::path& dir : languageDirs) {
        for (std::string& name : listLanguageFiles(dir)) {
            const bool hidden = std::any_of(files.begin(), files.end(), [&name](const std::string& known) {
                return equalsIgnoreCaseAscii(known, name);
            });
            if (!hidden) {
                files.push_back(std::move(name));
            }
        }
    }
    std::sort(files.begin(), files.end(), lessIgnoringCase);
    return files;
}

std::string languageName(std::string_view fileName) {
    // Names shorter than four characters give an empty name instead of an out-of-range substr;
    // "English.lng" (11 characters) gives "English".
    return std::string(fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0));
}

int languageSlotsOnPage(int count, int page) {
    // With 14 languages: page 1 has 14, clamped to 6; page 3 has 14 - 12 = 2; page 4 has -4,
    // clamped to 0.
    const int rest = count - (page - 1) * kLanguageSlots;
    return std::clamp(rest, 0, kLanguageSlots);
}

fs::path findFileIgnoringCase(const fs::path& dir, std::string_view fileName) {
    if (fileName.empty()) {
        return {};
    }
    std::error_code ec;
    const fs::path exact = dir / fs::path(std::string(fileName));
    // The exact name wins even when other files differ from it only in letter case.
    if (fs::is_regular_file(exact, ec)) {
        return exact;
    }
    fs::path match;
    int matches = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) &&
            equalsIgnoreCaseAscii(pathUtf8(it->path().filename()), fileName)) {
            match = it->path();
            ++matches;
        }
    }
    // Two matches that differ only in case, such as "a.bmp" and "A.BMP", give no file rather than
    // one picked by directory order.
    return matches == 1 ? match : fs::path{};
}

std::vector<fs::path> flagPictureCandidates(const fs::path& languageDir, std::string_view language) {
    std::vector<fs::path> out;
    if (auto own = findFileIgnoringCase(languageDir, std::string(language) + ".bmp"); !own.empty()) {
        out.push_back(std::move(own));
    }
    if (auto fallback = findFileIgnoringCase(languageDir, kDefaultFlagFile); !fallback.empty()) {
        // When the language is itself "DefaultFlag", both lookups find the same file; it is kept
        // only once.
        if (out.empty() || out.front() != fallback) {
            out.push_back(std::move(fallback));
        }
    }
    return out;
}

std::vector<fs::path> flagPictureCandidates(const std::vector<fs::path>& languageDirs,
                                            std::string_view language) {
    std::vector<fs::path> own;
    std::vector<fs::path> fallbacks;
    for (const fs::path& dir : languageDirs) {
        for (fs::path& candidate : flagPictureCandidates(dir, language)) {
            // Candidates are sorted by file name into two lists, so every own picture from any
            // folder comes before every fallback.
            const bool isFallback = equalsIgnoreCaseAscii(pathUtf8(candidate.filename()), kDefaultFlagFile);
            (isFallback ? fallbacks : own).push_back(std::move(candidate));
        }
    }
    own.insert(own.end(), fallbacks.begin(), fallbacks.end());
    return own;
}

} // namespace fabricor
