#pragma once
// String-table entries the imports and the export share with the command line.
namespace fabricor {

// The LoRaWAN document was not read completely: an import or export is refused (and the command
// line tells this refusal from a failed write by the text's start).
inline constexpr int kTextLoRaIncomplete = 5742;
inline constexpr int kTextDevicesExported = 5744; // "%d {device|devices} exported"

} // namespace fabricor
