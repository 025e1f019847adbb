#include "common/Grid.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace fabricor;

namespace {

// A rule table of 5 data rows and 3 data columns; column 1 is a "Y"/"N" check column.
// Each used row holds "Y", "r<row>a", "r<row>b".
Grid ruleTable(int usedRows = 5) {
    Grid grid(6, 4);
    grid.setCheckColumn(1, true);
    grid.numberRows();
    for (int r = 1; r <= usedRows; ++r) {
        grid.setText(r, 1, "Y");
        grid.setText(r, 2, "r" + std::to_string(r) + "a");
        grid.setText(r, 3, "r" + std::to_string(r) + "b");
    }
    return grid;
}

std::vector<std::string> rowTexts(const Grid& grid, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < grid.columnCount(); ++c) {
        out.push_back(grid.text(row, c));
    }
    return out;
}

struct AskRecorder {
    std::vector<int> asked;
    bool answer = true;
    AskQuestion fn() {
        return [this](int text) {
            asked.push_back(text);
            return answer;
        };
    }
};

} // namespace

TEST(GridRows, DeleteMovesFollowingRowsUpAndEmptiesTheLastRow) {
    Grid grid = ruleTable();
    Delete_Grid_Row(grid, 3);
    EXPECT_EQ(rowTexts(grid, 2), (std::vector<std::string>{"2", "Y", "r2a", "r2b"}));
    EXPECT_EQ(rowTexts(grid, 3), (std::vector<std::string>{"3", "Y", "r4a", "r4b"}));
    EXPECT_EQ(rowTexts(grid, 4), (std::vector<std::string>{"4", "Y", "r5a", "r5b"}));
    // The last row is empty in every data column, the Enable column too; its number stays.
    EXPECT_EQ(rowTexts(grid, 5), (std::vector<std::string>{"5", "", "", ""}));
    EXPECT_EQ(grid.rowCount(), 6);
}

TEST(GridRows, InsertMovesRowsDownDropsTheLastRowAndStartsEnabled) {
    Grid grid = ruleTable();
    Insert_Grid_Row(grid, 3, true);
    EXPECT_EQ(rowTexts(grid, 2), (std::vector<std::string>{"2", "Y", "r2a", "r2b"}));
    EXPECT_EQ(rowTexts(grid, 3), (std::vector<std::string>{"3", "Y", "", ""}));
    EXPECT_EQ(rowTexts(grid, 4), (std::vector<std::string>{"4", "Y", "r3a", "r3b"}));
    EXPECT_EQ(rowTexts(grid, 5), (std::vector<std::string>{"5", "Y", "r4a", "r4b"})); // r5 is lost

    Insert_Grid_Row(grid, 1, false);
    EXPECT_EQ(rowTexts(grid, 1), (std::vector<std::string>{"1", "", "", ""}));
    EXPECT_EQ(grid.text(2, 2), "r1a");
}

TEST(GridRows, OperationsOnTheEdgesAndOutsideTheTable) {
    Grid grid = ruleTable();
    Insert_Grid_Row(grid, 5, true); // only the last row is replaced
    EXPECT_EQ(rowTexts(grid, 5), (std::vector<std::string>{"5", "Y", "", ""}));
    EXPECT_EQ(grid.text(4, 2), "r4a");

    grid = ruleTable();
    Delete_Grid_Row(grid, 5);
    EXPECT_EQ(rowTexts(grid, 5), (std::vector<std::string>{"5", "", "", ""}));
    EXPECT_EQ(grid.text(4, 2), "r4a");

    const Grid before = ruleTable();
    grid = before;
    Delete_Grid_Row(grid, 0);
    Delete_Grid_Row(grid, 6);
    Insert_Grid_Row(grid, 0, true);
    Insert_Grid_Row(grid, 99, true);
    EXPECT_EQ(grid, before); // the header row and rows past the end are never touched
}

TEST(GridRows, CopyTakesEveryDataColumnInOrder) {
    Grid grid = ruleTable();
    grid.setText(2, 3, "  kept as typed ");
    RowClipboard clip;
    clip.Copy_Row_Checks = {true};
    Copy_Grid_Row(grid, 2, clip);
    EXPECT_EQ(clip.Copy_Row_Values, (std::vector<std::string>{"Y", "r2a", "  kept as typed "}));
    EXPECT_TRUE(clip.Copy_Row_Checks.empty());
}

