/*
 * Checks, creates and lists configuration folders below Projects_Dir and sets which one is active
 * in SharedState. Names are compared with foldCase wherever two spellings could name one folder,
 * and isValidProjectName keeps out any name that is not a single portable folder name.
 * activateProject and restoreProject each set Project_Dir first and then call Set_Files, so the
 * document paths follow from the active folder.
 */
#include "app/ProjectNames.h"
#include "common/Utf8Path.h"

#include "common/CaseFold.h"
#include "common/Text.h"

#include <algorithm>
#include <array>

namespace fabricor {

namespace {

bool isReservedDeviceName(std::string_view name) {
    // The part before the first dot decides ("con.txt" is the device CON); blanks before the dot
    // are ignored as the file system ignores them.
    std::string stem(name.substr(0, name.find('.')));
    // Only blanks at the end of the stem are dropped: "CON .txt" counts as CON, while " CON" does
    // not.
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    stem = toUpperAscii(stem);
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) {
        return true;
    }
    // Exactly four characters ending in a digit 1-9: "COM1" and "lpt9" are reserved, "COM0" and
    // "COM10" are not.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

} // namespace

bool isValidProjectName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    constexpr std::string_view kForbidden = "/\\<>:\"|?*";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes are tested as unsigned, so UTF-8 bytes of 0x80 and above pass; only ASCII
        // controls, DEL and the listed signs are refused.
        if (byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos) {
            return false;
        }
    }
    // Checked after the character loop: names such as "a." or "a " are refused.
    if (name.back() == ' ' || name.back() == '.') {
        return false;
    }
    return !isReservedDeviceName(name);
}

bool projectFolderExists(const std::filesystem::path& projectsDir, std::string_view name) {
    std::error_code ec;
    // symlink_status also reports a dangling link or any other kind of entry, not only folders, as
    // existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(projectsDir / utf8Path(name), ec))) {
        return true;
    }
    const std::string folded = foldCase(name);
    // The case-folded scan catches "Demo" when "demo" exists, even on a file system that tells
    // them apart.
    for (auto it = std::filesystem::directory_iterator(projectsDir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (foldCase(pathUtf8(it->path().filename())) == folded) {
            return true;
        }
    }
    return false;
}

std::optional<int> createProject(const std::filesystem::path& projectsDir, const std::string& name) {
    if (name.empty()) {
        return kTextNameEmpty;
    }
    // The name must be checked before the file system sees it: "." or "a/b" would otherwise
    // name a folder that is not a new configuration below Projects_Dir.
    if (!isValidProjectName(name)) {
        return kTextNameNotCreatable;
    }
    if (projectFolderExists(projectsDir, name)) {
        return kTextNameExists;
    }
    const std::filesystem::path folder = projectsDir / utf8Path(name);
    std::error_code ec;
    // create_directory makes one level only and gives false when the path already exists, so a
    // folder made since the check above is refused too.
    if (!std::filesystem::create_directory(folder, ec) || ec) {
        return kTextNameNotCreatable;
    }
    std::filesystem::create_directories(folder / "bin", ec); // not reported: the compiler makes it again
    return std::nullopt;
}

std::vector<std::string> listConfigurations(const std::filesystem::path& projectsDir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(projectsDir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            names.push_back(pathUtf8(it->path().filename()));
        }
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lessIgnoreCase(a, b); });
    return names;
}

int Search_Open_Conf(const std::vector<std::string>& list, std::string_view name) {
    // The exact name is searched first, so "Demo" is found even when "demo" is also in the list.
    if (const auto exact = std::find(list.begin(), list.end(), name); exact != list.end()) {
        return static_cast<int>(exact - list.begin());
    }
    const std::string folded = foldCase(name);
    int found = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (foldCase(list[i]) == folded) {
            if (found >= 0) {
                return -1; // two entries differ only in case: neither is the one
            }
            found = static_cast<int>(i);
        }
    }
    return found;
}

std::string activeConfigurationName(const SharedState& state) {
    if (state.Project_Dir.empty()) {
        return {};
    }
    return pathUtf8(state.Project_Dir.filename());
}

void activateProject(SharedState& state, const std::string& name) {
    state.Project_Name = name;
    // An empty name clears Project_Dir rather than pointing it at Projects_Dir itself.
    state.Project_Dir = name.empty() ? std::filesystem::path{} : state.Projects_Dir / utf8Path(name);
    Set_Files(state);
}

void restoreProject(SharedState& state) {
    std::error_code ec;
    // The name is checked before it is joined to Projects_Dir, so a remembered ".." or "a/b"
    // cannot make a folder outside the list active.
    if (isValidProjectName(state.Project_Name) &&
        std::filesystem::is_directory(state.Projects_Dir / utf8Path(state.Project_Name), ec)) {
        state.Project_Dir = state.Projects_Dir / utf8Path(state.Project_Name);
    } else {
        state.Project_Dir.clear();
    }
    Set_Files(state);
}

} // namespace fabricor
