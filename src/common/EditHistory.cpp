/*
 * Keeps an editor's undo steps in a vector, with an index that splits the done steps from the
 * undone ones, and tells subscribed listeners of each change. push runs a command, then merges it
 * into the step before the index or appends it, after first dropping the steps past the index.
 * While a group is open, pushed commands collect in one Group that endGroup appends as a single
 * step, and listeners hear of it only then. Listeners sit in a list the history owns; each
 * Subscription holds it through a weak pointer, so a subscription that outlives its history finds
 * the list gone and removes nothing.
 */
#include "common/EditHistory.h"

#include <algorithm>
#include <utility>

namespace fabricor {

struct EditHistory::Subscription::Listeners {
    // Ids start at 1, so a default-made subscription (id 0) never matches an entry.
    std::vector<std::pair<int, Listener>> list;
    int nextId = 1;
};

EditHistory::Subscription::~Subscription() {
    // lock() fails once the history is destroyed; there is then no list to remove the entry from.
    if (const auto listeners = m_listeners.lock()) {
        std::erase_if(listeners->list, [this](const auto& entry) { return entry.first == m_id; });
    }
}

EditHistory::Subscription::Subscription(Subscription&& other) noexcept
    : m_listeners(std::move(other.m_listeners)), m_id(other.m_id) {
    // The source must end up empty, or its destructor would remove the listener that now belongs
    // to this subscription.
    other.m_listeners.reset();
}

EditHistory::Subscription& EditHistory::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The old subscription moves into a local, which removes its listener when the function
        // returns.
        Subscription old(std::move(*this));
        m_listeners = std::move(other.m_listeners);
        m_id = other.m_id;
        other.m_listeners.reset();
    }
    return *this;
}

// The commands of one group, run in order, undone in reverse; their rows together.
class EditHistory::Group : public EditCommand {
public:
    explicit Group(std::string text) : EditCommand(std::move(text)) {}
    void add(std::unique_ptr<EditCommand> command) {
        const int first = command->firstRow();
        const int last = command->lastRow();
        // The group's rows span those of all its commands; a last row of -1 (to the end) in either
        // makes the span run to the end. Example: 3..5, then 7..-1, gives 3..-1.
        if (m_commands.empty()) {
            setRows(first, last);
        } else {
            setRows(std::min(firstRow(), first), lastRow() < 0 || last < 0 ? -1 : std::max(lastRow(), last));
        }
        m_commands.push_back(std::move(command));
    }
    bool empty() const { return m_commands.empty(); }
    EditCommand* last() const { return m_commands.empty() ? nullptr : m_commands.back().get(); }

    void redo() override {
        for (auto& command : m_commands) {
            command->redo();
        }
    }
    void undo() override {
        // Reverse order, so each command is undone on the data it left.
        for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
            (*it)->undo();
        }
    }
    bool changes() const override { return !m_commands.empty(); }

private:
    std::vector<std::unique_ptr<EditCommand>> m_commands;
};

EditHistory::EditHistory() : m_listeners(std::make_shared<Subscription::Listeners>()) {}

EditHistory::~EditHistory() = default;

EditHistory::Subscription EditHistory::subscribe(Listener listener) {
    Subscription subscription;
    subscription.m_id = m_listeners->nextId++;
    subscription.m_listeners = m_listeners;
    m_listeners->list.emplace_back(subscription.m_id, std::move(listener));
    return subscription;
}

void EditHistory::notify(Change::Kind kind, const EditCommand* step) {
    // The revision is counted before the listeners run, so they read the new value.
    ++m_revision;
    // A listener may subscribe or end a subscription while it is told; it works on a copy.
    const auto listeners = m_listeners->list;
    for (const auto& [id, listener] : listeners) {
        listener(Change{kind, step});
    }
}

void EditHistory::dropRedoTail() {
    if (m_index < m_steps.size()) {
        // A clean point inside the dropped tail can no longer be reached; one at m_index itself
        // stays. Example: 5 steps, index 3, clean 4 gives -1.
        if (m_clean > static_cast<std::ptrdiff_t>(m_index)) {
            m_clean = -1;
        }
        m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(m_index), m_steps.end());
    }
}

