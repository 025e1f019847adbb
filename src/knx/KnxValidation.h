#pragma once
// Validation of the KNX rule list, shared by the KNX window's OK and `fabricor-cli check`.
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
    bool operator==(const KnxCheckError&) const = default;
};

// Controllo_dati ("data check"): examines the rows from row 1 down and returns the first failure.
// Rows not in use are skipped, as are rows whose Enable, trimmed and upper-cased, is not "Y".
// `separator` is the user's decimal separator; `maxNumByte` the size of the internal data array.
std::optional<KnxCheckError> Controllo_dati(std::span<const KnxRow> rows, char separator,
                                            int maxNumByte = kKnxDataBytes);

// The table column (KnxColumn) of the field a failure is about.
int knxCheckColumn(const KnxCheckError& error);

// The message text: text 5348, the row number, the message text, then the number if any.
std::string knxCheckMessage(const KnxCheckError& error);

// The messages of the project's "KNX_SetAccess.xml" as the window would show them: the read problem
// (if any) and the first validation failure of the rows read. Empty when the document is absent or
// passes. Whether a factor passes does not depend on the decimal separator, so none is needed.
std::vector<std::string> checkKnxDocument(const std::filesystem::path& projectDir);

} // namespace fabricor
