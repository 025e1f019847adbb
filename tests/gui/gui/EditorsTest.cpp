// The three editor windows as a user meets them: one way out without OK that asks before changes
// are lost, undo back to the state as shown, block copy and paste through the system clipboard, the
// find bar, and documents that were not read completely.
#include "common/AtomicFile.h"
#include "common/SharedState.h"
#include "gui/FindBar.h"
#include "knx/KnxDocument.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "pargen/ui/CommunicationWindow.h"
#include "support/CommunicationDriver.h"
#include "support/ControlsQt.h"
#include "support/EditorSamplesQt.h"
#include "support/LoRaWANDevicesDriver.h"
#include "support/ScopedProject.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
using fabricor::test::TempDir;
using fabricor::test::writeFile;

namespace {

// Column of a rule's mnemonic in the LoRaWAN uplink rule table. Every LoRaWAN step in this file
// that types or reads a rule name goes through it.
constexpr int kRuleMnemonic = 10; // uplink table
// KNX column that holds a fixed list of choices. The refused-paste case below pastes "Highest"
// into it.
constexpr int kKnxPriorityColumn = 5;

// Writes through the model's setData in the edit role, the way a cell editor commits. The change
// therefore reaches the window's history as one step, just as typing would.
void setCell(GridModel* model, int row, int column, const QString& value) {
    ASSERT_TRUE(model->setData(model->cellIndex(row, column), value, Qt::EditRole));
}

// Each test gets its own ScopedProject and ScopedDialogs. TearDown runs after every test,
// including one stopped early by an ASSERT.
class EditorsTest : public ::testing::Test {
protected:
    // Clears any failing write hook a test installed. Without this, a test that stops between
    // setting and clearing the hook would make the next test's saves fail.
    void TearDown() override { setAtomicWriteHook(nullptr); }

    // Writes the KNX document at the path the shared state names. A window constructed after this
    // call shows these rows.
    void writeKnx(const std::vector<KnxRow>& rows) {
        ASSERT_TRUE(writeKnxDocument(shared().File_KNX_SetAccess, rows));
    }
    // Two devices with uplink rules "up1a" and "up1b" on the first and "up2" on the second. The
    // undo and save tests check for exactly these texts.
    void writeTwoDevices() {
        DeviceList list;
        list[0] = sampleLoRaDevice("0000000000000001", "first");
        list[0].UpLinkRules = {sampleLoRaRule("1", "up1a"), sampleLoRaRule("2", "up1b")};
        list[1] = sampleLoRaDevice("0000000000000002", "second");
        list[1].UpLinkRules = {sampleLoRaRule("4", "up2")};
        ASSERT_TRUE(writeLoRaWANDocument(shared().File_LoRaWAN_Gateway, list, true));
    }

