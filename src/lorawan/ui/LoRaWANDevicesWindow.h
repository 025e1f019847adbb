#pragma once
// The "LoRaWAN Gateway Access" window: the device table, the uplink and downlink rule tables of the
// device in the device table's current row, the row buttons, and OK which checks the whole list and
// writes "LoRaWAN_Gateway.xml".
//
// The window only moves cell texts between its tables and a LoRaWANEditor, which holds the device
// list and decides everything else. Created once; every showing (exec() from the main window, or
// show()) runs FormShow, which reloads the tables from the documents.
//
// Every change of any table is one step of the window's undo history, recorded on the device list:
// a change of a rule table carries the device it belongs to, and undoing it shows that device again.
#include "gui/GridModel.h"
#include "gui/GridView.h"
#include "gui/RuleTableWindow.h"
#include "lorawan/LoRaWANEditor.h"

#include <functional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace fabricor {

class FindBar;

// Column schemas of the three tables (the row number first).
GridSchema loraDeviceSchema();
GridSchema loraUplinkSchema();
GridSchema loraDownlinkSchema();

class LoRaWANDevicesWindow : public RuleTableWindow {
    Q_OBJECT
public:
    explicit LoRaWANDevicesWindow(QWidget* parent = nullptr);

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
    // The device list with what the tables show, an open cell editor committed first.
    const DeviceList& currentDevices();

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
    GridView* tableView(LoRaTable table) const { return viewOf(table); }

    // Applies a change of rows first .. last (-1: to the end) of one table as one undoable step; a
    // rule table's change belongs to the device it shows.
    void applyTableChange(LoRaTable table, const QString& text, int firstRow, int lastRow,
                          const GridModel::GridEdit& edit);
    // Applies a change of device entries first .. last (from 0, rules included) as one undoable step
    // and shows the result (an import of devices goes this way).
    void applyDeviceChange(const QString& text, int firstIndex, int lastIndex,
                           const std::function<void(DeviceList&)>& change);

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

    // The table the row buttons act on: the one that last received the focus.
    LoRaTable Last_Grid = LoRaTable::Devices;
    // Which table a row was last copied from (DoCopy_Dev, DoCopy_Up, DoCopy_Down).
    LoRaCopyFlags copyFlags;

protected:
    void showEvent(QShowEvent* event) override;
    void commitPendingEdits() override;

private:
    void FormCreate();

    void arrangeTabs();
    void applyTabTexts();
    void clearRuleTable(RuleDirection direction);
    void fillRuleTable(RuleDirection direction, const std::vector<std::vector<std::string>>& rows);
    void fillDeviceRows(int firstRow, int lastRow = -1);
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
    // Undo and redo: entries back into the list, shown with the first of them current.
    void putDevices(int firstIndex, const std::vector<TDeviceLoRa>& entries);
    // Undo and redo: a rule list back into its device, which is shown with that list's tab.
    void putRules(int device, RuleDirection direction, const std::vector<TRuleLoRa>& rules);
    // After a device was inserted or removed at `index`: the device table from there, that device shown.
    void showMovedDevices(int index);
    void routeRuleChange(RuleDirection direction, const QString& text, int firstRow, int lastRow,
                         const GridModel::GridEdit& edit);

    LoRaWANEditor m_editor;
    GridModel* m_deviceModel;
    GridModel* m_uplinkModel;
    GridModel* m_downlinkModel;
    bool m_filling = false; // the tables are being refilled: edits and row changes are not stored
};

} // namespace fabricor
