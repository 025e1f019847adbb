#pragma once
// The "LoRaWAN Gateway Access" window: the device table, the uplink and downlink rule tables of the
// device in the device table's current row, the row buttons, and OK which checks the whole list and
// writes "LoRaWAN_Gateway.xml".
//
// The window only moves cell texts between its tables and a LoRaWANEditor, which holds the device
// list and decides everything else. Created once; every showing (exec() from the main window, or
// show()) runs FormShow, which reloads the tables from the documents.
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "gui/LangWindow.h"
#include "lorawan/LoRaWANEditor.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace fabricor {

// Column schemas of the three tables (the row number first).
GridSchema loraDeviceSchema();
GridSchema loraUplinkSchema();
GridSchema loraDownlinkSchema();

class TFLoRaWAN_Gateway : public QDialog, public LangWindow {
    Q_OBJECT
public:
    explicit TFLoRaWAN_Gateway(QWidget* parent = nullptr);

    void Set_Lang() override;
    // The show sequence: mode, tab arrangement, RX2 list, document, device table, rules of the
    // current device; copy flags reset.
    void FormShow();
    // Shows in the rule tables the rules of the device in the device table's current row, after the
    // tables were stored into the device they showed until now.
    void Show_Rules_Data();

    void Btn_OKClick();
    void Btn_CopyRowClick();
    void Btn_PasteRowClick();
    void Btn_InsRowClick();
    void Btn_DelRowClick();

    // Shows rule `rule` (from 1) of device `device` (from 1): the device's row becomes current, the
    // uplink or downlink tab is selected and the rule's row made current.
    void showRule(bool downlink, int device, int rule);

    bool ModeMaster() const { return m_editor.modeMaster(); }
    LoRaWANEditor& editor() { return m_editor; }
    const LoRaWANEditor& editor() const { return m_editor; }
    GridModel* deviceModel() const { return m_deviceModel; }
    GridModel* uplinkModel() const { return m_uplinkModel; }
    GridModel* downlinkModel() const { return m_downlinkModel; }
    GridModel* ruleModel(RuleDirection direction) const;
    GridView* ruleView(RuleDirection direction) const;

    QFrame* P_Title;
    QLabel* L_SW_Code;
    QLabel* L_Description;
    QSplitter* Splitter;
    QFrame* P_Devices;
    QLabel* L_Devices_Title;
    GridView* ASG_LoRaWAN_Device_List;
    QFrame* P_Rules;
    QLabel* L_Rules_Title;
    QTabWidget* PC_Rules;
    QWidget* TS_Uplink;
    QWidget* TS_Downlink;
    GridView* ACG_LoRaWAN_Uplink;
    GridView* ACG_LoRaWAN_Downlink;
    QFrame* P_Buttons;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;
    QPushButton* Btn_DelRow;
    QPushButton* Btn_InsRow;
    QPushButton* Btn_CopyRow;
    QPushButton* Btn_PasteRow;
    QPushButton* dataArrayButton; // asks the host for the "Data Array" window

    // The table the row buttons act on: the one that last received the focus.
    LoRaTable Last_Grid = LoRaTable::Devices;
    // Which table a row was last copied from (DoCopy_Dev, DoCopy_Up, DoCopy_Down).
    LoRaCopyFlags copyFlags;

signals:
    void dataArrayRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    // Runs a user action; an exception becomes an error box and the window stays usable.
    void guarded(const std::function<void()>& action);

    void arrangeTabs();
    void applyTabTexts();
    void clearRuleTable(RuleDirection direction);
    void fillDeviceRows(int firstRow);
    void fillRuleTables();
    // Device table row `row` as the texts of columns 1..13 (the check box as "Y"/"N").
    std::vector<std::string> deviceCells(int row) const;
    std::vector<std::vector<std::string>> ruleRows(RuleDirection direction) const;
    void storeRuleTable(RuleDirection direction);
    // Every button first closes the open editors and copies all tables into the model.
    void commitAndStore();
    void onDeviceRowChanged(int row);
    void onFocusChanged(QWidget* now);
    GridView* viewOf(LoRaTable table) const;
    GridModel* modelOf(LoRaTable table) const;

    LoRaWANEditor m_editor;
    GridModel* m_deviceModel;
    GridModel* m_uplinkModel;
    GridModel* m_downlinkModel;
    bool m_filling = false; // the tables are being refilled: edits and row changes are not stored
};

} // namespace fabricor
