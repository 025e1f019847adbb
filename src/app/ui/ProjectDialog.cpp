/*
 * The frame shared by the project dialogs. The constructor builds the title area and the two
 * buttons. A subclass passes in its label and control through setBody, and retranslate fills every
 * text from the entries kept in m_texts. Cancel rejects the dialog, while OK is left unconnected
 * for the subclass.
 */
#include "app/ui/ProjectDialog.h"

#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "lang/StringTable.h"

#include <QLabel>
#include <QPushButton>

namespace fabricor {

ProjectDialog::ProjectDialog(QWidget* parent, const char* objectName, Qt::WindowFlags flags, Texts texts)
    : QDialog(parent), m_texts(texts) {
    setObjectName(QString::fromLatin1(objectName));
    // The caller's flags are added to a fixed frame with a title and a close button, so they can
    // add hints but cannot remove these.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | flags);
    applyShellLook(this);
    title = makeTitleArea(this, shared().SW_Code);
    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    for (QPushButton* button : {Btn_OK, Btn_Cancel}) {
        button->setAutoDefault(false);
    }
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ProjectDialog::setBody(QLabel* label, QWidget* control) {
    m_label = label;
    m_control = control;
    // The control comes first for the keyboard, then OK and Cancel, as they are laid out.
    setTabOrder(control, Btn_OK);
    setTabOrder(Btn_OK, Btn_Cancel);
}

void ProjectDialog::retranslate() {
    setWindowTitle(qtext(langText(m_texts.caption)));
    setLabelText(title.L_SW_Desc, langText(m_texts.description));
    // The label and control stay null until setBody runs, so retranslate can be called before then
    // and just skips them.
    if (m_label != nullptr) {
        setLabelText(m_label, langText(m_texts.label));
    }
    setButtonText(Btn_OK, langText(m_texts.ok));
    setPlainToolTip(Btn_OK, langText(m_texts.okHint));
    setButtonText(Btn_Cancel, langText(m_texts.cancel));
    setPlainToolTip(Btn_Cancel, langText(m_texts.cancelHint));
    if (m_control != nullptr) {
        setPlainToolTip(m_control, langText(m_texts.controlHint));
    }
}

} // namespace fabricor
