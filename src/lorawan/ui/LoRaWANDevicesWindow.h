#pragma once
// The "LoRaWAN Gateway Access" window: the device table, the uplink and downlink rule tables of the
// device in the device table's current row, the row buttons, and OK which checks the whole list and
// writes "LoRaWAN_Gateway.xml".
//
// The window shows the tables of a LoRaWANEditor, which owns the device list: its models read from
// the editor's tables, hear of every change from them, and push their cell edits on the editor's
// history; the row buttons ask the editor, which runs and records its own commands. Created once; every
// showing (exec() from the main window, or show()) runs onShow, which reloads the editor from the
// documents.
//
// Every change of any table is one step of the window's undo history; undoing a change of a rule
// table shows the device it belongs to again. Its widgets and state are its own: tests find the
// controls by object name.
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
    // Leaves the application's focus signal first: the dialog's own destructor hides the window,
    // which moves the focus while this part of the object is already gone.
    ~LoRaWANDevicesWindow() override;

    void retranslate() override;

    // Shows rule `rule` (from 1) of device `device` (from 1): the device's row becomes current, the
    // uplink or downlink tab is selected and the rule's row made current.
    void showRule(bool downlink, int device, int rule);
    // An import of devices: `after` is the list as the import leaves it; what changed is one undoable
    // step named `text`.
    void applyImport(const QString& text, const DeviceList& after);
    // The device list with what the tables show, an open cell editor committed first.
    const DeviceList& currentDevices();
    // The devices, the mode and their history, to read.
    const LoRaWANEditor& editor() const { return m_editor; }

protected:
    void showEvent(QShowEvent* event) override;
    bool commitPendingEdits() override;

private:
    QMetaObject::Connection m_focusConnection;

    void build();
    // The show sequence: mode, tab arrangement, RX2 list, document, device table, rules of the
    // current device; copy flags reset.
    void onShow();
    // Shows in the rule tables the rules of the device in the device table's current row.
    void Show_Rules_Data();

    void onOk();
    void onCopyRow();
    void onPasteRow();
    void onInsertRow();
    void onDeleteRow();

    void arrangeTabs();
    void applyTabTexts();
    void onDeviceRowChanged(int row);
    void onFocusChanged(QWidget* now);
    // A command of the editor brought a device back or moved devices: the tables show it.
    void onShown(const LoRaWANEditor::Shown& shown);
    // The cell a refusal of OK is about becomes current (with its device in the device table).
    void goToFailure(const CheckFailure& failure) override;
    GridView* ruleView(RuleDirection direction) const;
    GridView* viewOf(LoRaTable table) const;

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

    LoRaWANEditor m_editor;
    GridModel* m_deviceModel;
    GridModel* m_uplinkModel;
    GridModel* m_downlinkModel;
    Subscription m_shownWatch; // ends with the window: no notice reaches it once it is gone
};

} // namespace fabricor
