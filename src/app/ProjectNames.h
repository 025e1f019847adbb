#pragma once
// Configurations (projects): one folder below Projects_Dir per configuration, with a "bin" folder
// for the compiled images. The rules for new names, the list of existing configurations and the
// active configuration of the shared state.
#include "common/SharedState.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

// Texts shown when a new configuration name is refused.
inline constexpr int kTextNameNotCreatable = 105; // not one valid folder name, or the folder cannot be made
inline constexpr int kTextNameExists = 106;       // a folder of that name exists (letter case ignored)
inline constexpr int kTextNameEmpty = 107;

// True when `name` can stand as one portable folder name: not empty, not "." or "..", none of
// / \ < > : " | ? *, no control characters, no trailing blank or dot, and not a reserved device
// name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case, with or without an extension).
bool isValidProjectName(std::string_view name);

// True when Projects_Dir holds an entry equal to `name`, exactly or ignoring letter case.
bool projectFolderExists(const std::filesystem::path& projectsDir, std::string_view name);

// Creates the configuration `name` (exactly as typed, not trimmed): its folder (one level) and its
// "bin" folder. Gives the text index of the refusal (107 empty, 105 invalid name, 106 exists,
// 105 folder not created) or nothing on success. A failure to create "bin" is not a refusal.
std::optional<int> createProject(const std::filesystem::path& projectsDir, const std::string& name);

// The configuration names: every folder of Projects_Dir, sorted without regard to case.
std::vector<std::string> listConfigurations(const std::filesystem::path& projectsDir);

// Index of `name` in `list`: the exact name first, then the only entry equal ignoring case; else -1.
int Search_Open_Conf(const std::vector<std::string>& list, std::string_view name);

// The name of the active configuration as its folder says (empty when none is active).
std::string activeConfigurationName(const SharedState& state);

// Makes `name` the active configuration (an empty name: none is active), then derives the
// document paths.
void activateProject(SharedState& state, const std::string& name);

// At start: the remembered Project_Name is active when it is a valid name and its folder exists;
// otherwise none is active and Project_Name keeps the remembered text. Then derives the paths.
void restoreProject(SharedState& state);

} // namespace fabricor
