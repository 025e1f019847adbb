#include "app/ui/NewProjectDialog.h"

#include "app/ProjectNames.h"
#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "lang/StringTable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <exception>

namespace fabricor {

NewProjectDialog::NewProjectDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FNew_Project"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    applyShellLook(this);
    setFixedSize(331, 162);

    title = makeTitleArea(this, shared().SW_Code);
    title.panel->setGeometry(0, 0, 331, 52);

    nameLabel = makeLabel(this, "L_Name", 16, 64);
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setObjectName(QStringLiteral("E_New_Proj"));
    E_New_Proj->setGeometry(16, 82, 299, 24);

    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(16, 122, 110, 28);
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(134, 122, 110, 28);
    // Enter is handled by the name box alone, so it never runs OK twice.
    for (QPushButton* button : {Btn_OK, Btn_Cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(Btn_OK, &QPushButton::clicked, this, &NewProjectDialog::Btn_OKClick);
    connect(E_New_Proj, &QLineEdit::returnPressed, this, &NewProjectDialog::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    Set_Lang();
}

void NewProjectDialog::Set_Lang() {
    setWindowTitle(qtext(langText(100)));
    setLabelText(title.L_SW_Desc, langText(101));
    setLabelText(nameLabel, langText(102));
    setButtonText(Btn_OK, langText(103));
    setPlainToolTip(Btn_OK, langText(109));
    setButtonText(Btn_Cancel, langText(104));
    setPlainToolTip(Btn_Cancel, langText(110));
    setPlainToolTip(E_New_Proj, langText(108));
}

void NewProjectDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        E_New_Proj->clear();
        E_New_Proj->setFocus();
    }
}

void NewProjectDialog::Btn_OKClick() {
    runGuarded(this, [this] {
        SharedState& state = shared();
        const std::string name = E_New_Proj->text().toStdString(); // exactly as typed
        if (const auto refusal = createProject(state.Projects_Dir, name)) {
            dialogs().error(this, qtext(langText(*refusal)));
            return;
        }
        activateProject(state, name);
        accept();
    });
}

} // namespace fabricor
