#pragma once
// The program settings file "Fabricor.xml" in the base folder (beside the executable for a portable
// copy, in the user's data folder for an installed one): the last active configuration,
// the last device address, the language, the four option flags and, after them in a group
// "windows" written only when there is one, the windows' remembered layouts.
#include "common/Result.h"
#include "common/SharedState.h"
#include "common/XmlDoc.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace fabricor {

inline constexpr std::string_view kSettingsFileName = "Fabricor.xml";

// Data_Dir + separator + "Fabricor.xml".
std::filesystem::path settingsFilePath(const SharedState& state);

// Reads the settings into the shared state. Every value missing from the file takes its default
// (no configuration, "192.168.2.205", "English", flags off); a missing file or one that is not
// well-formed XML gives all defaults. The first node is the root whatever its name; a flag is on
// exactly when its text is "1". Project_Dir is cleared: restoring the configuration comes later.
LoadState readSettings(const std::filesystem::path& file, SharedState& state);

// The settings document as written: root "Conf_Settings" and the four groups in their fixed order,
// no declaration, no indentation, flags as "1" / "0".
std::string settingsDocumentText(const SharedState& state);

// Writes the settings file atomically (the old file stays when the write fails).
Status writeSettings(const std::filesystem::path& file, const SharedState& state);

} // namespace fabricor
