/*
 * Adapts a core GridTable to Qt's table model, shaped by a GridSchema of columns. Model row i is
 * grid row i + 1 because grid row 0 is the header row, and column 0 is the row number. Reads go
 * straight to the table's grid. Each edit (setData, pasteBlock, clearCells) is first checked
 * against the column's editor, its check and the read-only rules, then built as one setCells
 * command and pushed on the history. The table's change notices, received through the subscription
 * made in the constructor, become dataChanged signals, so undo, redo and loads repaint without the
 * callers' help.
 */
#include "gui/GridModel.h"

#include "common/Text.h"
#include "gui/Dialogs.h"
#include "lang/StepNames.h"
#include "lang/StringTable.h"

#include <QBrush>
#include <algorithm>
#include <iterator>

namespace fabricor {

namespace {

const QColor kRowNumberTint(0xF0, 0xF0, 0xF0);

constexpr int kTextTakeAListValue = 6001;

// True for "Y" in any case with surrounding blanks: " y " is checked, while "N", an empty text or
// "YES" is not.
bool isCheckedText(const std::string& text) {
    return toUpperAscii(trim(text)) == "Y";
}

std::vector<std::string> stdTexts(const QStringList& texts) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts) {
        out.push_back(text.toStdString());
    }
    return out;
}

// A list's values for a message: all of a short list, the ends of a long one; the empty value left out.
std::string listing(const std::vector<std::string>& values) {
    std::vector<std::string> shown;
    // The empty value is dropped before counting, so a list of 13 values including "" still lists
    // all 12 others.
    std::ranges::copy_if(values, std::back_inserter(shown), [](const std::string& v) { return !v.empty(); });
    constexpr std::size_t kMaxListed = 12;
    if (shown.size() > kMaxListed) {
        // Past 12 values only the first three, an ellipsis and the last remain: values v1..v20
        // show as "v1, v2, v3, ..., v20".
        shown = {shown[0], shown[1], shown[2], "...", shown.back()};
    }
    std::string text;
    for (const std::string& value : shown) {
        text += (text.empty() ? "" : ", ") + value;
    }
    return text;
}

} // namespace

