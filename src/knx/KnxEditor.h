#pragma once
// Everything the KNX window decides, without widgets: what was read from "KNX_SetAccess.xml" and
// whether it was read completely, the check of the rows, and OK through the shared save policy.
#include "common/SavePolicy.h"
#include "knx/KnxDocument.h"

#include <filesystem>
#include <span>
#include <string>

namespace fabricor {

class KnxEditor {
public:
    // Reads the document; a read problem is kept for the window to show.
    void load(const std::filesystem::path& documentPath);

    const KnxReadResult& loaded() const { return m_loaded; }
    bool readCompletely() const { return m_policy.readCompletely(); }
    // The message of an incomplete read, empty otherwise.
    std::string readProblemText() const { return knxReadProblemText(m_loaded); }

    // OK: checks the rows, then writes them (see SavePolicy; the question is kTextKnxReplaceDocument).
    SavePolicy::Outcome confirm(const std::filesystem::path& documentPath, std::span<const KnxRow> rows,
                                char separator, int maxBytes, bool replaceConfirmed = false);

private:
    KnxReadResult m_loaded;
    SavePolicy m_policy;
};

} // namespace fabricor
