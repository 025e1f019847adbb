/*
 * Builds the project's data array map and reduces it to three counts: overlapping, partly
 * overlapping and KNX bit-sharing findings. It then fills those counts, in that order, into the
 * localized question asked before an update.
 */
#include "dataarray/UpdateRisk.h"

#include "dataarray/DataArrayMap.h"
#include "lang/StringTable.h"

namespace fabricor {

DataArrayRisk dataArrayRiskBeforeUpdate(const std::filesystem::path& projectDir) {
    const auto map = buildDataArrayMap(projectDir);
    if (!map) {
        return {};
    }
    return {static_cast<long long>(map->count(FindingKind::Overlap)),
            static_cast<long long>(map->count(FindingKind::Partial)),
            static_cast<long long>(map->count(FindingKind::KnxOverlap))};
}

std::string dataArrayQuestionText(const DataArrayRisk& risk) {
    return fillMessage(langText(kTextDataArrayUpdateQuestion),
                       {risk.overlaps, risk.partials, risk.knxOverlaps});
}

} // namespace fabricor
