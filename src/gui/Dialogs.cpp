#include "gui/Dialogs.h"

#include <QMessageBox>
#include <QWidget>

#include "lang/SharedTexts.h"
#include "lang/StringTable.h"

#include <exception>

namespace fabricor {

namespace {
std::unique_ptr<Dialogs>& current() {
    static std::unique_ptr<Dialogs> service = std::make_unique<MessageBoxDialogs>();
    return service;
}

QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, parent != nullptr ? parent->windowTitle() : QString(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
} // namespace

void MessageBoxDialogs::error(QWidget* parent, const QString& text) {
    show(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}
void MessageBoxDialogs::warning(QWidget* parent, const QString& text) {
    show(parent, QMessageBox::Warning, text, QMessageBox::Ok);
}
void MessageBoxDialogs::information(QWidget* parent, const QString& text) {
    show(parent, QMessageBox::Information, text, QMessageBox::Ok);
}
bool MessageBoxDialogs::ask(QWidget* parent, const QString& text) {
    return show(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool MessageBoxDialogs::askDiscard(QWidget* parent, const QString& text) {
    return show(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

Dialogs& dialogs() {
    return *current();
}

void runGuarded(QWidget* parent, const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        dialogs().error(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        dialogs().error(parent, qtext(langText(kTextUnexpectedError)));
    }
}

std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> service) {
    std::unique_ptr<Dialogs> previous = std::move(current());
    current() = service ? std::move(service) : std::make_unique<MessageBoxDialogs>();
    return previous;
}

} // namespace fabricor
