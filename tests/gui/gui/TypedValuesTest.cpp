// Edits a user can trust, in the rule windows as a user makes them: what is typed into a cell is
// what the cell stores (a list's keyboard search never picks a value), a value a column refuses is
// refused as it is typed or pasted with the column's own message, whole rows are selected by their
// numbers, and every showing of a window starts at its first cell.
#include "common/SharedState.h"
#include "gui/FindBar.h"
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "knx/KnxDocument.h"
#include "knx/KnxValidation.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "support/ControlsQt.h"
#include "support/EditorSamplesQt.h"
#include "support/LoRaWANDevicesDriver.h"
#include "support/ScopedProject.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace fabricor;
using fabricor::test::control;
using fabricor::test::knxRulesTable;
using fabricor::test::LoRaWANDevicesDriver;
using fabricor::test::readFile;
using fabricor::test::sampleKnxRule;
using fabricor::test::sampleLoRaDevice;
using fabricor::test::sampleLoRaRule;
using fabricor::test::ScopedDialogs;
using fabricor::test::ScopedProject;
using fabricor::test::stringText;

namespace {

// Runs what the table left for later: a committed editor's close, a refusal's message.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

QWidget* openEditor(GridView* view) {
    auto* delegate = qobject_cast<GridDelegate*>(view->itemDelegate());
    return view->isEditing() && delegate != nullptr ? delegate->lastEditor() : nullptr;
}

// The text an open cell editor holds.
QString editorText(QWidget* editor) {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        return combo->currentText();
    }
    auto* line = qobject_cast<QLineEdit*>(editor);
    return line != nullptr ? line->text() : QString();
}

// Types `value` into a cell as a user does: with the cell current, its first key goes to the table,
// which opens the cell's editor with it; the other keys go into that editor, and Enter commits.
void typeIntoCell(GridView* view, int row, int column, const QString& value, bool enter = true) {
    view->setCurrentCell(row, column);
    view->setFocus();
    QTest::keyClick(view, value.at(0).toLatin1());
    QWidget* editor = openEditor(view);
    ASSERT_NE(editor, nullptr) << "no editor opened in row " << row << ", column " << column;
    QTest::keyClicks(editor, value.mid(1));
    if (enter) {
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }
}

// A table of a window and the row its cells are typed into.
struct Table {
    const char* name;
    GridView* view;
    int row;
    std::function<void()> bringToFront = [] {};
};

bool isList(const GridColumn& column) {
    return column.editor == CellEditor::FixedList || column.editor == CellEditor::EditableList;
}

// The values typed into a list column: all of a short list, a spread of a long one, never the empty one.
std::vector<QString> samples(const QStringList& values) {
    std::vector<QString> out;
    if (values.size() <= 12) {
        for (const QString& value : values) {
            if (!value.isEmpty()) {
                out.push_back(value);
            }
        }
        return out;
    }
    for (const qsizetype at :
         {qsizetype{4}, qsizetype{48}, qsizetype{52}, qsizetype{480}, values.size() - 1}) {
        if (at < values.size()) {
            out.push_back(values[at]);
        }
    }
    return out;
}

bool isNumberList(const QStringList& values) {
    return !values.isEmpty() && std::ranges::all_of(values, [](const QString& value) {
        bool number = false;
        value.toInt(&number);
        return number;
    });
}

class TypedValuesTest : public ::testing::Test {
protected:
    void SetUp() override { shared().Enable_Jump_Field_Tables = false; }

