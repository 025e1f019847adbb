// The KNX editor core owns the rules: every change is a command it runs and records on its history,
// taken back exactly, and what OK writes after a change and its undo is what it wrote before.
#include "knx/KnxEditor.h"
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fabricor;
using fabricor::test::readFile;
using fabricor::test::TempDir;

namespace {

// Same rule shape as in the document tests, with the position also taken as a parameter.
KnxRow rule(std::string source, std::string position, std::string mnemonic) {
    KnxRow row;
    row.fields = {"Y", source, "1/2/3", "Write", "Normal", "None", "1,5", "N", "N",
                  "N", "Y",    "N",     "",      position, "No",   "2",   "0", mnemonic};
    return row;
}

// Each test starts from three rules at positions 10, 20 and 30, written to disk and then loaded. A
// read that is not complete stops the test in SetUp.
class KnxEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Strings();
        ASSERT_TRUE(writeKnxDocument(document, std::vector<KnxRow>{rule("1.1.1", "10", "first"),
                                                                   rule("1.1.2", "20", "second"),
                                                                   rule("1.1.3", "30", "third")}));
        editor.load(document);
        ASSERT_TRUE(editor.readCompletely());
    }

    // What OK writes now.
    std::string saved() {
        // Every call must reach Saved, so each state a test saves must pass validation; the bytes
        // on disk are then returned for comparison.
        EXPECT_EQ(editor.confirm(document, ',', kKnxDataBytes).step, SavePolicy::Step::Saved);
        return readFile(document);
    }

    // Rows are numbered from 1 when read through editor.text.
    std::vector<std::string> mnemonics(int rows) const {
        std::vector<std::string> texts;
        for (int r = 1; r <= rows; ++r) {
            texts.push_back(editor.text(r, kKnxMnemonic));
        }
        return texts;
    }

    TempDir dir;
    std::filesystem::path document = dir / "KNX_SetAccess.xml";
    KnxEditor editor;
};

} // namespace

TEST_F(KnxEditorTest, EveryCommandIsUndoneToTheSameFileBytes) {
    // Row 2 gets an imported rule. Row 5000 lies beyond the table, and the expected texts show
    // that only row 2 of rows 1..4 changes.
    const std::pair<int, KnxRow> imported[] = {{2, rule("1.1.9", "40", "imported")},
                                               {5000, rule("1.1.8", "50", "x")}};
    struct Case {
        const char* name;
        std::function<bool()> run;
        std::vector<std::string> mnemonicsAfter; // rows 1 .. 4
    };
    const std::vector<Case> cases = {
        {"cells",
         [&] {
             // Each change is a (row, column, text) triple.
             return editor.setCells("edit", {{1, kKnxMnemonic, "typed"}, {3, kKnxSource, "1.1.7"}});
         },
         {"typed", "second", "third", ""}},
        {"import",
         [&] { return editor.applyImport("import", imported); },
         {"first", "imported", "third", ""}},
        {"insert rows",
         [&] {
             // Positions count in the table as it grows: inserting at 1 moves first to row 2, then
             // inserting at 3 moves second to row 4, giving "", first, "", second.
             return editor.insertRows("insert", {1, 3});
         },
         {"", "first", "", "second"}},
        {"delete rows apart",
         [&] {
             // Deleting rows 1 and 3 leaves second alone at row 1, with the rows below closing up.
             return editor.deleteRows("delete", {1, 3});
         },
         {"second", "", "", ""}},
    };
    // The bytes from before any command, which every undo must restore.
    const std::string original = saved();
    const std::vector<KnxRow> rules = editor.rules();
    EditHistory& history = editor.history();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.run());
        EXPECT_EQ(mnemonics(4), c.mnemonicsAfter);
        const std::vector<KnxRow> done = editor.rules();
        const std::string changed = saved();
        // Proves the command changed something, so the undo that follows is actually exercised.
        EXPECT_NE(done, rules);
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(editor.rules(), rules);
        EXPECT_EQ(saved(), original);
        ASSERT_TRUE(history.redo());
        EXPECT_EQ(editor.rules(), done);
        EXPECT_EQ(saved(), changed);
        // A final undo so that the next case starts from the original rules.
        ASSERT_TRUE(history.undo());
    }
    EXPECT_EQ(saved(), original);
}

