#pragma once
// The base of the three editor windows (communication parameters, KNX rules, LoRaWAN devices).
//
// - The window is a view of its editor's undo history (a core EditHistory, given with setHistory):
//   every change of the data is a command pushed on it; Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo,
//   and the two actions follow the history (enabled, their texts "Undo <step>" and "Redo <step>" from
//   the string table). The window is "modified"
//   while the history is not at its clean point, which is set when the window is shown and after a
//   successful OK.
// - One way out without OK: Cancel, Escape and the title-bar close box all end in reject(), which
//   asks before discarding changes; "No" keeps the window open with its edits, and an unchanged
//   window closes at once.
// - OK saves through the shared save policy (the replace question, the ".bak" copy, the atomic write,
//   a failed write shown with the window kept open).
// - One way in for user actions (onAction): an open cell editor is committed first (a value its
//   column refuses stops the action), the handler runs
//   guarded (an exception becomes an error box, the window stays usable), and every change it
//   records is one step of the history.
#include "common/EditCommand.h"
#include "common/EditHistory.h"
#include "common/SavePolicy.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;

namespace fabricor {

class EditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit EditorDialog(QWidget* parent = nullptr);

    // The history the window shows and runs its changes on: its editor's, once given; until then
    // one of its own.
    void setHistory(EditHistory& history);
    const EditHistory& history() const { return *m_history; }
    // Changes since the window was shown or last saved.
    bool isModified() const;

    // Cancel, Escape and the close box: asks before discarding changes.
    void reject() override;

    // The undo and redo actions (window-wide shortcuts).
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }

    // The one way in for a user action: each time `trigger` is clicked or triggered, runAction runs
    // `handler` under the string-table text `nameText` (the step's name, in the language of the
    // moment).
    void onAction(QAbstractButton* trigger, int nameText, std::function<void()> handler);
    void onAction(QAction* trigger, int nameText, std::function<void()> handler);
    // Runs one user action now: commits an open cell editor, runs `handler` guarded (std::exception
    // and anything else become an error box) and makes every change it records one step of the
    // history named `text`. An action that records nothing leaves the history as it was; an action
    // run inside another joins the outer one's step.
    void runAction(const QString& text, const std::function<void()>& handler);
    // Runs a change and keeps it on the history: inside a running action, as part of that action's
    // step. A change that changes nothing is dropped; returns whether it was kept.
    bool record(std::unique_ptr<EditCommand> command);

protected:
    // The string-table text asked before changes are discarded.
    void setDiscardQuestion(int textIndex) { m_discardQuestion = textIndex; }
    // Puts what an open editor holds into the data before the window decides anything; false when
    // a column refused it (the table says so), and the action then does not run.
    virtual bool commitPendingEdits() { return true; }
    // A fresh history: the data as shown is the clean point.
    void startHistory();
    // Runs OK's save through the policy: `attempt(replaceConfirmed)` saves once; when it asks,
    // the question `replaceQuestion` is put, and on Yes it is run again. A refusal is shown. On
    // success the history is marked clean; returns true then.
    bool saveWithPolicy(int replaceQuestion, const std::function<SavePolicy::Outcome(bool)>& attempt);
    // Shows a failure of the check: the cursor goes to its place (goToFailure), then its text is shown.
    void showCheckFailure(const CheckFailure& failure);
    // Puts the cursor on the cell or field a failure of the check is about, so the user sees what the
    // message says; a window without such a place leaves it as it is.
    virtual void goToFailure(const CheckFailure&) {}

private:
    void updateActions();

    std::unique_ptr<EditHistory> m_ownHistory; // until the editor's is given
    EditHistory* m_history;
    EditHistory::Subscription m_listening;
    QAction* m_undoAction;
    QAction* m_redoAction;
    int m_discardQuestion = -1;
};

} // namespace fabricor
