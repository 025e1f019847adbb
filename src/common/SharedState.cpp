#include "common/SharedState.h"

namespace fabricor {

SharedState& shared() {
    static SharedState instance;
    return instance;
}

void resetShared() {
    shared() = SharedState{};
}

void Set_Folders(SharedState& state, const std::filesystem::path& exeDir) {
    state.Exe_Dir = exeDir;
    state.Master_Dir = exeDir / "MASTER";
    state.Projects_Dir = exeDir / "PROJECTS";
    state.Language_Dir = exeDir / "LANGUAGE";
}

namespace {
std::filesystem::path documentPath(const std::filesystem::path& projectDir, std::string_view name) {
    // Plain concatenation: with no active configuration the path is the separator and the name.
    std::string text = projectDir.string();
    text += std::filesystem::path::preferred_separator;
    text += name;
    return text;
}
} // namespace

void Set_Files(SharedState& state) {
    state.File_ParGen = documentPath(state.Project_Dir, "ParGen.xml");
    state.File_LoRaWAN_Gateway = documentPath(state.Project_Dir, "LoRaWAN_Gateway.xml");
    state.File_KNX_SetAccess = documentPath(state.Project_Dir, "KNX_SetAccess.xml");
    state.Sibling_Files.clear();
    for (std::string_view name : kSiblingDocuments) {
        state.Sibling_Files.push_back(documentPath(state.Project_Dir, name));
    }
}

} // namespace fabricor
