/*
 * Implements field changes as undoable commands, together with the editor that issues them.
 * setField builds a ParGenChange holding each field's old and new text, and edit runs that change
 * through the history. Every redo or undo writes the record and tells the subscribers which fields
 * it touched. load replaces the record wholesale and notifies with `all`; confirm checks and
 * writes through the shared save policy.
 */
#include "pargen/ParGenEditor.h"

#include "pargen/ParGenCheck.h"
#include "pargen/ParGenDocument.h"

#include <algorithm>

namespace fabricor {

namespace {
using F = ParGenField;
} // namespace

// The change holds a reference to the record and a pointer to the notifier, so both must outlive
// it.
ParGenChange::ParGenChange(std::string name, ParGenRecord& record, std::vector<Field> fields,
                           const Notifier<ParGenFieldsChanged>* notices)
    : EditCommand(std::move(name)), m_record(record), m_fields(std::move(fields)), m_notices(notices) {}

void ParGenChange::redo() {
    for (const Field& f : m_fields) {
        m_record[f.field] = f.after;
    }
    // Subscribers are told only after all fields are set, so they never see a new band without its
    // matching data rates.
    tell();
}

void ParGenChange::undo() {
    // Backwards, so a field named twice ends at its first old text.
    for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it) {
        m_record[it->field] = it->before;
    }
    tell();
}

void ParGenChange::tell() const {
    if (m_notices != nullptr) {
        ParGenFieldsChanged changed;
        for (const Field& f : m_fields) {
            // Fields are listed in the change's own order; a field named twice appears twice.
            changed.fields.push_back(f.field);
        }
        m_notices->notify(changed);
    }
}

bool ParGenChange::changes() const {
    return std::any_of(m_fields.begin(), m_fields.end(), [](const Field& f) { return f.before != f.after; });
}

// Example: typing "A" then "AB" into an empty field merges into one change from "" to "AB". Only
// single-field changes merge, so a band change, which carries three fields, never absorbs and is
// never absorbed.
bool ParGenChange::absorb(const ParGenChange& next) {
    if (&next.m_record != &m_record || m_fields.size() != 1 || next.m_fields.size() != 1 ||
        next.m_fields.front().field != m_fields.front().field) {
        return false;
    }
    m_fields.front().after = next.m_fields.front().after;
    return true;
}

bool ParGenChange::mergeWith(const EditCommand& next) {
    const auto* typing = dynamic_cast<const ParGenChange*>(&next);
    // Both changes must be marked typing: a pick from a list that follows typing in the same field
    // starts a new step.
    return m_typing && typing != nullptr && typing->m_typing && absorb(*typing);
}

void ParGenEditor::load(const std::filesystem::path& documentPath) {
    auto load = readParGenDocument(documentPath);
    m_record = parGenAsEdited(std::move(load.data));
    m_readError = std::move(load.error);
    // The save policy learns whether the read was complete, which decides whether OK must ask
    // before replacing the file.
    m_policy.loaded(m_readError.empty());
    m_notices.notify(ParGenFieldsChanged{{}, true});
}

std::unique_ptr<ParGenChange> ParGenEditor::setField(ParGenField field, std::string text) {
    std::vector<ParGenChange::Field> fields;
    fields.push_back({field, m_record[field], std::move(text)});
    // Example: going from EU868 to US915 adds DataRate set to US915's first rate and RX2 set to
    // "SF12BW500". Choosing the same band again adds nothing. The rates are worked out on a copy
    // because the change must not run yet.
    if (field == F::RfBand && fields.front().after != fields.front().before) {
        ParGenRecord banded = m_record;
        banded.applyBand(fields.front().after);
        for (const F rate : {F::DataRate, F::Rx2DataRate}) {
            fields.push_back({rate, m_record[rate], banded[rate]});
        }
    }
    return std::make_unique<ParGenChange>(std::string(parGenElement(field).name), m_record, std::move(fields),
                                          &m_notices);
}

bool ParGenEditor::edit(ParGenField field, std::string text, std::string name, bool typing) {
    std::unique_ptr<ParGenChange> change = setField(field, std::move(text));
    // An edit that leaves the text as it was makes no history step and returns false.
    if (!change->changes()) {
        return false;
    }
    change->setText(std::move(name));
    if (typing) {
        change->markTyping(); // typing on in the same field stays one step
    }
    return m_history.push(std::move(change));
}

std::unique_ptr<ParGenChange> ParGenEditor::setChecked(ParGenField field, bool on) {
    return setField(field, on ? "1" : "0");
}

SavePolicy::Outcome ParGenEditor::confirm(const std::filesystem::path& documentPath, bool replaceConfirmed) {
    // The document holds the gateway's mode whatever the record says; the check sees it so.
    const auto check = [this] {
        ParGenRecord written = m_record;
        written[F::LoRaWanMode] = std::string(kLoRaWanGatewayMode);
        return checkParGen(written, parGenLayout(written));
    };
    const auto write = [&] { return writeParGenDocument(documentPath, m_record); };
    SavePolicy::Outcome outcome = m_policy.save(documentPath, check, write, {}, replaceConfirmed);
    // After a save the read error is cleared, since the file on disk is now the complete one just
    // written.
    if (outcome.step == SavePolicy::Step::Saved) {
        m_readError.clear();
    }
    return outcome;
}

} // namespace fabricor
