#pragma once
// What "Update Device" and `fabricor-cli update` ask about before they load a project: the data
// array's overlapping and partly overlapping values and KNX rules sharing bits.
#include <filesystem>
#include <string>

namespace fabricor {

inline constexpr int kTextDataArrayUpdateQuestion = 5956; // overlapping, partly overlapping, KNX sharing bits

struct DataArrayRisk {
    long long overlaps = 0;
    long long partials = 0;
    long long knxOverlaps = 0; // KNX rules sharing bits
    bool any() const { return overlaps > 0 || partials > 0 || knxOverlaps > 0; }
};

// The counts for the project folder. A map that cannot be built counts nothing: the compile that
// follows reports the problem.
DataArrayRisk dataArrayRiskBeforeUpdate(const std::filesystem::path& projectDir);

// The question "Update Device" asks about them.
std::string dataArrayQuestionText(const DataArrayRisk& risk);

} // namespace fabricor
