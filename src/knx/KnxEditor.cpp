/*
 * Keeps the KNX rules in an OwnedGridTable sized one more than the rule and field counts, so rows
 * and columns are addressed from 1. Every change goes through the table as a command pushed onto
 * m_history. load reads the document, passes its error and completeness on, and refills the grid.
 * rules() and check() cache their results against the table's revision. confirm passes the check
 * and the write as callables to m_policy.save.
 */
#include "knx/KnxEditor.h"

#include "knx/KnxValidation.h"
#include "lang/StringTable.h"

namespace fabricor {

// Check-box columns are marked once here; clear() then fills the data.
KnxEditor::KnxEditor() : m_table(kKnxMaxRows + 1, kKnxFieldCount + 1) {
    m_table.load([](Grid& grid) {
        for (int c = 1; c <= kKnxFieldCount; ++c) {
            grid.setCheckColumn(c, isKnxCheckColumn(c));
        }
        grid.numberRows();
    });
    clear();
}

// Every row gets Enable "Y"; isUsedKnxRow ignores check-box columns, so these rows still count as
// unused.
void KnxEditor::clear() {
    m_table.load([](Grid& grid) {
        grid.clearData();
        for (int r = 1; r <= grid.lastRow(); ++r) {
            grid.setText(r, kKnxEnable, "Y");
        }
    });
}

void KnxEditor::load(const std::filesystem::path& documentPath) {
    // Cleared first, so undo can never step back into rules from before the load.
    m_history.clear(); // its steps belong to the rules read before
    const auto loaded = readKnxDocument(documentPath);
    m_readError = loaded.error;
    // Tells the policy whether the read was complete, so OK can ask before overwriting a document
    // read only in part.
    m_policy.loaded(loaded.complete());
    // Clearing before the fill leaves rows past the read ones blank with Enable "Y"; the loop also
    // stops at the grid's last row.
    clear();
    m_table.load([&loaded](Grid& grid) {
        for (std::size_t i = 0; i < loaded.data.size() && static_cast<int>(i) < grid.lastRow(); ++i) {
            for (int c = 1; c <= kKnxFieldCount; ++c) {
                grid.setText(static_cast<int>(i) + 1, c, loaded.data[i][c]);
            }
        }
    });
}

const std::vector<KnxRow>& KnxEditor::rules() const {
    // The cached rows are returned as long as the table's revision has not moved since they were
    // built.
    if (m_rulesRevision == m_table.revision()) {
        return m_rules;
    }
    const Grid& grid = m_table.grid();
    std::vector<KnxRow>& rows = m_rules;
    // One KnxRow per grid data row, rule r at index r - 1.
    rows.resize(static_cast<std::size_t>(grid.lastRow()));
    for (int r = 1; r <= grid.lastRow(); ++r) {
        KnxRow& row = rows[static_cast<std::size_t>(r - 1)];
        for (int c = 1; c <= kKnxFieldCount; ++c) {
            row[c] = grid.text(r, c);
        }
    }
    m_rulesRevision = m_table.revision();
    return rows;
}

bool KnxEditor::setCells(std::string name, const std::vector<TextEdit>& edits) {
    std::vector<CellEdit> cells;
    cells.reserve(edits.size());
    const Grid& grid = m_table.grid();
    for (const TextEdit& edit : edits) {
        // Edits at row or column 0 or outside the grid are dropped; each kept edit copies the
        // existing cell and replaces only its text.
        if (edit.row >= 1 && edit.column >= 1 && grid.contains(edit.row, edit.column)) {
            GridCell cell = grid.cell(edit.row, edit.column);
            cell.text = edit.text;
            cells.push_back({edit.row, edit.column, std::move(cell)});
        }
    }
    return m_history.push(m_table.setCells(std::move(name), std::move(cells)));
}

bool KnxEditor::applyImport(std::string name, std::span<const std::pair<int, KnxRow>> rules) {
    std::vector<std::pair<int, std::vector<std::string>>> rows;
    rows.reserve(rules.size());
    for (const auto& [row, rule] : rules) {
        // Each rule becomes its 18 texts in column order for setRowTexts.
        rows.emplace_back(row, std::vector<std::string>(rule.fields.begin(), rule.fields.end()));
    }
    return m_history.push(m_table.setRowTexts(std::move(name), rows));
}

bool KnxEditor::insertRows(std::string name, std::vector<int> rows) {
    return m_history.push(m_table.insertRows(std::move(name), std::move(rows), true));
}

bool KnxEditor::deleteRows(std::string name, std::vector<int> rows) {
    return m_history.push(m_table.deleteRows(std::move(name), std::move(rows)));
}

PasteResult KnxEditor::pasteRow(std::string name, int row, bool copyFlag, const AskQuestion& ask,
                                const RowClipboard& clipboard) {
    // The command is pushed whatever the outcome; the returned result is what tells the caller
    // what happened.
    auto [command, result] = m_table.pasteRow(std::move(name), row, false, copyFlag, ask, clipboard);
    m_history.push(std::move(command));
    return result;
}

std::optional<CheckFailure> KnxEditor::check(char separator, int maxBytes) const {
    // The kept failure is reused only when revision, separator and byte limit all match; any
    // difference reruns checkKnxRules over every row.
    if (m_checked.revision != m_table.revision() || m_checked.separator != separator ||
        m_checked.maxBytes != maxBytes) {
        m_checked = {m_table.revision(), separator, maxBytes, checkKnxRules(rules(), separator, maxBytes)};
    }
    return m_checked.failure;
}

SavePolicy::Outcome KnxEditor::confirm(const std::filesystem::path& documentPath, char separator,
                                       int maxBytes, bool replaceConfirmed) {
    // A reference to m_rules; the check's own rules() call rebuilds it only if the revision moved,
    // so the write sees the rows that were checked.
    const std::vector<KnxRow>& rows = rules();
    const auto checkRows = [&] { return check(separator, maxBytes); };
    const auto write = [&] { return writeKnxDocument(documentPath, rows); };
    return m_policy.save(documentPath, checkRows, write, langText(kTextKnxWriteFailed), replaceConfirmed);
}

} // namespace fabricor
