/*
 * Searches the text cells of a grid view for a typed text and makes the hit the view's current
 * cell. The view is fetched through the target callback at each call, so the bar follows whichever
 * table the window names at that moment. The constructor builds and wires the widgets and leaves
 * the bar hidden. open shows the bar. findNext commits any open cell edit, collects the shown
 * non-check columns and hands them to findInGrid from the current cell, and the status label
 * reports a miss or a wrap. installFindBar places a bar in a dialog and adds window-wide shortcuts
 * that call open and findNext.
 */
#include "gui/FindBar.h"

#include "common/GridText.h"
#include "gui/Dialogs.h"
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "lang/StringTable.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace fabricor {

namespace {

constexpr int kTextFind = 5609;
constexpr int kTextNext = 5610;
constexpr int kTextPrevious = 5611;
constexpr int kTextMatchCase = 5612;
constexpr int kTextClose = 5613;
constexpr int kTextNotFound = 5614;
constexpr int kTextFindHint = 5615;
constexpr int kTextWrapped = 5616;
constexpr int kTextNextHint = 5619;
constexpr int kTextPreviousHint = 5620;

// Looks up the string-table text at `index` and passes it through qtext for the widgets.
QString lang(int index) {
    return qtext(langText(index));
}

} // namespace

FindBar::FindBar(QWidget* parent, std::function<GridView*()> target)
    : QFrame(parent), m_target(std::move(target)) {
    setObjectName(QStringLiteral("P_Find"));
    auto* label = new QLabel(this);
    // The label keeps no member pointer, so retranslate finds it again by this object name.
    label->setObjectName(QStringLiteral("L_Find"));
    label->setTextFormat(Qt::PlainText);
    E_Find = new QLineEdit(this);
    E_Find->setObjectName(QStringLiteral("E_Find"));
    E_Find->setMinimumWidth(220);
    label->setBuddy(E_Find);
    Btn_FindNext = new QPushButton(this);
    Btn_FindNext->setObjectName(QStringLiteral("Btn_FindNext"));
    Btn_FindPrevious = new QPushButton(this);
    Btn_FindPrevious->setObjectName(QStringLiteral("Btn_FindPrevious"));
    // These buttons are not auto-default, so inside a dialog neither becomes the default button
    // that Enter presses; Enter in the text is handled by returnPressed instead.
    for (QPushButton* button : {Btn_FindNext, Btn_FindPrevious}) {
        button->setAutoDefault(false);
    }
    CB_MatchCase = new QCheckBox(this);
    CB_MatchCase->setObjectName(QStringLiteral("CB_MatchCase"));
    CB_MatchCase->setChecked(false);
    Btn_FindClose = new QToolButton(this);
    Btn_FindClose->setObjectName(QStringLiteral("Btn_FindClose"));
    Btn_FindClose->setText(QStringLiteral("\u00d7"));
    Btn_FindClose->setAutoRaise(true);
    L_FindStatus = new QLabel(this);
    L_FindStatus->setObjectName(QStringLiteral("L_FindStatus"));
    L_FindStatus->setTextFormat(Qt::PlainText);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(E_Find);
    layout->addWidget(Btn_FindNext);
    layout->addWidget(Btn_FindPrevious);
    layout->addWidget(CB_MatchCase);
    // Stretch 1 gives the status label the spare width, keeping the close button at the right end.
    layout->addWidget(L_FindStatus, 1);
    layout->addWidget(Btn_FindClose);

    // Each search runs through runGuarded with the top-level window, as do the F3 actions in
    // installFindBar.
    connect(E_Find, &QLineEdit::returnPressed, this,
            [this] { runGuarded(window(), [this] { findNext(true); }); });
    // Any edit of the text clears the old status.
    connect(E_Find, &QLineEdit::textChanged, L_FindStatus, &QLabel::clear);
    connect(Btn_FindNext, &QPushButton::clicked, this,
            [this] { runGuarded(window(), [this] { findNext(true); }); });
    connect(Btn_FindPrevious, &QPushButton::clicked, this,
            [this] { runGuarded(window(), [this] { findNext(false); }); });
    connect(Btn_FindClose, &QToolButton::clicked, this, &FindBar::close);
    retranslate();
    hide();
}

