/*
 * Assembles the frame the rule windows share (title band, the caller's body, the button row and
 * the find bar) and handles showing and hiding. A subclass calls buildTitle, builds its body, then
 * calls buildSkeleton, which copies the panel's buttons into the protected pointers that
 * retranslateSkeleton uses. Hiding saves the window layout and showing restores it. After the base
 * class's show handling, the table layouts are restored and the focus goes to the top-left table
 * in view.
 */
#include "gui/RuleTableWindow.h"

#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "gui/FindBar.h"
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "gui/WindowLayout.h"
#include "lang/StringTable.h"

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace fabricor {

RuleTableWindow::RuleTableWindow(QWidget* parent, SkeletonTexts texts)
    : EditorDialog(parent), m_texts(texts) {}

void RuleTableWindow::buildTitle() {
    P_Title = new QFrame(this);
    P_Title->setObjectName(QStringLiteral("P_Title"));
    L_SW_Code = new QLabel(P_Title);
    L_SW_Code->setObjectName(QStringLiteral("L_SW_Code"));
    L_SW_Code->setTextFormat(Qt::PlainText);
    QFont codeFont = L_SW_Code->font();
    codeFont.setBold(true);
    // Scaling by 1.4 turns a 10 pt default into 14 pt for the bold code label.
    codeFont.setPointSizeF(codeFont.pointSizeF() * 1.4);
    L_SW_Code->setFont(codeFont);
    L_Description = new QLabel(P_Title);
    L_Description->setObjectName(QStringLiteral("L_Description"));
    L_Description->setTextFormat(Qt::PlainText);
    auto* titleLayout = new QHBoxLayout(P_Title);
    titleLayout->addWidget(L_SW_Code);
    titleLayout->addSpacing(24);
    // Stretch 1 gives the description all spare width, while the code label keeps its own size.
    titleLayout->addWidget(L_Description, 1);
}

void RuleTableWindow::buildSkeleton(QWidget* body, RuleButtonHandlers handlers,
                                    std::function<GridView*()> searched, int width, int height) {
    // The captions come from m_texts in the fixed order OK, Cancel, Delete, Insert, Copy, Paste.
    m_buttons = makeRuleButtons(this, std::move(handlers), m_texts.buttonCaptions);
    P_Buttons = m_buttons.panel;
    Btn_OK = m_buttons.ok;
    Btn_Cancel = m_buttons.cancel;
    Btn_DelRow = m_buttons.deleteRow;
    Btn_InsRow = m_buttons.insertRow;
    Btn_CopyRow = m_buttons.copyRow;
    Btn_PasteRow = m_buttons.pasteRow;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // P_Title must exist already, so buildTitle has to run before this.
    layout->addWidget(P_Title);
    layout->addWidget(body, 1);
    layout->addWidget(P_Buttons);
    P_Find = installFindBar(this, layout, 2, std::move(searched));
    resize(width, height);
}

QPushButton* RuleTableWindow::addButton(const char* objectName, int captionText, int hintText,
                                        std::function<void()> handler) {
    return addRuleButton(m_buttons, this, objectName, captionText, hintText, std::move(handler));
}

void RuleTableWindow::retranslateSkeleton() {
    setWindowTitle(qtext(langText(m_texts.caption)));
    L_SW_Code->setText(qtext(shared().SW_Code));
    L_Description->setText(qtext(langText(m_texts.description)));
    // This array uses the same order as buttonCaptions and buttonHints, so index i pairs each
    // button with its entries; reordering either one breaks the pairing.
    const std::array<QPushButton*, 6> buttons = {Btn_OK,     Btn_Cancel,  Btn_DelRow,
                                                 Btn_InsRow, Btn_CopyRow, Btn_PasteRow};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->setText(qcaption(langText(m_texts.buttonCaptions[i])));
        buttons[i]->setToolTip(plainToolTip(qtext(langText(m_texts.buttonHints[i]))));
    }
    // Added buttons keep their entries in m_buttons.added, so they are set separately.
    retranslateAddedButtons(m_buttons);
    P_Find->retranslate();
}

} // namespace fabricor

namespace fabricor {

void RuleTableWindow::setVisible(bool visible) {
    // Only a real change acts, so a repeated show or hide neither restores nor saves. Restoring
    // runs before the base makes the window visible, and saving runs while the window still shows
    // its current geometry.
    if (visible && !isVisible()) {
        restoreWindowLayout();
    } else if (!visible && isVisible()) {
        saveLayout();
    }
    EditorDialog::setVisible(visible);
}

bool RuleTableWindow::event(QEvent* event) {
    // The window's own show handling (reading its document) runs first, inside the base's event().
    const bool showing = event->type() == QEvent::Show && !event->spontaneous();
    const bool handled = EditorDialog::event(event);
    // This runs after the base's event() returns, so the tables already hold what the show
    // handling read.
    if (showing) {
        runGuarded(this, [this] {
            restoreTableLayout();
            startInFirstTable();
        });
    }
    return handled;
}

void RuleTableWindow::restoreWindowLayout() {
    fabricor::restoreWindowLayout(this, FirstSize::ScreenShare);
}

void RuleTableWindow::restoreTableLayout() {
    restoreTableLayouts(this);
}

void RuleTableWindow::saveLayout() {
    saveWindowLayout(this);
}

void RuleTableWindow::startInFirstTable() {
    // The first table in view is the top one (the left one of two side by side); a table on a
    // hidden tab or panel is not in view. The layout has placed every table by the time of the show.
    GridView* first = nullptr;
    QPoint firstAt;
    for (GridView* view : findChildren<GridView*>()) {
        if (!view->isVisibleTo(this)) {
            continue;
        }
        const QPoint at = view->mapTo(this, QPoint(0, 0));
        // A lower y wins, and on equal y a lower x wins; tables at (0,40) and (300,40) give the
        // left one.
        if (first == nullptr || at.y() < firstAt.y() || (at.y() == firstAt.y() && at.x() < firstAt.x())) {
            first = view;
            firstAt = at;
        }
    }
    // Every table starts scrolled to its top-left corner, whatever it showed last time (a find
    // that went to the far right, a remembered width).
    for (GridView* view : findChildren<GridView*>()) {
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
    }
    if (first == nullptr) {
        return;
    }
    // A table that shows no columns gets the focus but no current cell.
    if (const std::vector<int> columns = first->shownColumns(); !columns.empty()) {
        first->setCurrentCell(1, columns.front());
    }
    first->setFocus(Qt::OtherFocusReason);
}

} // namespace fabricor
