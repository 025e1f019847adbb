#pragma once
// Validation of the KNX rule list, shared by the KNX window's OK and `fabricor-cli check`.
#include "common/Helpers.h"
#include "knx/KnxRules.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fabricor {

inline constexpr int kTextKnxErrorRow = 5348; // "Error row " + row number + the message

struct KnxCheckError {
    int row = 0;                     // table row, from 1
    int text = 0;                    // string-table index of the message
    std::optional<long long> number; // appended after the message when set
    // A refused source or destination address: the address as written and what is wrong with it,
    // so the message can name the part.
    std::string address{};
    KnxAddressCheck addressFault{};
    bool operator==(const KnxCheckError&) const = default;
};

// Controllo_dati ("data check"): examines the rows from row 1 down and returns the first failure.
// Rows not in use are skipped, as are rows whose Enable, trimmed and upper-cased, is not "Y".
// `separator` is the user's decimal separator; `maxNumByte` the size of the internal data array.
std::optional<KnxCheckError> Controllo_dati(std::span<const KnxRow> rows, char separator,
                                            int maxNumByte = kKnxDataBytes);

// The check of one field that needs no other field of its row (Source, Destination, APCI, Priority,
// Format, Position, Bit Mode), as Controllo_dati makes it; the row number is left 0. Any other column
// passes here. A window refuses a value typed or pasted into such a cell with this failure at once.
std::optional<KnxCheckError> checkKnxField(int column, std::string_view text, int maxNumByte = kKnxDataBytes);

// The table column (KnxColumn) of the field a failure is about.
int knxCheckColumn(const KnxCheckError& error);

// The message text: text 5348, the row number, then knxFieldMessage.
std::string knxCheckMessage(const KnxCheckError& error);
// The message text without the row: the text, the number if any, and for an address a second line
// with the address and the part at fault (knxAddressFaultText).
std::string knxFieldMessage(const KnxCheckError& error);
// What is wrong with an address, in words: the part out of range with its range, and the address
// forms with their ranges. Empty when nothing is wrong, or the address is blank.
std::string knxAddressFaultText(const KnxAddressCheck& check);

// The messages of the project's "KNX_SetAccess.xml" as the window would show them: the read problem
// (if any) and the first validation failure of the rows read. Empty when the document is absent or
// passes. Whether a factor passes does not depend on the decimal separator, so none is needed.
std::vector<std::string> checkKnxDocument(const std::filesystem::path& projectDir);

} // namespace fabricor
