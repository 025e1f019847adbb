#pragma once
// Tables as text, and finding text in a table.
//
// Blocks of cells travel to and from spreadsheets as tab-separated text: one line a row, the cells
// of a row separated by tabs. A spreadsheet puts a cell holding a tab, a line break or a quote in
// double quotes (a quote inside doubled); such cells are read back whole.
#include "common/Grid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

using TextBlock = std::vector<std::vector<std::string>>; // rows of cells

// The block as tab-separated text, every row ended by a line break.
std::string formatTabSeparated(const TextBlock& block);

// The block in tab-separated text ("\r\n", "\n" or "\r" end a line; the break after the last row is
// optional). Rows may have different lengths. Empty text gives an empty block.
TextBlock parseTabSeparated(std::string_view text);

struct FindOptions {
    bool matchCase = false;
    bool forward = true;
};

// The next cell after `from` (before it, searching backwards) whose text contains `needle`, among
// the data rows and the given columns, row by row; past the last cell the search goes on from the
// first (and the other way round), ending at `from` itself, which is checked last. `wrapped` tells
// whether the hit lies beyond the end. Nothing when no cell holds the text or it is empty.
struct FindHit {
    CellPos cell;
    bool wrapped = false;
};
std::optional<FindHit> findInGrid(const Grid& grid, const std::vector<int>& columns, CellPos from,
                                  std::string_view needle, FindOptions options = {});

} // namespace fabricor
