#pragma once
// Reading and writing "KNX_SetAccess.xml", the document of the KNX rule list.
//
// <BACnet_to_KNX><KNX_in_Write><row Enable="Y" Source_Address="1.1.20" .../></KNX_in_Write></BACnet_to_KNX>
// followed by the version comment. Each "row" carries the 18 fields as attributes in column order,
// exactly as typed.
#include "common/AtomicFile.h"
#include "common/DocumentLoad.h"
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

// Reads the rules. A missing document gives no rows and no problem; a document without the rule list
// is not read completely (it may be some other document, which OK must not overwrite unasked). Absent
// optional attributes take their defaults; a "Priority" that is not exactly one of the four words becomes
// "Normal".
//
// The rows come in document order, row i being table row i + 1. The `problem` of an incomplete read is
// one of the texts above: kTextKnxNotXml (not well-formed or unreadable; no rows),
// kTextKnxMissingAttribute (a row lacks a required attribute; the rows before it were read),
// kTextKnxTooManyRows (the first kKnxMaxRows were read) or kTextKnxNoRuleList (no rows).
DocumentLoad<std::vector<KnxRow>> readKnxDocument(const std::filesystem::path& path);

// The document's bytes for these rows: every used row, in order.
std::string knxDocumentText(std::span<const KnxRow> rows);

// Writes the document atomically.
Status writeKnxDocument(const std::filesystem::path& path, std::span<const KnxRow> rows);

} // namespace fabricor
