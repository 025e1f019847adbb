// The undo history on its own, without windows: the table's commands pushed, undone and redone;
// groups; the clean point; merging; and what listeners hear.
#include "common/EditHistory.h"
#include "common/GridTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace fabricor;

namespace {

constexpr int kRows = 5;

// Rule rows r = 1 .. 4 hold "Y" and "r"; row 5 is blank.
std::unique_ptr<OwnedGridTable> makeTable() {
    // The table has kRows + 1 rows and 3 columns, because row 0 and column 0 sit outside the data.
    // Column 0 holds the row numbers that numberRows writes, so the data is rows 1 .. 5 in columns
    // 1 .. 2.
    auto table = std::make_unique<OwnedGridTable>(kRows + 1, 3);
    table->load([](Grid& grid) {
        grid.setCheckColumn(1, true);
        grid.numberRows();
        // The loop stops before kRows, so row 5 stays blank and column2 of a fresh table reads
        // "1,2,3,4,", with an empty last entry.
        for (int r = 1; r < kRows; ++r) {
            grid.setText(r, 1, "Y");
            grid.setText(r, 2, std::to_string(r));
        }
    });
    return table;
}

// Joins column 2 of rows 1 .. 5 with commas and keeps blanks as empty entries. A table whose row 2
// reads "x" gives "1,x,3,4,".
std::string column2(const GridTable& table) {
    std::string text;
    for (int r = 1; r <= kRows; ++r) {
        text += (r > 1 ? "," : "") + table.grid().text(r, 2);
    }
    return text;
}

// Copies the whole cell before changing its text, so the check and read-only parts stay as they
// were. The command only describes the change: push is what runs it, as the check after each push
// shows.
std::unique_ptr<EditCommand> setText(GridTable& table, int row, const std::string& text,
                                     std::string name = "Edit") {
    GridCell cell = table.grid().cell(row, 2);
    cell.text = text;
    return table.setCells(std::move(name), {{row, 2, cell}});
}

// Appends a letter to a log; the letters of one key run together (typing in one field).
class Append : public EditCommand {
public:
    // A key of 0 never merges. Commands merge only when both carry the same nonzero key.
    Append(std::string& log, char letter, int key = 0)
        : EditCommand("Type"), m_log(log), m_letters(1, letter), m_key(key) {}
    void redo() override { m_log += m_letters; }
    // Erases as many letters as this command holds. After 'a' and 'b' merge, one undo takes both
    // off the log.
    void undo() override { m_log.erase(m_log.size() - m_letters.size()); }
    bool changes() const override { return true; }
    // Takes the next command's letters into this one and returns true, so the history keeps a
    // single step. For example, key 1 'a' followed by key 1 'b' becomes one step "ab".
    bool mergeWith(const EditCommand& next) override {
        const auto* other = dynamic_cast<const Append*>(&next);
        if (m_key == 0 || other == nullptr || other->m_key != m_key) {
            return false;
        }
        m_letters += other->m_letters;
        return true;
    }

private:
    std::string& m_log;
    std::string m_letters;
    int m_key;
};

} // namespace