TEST_F(KnxEditorTest, OneUserActionIsOneStepOfItsHistoryAndUndoGivesBackTheSavedBytes) {
    const std::string original = saved();
    EditHistory& history = editor.history();
    // Marks this state as saved, so isClean tells whether undo has returned to it.
    history.setClean();
    // An import that also fixes a cell: the user made one action.
    const std::pair<int, KnxRow> imported[] = {{2, rule("1.1.9", "40", "imported")}};
    // Three commands inside one group form a single history step, named after the group rather
    // than after any command in it.
    history.beginGroup("Import");
    editor.applyImport("import", imported);
    editor.setCells("fix", {{2, kKnxSource, "1.1.10"}});
    editor.insertRows("insert", {1});
    history.endGroup();
    EXPECT_EQ(history.count(), 1U);
    EXPECT_EQ(history.undoText(), "Import");
    // Import puts imported in row 2, fix sets its source, then inserting at 1 shifts both down,
    // leaving the fixed source in row 3.
    EXPECT_EQ(mnemonics(3), (std::vector<std::string>{"", "first", "imported"}));
    EXPECT_EQ(editor.text(3, kKnxSource), "1.1.10");
    const std::string changed = saved();
    EXPECT_FALSE(history.isClean());

    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(history.isClean());
    EXPECT_EQ(saved(), original);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(saved(), changed);
}

TEST_F(KnxEditorTest, AnInsertedRuleStartsEnabledAndTheLastRuleDropsOff) {
    // The last row is filled so that the insert at 2 pushes it out of the fixed table. Undo brings
    // it back, so the command must keep the rule it dropped.
    ASSERT_TRUE(editor.setCells("edit", {{kKnxMaxRows, kKnxMnemonic, "last"}}));
    ASSERT_TRUE(editor.insertRows("insert", {2}));
    EXPECT_EQ(editor.text(2, kKnxEnable), "Y");
    EXPECT_EQ(editor.text(kKnxMaxRows, kKnxMnemonic), "");
    editor.history().undo();
    EXPECT_EQ(editor.text(kKnxMaxRows, kKnxMnemonic), "last");
}

TEST_F(KnxEditorTest, PasteRowAsksBeforeOverwritingARuleInUse) {
    RowClipboard clipboard;
    Copy_Grid_Row(editor.table().grid(), 1, clipboard);
    int asked = 0;
    // answer(yes) builds the question callback: it checks the text shown, counts the question and
    // returns yes.
    const auto answer = [&asked](bool yes) {
        return [&asked, yes](int text) {
            EXPECT_EQ(text, kTextOverwriteRow);
            ++asked;
            return yes;
        };
    };

    EditHistory& history = editor.history();
    EXPECT_EQ(editor.pasteRow("paste", 2, true, answer(false), clipboard), PasteResult::Declined);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(editor.text(2, kKnxMnemonic), "second") << "asking changes nothing";
    EXPECT_FALSE(history.canUndo()) << "a declined paste leaves no step";

    // With false the result is NoCopy and no question is asked: asked reaches only 2 by the end of
    // the test.
    EXPECT_EQ(editor.pasteRow("paste", 2, false, answer(true), clipboard), PasteResult::NoCopy);
    EXPECT_FALSE(history.canUndo());

    ASSERT_EQ(editor.pasteRow("paste", 2, true, answer(true), clipboard), PasteResult::Pasted);
    // After the paste, row 2 equals row 1, the copied row.
    EXPECT_EQ(editor.rules()[1], editor.rules()[0]);
    EXPECT_EQ(history.count(), 1U);
    EXPECT_EQ(history.undoText(), "paste");
    history.undo();
    EXPECT_EQ(editor.text(2, kKnxMnemonic), "second");

    // Row 9 is empty, since only three rules were loaded.
    EXPECT_EQ(editor.pasteRow("paste", 9, true, answer(false), clipboard), PasteResult::Pasted)
        << "a row not in use is pasted without a question";
    EXPECT_EQ(asked, 2);
}

TEST_F(KnxEditorTest, LoadingAgainStartsFromTheDocument) {
    // Row 900 is edited too, to show that a reload also resets rows far below the loaded ones. The
    // reload drops all steps, leaving no undo and a clean history.
    editor.setCells("edit", {{1, kKnxMnemonic, "typed"}, {900, kKnxMnemonic, "far"}});
    editor.load(document);
    EXPECT_FALSE(editor.history().canUndo()) << "the steps belonged to the rules read before";
    EXPECT_TRUE(editor.history().isClean());
    EXPECT_EQ(mnemonics(4), (std::vector<std::string>{"first", "second", "third", ""}));
    EXPECT_EQ(editor.text(900, kKnxMnemonic), "");
    // An empty row comes back with only its Enable cell set to Y.
    EXPECT_EQ(editor.text(900, kKnxEnable), "Y");
}
