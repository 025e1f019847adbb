/*
 * Turns table edits into undoable commands. Each command reads what it needs from the table's grid
 * when it is made, writes to the grid only in redo and undo, and then reports the touched rows
 * through the table. SetCells keeps each changed cell before and after the edit. InsertRows and
 * DeleteRows replay the row shifts of Grid.cpp and keep the rows pushed off the end or removed.
 * EditRows runs an edit once on a copy and keeps the rows it changed. The stored state of a
 * command expects the grid as it was when the command was made, or as its last redo or undo left
 * it, so commands must run in history order.
 */
#include "common/GridTable.h"

#include <algorithm>
#include <map>
#include <utility>

namespace fabricor {

// Passes the commands below through to the table's edit() and changed(), which give write access
// to the grid and report the changed rows.
struct GridTableAccess {
    static Grid& edit(GridTable& table) { return table.edit(); }
    static void changed(GridTable& table, int firstRow, int lastRow) { table.changed(firstRow, lastRow); }
};

namespace {

using Row = std::vector<GridCell>; // the data columns 1 .. last of one row

// The data cells of the row, as copies.
Row takeRow(const Grid& grid, int row) {
    Row cells;
    cells.reserve(static_cast<std::size_t>(grid.dataColumnCount()));
    for (int c = 1; c < grid.columnCount(); ++c) {
        cells.push_back(grid.cell(row, c));
    }
    return cells;
}

// `cells` must hold at least one cell for each data column.
void putRow(Grid& grid, int row, const Row& cells) {
    for (int c = 1; c < grid.columnCount(); ++c) {
        grid.cell(row, c) = cells[static_cast<std::size_t>(c - 1)];
    }
}

// Data rows only, ascending, each once.
std::vector<int> dataRows(const Grid& grid, std::vector<int> rows) {
    // Example: {0, 3, 2, 3, 9} with last row 5 becomes {2, 3}.
    std::erase_if(rows, [&grid](int r) { return r < 1 || r > grid.lastRow(); });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Whether every data row from `first` to the end holds exactly `cells`.
bool restAre(const Grid& grid, int first, const Row& cells) {
    // Used to spot inserts and deletes that change nothing: when every row from the first one on
    // already equals the row brought in, shifting only moves equal rows.
    for (int r = first; r <= grid.lastRow(); ++r) {
        for (int c = 1; c < grid.columnCount(); ++c) {
            if (!(grid.cell(r, c) == cells[static_cast<std::size_t>(c - 1)])) {
                return false;
            }
        }
    }
    return true;
}

// The row an insert or a delete brings in.
Row blankRow(const GridTable& table, bool enable) {
    const auto columns = static_cast<std::size_t>(table.grid().dataColumnCount());
    // The table's own blank row is used when its size fits; only otherwise is a default row built,
    // and only then does `enable` put "Y" into column 1.
    Row row = table.blankRow();
    if (row.size() != columns) {
        row.assign(columns, GridCell{});
        if (enable && !row.empty()) {
            row[0].text.assign(1, 'Y');
        }
    }
    return row;
}

class SetCells : public EditCommand {
public:
    SetCells(GridTable& table, std::string text, std::vector<CellEdit> edits)
        : EditCommand(std::move(text)), m_table(table) {
        const Grid& grid = table.grid();
        // One edit a cell (the last given wins), in table order.
        std::map<std::pair<int, int>, GridCell> byCell;
        for (CellEdit& edit : edits) {
            // Cells in row 0, in column 0 or outside the grid are dropped.
            if (edit.column >= 1 && grid.contains(edit.row, edit.column) && edit.row >= 1) {
                byCell[{edit.row, edit.column}] = std::move(edit.cell);
            }
        }
        // Starting first past the last row and last at 0 leaves an empty range when no cell
        // changes.
        int first = grid.lastRow() + 1;
        int last = 0;
        for (auto& [at, cell] : byCell) {
            if (grid.cell(at.first, at.second) == cell) {
                continue; // unchanged cells are not kept
            }
            first = std::min(first, at.first);
            last = std::max(last, at.first);
            // The before state is read now, at construction; redo and undo expect the grid to hold
            // it or the after state.
            m_edits.push_back({at.first, at.second, grid.cell(at.first, at.second), std::move(cell)});
        }
        setRows(first, last);
    }

    void redo() override {
        Grid& grid = GridTableAccess::edit(m_table);
        for (const Change& change : m_edits) {
            grid.cell(change.row, change.column) = change.after;
        }
        GridTableAccess::changed(m_table, firstRow(), lastRow());
    }
    void undo() override {
        Grid& grid = GridTableAccess::edit(m_table);
        for (const Change& change : m_edits) {
            grid.cell(change.row, change.column) = change.before;
        }
        GridTableAccess::changed(m_table, firstRow(), lastRow());
    }
    bool changes() const override { return !m_edits.empty(); }

private:
    struct Change {
        int row;
        int column;
        GridCell before;
        GridCell after;
    };
    GridTable& m_table;
    std::vector<Change> m_edits;
};

class InsertRows : public EditCommand {
public:
    InsertRows(GridTable& table, std::string text, std::vector<int> rows, bool enable)
        : EditCommand(std::move(text)), m_table(table), m_rows(dataRows(table.grid(), std::move(rows))),
          m_enable(enable) {
        const Grid& grid = table.grid();
        if (!m_rows.empty()) {
            m_inserted = blankRow(table, enable);
            // The rows are positions after the earlier inserts: {2, 4} inserts a row at 2, then
            // one at 4 of the already shifted table.
            m_changes = !restAre(grid, m_rows.front(), m_inserted);
            // Every row from the first insert on moves, so the range runs to the end.
            setRows(m_rows.front(), -1);
        }
    }

    void redo() override {
        Grid& grid = GridTableAccess::edit(m_table);
        m_dropped.clear();
        for (int row : m_rows) {
            // Each insert pushes the last row off the table; it is kept so that undo can put it
            // back.
            m_dropped.push_back(takeRow(grid, grid.lastRow()));
            // The blank row written by Insert_Grid_Row is then overwritten with m_inserted.
            Insert_Grid_Row(grid, row, m_enable);
            putRow(grid, row, m_inserted);
        }
        GridTableAccess::changed(m_table, firstRow(), lastRow());
    }
    void undo() override {
        Grid& grid = GridTableAccess::edit(m_table);
        // Undone in reverse: each delete takes out the row its insert added, and the kept last row
        // goes back to the bottom.
        for (std::size_t i = m_rows.size(); i-- > 0;) {
            Delete_Grid_Row(grid, m_rows[i]);
            putRow(grid, grid.lastRow(), m_dropped[i]);
        }
        GridTableAccess::changed(m_table, firstRow(), lastRow());
    }
    bool changes() const override { return m_changes; }

private:
    GridTable& m_table;
    std::vector<int> m_rows;
    bool m_enable;
    bool m_changes = false;
    Row m_inserted;
    std::vector<Row> m_dropped; // the last row before each insert
};

class DeleteRows : public EditCommand {
public:
    DeleteRows(GridTable& table, std::string text, std::vector<int> rows)
        : EditCommand(std::move(text)), m_table(table), m_rows(dataRows(table.grid(), std::move(rows))) {
        const Grid& grid = table.grid();
        if (!m_rows.empty()) {
            m_incoming = blankRow(table, false);
            // As for inserts: when every row from the first deleted one on already equals the
            // incoming blank row, the delete changes nothing.
            m_changes = !restAre(grid, m_rows.front(), m_incoming);
            setRows(m_rows.front(), -1);
        }
    }

    void redo() override {
        Grid& grid = GridTableAccess::edit(m_table);
        // Refilled on every redo, since undo needs the rows exactly as they were at the last redo.
        m_removed.assign(m_rows.size(), {});
        // From the highest row down, so no delete moves a row still to be deleted: for {2, 4}, row
        // 4 goes first and row 2 is still row 2.
        for (std::size_t i = m_rows.size(); i-- > 0;) {
            m_removed[i] = takeRow(grid, m_rows[i]);
            Delete_Grid_Row(grid, m_rows[i]);
            // The freed last row gets the blank row, without the enable mark.
            putRow(grid, grid.lastRow(), m_incoming);
        }
        GridTableAccess::changed(m_table, firstRow(), lastRow());
    }
    void undo() override {
        Grid& grid = GridTableAccess::edit(m_table);
        // Ascending, reversing redo: each insert pushes off one of the blank rows that redo added
        // at the bottom, then the removed row goes back in.
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            Insert_Grid_Row(grid, m_rows[i], false);
            putRow(grid, m_rows[i], m_removed[i]);
        }
        GridTableAccess::changed(m_table, firstRow(), lastRow());
    }
    bool changes() const override { return m_changes; }

private:
    GridTable& m_table;
    std::vector<int> m_rows;
    bool m_changes = false;
    Row m_incoming;
    std::vector<Row> m_removed;
};

class EditRows : public EditCommand {
public:
    EditRows(GridTable& table, std::string text, int firstRow, int lastRow,
             const std::function<void(Grid&)>& edit)
        : EditCommand(std::move(text)), m_table(table) {
        const Grid& grid = table.grid();
        // Row 0 is never edited; a negative or too large last row means the last data row.
        firstRow = std::max(firstRow, 1);
        if (lastRow < 0 || lastRow > grid.lastRow()) {
            lastRow = grid.lastRow();
        }
        // The edit runs once, on a copy; only the rows it really changed are kept.
        Grid after = grid;
        // The edit function is called only here; redo and undo replay the stored rows. Changes it
        // makes outside the range are not kept.
        edit(after);
        int first = firstRow;
        int last = lastRow;
        // Unchanged rows are trimmed from both ends only, so an unchanged row between changed ones
        // is kept. Example: range 1..10 with rows 3 and 6 changed keeps rows 3..6. When nothing
        // changed, first passes last and the command changes nothing.
        while (first <= last && takeRow(grid, first) == takeRow(after, first)) {
            ++first;
        }
        while (last >= first && takeRow(grid, last) == takeRow(after, last)) {
            --last;
        }
        for (int r = first; r <= last; ++r) {
            m_before.push_back(takeRow(grid, r));
            m_after.push_back(takeRow(after, r));
        }
        m_first = first;
        setRows(first, last);
    }

