#include "gui/EditorDialog.h"

#include "gui/Dialogs.h"
#include "lang/StringTable.h"

#include <QAbstractButton>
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
    // Undo and redo are actions like any other; they record nothing themselves.
    connect(m_undoAction, &QAction::triggered, this, [this] { runAction({}, [this] { m_undo->undo(); }); });
    connect(m_redoAction, &QAction::triggered, this, [this] { runAction({}, [this] { m_undo->redo(); }); });
    addAction(m_undoAction);
    addAction(m_redoAction);
}

void EditorDialog::onAction(QAbstractButton* trigger, std::function<void()> handler) {
    connect(trigger, &QAbstractButton::clicked, this,
            [this, trigger, handler = std::move(handler)] { runAction(trigger->text(), handler); });
}

void EditorDialog::onAction(QAction* trigger, std::function<void()> handler) {
    connect(trigger, &QAction::triggered, this,
            [this, trigger, handler = std::move(handler)] { runAction(trigger->text(), handler); });
}

void EditorDialog::runAction(const QString& text, const std::function<void()>& handler) {
    // Counts the running actions; the outermost one closes the step it opened, even on an exception.
    struct Running {
        EditorDialog& dialog;
        explicit Running(EditorDialog& d, const QString& name) : dialog(d) {
            if (dialog.m_actionDepth++ == 0) {
                dialog.m_actionText = name;
            }
        }
        ~Running() {
            if (--dialog.m_actionDepth == 0 && dialog.m_actionStep) {
                dialog.m_actionStep = false;
                dialog.m_undo->endMacro();
            }
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };
    runGuarded(this, [this, &text, &handler] {
        // What an open cell editor holds goes in first, as its own step, as on leaving the cell.
        commitPendingEdits();
        const Running running(*this, text);
        handler();
    });
}

void EditorDialog::record(QUndoCommand* command) {
    // The step opens with the action's first change, so an action that changes nothing (copy a row,
    // a refused paste) neither adds an empty step nor drops what could be redone.
    if (m_actionDepth > 0 && !m_actionStep) {
        m_undo->beginMacro(m_actionText);
        m_actionStep = true;
    }
    m_undo->push(command);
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
