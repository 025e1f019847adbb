#pragma once
// The "KNX Set Access" window: the KNX rule list as one table of 1024 rows, the row buttons, and OK
// which validates the rules and writes "KNX_SetAccess.xml".
//
// Created once; every showing (exec() from the main window, or show()) runs onShow, which reloads
// the table from the document. The window is a view over a KnxEditor; every change of the table is
// one step of the editor's undo history, and leaving without OK asks before changes are discarded.
// Its widgets and state are its own: tests find the controls by object name.
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "gui/RuleTableWindow.h"
#include "knx/KnxDocument.h"
#include "knx/KnxEditor.h"
#include "knx/KnxRules.h"

#include <functional>
#include <span>
#include <utility>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace fabricor {

class FindBar;

// The column schema of the rule table (19 columns, the row number first).
GridSchema knxTableSchema();

class KnxRulesWindow : public RuleTableWindow {
    Q_OBJECT
public:
    explicit KnxRulesWindow(QWidget* parent = nullptr);

    void retranslate() override;

    // Makes rule `row` (from 1) the current row and scrolls it into view.
    void showRule(int row);
    // Puts rules into the table as one undoable step named `text`: each pair is a table row (from 1)
    // and its new content; rows outside the table are left out (an import goes this way).
    void applyRuleChanges(const QString& text, std::span<const std::pair<int, KnxRow>> changes);
    // The 1024 rules, rule 1 first, after an open cell editor was committed.
    std::vector<KnxRow> currentRows();
    // The rules and their history, to read.
    const KnxEditor& editor() const { return m_editor; }

    // What OK asks before saving rules that pass the check (empty: nothing to ask); the main window
    // installs the data array's warnings about shared bits and repeated group addresses.
    using SaveQuestion = std::function<std::string(const std::vector<KnxRow>&)>;
    void setSaveQuestion(SaveQuestion question) { m_saveQuestion = std::move(question); }
    // The user's decimal separator for the multiplication factors ('.' or ',').
    void setDecimalSeparator(char separator) { m_separator = separator; }

protected:
    void showEvent(QShowEvent* event) override;
    bool commitPendingEdits() override;
    void goToFailure(const CheckFailure& failure) override;

private:
    void build();
    // Clears the table, rebuilds the Position list and reads the document into the rows.
    void onShow();
    void clearTable();

    void onOk();
    void onCopyRow();
    void onPasteRow();
    void onInsertRow();
    void onDeleteRow();

    KnxEditor m_editor; // the rules; the table's model reads them and runs its commands on them
    GridModel* m_model;
    GridView* ACG_KNX_in_Write = nullptr;
    char m_separator;
    SaveQuestion m_saveQuestion;
    bool Do_Copy_In_Write = false; // a row of this table was copied (Paste Row has something)
};

} // namespace fabricor
