#pragma once
// String-table entries that windows of every subsystem show.
namespace fabricor {

// The error box of a user action that failed with something other than a known error.
inline constexpr int kTextUnexpectedError = 322;

} // namespace fabricor
