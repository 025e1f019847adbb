#pragma once
// Everything the communication window decides, without widgets: the record read from "ParGen.xml"
// (the one copy the window shows) and whether it was read completely, the changes of its fields as
// named commands with their undo history (the editor tells its subscribers of every field a change
// sets), the check, and OK through the shared save policy.
#include "common/EditCommand.h"
#include "common/EditHistory.h"
#include "common/Notifier.h"
#include "common/SavePolicy.h"
#include "pargen/ParGenRecord.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fabricor {

// The question before replacing a communication document that was not read completely.
inline constexpr int kTextParGenReplaceDocument = 1442;
// Shown at opening before the reason of an incomplete read.
inline constexpr int kTextParGenReadIncomplete = 1443;

// What the editor tells its subscribers: the fields a change set (done, undone or redone), or, with
// `all`, that the whole record was read anew.
struct ParGenFieldsChanged {
    std::vector<ParGenField> fields;
    bool all = false;
};

// A change of some fields of the record, each from its old text to its new one.
class ParGenChange : public EditCommand {
public:
    struct Field {
        ParGenField field;
        std::string before;
        std::string after;
    };
    // `notices`: told of the fields each time the change runs (none: nobody is told).
    ParGenChange(std::string name, ParGenRecord& record, std::vector<Field> fields,
                 const Notifier<ParGenFieldsChanged>* notices = nullptr);

    void redo() override;
    void undo() override;
    bool changes() const override;

    const std::vector<Field>& fields() const { return m_fields; }
    // Typing on in one field: when `next` changes the same single field, this change takes on its
    // end (its before stays) and true is returned; otherwise nothing happens.
    bool absorb(const ParGenChange& next);
    // Marks the change as typing in a line edit: only typing takes in the typing that follows it.
    void markTyping() { m_typing = true; }
    // On the history: a typing change takes in the next one when that is typing on in the same field.
    bool mergeWith(const EditCommand& next) override;

private:
    void tell() const;

    ParGenRecord& m_record;
    std::vector<Field> m_fields;
    const Notifier<ParGenFieldsChanged>* m_notices;
    bool m_typing = false;
};

class ParGenEditor {
public:
    // Reads the document (or the defaults), as parGenAsEdited holds it; subscribers hear of all fields.
    void load(const std::filesystem::path& documentPath);

    // Tells `listener` of every change of the record while the subscription lives.
    [[nodiscard]] Subscription subscribe(std::function<void(const ParGenFieldsChanged&)> listener) {
        return m_notices.subscribe(std::move(listener));
    }

    const ParGenRecord& record() const { return m_record; }
    // The reason the document was not read completely; empty otherwise.
    const std::string& readError() const { return m_readError; }
    bool readCompletely() const { return m_policy.readCompletely(); }

    // ---- Changes, as commands not yet run (run one with redo(), take it back with undo()) ----
    // A field takes a new text. A new band also restarts both data-rate lists at their first item,
    // in the same step.
    std::unique_ptr<ParGenChange> setField(ParGenField field, std::string text);
    // A flag field checked or not ("1" / "0").
    std::unique_ptr<ParGenChange> setChecked(ParGenField field, bool on);
    // The user changed a field: setField's change, run and kept on the history as a step named
    // `name`; `typing` (a line edit) lets typing on in the same field join the step. Returns whether
    // anything changed.
    bool edit(ParGenField field, std::string text, std::string name, bool typing);

    // The undo history of the record.
    EditHistory& history() { return m_history; }

    // OK: checks the record, then writes it (see SavePolicy; the question is kTextParGenReplaceDocument).
    SavePolicy::Outcome confirm(const std::filesystem::path& documentPath, bool replaceConfirmed = false);

private:
    ParGenRecord m_record;
    std::string m_readError;
    SavePolicy m_policy;
    Notifier<ParGenFieldsChanged> m_notices;
    EditHistory m_history; // last: its steps refer to the record and the notices
};

} // namespace fabricor
