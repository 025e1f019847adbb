// The editor cores tell, the table models listen: a change made through a core alone reaches the
// view, undo and redo repaint the rows they put back, a model that is gone is never told; and every
// step a user makes in the rule windows is named from the string table, in English and in Italian.
#include "common/SharedState.h"
#include "common/Text.h"
#include "gui/Dialogs.h"
#include "gui/EditorDialog.h"
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "knx/KnxEditor.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StepNames.h"
#include "lang/StringTable.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "support/KnxRulesDriverQt.h"
#include "support/LoRaWANDevicesDriver.h"
#include "support/ScopedProject.h"
#include "support/ScriptedDialogsQt.h"
#include "support/ShippedFiles.h"

#include <QAction>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace fabricor;
using fabricor::test::KnxRulesDriver;
using fabricor::test::LoRaWANDevicesDriver;
using fabricor::test::ScopedDialogs;
using fabricor::test::ScopedProject;

namespace {

// The grid rows a dataChanged signal covered, as "first..last".
std::vector<std::string> repainted(const QSignalSpy& spy) {
    std::vector<std::string> rows;
    for (const QList<QVariant>& signal : spy) {
        const auto topLeft = signal.at(0).value<QModelIndex>();
        const auto bottomRight = signal.at(1).value<QModelIndex>();
        rows.push_back(std::to_string(GridModel::gridRow(topLeft)) + ".." +
                       std::to_string(GridModel::gridRow(bottomRight)));
    }
    return rows;
}

class EditorNotices : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Strings(); }

    KnxEditor editor;
};

} // namespace

