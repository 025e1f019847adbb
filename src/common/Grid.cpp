/*
 * Stores a grid's cells row by row in one vector with bounds-checked access, and builds the row
 * operations of both table kinds on it: copy and paste through a RowClipboard, insert and delete
 * by shifting rows within the fixed row count, Enter navigation, and matching a typed text against
 * a list of values. The row operations leave row 0 and column 0 alone. Each one first checks that
 * its row is a data row, and otherwise does nothing or returns Declined. Pastes check in a fixed
 * order: something copied, then the right shape, then the overwrite question.
 */
#include "common/Grid.h"

#include "common/Text.h"

#include <algorithm>
#include <stdexcept>

namespace fabricor {

// Sizes below 1 become 1, so the cell vector is never empty; every column starts as a non-check
// column.
Grid::Grid(int rows, int columns)
    : m_rows(rows < 1 ? 1 : rows), m_columns(columns < 1 ? 1 : columns),
      m_cells(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_columns)),
      m_checkColumns(static_cast<std::size_t>(m_columns), false) {}

GridCell& Grid::cell(int row, int column) {
    // Every cell access, const ones included, goes through this check and throws std::out_of_range
    // outside the grid.
    if (!contains(row, column)) {
        throw std::out_of_range("grid cell outside the table");
    }
    // Row-major: with 4 columns, cell (2, 3) is element 2 * 4 + 3 = 11.
    return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
                   static_cast<std::size_t>(column)];
}

const GridCell& Grid::cell(int row, int column) const {
    // The const_cast only reuses the bounds check; nothing is written.
    return const_cast<Grid*>(this)->cell(row, column);
}

void Grid::setCheckColumn(int column, bool isCheck) {
    // A column outside the grid is ignored.
    if (column >= 0 && column < m_columns) {
        m_checkColumns[static_cast<std::size_t>(column)] = isCheck;
    }
}

bool Grid::isCheckColumn(int column) const {
    return column >= 0 && column < m_columns && m_checkColumns[static_cast<std::size_t>(column)];
}

void Grid::numberRows() {
    // Row 0, the header, keeps its text.
    for (int r = 1; r < m_rows; ++r) {
        cell(r, 0).text = std::to_string(r);
    }
}

void Grid::clearData() {
    for (int r = 1; r < m_rows; ++r) {
        for (int c = 1; c < m_columns; ++c) {
            cell(r, c) = GridCell{};
        }
    }
}

void Grid::moveRow(int from, int to) {
    // Copies, leaving `from` as it was; the callers overwrite it afterwards.
    for (int c = 1; c < m_columns; ++c) {
        cell(to, c) = cell(from, c);
    }
}

RowClipboard& rowClipboard() {
    // Created on first use and kept for the rest of the program.
    static RowClipboard clipboard;
    return clipboard;
}

int pasteErrorText(PasteResult result) {
    switch (result) {
    case PasteResult::NoCopy:
        return kTextNoCopy;
    case PasteResult::WrongShape:
        return kTextBadCopy;
    // Pasted and Declined show no error box.
    default:
        return 0;
    }
}

