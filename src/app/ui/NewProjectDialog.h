#pragma once
// The new configuration dialog: asks for a name, creates the configuration's folders and makes it
// the active configuration.
#include "app/ui/ShellLookQt.h"
#include "gui/LangWindow.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace fabricor {

class NewProjectDialog : public QDialog, public LangWindow {
    Q_OBJECT
public:
    explicit NewProjectDialog(QWidget* parent = nullptr);

    void Set_Lang() override;
    // OK (the button or Enter in the name box): checks the name, creates the folders, activates it.
    void Btn_OKClick();

    TitleArea title;
    QLabel* nameLabel = nullptr;
    QLineEdit* E_New_Proj = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace fabricor
