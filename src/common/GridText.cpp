/*
 * Converts blocks of cell strings to and from tab-separated text, and searches a grid's cells for
 * a piece of text. formatTabSeparated puts a cell in quotes only when it holds a tab, a line break
 * or a quote, and parseTabSeparated reads such quoted cells back whole. findInGrid numbers the
 * searched cells row by row (index = (row - 1) * column count + column position) and steps through
 * that numbering modulo the cell count, which is how the search wraps at either end.
 */
#include "common/GridText.h"

#include <algorithm>
#include <cctype>

namespace fabricor {

namespace {

// These are the characters the parser treats as structure, so a cell holding any of them must be
// quoted to survive the trip back.
bool needsQuotes(const std::string& cell) {
    return cell.find_first_of("\t\r\n\"") != std::string::npos;
}

char lowerAscii(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Without matchCase both sides are folded byte by byte with std::tolower. An empty needle matches
// at the start on either path.
bool contains(std::string_view haystack, std::string_view needle, bool matchCase) {
    if (matchCase) {
        return haystack.find(needle) != std::string_view::npos;
    }
    const auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    return it != haystack.end();
}

} // namespace

std::string formatTabSeparated(const TextBlock& block) {
    std::string out;
    for (const auto& row : block) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) {
                out += '\t';
            }
            const std::string& cell = row[c];
            // A quote inside a quoted cell is written twice, which the parser reads back as one.
            if (needsQuotes(cell)) {
                out += '"';
                for (char ch : cell) {
                    out += ch;
                    if (ch == '"') {
                        out += '"';
                    }
                }
                out += '"';
            } else {
                out += cell;
            }
        }
        // Every row ends with a break, the last one included, so a row with no cells gives just
        // "\n".
        out += '\n';
    }
    return out;
}

TextBlock parseTabSeparated(std::string_view text) {
    TextBlock block;
    std::vector<std::string> row;
    std::string cell;
    // rowOpen records that the current line has content or a tab. Text that does not end in a
    // break still yields its last row, while a final break adds no empty row.
    bool rowOpen = false;
    std::size_t i = 0;
    // Closing a row also closes its current cell, so a line with n tabs gives n + 1 cells and an
    // empty line gives one empty cell.
    const auto endRow = [&] {
        row.push_back(std::move(cell));
        cell.clear();
        block.push_back(std::move(row));
        row.clear();
        rowOpen = false;
    };
    while (i < text.size()) {
        const char ch = text[i];
        // A quote opens a quoted cell only at the start of a cell; a quote in the middle of a cell
        // is ordinary text.
        if (ch == '"' && cell.empty()) {
            // A quoted cell: up to the closing quote, doubled quotes standing for one.
            std::size_t j = i + 1;
            std::string quoted;
            bool closed = false;
            while (j < text.size()) {
                if (text[j] == '"') {
                    if (j + 1 < text.size() && text[j + 1] == '"') {
                        quoted += '"';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                quoted += text[j++];
            }
            // The closing quote must be followed by the end, a tab or a line break. For `"ab"c`, i
            // stays at the opening quote, which then falls through and is appended as plain text.
            if (closed && (j == text.size() || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) {
                cell = std::move(quoted);
                i = j;
                rowOpen = true;
                continue;
            }
            // Not a well-formed quoted cell: the quote is plain text.
        }
        if (ch == '\t') {
            row.push_back(std::move(cell));
            cell.clear();
            rowOpen = true;
            ++i;
        } else if (ch == '\r' || ch == '\n') {
            endRow();
            // "\r\n" is consumed as a single break, so it does not give an extra empty row.
            i += ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        } else {
            cell += ch;
            rowOpen = true;
            ++i;
        }
    }
    if (rowOpen || !cell.empty()) {
        endRow();
    }
    return block;
}

std::optional<FindHit> findInGrid(const Grid& grid, const std::vector<int>& columns, CellPos from,
                                  std::string_view needle, FindOptions options) {
    const int rows = grid.lastRow();
    const int count = static_cast<int>(columns.size());
    if (needle.empty() || rows < 1 || count == 0) {
        return std::nullopt;
    }
    // Position of `from` in the order of the searched cells (a column not searched counts as just
    // before the next searched one).
    const int total = rows * count;
    int column = 0;
    // The first searched column at or after from.column is found by walking the list in order, so
    // this places `from` correctly only when `columns` is ascending.
    while (column < count && columns[static_cast<std::size_t>(column)] < from.column) {
        ++column;
    }
    const bool exact = column < count && columns[static_cast<std::size_t>(column)] == from.column;
    // A row outside 1..rows is pulled to the nearest data row.
    const int row = std::clamp(from.row, 1, rows);
    // Columns {2,4,5} and from (3,4): count 3, position 1, exact, start 7. Stepping forward gives
    // 8, which is cell (3,5). From (3,3), which is not searched, the position is also 1 and start
    // is 7, then 6 after the decrement, so the first forward step lands on 7, cell (3,4).
    int start = (row - 1) * count + column; // the searched cell at or after `from`
    if (!exact && options.forward) {
        --start; // so the first step lands on it
    }
    for (int step = 1; step <= total; ++step) {
        const int raw = options.forward ? start + step : start - step;
        // The double modulo keeps the index in 0..total-1 when raw is negative on a backward
        // search.
        const int at = ((raw % total) + total) % total;
        const int r = at / count + 1;
        const int c = columns[static_cast<std::size_t>(at % count)];
        if (contains(grid.text(r, c), needle, options.matchCase)) {
            // The last step, step == total, returns to `from` itself and counts as wrapped.
            const bool wrapped = options.forward ? raw >= total : raw < 0;
            return FindHit{{r, c}, wrapped};
        }
    }
    return std::nullopt;
}

} // namespace fabricor
