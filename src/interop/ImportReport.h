#pragma once
// What an import will do, item by item, for the preview and the command line.
#include "common/Result.h"

#include <string>
#include <vector>

namespace fabricor {

// The result of reading an import file: its content, or the text of why the whole file is refused.
template <class T> using ImportResult = Result<T>;

enum class ImportAction { Add, Update, Unchanged, Skip };

struct ImportItem {
    ImportAction action = ImportAction::Add;
    int line = 0;        // line of the file the item comes from
    std::string key;     // group address or Device EUI
    std::string name;    // its name
    std::string details; // for Skip the reason; otherwise where it goes
    bool operator==(const ImportItem&) const = default;
};

struct ImportCounts {
    int added = 0;
    int updated = 0;
    int unchanged = 0;
    int skipped = 0;
};
ImportCounts countItems(const std::vector<ImportItem>& items);

// The word of an action in the user's language ("add", "update", ...).
std::string importActionText(ImportAction action);

// The preview as text: one line per item (line, action, key, name, details, tab-separated) and a
// closing summary line.
std::string importPreviewText(const std::vector<ImportItem>& items);
// The summary alone: "%d to add, %d to update, %d unchanged, %d skipped".
std::string importSummaryText(const std::vector<ImportItem>& items);

} // namespace fabricor