TEST(GridRows, PasteRefusalsAndQuestion) {
    struct Case {
        const char* name;
        bool copyFlag;
        std::vector<std::string> clip;
        std::vector<std::string> target; // columns 1..3 of row 4 before the paste
        bool answer;
        PasteResult expected;
        bool asked;
    };
    const std::vector<std::string> copied{"N", "new a", "new b"};
    const Case cases[] = {
        {"no copy made", false, copied, {"Y", "", ""}, true, PasteResult::NoCopy, false},
        {"row of another shape", true, {"Y", "a"}, {"Y", "", ""}, true, PasteResult::WrongShape, false},
        {"empty clipboard", true, {}, {"Y", "", ""}, true, PasteResult::WrongShape, false},
        {"empty row", true, copied, {"", "", ""}, false, PasteResult::Pasted, false},
        {"only the check column set", true, copied, {"Y", "", ""}, false, PasteResult::Pasted, false},
        {"only blanks", true, copied, {"Y", "  ", " "}, false, PasteResult::Pasted, false},
        {"used row, answer No", true, copied, {"Y", "x", ""}, false, PasteResult::Declined, true},
        {"used row, answer Yes", true, copied, {"N", "", "x"}, true, PasteResult::Pasted, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid = ruleTable(3);
        for (int col = 1; col <= 3; ++col) {
            grid.setText(4, col, c.target[static_cast<std::size_t>(col - 1)]);
        }
        const Grid before = grid;
        RowClipboard clip;
        clip.Copy_Row_Values = c.clip;
        AskRecorder ask;
        ask.answer = c.answer;
        const PasteResult result = Paste_Grid_Row(grid, 4, c.copyFlag, ask.fn(), clip);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(ask.asked, c.asked ? std::vector<int>{1500} : std::vector<int>{});
        if (c.expected == PasteResult::Pasted) {
            EXPECT_EQ(rowTexts(grid, 4), (std::vector<std::string>{"4", "N", "new a", "new b"}));
        } else {
            EXPECT_EQ(grid, before);
        }
    }
    EXPECT_EQ(pasteErrorText(PasteResult::NoCopy), 1502);
    EXPECT_EQ(pasteErrorText(PasteResult::WrongShape), 1501);
    EXPECT_EQ(pasteErrorText(PasteResult::Declined), 0);
}

TEST(GridRows, CopyThenPasteBetweenRowsOfTheSameTable) {
    Grid grid = ruleTable(2);
    RowClipboard clip;
    Copy_Grid_Row(grid, 1, clip);
    EXPECT_EQ(Paste_Grid_Row(grid, 3, true, nullptr, clip), PasteResult::Pasted);
    EXPECT_EQ(rowTexts(grid, 3), (std::vector<std::string>{"3", "Y", "r1a", "r1b"}));
    // A used row and no way to ask counts as No.
    EXPECT_EQ(Paste_Grid_Row(grid, 2, true, nullptr, clip), PasteResult::Declined);
}

namespace {

// A check-box table: column 1 a check box, column 2 text, column 3 a check box.
Grid checkTable() {
    Grid grid(5, 4);
    grid.numberRows();
    for (int r = 1; r <= 4; ++r) {
        grid.cell(r, 1).check = (r % 2 == 1);
        grid.cell(r, 2).text = "dev" + std::to_string(r);
        grid.cell(r, 3).check = (r == 2);
        grid.cell(r, 2).readOnly = (r == 3);
    }
    return grid;
}

} // namespace

TEST(GridCheckRows, CopyRecordsCheckBoxesAsYAndN) {
    const Grid grid = checkTable();
    RowClipboard clip;
    Copy_Check_Row(grid, 2, clip);
    EXPECT_EQ(clip.Copy_Row_Values, (std::vector<std::string>{"N", "dev2", "Y"}));
    EXPECT_EQ(clip.Copy_Row_Checks, (std::vector<bool>{true, false, true}));
}

TEST(GridCheckRows, PasteSetsCheckStatesAndTexts) {
    Grid grid = checkTable();
    RowClipboard clip;
    Copy_Check_Row(grid, 2, clip);
    grid.cell(4, 2).text.clear();
    AskRecorder ask;
    EXPECT_EQ(Paste_Check_Row(grid, 4, true, ask.fn(), clip), PasteResult::Pasted);
    EXPECT_TRUE(ask.asked.empty()); // the check boxes alone do not make the row used
    EXPECT_EQ(grid.cell(4, 1).check, std::optional<bool>(false));
    EXPECT_EQ(grid.cell(4, 2).text, "dev2");
    EXPECT_EQ(grid.cell(4, 3).check, std::optional<bool>(true));

    // Unlike rule tables, a blank text counts as used here.
    grid.cell(1, 2).text = " ";
    ask.answer = false;
    EXPECT_EQ(Paste_Check_Row(grid, 1, true, ask.fn(), clip), PasteResult::Declined);
    EXPECT_EQ(ask.asked, (std::vector<int>{1500}));
    EXPECT_EQ(grid.cell(1, 2).text, " ");

    EXPECT_EQ(Paste_Check_Row(grid, 1, false, ask.fn(), clip), PasteResult::NoCopy);
    clip.Copy_Row_Values.pop_back();
    EXPECT_EQ(Paste_Check_Row(grid, 1, true, ask.fn(), clip), PasteResult::WrongShape);
}

TEST(GridCheckRows, InsertMovesStatesAndMarksAndLeavesAnEditableRow) {
    Grid grid = checkTable();
    Insert_Check_Row(grid, 2, true);
    // Row 2 is new: column 1 checked (enable), the other check box unchecked, text empty, editable.
    EXPECT_EQ(grid.cell(2, 1), (GridCell{"", true, false}));
    EXPECT_EQ(grid.cell(2, 2), (GridCell{"", std::nullopt, false}));
    EXPECT_EQ(grid.cell(2, 3), (GridCell{"", false, false}));
    // Old row 2 is now row 3, old row 3 (read-only text) now row 4; old row 4 is lost.
    EXPECT_EQ(grid.cell(3, 2).text, "dev2");
    EXPECT_EQ(grid.cell(3, 3).check, std::optional<bool>(true));
    EXPECT_EQ(grid.cell(4, 2), (GridCell{"dev3", std::nullopt, true}));
    EXPECT_EQ(grid.cell(4, 1).check, std::optional<bool>(true));
    EXPECT_EQ(grid.text(4, 0), "4");
}

TEST(GridCheckRows, DeleteMovesUpAndLeavesAReadOnlyLastRow) {
    Grid grid = checkTable();
    Delete_Check_Row(grid, 2);
    EXPECT_EQ(grid.cell(2, 2), (GridCell{"dev3", std::nullopt, true}));
    EXPECT_EQ(grid.cell(3, 2), (GridCell{"dev4", std::nullopt, false}));
    EXPECT_EQ(grid.cell(4, 1), (GridCell{"", false, true}));
    EXPECT_EQ(grid.cell(4, 2), (GridCell{"", std::nullopt, true}));
    EXPECT_EQ(grid.cell(4, 3), (GridCell{"", false, true}));
}

TEST(GridEnter, MovementRule) {
    const Grid grid(4, 5); // data rows 1..3, data columns 1..4
    struct Case {
        const char* name;
        bool option;
        int key;
        CellPos from;
        bool consumed;
        CellPos to;
    };
    const Case cases[] = {
        {"option off", false, kKeyEnter, {1, 1}, false, {1, 1}},
        {"another key", true, 'a', {1, 1}, false, {1, 1}},
        {"next column", true, kKeyEnter, {2, 2}, true, {2, 3}},
        {"last column to the next row", true, kKeyEnter, {2, 4}, true, {3, 1}},
        {"last cell wraps to row 1 column 1", true, kKeyEnter, {3, 4}, true, {1, 1}},
        {"row-number column: consumed, no move", true, kKeyEnter, {2, 0}, true, {2, 0}},
        {"header row: consumed, no move", true, kKeyEnter, {0, 2}, true, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EnterMove move = Grid_Enter_Next_Cell(grid, c.from, c.key, c.option);
        EXPECT_EQ(move.consumed, c.consumed);
        EXPECT_EQ(move.to, c.to);
    }
}

// A value typed or pasted into a list cell is the list's value it names, never one it only starts.
TEST(GridList, TypedValueNamesAListValueOrNone) {
    std::vector<std::string> positions;
    for (int i = 0; i < 1500; ++i) {
        positions.push_back(std::to_string(i));
    }
    const std::vector<std::string> bitModes{"No", "0", "1", "7"};
    const std::vector<std::string> formats{"None", "Swap16", "Swap32", "Swap All", ""};
    struct Case {
        const std::vector<std::string>* values;
        const char* typed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {&positions, "48", "48"}, // never 480, the first value after the cell's that starts so
        {&positions, "4", "4"},
        {&positions, " 52 ", "52"}, // trimmed as the checks trim
        {&positions, "048", "48"},  // the same number
        {&positions, "-0", "0"},
        {&positions, "1500", std::nullopt},
        {&positions, "4 8", std::nullopt},
        {&positions, "+48", std::nullopt},
        {&positions, "", ""},
        {&positions, "   ", ""},        // blank: the empty value
        {&bitModes, "no", "No"},        // letter case aside, in the list's spelling
        {&bitModes, "N", std::nullopt}, // only the start of a value
        {&bitModes, "8", std::nullopt},
        {&formats, "swap all", "Swap All"},
        {&formats, "Swap", std::nullopt},
        {&formats, "Swap16 ", "Swap16"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listValueFor(*c.values, c.typed), c.expected) << '"' << c.typed << '"';
    }
    // An exact value wins over one that differs in letter case only.
    EXPECT_EQ(listValueFor({"a", "A"}, "A"), "A");
}
