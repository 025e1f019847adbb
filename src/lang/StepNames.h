#pragma once
// The names of the editors' undo steps that are not a button's caption (string-table entries), and
// the texts the Undo and Redo actions build from a step's name.
namespace fabricor {

inline constexpr int kTextStepEditCell = 6150;  // a cell typed into, chosen or checked
inline constexpr int kTextStepPaste = 6151;     // a block of cells pasted
inline constexpr int kTextStepDelete = 6152;    // the texts of the selected cells emptied
inline constexpr int kTextUndoStep = 6153;      // "Undo %s": %s is the step's name
inline constexpr int kTextRedoStep = 6154;      // "Redo %s"
inline constexpr int kTextUndoNothing = 6155;   // Undo with no step to undo
inline constexpr int kTextRedoNothing = 6156;   // Redo with no step to redo
inline constexpr int kTextStepEditField = 6157; // "Change %s": a field of the communication window

} // namespace fabricor
