#include "dataarray/KnxSaveWarnings.h"

#include "common/Text.h"
#include "dataarray/DataArrayMap.h"
#include "knx/KnxDocument.h"
#include "lang/StringTable.h"

#include <map>
#include <pugixml.hpp>

namespace fabricor {

namespace {
constexpr int kTextHeading = 5952;         // the question's first line
constexpr int kTextSameDestination = 5953; // rows %d and %d, followed by the group address
constexpr int kTextMore = 5954;            // ... and %d more
constexpr int kTextSaveAnyway = 5955;
} // namespace

std::vector<std::string> knxSaveWarnings(std::span<const KnxRow> rows) {
    std::vector<std::string> lines;
    // The overlaps as the data array finds them, from the rows as they would be written.
    pugi::xml_document doc;
    const std::string text = knxDocumentText(rows);
    if (doc.load_buffer(text.data(), text.size())) {
        ProjectDocuments documents;
        documents.knxSetAccess = doc;
        if (const auto map = buildDataArrayMap(documents)) {
            for (const DataArrayFinding& finding : map->findings) {
                if (finding.kind == FindingKind::KnxOverlap) {
                    lines.push_back(finding.message);
                }
            }
        }
    }
    // Repeated destinations among the enabled rules that are written, numbered as the document
    // numbers them (rows not in use are not written).
    std::map<std::string, long long> firstRow;
    long long number = 0;
    for (const KnxRow& row : rows) {
        if (!isUsedKnxRow(row)) {
            continue;
        }
        ++number;
        if (toUpperAscii(trim(row[kKnxEnable])) != "Y") {
            continue;
        }
        const std::string destination = trim(row[kKnxDestination]);
        if (destination.empty()) {
            continue;
        }
        const auto [at, inserted] = firstRow.emplace(destination, number);
        if (!inserted) {
            lines.push_back(fillMessage(langText(kTextSameDestination), {at->second, number}) + " " +
                            destination);
        }
    }
    return lines;
}

std::string knxSaveQuestion(const std::vector<std::string>& warnings, std::size_t shown) {
    std::string text = langText(kTextHeading);
    for (std::size_t i = 0; i < warnings.size() && i < shown; ++i) {
        text += "\n\u2022 " + warnings[i];
    }
    if (warnings.size() > shown) {
        text += "\n" + fillMessage(langText(kTextMore), {static_cast<long long>(warnings.size() - shown)});
    }
    return text + "\n\n" + langText(kTextSaveAnyway);
}

std::string knxSaveQuestionFor(const std::vector<KnxRow>& rows) {
    const std::vector<std::string> warnings = knxSaveWarnings(rows);
    return warnings.empty() ? std::string() : knxSaveQuestion(warnings);
}

} // namespace fabricor
