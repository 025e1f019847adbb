// The commands of an editor's table: each one, run, taken back and run again, on a small rule
// table whose rows all differ, so that a row put back in the wrong place shows.
#include "common/GridTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace fabricor;

namespace {

// The table adds row 0 and column 0, the row-number column, around these data rows and columns, so
// it is 7 by 4.
constexpr int kRows = 6; // data rows
constexpr int kColumns = 3;

// Row r holds "Y" (or "N" in the even rows) and the texts "r.2", "r.3"; row 6 is blank.
std::unique_ptr<OwnedGridTable> makeTable() {
    auto table = std::make_unique<OwnedGridTable>(kRows + 1, kColumns + 1);
    table->load([](Grid& grid) {
        grid.setCheckColumn(1, true);
        grid.numberRows();
        // Row 6 is left blank, and the even rows hold "N", so every row differs from its
        // neighbours.
        for (int r = 1; r < kRows; ++r) {
            grid.setText(r, 1, r % 2 == 0 ? "N" : "Y");
            for (int c = 2; c <= kColumns; ++c) {
                grid.setText(r, c, std::to_string(r) + "." + std::to_string(c));
            }
        }
    });
    return table;
}

// Column 0 is left out, so a blank row reads "||".
std::string rowText(const Grid& grid, int row) {
    std::string text;
    for (int c = 1; c <= kColumns; ++c) {
        text += (c > 1 ? "|" : "") + grid.text(row, c);
    }
    return text;
}

std::vector<std::string> rowsOf(const Grid& grid) {
    std::vector<std::string> rows;
    for (int r = 1; r <= grid.lastRow(); ++r) {
        rows.push_back(rowText(grid, r));
    }
    return rows;
}

GridCell text(std::string value) {
    GridCell cell;
    cell.text = std::move(value);
    return cell;
}

struct CommandCase {
    const char* name;
    std::function<std::unique_ptr<EditCommand>(GridTable&)> make;
    std::vector<std::string> after; // rows 1 .. 6 after the command ran
};

} // namespace

