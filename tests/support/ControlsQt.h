#pragma once
// Tests reach a window's controls as a user's tools do: by object name. A control that is not there
// ends the test with its name.
#include <QObject>
#include <QPushButton>
#include <QString>

#include <stdexcept>
#include <string>

namespace fabricor::test {

template <typename T = QPushButton> T* control(const QObject& parent, const char* objectName) {
    T* found = parent.findChild<T*>(QString::fromLatin1(objectName));
    if (found == nullptr) {
        throw std::logic_error(std::string("no control named ") + objectName);
    }
    return found;
}

} // namespace fabricor::test
