/*
 * Holds the one process-wide SharedState and fills in its folder and document paths. Set_Folders
 * lays out the folders from a base folder, and languageFolders lists where language files are
 * looked for. Set_Files derives each document path from Project_Dir, so it must run again after
 * Project_Dir changes.
 */
#include "common/SharedState.h"
#include "common/Utf8Path.h"

namespace fabricor {

SharedState& shared() {
    // Created on the first call and kept until the process ends.
    static SharedState instance;
    return instance;
}

void resetShared() {
    // Assigning a fresh object puts every member back to its initial value, the remembered window
    // layouts included.
    shared() = SharedState{};
}

void Set_Folders(SharedState& state, const std::filesystem::path& exeDir) {
    FolderLayout portable;
    portable.exeDir = exeDir;
    // The portable layout uses the executable's folder as its base folder and leaves
    // shippedLanguageDir at FolderLayout's default.
    portable.baseDir = exeDir;
    Set_Folders(state, portable);
}

void Set_Folders(SharedState& state, const FolderLayout& layout) {
    state.Exe_Dir = layout.exeDir;
    state.Data_Dir = layout.baseDir;
    state.Master_Dir = layout.baseDir / "MASTER";
    state.Projects_Dir = layout.baseDir / "PROJECTS";
    state.Language_Dir = layout.baseDir / "LANGUAGE";
    state.Shipped_Language_Dir = layout.shippedLanguageDir;
    // An equal shipped folder is dropped so that languageFolders never lists the same folder
    // twice.
    if (state.Shipped_Language_Dir == state.Language_Dir) {
        state.Shipped_Language_Dir.clear();
    }
}

std::vector<std::filesystem::path> languageFolders(const SharedState& state) {
    std::vector<std::filesystem::path> folders{state.Language_Dir};
    if (!state.Shipped_Language_Dir.empty()) {
        folders.push_back(state.Shipped_Language_Dir);
    }
    return folders;
}

namespace {
std::filesystem::path documentPath(const std::filesystem::path& projectDir, std::string_view name) {
    // Plain concatenation: with no active configuration the path is the separator and the name.
    std::string text = pathUtf8(projectDir);
    text += std::filesystem::path::preferred_separator;
    text += name;
    return text;
}
} // namespace

void Set_Files(SharedState& state) {
    state.File_ParGen = documentPath(state.Project_Dir, "ParGen.xml");
    state.File_LoRaWAN_Gateway = documentPath(state.Project_Dir, "LoRaWAN_Gateway.xml");
    state.File_KNX_SetAccess = documentPath(state.Project_Dir, "KNX_SetAccess.xml");
    // Cleared first so that a second call replaces the list instead of growing it; its entries
    // follow the order of kSiblingDocuments.
    state.Sibling_Files.clear();
    for (std::string_view name : kSiblingDocuments) {
        state.Sibling_Files.push_back(documentPath(state.Project_Dir, name));
    }
}

} // namespace fabricor
