#pragma once
// A window's remembered layout lives in the shared state's Window_Layouts (saved in the settings'
// "windows" group), one entry per part under "<window's object name>/<part>". The window's size and
// place is the part "geometry".
#include <QString>

#include <string>

class QWidget;

namespace fabricor {

// The key of a part of `window`'s layout.
std::string windowLayoutKey(const QWidget& window, const QString& part);
// Gives `window` its remembered size and place; false when there is none or it cannot be used.
bool restoreWindowGeometry(QWidget& window);
// Remembers `window`'s size and place.
void rememberWindowGeometry(const QWidget& window);

} // namespace fabricor