TEST(GridTableCommands, RedoUndoAndRedoAfterUndo) {
    const std::vector<CommandCase> cases = {
        {"cells apart, in several rows",
         [](GridTable& t) {
             // The cells come in any row order. Row 6 gets only its check column, "Y".
             return t.setCells("edit", {{5, 3, text("x")}, {1, 2, text("a")}, {6, 1, text("Y")}});
         },
         {"Y|a|1.3", "N|2.2|2.3", "Y|3.2|3.3", "N|4.2|4.3", "Y|5.2|x", "Y||"}},
        {"the same cell twice: the last content wins",
         [](GridTable& t) {
             return t.setCells("edit", {{2, 2, text("first")}, {2, 2, text("second")}});
         },
         {"Y|1.2|1.3", "N|second|2.3", "Y|3.2|3.3", "N|4.2|4.3", "Y|5.2|5.3", "||"}},
        {"whole rows (an import)",
         [](GridTable& t) {
             // Row 99 lies outside the table and is skipped. Row 4 takes the given texts whole.
             return t.setRowTexts("import", {{4, {"N", "i", "j"}}, {99, {"N", "out", "side"}}});
         },
         {"Y|1.2|1.3", "N|2.2|2.3", "Y|3.2|3.3", "N|i|j", "Y|5.2|5.3", "||"}},
        {"delete rows apart, the first among them",
         [](GridTable& t) {
             // The row numbers name rows before the delete, whatever their order. Rows 3 and 5
             // survive, moved up, and blanks fill the rest.
             return t.deleteRows("delete", {4, 1, 2});
         },
         {"Y|3.2|3.3", "Y|5.2|5.3", "||", "||", "||", "||"}},
        {"delete the last row and one outside",
         [](GridTable& t) {
             // Rows 0 and 7 are outside and ignored. Deleting row 5 leaves rows 5 and 6 blank.
             return t.deleteRows("delete", {5, 0, 7});
         },
         {"Y|1.2|1.3", "N|2.2|2.3", "Y|3.2|3.3", "N|4.2|4.3", "||", "||"}},
        {"insert before rows apart (rows of the result), the last rows drop off",
         [](GridTable& t) {
             // New rows land at 2 and 4 of the result and start with "Y". The old rows 5 and 6
             // drop off the end.
             return t.insertRows("insert", {4, 2}, true);
         },
         {"Y|1.2|1.3", "Y||", "N|2.2|2.3", "Y||", "Y|3.2|3.3", "N|4.2|4.3"}},
        {"insert a blank row before the last rule",
         [](GridTable& t) { return t.insertRows("insert", {5}, false); },
         {"Y|1.2|1.3", "N|2.2|2.3", "Y|3.2|3.3", "N|4.2|4.3", "||", "Y|5.2|5.3"}},
        {"a change made by a function",
         [](GridTable& t) {
             // The expected rows show row 3 taking row 2's content while row 2 keeps its own until
             // its text is set.
             return t.editRows("edit", 2, 3, [](Grid& g) {
                 g.moveRow(2, 3);
                 g.setText(2, 2, "moved away");
             });
         },
         {"Y|1.2|1.3", "N|moved away|2.3", "N|2.2|2.3", "N|4.2|4.3", "Y|5.2|5.3", "||"}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owned = makeTable();
        GridTable& table = *owned;
        // The grid is copied before and after the command, so undo can be compared cell by cell,
        // marks included.
        const Grid before = table.grid();
        auto command = c.make(table);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(table.grid(), before) << "making a command changes nothing";
        command->redo();
        const Grid done = table.grid();
        EXPECT_EQ(rowsOf(done), c.after);
        // Column 0 still numbers the rows in order after any command.
        EXPECT_EQ(done.text(4, 0), "4") << "row numbers stay";
        command->undo();
        EXPECT_EQ(table.grid(), before) << "undo puts back every cell, marks included";
        // A second redo and undo must give the same grids, so the command works again after being
        // undone.
        command->redo();
        EXPECT_EQ(table.grid(), done);
        command->undo();
        EXPECT_EQ(table.grid(), before);
    }
}

TEST(GridTableCommands, ReadOnlyMarksAndCheckStatesComeBackWithTheirRows) {
    OwnedGridTable table(5, 3);
    table.load([](Grid& grid) {
        grid.cell(2, 1).check = true;
        // The cell is set as text "kept", no check state, and read-only.
        grid.cell(2, 2) = {"kept", std::nullopt, true};
        grid.cell(3, 2).text = "below";
    });
    const Grid before = table.grid();
    // Deleting rows 1 and 2 moves row 3's "below" up to row 1. Undo must restore the deleted row's
    // check and read-only mark.
    auto command = table.deleteRows("delete", {1, 2});
    command->redo();
    EXPECT_EQ(table.grid().text(1, 2), "below");
    command->undo();
    EXPECT_EQ(table.grid(), before);
}

TEST(GridTableCommands, ACommandThatChangesNothingSaysSo) {
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<EditCommand>(GridTable&)>>> cases =
        {
            {"cells given their own content",
             [](GridTable& t) {
                 return t.setCells("e", {{1, 2, text("1.2")}});
             }},
            {"cells outside the table or in the number column",
             [](GridTable& t) {
                 // Row 0, row 9 and column 0 all lie outside the editable cells, so nothing
                 // changes.
                 return t.setCells("e", {{0, 2, text("x")}, {9, 1, text("x")}, {2, 0, text("x")}});
             }},
            {"the blank last row deleted", [](GridTable& t) { return t.deleteRows("d", {6}); }},
            {"no rows", [](GridTable& t) { return t.deleteRows("d", {}); }},
            {"a blank row inserted into blank rows",
             [](GridTable& t) { return t.insertRows("i", {6}, false); }},
            {"a function that changes nothing",
             [](GridTable& t) { return t.editRows("e", 1, -1, [](Grid&) {}); }},
        };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        const auto owned = makeTable();
        GridTable& table = *owned;
        // changes() is asked without running the command.
        EXPECT_FALSE(make(table)->changes());
    }
    const auto owned = makeTable();
    GridTable& table = *owned;
    // A row inserted enabled gets "Y" where the blank row was, so it counts as a change. Deleting
    // row 5 moves the blank row up over it.
    EXPECT_TRUE(table.insertRows("i", {6}, true)->changes()) << "the new row starts enabled";
    EXPECT_TRUE(table.deleteRows("d", {5})->changes());
}