TEST(EditHistory, EveryCommandIsUndoneRedoneAndDropsTheRedoTailWhenPushedAfterAnUndo) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<EditCommand>(GridTable&)> make;
        const char* after;
    };
    const Case cases[] = {
        {"set cells", [](GridTable& t) { return setText(t, 2, "x"); }, "1,x,3,4,"},
        {"insert rows",
         [](GridTable& t) {
             // Rows 1 and 3 are rows of the result and start blank in column 2. The old rows 1 ..
             // 3 shift down, and "4" and the blank row fall off the end, giving ",1,,2,3".
             return t.insertRows("Insert", {1, 3}, true);
         },
         ",1,,2,3"},
        {"delete rows",
         [](GridTable& t) {
             // The old row 3 moves up to row 2, and the rows freed at the bottom are blank, giving
             // "1,3,,,".
             return t.deleteRows("Delete", {2, 4});
         },
         "1,3,,,"},
        {"edit rows",
         [](GridTable& t) {
             return t.editRows("Swap", 1, 2, [](Grid& g) { std::swap(g.cell(1, 2), g.cell(2, 2)); });
         },
         "2,1,3,4,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owned = makeTable();
        GridTable& table = *owned;
        EditHistory history;
        // push returns true when it keeps the step, and it runs the command too, since c.after is
        // already visible.
        ASSERT_TRUE(history.push(c.make(table)));
        EXPECT_EQ(column2(table), c.after);
        EXPECT_TRUE(history.canUndo());
        EXPECT_FALSE(history.canRedo());

        ASSERT_TRUE(history.undo());
        EXPECT_EQ(column2(table), "1,2,3,4,");
        EXPECT_FALSE(history.canUndo());
        // With nothing left to undo, undo reports false and changes nothing.
        EXPECT_FALSE(history.undo());

        ASSERT_TRUE(history.redo());
        EXPECT_EQ(column2(table), c.after);
        EXPECT_FALSE(history.redo());

        // Undone, then something else: what was undone can no longer come back.
        history.undo();
        // The undone step is discarded, so only "Other" remains and there is nothing to redo.
        ASSERT_TRUE(history.push(setText(table, 5, "new", "Other")));
        EXPECT_EQ(column2(table), "1,2,3,4,new");
        EXPECT_FALSE(history.canRedo());
        EXPECT_EQ(history.count(), 1U);
        EXPECT_EQ(history.undoText(), "Other");
        history.undo();
        EXPECT_EQ(column2(table), "1,2,3,4,");
    }
}

TEST(EditHistory, ACommandThatChangesNothingIsDroppedAndKeepsTheRedoTail) {
    const auto owned = makeTable();
    GridTable& table = *owned;
    EditHistory history;
    history.push(setText(table, 1, "a", "First"));
    history.undo();
    // Row 2 already holds "2", so the command has no effect. push refuses it without touching the
    // redo tail.
    EXPECT_FALSE(history.push(setText(table, 2, "2"))); // the same text again
    EXPECT_FALSE(history.push(nullptr));
    EXPECT_TRUE(history.canRedo());
    EXPECT_EQ(history.redoText(), "First");
}

TEST(EditHistory, AGroupIsOneStepUndoneInReverseOrder) {
    const auto owned = makeTable();
    GridTable& table = *owned;
    EditHistory history;
    history.beginGroup("Import");
    history.push(setText(table, 1, "a"));
    history.beginGroup("inner"); // nested: joins the outer step
    history.push(setText(table, 1, "b"));
    history.push(table.deleteRows("Delete", {3}));
    history.endGroup();
    // The open step isn't on the stack yet, so there is nothing to undo until the outer endGroup.
    EXPECT_FALSE(history.canUndo()); // not while the step is still open
    EXPECT_FALSE(history.undo());
    history.endGroup();

    // Row 1 went "a" then "b", and deleting row 3 moved "4" up to row 3.
    EXPECT_EQ(column2(table), "b,2,4,,");
    EXPECT_EQ(history.count(), 1U);
    EXPECT_EQ(history.undoText(), "Import");
    // The group's commands are undone last to first: row 3 comes back, "b" becomes "a", and "a"
    // becomes "1".
    history.undo();
    EXPECT_EQ(column2(table), "1,2,3,4,"); // "a" was only in between
    history.redo();
    EXPECT_EQ(column2(table), "b,2,4,,");
}

TEST(EditHistory, AnEmptyGroupLeavesNoStepAndDropsNothing) {
    const auto owned = makeTable();
    GridTable& table = *owned;
    EditHistory history;
    history.push(setText(table, 1, "a", "First"));
    history.undo();
    history.beginGroup("Copy");
    history.beginGroup("inner");
    history.push(setText(table, 2, "2")); // changes nothing
    history.endGroup();
    EXPECT_TRUE(history.canRedo()); // undo and redo stay usable inside an empty group
    history.endGroup();
    history.endGroup(); // one end too many is ignored
    // Only "First" is left, undone, because the empty group added no step and so didn't cut the
    // redo tail.
    EXPECT_EQ(history.count(), 1U);
    EXPECT_EQ(history.redoText(), "First");
    EXPECT_TRUE(history.isClean());
}

