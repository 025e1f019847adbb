#pragma once
// Texts of "Update Device" and the update window that came after the original table, and the
// table entries the update flow shares with the rest of the program.
namespace fabricor {

inline constexpr int kTextImagesNotWritten = 86; // " Error! The image files could not be written: "
inline constexpr int kTextUnexpectedError = 322;

inline constexpr int kTextCompileRefused = 5650;      // the compiler's reason follows on the next line
inline constexpr int kTextFirmwareMissing = 5651;     // the missing file's name follows
inline constexpr int kTextFirmwareMissingHint = 5652; // suggests "Configuration"
inline constexpr int kTextEchoUnavailable = 5653;     // the system refuses the echo check; the reason follows
inline constexpr int kTextEchoUnavailableHint = 5654; // how to allow it
inline constexpr int kTextProgressConnecting = 5655;
inline constexpr int kTextProgressChecking = 5656;
inline constexpr int kTextProgressWritingFirmware = 5657;
inline constexpr int kTextProgressWritingConfiguration = 5658;
inline constexpr int kTextProgressReadingBack = 5659;
inline constexpr int kTextProgressRestarting = 5660;
inline constexpr int kTextProgressBytes = 5661; // "%d of %d bytes"

inline constexpr int kTextDataArrayUpdateQuestion = 5783; // "%d overlapping and %d partly overlapping ..."

// The command-line update (fabricor-cli update).
inline constexpr int kTextCliDataArrayRefused = 5850; // "%d overlapping and %d partly overlapping", --yes
inline constexpr int kTextCliTimeOut = 5851;          // "%d s" the updater was given
inline constexpr int kTextCliAddress = 5852;
inline constexpr int kTextCliResult = 5853;
inline constexpr int kTextCliSeconds = 5854;
inline constexpr int kTextCliDone = 5855;
inline constexpr int kTextCliFailed = 5856;
inline constexpr int kTextCliCompiling = 5857;
inline constexpr int kTextCliCheckingMap = 5858;
inline constexpr int kTextCliCheckingEcho = 5859;
inline constexpr int kTextCliWritingJob = 5860;
inline constexpr int kTextCliSummary = 5861; // "%d of %d gateways updated"

} // namespace fabricor