    void redo() override { put(m_after); }
    void undo() override { put(m_before); }
    bool changes() const override { return !m_after.empty(); }

private:
    void put(const std::vector<Row>& rows) {
        Grid& grid = GridTableAccess::edit(m_table);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The stored rows are consecutive, starting at m_first.
            putRow(grid, m_first + static_cast<int>(i), rows[i]);
        }
        GridTableAccess::changed(m_table, firstRow(), lastRow());
    }
    GridTable& m_table;
    int m_first = 1;
    std::vector<Row> m_before;
    std::vector<Row> m_after;
};

} // namespace

std::unique_ptr<EditCommand> GridTable::setCells(std::string text, std::vector<CellEdit> edits) {
    return wrapped(std::make_unique<SetCells>(*this, std::move(text), std::move(edits)));
}

std::unique_ptr<EditCommand>
GridTable::setRowTexts(std::string text, const std::vector<std::pair<int, std::vector<std::string>>>& rows) {
    std::vector<CellEdit> edits;
    for (const auto& [row, texts] : rows) {
        // Rows outside the data rows are skipped.
        if (row < 1 || row > m_grid.lastRow()) {
            continue;
        }
        // Texts beyond the data columns are ignored; with fewer texts, the remaining columns are
        // left out of the edit.
        for (int c = 1; c < m_grid.columnCount() && c <= static_cast<int>(texts.size()); ++c) {
            // The current cell is copied so that only its text changes; its check state and
            // read-only mark stay.
            GridCell cell = m_grid.cell(row, c);
            cell.text = texts[static_cast<std::size_t>(c - 1)];
            edits.push_back({row, c, std::move(cell)});
        }
    }
    return setCells(std::move(text), std::move(edits));
}

