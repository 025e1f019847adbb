#pragma once
// A change that was already made when it is recorded: the first redo() (the one the history runs on
// push) does nothing; later ones make the change again. Commands given the same merge key one after
// the other (typing in one field) become one step.
#include "common/EditCommand.h"

#include <QString>

#include <functional>

namespace fabricor {

class DoneCommand : public EditCommand {
public:
    DoneCommand(const QString& text, std::function<void()> undo, std::function<void()> redo,
                const void* mergeKey = nullptr)
        : EditCommand(text.toStdString()), m_undo(std::move(undo)), m_redo(std::move(redo)),
          m_mergeKey(mergeKey) {}

    void undo() override { m_undo(); }
    void redo() override {
        if (m_first) {
            m_first = false;
            return;
        }
        m_redo();
    }
    bool changes() const override { return true; }
    bool mergeWith(const EditCommand& other) override {
        const auto* next = dynamic_cast<const DoneCommand*>(&other);
        if (m_mergeKey == nullptr || next == nullptr || next->m_mergeKey != m_mergeKey) {
            return false;
        }
        m_redo = next->m_redo; // the merged step ends where the later one ends
        return true;
    }

private:
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    const void* m_mergeKey;
    bool m_first = true;
};

} // namespace fabricor
