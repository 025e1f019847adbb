#pragma once
// The button row every rule editor shares: OK and Cancel at the left; delete, insert, copy and
// paste row at the right. Each click is a user action of the window (EditorDialog::onAction);
// Cancel rejects the dialog. A window may add buttons of its own to the row (addRuleButton).
#include <QFrame>
#include <QPushButton>
#include <array>
#include <functional>
#include <vector>

class QHBoxLayout;

namespace fabricor {

class EditorDialog;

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
    // The buttons added to the row and the string-table entries of their caption and tool tip.
    struct Added {
        QPushButton* button;
        int captionText;
        int hintText;
    };
    std::vector<Added> added;
};

// `captions`: the string-table entries of the captions of OK, Cancel, Delete Row, Insert Row, Copy Row
// and Paste Row, in this order; a click's step is named after its button's caption.
RuleButtons makeRuleButtons(EditorDialog* dialog, RuleButtonHandlers handlers,
                            const std::array<int, 6>& captions);

// Adds a button named `objectName` to the row, after OK, Cancel and the buttons added before; its
// click is a user action of the window running `handler`, its step named after the caption. Its
// caption and tool tip are the string-table entries `captionText` and `hintText`, set now and again
// by retranslateAddedButtons.
QPushButton* addRuleButton(RuleButtons& buttons, EditorDialog* dialog, const char* objectName,
                           int captionText, int hintText, std::function<void()> handler);
// Sets the captions and tool tips of the added buttons from the string table.
void retranslateAddedButtons(const RuleButtons& buttons);

} // namespace fabricor
