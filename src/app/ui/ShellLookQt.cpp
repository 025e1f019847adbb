/*
 * Helpers that give shell windows one look. applyShellLook sets a window's font and background.
 * makeLabel and makeShape place child widgets at fixed pixel positions. The set* functions put
 * string-table text on labels, buttons and tooltips so that it is always shown literally.
 * makeTitleArea combines these into a white top panel whose description each dialog fills in
 * later.
 */
#include "app/ui/ShellLookQt.h"

#include "gui/Dialogs.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QWidget>

namespace fabricor {

QFont shellFont() {
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Verdana"))) {
        font.setFamily(QStringLiteral("Verdana"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
    }
    // A pixel size, not a point size, so the text keeps the same pixel height whatever the
    // screen's DPI.
    font.setPixelSize(11);
    return font;
}

void applyShellLook(QWidget* window) {
    window->setFont(shellFont());
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kShellBackground);
    window->setPalette(palette);
    // Without auto-fill, the palette's Window colour is not painted behind the widget.
    window->setAutoFillBackground(true);
}

QLabel* makeLabel(QWidget* parent, const char* objectName, int x, int y, bool bold, const QColor& colour,
                  int pixelSize) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    // The label starts from its parent's resolved font, so it gets the shell font when
    // applyShellLook ran on the window first; a pixelSize of 0 keeps that size.
    QFont font = parent->font();
    font.setBold(bold);
    if (pixelSize > 0) {
        font.setPixelSize(pixelSize);
    }
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->move(x, y);
    return label;
}

void setLabelText(QLabel* label, const std::string& text) {
    label->setText(qtext(text));
    // makeLabel only places the label and never sizes it, so every text change resizes it here.
    label->adjustSize();
}

void setButtonText(QAbstractButton* button, const std::string& text) {
    // Doubling each "&" makes Qt show one literal "&" instead of a shortcut: "R&D" is set as
    // "R&&D" and displays "R&D".
    button->setText(qtext(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void setPlainToolTip(QWidget* widget, const std::string& text) {
    // An empty text clears the tooltip rather than setting an empty paragraph.
    const QString plain = qtext(text);
    // Escaped and wrapped, so the tip never reads the text as markup.
    widget->setToolTip(
        plain.isEmpty() ? QString() : QStringLiteral("<p>") + plain.toHtmlEscaped() + QStringLiteral("</p>"));
}

QFrame* makeShape(QWidget* parent, const char* objectName, int x, int y, int width, int height,
                  bool outline) {
    auto* shape = new QFrame(parent);
    shape->setObjectName(QString::fromLatin1(objectName));
    shape->setGeometry(x, y, width, height);
    // An outline is drawn as a one-pixel silver box line through WindowText; otherwise the whole
    // rectangle is filled silver through Window.
    if (outline) {
        shape->setFrameShape(QFrame::Box);
        shape->setLineWidth(1);
        QPalette palette = shape->palette();
        palette.setColor(QPalette::WindowText, kShellSilver);
        shape->setPalette(palette);
    } else {
        shape->setAutoFillBackground(true);
        QPalette palette = shape->palette();
        palette.setColor(QPalette::Window, kShellSilver);
        shape->setPalette(palette);
    }
    // Mouse events pass through the shape to the widgets beneath it.
    shape->setAttribute(Qt::WA_TransparentForMouseEvents);
    return shape;
}

TitleArea makeTitleArea(QWidget* parent, const std::string& swCode) {
    TitleArea area;
    area.panel = new QFrame(parent);
    area.panel->setObjectName(QStringLiteral("P_Title"));
    area.panel->setAutoFillBackground(true);
    QPalette palette = area.panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    area.panel->setPalette(palette);
    // 52 pixels hold the code label at y 4 in 20-pixel text and the description label at y 31.
    area.panel->setFixedHeight(52);
    area.L_SW_Code = makeLabel(area.panel, "L_SW_Code", 12, 4, true, kShellGray, 20);
    setLabelText(area.L_SW_Code, swCode);
    area.L_SW_Desc = makeLabel(area.panel, "L_SW_Desc", 12, 31, true);
    return area;
}

} // namespace fabricor
