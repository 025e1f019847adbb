#pragma once
// Everything the communication window decides, without widgets: the record read from "ParGen.xml"
// and whether it was read completely, the check, and OK through the shared save policy.
#include "common/EditHistory.h"
#include "common/SavePolicy.h"
#include "pargen/ParGenRecord.h"

#include <filesystem>
#include <string>

namespace fabricor {

// The question before replacing a communication document that was not read completely.
inline constexpr int kTextParGenReplaceDocument = 1442;
// Shown at opening before the reason of an incomplete read.
inline constexpr int kTextParGenReadIncomplete = 1443;

class ParGenEditor {
public:
    // Reads the document (or the defaults); the mode is always the gateway's.
    void load(const std::filesystem::path& documentPath);

    ParGenRecord& record() { return m_record; }
    const ParGenRecord& record() const { return m_record; }
    // The reason the document was not read completely; empty otherwise.
    const std::string& loadError() const { return m_loadError; }
    bool readCompletely() const { return m_policy.readCompletely(); }

    // The undo history of the record.
    EditHistory& history() { return m_history; }

    // OK: checks the record, then writes it (see SavePolicy; the question is kTextParGenReplaceDocument).
    SavePolicy::Outcome confirm(const std::filesystem::path& documentPath, bool replaceConfirmed = false);

private:
    ParGenRecord m_record;
    std::string m_loadError;
    SavePolicy m_policy;
    EditHistory m_history;
};

} // namespace fabricor
