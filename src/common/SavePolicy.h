#pragma once
// The one way every editor saves its document.
//
// - The values are checked first; a failed check is shown and nothing is written.
// - A document that was not read completely is replaced only after the user agreed, once per
//   showing; its old bytes are first kept as "<file>.bak" beside it.
// - The new document is written atomically; a failed write is reported and the window stays open
//   with everything the user typed.
#include "common/CheckFailure.h"
#include "common/Result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fabricor {

class SavePolicy {
public:
    enum class Step {
        Saved,       // the document was written
        Invalid,     // the check failed: show `text`, keep the window open
        AskReplace,  // the document was not read completely: ask, and on Yes call save again with
                     // replaceConfirmed
        WriteFailed, // show `text`, keep the window open
    };
    // What OK came to, the same for every editor.
    struct Outcome {
        Step step = Step::Saved;
        std::string text; // Invalid: the check's message; WriteFailed: the message to show
        std::optional<CheckFailure> failure{}; // Invalid: what the check found, and where
    };

    // The check: the first failure, nothing when the values are sound.
    using Check = std::function<std::optional<CheckFailure>()>;
    // Writes the document (atomically).
    using Write = std::function<Status()>;

    // After a document was read: whether it was read completely. Forgets an earlier agreement.
    void loaded(bool complete);
    bool readCompletely() const { return m_complete; }

    // `writeFailedPrefix` goes before the system's reason of a failed write or backup.
    Outcome save(const std::filesystem::path& path, const Check& check, const Write& write,
                 const std::string& writeFailedPrefix, bool replaceConfirmed = false);

private:
    bool m_complete = true;
    bool m_replaceAgreed = false;
};

} // namespace fabricor