    // Every cell of the table's row that a user can type into: list cells take each of their values
    // as typed (from a cell holding another value, where a list's keyboard search would have gone
    // on to a value starting with the typed text), refuse a value outside the list with the column's
    // message and give it back to be put right; other cells take "48" as it is. Pastes likewise.
    void typeIntoEveryColumn(const Table& table, int& listColumns) {
        GridView* view = table.view;
        GridModel* model = view->gridModel();
        const int row = table.row;
        for (int c = 1; c < model->columnCount(); ++c) {
            const GridColumn& column = model->column(c);
            table.bringToFront();
            if (view->isColumnHidden(c) || !(model->flags(model->cellIndex(row, c)) & Qt::ItemIsEditable)) {
                continue;
            }
            SCOPED_TRACE(std::string(table.name) + ", column " + std::to_string(c) + " \"" +
                         langText(column.headerText) + "\"");
            const auto stored = [&] { return qtext(model->grid().text(row, c)); };
            if (!isList(column)) {
                typeIntoCell(view, row, c, QStringLiteral("48"));
                EXPECT_EQ(stored(), "48");
                view->setCurrentCell(row, c);
                EXPECT_TRUE(view->pasteText(QStringLiteral("52")));
                EXPECT_EQ(stored(), "52");
                continue;
            }
            ++listColumns;
            const QStringList& values = column.values;
            std::vector<std::pair<QString, QString>> typed; // the cell's value before, the value typed
            for (const QString& value : samples(values)) {
                const qsizetype at = values.indexOf(value);
                typed.emplace_back(values[(at + 1) % values.size()], value);
            }
            if (values.contains("48") && values.contains("52") && values.contains("480")) {
                typed.emplace_back("52", "48"); // the keyboard search made 480 of this
                typed.emplace_back("480", "52");
            }
            for (const auto& [before, value] : typed) {
                ASSERT_TRUE(model->setData(model->cellIndex(row, c), before, Qt::EditRole))
                    << before.toStdString();
                typeIntoCell(view, row, c, value);
                EXPECT_EQ(stored(), value) << "typed over " << before.toStdString();
                EXPECT_FALSE(view->isEditing());
            }
            EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();

            // The list stays for the mouse: its items are the column's values.
            view->setCurrentCell(row, c);
            view->edit(model->cellIndex(row, c));
            auto* combo = qobject_cast<QComboBox*>(openEditor(view));
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->count(), values.size());
            combo->setCurrentIndex(0);
            ASSERT_TRUE(view->commitEdit());
            EXPECT_EQ(stored(), values[0]);

            // Pasted values take the same way.
            const QString pasted = samples(values).back();
            view->setCurrentCell(row, c);
            EXPECT_TRUE(view->pasteText(pasted));
            EXPECT_EQ(stored(), pasted);

            if (column.editor == CellEditor::EditableList && !column.check) {
                continue; // takes any text
            }
            const QString bad =
                isNumberList(values) ? QStringLiteral("99999") : QStringLiteral("no such value");
            const std::string own = column.check ? column.check(bad.toStdString()) : std::string();
            const QString reason = own.empty() ? stringText(6001) : qtext(own);
            boxes->clear();
            typeIntoCell(view, row, c, bad);
            EXPECT_EQ(stored(), pasted) << "a refused value is not stored";
            ASSERT_EQ(boxes->texts("error").size(), 1);
            const QString message = boxes->texts("error").front();
            EXPECT_TRUE(message.startsWith(qtext(fillMessage(langText(6000), {row, c}))))
                << message.toStdString();
            EXPECT_TRUE(message.contains("\"" + bad + "\"")) << message.toStdString();
            EXPECT_TRUE(message.contains(reason)) << message.toStdString();
            // Back in its editor to be put right; Escape leaves the cell as it was.
            QWidget* again = openEditor(view);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(editorText(again), bad);
            QTest::keyClick(again, Qt::Key_Escape);
            settle();
            EXPECT_FALSE(view->isEditing());
            EXPECT_EQ(stored(), pasted);

            boxes->clear();
            view->setCurrentCell(row, c);
            EXPECT_FALSE(view->pasteText(bad));
            ASSERT_EQ(boxes->texts("error").size(), 1);
            EXPECT_TRUE(
                boxes->texts("error").front().startsWith(qtext(fillMessage(langText(5602), {row, c}))));
            EXPECT_TRUE(boxes->texts("error").front().contains(reason));
            EXPECT_EQ(stored(), pasted);
            boxes->clear();
        }
    }

    void writeKnx(const std::vector<KnxRow>& rows) {
        ASSERT_TRUE(writeKnxDocument(shared().File_KNX_SetAccess, rows));
    }

    ScopedProject project;
    ScopedDialogs boxes;
};

} // namespace

