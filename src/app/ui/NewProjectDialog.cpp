/*
 * Builds the fixed-size new-configuration dialog on ProjectDialog's title panel and OK/Cancel
 * buttons. OK runs from either the button or Enter in the name box. OK hands the typed name to
 * createProject under Projects_Dir, then either shows the refusal or activates the name and
 * accepts.
 */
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

NewProjectDialog::NewProjectDialog(QWidget* parent)
    : ProjectDialog(parent, "FNew_Project", Qt::MSWindowsFixedSizeDialogHint,
                    {100, 101, 102, 103, 109, 104, 110, 108}) {
    setFixedSize(331, 162);
    title.panel->setGeometry(0, 0, 331, 52);

    nameLabel = makeLabel(this, "L_Name", 16, 64);
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setObjectName(QStringLiteral("E_New_Proj"));
    E_New_Proj->setGeometry(16, 82, 299, 24);

    Btn_OK->setGeometry(16, 122, 110, 28);
    Btn_Cancel->setGeometry(134, 122, 110, 28);
    // Enter is handled by the name box alone, so it never runs OK twice.
    Btn_OK->setDefault(false);

    connect(Btn_OK, &QPushButton::clicked, this, &NewProjectDialog::onOk);
    connect(E_New_Proj, &QLineEdit::returnPressed, this, &NewProjectDialog::onOk);

    setBody(nameLabel, E_New_Proj);
    retranslate();
}

void NewProjectDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, such as restoring the minimized dialog, keeps what was typed; only a
    // show from the program starts with an empty, focused box.
    if (!event->spontaneous()) {
        E_New_Proj->clear();
        E_New_Proj->setFocus();
    }
}

void NewProjectDialog::onOk() {
    runGuarded(this, [this] {
        SharedState& state = shared();
        const std::string name = E_New_Proj->text().toStdString(); // exactly as typed
        // A refusal holds a text number of the string table; the dialog then stays open with the
        // name kept so it can be corrected.
        if (const auto refusal = createProject(state.Projects_Dir, name)) {
            dialogs().error(this, qtext(langText(*refusal)));
            return;
        }
        activateProject(state, name);
        accept();
    });
}

} // namespace fabricor
