#pragma once
// A dialog service for GUI tests: records every box and answers questions from a script.
#include "gui/Dialogs.h"

#include <QStringList>
#include <deque>

namespace fabricor::test {

struct ShownBox {
    QString kind; // "error", "warning", "information", "ask"
    QString text;
    bool defaultNo = false; // a question whose default button is No (askDefaultNo)
};

class ScriptedDialogs : public Dialogs {
public:
    void error(QWidget*, const QString& text) override { m_shown.push_back({"error", text}); }
    void warning(QWidget*, const QString& text) override { m_shown.push_back({"warning", text}); }
    void information(QWidget*, const QString& text) override { m_shown.push_back({"information", text}); }
    bool ask(QWidget*, const QString& text) override;
    bool askDefaultNo(QWidget* parent, const QString& text) override;

    // Answers for the next questions, in order; when none is left, `defaultAnswer` is used.
    std::deque<bool> answers;
    bool defaultAnswer = true;

    const std::vector<ShownBox>& shown() const { return m_shown; }
    QStringList texts(const QString& kind = {}) const;
    void clear() { m_shown.clear(); }

private:
    std::vector<ShownBox> m_shown;
};

// Installs a ScriptedDialogs for the lifetime of this object and restores the previous service.
class ScopedDialogs {
public:
    ScopedDialogs();
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;
    ScriptedDialogs& operator*() { return *m_dialogs; }
    ScriptedDialogs* operator->() { return m_dialogs; }

private:
    ScriptedDialogs* m_dialogs;
    std::unique_ptr<Dialogs> m_previous;
};

} // namespace fabricor::test
