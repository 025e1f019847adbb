#pragma once
// What "Update Device" and `fabricor-cli update` ask about before they load a project: the data
// array's overlapping and partly overlapping values.
#include <filesystem>
#include <string>

namespace fabricor {

inline constexpr int kTextDataArrayUpdateQuestion = 5783; // "%d overlapping and %d partly overlapping ..."

struct DataArrayRisk {
    long long overlaps = 0;
    long long partials = 0;
    bool any() const { return overlaps > 0 || partials > 0; }
};

// The counts for the project folder. A map that cannot be built counts nothing: the compile that
// follows reports the problem.
DataArrayRisk dataArrayRiskBeforeUpdate(const std::filesystem::path& projectDir);

// The question "Update Device" asks about them.
std::string dataArrayQuestionText(const DataArrayRisk& risk);

} // namespace fabricor
