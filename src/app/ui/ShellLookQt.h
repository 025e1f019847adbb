#pragma once
// The common look of the shell windows: font, colours, plain-text labels and hints, title area.
#include <QColor>
#include <QFont>
#include <QString>
#include <string>

class QAbstractButton;
class QFrame;
class QLabel;
class QWidget;

namespace fabricor {

inline const QColor kShellBackground(248, 247, 237);
inline const QColor kShellGray(128, 128, 128);
inline const QColor kShellSilver(192, 192, 192);

// Verdana at 11 pixels, or the platform's sans-serif face at 11 pixels when Verdana is missing.
QFont shellFont();

// Gives a window the shell's font and background colour.
void applyShellLook(QWidget* window);

// A plain-text label at a fixed position (size follows the text).
QLabel* makeLabel(QWidget* parent, const char* objectName, int x, int y, bool bold = false,
                  const QColor& colour = kShellGray, int pixelSize = 0);

// Sets a label's text and fits the label to it.
void setLabelText(QLabel* label, const std::string& text);

// Sets a button caption as plain text: an "&" shows as itself and makes no keyboard shortcut.
void setButtonText(QAbstractButton* button, const std::string& text);

// A hint that always shows as plain text, whatever characters a language file puts in it.
void setPlainToolTip(QWidget* widget, const std::string& text);

// A filled rectangle used as a line or as a frame outline.
QFrame* makeShape(QWidget* parent, const char* objectName, int x, int y, int width, int height, bool outline);

// The title area at the top of a dialog: L_SW_Code (SW_Code) above L_SW_Desc.
struct TitleArea {
    QFrame* panel = nullptr;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
};
TitleArea makeTitleArea(QWidget* parent, const std::string& swCode);

} // namespace fabricor
