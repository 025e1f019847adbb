#pragma once
// Every message box goes through this service. The program uses QMessageBox with plain text;
// tests install a scripted one that records what was shown and answers questions.
#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace fabricor {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Error icon, one OK button.
    virtual void error(QWidget* parent, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& text) = 0;
    // Yes / No question; true for Yes.
    virtual bool ask(QWidget* parent, const QString& text) = 0;
    // The same for a question whose Yes throws work away: No is the default button, so Enter
    // pressed by habit keeps the work.
    virtual bool askDiscard(QWidget* parent, const QString& text) { return ask(parent, text); }
    // The same for a question whose Yes goes on with something the user may regret (overlapping
    // values loaded into a device, a device given built-in defaults): No is the default button.
    virtual bool askDefaultNo(QWidget* parent, const QString& text) { return ask(parent, text); }
};

class MessageBoxDialogs : public Dialogs {
public:
    void error(QWidget* parent, const QString& text) override;
    void warning(QWidget* parent, const QString& text) override;
    void information(QWidget* parent, const QString& text) override;
    bool ask(QWidget* parent, const QString& text) override;
    bool askDiscard(QWidget* parent, const QString& text) override;
    bool askDefaultNo(QWidget* parent, const QString& text) override;
};

// The box MessageBoxDialogs shows for each kind of message, built but not shown (its buttons carry
// Qt's texts in the language chosen).
enum class BoxKind { Error, Warning, Information, Question, DiscardQuestion };
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, BoxKind kind, const QString& text);

// The service in use (a MessageBoxDialogs until another one is installed).
Dialogs& dialogs();
// Installs a service; returns the one it replaces.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> service);

// Runs one user action: an exception becomes an error box over `parent` and the window stays usable.
void runGuarded(QWidget* parent, const std::function<void()>& action);

// Converts a core text (UTF-8) for the interface.
inline QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// A core text as the caption of a button, check box or tab: "&" shows as itself, never as a
// keyboard mnemonic.
inline QString qcaption(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace fabricor
