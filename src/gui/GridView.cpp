/*
 * Implements the shared editor-window table view and its one item delegate over a GridModel. The
 * delegate builds a line edit or an editable drop-down per edit and remembers the last one. It
 * sends typed text through GridModel::input; a refusal reaches the view's refuseInput, which sets
 * a flag read by commitEdit and queues an error box that reopens the editor. The view lays a
 * second QTableView over column 0, sharing its model, selection model and vertical scrolling, so
 * the row numbers stay at the left edge. Copy, paste and Delete go through the model's copyBlock,
 * pasteBlock and clearCells, and most methods do nothing until setGridModel has given a model.
 */
#include "gui/GridView.h"

#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "gui/EditorDialog.h"
#include "lang/StepNames.h"
#include "lang/StringTable.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace fabricor {

namespace {

// The message of a typed value a column refuses: "Not stored: row %d, column %d".
constexpr int kTextNotStored = 6000;
// String table entry shown when the clipboard text parses to an empty block.
constexpr int kTextNothingToPaste = 5608;

// A column fitted to long cell texts stays within reach; the user may still widen it.
constexpr int kMaxFittedWidth = 480;
// Upper bound for a width read back by restoreColumnWidths; anything larger rejects the whole
// text.
constexpr int kMaxRememberedWidth = 4000;

// Keypad Enter carries KeypadModifier, so that bit is masked out; Shift+Enter or Ctrl+Enter are
// not Enter here.
bool isEnterKey(const QKeyEvent* event) {
    // Both Return and the keypad Enter key count.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

// Parented to the view, so Qt deletes it with the view; m_view gives access to the model and to
// refuseInput.
GridDelegate::GridDelegate(GridView* view) : QStyledItemDelegate(view), m_view(view) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // No model, an invalid index or an editor kind not handled below gives a null editor, so that
    // cell does not open for editing.
    const GridModel* model = m_view->gridModel();
    if (model == nullptr || !index.isValid()) {
        return nullptr;
    }
    const GridColumn& column = model->column(index.column());
    switch (column.editor) {
    case CellEditor::FixedList:
    case CellEditor::EditableList: {
        // Typed text is kept as typed (the model takes it or refuses it): the list is there for the
        // mouse and the arrow keys, and nothing completes or searches what is being typed.
        auto* combo = new QComboBox(parent);
        // Editable so any text can be typed; NoInsert keeps typed text out of the list, and the
        // null completer stops it being completed.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        combo->addItems(column.values);
        combo->setMaxVisibleItems(16);
        // Remembered so commitEdit, showRefusal and dataChanged can reach the open editor.
        return remember(combo);
    }
    case CellEditor::Text: {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A maxLength of 0 or less leaves the line edit's own limit in place.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line != nullptr && column.maxLength > 0) {
            line->setMaxLength(column.maxLength);
        }
        return remember(editor);
    }
    default:
        return nullptr;
    }
}