// Every cell of every table, its columns taken from the tables' own schemas (a new list column is
// covered as it comes).
TEST_F(TypedValuesTest, EveryCellStoresWhatIsTypedOrPasted) {
    writeKnx({sampleKnxRule("one")});
    DeviceList devices;
    devices[0] = sampleLoRaDevice("0000000000000001", "first");
    devices[1] = sampleLoRaDevice("0000000000000002", "second");
    for (const int entry : {0, 1}) {
        devices[entry].UpLinkRules = {sampleLoRaRule("1", "up")};
    }
    ASSERT_TRUE(writeLoRaWANDocument(shared().File_LoRaWAN_Gateway, devices, true));

    KnxRulesWindow knx;
    knx.show();
    int knxLists = 0;
    typeIntoEveryColumn({"KNX rules", knxRulesTable(knx), 1}, knxLists);
    EXPECT_GE(knxLists, 5) << "APCI, Priority, Format, Position and Bit Mode are lists";

    LoRaWANDevicesWindow lora;
    LoRaWANDevicesDriver ui(lora);
    lora.show();
    int loraLists = 0;
    const auto showDeviceOne = [&] { ui.setCurrent(LoRaTable::Devices, 1, 1); };
    typeIntoEveryColumn({"LoRaWAN devices", ui.view(LoRaTable::Devices), 1}, loraLists);
    EXPECT_GE(loraLists, 3) << "Activation, Class and RX2 are lists";
    for (const LoRaTable rules : {LoRaTable::Uplink, LoRaTable::Downlink}) {
        typeIntoEveryColumn({rules == LoRaTable::Uplink ? "LoRaWAN uplink rules" : "LoRaWAN downlink rules",
                             ui.view(rules), 1,
                             [&, rules] {
                                 showDeviceOne();
                                 ui.showTab(rules);
                             }},
                            loraLists);
    }
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();
}

// With the Enter jump on, a refused value still comes back into its cell's editor.
TEST_F(TypedValuesTest, ARefusedValueComesBackToItsCellWithTheJumpOn) {
    shared().Enable_Jump_Field_Tables = true;
    writeKnx({sampleKnxRule("one", "1.1.20", "52")});
    KnxRulesWindow window;
    window.show();
    GridView* view = knxRulesTable(window);
    typeIntoCell(view, 1, kKnxPosition, "48");
    EXPECT_EQ(view->gridModel()->grid().text(1, kKnxPosition), "48");
    EXPECT_EQ(view->currentGridColumn(), kKnxBitMode) << "Enter went on to the next cell";

    typeIntoCell(view, 1, kKnxPosition, "1500");
    EXPECT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().contains(stringText(5356) + "1499"));
    EXPECT_EQ(view->currentGridRow(), 1);
    EXPECT_EQ(view->currentGridColumn(), kKnxPosition);
    QWidget* editor = openEditor(view);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editorText(editor), "1500");
    // Put right in the editor: the corrected value is stored.
    QTest::keyClicks(editor, "1499");
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(view->gridModel()->grid().text(1, kKnxPosition), "1499");
    EXPECT_EQ(boxes->texts("error").size(), 1);
}

