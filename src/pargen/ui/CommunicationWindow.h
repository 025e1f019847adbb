#pragma once
// The "Set Communication" window: the gateway's general communication parameters of the open
// project ("ParGen.xml"). Its values live in a ParGenRecord held by a ParGenEditor; the controls show
// the part of it this model lets the user edit, and the rest (Wi-Fi group, hidden LoRaWAN rows) is
// written back as read. Every change of a control is one step of the window's undo history (typing in
// one field is one step); leaving without OK asks before changes are discarded.
#include "gui/EditorDialog.h"
#include "gui/LangWindow.h"
#include "pargen/ParGenCheck.h"
#include "pargen/ParGenEditor.h"
#include "pargen/ParGenRecord.h"

#include <array>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fabricor {

class CollapsiblePanel;
class CollapsiblePanelGroup;

class CommunicationWindow : public EditorDialog, public LangWindow {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 460;
    static constexpr int kClientHeight = 700;

    explicit CommunicationWindow(QWidget* parent = nullptr);

    // Loads the document (or the defaults) into the window; exec() runs it before showing.
    void FormShow();
    int exec() override;
    void Set_Lang() override;

    // The values as they stand (the controls gathered into the record).
    ParGenRecord currentRecord();
    // The document could not be read completely: the reason shown at opening, empty otherwise.
    const std::string& loadError() const { return m_editor.loadError(); }

    // Controls, named as the device family's tools name them.
    QLabel* L_Title;
    QLabel* L_Title_Desc;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;
    CollapsiblePanelGroup* Panel_Group;
    CollapsiblePanel* CP_Ethernet_Connection;
    CollapsiblePanel* CP_LoRaWAN;
    CollapsiblePanel* CP_KNX;
    CollapsiblePanel* CP_Ethernet;

    QLineEdit* E_EthConn_Device_Name;
    QCheckBox* CB_EthConn_En_DHCP_Cable;
    QCheckBox* CB_EthConn_En_DHCP_WiFi;
    QCheckBox* CB_EthConn_Enable_DNS;
    std::array<QLineEdit*, 4> E_EthConn_Pri_DNS_IP;
    std::array<QLineEdit*, 4> E_EthConn_Sec_DNS_IP;

    QComboBox* CB_LoRaWAN_Mode;
    QComboBox* CB_LoRaWAN_RF_Band;
    QLineEdit* E_LoRaWAN_Server_Address;
    QLineEdit* E_LoRaWAN_Server_Port_Up;
    QLineEdit* E_LoRaWAN_Server_Port_Down;
    QLineEdit* E_LoRaWAN_KeepAlive_Interval;
    QComboBox* CB_LoRaWAN_Network_Type;
    QCheckBox* CB_LoRaWAN_Adaptive_DataRate;
    QComboBox* CB_LoRaWAN_DataRate;
    QComboBox* CB_LoRaWAN_Transmission_Type;
    QLineEdit* E_LoRaWAN_Join_EUI;
    QComboBox* CB_LoRaWAN_Activation_Method;
    QLineEdit* E_LoRaWAN_Device_Address;
    QLineEdit* E_LoRaWAN_Network_Session_Key;
    QLineEdit* E_LoRaWAN_Application_Session_Key;
    QLineEdit* E_LoRaWAN_Application_Key;
    QComboBox* CB_LoRaWAN_Class;
    QLineEdit* E_LoRaWAN_Diag_Pos;
    QComboBox* CB_LoRaWAN_RX2_Datarate;
    QComboBox* CB_LoRaWAN_FreqSubBand;

    QComboBox* CB_KNX_Type;
    QLineEdit* E_KNX_IDDevice;

    std::array<QLineEdit*, 4> E_Ethernet_IP;
    std::array<QLineEdit*, 4> E_Ethernet_SM;
    QCheckBox* CB_Ethernet_En_GAT;
    std::array<QLineEdit*, 4> E_Ethernet_GAT;

    // Connection type of the device (not shown, not stored): Wi-Fi DHCP is offered only with Wi-Fi.
    QComboBox* CB_Select_Device_Device;

    void Btn_OKClick();
    void Btn_CancelClick();
    // Checks the values; shows the first failure's message. Italian: "data check".
    bool validate();
    void Change_LoRaWAN_DataRate();
    void Move_GroupBoxs();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TextKind { Label, Caption, Hint };
    struct TextBinding {
        QWidget* widget;
        TextKind kind;
        int index;
    };
    struct Row {
        QLabel* label;
        QWidget* input;
    };

    void FormCreate();
    void Order_TAB_Panels_Z4R09();
    void RePosition_Objects_Z4R09();
    void RePosition_Object_Ethernet_Connection();
    void RePosition_Object_LoRaWAN();
    void RePosition_Object_KNX();
    void RePosition_Object_Ethernet();
    void On_Change(QObject* sender);
    void On_Click(QObject* sender);

    QLabel* addLabel(QWidget* body, int labelIndex);
    QLineEdit* addEdit(QWidget* body, const char* name, int labelIndex, int hintIndex, QLabel** label);
    QComboBox* addPick(QWidget* body, const char* name, std::span<const std::string_view> items,
                       int labelIndex, int hintIndex, QLabel** label);
    QCheckBox* addCheck(QWidget* body, const char* name, int width, int captionIndex, int hintIndex);
    std::array<QLineEdit*, 4> addOctets(QWidget* body, const char* prefix, int top, int firstHint);
    void bind(QWidget* widget, TextKind kind, int index);
    void placeRow(const Row& row, int inputTop);
    void setPanelHeightFrom(CollapsiblePanel* panel, QWidget* lowest);
    void chain(const std::vector<QLineEdit*>& edits);

    void loadControls();
    void gather();

    // The whole state of the form (record and every control), for undo and redo.
    struct ControlState {
        QString text;
        QStringList items;
        int index = -1;
        bool flag = false; // check box: checked; line edit: modified
    };
    struct FormState {
        ParGenRecord record;
        std::vector<ControlState> controls;
    };
    FormState formState() const;
    void restoreState(const FormState& state);
    // After a change of `sender` by the user: records it as one step.
    void recordChange(QObject* sender);

    ParGenEditor m_editor;
    FormState m_state;                      // the state as last recorded
    std::vector<QWidget*> m_controls;       // every input control, in a fixed order
    std::map<QLineEdit*, int> m_editLimits; // each edit's own length limit for typing
    bool m_loading = false;
    std::vector<TextBinding> m_texts;
    std::map<QLineEdit*, QLineEdit*> m_octetNext; // octet edit -> next in its chain (null: last)
    std::vector<QLineEdit*> m_hexEdits;
    std::vector<Row> m_loraRows; // every LoRaWAN row, for the layout
    std::map<QWidget*, QLabel*> m_labelOf;
    QLabel* m_lblDiag = nullptr;
};

} // namespace fabricor
