/*
 * Tallies import items by action and builds the texts shown for them: one localized word per
 * action, a summary of the four counts, and a tab-separated preview.
 */
#include "interop/ImportReport.h"

#include "lang/StringTable.h"

namespace fabricor {

namespace {
constexpr int kTextActionAdd = 5714; // add, update, unchanged, skip follow in this order
constexpr int kTextSummary = 5718;
} // namespace

ImportCounts countItems(const std::vector<ImportItem>& items) {
    ImportCounts counts;
    for (const auto& item : items) {
        switch (item.action) {
        case ImportAction::Add:
            ++counts.added;
            break;
        case ImportAction::Update:
            ++counts.updated;
            break;
        case ImportAction::Unchanged:
            ++counts.unchanged;
            break;
        case ImportAction::Skip:
            ++counts.skipped;
            break;
        }
    }
    return counts;
}

std::string importActionText(ImportAction action) {
    // The text id is the base plus the action's underlying value, so the enum's values must follow
    // the order noted at kTextActionAdd.
    return langText(kTextActionAdd + static_cast<int>(action));
}

std::string importSummaryText(const std::vector<ImportItem>& items) {
    const ImportCounts c = countItems(items);
    return fillMessage(langText(kTextSummary), {c.added, c.updated, c.unchanged, c.skipped});
}

// Writes one line per item with its line, action, key, name and details separated by tabs, and
// puts the summary on the last line.
std::string importPreviewText(const std::vector<ImportItem>& items) {
    std::string out;
    for (const auto& item : items) {
        out += std::to_string(item.line) + '\t' + importActionText(item.action) + '\t' + item.key + '\t' +
               item.name + '\t' + item.details + '\n';
    }
    out += importSummaryText(items) + '\n';
    return out;
}

} // namespace fabricor