void FindBar::retranslate() {
    if (auto* label = findChild<QLabel*>(QStringLiteral("L_Find"))) {
        label->setText(lang(kTextFind));
    }
    E_Find->setToolTip(plainToolTip(lang(kTextFindHint)));
    Btn_FindNext->setText(lang(kTextNext));
    Btn_FindNext->setToolTip(plainToolTip(lang(kTextNextHint)));
    Btn_FindPrevious->setText(lang(kTextPrevious));
    Btn_FindPrevious->setToolTip(plainToolTip(lang(kTextPreviousHint)));
    CB_MatchCase->setText(lang(kTextMatchCase));
    Btn_FindClose->setToolTip(plainToolTip(lang(kTextClose)));
}

void FindBar::open() {
    show();
    E_Find->setFocus(Qt::ShortcutFocusReason);
    // Selecting all lets new typing replace the previous search text.
    E_Find->selectAll();
}

void FindBar::close() {
    // The view is fetched before hiding and gets the focus after it, so the focus returns to the
    // table. Without a callback or a view, the focus stays where hiding leaves it.
    GridView* view = m_target ? m_target() : nullptr;
    hide();
    if (view != nullptr) {
        view->setFocus(Qt::OtherFocusReason);
    }
}

bool FindBar::findNext(bool forward) {
    GridView* view = m_target ? m_target() : nullptr;
    const QString text = E_Find->text();
    // With no view, no model or an empty text there is nothing to search. The bar is shown if
    // hidden, so F3 or Enter leads to typing a text, and false is returned.
    if (view == nullptr || view->gridModel() == nullptr || text.isEmpty()) {
        if (isHidden()) {
            open();
        }
        return false;
    }
    // A cell editor still open is committed first; when commitEdit returns false the search stops
    // without moving the current cell.
    if (!view->commitEdit()) {
        return false;
    }
    const GridModel* model = view->gridModel();
    // Check boxes show no text: only the shown text cells are searched.
    std::vector<int> columns;
    for (int c : view->shownColumns()) {
        const CellEditor editor = model->column(c).editor;
        if (editor != CellEditor::CheckText && editor != CellEditor::CheckState) {
            columns.push_back(c);
        }
    }
    // The search starts from the view's current grid cell, with match case and direction as
    // options. A hit carries the cell and whether the search went round the end.
    const auto hit = findInGrid(model->grid(), columns, {view->currentGridRow(), view->currentGridColumn()},
                                text.toStdString(), {CB_MatchCase->isChecked(), forward});
    if (!hit) {
        // On a miss the current cell stays, and the status shows the not-found text with the
        // searched text quoted.
        L_FindStatus->setText(lang(kTextNotFound) + QStringLiteral(" \"") + text + QStringLiteral("\""));
        return false;
    }
    view->setCurrentCell(hit->cell.row, hit->cell.column);
    // A wrapped hit says so; a plain hit clears any earlier status.
    L_FindStatus->setText(hit->wrapped ? lang(kTextWrapped) : QString());
    return true;
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Once accepted here, Escape does not propagate to the dialog, whose own Escape handling would
    // close it.
    if (event->key() == Qt::Key_Escape) {
        close(); // the bar, never the window
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
        runGuarded(window(), [this] { findNext(false); });
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// The bar and the three actions are children of the dialog and live as long as it.
FindBar* installFindBar(QDialog* dialog, QBoxLayout* layout, int position,
                        std::function<GridView*()> target) {
    auto* bar = new FindBar(dialog, std::move(target));
    layout->insertWidget(position, bar);
    auto* find = new QAction(dialog);
    find->setObjectName(QStringLiteral("Act_Find"));
    find->setShortcut(QKeySequence::Find);
    auto* next = new QAction(dialog);
    next->setObjectName(QStringLiteral("Act_FindNext"));
    next->setShortcut(QKeySequence(Qt::Key_F3));
    auto* previous = new QAction(dialog);
    previous->setObjectName(QStringLiteral("Act_FindPrevious"));
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    for (QAction* action : {find, next, previous}) {
        // WindowShortcut makes the keys work wherever the focus is inside the dialog's window.
        action->setShortcutContext(Qt::WindowShortcut);
        dialog->addAction(action);
    }
    // Ctrl+F only shows the bar. F3 and Shift+F3 search at once, through the same guarded call as
    // the bar's buttons.
    QObject::connect(find, &QAction::triggered, bar, &FindBar::open);
    QObject::connect(next, &QAction::triggered, bar,
                     [bar, dialog] { runGuarded(dialog, [bar] { bar->findNext(true); }); });
    QObject::connect(previous, &QAction::triggered, bar,
                     [bar, dialog] { runGuarded(dialog, [bar] { bar->findNext(false); }); });
    return bar;
}

} // namespace fabricor
