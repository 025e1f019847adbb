#include "gui/EditorDialog.h"

#include "gui/Dialogs.h"
#include "lang/StepNames.h"
#include "lang/StringTable.h"

#include <QAbstractButton>
#include <QAction>

namespace fabricor {

EditorDialog::EditorDialog(QWidget* parent)
    : QDialog(parent), m_ownHistory(std::make_unique<EditHistory>()), m_history(m_ownHistory.get()),
      m_undoAction(new QAction(this)), m_redoAction(new QAction(this)) {
    m_undoAction->setObjectName(QStringLiteral("Act_Undo"));
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_undoAction->setShortcutContext(Qt::WindowShortcut);
    m_redoAction->setObjectName(QStringLiteral("Act_Redo"));
    m_redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    m_redoAction->setShortcutContext(Qt::WindowShortcut);
    // Undo and redo are actions like any other; they record nothing themselves.
    connect(m_undoAction, &QAction::triggered, this,
            [this] { runAction({}, [this] { m_history->undo(); }); });
    connect(m_redoAction, &QAction::triggered, this,
            [this] { runAction({}, [this] { m_history->redo(); }); });
    addAction(m_undoAction);
    addAction(m_redoAction);
    setHistory(*m_ownHistory);
}

void EditorDialog::setHistory(EditHistory& history) {
    m_history = &history;
    m_listening = history.subscribe([this](const EditHistory::Change&) { updateActions(); });
    if (m_ownHistory.get() != &history) {
        m_ownHistory.reset();
    }
    updateActions();
}

namespace {

// "Undo Paste": the action's text around the step's name; the bare text when there is no step.
QString historyActionText(int withStep, int withoutStep, const std::string& step) {
    return qtext(step.empty() ? langText(withoutStep) : fillWords(langText(withStep), {step}));
}

} // namespace

void EditorDialog::updateActions() {
    m_undoAction->setEnabled(m_history->canUndo());
    m_undoAction->setText(historyActionText(kTextUndoStep, kTextUndoNothing, m_history->undoText()));
    m_redoAction->setEnabled(m_history->canRedo());
    m_redoAction->setText(historyActionText(kTextRedoStep, kTextRedoNothing, m_history->redoText()));
}

void EditorDialog::onAction(QAbstractButton* trigger, int nameText, std::function<void()> handler) {
    connect(trigger, &QAbstractButton::clicked, this, [this, nameText, handler = std::move(handler)] {
        runAction(qtext(langText(nameText)), handler);
    });
}

void EditorDialog::onAction(QAction* trigger, int nameText, std::function<void()> handler) {
    connect(trigger, &QAction::triggered, this, [this, nameText, handler = std::move(handler)] {
        runAction(qtext(langText(nameText)), handler);
    });
}

void EditorDialog::runAction(const QString& text, const std::function<void()>& handler) {
    // Everything the handler records is one step; the group closes even on an exception. A group in
    // which nothing was recorded (copy a row, a refused paste) leaves no step and drops nothing.
    struct Grouped {
        EditHistory& history;
        Grouped(EditHistory& h, const QString& name) : history(h) { history.beginGroup(name.toStdString()); }
        ~Grouped() { history.endGroup(); }
        Grouped(const Grouped&) = delete;
        Grouped& operator=(const Grouped&) = delete;
    };
    runGuarded(this, [this, &text, &handler] {
        // What an open cell editor holds goes in first, as its own step, as on leaving the cell; a
        // value its column refuses stops the action (the table shows why and the value to put right).
        if (!commitPendingEdits()) {
            return;
        }
        const Grouped grouped(*m_history, text);
        handler();
    });
}

bool EditorDialog::record(std::unique_ptr<EditCommand> command) {
    return m_history->push(std::move(command));
}

bool EditorDialog::isModified() const {
    return !m_history->isClean();
}

void EditorDialog::startHistory() {
    m_history->clear();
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

void EditorDialog::showCheckFailure(const CheckFailure& failure) {
    goToFailure(failure);
    dialogs().error(this, qtext(failure.text));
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
        m_history->setClean();
        return true;
    case SavePolicy::Step::Invalid:
        if (outcome.failure) {
            showCheckFailure(*outcome.failure);
            return false;
        }
        dialogs().error(this, qtext(outcome.text));
        return false;
    case SavePolicy::Step::WriteFailed:
        dialogs().error(this, qtext(outcome.text));
        return false;
    case SavePolicy::Step::AskReplace:
        return false;
    }
    return false;
}

} // namespace fabricor
