#pragma once
// What the new and the open configuration dialogs share: the title area, a label over the one
// control the user works in, OK and Cancel (neither an auto-default button), and the texts of all
// of them from the string table.
#include "app/ui/ShellLookQt.h"
#include "gui/LangWindow.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace fabricor {

class ProjectDialog : public QDialog, public LangWindow {
    Q_OBJECT
public:
    // The string-table entries of the dialog's texts.
    struct Texts {
        int caption;
        int description;
        int label;
        int ok;
        int okHint;
        int cancel;
        int cancelHint;
        int controlHint;
    };

    void retranslate() override;

protected:
    TitleArea title;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

    ProjectDialog(QWidget* parent, const char* objectName, Qt::WindowFlags flags, Texts texts);
    // The label and the control whose texts retranslate also sets (the control first in the tab order,
    // before OK and Cancel); call once both exist, then retranslate.
    void setBody(QLabel* label, QWidget* control);

private:
    Texts m_texts;
    QLabel* m_label = nullptr;
    QWidget* m_control = nullptr;
};

} // namespace fabricor
