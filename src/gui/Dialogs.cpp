/*
 * Keeps the process-wide Dialogs service in a function-local static that starts as a
 * MessageBoxDialogs, and builds the QMessageBox each kind of message uses. Every MessageBoxDialogs
 * method goes through show, which runs the box modally and reports whether Yes was pressed.
 * runGuarded sends exceptions to the error method of whichever service is current.
 */
#include "gui/Dialogs.h"

#include <QMessageBox>
#include <QWidget>

#include "lang/SharedTexts.h"
#include "lang/StringTable.h"

#include <exception>

namespace fabricor {

namespace {
std::unique_ptr<Dialogs>& current() {
    // The static is created on first use, and setDialogs swaps its contents in place, so dialogs()
    // always reaches the current service.
    static std::unique_ptr<Dialogs> service = std::make_unique<MessageBoxDialogs>();
    return service;
}

bool show(QWidget* parent, BoxKind kind, const QString& text) {
    const std::unique_ptr<QMessageBox> box = makeMessageBox(parent, kind, text);
    // Boxes that have only an OK button always return false here; their callers ignore the result.
    return box->exec() == QMessageBox::Yes;
}
} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, BoxKind kind, const QString& text) {
    // These defaults serve Question and DiscardQuestion; the other kinds replace both the icon and
    // the buttons.
    QMessageBox::Icon icon = QMessageBox::Question;
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    switch (kind) {
    case BoxKind::Error:
        icon = QMessageBox::Critical;
        buttons = QMessageBox::Ok;
        break;
    case BoxKind::Warning:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Ok;
        break;
    case BoxKind::Information:
        icon = QMessageBox::Information;
        buttons = QMessageBox::Ok;
        break;
    case BoxKind::Question:
    case BoxKind::DiscardQuestion:
        break;
    }
    // The title is taken from the parent window; without a parent, the title is empty.
    auto box = std::make_unique<QMessageBox>(icon, parent != nullptr ? parent->windowTitle() : QString(),
                                             text, buttons, parent);
    // Plain text makes text that looks like markup appear literally.
    box->setTextFormat(Qt::PlainText);
    if (kind == BoxKind::DiscardQuestion) {
        // Only DiscardQuestion sets a default button; Question leaves the choice to Qt.
        box->setDefaultButton(QMessageBox::No);
    }
    return box;
}

void MessageBoxDialogs::error(QWidget* parent, const QString& text) {
    show(parent, BoxKind::Error, text);
}
void MessageBoxDialogs::warning(QWidget* parent, const QString& text) {
    show(parent, BoxKind::Warning, text);
}
void MessageBoxDialogs::information(QWidget* parent, const QString& text) {
    show(parent, BoxKind::Information, text);
}
bool MessageBoxDialogs::ask(QWidget* parent, const QString& text) {
    return show(parent, BoxKind::Question, text);
}

bool MessageBoxDialogs::askDiscard(QWidget* parent, const QString& text) {
    return show(parent, BoxKind::DiscardQuestion, text);
}

bool MessageBoxDialogs::askDefaultNo(QWidget* parent, const QString& text) {
    return show(parent, BoxKind::DiscardQuestion, text); // the same box: No is the default
}

Dialogs& dialogs() {
    return *current();
}

void runGuarded(QWidget* parent, const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // The exception's message is taken to be UTF-8.
        dialogs().error(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        // Exceptions that do not derive from std::exception carry no message, so a generic text
        // from the string table is shown instead.
        dialogs().error(parent, qtext(langText(kTextUnexpectedError)));
    }
}

std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> service) {
    std::unique_ptr<Dialogs> previous = std::move(current());
    // A null service restores a MessageBoxDialogs, so dialogs() never dereferences a null pointer.
    current() = service ? std::move(service) : std::make_unique<MessageBoxDialogs>();
    return previous;
}

} // namespace fabricor
