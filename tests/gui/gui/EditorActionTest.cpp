// EditorDialog::onAction, the one way in for a user action: an open cell editor goes in first (as
// its own step), the handler runs guarded, and what it changes is one step of the history.
#include "common/SharedState.h"
#include "gui/EditorDialog.h"
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "knx/KnxRules.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/SharedTexts.h"
#include "lang/StringTable.h"
#include "support/KnxRulesDriverQt.h"
#include "support/ScopedProject.h"
#include "support/ScriptedDialogsQt.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace fabricor;
using fabricor::test::KnxRulesDriver;
using fabricor::test::ScopedDialogs;
using fabricor::test::ScopedProject;

namespace {

// The probe window's one change: its value from `before` to `after` (a step even when they are equal).
class SetValue : public EditCommand {
public:
    SetValue(int& value, int before, int after)
        : EditCommand("set"), m_value(value), m_before(before), m_after(after) {}
    void redo() override { m_value = m_after; }
    void undo() override { m_value = m_before; }
    bool changes() const override { return true; }

private:
    int& m_value;
    int m_before;
    int m_after;
};

// A window whose data is one number; `pending` plays a cell editor still open.
class NumberWindow : public EditorDialog {
public:
    int value = 0;
    std::optional<int> pending;

    void set(int next) { record(std::make_unique<SetValue>(value, value, next)); } // recording runs it

protected:
    bool commitPendingEdits() override {
        if (pending) {
            set(*pending);
            pending.reset();
        }
        return true;
    }
};

// Free string-table entries this test uses as the names of its actions' steps.
constexpr int kTextTwice = 5560;
constexpr int kTextFour = 5561;

class EditorAction : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Strings();
        Lang_Strings.set(kTextTwice, "Twice");
        Lang_Strings.set(kTextFour, "Four");
    }
    void TearDown() override { Load_Default_Strings(); }
    ScopedDialogs boxes;
    NumberWindow window;
    QPushButton button{QStringLiteral("Twice"), &window};
};

TEST_F(EditorAction, EveryChangeOfOneActionIsOneStepNamedByItsTrigger) {
    window.onAction(&button, kTextTwice, [&] {
        window.set(1);
        window.set(2);
        window.runAction(QStringLiteral("inner"), [&] { window.set(3); }); // joins the outer step
    });
    button.click();
    EXPECT_EQ(window.value, 3);
    EXPECT_EQ(window.history().count(), 1U);
    EXPECT_EQ(window.undoAction()->text(), QStringLiteral("Undo Twice"));
    window.undoAction()->trigger();
    EXPECT_EQ(window.value, 0);
    EXPECT_FALSE(window.isModified());
    EXPECT_EQ(window.undoAction()->text(), QStringLiteral("Undo")) << "nothing left to undo";
    EXPECT_EQ(window.redoAction()->text(), QStringLiteral("Redo Twice"));
    window.redoAction()->trigger();
    EXPECT_EQ(window.value, 3);

    // The same for an action of a menu or shortcut.
    QAction action(QStringLiteral("Four"), &window);
    window.onAction(&action, kTextFour, [&] { window.set(4); });
    action.trigger();
    EXPECT_EQ(window.history().count(), 2U);
    EXPECT_EQ(window.undoAction()->text(), QStringLiteral("Undo Four"));
}

TEST_F(EditorAction, AnActionThatChangesNothingLeavesTheHistoryAsItWas) {
    window.set(7);
    window.undoAction()->trigger(); // something to redo
    window.onAction(&button, kTextTwice, [] {});
    button.click();
    EXPECT_EQ(window.history().count(), 1U);
    EXPECT_TRUE(window.history().canRedo());
    EXPECT_FALSE(window.isModified());
}

