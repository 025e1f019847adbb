#pragma once
// The undo history of an editor: the commands that were run, in order, with the place between the
// ones done and the ones undone.
//
// - push() runs a command and keeps it as a step; a command that changes nothing is dropped, and a
//   step pushed after an undo drops the steps that could have been redone.
// - A group (beginGroup .. endGroup, nestable) makes everything pushed inside it one step under the
//   outermost group's name; a group in which nothing was pushed leaves no step and drops nothing.
// - The clean point is the place where the data equals what was saved; once its step was dropped it
//   can't be reached again.
// - A command may take in the next one (EditCommand::mergeWith: typing in one field), except into the
//   step at the clean point.
// - Listeners hear of every change of the history (the windows update their undo/redo actions).
#include "common/EditCommand.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fabricor {

class EditHistory {
public:
    EditHistory();
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Runs the command and keeps it; returns false when it was dropped (it changes nothing).
    bool push(std::unique_ptr<EditCommand> command);

    bool canUndo() const;
    bool canRedo() const;
    // Take back the last done step / do the next undone one again; false when there is none.
    bool undo();
    bool redo();
    // The names of the steps undo and redo would run (empty when there is none).
    std::string undoText() const;
    std::string redoText() const;

    // The steps kept, and how many of them are done.
    std::size_t count() const { return m_steps.size(); }
    std::size_t index() const { return m_index; }

    // Forgets every step; the data as it is now is the clean point.
    void clear();
    void setClean();
    bool isClean() const;

    // Everything pushed until the matching endGroup is one step named `text` (the outermost group's).
    void beginGroup(std::string text);
    void endGroup();
    bool inGroup() const { return m_groupDepth > 0; }

    // What happened to the history; `step` is the step pushed, undone or redone (else null).
    struct Change {
        enum class Kind { Pushed, Undone, Redone, Cleared, CleanMarked };
        Kind kind;
        const EditCommand* step;
    };
    using Listener = std::function<void(const Change&)>;
    // Listens while the subscription lives (either may end first).
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

    private:
        friend class EditHistory;
        struct Listeners;
        std::weak_ptr<Listeners> m_listeners;
        int m_id = 0;
    };
    [[nodiscard]] Subscription subscribe(Listener listener);
    // Counts the changes of the history, so a reader can tell whether what it showed is current.
    unsigned long long revision() const { return m_revision; }

private:
    class Group;
    void dropRedoTail();
    void notify(Change::Kind kind, const EditCommand* step);

    std::vector<std::unique_ptr<EditCommand>> m_steps;
    std::size_t m_index = 0;        // steps done: m_steps[0 .. m_index)
    std::ptrdiff_t m_clean = 0;     // the clean point as an index; -1: unreachable
    std::unique_ptr<Group> m_group; // the open group's commands
    int m_groupDepth = 0;
    unsigned long long m_revision = 0;
    std::shared_ptr<Subscription::Listeners> m_listeners;
};

} // namespace fabricor