std::unique_ptr<EditCommand> GridTable::insertRows(std::string text, std::vector<int> rows, bool enable) {
    return wrapped(std::make_unique<InsertRows>(*this, std::move(text), std::move(rows), enable));
}

std::unique_ptr<EditCommand> GridTable::deleteRows(std::string text, std::vector<int> rows) {
    return wrapped(std::make_unique<DeleteRows>(*this, std::move(text), std::move(rows)));
}

std::pair<std::unique_ptr<EditCommand>, PasteResult> GridTable::pasteRow(std::string text, int row,
                                                                         bool checkBoxes, bool copyFlag,
                                                                         const AskQuestion& ask,
                                                                         const RowClipboard& clipboard) {
    // A row outside the data rows gives no command.
    if (row < 1 || row > m_grid.lastRow()) {
        return {nullptr, PasteResult::Declined};
    }
    // The row operation runs on a one-row copy; the table changes only when the command runs.
    Grid one(2, m_grid.columnCount());
    for (int c = 1; c < m_grid.columnCount(); ++c) {
        // The check columns are copied too, since isRowUsed skips them when it decides whether to
        // ask.
        one.setCheckColumn(c, m_grid.isCheckColumn(c));
        one.cell(1, c) = m_grid.cell(row, c);
    }
    // Any overwrite question is asked here, while the command is made, not when it runs.
    const PasteResult result = checkBoxes ? Paste_Check_Row(one, 1, copyFlag, ask, clipboard)
                                          : Paste_Grid_Row(one, 1, copyFlag, ask, clipboard);
    if (result != PasteResult::Pasted) {
        return {nullptr, result};
    }
    std::vector<CellEdit> cells;
    for (int c = 1; c < m_grid.columnCount(); ++c) {
        cells.push_back({row, c, one.cell(1, c)});
    }
    // Going through setCells drops the cells the paste left unchanged, so pasting a row equal to
    // the current one gives a command that changes nothing.
    return {setCells(std::move(text), std::move(cells)), result};
}

std::unique_ptr<EditCommand> GridTable::editRows(std::string text, int firstRow, int lastRow,
                                                 const std::function<void(Grid&)>& edit) {
    return wrapped(std::make_unique<EditRows>(*this, std::move(text), firstRow, lastRow, edit));
}

} // namespace fabricor
