/*
 * Classifies columns and rows: the six check-box columns hold "Y"/"N" flags, and a row counts as
 * used only when one of the other twelve columns has non-blank text.
 */
#include "knx/KnxRules.h"

#include "common/Text.h"

namespace fabricor {

bool isKnxCheckColumn(int column) {
    switch (column) {
    case kKnxEnable:
    case kKnxExtended:
    case kKnxReTest:
    case kKnxOnCommand:
    case kKnxOnChange:
    case kKnxOnTimer:
        return true;
    default:
        return false;
    }
}

bool isUsedKnxRow(const KnxRow& row) {
    for (int c = 1; c <= kKnxFieldCount; ++c) {
        if (!isKnxCheckColumn(c) && !trim(row[c]).empty()) {
            return true;
        }
    }
    return false;
}

} // namespace fabricor
