#pragma once
// Drives the LoRaWAN devices window as a user does, through its controls' object names: types into
// a cell through the table's model (as a cell editor commits), clicks a cell, opens a cell's editor,
// selects cells, switches the rules tab, presses buttons and keys, and reads what the tables show.
// Nothing here writes the devices behind the models.
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "lorawan/LoRaWANModel.h"
#include "support/ControlsQt.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QItemSelection>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fabricor {

// A failed check names the table, not its number.
inline void PrintTo(LoRaTable table, std::ostream* out) {
    *out << (table == LoRaTable::Devices ? "device table"
                                         : (table == LoRaTable::Uplink ? "uplink table" : "downlink table"));
}

} // namespace fabricor

namespace fabricor::test {

class LoRaWANDevicesDriver {
public:
    // The uplink and downlink rule tables' mnemonic column.
    static constexpr int kMnemonicColumn = 10;

    explicit LoRaWANDevicesDriver(QWidget& window) : m_window(window) {}

    // "ASG_LoRaWAN_Device_List", "ACG_LoRaWAN_Uplink", "ACG_LoRaWAN_Downlink".
    GridView* view(LoRaTable table) const { return control<GridView>(m_window, viewName(table)); }
    const GridModel& model(LoRaTable table) const { return *view(table)->gridModel(); }
    QTabWidget* tabs() const { return control<QTabWidget>(m_window, "PC_Rules"); }
    // The tab page of a rule table ("TS_Uplink", "TS_Downlink").
    QWidget* page(LoRaTable table) const {
        return control<QWidget>(m_window, table == LoRaTable::Downlink ? "TS_Downlink" : "TS_Uplink");
    }

    // ---- Reading what the window shows ----
    std::string cell(LoRaTable table, int row, int column) const {
        return model(table).grid().text(row, column);
    }
    // A check-box cell of the device table.
    bool checked(int row, int column) const {
        return model(LoRaTable::Devices).grid().cell(row, column).check.value_or(false);
    }
    bool editable(LoRaTable table, int row, int column) const {
        const GridModel& m = model(table);
        return m.flags(m.cellIndex(row, column)).testFlag(Qt::ItemIsEditable);
    }
    // The mnemonics a rule table shows, down to the last non-empty one.
    std::vector<std::string> mnemonics(LoRaTable table) const {
        const Grid& grid = model(table).grid();
        std::vector<std::string> out;
        for (int r = 1; r <= grid.lastRow(); ++r) {
            out.push_back(grid.text(r, kMnemonicColumn));
        }
        while (!out.empty() && out.back().empty()) {
            out.pop_back();
        }
        return out;
    }
    bool devicesShown() const { return !control<QFrame>(m_window, "P_Devices")->isHidden(); }
    // The object name of the tab page at `index` ("TS_Uplink" or "TS_Downlink").
    QString pageName(int index) const { return tabs()->widget(index)->objectName(); }
    // The rule table whose tab is in front.
    LoRaTable currentTab() const {
        return tabs()->currentWidget() == page(LoRaTable::Downlink) ? LoRaTable::Downlink : LoRaTable::Uplink;
    }
    int currentRow(LoRaTable table) const { return view(table)->currentGridRow(); }
    int currentColumn(LoRaTable table) const { return view(table)->currentGridColumn(); }

    // The table the row buttons act on, found as a user finds it: Insert Row is pressed, the table
    // whose rows moved is noted, and undo takes the row back. Empty when no table changed.
    std::optional<LoRaTable> rowButtonsTable() {
        const Grid devices = model(LoRaTable::Devices).grid();
        const Grid uplink = model(LoRaTable::Uplink).grid();
        const Grid downlink = model(LoRaTable::Downlink).grid();
        press("Btn_InsRow");
        std::optional<LoRaTable> moved;
        // Inserting a device also changes the rule tables (the new row has none): the device table
        // is asked first.
        if (!(model(LoRaTable::Devices).grid() == devices)) {
            moved = LoRaTable::Devices;
        } else if (!(model(LoRaTable::Uplink).grid() == uplink)) {
            moved = LoRaTable::Uplink;
        } else if (!(model(LoRaTable::Downlink).grid() == downlink)) {
            moved = LoRaTable::Downlink;
        }
        undo();
        EXPECT_TRUE(model(LoRaTable::Devices).grid() == devices &&
                    model(LoRaTable::Uplink).grid() == uplink &&
                    model(LoRaTable::Downlink).grid() == downlink)
            << "undo did not take the inserted row back";
        return moved;
    }

