#pragma once
// The base of the three editor windows (communication parameters, KNX rules, LoRaWAN devices).
//
// - One undo history per window (a QUndoStack): every change of the window's data is a command on
//   it; Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo. The window is "modified" while the history is
//   not at its clean point, which is set when the window is shown and after a successful OK.
// - One way out without OK: Cancel, Escape and the title-bar close box all end in reject(), which
//   asks before discarding changes; "No" keeps the window open with its edits, and an unchanged
//   window closes at once.
// - OK saves through the shared save policy (the replace question, the ".bak" copy, the atomic write,
//   a failed write shown with the window kept open).
#include "common/SavePolicy.h"

#include <QDialog>

#include <functional>

class QAction;
class QUndoStack;

namespace fabricor {

class EditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit EditorDialog(QWidget* parent = nullptr);

    QUndoStack* undoStack() const { return m_undo; }
    // Changes since the window was shown or last saved.
    bool isModified() const;

    // Cancel, Escape and the close box: asks before discarding changes.
    void reject() override;

    // The undo and redo actions (window-wide shortcuts).
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }

protected:
    // The string-table text asked before changes are discarded.
    void setDiscardQuestion(int textIndex) { m_discardQuestion = textIndex; }
    // Puts what an open editor holds into the data before the window decides anything.
    virtual void commitPendingEdits() {}
    // A fresh history: the data as shown is the clean point.
    void startHistory();
    // Runs OK's save through the policy: `attempt(replaceConfirmed)` saves once; when it asks,
    // the question `replaceQuestion` is put, and on Yes it is run again. A refusal is shown. On
    // success the history is marked clean; returns true then.
    bool saveWithPolicy(int replaceQuestion, const std::function<SavePolicy::Outcome(bool)>& attempt);

private:
    QUndoStack* m_undo;
    QAction* m_undoAction;
    QAction* m_redoAction;
    int m_discardQuestion = -1;
};

} // namespace fabricor