QWidget* GridDelegate::remember(QWidget* editor) const {
    // m_lastEditor is a QPointer, so it reads null once Qt has destroyed the editor.
    m_lastEditor = editor;
    return editor;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // The list opens at the cell's value (the arrow keys go on from there); what is typed
        // replaces the whole text.
        const QString text = index.data(Qt::EditRole).toString();
        // findText gives -1 for a value not in the list; the list index is then left as it is.
        if (const int item = combo->findText(text); item >= 0) {
            combo->setCurrentIndex(item);
        }
        // Set after the index, because changing the index also replaces the edit text; a value not
        // in the list still shows exactly.
        combo->setEditText(text);
        if (QLineEdit* line = combo->lineEdit()) {
            // Everything is selected so that the first key typed replaces the whole value.
            line->selectAll();
        }
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        text = combo->currentText();
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        text = line->text();
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const GridModel* grid = m_view->gridModel();
    // Only text that differs from the stored value is checked; an unchanged cell is written back
    // as it is. Other models skip the check.
    if (grid != nullptr && model == grid && text != index.data(Qt::EditRole).toString()) {
        // A value the column refuses is not stored: the view says why and gives it back to be put right.
        const CellInput taken = grid->input(index.column(), text.toStdString());
        if (!taken.taken) {
            // Returning here skips setData, so the model keeps its old value.
            m_view->refuseInput(GridModel::gridRow(index), index.column(), text, taken.reason);
            return;
        }
    }
    // Taken or unchecked text is written as edit-role data; editors that are neither combo nor
    // line edit were handled by the base class above.
    model->setData(index, text, Qt::EditRole);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    // The base delegate installs this filter on its editors; Enter is intercepted only while the
    // jump option is on.
    if (event->type() == QEvent::KeyPress && m_view->jumpOption && m_view->jumpOption()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor != nullptr && isEnterKey(key)) {
            // Held in a QPointer so enterNextCell runs only if committing and closing the editor
            // left the view alive.
            QPointer<GridView> view = m_view;
            // Commit, then close with NoHint, then move: the view picks the next cell itself
            // instead of the base class's Enter handling.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (view) {
                view->enterNextCell();
            }
            // Swallowing the key stops the editor or the base filter from also acting on Enter.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

GridView::GridView(QWidget* parent) : QTableView(parent), m_delegate(new GridDelegate(this)) {
    // Both options are read from the shared state each time they are asked, so a changed setting
    // applies at once; callers may replace these functions.
    jumpOption = [] { return shared().Enable_Jump_Field_Tables; };
    autoSizeOption = [] { return shared().Double_Click_Auto_Size; };
    setItemDelegate(m_delegate);
    // In the table itself a selection is one rectangular block; the row numbers use their own
    // mode, below.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed starts editing on typing; keyPressEvent catches copy, paste, undo, redo,
    // Delete and Enter before the base class sees them.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->hide();
    // Fixed row height from the font; the row-number overlay copies this size so its rows line up.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    setWordWrap(false);
    // A header double click fits the column only when autoSizeOption allows it.
    connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, &GridView::onHeaderDoubleClicked);
    connect(this, &QTableView::clicked, this, &GridView::onClicked);
}

void GridView::setGridModel(GridModel* model) {
    m_model = model;
    // The model goes in before columns are hidden and before the overlay, which needs the
    // selection model setModel creates.
    setModel(model);
    // With no model the view is emptied; methods that check m_model then do nothing.
    if (model == nullptr) {
        return;
    }
    for (int c = 0; c < model->columnCount(); ++c) {
        setColumnHidden(c, model->column(c).hidden);
    }
    applyColumnWidths();
    setUpRowNumbers();
    // setModel makes a new selection model, so this connection is made again for each model; it
    // reports cells in grid coordinates.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (current.isValid()) {
                    emit currentCellChanged(GridModel::gridRow(current), current.column());
                }
            });
}

void GridView::setUpRowNumbers() {
    // The overlay is created only once and keeps its signal connections; later models only reach
    // the part below the if.
    if (m_rowNumbers == nullptr) {
        m_rowNumbers = new QTableView(this);
        m_rowNumbers->setObjectName(QStringLiteral("RowNumbers"));
        m_rowNumbers->setFocusPolicy(Qt::NoFocus);
        m_rowNumbers->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_rowNumbers->verticalHeader()->hide();
        m_rowNumbers->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_rowNumbers->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        m_rowNumbers->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_rowNumbers->horizontalHeader()->setHighlightSections(false);
        m_rowNumbers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_rowNumbers->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_rowNumbers->setFrameShape(QFrame::NoFrame);
        m_rowNumbers->setWordWrap(false);
        // The viewport goes beneath the overlay, so the overlay paints over the table's left edge.
        viewport()->stackUnder(m_rowNumbers);
        // Both scroll bars are linked each way; setValue with an unchanged value emits nothing, so
        // they do not loop.
        connect(m_rowNumbers->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
                &QScrollBar::setValue);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_rowNumbers->verticalScrollBar(),
                &QScrollBar::setValue);
        // Resizing column 0 in the table resizes and repositions the overlay to match.
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (section == 0) {
                m_rowNumbers->setColumnWidth(0, size);
                placeRowNumbers();
            }
        });
        // Row numbers select whole rows: a click one row, a drag or Shift+click the rows between,
        // Ctrl+click adds or removes one; the table shows them selected, and its keys (Delete, copy)
        // act on them.
        m_rowNumbers->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_rowNumbers->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Focus moves to the table on press, so Delete and copy typed next reach the table's
        // keyPressEvent.
        connect(m_rowNumbers, &QTableView::pressed, this,
                [this](const QModelIndex&) { setFocus(Qt::MouseFocusReason); });
        // Reports the click as the table does; the overlay's own row selection replaces
        // selectGridRow here.
        connect(m_rowNumbers, &QTableView::clicked, this, [this](const QModelIndex& index) {
            setFocus(Qt::MouseFocusReason);
            if (index.isValid()) {
                emit cellClicked(GridModel::gridRow(index), index.column());
            }
        });
    }
    m_rowNumbers->setModel(m_model);
    // Sharing the selection model makes rows picked in the overlay show as selected in the table,
    // and the reverse.
    m_rowNumbers->setSelectionModel(selectionModel());
    // Only column 0 shows in the overlay.
    for (int c = 1; c < m_model->columnCount(); ++c) {
        m_rowNumbers->setColumnHidden(c, true);
    }
    m_rowNumbers->setColumnWidth(0, columnWidth(0));
    // The overlay is hidden together with column 0.
    m_rowNumbers->setVisible(!isColumnHidden(0));
    placeRowNumbers();
}

