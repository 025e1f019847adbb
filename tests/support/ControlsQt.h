#pragma once
// Tests reach a window's controls as a user's tools do: by object name. A control that is not there
// ends the test with its name. (A push button unless told otherwise; the lookup is NamedChild's.)
#include "support/NamedChild.h"

#include <QPushButton>
#include <QString>

namespace fabricor::test {

template <typename T = QPushButton> T* control(const QObject& parent, const char* objectName) {
    return child<T>(parent, QString::fromLatin1(objectName));
}

} // namespace fabricor::test