// A group address is checked as it is typed, in the table's notation, and the message names the
// part out of range; OK's message names it too.
TEST_F(TypedValuesTest, AGroupAddressIsCheckedAsItIsTyped) {
    writeKnx({sampleKnxRule("one"), sampleKnxRule("two", "1.1.20", "1")});
    KnxRulesWindow window;
    window.show();
    GridView* view = knxRulesTable(window);
    const auto destination = [&](int row) { return view->gridModel()->grid().text(row, kKnxDestination); };

    typeIntoCell(view, 1, kKnxDestination, "5/9/1");
    EXPECT_EQ(destination(1), "1/2/3");
    ASSERT_EQ(boxes->texts("error").size(), 1);
    const QString message = boxes->texts("error").front();
    EXPECT_TRUE(message.contains(stringText(5351))) << message.toStdString();
    EXPECT_TRUE(message.contains(stringText(6003))) << message.toStdString(); // the middle group: 0..7
    EXPECT_TRUE(message.contains(stringText(6010))) << message.toStdString(); // the forms and their ranges
    QWidget* editor = openEditor(view);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editorText(editor), "5/9/1");
    QTest::keyClicks(editor, "5/7/1");
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(destination(1), "5/7/1");
    EXPECT_EQ(boxes->texts("error").size(), 1);

    // Each part and form has its words; an individual address is checked in its own notation.
    const std::pair<const char*, int> parts[] = {{"32/1/1", 6002}, {"1/1/256", 6004}, {"1/2048", 6005},
                                                 {"70000", 6006},  {"0/0", 6007},     {"1.1.300", 6013}};
    for (const auto& [address, words] : parts) {
        boxes->clear();
        typeIntoCell(view, 2, kKnxDestination, address);
        ASSERT_EQ(boxes->texts("error").size(), 1) << address;
        EXPECT_TRUE(boxes->texts("error").front().contains(stringText(words))) << address;
        EXPECT_EQ(destination(2), "1/2/3") << address;
        QTest::keyClick(openEditor(view), Qt::Key_Escape);
        settle();
    }
    boxes->clear();
    typeIntoCell(view, 2, kKnxSource, "16.1.1");
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().contains(stringText(6011))); // the area: 0..15
    QTest::keyClick(openEditor(view), Qt::Key_Escape);
    settle();

    // A paste is checked the same way.
    boxes->clear();
    view->setCurrentCell(2, kKnxDestination);
    EXPECT_FALSE(view->pasteText("1/8/1"));
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().contains(stringText(6003)));
    EXPECT_EQ(destination(2), "1/2/3");

    // OK with a bad address still in its editor saves nothing: the value comes back to be put right.
    boxes->clear();
    const std::string saved = readFile(shared().File_KNX_SetAccess);
    typeIntoCell(view, 2, kKnxDestination, "1/8/1", false);
    control(window, "Btn_OK")->click();
    settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(readFile(shared().File_KNX_SetAccess), saved);
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().contains(stringText(6003)));
    ASSERT_NE(openEditor(view), nullptr);
    EXPECT_EQ(editorText(openEditor(view)), "1/8/1");
    QTest::keyClick(openEditor(view), Qt::Key_Escape);
    settle();
    control(window, "Btn_OK")->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TypedValuesTest, OkNamesThePartOfAnAddressReadFromTheDocument) {
    KnxRow rule = sampleKnxRule("hand-edited");
    rule[kKnxDestination] = "5/9/1";
    writeKnx({sampleKnxRule("one"), rule});
    KnxRulesWindow window;
    window.show();
    control(window, "Btn_OK")->click();
    EXPECT_EQ(boxes->texts("error"), QStringList{stringText(5348) + "2" + stringText(5351) + "\n\"5/9/1\": " +
                                                 stringText(6003) + " " + stringText(6010)});
    EXPECT_TRUE(window.isVisible());
}