QString plainToolTip(const QString& text) {
    // A blank text gives an empty string, so no tool tip appears at all.
    if (text.trimmed().isEmpty()) {
        return {};
    }
    // The paragraph tag makes Qt treat the tip as rich text, while escaping turns any markup in
    // the text into visible characters; pre-wrap keeps its spaces and line breaks.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The subscription is made in the initializer and kept in m_listening, so table changes reach
// onTableChanged for as long as the model exists.
GridModel::GridModel(GridSchema schema, GridTable& table, EditHistory& history, QObject* parent)
    : QAbstractTableModel(parent), m_schema(std::move(schema)), m_table(table), m_history(history),
      m_listening(table.subscribe([this](const GridChange& change) { onTableChanged(change); })) {}

void GridModel::onTableChanged(const GridChange& change) {
    // The row count of a table never changes: a reset repaints every row, keeping the current cell
    // and the selection as they are.
    const bool all = change.kind == GridChange::Kind::Reset;
    // Row 0 of the grid has no model row, so a change starting there is repainted from row 1.
    const int first = all ? 1 : std::max(change.firstRow, 1);
    // A reset, or a change with a negative last row, repaints up to the last data row.
    const int last = clampLastRow(all ? -1 : change.lastRow);
    // Nothing is emitted when the range is empty, as for a grid without data rows.
    if (first <= last) {
        emit dataChanged(cellIndex(first, 0), cellIndex(last, grid().lastColumn()));
    }
}

const GridColumn& GridModel::column(int column) const {
    return m_schema.columns.at(static_cast<std::size_t>(column));
}

void GridModel::setValues(int column, const QStringList& values) {
    if (column >= 0 && column < static_cast<int>(m_schema.columns.size())) {
        m_schema.columns[static_cast<std::size_t>(column)].values = values;
    }
}

void GridModel::retranslate() {
    // headerData reads the header texts from the string table at each call, so signalling a change
    // of every horizontal section is enough.
    emit headerDataChanged(Qt::Horizontal, 0, grid().lastColumn());
}

int GridModel::clampLastRow(int lastRow) const {
    // Example with grid().lastRow() == 20: -1 and 25 give 20, and 7 stays 7.
    return lastRow < 0 || lastRow > grid().lastRow() ? grid().lastRow() : lastRow;
}

TextBlock GridModel::copyBlock(int firstRow, int lastRow, const std::vector<int>& columns) const {
    TextBlock block;
    // Rows are clamped to 1 .. lastRow, so a range wholly outside the grid gives an empty block.
    for (int r = std::max(firstRow, 1); r <= std::min(lastRow, grid().lastRow()); ++r) {
        std::vector<std::string> row;
        row.reserve(columns.size());
        for (int c : columns) {
            const GridCell& cell = grid().cell(r, c);
            const CellEditor editor = column(c).editor;
            if (editor == CellEditor::CheckText) {
                row.emplace_back(isCheckedText(cell.text) ? "Y" : "N");
            } else if (editor == CellEditor::CheckState && cell.hasCheck()) {
                row.emplace_back(*cell.check ? "Y" : "N");
            } else {
                row.push_back(cell.text);
            }
        }
        block.push_back(std::move(row));
    }
    return block;
}

CellInput GridModel::input(int column, const std::string& text) const {
    const GridColumn& rules = this->column(column);
    switch (rules.editor) {
    case CellEditor::FixedList: {
        const std::vector<std::string> values = stdTexts(rules.values);
        // A list match is taken without calling the column's check.
        if (auto value = listValueFor(values, text)) {
            return {true, std::move(*value), {}};
        }
        // The column's check gets the trimmed text, and its message wins. When there is no check
        // or it passes the text, the refusal lists the values instead.
        std::string reason = rules.check ? rules.check(trim(text)) : std::string();
        if (reason.empty()) {
            reason = langText(kTextTakeAListValue) + " " + listing(values);
        }
        return {false, {}, std::move(reason)};
    }
    case CellEditor::EditableList: {
        // Its list only offers values: what is typed stays as typed (trimmed) when the column's
        // check passes it.
        std::string typed = trim(text);
        // A blank entry skips the check and is stored as an empty text.
        if (rules.check && !typed.empty()) {
            if (std::string reason = rules.check(typed); !reason.empty()) {
                return {false, {}, std::move(reason)};
            }
        }
        return {true, std::move(typed), {}};
    }
    case CellEditor::Text:
        // Blankness is tested on the trimmed text, but the check and the stored value use the text
        // untrimmed.
        if (rules.check && !trim(text).empty()) {
            if (std::string reason = rules.check(text); !reason.empty()) {
                return {false, {}, std::move(reason)};
            }
        }
        return {true, text, {}};
    // Row numbers and check boxes take any text unchanged here; setData refuses row numbers, and
    // pasteBlock handles both itself.
    default:
        return {true, text, {}};
    }
}

std::string GridModel::refusalMessage(int intro, int row, int column, const std::string& value,
                                      const std::string& reason) const {
    std::string message = fillMessage(langText(intro), {row, column});
    if (this->column(column).headerText >= 0) {
        message += " \"" + langText(this->column(column).headerText) + "\"";
    }
    return message + ": \"" + value + "\"\n" + reason;
}

std::string GridModel::pasteBlock(const QString& text, int firstRow, const TextBlock& block,
                                  const std::vector<int>& columns) {
    constexpr int kTextRefused = 5602;
    constexpr int kTextOnlyYesNo = 5603;
    constexpr int kTextReadOnly = 5605;
    constexpr int kTextTooLong = 5606;
    constexpr int kTextDoesNotFit = 5607;
    // The block may be ragged. Its width is the longest row, and a shorter row writes only its own
    // cells. Example: rows of 3 and 1 cells give width 3, which needs at least 3 target columns.
    std::size_t width = 0;
    for (const auto& row : block) {
        width = std::max(width, row.size());
    }
    const int rows = static_cast<int>(block.size());
    // An empty block pastes nothing and reports no error.
    if (rows == 0 || width == 0) {
        return {};
    }
    // Example: with lastRow() 20, pasting 3 rows from row 19 would end at row 21, so the paste is
    // refused as not fitting.
    if (firstRow < 1 || firstRow + rows - 1 > grid().lastRow() || width > columns.size()) {
        return fillMessage(langText(kTextDoesNotFit), {rows, static_cast<long long>(width)});
    }
    // The block goes into a copy first: read-only rules may follow other cells of the same row.
    Grid result = grid();
    for (int i = 0; i < rows; ++i) {
        const auto& cells = block[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const int row = firstRow + i;
            const int col = columns[k];
            const std::string& value = cells[k];
            const GridColumn& rules = column(col);
            GridCell& cell = result.cell(row, col);
            // Builds the refusal message for the current cell: its row and column, the header if
            // any, the reason filled with `numbers`, and the value quoted when asked.
            const auto refuse = [&](int reason, std::initializer_list<long long> numbers, bool quoteValue) {
                std::string message = fillMessage(langText(kTextRefused), {row, col});
                if (rules.headerText >= 0) {
                    message += " \"" + langText(rules.headerText) + "\"";
                }
                message += ": " + fillMessage(langText(reason), numbers);
                if (quoteValue) {
                    message += " \"" + value + "\"";
                }
                return message;
            };
            switch (rules.editor) {
            case CellEditor::RowNumber:
                // Any cell landing in the row-number column refuses the whole paste.
                return refuse(kTextReadOnly, {}, false);
            case CellEditor::CheckText:
            case CellEditor::CheckState: {
                const std::string flag = toUpperAscii(trim(value));
                if (flag != "Y" && flag != "N") {
                    return refuse(kTextOnlyYesNo, {}, true);
                }
                // The flag is stored normalized: " y" becomes "Y".
                if (rules.editor == CellEditor::CheckText) {
                    cell.text = flag;
                } else if (cell.hasCheck()) {
                    cell.check = flag == "Y";
                } else {
                    return refuse(kTextReadOnly, {}, false);
                }
                break;
            }
            case CellEditor::Text:
                // The length is counted in QString units after conversion, not in bytes. Past the
                // limit the paste fails before the column's own check runs.
                if (rules.maxLength > 0 && qtext(value).size() > rules.maxLength) {
                    return refuse(kTextTooLong, {rules.maxLength}, true);
                }
                [[fallthrough]];
            case CellEditor::FixedList:
            case CellEditor::EditableList: {
                CellInput taken = input(col, value);
                if (!taken.taken) {
                    return refusalMessage(kTextRefused, row, col, value, taken.reason);
                }
                cell.text = std::move(taken.value);
                break;
            }
            }
        }
    }
    // This second pass runs over the fully pasted copy, so a read-only rule sees the row's new
    // values. A locked cell refuses only when its content would change: pasting the text it
    // already holds passes.
    for (int i = 0; i < rows; ++i) {
        const auto& cells = block[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const int row = firstRow + i;
            const int col = columns[k];
            const bool locked =
                result.cell(row, col).readOnly || (m_schema.readOnly && m_schema.readOnly(result, row, col));
            if (locked && !(result.cell(row, col) == grid().cell(row, col))) {
                std::string message = fillMessage(langText(kTextRefused), {row, col});
                if (column(col).headerText >= 0) {
                    message += " \"" + langText(column(col).headerText) + "\"";
                }
                return message + ": " + langText(kTextReadOnly);
            }
        }
    }
    // Every pasted cell becomes an edit, changed or not. All of them go into one command named
    // `text`, so one undo removes the whole paste.
    std::vector<CellEdit> edits;
    edits.reserve(static_cast<std::size_t>(rows) * width);
    for (int i = 0; i < rows; ++i) {
        const auto& cells = block[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const int row = firstRow + i;
            edits.push_back({row, columns[k], result.cell(row, columns[k])});
        }
    }
    m_history.push(m_table.setCells(text.toStdString(), std::move(edits)));
    return {};
}

bool GridModel::clearCells(const QString& text, const std::vector<CellPos>& cells) {
    std::vector<CellEdit> edits;
    for (const CellPos& at : cells) {
        // Read-only cells, check boxes and row numbers are skipped rather than refused, so a mixed
        // selection clears what it can.
        if (isReadOnly(at.row, at.column)) {
            continue;
        }
        const CellEditor editor = column(at.column).editor;
        if (editor == CellEditor::CheckText || editor == CellEditor::CheckState ||
            editor == CellEditor::RowNumber) {
            continue;
        }
        // The cell is copied so its other fields, such as its check or read-only mark, stay as
        // they are.
        GridCell cell = grid().cell(at.row, at.column);
        cell.text.clear();
        edits.push_back({at.row, at.column, std::move(cell)});
    }
    // With nothing clearable no step is recorded.
    if (edits.empty()) {
        return false;
    }
    return m_history.push(m_table.setCells(text.toStdString(), std::move(edits)));
}

bool GridModel::isReadOnly(int row, int column) const {
    // Column 0 and positions outside the grid count as read-only.
    if (column == 0 || !grid().contains(row, column)) {
        return true;
    }
    if (grid().cell(row, column).readOnly) {
        return true;
    }
    return m_schema.readOnly && m_schema.readOnly(grid(), row, column);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // The grid's header row has no model row: a grid of 21 rows gives 20.
    return parent.isValid() ? 0 : grid().rowCount() - 1;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid().columnCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int row = gridRow(index);
    const int col = index.column();
    const GridCell& cell = grid().cell(row, col);
    const CellEditor editor = column(col).editor;
    switch (role) {
    case Qt::DisplayRole:
        // Check cells show only their box, never their "Y"/"N" or other text.
        if (editor == CellEditor::CheckText || (editor == CellEditor::CheckState && cell.hasCheck())) {
            return {};
        }
        return qtext(cell.text);
    case Qt::EditRole:
        // Editors get the stored text, including that of check cells.
        return qtext(cell.text);
    case Qt::CheckStateRole:
        if (editor == CellEditor::CheckText) {
            return isCheckedText(cell.text) ? Qt::Checked : Qt::Unchecked;
        }
        if (cell.hasCheck()) {
            return *cell.check ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::BackgroundRole: {
        QColor tint = col == 0 ? kRowNumberTint : column(col).tint;
        if (col != 0 && isReadOnly(row, col)) {
            // Read-only cells are shaded a darker version of the column tint, or of white when the
            // column has none, so they stand apart from editable ones.
            tint = (tint.isValid() ? tint : QColor(Qt::white)).darker(112);
        }
        return tint.isValid() ? QVariant(QBrush(tint)) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return col == 0 ? QVariant(Qt::AlignCenter) : QVariant();
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) {
        return false;
    }
    const int row = gridRow(index);
    const int col = index.column();
    if (isReadOnly(row, col)) {
        return false;
    }
    GridCell cell = grid().cell(row, col);
    const CellEditor editor = column(col).editor;
    if (role == Qt::CheckStateRole) {
        // Only Qt::Checked counts as checked; a partial state stores "N" or false.
        const bool checked = value.toInt() == Qt::Checked;
        if (editor == CellEditor::CheckText) {
            cell.text = std::string(checked ? "Y" : "N");
        } else if (cell.hasCheck()) {
            cell.check = checked;
        } else {
            return false;
        }
    } else if (role == Qt::EditRole) {
        if (editor == CellEditor::RowNumber) {
            return false;
        }
        CellInput taken = input(col, value.toString().toStdString());
        if (!taken.taken) {
            return false;
        }
        cell.text = std::move(taken.value);
    } else {
        return false;
    }
    if (cell == grid().cell(row, col)) {
        return true; // an editor closed without a change: nothing to record
    }
    // The edit becomes its own history step before cellEdited is emitted, so listeners see the new
    // value in the grid.
    m_history.push(m_table.setCells(langText(kTextStepEditCell), {{row, col, cell}}));
    emit cellEdited(row, col);
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const int row = gridRow(index);
    const int col = index.column();
    // Read-only cells stay enabled and selectable, but they are neither editable nor checkable.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isReadOnly(row, col)) {
        return flags;
    }
    const CellEditor editor = column(col).editor;
    if (editor == CellEditor::CheckText ||
        (editor == CellEditor::CheckState && grid().cell(row, col).hasCheck())) {
        return flags | Qt::ItemIsUserCheckable;
    }
    return flags | Qt::ItemIsEditable;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        if (role == Qt::DisplayRole) {
            // Vertical headers number the rows from 1, matching grid row numbers: model row 0
            // shows 1.
            return section + 1;
        }
        return {};
    }
    if (section < 0 || section >= static_cast<int>(m_schema.columns.size())) {
        return {};
    }
    const GridColumn& col = column(section);
    switch (role) {
    case Qt::DisplayRole:
        return col.headerText >= 0 ? qtext(langText(col.headerText)) : QString();
    case Qt::ToolTipRole:
        // Hints belong to the header cells of the data columns only.
        if (section > 0 && col.hintText >= 0) {
            const QString tip = plainToolTip(qtext(langText(col.hintText)));
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        return {};
    default:
        return {};
    }
}

} // namespace fabricor
