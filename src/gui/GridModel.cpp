#include "gui/GridModel.h"

#include "common/Text.h"
#include "gui/Dialogs.h"
#include "lang/StringTable.h"

#include <QBrush>

namespace fabricor {

namespace {

const QColor kRowNumberTint(0xF0, 0xF0, 0xF0);

bool isCheckedText(const std::string& text) {
    return toUpperAscii(trim(text)) == "Y";
}

} // namespace

QString plainToolTip(const QString& text) {
    if (text.trimmed().isEmpty()) {
        return {};
    }
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

GridModel::GridModel(GridSchema schema, int dataRows, QObject* parent)
    : QAbstractTableModel(parent), m_schema(std::move(schema)),
      m_grid(dataRows + 1, static_cast<int>(m_schema.columns.size())) {
    for (int c = 0; c < m_grid.columnCount(); ++c) {
        m_grid.setCheckColumn(c,
                              m_schema.columns[static_cast<std::size_t>(c)].editor == CellEditor::CheckText);
    }
    m_grid.numberRows();
}

const GridColumn& GridModel::column(int column) const {
    return m_schema.columns.at(static_cast<std::size_t>(column));
}

void GridModel::gridChanged(int firstRow, int lastRow) {
    if (lastRow < 0 || lastRow > m_grid.lastRow()) {
        lastRow = m_grid.lastRow();
    }
    firstRow = std::max(firstRow, 1);
    if (firstRow > lastRow) {
        return;
    }
    emit dataChanged(cellIndex(firstRow, 0), cellIndex(lastRow, m_grid.lastColumn()));
}

void GridModel::setGrid(const Grid& grid) {
    if (grid.rowCount() != m_grid.rowCount() || grid.columnCount() != m_grid.columnCount()) {
        return;
    }
    beginResetModel();
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            m_grid.cell(r, c) = grid.cell(r, c);
        }
    }
    endResetModel();
}

void GridModel::setValues(int column, const QStringList& values) {
    if (column >= 0 && column < static_cast<int>(m_schema.columns.size())) {
        m_schema.columns[static_cast<std::size_t>(column)].values = values;
    }
}

void GridModel::retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, m_grid.lastColumn());
}

bool GridModel::isReadOnly(int row, int column) const {
    if (column == 0 || !m_grid.contains(row, column)) {
        return true;
    }
    if (m_grid.cell(row, column).readOnly) {
        return true;
    }
    return m_schema.readOnly && m_schema.readOnly(m_grid, row, column);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid.rowCount() - 1;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid.columnCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int row = gridRow(index);
    const int col = index.column();
    const GridCell& cell = m_grid.cell(row, col);
    const CellEditor editor = column(col).editor;
    switch (role) {
    case Qt::DisplayRole:
        if (editor == CellEditor::CheckText || (editor == CellEditor::CheckState && cell.hasCheck())) {
            return {};
        }
        return qtext(cell.text);
    case Qt::EditRole:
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
    GridCell& cell = m_grid.cell(row, col);
    const CellEditor editor = column(col).editor;
    if (role == Qt::CheckStateRole) {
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
        cell.text = value.toString().toStdString();
    } else {
        return false;
    }
    emit dataChanged(index, index);
    emit cellEdited(row, col);
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const int row = gridRow(index);
    const int col = index.column();
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isReadOnly(row, col)) {
        return flags;
    }
    const CellEditor editor = column(col).editor;
    if (editor == CellEditor::CheckText ||
        (editor == CellEditor::CheckState && m_grid.cell(row, col).hasCheck())) {
        return flags | Qt::ItemIsUserCheckable;
    }
    return flags | Qt::ItemIsEditable;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        if (role == Qt::DisplayRole) {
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
