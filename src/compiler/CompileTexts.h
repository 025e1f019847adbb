#pragma once
// The string-table entries of the compile's refusals that the user reads in their own language;
// a refusal carries the entry and its numbers beside its located message.
namespace fabricor {

inline constexpr int kTextTooManyKnxRules = 83;  // "%d": the table's size
inline constexpr int kTextImageTooLarge = 84;    // "%d": bytes needed, bytes the device holds
inline constexpr int kTextKnxLengthRefused = 85; // "%d": the KNX row

} // namespace fabricor