namespace {

bool isDataRow(const Grid& grid, int row) {
    return row >= 1 && row <= grid.lastRow();
}

// The checks common to both pastes; `used` tells whether the target row is in use.
PasteResult checkPaste(const Grid& grid, bool copyFlag, bool used, const AskQuestion& ask,
                       const RowClipboard& clipboard) {
    // The refusals come before the question, so the user is never asked about a paste that would
    // fail anyway.
    if (!copyFlag) {
        return PasteResult::NoCopy;
    }
    // The clipboard must hold one text per data column: a grid of 5 columns takes exactly 4.
    if (clipboard.Copy_Row_Values.size() != static_cast<std::size_t>(grid.dataColumnCount())) {
        return PasteResult::WrongShape;
    }
    // Without a question function, a row in use is never overwritten.
    if (used && !(ask && ask(kTextOverwriteRow))) {
        return PasteResult::Declined;
    }
    return PasteResult::Pasted;
}

void clearRow(Grid& grid, int row) {
    // Resets texts, check states and read-only marks alike.
    for (int c = 1; c < grid.columnCount(); ++c) {
        grid.cell(row, c) = GridCell{};
    }
}

// The emptied row of a check-box table: texts emptied, check boxes kept but unchecked (column 1
// checked with `enable`), every cell read-only or editable.
void clearCheckRow(Grid& grid, int row, bool enable, bool readOnly) {
    for (int c = 1; c < grid.columnCount(); ++c) {
        GridCell& cell = grid.cell(row, c);
        if (cell.hasCheck()) {
            // The check box stays on the cell; only its state changes.
            cell.check = (c == 1 && enable);
        } else {
            cell.text.clear();
        }
        cell.readOnly = readOnly;
    }
}

void shiftDown(Grid& grid, int row) {
    // From the bottom up, so each row is copied before it is overwritten. With last row 5 and row
    // 2, this copies 4 to 5, 3 to 4 and 2 to 3; row 2 still holds its old cells for the caller to
    // clear.
    for (int r = grid.lastRow() - 1; r >= row; --r) {
        grid.moveRow(r, r + 1);
    }
}

void shiftUp(Grid& grid, int row) {
    // Top down; the last row keeps a copy of its old cells, which the caller clears.
    for (int r = row; r < grid.lastRow(); ++r) {
        grid.moveRow(r + 1, r);
    }
}

} // namespace

bool isRowUsed(const Grid& grid, int row) {
    for (int c = 1; c < grid.columnCount(); ++c) {
        // Check columns hold Y or N in every row, so they never count; a text made only of blanks
        // counts as empty.
        if (!grid.isCheckColumn(c) && !trim(grid.text(row, c)).empty()) {
            return true;
        }
    }
    return false;
}

void Copy_Grid_Row(const Grid& grid, int row, RowClipboard& clipboard) {
    // An invalid row leaves the clipboard as it was.
    if (!isDataRow(grid, row)) {
        return;
    }
    clipboard.Copy_Row_Values.clear();
    // The check flags are emptied, so a check-table paste of this row treats every column as text.
    clipboard.Copy_Row_Checks.clear();
    for (int c = 1; c < grid.columnCount(); ++c) {
        clipboard.Copy_Row_Values.push_back(grid.text(row, c));
    }
}

PasteResult Paste_Grid_Row(Grid& grid, int row, bool copyFlag, const AskQuestion& ask,
                           const RowClipboard& clipboard) {
    if (!isDataRow(grid, row)) {
        return PasteResult::Declined;
    }
    // Whether the row is in use is worked out only when something was copied.
    const PasteResult result = checkPaste(grid, copyFlag, copyFlag && isRowUsed(grid, row), ask, clipboard);
    if (result != PasteResult::Pasted) {
        return result;
    }
    for (int c = 1; c < grid.columnCount(); ++c) {
        // Only texts are written; the cells' check states and read-only marks stay.
        grid.setText(row, c, clipboard.Copy_Row_Values[static_cast<std::size_t>(c - 1)]);
    }
    return result;
}

void Insert_Grid_Row(Grid& grid, int row, bool enable) {
    if (!isDataRow(grid, row)) {
        return;
    }
    shiftDown(grid, row);
    clearRow(grid, row);
    // This test keeps a grid with no data column from being written.
    if (enable && grid.columnCount() > 1) {
        grid.setText(row, 1, "Y");
    }
}

void Delete_Grid_Row(Grid& grid, int row) {
    if (!isDataRow(grid, row)) {
        return;
    }
    shiftUp(grid, row);
    clearRow(grid, grid.lastRow());
}

void Copy_Check_Row(const Grid& grid, int row, RowClipboard& clipboard) {
    if (!isDataRow(grid, row)) {
        return;
    }
    clipboard.Copy_Row_Values.clear();
    clipboard.Copy_Row_Checks.clear();
    for (int c = 1; c < grid.columnCount(); ++c) {
        const GridCell& cell = grid.cell(row, c);
        clipboard.Copy_Row_Checks.push_back(cell.hasCheck());
        // A check-box cell is stored as Y or N, and its flag tells Paste_Check_Row to turn it back
        // into a state.
        clipboard.Copy_Row_Values.push_back(cell.hasCheck() ? (*cell.check ? "Y" : "N") : cell.text);
    }
}