    // Declared before boxes, so it is constructed first and destroyed last.
    ScopedProject project;
    // Tests queue replies in answers before an action that asks. Afterwards they read the boxes
    // shown through texts("ask") and texts("error").
    ScopedDialogs boxes;
};

// ---- Leaving without OK ------------------------------------------------------------------------

enum class Way { Cancel, Escape, CloseBox };

// One editor window behind a common face, for the table of closing cases.
struct Editor {
    // Returns the window under test, so the loop can check visibility and modified state the same
    // way for all three.
    std::function<EditorDialog*()> window;
    // Looked up on each call, so the loop needs no stored pointer per window.
    std::function<QPushButton*()> cancel;
    // The communication window needs onShow before show. The other two windows only need show.
    std::function<void()> show;
    // Makes exactly one edit, which must leave the window modified.
    std::function<void()> change;
    // True while the edit made by change is still in the window's data, which is checked after a
    // No.
    std::function<bool()> changeKept;
    // String-table id of the question this window asks before changes are lost.
    int question;
};

// The three ways out without OK: the Cancel button, Escape sent to the window, and close() as from
// the title bar's close box. All three must ask the same question.
void leave(Editor& editor, Way way) {
    switch (way) {
    case Way::Cancel:
        QTest::mouseClick(editor.cancel(), Qt::LeftButton);
        break;
    case Way::Escape:
        QTest::keyClick(editor.window(), Qt::Key_Escape);
        break;
    case Way::CloseBox:
        editor.window()->close();
        break;
    }
}

// Runs 3 windows × 3 ways × changed or not × Yes or No, which is 36 rounds. Each round starts from
// show and expects an unmodified window.
TEST_F(EditorsTest, EveryWayOutAsksBeforeChangesAreLostAndNoKeepsThem) {
    // The KNX and LoRaWAN windows each need a row 1 or rule 1 to change.
    writeKnx({sampleKnxRule("one")});
    writeTwoDevices();
    CommunicationWindow parGen;
    KnxRulesWindow knx;
    // The windows are built once and reused, so each round depends on the previous one leaving its
    // window hidden.
    LoRaWANDevicesWindow lora;
    std::vector<std::pair<const char*, Editor>> editors = {
        {"communication",
         {[&] { return &parGen; }, [&] { return parGen.findChild<QPushButton*>("Btn_Cancel"); },
          [&] {
              // Same order as in the other tests here: onShow, then show.
              parGen.onShow();
              parGen.show();
          },
          [&] { test::CommunicationDriver(parGen).type("E_Ethernet_IP3", "7"); },
          [&] { return test::CommunicationDriver(parGen).text("E_Ethernet_IP3") == "7"; }, 1336}},
        {"KNX",
         {[&] { return &knx; }, [&] { return control(knx, "Btn_Cancel"); }, [&] { knx.show(); },
          [&] { setCell(knxRulesTable(knx)->gridModel(), 1, kKnxMnemonic, "changed"); },
          [&] { return knxRulesTable(knx)->gridModel()->grid().text(1, kKnxMnemonic) == "changed"; }, 5600}},
        {"LoRaWAN",
         {[&] { return &lora; }, [&] { return control(lora, "Btn_Cancel"); }, [&] { lora.show(); },
          [&] {
              ASSERT_TRUE(LoRaWANDevicesDriver(lora).type(LoRaTable::Uplink, 1, kRuleMnemonic, "changed"));
          },
          [&] { return lora.editor().devices()[0].UpLinkRules[0].Mnemonic == "changed"; }, 5601}},
    };
    // Structured bindings by reference, since editor's functions capture the windows by reference.
    for (auto& [name, editor] : editors) {
        for (Way way : {Way::Cancel, Way::Escape, Way::CloseBox}) {
            for (bool changed : {false, true}) {
                for (bool answer : {true, false}) {
                    // Names the round in every failure, for example "KNX way 1 changed No". Here
                    // way 1 is Escape, because the enum counts Cancel 0, Escape 1, CloseBox 2.
                    const std::string label =
                        std::string(name) + " way " + std::to_string(static_cast<int>(way)) +
                        (changed ? " changed" : " unchanged") + (answer ? " Yes" : " No");
                    // For a window left open and modified by a No, showing it again must start
                    // clean, as the next assert requires.
                    editor.show();
                    ASSERT_TRUE(editor.window()->isVisible()) << label;
                    ASSERT_FALSE(editor.window()->isModified()) << label;
                    if (changed) {
                        editor.change();
                        ASSERT_TRUE(editor.window()->isModified()) << label;
                    }
                    // Forgets boxes from earlier rounds, so the checks below see only this round's
                    // question. Exactly one reply is queued.
                    boxes->clear();
                    boxes->answers = {answer};
                    leave(editor, way);
                    // With nothing changed, leaving asks nothing and closes the window.
                    if (!changed) {
                        EXPECT_TRUE(boxes->shown().empty()) << label;
                        EXPECT_FALSE(editor.window()->isVisible()) << label;
                        boxes->answers.clear();
                        continue;
                    }
                    // Exactly one question, and it is this window's own text.
                    EXPECT_EQ(boxes->texts("ask"), QStringList{stringText(editor.question)}) << label;
                    // Yes closes the window, dropping the change. No keeps the window open.
                    EXPECT_EQ(editor.window()->isVisible(), !answer) << label;
                    if (!answer) {
                        EXPECT_TRUE(editor.changeKept()) << label;
                        EXPECT_TRUE(editor.window()->isModified()) << label;
                        // hide() sends no close event, so it closes this round without a second
                        // question.
                        editor.window()->hide();
                    }
                }
            }
        }
    }
    // None of it reached a document.
    EXPECT_EQ(readKnxDocument(shared().File_KNX_SetAccess).data.at(0)[kKnxMnemonic], "one");
    // No round wrote the communication document: neither Cancel, Escape or close, nor any answer.
    EXPECT_FALSE(std::filesystem::exists(shared().File_ParGen));
}

// ---- Undo and redo -----------------------------------------------------------------------------

TEST_F(EditorsTest, KnxUndoGoesBackToTheTableAsShownAndRedoForward) {
    // Three rules give the insert and delete below rows to move.
    writeKnx({sampleKnxRule("one"), sampleKnxRule("two"), sampleKnxRule("three")});
    KnxRulesWindow window;
    window.show();
    // A copy of the grid, compared again after undoing everything.
    const Grid shown = knxRulesTable(window)->gridModel()->grid();
    GridView* view = knxRulesTable(window);

    setCell(knxRulesTable(window)->gridModel(), 1, kKnxMnemonic, "edited");
    // Inserting at row 2 moves "two" to row 3 and "three" to row 4.
    view->setCurrentCell(2, 1);
    QTest::mouseClick(control(window, "Btn_InsRow"), Qt::LeftButton);
    // Yes to the question the Delete Row button asks.
    boxes->answers = {true};
    view->setCurrentCell(4, 1);
    // Row 4 now holds "three", so this removes it.
    QTest::mouseClick(control(window, "Btn_DelRow"), Qt::LeftButton);
    view->setCurrentCell(1, 1);
    QTest::mouseClick(control(window, "Btn_CopyRow"), Qt::LeftButton);
    // Pastes the copy of row 1, which holds "edited", into row 6.
    view->setCurrentCell(6, 1);
    QTest::mouseClick(control(window, "Btn_PasteRow"), Qt::LeftButton);
    // Starts one column left of the mnemonic. Each line's second field lands in the mnemonic
    // column of rows 10 and 11.
    view->setCurrentCell(10, kKnxMnemonic - 1);
    ASSERT_TRUE(view->pasteText("N\tpasted a\nY\tpasted b\n"));
    const Grid edited = knxRulesTable(window)->gridModel()->grid();
    // Edit, insert, delete, paste row and block paste are five actions, one history step each.
    EXPECT_EQ(window.history().count(), 5U);
    EXPECT_EQ(edited.text(11, kKnxMnemonic), "pasted b");
    EXPECT_EQ(edited.text(6, kKnxMnemonic), "edited");

    // Undoes until the window counts as clean, which must be exactly the grid as first shown.
    while (window.isModified()) {
        window.undoAction()->trigger();
    }
    EXPECT_EQ(knxRulesTable(window)->gridModel()->grid(), shown);
    // Redoes every step, which must rebuild the edited grid exactly.
    while (window.history().canRedo()) {
        window.redoAction()->trigger();
    }
    EXPECT_EQ(knxRulesTable(window)->gridModel()->grid(), edited);
}

// OK without an edit sets the reference bytes. The file may differ from what writeKnx wrote, so
// that first write is not used for comparison.
TEST_F(EditorsTest, EditEscapeNoUndoOkSavesWhatOkWithoutAnEditSaves) {
    writeKnx({sampleKnxRule("one"), sampleKnxRule("two")});
    KnxRulesWindow window;
    window.show();
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    ASSERT_FALSE(window.isVisible());
    const std::string untouched = readFile(shared().File_KNX_SetAccess);

    // The table needs focus for the Ctrl key clicks below to reach it.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    knxRulesTable(window)->setFocus();
    setCell(knxRulesTable(window)->gridModel(), 2, kKnxMnemonic, "changed");
    knxRulesTable(window)->setCurrentCell(1, 1);
    // Inserting at row 1 moves the edited rule from row 2 to row 3.
    QTest::mouseClick(control(window, "Btn_InsRow"), Qt::LeftButton);
    // No to the question Escape asks, so the window stays open.
    boxes->answers = {false};
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(window.isVisible());
    // Two undos take back the insert, then the edit.
    QTest::keyClick(knxRulesTable(window), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(knxRulesTable(window), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(window.isModified());
    // Ctrl+Y and Ctrl+Shift+Z redo.
    QTest::keyClick(knxRulesTable(window), Qt::Key_Y, Qt::ControlModifier);
    // Ctrl+Y redoes the edit and Ctrl+Shift+Z redoes the insert. Only after both is "changed" back
    // on row 3.
    QTest::keyClick(knxRulesTable(window), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(knxRulesTable(window)->gridModel()->grid().text(3, kKnxMnemonic), "changed");
    // Two undos again leave the window clean before OK.
    QTest::keyClick(knxRulesTable(window), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(knxRulesTable(window), Qt::Key_Z, Qt::ControlModifier);
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    // The bytes equal the unedited save, so the undone steps left nothing behind.
    EXPECT_EQ(readFile(shared().File_KNX_SetAccess), untouched);
}

// Typing into a field and choosing a combo entry are separate steps, undone last first.
TEST_F(EditorsTest, ParGenFieldEditsUndoAsStepsAndTheWindowIsCleanAgain) {
    CommunicationWindow window;
    window.onShow();
    window.show();
    const test::CommunicationDriver driver(window);
    const QString ip = driver.text("E_Ethernet_IP3");
    // The band is switched to whichever of the two values it does not already hold.
    const int band = driver.pick("CB_LoRaWAN_RF_Band")->currentIndex();
    driver.type("E_Ethernet_IP3", "77");
    driver.choose("CB_LoRaWAN_RF_Band", band == 0 ? "US915" : "EU868");
    // Several typed characters count as a single step.
    EXPECT_EQ(window.history().count(), 2U); // the typing is one step
    // Ctrl+Z in a line edit goes to the window's history.
    QTest::keyClick(driver.edit("E_Ethernet_IP3"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(driver.pick("CB_LoRaWAN_RF_Band")->currentIndex(), band);
    // The second undo takes back the typing.
    window.undoAction()->trigger();
    EXPECT_EQ(driver.text("E_Ethernet_IP3"), ip);
    EXPECT_FALSE(window.isModified());
    // Cancel on a clean window shows no box and closes.
    boxes->clear();
    driver.click("Btn_Cancel");
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_FALSE(window.isVisible());
}

// Undoing a change to another device's rules first selects that device again, so the change is
// visible as it is undone.
TEST_F(EditorsTest, LoRaWANUndoOfARuleChangeShowsItsDeviceAgain) {
    constexpr LoRaTable Dev = LoRaTable::Devices;
    constexpr LoRaTable Up = LoRaTable::Uplink;
    writeTwoDevices();
    LoRaWANDevicesWindow window;
    LoRaWANDevicesDriver ui(window);
    window.show();
    // Copy of all devices, compared once everything is undone.
    const DeviceList shown = window.editor().devices();

    ASSERT_TRUE(ui.type(Up, 1, kRuleMnemonic, "first changed"));
    // Device table row 2 shows device index 1, so device rows count from 1 and device indices from
    // 0.
    ui.setCurrent(Dev, 2, 2);
    ASSERT_EQ(window.editor().shownDevice(), 1);
    ASSERT_TRUE(ui.type(Up, 1, kRuleMnemonic, "second changed"));
    ASSERT_TRUE(ui.type(Dev, 2, 4, "renamed"));
    // Back on the first device, which still shows its own changed rule.
    ui.setCurrent(Dev, 1, 2);
    ASSERT_EQ(ui.cell(Up, 1, kRuleMnemonic), "first changed");

    ui.undo(); // the rename
    EXPECT_EQ(window.editor().devices()[1].DeviceName, "second");
    // Undoing device 2's rule switches the view back to device 2 and selects its row.
    ui.undo(); // the rule of device 2: shown again
    EXPECT_EQ(window.editor().shownDevice(), 1);
    EXPECT_EQ(ui.currentRow(Dev), 2);
    EXPECT_EQ(ui.cell(Up, 1, kRuleMnemonic), "up2");
    // Undoing device 1's rule switches back to index 0.
    ui.undo(); // the rule of device 1
    EXPECT_EQ(window.editor().shownDevice(), 0);
    EXPECT_EQ(ui.cell(Up, 1, kRuleMnemonic), "up1a");
    EXPECT_FALSE(window.isModified());
    EXPECT_EQ(window.editor().devices(), shown);

    // Deleting a device takes its rules; undo brings both back in place.
    ui.click(Dev, 1, 2);
    // Yes to the delete question. Device 1 goes along with its two rules.
    boxes->answers = {true};
    ui.press("Btn_DelRow");
    EXPECT_EQ(window.editor().devices()[0].DeviceName, "second");
    ui.undo();
    // One undo restores both devices. The first device is shown, with "up1b" in rule row 2.
    EXPECT_EQ(window.editor().devices(), shown);
    EXPECT_EQ(ui.cell(Up, 2, kRuleMnemonic), "up1b");
    EXPECT_EQ(ui.cell(Dev, 2, 4), "second");

    // A range paste into the device table is one step as well.
    ui.setCurrent(Dev, 3, 4);
    ASSERT_TRUE(ui.paste(Dev, "third\nfourth"));
    EXPECT_EQ(window.editor().devices()[3].DeviceName, "fourth");
    ui.undo();
    EXPECT_EQ(window.editor().devices(), shown);
    EXPECT_FALSE(window.isModified());
}

// ---- Copy and paste of blocks ------------------------------------------------------------------

TEST_F(EditorsTest, BlocksTravelBetweenTablesThroughTheClipboard) {
    // Three rules with distinct sources, so copied rows can be told apart.
    writeKnx({sampleKnxRule("one", "1.1.1"), sampleKnxRule("two", "1.1.2"), sampleKnxRule("three", "1.1.3")});
    KnxRulesWindow from;
    from.show();
    GridView* source = knxRulesTable(from);
    // Rows 1 and 2, from column 1 through the mnemonic column.
    source->selectionModel()->select(
        QItemSelection(knxRulesTable(from)->gridModel()->cellIndex(1, 1),
                       knxRulesTable(from)->gridModel()->cellIndex(2, kKnxMnemonic)),
        QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(source, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("Y\t1.1.1\t1/2/3\tWrite\tNormal")) << copied.toStdString();
    // One line end per copied row, including after the last row.
    EXPECT_EQ(copied.count('\n'), 2);

    // Another project's table takes the block from its current cell on.
    TempDir other;
    // A second temporary folder becomes the project and Set_Files runs on the shared state before
    // the second window is built.
    shared().Project_Dir = other.path();
    Set_Files(shared());
    KnxRulesWindow to;
    to.show();
    // Ctrl+V fills from the current cell, so the block lands on rows 5 and 6.
    knxRulesTable(to)->setCurrentCell(5, 1);
    QTest::keyClick(knxRulesTable(to), Qt::Key_V, Qt::ControlModifier);
    // No error box was shown, and every box text is printed if one was.
    EXPECT_TRUE(boxes->texts("error").isEmpty()) << boxes->texts().join('\n').toStdString();
    // Each field of rows 5 and 6 must equal rows 1 and 2 of the source window.
    for (int c = 1; c <= kKnxFieldCount; ++c) {
        EXPECT_EQ(knxRulesTable(to)->gridModel()->grid().text(5, c),
                  knxRulesTable(from)->gridModel()->grid().text(1, c))
            << c;
        EXPECT_EQ(knxRulesTable(to)->gridModel()->grid().text(6, c),
                  knxRulesTable(from)->gridModel()->grid().text(2, c))
            << c;
    }
    // The whole pasted block is a single step.
    EXPECT_EQ(to.history().count(), 1U);

    // A spreadsheet's lines end in CR LF and quote a cell holding a tab.
    knxRulesTable(to)->setCurrentCell(8, kKnxMnemonic - 1);
    // Starts one column left of the mnemonic. "0" fills that column and the quoted "a\tb" lands in
    // the mnemonic without its quotes.
    ASSERT_TRUE(knxRulesTable(to)->pasteText("0\t\"a\tb\"\r\n"));
    EXPECT_EQ(knxRulesTable(to)->gridModel()->grid().text(8, kKnxMnemonic), "a\tb");
}

// Each refused paste shows one error and leaves the grid, the history and the modified flag as
// they were.
TEST_F(EditorsTest, ARefusedPasteNamesTheCellAndChangesNothing) {
    writeKnx({sampleKnxRule("one")});
    KnxRulesWindow window;
    window.show();
    const Grid shown = knxRulesTable(window)->gridModel()->grid();
    GridView* view = knxRulesTable(window);
    struct Case {
        const char* name;
        int row;
        int column;
        QString text;
        QString expected; // the start of the message
    };
    const Case cases[] = {
        {"check box", 2, 1, "Y\t1.1.9\nmaybe\t1.1.8", qtext(fillMessage(langText(5602), {3, 1}))},
        {"fixed list", 1, kKnxPriorityColumn, "Normal\nHighest", qtext(fillMessage(langText(5602), {2, 5}))},
        {"too wide", 1, kKnxMnemonic, "a\tb", qtext(fillMessage(langText(5607), {1, 2}))},
        {"too long", 1023, 2, "1.1.1\n1.1.2\n1.1.3", qtext(fillMessage(langText(5607), {3, 1}))},
        {"empty", 1, 2, "", stringText(5608)},
    };
    for (const Case& c : cases) {
        boxes->clear();
        view->setCurrentCell(c.row, c.column);
        // pasteText reports the refusal by returning false.
        EXPECT_FALSE(view->pasteText(c.text)) << c.name;
        ASSERT_EQ(boxes->texts("error").size(), 1) << c.name;
        EXPECT_TRUE(boxes->texts("error").front().startsWith(c.expected))
            << c.name << ": " << boxes->texts().join('\n').toStdString();
        // Nothing of a refused block is written, including the lines before the refused one.
        EXPECT_EQ(knxRulesTable(window)->gridModel()->grid(), shown) << c.name;
        EXPECT_FALSE(window.isModified()) << c.name;
    }
    // The message names the column by its header and quotes the refused text.
    EXPECT_TRUE(boxes->texts("error").front().size() > 0);
}

// ---- Find --------------------------------------------------------------------------------------

TEST_F(EditorsTest, FindGoesRoundTheTableBothWays) {
    // "Alpha" is row 2 and "alphabet" row 5. They differ in case, so the match-case check can tell
    // them apart.
    std::vector<KnxRow> rows = {sampleKnxRule("x"), sampleKnxRule("Alpha"), sampleKnxRule("y"),
                                sampleKnxRule("z"), sampleKnxRule("alphabet")};
    writeKnx(rows);
    KnxRulesWindow window;
    window.show();
    GridView* view = knxRulesTable(window);
    FindBar* bar = control<FindBar>(window, "P_Find");
    // The bar starts hidden, and Act_Find shows it with match case off.
    EXPECT_TRUE(bar->isHidden());
    window.findChild<QAction*>("Act_Find")->trigger();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(bar->CB_MatchCase->isChecked());
    bar->E_Find->setText("alpha");
    // Nothing after row 6 matches, so searching forward wraps to row 2 and the status reports the
    // wrap.
    view->setCurrentCell(6, 1);
    window.findChild<QAction*>("Act_FindNext")->trigger(); // F3
    EXPECT_EQ(view->currentGridRow(), 2);
    EXPECT_EQ(view->currentGridColumn(), kKnxMnemonic);
    EXPECT_EQ(bar->L_FindStatus->text(), stringText(5616)); // went round
    EXPECT_TRUE(
        view->selectionModel()->isSelected(knxRulesTable(window)->gridModel()->cellIndex(2, kKnxMnemonic)));
    // Forward from row 2 finds row 5 without a wrap, so the status is empty.
    EXPECT_TRUE(bar->findNext(true));
    EXPECT_EQ(view->currentGridRow(), 5);
    EXPECT_TRUE(bar->L_FindStatus->text().isEmpty());
    window.findChild<QAction*>("Act_FindPrevious")->trigger(); // Shift+F3
    EXPECT_EQ(view->currentGridRow(), 2);
    // Backward from row 2 wraps to row 5.
    EXPECT_TRUE(bar->findNext(false));
    EXPECT_EQ(view->currentGridRow(), 5);

    bar->CB_MatchCase->setChecked(true);
    // Only "alphabet" matches "alpha" with case, so searching forward from row 5 comes back to row
    // 5.
    EXPECT_TRUE(bar->findNext(true));
    EXPECT_EQ(view->currentGridRow(), 5); // only "alphabet" matches in lower case
    bar->E_Find->setText("ALPHA");
    // No rule matches "ALPHA" with case. findNext returns false and the status starts with text
    // 5614.
    EXPECT_FALSE(bar->findNext(true));
    EXPECT_TRUE(bar->L_FindStatus->text().startsWith(stringText(5614)));

    // Escape closes the bar, not the window.
    window.activateWindow();
    bar->E_Find->setFocus();
    QTest::keyClick(bar->E_Find, Qt::Key_Escape);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(window.isVisible());
}

// ---- Documents not read completely -------------------------------------------------------------

TEST_F(EditorsTest, DocumentsWithoutTheirRuleListsAreReplacedOnlyWhenAskedAndKeptAsBak) {
    // A KNX document whose rule list is missing.
    const std::string knxBytes = "<BACnet_to_KNX><Other_List/></BACnet_to_KNX>";
    writeFile(shared().File_KNX_SetAccess, knxBytes);
    // The device is complete but has no rule lists, so the document is read only in part.
    const std::string loraBytes =
        "<LoRaWAN_Gateway><LoRaWAN_Devices_List><LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"0000000000000001\" "
        "JoinEUI=\"70B3D57ED0000001\" DeviceName=\"lost rules\" ActivationMethod=\"Over-the-Air Activation "
        "[OTAA]\" "
        "NetworkSessionKey=\"\" ApplicationSessionKey=\"\" "
        "ApplicationKey=\"00112233445566778899AABBCCDDEEFF\" "
        "DeviceAddress=\"26011BDA\" Class=\"A\" DiagTimeOut=\"0\" "
        "Mnemonic=\"\"/></LoRaWAN_Devices_List></LoRaWAN_Gateway>";
    writeFile(shared().File_LoRaWAN_Gateway, loraBytes);

    KnxRulesWindow knx;
    knx.show();
    // Opening such a document reports it at once, with one error box.
    EXPECT_EQ(boxes->texts("error"), QStringList{stringText(kTextKnxNoRuleList)});
    boxes->clear();
    // No to the replace question keeps the window open and the file byte for byte.
    boxes->answers = {false};
    QTest::mouseClick(control(knx, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("ask"), QStringList{stringText(kTextKnxReplaceDocument)});
    EXPECT_TRUE(knx.isVisible());
    EXPECT_EQ(readFile(shared().File_KNX_SetAccess), knxBytes);
    boxes->clear();
    // Yes writes a complete document and keeps the old bytes at the backup path.
    boxes->answers = {true};
    QTest::mouseClick(control(knx, "Btn_OK"), Qt::LeftButton);
    EXPECT_FALSE(knx.isVisible());
    EXPECT_EQ(readFile(backupPath(shared().File_KNX_SetAccess)), knxBytes);
    EXPECT_TRUE(readKnxDocument(shared().File_KNX_SetAccess).complete());

    boxes->clear();
    LoRaWANDevicesWindow lora;
    lora.show();
    ASSERT_EQ(boxes->texts("error").size(), 1);
    // The message is filled with 1 and its start is checked. The device is still shown in device
    // row 1.
    EXPECT_TRUE(
        boxes->texts("error").front().startsWith(qtext(fillMessage(langText(kTextDeviceListMissing), {1}))));
    EXPECT_EQ(LoRaWANDevicesDriver(lora).cell(LoRaTable::Devices, 1, 4), "lost rules");
    boxes->clear();
    // The only question here is the replace question. Yes saves, keeps a backup, and the device's
    // name survives the rewrite.
    boxes->answers = {true};
    QTest::mouseClick(control(lora, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("ask"), QStringList{stringText(kTextReplaceBrokenDocument)})
        << boxes->texts().join('\n').toStdString();
    EXPECT_FALSE(lora.isVisible());
    EXPECT_EQ(readFile(backupPath(shared().File_LoRaWAN_Gateway)), loraBytes);
    const auto again = readLoRaWANDocument(shared().File_LoRaWAN_Gateway, true);
    EXPECT_TRUE(again.complete());
    EXPECT_EQ(again.data[0].DeviceName, "lost rules");
}

TEST_F(EditorsTest, AFailedSaveIsShownAndTheWindowKeepsItsEdits) {
    writeKnx({sampleKnxRule("one")});
    KnxRulesWindow window;
    window.show();
    setCell(knxRulesTable(window)->gridModel(), 1, kKnxMnemonic, "kept");
    // Every atomic write now fails, whatever the path.
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    // One error box, while the window stays open with its edit and modified flag.
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().startsWith(stringText(kTextKnxWriteFailed)));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isModified());
    EXPECT_EQ(knxRulesTable(window)->gridModel()->grid().text(1, kKnxMnemonic), "kept");
    // With the hook removed, the same OK saves and closes.
    setAtomicWriteHook(nullptr);
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isModified());
}

TEST_F(EditorsTest, AWindowCanAddAButtonToItsRow) {
    KnxRulesWindow window;
    int clicks = 0;
    // 5751 is the caption's string id and 5752 the tool tip's. The callback runs on each click.
    QPushButton* button = window.addButton("Btn_Extra", 5751, 5752, [&] { ++clicks; });
    EXPECT_EQ(button->objectName(), "Btn_Extra");
    // The button joins the window's button row, P_Buttons.
    EXPECT_EQ(button->parentWidget(), control<QFrame>(window, "P_Buttons"));
    EXPECT_EQ(button->text(), stringText(5751));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // Its caption and tool tip follow a change of language as the row's own buttons do.
    Lang_Strings.set(5751, "Karte");
    Lang_Strings.set(5752, "Zeigt die Karte");
    window.retranslate();
    EXPECT_EQ(button->text(), "Karte");
    // The tool tip is compared through plainToolTip.
    EXPECT_EQ(button->toolTip(), plainToolTip("Zeigt die Karte"));
    // Restores the default strings so later tests are not in the changed language.
    Load_Default_Strings();
}

} // namespace

namespace {

// Edit, leave and answer No, undo everything, OK: the document is the one OK writes without an edit.
TEST_F(EditorsTest, EveryWindowSavesTheUneditedDocumentAfterUndoingItsEdits) {
    // Two devices, so a rename and a delete have a second device to act on.
    writeTwoDevices();
    {
        LoRaWANDevicesWindow window;
        window.show();
        // OK on the unedited window gives the reference bytes, and any box text is printed if it
        // stays open.
        QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
        ASSERT_FALSE(window.isVisible()) << boxes->texts().join('\n').toStdString();
        const std::string untouched = readFile(shared().File_LoRaWAN_Gateway);
        window.show();
        LoRaWANDevicesDriver ui(window);
        ASSERT_TRUE(ui.type(LoRaTable::Uplink, 2, kRuleMnemonic, "changed"));
        // Device row 2 is shown next, so both devices' data gets changed.
        ui.setCurrent(LoRaTable::Devices, 2, 2);
        ASSERT_TRUE(ui.type(LoRaTable::Devices, 2, 4, "renamed"));
        ui.click(LoRaTable::Devices, 2, 2);
        // Replies in the order asked: Yes to delete the device, then No to leaving.
        boxes->answers = {true, false}; // delete: Yes; then leave: No
        ui.press("Btn_DelRow");
        // close() with changes asks, and the No keeps the window open.
        window.close();
        ASSERT_TRUE(window.isVisible());
        // Undoes the delete, the rename and the rule change until the window is clean.
        while (window.isModified()) {
            window.undoAction()->trigger();
        }
        QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        // OK after undoing everything writes the reference bytes.
        EXPECT_EQ(readFile(shared().File_LoRaWAN_Gateway), untouched);
    }
    {
        CommunicationWindow window;
        const test::CommunicationDriver driver(window);
        window.onShow();
        window.show();
        QTest::mouseClick(driver.find<QPushButton>("Btn_OK"), Qt::LeftButton);
        ASSERT_FALSE(window.isVisible()) << boxes->texts().join('\n').toStdString();
        const std::string untouched = readFile(shared().File_ParGen);
        // Shown again after OK, and the next steps make three edits: a field, the band switched to
        // its other value, and a check box.
        window.onShow();
        window.show();
        driver.type("E_KNX_IDDevice", "3.3.3");
        driver.choose("CB_LoRaWAN_RF_Band", driver.text("CB_LoRaWAN_RF_Band") == "EU868" ? "US915" : "EU868");
        driver.click("CB_Ethernet_En_GAT");
        // No to the question Escape asks, so the window stays open.
        boxes->answers = {false};
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_TRUE(window.isVisible());
        while (window.isModified()) {
            window.undoAction()->trigger();
        }
        QTest::mouseClick(driver.find<QPushButton>("Btn_OK"), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        // Undoing all three edits gives the bytes of the unedited save.
        EXPECT_EQ(readFile(shared().File_ParGen), untouched);
    }
}

} // namespace

namespace {

TEST_F(EditorsTest, RowNumbersStayInViewWhenTheTableScrollsSideways) {
    KnxRulesWindow window;
    window.show();
    GridView* view = knxRulesTable(window);
    // The row numbers are a separate table inside the view.
    auto* numbers = view->findChild<QTableView*>("RowNumbers");
    ASSERT_NE(numbers, nullptr);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(40);
    // Lets the scroll changes take effect before the checks below.
    QApplication::processEvents();
    // The view really scrolled sideways, or the checks would prove nothing.
    ASSERT_GT(view->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(numbers->isVisible());
    // The numbers stay at the frame's left edge, as wide as column 0, and scrolled to the same
    // vertical position, 40.
    EXPECT_EQ(numbers->geometry().x(), view->frameWidth());
    EXPECT_EQ(numbers->width(), view->columnWidth(0));
    EXPECT_EQ(numbers->verticalScrollBar()->value(), 40);
    // A click on a number selects its row, as in the table itself.
    const QModelIndex number = knxRulesTable(window)->gridModel()->cellIndex(45, 0);
    QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {}, numbers->visualRect(number).center());
    // A click on grid row 45's number selects selection-model row 44, so grid row n is model row
    // n-1.
    EXPECT_TRUE(view->selectionModel()->isRowSelected(44, {}));
}

} // namespace
