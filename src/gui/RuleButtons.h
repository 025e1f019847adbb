#pragma once
// The button row every rule editor shares: OK and Cancel at the left; delete, insert, copy and
// paste row at the right. Each click runs its handler guarded (an exception becomes an error box);
// Cancel rejects the dialog. A window may add buttons of its own to the row (addRuleButton).
#include <QFrame>
#include <QPushButton>
#include <functional>

class QDialog;
class QHBoxLayout;

namespace fabricor {

struct RuleButtonHandlers {
    std::function<void()> ok;
    std::function<void()> deleteRow;
    std::function<void()> insertRow;
    std::function<void()> copyRow;
    std::function<void()> pasteRow;
};

struct RuleButtons {
    QFrame* panel = nullptr;          // "P_Buttons"
    QPushButton* ok = nullptr;        // "Btn_OK"
    QPushButton* cancel = nullptr;    // "Btn_Cancel"
    QPushButton* deleteRow = nullptr; // "Btn_DelRow"
    QPushButton* insertRow = nullptr; // "Btn_InsRow"
    QPushButton* copyRow = nullptr;   // "Btn_CopyRow"
    QPushButton* pasteRow = nullptr;  // "Btn_PasteRow"
    QHBoxLayout* layout = nullptr;
    int extraPosition = 2; // where the next added button goes: after Cancel and the buttons added before
};

RuleButtons makeRuleButtons(QDialog* dialog, RuleButtonHandlers handlers);

// Adds a button named `objectName` to the row, after OK, Cancel and the buttons added before; its
// click runs `handler` guarded. The caller sets its caption.
QPushButton* addRuleButton(RuleButtons& buttons, QDialog* dialog, const char* objectName,
                           std::function<void()> handler);

} // namespace fabricor
