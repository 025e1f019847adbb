#pragma once
// The table view every editor window shares, over a GridModel:
// - column widths, hidden columns and editors from the model's schema; one delegate for the whole
//   view creates a line edit or a drop-down list only when a cell is edited (never one widget per cell);
// - check boxes toggle with a click or the space bar;
// - header hints (the model's header tool tips);
// - with the option "Double_Click_Auto_Size", a double click on a header cell fits its column;
// - with the option "Enable_Jump_Field_Tables", Enter moves to the next cell (Grid_Enter_Next_Cell),
//   also from an open editor, whose text is kept;
// - a click in the row-number column selects the whole row, a drag or Shift+click over the row
//   numbers the rows between, Ctrl+click adds a row; that column stays in view when the table
//   scrolls sideways (as the header row does when it scrolls down), and a cell brought into view
//   is never left under it;
// - a drop-down list cell takes what is typed as it is typed (never completed or searched), or a
//   value chosen from its list; a value its column refuses is not stored, and an error box says why;
// - a block of cells can be selected; Ctrl+C puts it on the system clipboard as tab-separated text,
//   Ctrl+V pastes tab-separated text (from a spreadsheet or from a table of this program) from the
//   current cell on, as one undoable step, each cell through its column's rules; one copied cell
//   pasted onto a selection of several cells fills all of them;
// - Delete empties the texts of the selected cells, as one undoable step.
#include "common/Grid.h"
#include "gui/GridModel.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace fabricor {

class GridView;

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(GridView* view);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The editor created last, while it exists.
    QWidget* lastEditor() const { return m_lastEditor; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QWidget* remember(QWidget* editor) const;

    GridView* m_view;
    mutable QPointer<QWidget> m_lastEditor;
};

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);

    // Shows the model and applies its schema (widths, hidden columns). The view does not own it.
    void setGridModel(GridModel* model);
    GridModel* gridModel() const { return m_model; }

    // The current cell in grid coordinates (row from 1); row 1, column 1 when there is none.
    int currentGridRow() const;
    int currentGridColumn() const;
    void setCurrentCell(int row, int column);

    // Commits the text of an open editor into the model and closes it. Every button handler calls
    // this first, so nothing depends on the editor losing the focus. Returns false when the column
    // refused the text (see refuseInput); the action that asked should then stop.
    bool commitEdit();
    // A text typed into cell (row, column) that its column refused (GridModel::input): nothing is
    // stored; once the editor has closed, an error box names the cell, the text and the reason, and
    // the cell's editor opens again holding the text, to be put right (Escape keeps the cell as it was).
    void refuseInput(int row, int column, const QString& text, const std::string& reason);
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // Moves the current cell as Enter does with the jump option on; returns true when it did.
    bool enterNextCell();

    // Selects grid row `row` entirely.
    void selectGridRow(int row);
    // The grid rows holding a selected cell, ascending; the current row when nothing is selected.
    std::vector<int> selectedGridRows() const;
    // The selected cells (the current cell when nothing is selected), in grid coordinates.
    std::vector<CellPos> selectedCells() const;
    // Delete: empties the texts of the selected cells (see GridModel::clearCells).
    void clearSelectedCells();

    // Back to the schema's column widths.
    void applyColumnWidths();
    // Widens every shown column to its header text and to the cells in view (never narrower than
    // the schema's width); the last column takes the width left over.
    void fitColumns();
    // The column widths as text ("40,96,120"), and back: a text for another number of columns or
    // with a width out of range changes nothing; returns true when the widths were taken.
    QString columnWidthsText() const;
    bool restoreColumnWidths(const QString& text);

    // The shown data columns (hidden ones left out) from `fromColumn` on, in order.
    std::vector<int> shownColumns(int fromColumn = 1) const;
    // The selected block (the current cell when nothing is selected) as tab-separated text.
    QString selectionText() const;
    // Ctrl+C: the selected block onto the system clipboard.
    void copySelection();
    // Pastes tab-separated text from the current cell on; a refusal is shown in an error box and
    // changes nothing. Returns true when something was pasted.
    bool pasteText(const QString& text);
    // Ctrl+V: the system clipboard's text.
    void pasteClipboard();

    // The option flags; by default read from the shared state at every event.
    std::function<bool()> jumpOption;
    std::function<bool()> autoSizeOption;

    // Brings a cell into view, also out from under the row numbers at the left edge.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void cellClicked(int row, int column);
    void currentCellChanged(int row, int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A change of several cells (a row refilled, another cell of the row changed) keeps what the
    // user is typing in an open editor; only a change of that one cell alone renews the editor.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // Runs a change the keyboard asked for (paste, delete) as a user action named `nameText`.
    void userAction(int nameText, const std::function<void()>& handler);
    void onHeaderDoubleClicked(int section);
    void onClicked(const QModelIndex& index);

    // After a refusal: the message, then the cell's editor again with the refused text.
    void showRefusal(int row, int column, const QString& text, const QString& message);

    // The row-number column drawn again over the left edge, so it never scrolls out of view.
    void setUpRowNumbers();
    void placeRowNumbers();

    GridModel* m_model = nullptr;
    GridDelegate* m_delegate;
    QTableView* m_rowNumbers = nullptr;
    bool m_refused = false; // the last commit was refused
};

} // namespace fabricor
