#include "gui/EditorDialog.h"

#include "gui/Dialogs.h"
#include "lang/StringTable.h"

#include <QAction>
#include <QUndoStack>

namespace fabricor {

EditorDialog::EditorDialog(QWidget* parent)
    : QDialog(parent), m_undo(new QUndoStack(this)), m_undoAction(new QAction(this)),
      m_redoAction(new QAction(this)) {
    m_undoAction->setObjectName(QStringLiteral("Act_Undo"));
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_undoAction->setShortcutContext(Qt::WindowShortcut);
    m_redoAction->setObjectName(QStringLiteral("Act_Redo"));
    m_redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    m_redoAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_undoAction, &QAction::triggered, this, [this] {
        runGuarded(this, [this] {
            commitPendingEdits();
            m_undo->undo();
        });
    });
    connect(m_redoAction, &QAction::triggered, this, [this] {
        runGuarded(this, [this] {
            commitPendingEdits();
            m_undo->redo();
        });
    });
    addAction(m_undoAction);
    addAction(m_redoAction);
}

bool EditorDialog::isModified() const {
    return !m_undo->isClean();
}

void EditorDialog::startHistory() {
    m_undo->clear();
    m_undo->setClean();
}

void EditorDialog::reject() {
    bool close = false;
    runGuarded(this, [this, &close] {
        commitPendingEdits();
        close = !isModified() || m_discardQuestion < 0 ||
                dialogs().askDiscard(this, qtext(langText(m_discardQuestion)));
    });
    if (close) {
        QDialog::reject();
    }
}

bool EditorDialog::saveWithPolicy(int replaceQuestion,
                                  const std::function<SavePolicy::Outcome(bool)>& attempt) {
    SavePolicy::Outcome outcome = attempt(false);
    if (outcome.step == SavePolicy::Step::AskReplace) {
        if (!dialogs().ask(this, qtext(langText(replaceQuestion)))) {
            return false;
        }
        outcome = attempt(true);
    }
    switch (outcome.step) {
    case SavePolicy::Step::Saved:
        m_undo->setClean();
        return true;
    case SavePolicy::Step::Invalid:
    case SavePolicy::Step::WriteFailed:
        dialogs().error(this, qtext(outcome.text));
        return false;
    case SavePolicy::Step::AskReplace:
        return false;
    }
    return false;
}

} // namespace fabricor
