#pragma once
// Reading and writing "KNX_SetAccess.xml", the document of the KNX rule list.
//
// <BACnet_to_KNX><KNX_in_Write><row Enable="Y" Source_Address="1.1.20" .../></KNX_in_Write></BACnet_to_KNX>
// followed by the version comment. Each "row" carries the 18 fields as attributes in column order,
// exactly as typed.
#include "common/AtomicFile.h"
#include "common/Result.h"
#include "knx/KnxRules.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace fabricor {

inline constexpr const char* kKnxDocumentName = "KNX_SetAccess.xml";

// String-table texts of the document's own messages.
inline constexpr int kTextKnxReplaceDocument = 5367;  // question before replacing a document read in part
inline constexpr int kTextKnxNotXml = 5368;           // followed by the loader's located message
inline constexpr int kTextKnxMissingAttribute = 5369; // "%d" the row, followed by the attribute name
inline constexpr int kTextKnxTooManyRows = 5370;      // "%d" the row limit
inline constexpr int kTextKnxWriteFailed = 5371;      // followed by the reason
inline constexpr int kTextKnxNoRuleList = 5617;       // the document has no "KNX_in_Write"

enum class KnxReadProblem {
    None,
    NotXml,           // not well-formed or unreadable; no rows
    MissingAttribute, // a row lacks a required attribute; the rows before it were read
    TooManyRows,      // more rows than the table holds; the first kKnxMaxRows were read
    NoRuleList        // a document without the rule list "KNX_in_Write"; no rows
};

struct KnxReadResult {
    bool exists = false;
    std::vector<KnxRow> rows; // document order; row i is table row i + 1
    KnxReadProblem problem = KnxReadProblem::None;
    std::string detail;    // NotXml: file, line and column and the parser's reason
    int problemRow = 0;    // MissingAttribute: the document row, from 1
    std::string attribute; // MissingAttribute: the attribute's name

    bool complete() const { return problem == KnxReadProblem::None; }
};

// Reads the rules. A missing document gives no rows and no problem; a document without the rule list
// is not read completely (it may be some other document, which OK must not overwrite unasked). Absent
// optional attributes take their defaults; a "Priority" that is not exactly one of the four words becomes
// "Normal".
KnxReadResult readKnxDocument(const std::filesystem::path& path);

// The message of an incomplete read, from the string table; empty when the read was complete.
std::string knxReadProblemText(const KnxReadResult& result);

// The document's bytes for these rows: every used row, in order.
std::string knxDocumentText(std::span<const KnxRow> rows);

// Writes the document atomically.
Status writeKnxDocument(const std::filesystem::path& path, std::span<const KnxRow> rows);

} // namespace fabricor