TEST(EditHistory, TheCleanPointFollowsUndoAndRedoAndIsLostWithItsStep) {
    const auto owned = makeTable();
    GridTable& table = *owned;
    EditHistory history;
    EXPECT_TRUE(history.isClean());
    history.push(setText(table, 1, "a"));
    history.setClean(); // saved here
    history.push(setText(table, 2, "b"));
    EXPECT_FALSE(history.isClean());
    history.undo();
    // The clean point is a place in the history, not a flag that any change clears, so undoing
    // back to it is clean again.
    EXPECT_TRUE(history.isClean());
    history.undo();
    EXPECT_FALSE(history.isClean());
    history.redo();
    EXPECT_TRUE(history.isClean());

    // An open group with a change is not clean.
    history.beginGroup("Group");
    history.push(setText(table, 3, "c"));
    EXPECT_FALSE(history.isClean());
    history.endGroup();
    // Undoing the group lands on the saved step again.
    history.undo();
    EXPECT_TRUE(history.isClean());

    // Undo before the saved step, then a new step: the saved state can't come back.
    history.undo();
    history.push(setText(table, 4, "d"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(history.isClean());
        history.undo();
    }
    EXPECT_FALSE(history.isClean());
    // clear empties both stacks and makes the empty history the clean state.
    history.clear();
    EXPECT_TRUE(history.isClean());
    EXPECT_FALSE(history.canUndo());
}

TEST(EditHistory, TypingInOneFieldIsOneStepButNeverMergesIntoTheSavedStep) {
    std::string log;
    EditHistory history;
    // 'a' and 'b' share key 1 and become one step. 'x' has key 2 and starts a second step, so the
    // count is 2.
    history.push(std::make_unique<Append>(log, 'a', 1));
    history.push(std::make_unique<Append>(log, 'b', 1));
    history.push(std::make_unique<Append>(log, 'x', 2)); // another field
    EXPECT_EQ(history.count(), 2U);
    history.setClean();
    // 'y' has the saved step's key, but merging would alter the saved state, so it becomes a third
    // step.
    history.push(std::make_unique<Append>(log, 'y', 2)); // would change the saved step
    EXPECT_EQ(history.count(), 3U);
    EXPECT_EQ(log, "abxy");
    // Only 'y' is taken off, which returns to the saved step.
    history.undo();
    EXPECT_TRUE(history.isClean());
    history.undo();
    EXPECT_EQ(log, "ab");
    // One undo removes the merged "ab" as a whole.
    history.undo();
    EXPECT_EQ(log, "");
}

TEST(EditHistory, ListenersHearEveryChangeWithTheStepAndStopWithTheirSubscription) {
    const auto owned = makeTable();
    GridTable& table = *owned;
    std::vector<std::string> heard;
    auto history = std::make_unique<EditHistory>();
    EditHistory::Subscription subscription = history->subscribe([&](const EditHistory::Change& change) {
        // Change::kind is turned into a word by its integer value, so the expected lines below
        // rely on this order of kinds.
        const char* kinds[] = {"pushed", "undone", "redone", "cleared", "clean"};
        std::string line = kinds[static_cast<int>(change.kind)];
        if (change.step != nullptr) {
            // A step reports the rows it touches. The group "Both" reports 2 .. 4, from its edits
            // of rows 2 and 4.
            line += " " + change.step->text() + " " + std::to_string(change.step->firstRow()) + ".." +
                    std::to_string(change.step->lastRow());
        }
        heard.push_back(line);
    });
    history->push(setText(table, 3, "c", "Edit"));
    history->beginGroup("Both");
    history->push(setText(table, 2, "b"));
    history->push(setText(table, 4, "d"));
    history->endGroup();
    history->undo();
    history->redo();
    history->setClean();
    history->clear();
    const std::vector<std::string> expected = {
        "pushed Edit 3..3", "pushed Both 2..4", "undone Both 2..4", "redone Both 2..4", "clean", "cleared"};
    EXPECT_EQ(heard, expected);
    const unsigned long long revision = history->revision();

    // Moving a subscription keeps its listener, so the next push is still heard.
    EditHistory::Subscription moved = std::move(subscription);
    history->push(setText(table, 1, "a"));
    EXPECT_EQ(heard.size(), expected.size() + 1);
    EXPECT_GT(history->revision(), revision);
    moved = {}; // ended: hears nothing more
    history->undo();
    EXPECT_EQ(heard.size(), expected.size() + 1);

    // A history that ends before a subscription leaves it harmless.
    EditHistory::Subscription last = history->subscribe([](const EditHistory::Change&) {});
    // The history is destroyed while "last" is still alive, and "last" ends afterwards at scope
    // exit; the test expects that to be harmless.
    history.reset();
}