    // ---- Editing as a user does ----
    // A cell's new text as its editor commits it; returns what the model answered.
    bool type(LoRaTable table, int row, int column, const QString& text) {
        GridModel* m = view(table)->gridModel();
        return m->setData(m->cellIndex(row, column), text, Qt::EditRole);
    }
    // A click on a cell's check box that leaves it `on` or off; returns what the model answered.
    bool check(LoRaTable table, int row, int column, bool on) {
        GridModel* m = view(table)->gridModel();
        return m->setData(m->cellIndex(row, column), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // Brings the tab of a rule table to the front.
    void showTab(LoRaTable table) { tabs()->setCurrentWidget(page(table)); }
    // A mouse click into a cell (a rule table's tab is brought to the front first): the table becomes
    // the one the row buttons act on and the cell the current one.
    void click(LoRaTable table, int row, int column) {
        if (table != LoRaTable::Devices) {
            showTab(table);
        }
        GridView* v = view(table);
        const QModelIndex index = v->gridModel()->cellIndex(row, column);
        v->scrollTo(index);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(index).center());
        ASSERT_EQ(v->currentGridRow(), row);
    }
    void setCurrent(LoRaTable table, int row, int column) { view(table)->setCurrentCell(row, column); }
    // Opens the cell's editor (which stays open) and returns it: a line edit or a drop-down list.
    QWidget* openEditor(LoRaTable table, int row, int column) {
        GridView* v = view(table);
        v->setCurrentCell(row, column);
        v->edit(v->gridModel()->cellIndex(row, column));
        auto* delegate = qobject_cast<GridDelegate*>(v->itemDelegate());
        return delegate != nullptr ? delegate->lastEditor() : nullptr;
    }
    QLineEdit* openLineEdit(LoRaTable table, int row, int column) {
        return qobject_cast<QLineEdit*>(openEditor(table, row, column));
    }
    QComboBox* openList(int row, int column) {
        return qobject_cast<QComboBox*>(openEditor(LoRaTable::Devices, row, column));
    }
    // Leaves an open cell editor, which commits its text.
    void leaveEditor(LoRaTable table) { view(table)->commitEdit(); }
    // Selects the block of cells from (row, column) to (toRow, toColumn).
    void select(LoRaTable table, int row, int column, int toRow, int toColumn) {
        GridView* v = view(table);
        v->selectionModel()->select(QItemSelection(v->gridModel()->cellIndex(row, column),
                                                   v->gridModel()->cellIndex(toRow, toColumn)),
                                    QItemSelectionModel::ClearAndSelect);
    }
    void key(LoRaTable table, Qt::Key key) { QTest::keyClick(view(table), key); }
    // Pastes `text` into the selected cells of the table.
    bool paste(LoRaTable table, const QString& text) { return view(table)->pasteText(text); }
    // Clicks the window's button with that object name.
    void press(const char* objectName) { QTest::mouseClick(control(m_window, objectName), Qt::LeftButton); }
    void undo() { control<QAction>(m_window, "Act_Undo")->trigger(); }
    void redo() { control<QAction>(m_window, "Act_Redo")->trigger(); }

private:
    static const char* viewName(LoRaTable table) {
        switch (table) {
        case LoRaTable::Devices:
            return "ASG_LoRaWAN_Device_List";
        case LoRaTable::Uplink:
            return "ACG_LoRaWAN_Uplink";
        case LoRaTable::Downlink:
            break;
        }
        return "ACG_LoRaWAN_Downlink";
    }

    QWidget& m_window;
};

} // namespace fabricor::test
