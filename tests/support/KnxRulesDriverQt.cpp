/*
 * Implements the KNX rules driver. The constructor finds the rule table once by its object name.
 * Every read goes through that table's grid model. Edits go through the model's setData, the
 * selection model, the clipboard with a Ctrl+V press, or the window's buttons and undo/redo
 * actions. rules() reads the window's editor instead of the table, so paste() can tell whether the
 * rules behind the table changed.
 */
#include "support/KnxRulesDriverQt.h"

#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "knx/ui/KnxRulesWindow.h"
#include "support/ControlsQt.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace fabricor::test {

KnxRulesDriver::KnxRulesDriver(KnxRulesWindow& window)
    : m_window(window), m_table(control<GridView>(window, "ACG_KNX_in_Write")) {}

GridView& KnxRulesDriver::table() const {
    return *m_table;
}

const GridModel& KnxRulesDriver::model() const {
    return *m_table->gridModel();
}

QPushButton& KnxRulesDriver::button(const char* objectName) const {
    return *control(m_window, objectName);
}

std::string KnxRulesDriver::cell(int row, int column) const {
    return model().grid().text(row, column);
}

std::string KnxRulesDriver::mnemonic(int row) const {
    return cell(row, kKnxMnemonic);
}

std::vector<std::string> KnxRulesDriver::rowTexts(int row) const {
    std::vector<std::string> texts;
    // Field columns run from 1 to kKnxFieldCount; column 0 is never read here.
    for (int c = 1; c <= kKnxFieldCount; ++c) {
        texts.push_back(cell(row, c));
    }
    return texts;
}

std::vector<KnxRow> KnxRulesDriver::rules() const {
    return m_window.editor().rules();
}

int KnxRulesDriver::currentRow() const {
    return m_table->currentGridRow();
}

int KnxRulesDriver::currentColumn() const {
    return m_table->currentGridColumn();
}

bool KnxRulesDriver::typeCell(int row, int column, const QString& text) {
    GridModel& model = *m_table->gridModel();
    const QModelIndex index = model.cellIndex(row, column);
    // Check columns take a check state, not text: "Y" sets Checked, and any other text, including
    // "y" or empty, sets Unchecked.
    if (isKnxCheckColumn(column)) {
        return model.setData(index, text == QStringLiteral("Y") ? Qt::Checked : Qt::Unchecked,
                             Qt::CheckStateRole);
    }
    return model.setData(index, text, Qt::EditRole);
}

void KnxRulesDriver::typeRule(int row, const KnxRow& rule) {
    for (int c = 1; c <= kKnxFieldCount; ++c) {
        // A column the model refuses is reported with its row and column, and the remaining
        // columns are still typed.
        EXPECT_TRUE(typeCell(row, c, QString::fromStdString(rule[c]))) << "row " << row << " column " << c;
    }
}

QLineEdit* KnxRulesDriver::typeIntoOpenEditor(int row, int column, const QString& text) {
    const QModelIndex index = model().cellIndex(row, column);
    // The cell is made current before edit() so the editor opens on it. The result is null when no
    // QLineEdit sits on that index, and then no keys are typed.
    m_table->setCurrentCell(row, column);
    m_table->edit(index);
    auto* line = qobject_cast<QLineEdit*>(m_table->indexWidget(index));
    if (line != nullptr) {
        QTest::keyClicks(line, text);
    }
    return line;
}

void KnxRulesDriver::setCurrent(int row, int column) {
    m_table->setCurrentCell(row, column);
}

void KnxRulesDriver::select(std::initializer_list<std::pair<int, int>> cells, bool keepCurrent) {
    QItemSelectionModel* selection = m_table->selectionModel();
    // The selection is cleared after the current cell moves, so it ends up holding just the listed
    // cells. An empty list clears the selection and leaves the current cell where it was.
    if (!keepCurrent && cells.size() > 0) {
        m_table->setCurrentCell(cells.begin()->first, cells.begin()->second);
    }
    selection->clearSelection();
    for (const auto& [row, column] : cells) {
        selection->select(model().cellIndex(row, column), QItemSelectionModel::Select);
    }
}

bool KnxRulesDriver::paste(const QString& text) {
    // The copy taken before the paste is compared with the rules afterwards, so a paste the table
    // refuses or that changes nothing returns false.
    const std::vector<KnxRow> before = rules();
    QGuiApplication::clipboard()->setText(text);
    // The key press goes to the focused widget, so the table takes focus first; key() does the
    // same.
    m_table->setFocus();
    QTest::keyClick(m_table, Qt::Key_V, Qt::ControlModifier);
    return rules() != before;
}

void KnxRulesDriver::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    m_table->setFocus();
    QTest::keyClick(m_table, key, modifiers);
}

void KnxRulesDriver::press(const char* objectName) {
    // A real mouse click, so a disabled button does nothing, as it would for a user.
    QTest::mouseClick(&button(objectName), Qt::LeftButton);
}

void KnxRulesDriver::undo() {
    // Undo and redo trigger the window's actions directly rather than pressing their shortcut
    // keys.
    control<QAction>(m_window, "Act_Undo")->trigger();
}

void KnxRulesDriver::redo() {
    control<QAction>(m_window, "Act_Redo")->trigger();
}

} // namespace fabricor::test
