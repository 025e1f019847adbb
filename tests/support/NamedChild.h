#pragma once
// Finds a window's control by its object name, as a user finds it by its caption; a missing one
// fails the test with its name.
#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace fabricor::test {

template <class T> T* child(const QObject& parent, const QString& name) {
    T* found = parent.findChild<T*>(name);
    if (found == nullptr) {
        throw std::logic_error("no " + name.toStdString() + " in " + parent.objectName().toStdString());
    }
    return found;
}
template <class T> T* child(const QObject* parent, const QString& name) {
    return child<T>(*parent, name);
}

} // namespace fabricor::test
