#include "pargen/ParGenEditor.h"

#include "pargen/ParGenCheck.h"
#include "pargen/ParGenDocument.h"

namespace fabricor {

void ParGenEditor::load(const std::filesystem::path& documentPath) {
    ParGenLoad load = read_ParGen(documentPath);
    m_record = std::move(load.record);
    m_record[ParGenField::LoRaWanMode] = std::string(kLoRaWanGatewayMode);
    m_loadError = std::move(load.errorText);
    m_policy.loaded(m_loadError.empty());
}

SavePolicy::Outcome ParGenEditor::confirm(const std::filesystem::path& documentPath, bool replaceConfirmed) {
    const auto check = [this]() -> std::optional<std::string> {
        if (const auto failure = checkParGen(m_record, parGenLayout(m_record))) {
            return parGenMessageText(*failure);
        }
        return std::nullopt;
    };
    const auto write = [&] { return write_ParGen(documentPath, m_record); };
    SavePolicy::Outcome outcome = m_policy.save(documentPath, check, write, {}, replaceConfirmed);
    if (outcome.step == SavePolicy::Step::Saved) {
        m_loadError.clear();
    }
    return outcome;
}

} // namespace fabricor
