#pragma once
// A window's remembered layout: its size and place, its splitters and its tables' column widths,
// kept in the settings ("Fabricor.xml", group "windows": the shared state's Window_Layouts) under
// the window's object name. Saved when the window hides, restored when it shows.
#include <QString>

#include <string>

class QWidget;

namespace fabricor {

// How a window without a remembered size opens.
enum class FirstSize {
    Natural,     // the size its layout asks for
    ScreenShare, // most of the screen's free area (tables that should show many rows)
};

// The size and place and the splitters; what is not remembered takes its first showing's form
// (`first`; the panes of a splitter share it alike).
void restoreWindowLayout(QWidget* window, FirstSize first);
// The column widths of the window's tables; a table without remembered widths fits its columns.
void restoreTableLayouts(QWidget* window);
void saveWindowLayout(const QWidget* window);

// Another remembered part of a window (a view's choice); empty when none.
std::string rememberedPart(const QWidget* window, const QString& part);
void rememberPart(const QWidget* window, const QString& part, std::string value);

// Restores `window`'s layout at every showing and saves it at every hiding, for a window that
// needs nothing else around the show (the rule windows order these steps with their own).
void keepWindowLayout(QWidget* window, FirstSize first);

} // namespace fabricor
