#pragma once
// An undo command for a change that was already made when it is recorded: the first redo() (the
// one QUndoStack::push runs) does nothing; later ones make the change again. Commands given the
// same merge key one after the other (typing in one field) become one step.
#include <QUndoCommand>

#include <functional>

namespace fabricor {

class DoneCommand : public QUndoCommand {
public:
    DoneCommand(const QString& text, std::function<void()> undo, std::function<void()> redo,
                const void* mergeKey = nullptr)
        : QUndoCommand(text), m_undo(std::move(undo)), m_redo(std::move(redo)), m_mergeKey(mergeKey) {}

    void undo() override { m_undo(); }
    void redo() override {
        if (m_first) {
            m_first = false;
            return;
        }
        m_redo();
    }
    int id() const override { return m_mergeKey != nullptr ? kMergeId : -1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = dynamic_cast<const DoneCommand*>(other);
        if (next == nullptr || next->m_mergeKey != m_mergeKey) {
            return false;
        }
        m_redo = next->m_redo; // the merged step ends where the later one ends
        return true;
    }

private:
    static constexpr int kMergeId = 0x4649; // every mergeable command of the program
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    const void* m_mergeKey;
    bool m_first = true;
};

} // namespace fabricor
