#include "common/SavePolicy.h"

#include "common/AtomicFile.h"

namespace fabricor {

void SavePolicy::loaded(bool complete) {
    m_complete = complete;
    m_replaceAgreed = false;
}

SavePolicy::Outcome SavePolicy::save(const std::filesystem::path& path, const Check& check,
                                     const Write& write, const std::string& writeFailedPrefix,
                                     bool replaceConfirmed) {
    if (check) {
        if (std::optional<CheckFailure> failure = check()) {
            std::string text = failure->text;
            return {Step::Invalid, std::move(text), std::move(failure)};
        }
    }
    const bool replacing = !m_complete;
    if (replacing && !replaceConfirmed && !m_replaceAgreed) {
        return {Step::AskReplace, {}};
    }
    if (replacing) {
        m_replaceAgreed = true; // asked once per showing
        // The old document is still on disk untouched (every write is atomic), so the backup always
        // holds the bytes that were read, even when an earlier attempt failed.
        if (const Status kept = keepBackup(path); !kept) {
            return {Step::WriteFailed, writeFailedPrefix + kept.errorText};
        }
    }
    if (const Status written = write(); !written) {
        return {Step::WriteFailed, writeFailedPrefix + written.errorText};
    }
    m_complete = true;
    m_replaceAgreed = false;
    return {Step::Saved, {}};
}

} // namespace fabricor
