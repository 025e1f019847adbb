/*
 * Records every box in the order shown and answers questions from the front of the script, or with
 * defaultAnswer once it is empty. ScopedDialogs swaps a scripted service in for its lifetime.
 */
#include "support/ScriptedDialogsQt.h"

namespace fabricor::test {

bool ScriptedDialogs::ask(QWidget*, const QString& text) {
    m_shown.push_back({"ask", text});
    if (answers.empty()) {
        return defaultAnswer;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

bool ScriptedDialogs::askDefaultNo(QWidget* parent, const QString& text) {
    const bool answer = ask(parent, text);
    // ask has just pushed this box, so back() is the question being asked.
    m_shown.back().defaultNo = true;
    return answer;
}

QStringList ScriptedDialogs::texts(const QString& kind) const {
    QStringList out;
    for (const auto& box : m_shown) {
        if (kind.isEmpty() || box.kind == kind) {
            out << box.text;
        }
    }
    return out;
}

ScopedDialogs::ScopedDialogs() {
    auto scripted = std::make_unique<ScriptedDialogs>();
    m_dialogs = scripted.get();
    m_previous = setDialogs(std::move(scripted));
}

ScopedDialogs::~ScopedDialogs() {
    setDialogs(std::move(m_previous));
}

} // namespace fabricor::test
