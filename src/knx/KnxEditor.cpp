#include "knx/KnxEditor.h"

#include "knx/KnxValidation.h"
#include "lang/StringTable.h"

namespace fabricor {

void KnxEditor::load(const std::filesystem::path& documentPath) {
    m_loaded = readKnxDocument(documentPath);
    m_policy.loaded(m_loaded.complete());
}

SavePolicy::Outcome KnxEditor::confirm(const std::filesystem::path& documentPath,
                                       std::span<const KnxRow> rows, char separator, int maxBytes,
                                       bool replaceConfirmed) {
    const auto check = [&]() -> std::optional<std::string> {
        if (const auto error = Controllo_dati(rows, separator, maxBytes)) {
            return knxCheckMessage(*error);
        }
        return std::nullopt;
    };
    const auto write = [&] { return writeKnxDocument(documentPath, rows); };
    return m_policy.save(documentPath, check, write, langText(kTextKnxWriteFailed), replaceConfirmed);
}

} // namespace fabricor
