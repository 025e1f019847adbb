#pragma once
// The find bar of the table windows: a text, Next, Previous and "Match case" (off by default).
// Ctrl+F opens it with the text selected; Enter or F3 finds the next cell holding the text,
// Shift+Enter or Shift+F3 the previous one, in every shown text cell of the table the window names
// (the one that had the focus), from its current cell on, going round at the end. The hit becomes
// the current, selected cell. Escape closes the bar and hands the focus back to the table.
#include <QFrame>

#include <functional>

class QBoxLayout;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace fabricor {

class GridView;

class FindBar : public QFrame {
    Q_OBJECT
public:
    // `target` names the table to search at each search.
    FindBar(QWidget* parent, std::function<GridView*()> target);

    // Shows the bar with its text selected and the focus in it.
    void open();
    // Finds the next (or previous) hit; true when there was one.
    bool findNext(bool forward = true);
    void retranslate();

    QLineEdit* E_Find;
    QPushButton* Btn_FindNext;
    QPushButton* Btn_FindPrevious;
    QCheckBox* CB_MatchCase;
    QToolButton* Btn_FindClose;
    QLabel* L_FindStatus;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void close();

    std::function<GridView*()> m_target;
};

// Adds a hidden find bar to `dialog` at `position` of `layout`, with the window-wide keys Ctrl+F,
// F3 and Shift+F3.
FindBar* installFindBar(QDialog* dialog, QBoxLayout* layout, int position, std::function<GridView*()> target);

} // namespace fabricor
