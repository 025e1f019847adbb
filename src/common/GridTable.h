#pragma once
// A table an editor owns (a core Grid) and the named commands that change it. Every change a user
// makes goes through one of them; the table hands them out and the one who keeps the history runs
// them. Loading data the user did not make (a document read) goes through load() and is no step.
//
// - SetCells: any set of cells gets new contents (an edit, a pasted block, a pasted row, an import);
// - InsertRows: an empty row is inserted before each given row (rows at the end drop off);
// - DeleteRows: the given rows, not necessarily next to each other, are removed (empty rows come in
//   at the end);
// - EditRows: a change made by a function on a range of rows, kept as the rows before and after.
#include "common/EditCommand.h"
#include "common/Grid.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fabricor {

struct CellEdit {
    int row = 0;
    int column = 0;
    GridCell cell; // the new content
};

class GridTable {
public:
    GridTable(int rows, int columns) : m_grid(rows, columns) {}

    const Grid& grid() const { return m_grid; }
    // Counts the changes of the table (loads and every run of a command, either way), so a reader can
    // tell whether what it derived from the table is still current.
    unsigned long long revision() const { return m_revision; }

    // The row InsertRows and DeleteRows bring in (data columns 1 .. last); empty: a blank row, with
    // "Y" in column 1 for an insert that asks for it. A table whose unused rows hold defaults gives
    // them here, so a row a later edit brings to life starts from them.
    void setBlankRow(std::vector<GridCell> cells) { m_blankRow = std::move(cells); }
    const std::vector<GridCell>& blankRow() const { return m_blankRow; }
    // A table whose rows belong to a context that can change (the rules of the device shown) wraps
    // every command it hands out, so that running it first brings that context back.
    using CommandWrapper = std::function<std::unique_ptr<EditCommand>(std::unique_ptr<EditCommand>)>;
    void setCommandWrapper(CommandWrapper wrapper) { m_wrap = std::move(wrapper); }

    // Puts in data the user did not make; nothing is recorded.
    void load(const std::function<void(Grid&)>& fill) {
        ++m_revision;
        fill(m_grid);
    }

    // The cells given get the contents given; cells outside the table are left out.
    std::unique_ptr<EditCommand> setCells(std::string text, std::vector<CellEdit> edits);
    // Whole rows: each pair is a grid row and the texts of its data columns (1 .. last) in order.
    std::unique_ptr<EditCommand>
    setRowTexts(std::string text, const std::vector<std::pair<int, std::vector<std::string>>>& rows);
    // Rule tables: before each given row (in the table as it will be, ascending) an empty row is
    // inserted, with "Y" in column 1 when `enable`.
    std::unique_ptr<EditCommand> insertRows(std::string text, std::vector<int> rows, bool enable);
    // Rule tables: removes the given rows.
    std::unique_ptr<EditCommand> deleteRows(std::string text, std::vector<int> rows);
    // A change of grid rows first .. last (-1: to the end) made by `edit`.
    std::unique_ptr<EditCommand> editRows(std::string text, int firstRow, int lastRow,
                                          const std::function<void(Grid&)>& edit);

private:
    friend struct GridTableAccess;
    // The grid for a command about to change it.
    Grid& edit() {
        ++m_revision;
        return m_grid;
    }

    std::unique_ptr<EditCommand> wrapped(std::unique_ptr<EditCommand> command) {
        return m_wrap ? m_wrap(std::move(command)) : std::move(command);
    }

    Grid m_grid;
    unsigned long long m_revision = 0;
    std::vector<GridCell> m_blankRow;
    CommandWrapper m_wrap;
};

} // namespace fabricor