// The window is the view of the history it is given: the undo and redo actions are enabled and
// named after the steps, and the window is modified while the history is away from its clean point.
TEST_F(EditorAction, TheActionsFollowTheEditorsHistory) {
    EditHistory editorHistory;
    window.setHistory(editorHistory);
    EXPECT_FALSE(window.undoAction()->isEnabled());
    EXPECT_FALSE(window.redoAction()->isEnabled());
    window.onAction(&button, kTextTwice, [&] { window.set(5); });
    button.click();
    EXPECT_EQ(editorHistory.count(), 1U) << "the step went onto the editor's history";
    EXPECT_TRUE(window.undoAction()->isEnabled());
    EXPECT_EQ(window.undoAction()->text(), QStringLiteral("Undo Twice"));
    EXPECT_TRUE(window.isModified());

    // Changes made on the history directly (an editor's own undo) reach the actions too.
    editorHistory.undo();
    EXPECT_EQ(window.value, 0);
    EXPECT_FALSE(window.undoAction()->isEnabled());
    EXPECT_TRUE(window.redoAction()->isEnabled());
    EXPECT_EQ(window.redoAction()->text(), QStringLiteral("Redo Twice"));
    EXPECT_FALSE(window.isModified());
    window.redoAction()->trigger();
    EXPECT_EQ(window.value, 5);
    EXPECT_TRUE(window.isModified());
}

// An editor's history may outlive the window and the table model that recorded on it.
TEST(EditorActionHistory, AHistoryOutlivesTheModelThatRecordedOnIt) {
    OwnedGridTable table(3, 2);
    EditHistory history;
    {
        GridSchema schema;
        GridColumn number;
        number.editor = CellEditor::RowNumber;
        schema.columns = {number, GridColumn{}};
        GridModel model(schema, table, history);
        ASSERT_TRUE(model.setData(model.cellIndex(1, 1), QStringLiteral("typed")));
        EXPECT_EQ(table.grid().text(1, 1), "typed");
    }
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(table.grid().text(1, 1), "");
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(table.grid().text(1, 1), "typed");
}

TEST_F(EditorAction, AFailureBecomesAnErrorBoxAndTheWindowStaysUsable) {
    const struct {
        const char* name;
        std::function<void()> fail;
        QString shown;
    } cases[] = {
        {"std::exception", [] { throw std::runtime_error("The disk is gone"); },
         QStringLiteral("The disk is gone")},
        {"anything else", [] { throw 42; }, qtext(langText(kTextUnexpectedError))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NumberWindow w;
        QPushButton failing(&w);
        QPushButton working(&w);
        w.onAction(&failing, kTextTwice, [&] {
            w.set(1); // what was done before the failure stays one step of its own
            c.fail();
        });
        w.onAction(&working, kTextFour, [&] { w.set(2); });
        boxes->clear();
        failing.click();
        EXPECT_EQ(boxes->texts("error"), QStringList{c.shown});
        working.click();
        EXPECT_EQ(w.value, 2);
        EXPECT_EQ(w.history().count(), 2U);
        w.undoAction()->trigger();
        EXPECT_EQ(w.value, 1);
    }
}

TEST_F(EditorAction, AnOpenEditorGoesInFirstAsItsOwnStep) {
    int seen = -1;
    window.onAction(&button, kTextTwice, [&] {
        seen = window.value;
        window.set(window.value + 1);
    });
    window.pending = 10;
    button.click();
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(window.value, 11);
    EXPECT_EQ(window.history().count(), 2U);
    window.undoAction()->trigger();
    EXPECT_EQ(window.value, 10);
}

// The rule windows' buttons are actions: text typed into a cell and not yet confirmed is in the table
// before Insert Row runs, and undo takes back the insert, then the typing.
TEST(EditorActionInAWindow, TheRowButtonsCommitTheOpenCellAndAreOneStep) {
    ScopedProject project;
    ScopedDialogs boxes;
    KnxRulesWindow window;
    KnxRulesDriver rules(window);
    window.show();
    ASSERT_NE(rules.typeIntoOpenEditor(1, kKnxMnemonic, QStringLiteral("Hall")), nullptr);

    rules.press("Btn_InsRow");
    EXPECT_EQ(rules.mnemonic(2), "Hall"); // typed into row 1, moved down by the insert
    EXPECT_EQ(rules.mnemonic(1), "");
    rules.undo();
    EXPECT_EQ(rules.mnemonic(1), "Hall");
    rules.undo();
    EXPECT_EQ(rules.mnemonic(1), "");
    EXPECT_FALSE(window.isModified());
}

} // namespace