void GridView::placeRowNumbers() {
    if (m_rowNumbers == nullptr) {
        return;
    }
    // Sits inside the frame, as wide as column 0; its height adds the header height, so its own
    // header covers the table's column-0 header cell.
    m_rowNumbers->setGeometry(frameWidth(), frameWidth(), columnWidth(0),
                              viewport()->height() + horizontalHeader()->height());
    // Realigns the overlay's rows after a move or resize.
    m_rowNumbers->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void GridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeRowNumbers();
}

void GridView::applyColumnWidths() {
    if (m_model == nullptr) {
        return;
    }
    // Hidden columns get their schema width too.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        setColumnWidth(c, m_model->column(c).width);
    }
}

void GridView::fitColumns() {
    if (m_model == nullptr) {
        return;
    }
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (isColumnHidden(c)) {
            continue;
        }
        // Largest of schema width, header hint and the cells' hint, then capped: schema 60, header
        // 90, cells 300 gives 300; cells 700 gives 480.
        const int width =
            std::max({m_model->column(c).width, header->sectionSizeHint(c), sizeHintForColumn(c)});
        setColumnWidth(c, std::min(width, kMaxFittedWidth));
    }
}

// One width per model column, hidden ones included, so restoreColumnWidths can compare counts.
QString GridView::columnWidthsText() const {
    QStringList widths;
    if (m_model != nullptr) {
        for (int c = 0; c < m_model->columnCount(); ++c) {
            widths << QString::number(columnWidth(c));
        }
    }
    return widths.join(QLatin1Char(','));
}

bool GridView::restoreColumnWidths(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    // An empty text splits into one empty part, which fails below unless the counts differ first.
    if (m_model == nullptr || parts.size() != m_model->columnCount()) {
        return false;
    }
    std::vector<int> widths;
    // Every part is checked before any width changes: "40,x,120" for three columns returns false
    // and leaves all widths as they were.
    for (const QString& part : parts) {
        bool ok = false;
        const int width = part.toInt(&ok);
        if (!ok || width < 0 || width > kMaxRememberedWidth) {
            return false;
        }
        widths.push_back(width);
    }
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // Hidden columns keep their current width.
        if (!isColumnHidden(c)) {
            // A remembered width never cuts the header's text (the language may have changed).
            setColumnWidth(c, std::max(widths[static_cast<std::size_t>(c)], header->sectionSizeHint(c)));
        }
    }
    return true;
}

int GridView::currentGridRow() const {
    const QModelIndex current = currentIndex();
    // With no current cell, row 1 and column 1 stand in, so callers always get a cell.
    return current.isValid() ? GridModel::gridRow(current) : 1;
}

int GridView::currentGridColumn() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : 1;
}

