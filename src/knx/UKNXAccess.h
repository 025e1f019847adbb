#pragma once
// The "KNX Set Access" window: the KNX rule list as one table of 1024 rows, the row buttons, and OK
// which validates the rules and writes "KNX_SetAccess.xml".
//
// Created once; every showing (exec() from the main window, or show()) runs FormShow, which reloads
// the table from the document.
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "gui/LangWindow.h"
#include "knx/KnxDocument.h"
#include "knx/KnxRules.h"

#include <QDialog>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace fabricor {

// The column schema of the rule table (19 columns, the row number first).
GridSchema knxTableSchema();

class TFKNXAccess : public QDialog, public LangWindow {
    Q_OBJECT
public:
    explicit TFKNXAccess(QWidget* parent = nullptr);

    void Set_Lang() override;
    // Clears the table, rebuilds the Position list and reads the document into the rows.
    void FormShow();
    // Controllo_dati ("data check"): validates the rows; on the first failure shows its message and
    // returns false.
    bool Controllo_dati();

    void Btn_OKClick();
    void Btn_CopyRowClick();
    void Btn_PasteRowClick();
    void Btn_InsRowClick();
    void Btn_DelRowClick();

    // The user's decimal separator for the multiplication factors ('.' or ',').
    void setDecimalSeparator(char separator) { m_separator = separator; }
    char decimalSeparator() const { return m_separator; }

    // Makes row `row` (from 1) the current row and scrolls it into view.
    void showRule(int row);

    // The 1024 table rows as rule records, row 1 first.
    std::vector<KnxRow> tableRows() const;
    GridModel* tableModel() const { return m_model; }

    QFrame* P_Title;
    QLabel* L_SW_Code;
    QLabel* L_Description;
    GridView* ACG_KNX_in_Write;
    QFrame* P_Buttons;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;
    QPushButton* Btn_DelRow;
    QPushButton* Btn_InsRow;
    QPushButton* Btn_CopyRow;
    QPushButton* Btn_PasteRow;
    QPushButton* dataArrayButton; // asks the host for the "Data Array" window

    int Max_Num_Byte = kKnxDataBytes;
    bool Do_Copy_In_Write = false;
    bool Do_Copy_In_Read = false;

signals:
    void dataArrayRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    // Runs a user action; an exception becomes an error box and the window stays usable.
    void guarded(const std::function<void()>& action);
    void clearTable();
    void refreshRows(int firstRow = 1);

    GridModel* m_model;
    char m_separator;
    bool m_loadIncomplete = false; // the document on disk was not read completely
};

} // namespace fabricor
