#pragma once
// The table model every editor window shares: a core table shown through a column schema.
//
// Model rows are the grid's data rows (model row i is grid row i + 1; the header row is the
// horizontal header). Model columns are the grid's columns, column 0 being the row number.
// A window declares its columns as data (GridSchema). The table is a core GridTable an editor core
// owns, and the model only the view's adapter onto it: it listens to the table and turns every change
// the table tells of (a command run, undone or redone, a load) into Qt's model signals, so nobody
// repaints by hand. Every change the user makes through the model (setData, pasteBlock, clearCells)
// is a command of the table pushed on the editor's history, which runs it.
#include "common/EditHistory.h"
#include "common/Grid.h"
#include "common/GridTable.h"
#include "common/GridText.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace fabricor {

enum class CellEditor {
    RowNumber,   // the fixed row-number column
    Text,        // in-place text edit
    CheckText,   // check box kept as the cell text "Y" / "N" (rule tables)
    CheckState,  // check box with its own checked state (check-box tables)
    FixedList,   // drop-down list offering only its values
    EditableList // drop-down list that also takes typed text
};

// A column's own check of a value typed or pasted into one of its cells (a blank value is not
// checked): empty when the value passes, else the column's message, as the window's check at OK
// gives it but without the row.
using CellCheck = std::function<std::string(const std::string& text)>;

struct GridColumn {
    int headerText = -1; // string-table index of the header text; -1: none
    int width = 64;      // pixels
    QColor tint{};       // cell background; invalid: none
    CellEditor editor = CellEditor::Text;
    QStringList values{}; // drop-down lists: the items, refreshed with GridModel::setValues
    int hintText = -1;    // string-table index of the header hint; -1: none
    bool hidden = false;
    int maxLength = 0; // text editors: longest text, 0 for no limit
    CellCheck check{}; // refuses a typed or pasted value at once; none: every value is taken
};

// What a text typed or pasted into a cell becomes.
struct CellInput {
    bool taken = false;
    std::string value;  // taken: what the cell stores
    std::string reason; // not taken: why (the column's message)
};

// Extra read-only rule besides the cells' own marks (for example key columns that follow another
// column of the same row); true makes the cell read-only.
using ReadOnlyRule = std::function<bool(const Grid& grid, int row, int column)>;

struct GridSchema {
    std::vector<GridColumn> columns; // column 0 (row number) first
    ReadOnlyRule readOnly;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // A view onto a table an editor core owns (its row count and check columns are the table's);
    // the user's changes are steps of `history`, the owner's. The model listens to the table while
    // it lives.
    GridModel(GridSchema schema, GridTable& table, EditHistory& history, QObject* parent = nullptr);

    const GridSchema& schema() const { return m_schema; }
    const GridColumn& column(int column) const;

    const Grid& grid() const { return m_table.grid(); }

    // New items for a drop-down column; the next editor opened in it offers them.
    void setValues(int column, const QStringList& values);
    // Re-reads the header texts and hints from the string table.
    void retranslate();

    bool isReadOnly(int row, int column) const;

    // What a text typed or pasted into a cell of `column` becomes. A fixed list takes only its
    // values (listValueFor: trimmed, in the list's spelling; never completed from a start); a list
    // that also takes typed text the trimmed text when its check passes it; any other column the
    // text as it is when its check passes it. Refused, the reason is the column's message, or for a
    // fixed list without one its values.
    CellInput input(int column, const std::string& text) const;
    // The message of a refused cell: `intro` (a string-table text with "%d" for the row and the
    // column) filled, the column's header, the value quoted, then the reason on a line of its own.
    std::string refusalMessage(int intro, int row, int column, const std::string& value,
                               const std::string& reason) const;

    // ---- Blocks of cells as text (spreadsheet copy and paste) ----
    // The texts of the cells of rows first .. last in the given columns; check boxes as "Y"/"N".
    TextBlock copyBlock(int firstRow, int lastRow, const std::vector<int>& columns) const;
    // Pastes the block from grid row `firstRow` into the given columns, in order, as one step named
    // `text` (inside a user action, part of its step). Every
    // cell goes through its column's rules (check boxes take Y or N, text edits their length limit,
    // read-only cells keep their text, and what `input` takes); when one cell is refused,
    // nothing is pasted and the message naming its row and column is returned. Empty on success.
    std::string pasteBlock(const QString& text, int firstRow, const TextBlock& block,
                           const std::vector<int>& columns);

    // Empties the texts of the given cells (grid row, column) as one step named `text`; check boxes,
    // read-only cells and the row numbers keep theirs. Returns whether anything changed.
    bool clearCells(const QString& text, const std::vector<CellPos>& cells);

    QModelIndex cellIndex(int row, int column) const { return index(row - 1, column); }
    static int gridRow(const QModelIndex& index) { return index.row() + 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // A text (Qt::EditRole) goes through `input`: a refused one changes nothing and gives false. A
    // change is a step of its own, named kTextStepEditCell.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A cell was changed through the model (typing, a list choice, a click on a check box).
    void cellEdited(int row, int column);

private:
    int clampLastRow(int lastRow) const;
    // The table told of a change: the rows it names are repainted.
    void onTableChanged(const GridChange& change);

    GridSchema m_schema;
    GridTable& m_table;
    EditHistory& m_history;
    Subscription m_listening; // last: ends before the rest of the model goes
};

// A text shown as a tool tip exactly as written (no markup is interpreted).
QString plainToolTip(const QString& text);

} // namespace fabricor
