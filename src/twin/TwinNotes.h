#pragma once
// The twin's notes in the user's language. The twin writes its notes in English (fabricor-cli twin
// prints them so); the Gateway Twin window shows each in the language chosen. Every kind of note
// has its string-table entry, whose English text is the note's own wording with "%s" for what
// varies; a note of no known kind is shown as it is.
#include <string>
#include <string_view>

namespace fabricor::twin {

// The string-table entries of the notes: kTextNoteFirst .. kTextNoteLast.
inline constexpr int kTextNoteFirst = 6075;
inline constexpr int kTextNoteLast = 6098;
// Notes added later: a repeated frame counter, a telegram that changes nothing.
inline constexpr int kTextNoteMoreFirst = 6200;
inline constexpr int kTextNoteMoreLast = 6201;

std::string localNote(std::string_view note);

} // namespace fabricor::twin