PasteResult Paste_Check_Row(Grid& grid, int row, bool copyFlag, const AskQuestion& ask,
                            const RowClipboard& clipboard) {
    if (!isDataRow(grid, row)) {
        return PasteResult::Declined;
    }
    bool used = false;
    for (int c = 1; c < grid.columnCount() && !used; ++c) {
        const GridCell& cell = grid.cell(row, c);
        // Here any text, blanks included, makes the row used, and check boxes never do; the loop
        // stops at the first used cell.
        used = !cell.hasCheck() && !cell.text.empty();
    }
    const PasteResult result = checkPaste(grid, copyFlag, copyFlag && used, ask, clipboard);
    if (result != PasteResult::Pasted) {
        return result;
    }
    for (int c = 1; c < grid.columnCount(); ++c) {
        const auto i = static_cast<std::size_t>(c - 1);
        GridCell& cell = grid.cell(row, c);
        // A clipboard from Copy_Grid_Row has no flags, so every column pastes as text. A flagged
        // column gives the target cell a check box, even if it had none.
        const bool wasCheck = i < clipboard.Copy_Row_Checks.size() && clipboard.Copy_Row_Checks[i];
        if (wasCheck) {
            cell.check = clipboard.Copy_Row_Values[i] == "Y";
        } else {
            cell.text = clipboard.Copy_Row_Values[i];
        }
    }
    return result;
}

void Insert_Check_Row(Grid& grid, int row, bool enable) {
    if (!isDataRow(grid, row)) {
        return;
    }
    shiftDown(grid, row);
    // The new row is editable in every cell.
    clearCheckRow(grid, row, enable, false);
}

void Delete_Check_Row(Grid& grid, int row, bool enable) {
    if (!isDataRow(grid, row)) {
        return;
    }
    shiftUp(grid, row);
    // The row that comes in at the bottom is read-only in every cell.
    clearCheckRow(grid, grid.lastRow(), enable, true);
}

EnterMove Grid_Enter_Next_Cell(const Grid& grid, CellPos current, int key, bool jumpOption) {
    EnterMove move{false, current};
    if (!jumpOption || key != kKeyEnter) {
        return move;
    }
    move.consumed = true;
    // From a header or row-number cell, or in a grid without a data row or column, the key is used
    // up but nothing moves.
    if (current.row <= 0 || current.column <= 0 || grid.columnCount() < 2 || grid.rowCount() < 2) {
        return move;
    }
    if (current.column < grid.lastColumn()) {
        move.to.column = current.column + 1;
    } else {
        move.to.column = 1;
        // Example: with 3 data rows and 4 data columns, Enter at (3, 4) goes to (1, 1).
        move.to.row = current.row < grid.lastRow() ? current.row + 1 : 1;
    }
    return move;
}

std::optional<std::string> listValueFor(const std::vector<std::string>& values, std::string_view text) {
    const std::string typed = trim(text);
    if (typed.empty()) {
        // An engaged empty string, not nullopt: a blank text is a valid choice.
        return std::string();
    }
    // Matches are tried from strictest to loosest, each in list order: an exact match wins over a
    // case-only one, which wins over a numeric one.
    if (std::ranges::find(values, typed) != values.end()) {
        return typed;
    }
    const auto sameLetters = std::ranges::find_if(
        values, [&typed](const std::string& value) { return equalsIgnoreCaseAscii(value, typed); });
    if (sameLetters != values.end()) {
        return *sameLetters;
    }
    // Only a text that reads as an integer gets this test; the first list value that reads as the
    // same integer wins.
    if (const auto number = parseStrictInt(typed)) {
        const auto sameNumber = std::ranges::find_if(
            values, [&number](const std::string& value) { return parseStrictInt(value) == number; });
        if (sameNumber != values.end()) {
            return *sameNumber;
        }
    }
    return std::nullopt;
}

} // namespace fabricor
