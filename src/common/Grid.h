#pragma once
// The tables of the editor windows as plain data, and the row operations every table shares.
//
// A grid has a fixed number of rows and columns. Row 0 is the header row and column 0 the
// row-number column; the data columns are 1 .. columnCount() - 1 (hidden ones included) and the
// data rows 1 .. rowCount() - 1. Inserting or deleting a row never changes the number of rows.
//
// Two kinds of table use it:
// - rule tables: their check-box columns keep the state as the cell text "Y" or "N" (the grid
//   knows these columns through setCheckColumn);
// - check-box tables: a check-box cell carries a checked state apart from its text, and every
//   cell has a read-only mark.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

struct GridCell {
    std::string text;
    std::optional<bool> check; // set: the cell has a check box, with this state
    bool readOnly = false;

    bool hasCheck() const { return check.has_value(); }
    bool operator==(const GridCell&) const = default;
};

class Grid {
public:
    // `rows` and `columns` count the header row and the row-number column.
    Grid(int rows, int columns);

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    int lastRow() const { return m_rows - 1; }
    int lastColumn() const { return m_columns - 1; }
    int dataColumnCount() const { return m_columns - 1; }

    bool contains(int row, int column) const {
        return row >= 0 && row < m_rows && column >= 0 && column < m_columns;
    }

    GridCell& cell(int row, int column);
    const GridCell& cell(int row, int column) const;

    const std::string& text(int row, int column) const { return cell(row, column).text; }
    void setText(int row, int column, std::string text) { cell(row, column).text = std::move(text); }

    // Rule tables: a column whose check box is kept as the text "Y"/"N".
    void setCheckColumn(int column, bool isCheck);
    bool isCheckColumn(int column) const;

    // Puts the row numbers 1 .. rowCount() - 1 into column 0.
    void numberRows();
    // Empties every data cell (texts, check states and read-only marks).
    void clearData();

    // Moves a whole data row (columns 1 .. last) from `from` to `to`; column 0 stays.
    void moveRow(int from, int to);

    bool operator==(const Grid&) const = default;

private:
    int m_rows;
    int m_columns;
    std::vector<GridCell> m_cells;
    std::vector<bool> m_checkColumns;
};

// The row clipboard shared by every table of every window.
struct RowClipboard {
    std::vector<std::string> Copy_Row_Values; // one text per data column of the copied row
    std::vector<bool> Copy_Row_Checks;        // for Copy_Check_Row: which data columns held check boxes
};

// The program's one clipboard; it keeps its content until the next copy, in any window.
RowClipboard& rowClipboard();

// Outcome of a paste. The two refusals name the string-table text of their error box.
enum class PasteResult {
    Pasted,
    Declined,  // the row was in use and the overwrite question was answered No
    NoCopy,    // no row was copied from this table: text 1502
    WrongShape // the clipboard holds a row of another shape: text 1501
};

inline constexpr int kTextOverwriteRow = 1500;
inline constexpr int kTextBadCopy = 1501;
inline constexpr int kTextNoCopy = 1502;

// The string-table text of a refused paste, 0 for the other results.
int pasteErrorText(PasteResult result);

// Asks a Yes/No question given by its string-table index; true for Yes.
using AskQuestion = std::function<bool(int textIndex)>;

// A rule-table row is in use when a data column that is not a check-box column holds a text that is
// not blank.
bool isRowUsed(const Grid& grid, int row);

// Rule tables.
void Copy_Grid_Row(const Grid& grid, int row, RowClipboard& clipboard = rowClipboard());
PasteResult Paste_Grid_Row(Grid& grid, int row, bool copyFlag, const AskQuestion& ask,
                           const RowClipboard& clipboard = rowClipboard());
// Rows row .. last-1 move one down (the last row's content is lost); the row is emptied and, with
// `enable`, column 1 gets "Y".
void Insert_Grid_Row(Grid& grid, int row, bool enable);
// Rows row+1 .. last move one up; the data columns of the last row are emptied.
void Delete_Grid_Row(Grid& grid, int row);

// Check-box tables.
void Copy_Check_Row(const Grid& grid, int row, RowClipboard& clipboard = rowClipboard());
PasteResult Paste_Check_Row(Grid& grid, int row, bool copyFlag, const AskQuestion& ask,
                            const RowClipboard& clipboard = rowClipboard());
// The cleared row becomes editable everywhere.
void Insert_Check_Row(Grid& grid, int row, bool enable);
// The cleared last row becomes read-only everywhere.
void Delete_Check_Row(Grid& grid, int row, bool enable = false);

// A value typed or pasted into a cell whose editor offers a list of values: the list's value it
// names, or nothing. The text is trimmed first; it names a value when it equals it, or failing that
// when it differs from it only in letter case (ASCII) or writes the same integer otherwise ("048"
// for "48"), and then the value is given in the list's own spelling. Nothing is ever completed: a
// text that is only the start of a value names none. A blank text names the empty value.
std::optional<std::string> listValueFor(const std::vector<std::string>& values, std::string_view text);

struct CellPos {
    int row = 0;
    int column = 0;
    bool operator==(const CellPos&) const = default;
};

inline constexpr int kKeyEnter = 13;

struct EnterMove {
    bool consumed = false; // the key is used up and goes no further
    CellPos to;            // the new current cell (unchanged when nothing moves)
};

// Enter navigation. With the option off or another key nothing happens. Otherwise, from a data cell,
// Enter moves to the next column, from the last column to column 1 of the next row and from the last
// row to row 1; with the option on the key is consumed in every case.
EnterMove Grid_Enter_Next_Cell(const Grid& grid, CellPos current, int key, bool jumpOption);

} // namespace fabricor
