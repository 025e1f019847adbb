#pragma once
// The table model every editor window shares: a core Grid shown through a column schema.
//
// Model rows are the grid's data rows (model row i is grid row i + 1; the header row is the
// horizontal header). Model columns are the grid's columns, column 0 being the row number.
// A window declares its columns as data (GridSchema) and works on grid() with the core row
// operations; the model only presents and edits cells.
#include "common/Grid.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include <functional>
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

struct GridColumn {
    int headerText = -1; // string-table index of the header text; -1: none
    int width = 64;      // pixels
    QColor tint;         // cell background; invalid: none
    CellEditor editor = CellEditor::Text;
    QStringList values; // drop-down lists: the items, refreshed with GridModel::setValues
    int hintText = -1;  // string-table index of the header hint; -1: none
    bool hidden = false;
    int maxLength = 0; // text editors: longest text, 0 for no limit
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
    // A grid of `dataRows` data rows, numbered, with the schema's columns; "Y"/"N" columns are
    // marked in the grid, so the core row operations know them.
    GridModel(GridSchema schema, int dataRows, QObject* parent = nullptr);

    const GridSchema& schema() const { return m_schema; }
    const GridColumn& column(int column) const;

    Grid& grid() { return m_grid; }
    const Grid& grid() const { return m_grid; }

    // After the grid was changed directly: repaints grid rows first .. last (-1: to the end).
    void gridChanged(int firstRow = 1, int lastRow = -1);
    // Replaces the grid (same shape) and repaints everything.
    void setGrid(const Grid& grid);

    // New items for a drop-down column; the next editor opened in it offers them.
    void setValues(int column, const QStringList& values);
    // Re-reads the header texts and hints from the string table.
    void retranslate();

    bool isReadOnly(int row, int column) const;

    QModelIndex cellIndex(int row, int column) const { return index(row - 1, column); }
    static int gridRow(const QModelIndex& index) { return index.row() + 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A cell was changed through the model (typing, a list choice, a click on a check box).
    void cellEdited(int row, int column);

private:
    GridSchema m_schema;
    Grid m_grid;
};

// A text shown as a tool tip exactly as written (no markup is interpreted).
QString plainToolTip(const QString& text);

} // namespace fabricor