// Nobody calls refresh(): what the core changes, the view shows, and exactly the rows changed are
// repainted, on the change, its undo and its redo.
TEST_F(EditorNotices, TheModelFollowsChangesMadeThroughTheCoreAlone) {
    GridModel model(knxTableSchema(), editor.table(), editor.history());
    const std::string all = "1.." + std::to_string(kKnxMaxRows);
    struct Case {
        const char* name;
        std::function<bool()> change;
        std::string rows; // repainted by the change, its undo and its redo
    };
    const Case cases[] = {
        {"cells of rows 5 and 7",
         [&] {
             return editor.setCells("x", {{7, kKnxSource, "1.1.7"}, {5, kKnxMnemonic, "typed"}});
         },
         "5..7"},
        {"a rule inserted before row 3", [&] { return editor.insertRows("x", {3}); },
         "3.." + std::to_string(kKnxMaxRows)},
        {"a pasted row",
         [&] {
             RowClipboard clipboard;
             clipboard.Copy_Row_Values.assign(kKnxFieldCount, "");
             clipboard.Copy_Row_Values[kKnxMnemonic - 1] = "pasted";
             return editor.pasteRow(
                        "x", 9, true, [](int) { return true; }, clipboard) == PasteResult::Pasted;
         },
         "9..9"},
    };
    // A rule below the place of the insert, so that the insert changes something.
    ASSERT_TRUE(editor.setCells("x", {{6, kKnxMnemonic, "six"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
        const std::vector<std::string> before = [&] {
            std::vector<std::string> texts;
            for (int r = 1; r <= 10; ++r) {
                texts.push_back(model.data(model.cellIndex(r, kKnxMnemonic)).toString().toStdString());
            }
            return texts;
        }();
        ASSERT_TRUE(c.change());
        ASSERT_TRUE(editor.history().undo());
        ASSERT_TRUE(editor.history().redo());
        EXPECT_EQ(repainted(spy), (std::vector<std::string>{c.rows, c.rows, c.rows}));
        // What the model shows is the core's data, row for row.
        for (int r = 1; r <= 10; ++r) {
            EXPECT_EQ(model.data(model.cellIndex(r, kKnxMnemonic)).toString().toStdString(),
                      editor.text(r, kKnxMnemonic));
        }
        ASSERT_TRUE(editor.history().undo());
        for (int r = 1; r <= 10; ++r) {
            EXPECT_EQ(model.data(model.cellIndex(r, kKnxMnemonic)).toString().toStdString(),
                      before[static_cast<std::size_t>(r - 1)]);
        }
    }

    // A document read (no step) repaints every row.
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    editor.load(std::filesystem::path("no such folder") / "KNX_SetAccess.xml");
    ASSERT_FALSE(repainted(spy).empty());
    EXPECT_EQ(repainted(spy).back(), all);
}

// A model (and its window) may go before the editor's table and history: the commands that stay on
// the history run without reaching it (the sanitizers in CI see any access to the gone model).
TEST_F(EditorNotices, AModelThatIsGoneIsNeverTold) {
    {
        GridModel model(knxTableSchema(), editor.table(), editor.history());
        ASSERT_TRUE(model.setData(model.cellIndex(2, kKnxMnemonic), QStringLiteral("typed")));
    }
    ASSERT_TRUE(editor.history().undo());
    EXPECT_EQ(editor.text(2, kKnxMnemonic), "");
    ASSERT_TRUE(editor.history().redo());
    EXPECT_EQ(editor.text(2, kKnxMnemonic), "typed");
    editor.clear(); // a reset, told to nobody
    EXPECT_EQ(editor.text(2, kKnxMnemonic), "");

    // A second model on the same table is told as the first one was.
    GridModel model(knxTableSchema(), editor.table(), editor.history());
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(editor.setCells("x", {{4, kKnxMnemonic, "four"}}));
    EXPECT_EQ(repainted(spy), std::vector<std::string>{"4..4"});
}

namespace {

// One thing a user does in a rule window, and the string-table entry its step is named after.
struct UserStep {
    const char* name;
    std::function<void()> act;
    int stepText;
};

// Each step in both languages: the Undo action names it ("Undo Paste", "Annulla Incolla"), and
// undoing it brings the window back to its clean point.
void expectNamedSteps(EditorDialog& window, const std::vector<UserStep>& steps) {
    for (const bool italian : {false, true}) {
        SCOPED_TRACE(italian ? "Italian" : "English");
        Load_Default_Strings();
        if (italian) {
            Load_Language_File(fabricor::test::shippedLanguageFile("Italiano.lng"));
        }
        for (const UserStep& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            const std::string name = langText(step.stepText);
            ASSERT_FALSE(trim(name).empty());
            EXPECT_EQ(window.history().undoText(), name);
            EXPECT_EQ(window.undoAction()->text(), qtext(fillWords(langText(kTextUndoStep), {name})));
            EXPECT_NE(window.undoAction()->text(), qtext(langText(kTextUndoNothing)));
            while (window.history().canUndo()) {
                window.undoAction()->trigger();
            }
            EXPECT_FALSE(window.isModified());
        }
    }
    Load_Default_Strings();
}

} // namespace

TEST(EditorStepNames, EveryStepOfTheKnxWindowIsNamedInBothLanguages) {
    ScopedProject project;
    ScopedDialogs boxes;
    KnxRulesWindow window;
    KnxRulesDriver rules(window);
    window.show();
    constexpr int kTextDeleteRow = 5304;
    constexpr int kTextInsertRow = 5305;
    constexpr int kTextPasteRow = 5307;
    const std::vector<UserStep> steps = {
        {"typing into a cell", [&] { rules.typeCell(1, kKnxMnemonic, QStringLiteral("Hall")); },
         kTextStepEditCell},
        {"a pasted block",
         [&] {
             rules.setCurrent(2, kKnxMnemonic);
             rules.paste(QStringLiteral("Pasted"));
         },
         kTextStepPaste},
        {"the Delete key",
         [&] {
             rules.typeCell(3, kKnxMnemonic, QStringLiteral("gone"));
             rules.setCurrent(3, kKnxMnemonic);
             rules.key(Qt::Key_Delete);
         },
         kTextStepDelete},
        {"Insert Row",
         [&] {
             // An insert among blank rules only would change nothing.
             rules.typeCell(1, kKnxMnemonic, QStringLiteral("moved down"));
             rules.setCurrent(1, kKnxMnemonic);
             rules.press("Btn_InsRow");
         },
         kTextInsertRow},
        {"Delete Row",
         [&] {
             rules.typeCell(1, kKnxMnemonic, QStringLiteral("gone"));
             rules.setCurrent(1, kKnxMnemonic);
             rules.press("Btn_DelRow");
         },
         kTextDeleteRow},
        {"Paste Row",
         [&] {
             rules.typeCell(1, kKnxMnemonic, QStringLiteral("copied"));
             rules.setCurrent(1, kKnxMnemonic);
             rules.press("Btn_CopyRow");
             rules.setCurrent(4, kKnxMnemonic);
             rules.press("Btn_PasteRow");
         },
         kTextPasteRow},
    };
    expectNamedSteps(window, steps);
}

TEST(EditorStepNames, EveryStepOfTheLoRaWANWindowIsNamedInBothLanguages) {
    ScopedProject project;
    ScopedDialogs boxes;
    LoRaWANDevicesWindow window;
    LoRaWANDevicesDriver devices(window);
    window.show();
    constexpr auto kDevices = LoRaTable::Devices;
    constexpr int kNameColumn = 4;
    constexpr int kTextDeleteRow = 5404;
    constexpr int kTextInsertRow = 5405;
    constexpr int kTextPasteRow = 5407;
    const std::vector<UserStep> steps = {
        {"typing into a cell", [&] { devices.type(kDevices, 1, kNameColumn, QStringLiteral("dev")); },
         kTextStepEditCell},
        {"a pasted block",
         [&] {
             devices.setCurrent(kDevices, 2, kNameColumn);
             devices.paste(kDevices, QStringLiteral("pasted"));
         },
         kTextStepPaste},
        {"the Delete key",
         [&] {
             devices.type(kDevices, 3, kNameColumn, QStringLiteral("gone"));
             devices.setCurrent(kDevices, 3, kNameColumn);
             devices.key(kDevices, Qt::Key_Delete);
         },
         kTextStepDelete},
        {"Insert Row",
         [&] {
             devices.type(kDevices, 1, kNameColumn, QStringLiteral("moved down"));
             devices.setCurrent(kDevices, 1, kNameColumn);
             devices.press("Btn_InsRow");
         },
         kTextInsertRow},
        {"Delete Row",
         [&] {
             devices.type(kDevices, 1, kNameColumn, QStringLiteral("gone"));
             devices.setCurrent(kDevices, 1, kNameColumn);
             devices.press("Btn_DelRow");
         },
         kTextDeleteRow},
        {"Paste Row",
         [&] {
             devices.type(kDevices, 1, kNameColumn, QStringLiteral("copied"));
             devices.setCurrent(kDevices, 1, kNameColumn);
             devices.press("Btn_CopyRow");
             devices.setCurrent(kDevices, 4, kNameColumn);
             devices.press("Btn_PasteRow");
         },
         kTextPasteRow},
    };
    expectNamedSteps(window, steps);
}

// Paste Row is one step in both windows, and the table shows the pasted row without a refresh.
TEST(EditorStepNames, PasteRowIsOneStepInBothWindows) {
    ScopedProject project;
    ScopedDialogs boxes;
    {
        KnxRulesWindow window;
        KnxRulesDriver rules(window);
        window.show();
        rules.typeCell(1, kKnxMnemonic, QStringLiteral("copied"));
        rules.setCurrent(1, kKnxMnemonic);
        rules.press("Btn_CopyRow");
        rules.setCurrent(6, kKnxMnemonic);
        const std::size_t steps = window.history().count();
        rules.press("Btn_PasteRow");
        EXPECT_EQ(window.history().count(), steps + 1);
        EXPECT_EQ(rules.rowTexts(6), rules.rowTexts(1));
        rules.undo();
        EXPECT_EQ(rules.mnemonic(6), "");
    }
    {
        LoRaWANDevicesWindow window;
        LoRaWANDevicesDriver devices(window);
        window.show();
        devices.type(LoRaTable::Devices, 1, 4, QStringLiteral("copied"));
        devices.setCurrent(LoRaTable::Devices, 1, 4);
        devices.press("Btn_CopyRow");
        devices.setCurrent(LoRaTable::Devices, 6, 4);
        const std::size_t steps = window.history().count();
        devices.press("Btn_PasteRow");
        EXPECT_EQ(window.history().count(), steps + 1);
        EXPECT_EQ(devices.cell(LoRaTable::Devices, 6, 4), "copied");
        devices.undo();
        EXPECT_EQ(devices.cell(LoRaTable::Devices, 6, 4), "");
    }
}
