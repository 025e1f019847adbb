#pragma once
// The skeleton the two rule windows (KNX rules, LoRaWAN devices) share: the title band
// ("P_Title": the software code and the window's description), the window's own body, the button
// row (OK, Cancel and the row buttons, and the buttons added to it) and the find bar. The row
// buttons' clicks are user actions (EditorDialog::onAction).
//
// Its size and place, its splitters and its tables' column widths are remembered in the settings
// (the shared state's Window_Layouts, under the window's object name) when it hides and restored
// when it shows; the first showing without a remembered layout uses most of the screen, gives the
// panes of a splitter equal shares and fits the columns to their headers and contents. Every
// showing starts with the keyboard focus in the first table in view, on its first cell.
#include "gui/EditorDialog.h"
#include "gui/LangWindow.h"
#include "gui/RuleButtons.h"

#include <array>
#include <functional>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

namespace fabricor {

class FindBar;
class GridView;

class RuleTableWindow : public EditorDialog, public LangWindow {
    Q_OBJECT
public:
    // Adds a button to the window's button row (after Cancel and the buttons added before); its
    // caption and tool tip are the string-table entries `captionText` and `hintText`.
    QPushButton* addButton(const char* objectName, int captionText, int hintText,
                           std::function<void()> handler);

protected:
    // The skeleton's widgets, for the two windows; everyone else finds them by object name.
    QFrame* P_Title = nullptr;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_Description = nullptr;
    QFrame* P_Buttons = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_DelRow = nullptr;
    QPushButton* Btn_InsRow = nullptr;
    QPushButton* Btn_CopyRow = nullptr;
    QPushButton* Btn_PasteRow = nullptr;
    FindBar* P_Find = nullptr; // hidden until Ctrl+F

    // The string-table entries of the window's texts: its title, its description, and the captions
    // and tool tips of OK, Cancel, Delete Row, Insert Row, Copy Row and Paste Row, in this order.
    struct SkeletonTexts {
        int caption;
        int description;
        std::array<int, 6> buttonCaptions;
        std::array<int, 6> buttonHints;
    };
    RuleTableWindow(QWidget* parent, SkeletonTexts texts);

    // Creates the title band; call first, the body's widgets follow.
    void buildTitle();
    // Lays out the title, `body` (which takes the free height), the button row with `handlers` and
    // the find bar, which searches the table `searched` returns; then sizes the window.
    void buildSkeleton(QWidget* body, RuleButtonHandlers handlers, std::function<GridView*()> searched,
                       int width, int height);
    // The skeleton's texts from the string table (title, description, buttons, find bar).
    void retranslateSkeleton();

public:
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;

private:
    void restoreWindowLayout();
    void restoreTableLayout();
    void saveLayout();
    void startInFirstTable();

    SkeletonTexts m_texts;
    RuleButtons m_buttons;
};

} // namespace fabricor
