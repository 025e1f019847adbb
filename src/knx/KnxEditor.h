#pragma once
// Everything the KNX window decides, without widgets: the rule list itself (a table of 1024 rows,
// row r being rule r), what was read from "KNX_SetAccess.xml" and whether it was read completely,
// the changes of the rules (each one a named command the editor runs and records on its history), the
// check of the rows, and OK through the shared save policy. The window's table reads from here and
// hears of every change from the table.
#include "common/EditCommand.h"
#include "common/EditHistory.h"
#include "common/GridTable.h"
#include "common/SavePolicy.h"
#include "knx/KnxDocument.h"
#include "knx/KnxValidation.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fabricor {

class KnxEditor {
public:
    KnxEditor();

    // Empties the rules: every row blank with Enable "Y".
    void clear();
    // Reads the document into the rules, with a fresh history; a read problem is kept for the window
    // to show.
    void load(const std::filesystem::path& documentPath);

    bool readCompletely() const { return m_policy.readCompletely(); }
    // The message of an incomplete read, empty otherwise.
    const std::string& readError() const { return m_readError; }

    // The rules as a table: grid row r is rule r, columns as KnxColumn.
    const GridTable& table() const { return m_table; }
    // For the table's model: it listens to the table and pushes the cell edits it makes on the
    // history (nothing else can put data into the table).
    GridTable& table() { return m_table; }
    // The 1024 rules, rule 1 first (made again only after the table changed).
    const std::vector<KnxRow>& rules() const;
    const std::string& text(int row, int column) const { return m_table.grid().text(row, column); }

    // ---- Changes: each one is run and kept on the history as a step named `name` (inside a
    // group, part of the group's step); each returns whether it changed anything ----
    // Cells: each edit is a row, a column and its new text.
    struct TextEdit {
        int row;
        int column;
        std::string text;
    };
    bool setCells(std::string name, const std::vector<TextEdit>& edits);
    // Whole rules put into rows (an import): each pair is a row (from 1) and its rule; rows outside
    // the table are left out.
    bool applyImport(std::string name, std::span<const std::pair<int, KnxRow>> rules);
    // An empty rule (Enable "Y") before each given row; the last rules drop off.
    bool insertRows(std::string name, std::vector<int> rows);
    // Removes the given rules; empty rows come in at the end.
    bool deleteRows(std::string name, std::vector<int> rows);
    // Paste Row: the copied row into `row`, after the overwrite question for a row in use; the
    // result tells what happened.
    PasteResult pasteRow(std::string name, int row, bool copyFlag, const AskQuestion& ask,
                         const RowClipboard& clipboard = rowClipboard());

    // The undo history of the rules.
    EditHistory& history() { return m_history; }
    const EditHistory& history() const { return m_history; }

    // The first failure of the check of the rules (checkKnxRules). The result is kept until the
    // rules change, so OK checks them once.
    std::optional<CheckFailure> check(char separator, int maxBytes) const;
    // OK: checks the rules, then writes them (see SavePolicy; the question is kTextKnxReplaceDocument).
    SavePolicy::Outcome confirm(const std::filesystem::path& documentPath, char separator, int maxBytes,
                                bool replaceConfirmed = false);

private:
    OwnedGridTable m_table;
    struct CheckKept {
        unsigned long long revision = ~0ULL;
        char separator = 0;
        int maxBytes = -1;
        std::optional<CheckFailure> failure;
    };
    mutable CheckKept m_checked;
    mutable std::vector<KnxRow> m_rules; // the rules as of m_rulesRevision
    mutable unsigned long long m_rulesRevision = ~0ULL;
    std::string m_readError;
    SavePolicy m_policy;
    EditHistory m_history; // last: its commands refer to the table
};

} // namespace fabricor
