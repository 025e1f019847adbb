#pragma once
// What the check of a document found wrong, in one shape for every editor: the document, the table
// or field list and the place in it, and the message, finished, in the current language. A window
// puts the cursor on the place and shows the text; the command line prints the text.
#include <string>

namespace fabricor {

struct CheckFailure {
    std::string document{}; // the document's file name, e.g. "KNX_SetAccess.xml"
    std::string table{};    // the table or field list, by its element name in the document
    int row = -1;           // the row in that table, from 1; -1 where the failure has no row
    int column = -1;        // the table's column (its model's numbering); -1 where none applies
    std::string text{};     // the message in the current language
    // The row, in the table above it, of what the table belongs to (a LoRaWAN rule's device, from
    // 1); -1 for a table of its own.
    int owner = -1;

    bool operator==(const CheckFailure&) const = default;
};

} // namespace fabricor