void GridView::setCurrentCell(int row, int column) {
    // Rows below 1 and cells outside the grid are ignored.
    if (m_model == nullptr || !m_model->grid().contains(row, column) || row < 1) {
        return;
    }
    const QModelIndex index = m_model->cellIndex(row, column);
    setCurrentIndex(index);
    // Goes through the override below, so the cell is also brought out from under the row numbers.
    scrollTo(index);
}

bool GridView::commitEdit() {
    // With no editor open there is nothing to commit.
    if (state() != QAbstractItemView::EditingState) {
        return true;
    }
    // Cleared first; setModelData runs synchronously inside commitData and calls refuseInput,
    // which sets it.
    m_refused = false;
    // A destroyed editor reads null here, and nothing is committed.
    if (QWidget* editor = m_delegate->lastEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    return !m_refused;
}

void GridView::refuseInput(int row, int column, const QString& text, const std::string& reason) {
    // Set before the model check so commitEdit sees the refusal in every case.
    m_refused = true;
    if (m_model == nullptr) {
        return;
    }
    const QString message =
        qtext(m_model->refusalMessage(kTextNotStored, row, column, text.toStdString(), reason));
    // The editor is being closed while this runs: the message waits until it is gone, so the box
    // never takes the focus from an editor that is still open.
    QMetaObject::invokeMethod(
        this,
        [this, row, column, text, message] {
            // Queued, so it runs after the editor has closed; runGuarded wraps the message box and
            // the reopened editor.
            runGuarded(window(), [&] { showRefusal(row, column, text, message); });
        },
        Qt::QueuedConnection);
}

void GridView::showRefusal(int row, int column, const QString& text, const QString& message) {
    // The view may have gone during the queue wait.
    if (!isVisible()) {
        return; // the window was closed: the edit goes with it
    }
    dialogs().error(window(), message);
    // Back to the cell with the refused text in its editor, to be put right; Escape leaves
    // the cell as it was.
    if (!isVisible() || isEditing() || m_model == nullptr || !m_model->grid().contains(row, column)) {
        return;
    }
    setCurrentCell(row, column);
    const QModelIndex index = m_model->cellIndex(row, column);
    // AllEditTriggers forces the editor open; false means the cell is not editable, and nothing
    // more happens.
    if (!edit(index, QAbstractItemView::AllEditTriggers, nullptr)) {
        return;
    }
    // The editor just made holds the stored value from setEditorData, so the refused text is put
    // back over it.
    QWidget* editor = m_delegate->lastEditor();
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setEditText(text);
        line = combo->lineEdit();
    } else if (line != nullptr) {
        line->setText(text);
    }
    if (line != nullptr) {
        line->selectAll();
    }
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    // The row numbers cover the left edge of the table: a cell brought into view is brought out
    // from under them too (the first data column shows with the table scrolled fully left).
    if (!index.isValid() || index.column() == 0 || m_rowNumbers == nullptr || m_rowNumbers->isHidden()) {
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    const int covered = columnWidth(0);
    // Scrolls left until the cell's left edge clears column 0, stopping at the minimum so the loop
    // ends.
    while (bar->value() > bar->minimum() && visualRect(index).left() < covered) {
        // Per pixel, the step is the overlap: covered 40, cell at 10 moves 30. Per item, the step
        // is one column each pass.
        const int step = horizontalScrollMode() == QAbstractItemView::ScrollPerPixel
                             ? covered - visualRect(index).left()
                             : 1;
        bar->setValue(std::max(bar->minimum(), bar->value() - step));
    }
}

bool GridView::enterNextCell() {
    if (m_model == nullptr) {
        return false;
    }
    const CellPos from{currentGridRow(), currentGridColumn()};
    const EnterMove move = Grid_Enter_Next_Cell(m_model->grid(), from, kKeyEnter, true);
    // The move is judged by Grid_Enter_Next_Cell on the grid; the same cell means there was
    // nowhere to go.
    if (move.to == from) {
        return false;
    }
    setCurrentCell(move.to.row, move.to.column);
    return true;
}

void GridView::selectGridRow(int row) {
    // Only rows 1 to the grid's last row are selected.
    if (m_model == nullptr || row < 1 || row > m_model->grid().lastRow()) {
        return;
    }
    // Column 0 is included, so the overlay shows the row selected too.
    const QItemSelection selection(m_model->cellIndex(row, 0),
                                   m_model->cellIndex(row, m_model->columnCount() - 1));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::vector<int> GridView::shownColumns(int fromColumn) const {
    std::vector<int> columns;
    if (m_model == nullptr) {
        return columns;
    }
    // Starts at column 1 at the earliest, so the row-number column is never included.
    for (int c = std::max(fromColumn, 1); c < m_model->columnCount(); ++c) {
        if (!isColumnHidden(c)) {
            columns.push_back(c);
        }
    }
    return columns;
}

QString GridView::selectionText() const {
    if (m_model == nullptr) {
        return {};
    }
    int top = currentGridRow();
    int bottom = top;
    int left = currentGridColumn();
    int right = left;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // The block is the bounding box of all selected indexes; with none, the current cell alone.
    if (!selected.isEmpty()) {
        top = bottom = GridModel::gridRow(selected.front());
        left = right = selected.front().column();
        for (const QModelIndex& index : selected) {
            top = std::min(top, GridModel::gridRow(index));
            bottom = std::max(bottom, GridModel::gridRow(index));
            left = std::min(left, index.column());
            right = std::max(right, index.column());
        }
    }
    std::vector<int> columns;
    // Shown columns inside the box: columns 0 to 5 with 2 hidden give 1, 3, 4 and 5.
    for (int c : shownColumns(left)) {
        if (c <= right) {
            columns.push_back(c);
        }
    }
    // A box holding only column 0 has no data columns, and copySelection then leaves the clipboard
    // alone.
    if (columns.empty()) {
        return {};
    }
    return qtext(formatTabSeparated(m_model->copyBlock(top, bottom, columns)));
}

void GridView::copySelection() {
    const QString text = selectionText();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

bool GridView::pasteText(const QString& text) {
    // An open editor is committed first; a refused text stops the paste.
    if (m_model == nullptr || !commitEdit()) {
        return false;
    }
    const TextBlock block = parseTabSeparated(text.toStdString());
    if (block.empty()) {
        dialogs().error(window(), qtext(langText(kTextNothingToPaste)));
        return false;
    }
    int row = currentGridRow();
    // By default the block starts at the current cell and spreads over the shown columns from
    // there on.
    std::vector<int> columns = shownColumns(std::max(currentGridColumn(), 1));
    TextBlock pasted = block;
    const std::vector<CellPos> selected = selectedCells();
    // Applies only to a single cell pasted onto more than one selected cell.
    if (block.size() == 1 && block.front().size() == 1 && selected.size() > 1) {
        // One copied cell onto a selection: every selected block cell gets it.
        int top = selected.front().row;
        int bottom = top;
        int left = selected.front().column;
        int right = left;
        for (const CellPos& at : selected) {
            top = std::min(top, at.row);
            bottom = std::max(bottom, at.row);
            left = std::min(left, at.column);
            right = std::max(right, at.column);
        }
        columns.clear();
        for (int c : shownColumns(left)) {
            if (c <= right) {
                columns.push_back(c);
            }
        }
        row = top;
        // Rows 2 to 4 and two shown columns with "x" copied give three rows of two "x".
        pasted.assign(static_cast<std::size_t>(bottom - top + 1),
                      std::vector<std::string>(columns.size(), block.front().front()));
    }
    // pasteBlock returns empty text on success; otherwise the refusal is shown and false returned.
    const std::string refusal = m_model->pasteBlock(qtext(langText(kTextStepPaste)), row, pasted, columns);
    if (!refusal.empty()) {
        dialogs().error(window(), qtext(refusal));
        return false;
    }
    return true;
}

std::vector<CellPos> GridView::selectedCells() const {
    std::vector<CellPos> cells;
    if (m_model == nullptr) {
        return cells;
    }
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        // Row-number and hidden cells are left out, so only data cells are cleared.
        if (index.column() > 0 && !isColumnHidden(index.column())) {
            cells.push_back({GridModel::gridRow(index), index.column()});
        }
    }
    if (cells.empty()) {
        cells.push_back({currentGridRow(), currentGridColumn()});
    }
    // Ordered by row, then column.
    std::sort(cells.begin(), cells.end(), [](const CellPos& a, const CellPos& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    return cells;
}

std::vector<int> GridView::selectedGridRows() const {
    std::vector<int> rows;
    if (m_model != nullptr) {
        for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
            // Column 0 counts, so a row picked in the overlay is included; each selected column
            // adds its row once more, hence the dedupe.
            rows.push_back(GridModel::gridRow(index));
        }
    }
    if (rows.empty()) {
        rows.push_back(currentGridRow());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void GridView::clearSelectedCells() {
    if (m_model != nullptr) {
        // An open editor's text is committed before clearing, as the undoable Delete step.
        commitEdit();
        m_model->clearCells(qtext(langText(kTextStepDelete)), selectedCells());
    }
}

void GridView::pasteClipboard() {
    pasteText(QGuiApplication::clipboard()->text());
}

void GridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles) {
    // Only a change of more than one cell keeps the editor's text; a change of one cell lets the
    // base class renew the editor.
    QWidget* editor = isEditing() && topLeft != bottomRight ? m_delegate->lastEditor() : nullptr;
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* combo = qobject_cast<QComboBox*>(editor);
    const QString lineText = line != nullptr ? line->text() : QString();
    const QString comboText = combo != nullptr ? combo->currentText() : QString();
    const int comboIndex = combo != nullptr ? combo->currentIndex() : -1;
    // The base class may write the model's value back into the open editor, so the text taken
    // before is restored after.
    QTableView::dataChanged(topLeft, bottomRight, roles);
    if (line != nullptr) {
        line->setText(lineText);
    } else if (combo != nullptr) {
        // Index first, then text, since setting the index replaces the edit text.
        combo->setCurrentIndex(comboIndex);
        combo->setEditText(comboText);
    }
}

void GridView::userAction(int nameText, const std::function<void()>& handler) {
    // In an editor window the change is one of its user actions, named from the string table;
    // elsewhere it runs guarded.
    if (auto* editor = qobject_cast<EditorDialog*>(window())) {
        // The handler runs inside the window's own action, under its string-table name.
        editor->runAction(qtext(langText(nameText)), handler);
    } else {
        runGuarded(window(), handler);
    }
}

void GridView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // Copy changes nothing, so it runs guarded and not as a user action.
        runGuarded(window(), [this] { copySelection(); });
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        userAction(kTextStepPaste, [this] { pasteClipboard(); });
        event->accept();
        return;
    }
    // Undo and redo are the window's (its shortcuts); a key that reaches the table without them (the
    // window was not active) goes to the same actions, and never opens a cell editor.
    const bool redo =
        event->matches(QKeySequence::Redo) || event->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
    if (event->matches(QKeySequence::Undo) || redo) {
        // Only the window's direct children with these object names are triggered; if none is
        // found the key is still consumed.
        if (auto* action = window()->findChild<QAction*>(
                redo ? QStringLiteral("Act_Redo") : QStringLiteral("Act_Undo"), Qt::FindDirectChildrenOnly)) {
            action->trigger();
        }
        event->accept();
        return;
    }
    // Delete with no modifiers, outside an editor, clears cells.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && !isEditing()) {
        userAction(kTextStepDelete, [this] { clearSelectedCells(); });
        event->accept();
        return;
    }
    // Enter moves on only with the jump option on; otherwise the base class handles it.
    if (isEnterKey(event) && jumpOption && jumpOption()) {
        enterNextCell();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::onHeaderDoubleClicked(int section) {
    if (autoSizeOption && autoSizeOption()) {
        // Unlike fitColumns, this fit has no width cap.
        resizeColumnToContents(section);
    }
}

void GridView::onClicked(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    // A click on the row-number column selects that whole grid row.
    if (index.column() == 0) {
        selectGridRow(GridModel::gridRow(index));
    }
    // Every valid click is reported, in grid coordinates.
    emit cellClicked(GridModel::gridRow(index), index.column());
}

} // namespace fabricor
