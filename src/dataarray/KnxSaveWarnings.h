#pragma once
// What OK in the KNX window warns about before it saves (it saves anyway on Yes): KNX rules whose
// bits overlap in the data array, and enabled rules that send to the same group address. Both are
// legal, and both are what a paste into the wrong rows leaves behind.
#include "knx/KnxRules.h"

#include <span>
#include <string>
#include <vector>

namespace fabricor {

// One line per finding, in row order: the data array's "knx-overlap" messages, then the repeated
// destinations. Rows the compiler could not read give no overlap lines (the check refuses them first).
std::vector<std::string> knxSaveWarnings(std::span<const KnxRow> rows);

// The question OK asks: the heading, at most `shown` lines (the rest counted), "Save anyway?".
std::string knxSaveQuestion(const std::vector<std::string>& warnings, std::size_t shown = 15);

// The question for these rows, or empty when there is nothing to warn about.
std::string knxSaveQuestionFor(const std::vector<KnxRow>& rows);

} // namespace fabricor
