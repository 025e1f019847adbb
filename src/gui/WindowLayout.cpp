/*
 * Stores a window's geometry as Base64 text in the shared Window_Layouts map and restores it from
 * there, keyed by object name and part.
 */
#include "gui/WindowLayout.h"

#include "common/SharedState.h"

#include <QByteArray>
#include <QWidget>

namespace fabricor {

namespace {

const QString kGeometry = QStringLiteral("geometry");

} // namespace

std::string windowLayoutKey(const QWidget& window, const QString& part) {
    // A window named W gets the key "W/geometry"; windows with the same object name share one
    // entry.
    return (window.objectName() + QLatin1Char('/') + part).toStdString();
}

bool restoreWindowGeometry(QWidget& window) {
    const auto& layouts = shared().Window_Layouts;
    const auto it = layouts.find(windowLayoutKey(window, kGeometry));
    // restoreGeometry is tried only when an entry exists, and data it cannot use makes it return
    // false.
    return it != layouts.end() &&
           window.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(it->second)));
}

void rememberWindowGeometry(const QWidget& window) {
    shared().Window_Layouts[windowLayoutKey(window, kGeometry)] =
        window.saveGeometry().toBase64().toStdString();
}

} // namespace fabricor
