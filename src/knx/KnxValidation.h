#pragma once
// Validation of the KNX rule list, shared by the KNX window's OK and `fabricor-cli check`.
#include "common/CheckFailure.h"
#include "common/Helpers.h"
#include "knx/KnxRules.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fabricor {

inline constexpr int kTextKnxErrorRow = 5348; // "Error row " + row number + the message

inline constexpr const char* kKnxRuleListName = "KNX_in_Write"; // the table of a KNX check failure

// The check of the rules: examines the rows from row 1 down and returns the first failure (row from
// 1, its KnxColumn, and the text: text 5348, the row number, the field's message). Rows not in use are
// skipped, as are rows whose Enable, trimmed and upper-cased, is not "Y". `separator` is the user's
// decimal separator; `maxNumByte` the size of the internal data array.
std::optional<CheckFailure> checkKnxRules(std::span<const KnxRow> rows, char separator,
                                          int maxNumByte = kKnxDataBytes);

// The check of one field that needs no other field of its row (Source, Destination, APCI, Priority,
// Format, Position, Bit Mode), as checkKnxRules makes it, without a row: the column and the field's
// message (the text, the number if any, and for an address a second line with the address and the
// part at fault). Any other column passes here. A window refuses a value typed or pasted into such a
// cell with this failure at once.
std::optional<CheckFailure> checkKnxField(int column, std::string_view text, int maxNumByte = kKnxDataBytes);

// What is wrong with an address, in words: the part out of range with its range, and the address
// forms with their ranges. Empty when nothing is wrong, or the address is blank.
std::string knxAddressFaultText(const KnxAddressCheck& check);

// The messages of the project's "KNX_SetAccess.xml" as the window would show them: the read problem
// (if any) and the first validation failure of the rows read. Empty when the document is absent or
// passes. Whether a factor passes does not depend on the decimal separator, so none is needed.
std::vector<std::string> checkKnxDocument(const std::filesystem::path& projectDir);

} // namespace fabricor
