/*
 * Builds a rule editor's button panel and lets a window append its own buttons. Each appended
 * button's string-table entries are recorded so its texts can be set again on retranslation.
 * makeRuleButtons must run first, since addRuleButton uses the panel and layout it stores.
 */
#include "gui/RuleButtons.h"

#include "gui/Dialogs.h"
#include "gui/EditorDialog.h"
#include "gui/GridModel.h"
#include "lang/StringTable.h"

#include <QDialog>
#include <QHBoxLayout>

namespace fabricor {

namespace {
QPushButton* makeButton(const char* name, QWidget* parent, EditorDialog* dialog, int nameText,
                        std::function<void()> handler) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default on, a QDialog makes a focused push button its default, so Enter would
    // click it.
    button->setAutoDefault(false);
    // An empty handler leaves the click unwired; Cancel takes this path and is connected to reject
    // instead.
    if (handler) {
        dialog->onAction(button, nameText, std::move(handler));
    }
    return button;
}
} // namespace

RuleButtons makeRuleButtons(EditorDialog* dialog, RuleButtonHandlers handlers,
                            const std::array<int, 6>& captions) {
    RuleButtons b;
    b.panel = new QFrame(dialog);
    b.panel->setObjectName(QStringLiteral("P_Buttons"));
    b.ok = makeButton("Btn_OK", b.panel, dialog, captions[0], std::move(handlers.ok));
    b.cancel = makeButton("Btn_Cancel", b.panel, dialog, captions[1], {});
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    b.deleteRow = makeButton("Btn_DelRow", b.panel, dialog, captions[2], std::move(handlers.deleteRow));
    b.insertRow = makeButton("Btn_InsRow", b.panel, dialog, captions[3], std::move(handlers.insertRow));
    b.copyRow = makeButton("Btn_CopyRow", b.panel, dialog, captions[4], std::move(handlers.copyRow));
    b.pasteRow = makeButton("Btn_PasteRow", b.panel, dialog, captions[5], std::move(handlers.pasteRow));
    auto* layout = new QHBoxLayout(b.panel);
    layout->addWidget(b.ok);
    layout->addWidget(b.cancel);
    // The stretch pushes the row buttons to the right. Added buttons go in at extraPosition, which
    // starts at 2: after OK and Cancel, before this stretch.
    layout->addStretch(1);
    layout->addWidget(b.deleteRow);
    layout->addWidget(b.insertRow);
    layout->addWidget(b.copyRow);
    layout->addWidget(b.pasteRow);
    b.layout = layout;
    return b;
}

QPushButton* addRuleButton(RuleButtons& buttons, EditorDialog* dialog, const char* objectName,
                           int captionText, int hintText, std::function<void()> handler) {
    QPushButton* button = makeButton(objectName, buttons.panel, dialog, captionText, std::move(handler));
    // The post-increment keeps added buttons in the order they were added. The first goes to index
    // 2 and the next to 3, and the stretch moves right each time.
    buttons.layout->insertWidget(buttons.extraPosition++, button);
    buttons.added.push_back({button, captionText, hintText});
    button->setText(qtext(langText(captionText)));
    button->setToolTip(plainToolTip(qtext(langText(hintText))));
    return button;
}

void retranslateAddedButtons(const RuleButtons& buttons) {
    for (const auto& [button, captionText, hintText] : buttons.added) {
        button->setText(qtext(langText(captionText)));
        button->setToolTip(plainToolTip(qtext(langText(hintText))));
    }
}

} // namespace fabricor