bool EditHistory::push(std::unique_ptr<EditCommand> command) {
    // A null command, or one that changes nothing, is neither run nor kept.
    if (command == nullptr || !command->changes()) {
        return false;
    }
    // The command is run in every case below, including when it is then merged into an earlier
    // command.
    command->redo();
    if (m_groupDepth > 0) {
        if (m_group->empty()) {
            dropRedoTail(); // the group becomes a step with its first change
        }
        EditCommand* last = m_group->last();
        if (last == nullptr || !last->mergeWith(*command)) {
            m_group->add(std::move(command));
        }
        // Inside a group the revision advances but listeners are not told; they hear of the whole
        // group at endGroup.
        ++m_revision;
        return true;
    }
    dropRedoTail();
    EditCommand* top = m_index > 0 ? m_steps[m_index - 1].get() : nullptr;
    // No merge into the step that ends at the clean point: that would change the data at that
    // point while isClean still reported clean.
    if (top != nullptr && static_cast<std::ptrdiff_t>(m_index) != m_clean && top->mergeWith(*command)) {
        notify(Change::Kind::Pushed, top);
        return true;
    }
    m_steps.push_back(std::move(command));
    m_index = m_steps.size();
    notify(Change::Kind::Pushed, m_steps.back().get());
    return true;
}

void EditHistory::beginGroup(std::string text) {
    // Only the outermost group creates the Group; the names given to inner groups are ignored.
    if (m_groupDepth++ == 0) {
        m_group = std::make_unique<Group>(std::move(text));
    }
}

void EditHistory::endGroup() {
    // An endGroup without a matching beginGroup does nothing; an inner one only lowers the depth.
    if (m_groupDepth == 0 || --m_groupDepth > 0) {
        return;
    }
    std::unique_ptr<Group> group = std::move(m_group);
    // An empty group adds no step and has dropped no redo tail, since only its first push would
    // have done that.
    if (group->empty()) {
        return;
    }
    m_steps.push_back(std::move(group));
    m_index = m_steps.size();
    notify(Change::Kind::Pushed, m_steps.back().get());
}

bool EditHistory::canUndo() const {
    // While an open group holds commands that already ran, undo and redo wait, because those
    // commands are not a step yet.
    return m_index > 0 && (m_groupDepth == 0 || m_group->empty());
}

bool EditHistory::canRedo() const {
    return m_index < m_steps.size() && (m_groupDepth == 0 || m_group->empty());
}

bool EditHistory::undo() {
    if (!canUndo()) {
        return false;
    }
    // m_index points past the last done step, so it is lowered before indexing.
    EditCommand* step = m_steps[--m_index].get();
    step->undo();
    notify(Change::Kind::Undone, step);
    return true;
}

bool EditHistory::redo() {
    if (!canRedo()) {
        return false;
    }
    EditCommand* step = m_steps[m_index++].get();
    step->redo();
    notify(Change::Kind::Redone, step);
    return true;
}

std::string EditHistory::undoText() const {
    return m_index > 0 ? m_steps[m_index - 1]->text() : std::string();
}

std::string EditHistory::redoText() const {
    return m_index < m_steps.size() ? m_steps[m_index]->text() : std::string();
}

void EditHistory::clear() {
    m_steps.clear();
    m_index = 0;
    m_clean = 0;
    // An open group is thrown away too, without undoing the commands already run in it.
    m_group.reset();
    m_groupDepth = 0;
    notify(Change::Kind::Cleared, nullptr);
}

void EditHistory::setClean() {
    m_clean = static_cast<std::ptrdiff_t>(m_index);
    notify(Change::Kind::CleanMarked, nullptr);
}

bool EditHistory::isClean() const {
    return m_clean == static_cast<std::ptrdiff_t>(m_index) && (m_groupDepth == 0 || m_group->empty());
}

} // namespace fabricor
