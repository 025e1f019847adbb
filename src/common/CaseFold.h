#pragma once
// Unicode simple case folding of UTF-8 texts, for names that must compare ignoring letter case
// in every script ("Übung" and "übung", "Σ" and "σ"), not only in ASCII. The table is generated
// from Unicode's CaseFolding.txt by CaseFoldTable.py (no ICU, so Windows builds need no ICU either).
#include <string>
#include <string_view>

namespace fabricor {

// The text with every character replaced by its simple case fold. A byte that is not part of
// well-formed UTF-8 stays as it is, so two different invalid names never fold to the same text.
std::string foldCase(std::string_view text);

// The simple case fold of one code point (Unicode's CaseFolding.txt, statuses C and S); the code
// point itself when it has none.
char32_t foldCodePoint(char32_t c);

bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Orders by the folded texts; texts that fold alike are ordered by their bytes.
bool lessIgnoreCase(std::string_view a, std::string_view b);

} // namespace fabricor
