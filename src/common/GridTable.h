#pragma once
// A table an editor owns (a core Grid) and the named commands that change it. Every change a user
// makes goes through one of them; the table hands them out and they run when pushed on the owner's
// history (the editor core, or a view's model with the owner's history). Loading data the user did not make
// (a document read) goes through load(), which only the table's owner can call (OwnedGridTable), and is no
// step.
//
// The table tells its subscribers of every change: the rows a command changed, each time it runs
// (done, undone or redone), and a reset after a load. The views listen and repaint; nobody repaints
// by hand.
//
// - SetCells: any set of cells gets new contents (an edit, a pasted block, a pasted row, an import);
// - InsertRows: an empty row is inserted before each given row (rows at the end drop off);
// - DeleteRows: the given rows, not necessarily next to each other, are removed (empty rows come in
//   at the end);
// - EditRows: a change made by a function on a range of rows, kept as the rows before and after.
#include "common/EditCommand.h"
#include "common/Grid.h"
#include "common/Notifier.h"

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

// A change of a table as its subscribers hear of it.
struct GridChange {
    enum class Kind {
        Rows, // grid rows first .. last changed (last -1: to the end)
        Reset // any cell may have changed (data put in by the owner)
    };
    Kind kind = Kind::Reset;
    int firstRow = 1;
    int lastRow = -1;
};

class GridTable {
public:
    GridTable(int rows, int columns) : m_grid(rows, columns) {}
    virtual ~GridTable() = default;
    GridTable(const GridTable&) = delete;
    GridTable& operator=(const GridTable&) = delete;

    const Grid& grid() const { return m_grid; }
    // Counts the changes of the table (loads and every run of a command, either way), so a reader can
    // tell whether what it derived from the table is still current.
    unsigned long long revision() const { return m_revision; }

    // The row InsertRows and DeleteRows bring in (data columns 1 .. last); empty: a blank row, with
    // "Y" in column 1 for an insert that asks for it. A table whose unused rows hold defaults gives
    // them here, so a row a later edit brings to life starts from them.
    void setBlankRow(std::vector<GridCell> cells) { m_blankRow = std::move(cells); }
    const std::vector<GridCell>& blankRow() const { return m_blankRow; }
    // A table whose rows belong to a context that can change (the rules of the device shown) binds
    // every command it hands out to the context of the moment, so that running it first brings that
    // context back. The context outlives the table (its owner holds both).
    class CommandContext {
    public:
        virtual ~CommandContext() = default;
        virtual std::unique_ptr<EditCommand> bind(std::unique_ptr<EditCommand> command) = 0;
    };
    void setCommandContext(CommandContext* context) { m_context = context; }

    // Tells `listener` of every change while the subscription lives.
    [[nodiscard]] Subscription subscribe(std::function<void(const GridChange&)> listener) {
        return m_changes.subscribe(std::move(listener));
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
    // Paste Row: the copied row (the clipboard) into grid row `row`, after the overwrite question for
    // a row in use (Paste_Grid_Row; with `checkBoxes`, Paste_Check_Row for a table whose check boxes
    // hold their own state). The row operation runs on a copy of the row; the command is there only
    // when the row is to be pasted, and the result tells what happened.
    std::pair<std::unique_ptr<EditCommand>, PasteResult> pasteRow(std::string text, int row, bool checkBoxes,
                                                                  bool copyFlag, const AskQuestion& ask,
                                                                  const RowClipboard& clipboard);
    // A change of grid rows first .. last (-1: to the end) made by `edit`.
    std::unique_ptr<EditCommand> editRows(std::string text, int firstRow, int lastRow,
                                          const std::function<void(Grid&)>& edit);

protected:
    // Puts in data the user did not make; nothing is recorded, subscribers hear of a reset.
    void load(const std::function<void(Grid&)>& fill) {
        ++m_revision;
        fill(m_grid);
        m_changes.notify(GridChange{});
    }

private:
    friend struct GridTableAccess;
    // The grid for a command about to change it.
    Grid& edit() {
        ++m_revision;
        return m_grid;
    }

    std::unique_ptr<EditCommand> wrapped(std::unique_ptr<EditCommand> command) {
        return m_context != nullptr ? m_context->bind(std::move(command)) : std::move(command);
    }

    // A command changed rows first .. last (-1: to the end).
    void changed(int firstRow, int lastRow) {
        m_changes.notify(GridChange{GridChange::Kind::Rows, firstRow, lastRow});
    }

    Grid m_grid;
    unsigned long long m_revision = 0;
    Notifier<GridChange> m_changes;
    std::vector<GridCell> m_blankRow;
    CommandContext* m_context = nullptr;
};

// The table as its owner (an editor core) holds it: the one who may load data into it.
class OwnedGridTable final : public GridTable {
public:
    using GridTable::GridTable;
    using GridTable::load;
};

} // namespace fabricor