// Dragging or Shift+clicking over row numbers selects whole rows; Delete empties them as one step.
TEST_F(TypedValuesTest, RowsSelectedByTheirNumbersAreEmptiedByDeleteAsOneStep) {
    std::vector<KnxRow> rows;
    for (int i = 1; i <= 10; ++i) {
        rows.push_back(sampleKnxRule("rule " + std::to_string(i), std::to_string(i)));
    }
    writeKnx(rows);
    KnxRulesWindow window;
    window.show();
    GridView* view = knxRulesTable(window);
    auto* numbers = view->findChild<QTableView*>(QStringLiteral("RowNumbers"));
    ASSERT_NE(numbers, nullptr);
    const auto at = [&](int row) {
        return numbers->visualRect(view->gridModel()->cellIndex(row, 0)).center();
    };
    const auto selectedRows = [&] {
        std::vector<int> whole;
        for (int r = 1; r <= 12; ++r) {
            if (view->selectionModel()->isRowSelected(r - 1, {})) {
                whole.push_back(r);
            }
        }
        return whole;
    };

    // A drag from row 3 to row 5: those rows, every cell of them (the table shows them selected).
    QTest::mousePress(numbers->viewport(), Qt::LeftButton, {}, at(3));
    QTest::mouseMove(numbers->viewport(), at(4));
    QTest::mouseMove(numbers->viewport(), at(5));
    QTest::mouseRelease(numbers->viewport(), Qt::LeftButton, {}, at(5));
    EXPECT_EQ(selectedRows(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(view->selectedGridRows(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(view->selectedCells().size(), 3U * kKnxFieldCount);

    // A click, then Shift+click: the rows between; Ctrl+click adds one.
    QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {}, at(7));
    EXPECT_EQ(selectedRows(), (std::vector<int>{7}));
    QTest::mouseClick(numbers->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(9));
    EXPECT_EQ(selectedRows(), (std::vector<int>{7, 8, 9}));
    QTest::mouseClick(numbers->viewport(), Qt::LeftButton, Qt::ControlModifier, at(2));
    EXPECT_EQ(selectedRows(), (std::vector<int>{2, 7, 8, 9}));

    // Delete empties their texts (check boxes keep their state) as one step of the history.
    const std::vector<KnxRow> shown = window.editor().rules();
    QTest::keyClick(view, Qt::Key_Delete);
    const std::vector<KnxRow> after = window.editor().rules();
    for (int r = 1; r <= 10; ++r) {
        const bool emptied = r == 2 || (r >= 7 && r <= 9);
        for (int c = 1; c <= kKnxFieldCount; ++c) {
            const std::string& cell = after[static_cast<std::size_t>(r - 1)][c];
            const std::string& before = shown[static_cast<std::size_t>(r - 1)][c];
            if (!emptied || isKnxCheckColumn(c)) {
                EXPECT_EQ(cell, before) << "row " << r << ", column " << c;
            } else {
                EXPECT_EQ(cell, "") << "row " << r << ", column " << c;
            }
        }
    }
    EXPECT_EQ(window.history().count(), 1U);
    window.undoAction()->trigger();
    EXPECT_EQ(window.editor().rules(), shown);
}

// Whatever the table showed last (a find far to the right), every showing starts at its first cell
// with the first column in full view, also in a window created anew as at the next start.
TEST_F(TypedValuesTest, EveryShowingStartsAtTheTopLeftCell) {
    std::vector<KnxRow> rows;
    for (int i = 1; i <= 60; ++i) {
        rows.push_back(sampleKnxRule("rule " + std::to_string(i), std::to_string(i)));
    }
    writeKnx(rows);
    const auto expectTopLeft = [](KnxRulesWindow& window) {
        GridView* view = knxRulesTable(window);
        EXPECT_EQ(view->horizontalScrollBar()->value(), view->horizontalScrollBar()->minimum());
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->minimum());
        EXPECT_EQ(view->currentGridRow(), 1);
        EXPECT_EQ(view->currentGridColumn(), kKnxEnable);
        // The Enable boxes are in view, not under the row numbers.
        EXPECT_GE(view->visualRect(view->gridModel()->cellIndex(1, kKnxEnable)).left(), view->columnWidth(0));
    };
    {
        KnxRulesWindow window;
        window.resize(700, 400); // narrower than the table: it scrolls sideways
        window.show();
        expectTopLeft(window);
        GridView* view = knxRulesTable(window);
        auto* bar = control<FindBar>(window, "P_Find");
        window.findChild<QAction*>(QStringLiteral("Act_Find"))->trigger();
        bar->E_Find->setText("rule 50");
        ASSERT_TRUE(bar->findNext(true));
        ASSERT_EQ(view->currentGridColumn(), kKnxMnemonic);
        ASSERT_GT(view->horizontalScrollBar()->value(), 0);
        ASSERT_GT(view->verticalScrollBar()->value(), 0);

        // Back to a cell of the first column from far right: it comes out from under the numbers.
        view->setCurrentCell(50, kKnxEnable);
        EXPECT_GE(view->visualRect(view->gridModel()->cellIndex(50, kKnxEnable)).left(),
                  view->columnWidth(0));
        view->setCurrentCell(50, kKnxMnemonic);

        control(window, "Btn_Cancel")->click();
        ASSERT_FALSE(window.isVisible());
        window.show();
        expectTopLeft(window);
        window.findChild<QAction*>(QStringLiteral("Act_Find"))->trigger();
        ASSERT_TRUE(bar->findNext(true));
        control(window, "Btn_Cancel")->click(); // its layout is remembered
    }
    KnxRulesWindow next;
    next.show();
    expectTopLeft(next);
}
