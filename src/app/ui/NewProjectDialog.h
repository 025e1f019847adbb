#pragma once
// The new configuration dialog: asks for a name, creates the configuration's folders and makes it
// the active configuration.
#include "app/ui/ProjectDialog.h"

class QLabel;
class QLineEdit;

namespace fabricor {

class NewProjectDialog : public ProjectDialog {
    Q_OBJECT
public:
    explicit NewProjectDialog(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // OK (the button or Enter in the name box): checks the name, creates the folders, activates it.
    void onOk();

    QLabel* nameLabel = nullptr;
    QLineEdit* E_New_Proj = nullptr;
};

} // namespace fabricor
