#pragma once
// Texts of "Update Device" and the update window that came after the original table, and the
// table entries the update flow shares with the rest of the program.
#include "lang/SharedTexts.h"

namespace fabricor {

inline constexpr int kTextImagesNotWritten = 86; // " Error! The image files could not be written: "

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
inline constexpr int kTextProgressBytes = 5661;    // "%d of %d bytes"
inline constexpr int kTextOperationWritten = 5966; // number, count, "%s" the file, percent written
inline constexpr int kTextOperation = 5967;        // number, count, "%s" the file
inline constexpr int kTextStopUpdate = 5968;       // the waiting window's button
inline constexpr int kTextStopping = 5969;
inline constexpr int kTextUpdateStopped = 5970;

// Why the updater failed, in the user's language; its own line follows after kTextUpdaterSays.
inline constexpr int kTextReasonRefused = 6067;
inline constexpr int kTextReasonMismatch = 6068;
inline constexpr int kTextReasonDeviceSilent = 6069;
inline constexpr int kTextReasonUpdaterFailed = 6070;
inline constexpr int kTextUpdaterSays = 6071;

// The command-line update (fabricor-cli update).
inline constexpr int kTextCliDataArrayRefused =
    5900;                                    // overlapping, partly overlapping, KNX sharing bits; --yes
inline constexpr int kTextCliTimeOut = 5901; // "%d s" the updater was given
inline constexpr int kTextCliAddress = 5902;
inline constexpr int kTextCliResult = 5903;
inline constexpr int kTextCliSeconds = 5904;
inline constexpr int kTextCliDone = 5905;
inline constexpr int kTextCliFailed = 5906;
inline constexpr int kTextCliCompiling = 5907;
inline constexpr int kTextCliCheckingMap = 5908;
inline constexpr int kTextCliCheckingEcho = 5909;
inline constexpr int kTextCliWritingJob = 5910;
inline constexpr int kTextCliSummary = 5911; // "%d of %d gateways updated"

} // namespace fabricor
