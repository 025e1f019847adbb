#pragma once
// The "Set Communication" window: the gateway's general communication parameters of the open
// project ("ParGen.xml"). The record is the ParGenEditor's, the one copy; the controls show the part of
// it this model lets the user edit, and the rest (Wi-Fi group, hidden LoRaWAN rows) is written back as
// read. Every change of a control is a command of the editor (the field, its old and new text) and one
// step of the window's undo history (typing on in one field stays one step); undo and redo put the
// changed fields back into their controls. Leaving without OK asks before changes are discarded.
//
// Its size and place are remembered in the settings when it hides and restored when it shows; every
// showing starts with the keyboard focus in the first field in view.
#include "gui/EditorDialog.h"
#include "gui/LangWindow.h"
#include "pargen/ParGenEditor.h"

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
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
    explicit CommunicationWindow(QWidget* parent = nullptr);
    ~CommunicationWindow() override;

    // Loads the document (or the defaults) into the window; exec() runs it before showing.
    void onShow();
    int exec() override;
    void retranslate() override;
    void setVisible(bool visible) override;

    // The record as it stands, with whether it was read completely (read only).
    const ParGenEditor& editor() const { return m_editor; }

protected:
    void showEvent(QShowEvent* event) override;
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

    // One row of the window's field table, which drives both the making of the controls and their
    // binding to the record: the member that holds the control (its type says which control: a
    // line edit, a list, a check box, or the four octets of an address), its object name (the
    // octets': their prefix), the field it shows (the octets': the first one), the string-table
    // entries of its label (a check box's caption; negative: the octets have no label of their own
    // and take their steps' name from that entry) and of its hint (the first octet's), its panel
    // (0..3), its place from the top of the panel (-1: a LoRaWAN row, placed by the mode's layout)
    // and its size (a line edit's length limit, a check box's width; 0: none).
    using ControlSlot =
        std::variant<QLineEdit * CommunicationWindow::*, QComboBox * CommunicationWindow::*,
                     QCheckBox * CommunicationWindow::*, std::array<QLineEdit*, 4> CommunicationWindow::*>;
    struct FieldRow {
        ControlSlot control;
        const char* objectName;
        ParGenField field;
        int labelText;
        int hintText;
        int panel;
        int top;
        int size;
    };
    static const std::vector<FieldRow>& fieldTable();
    // Makes the control of a row of the field table, places it and binds it to its field.
    void addField(const FieldRow& row);

    void build();
    void Order_TAB_Panels_Z4R09();
    void Move_GroupBoxs();
    void RePosition_Object_Ethernet_Connection();
    void RePosition_Object_LoRaWAN();
    void RePosition_Object_Ethernet();
    void onOk();
    void startInFirstField();

    QLabel* addLabel(QWidget* body, int labelIndex);
    QLineEdit* addEdit(QWidget* body, const char* name, int labelIndex, int hintIndex, QLabel** label);
    QComboBox* addPick(QWidget* body, const char* name, int labelIndex, int hintIndex, QLabel** label);
    QCheckBox* addCheck(QWidget* body, const char* name, int width, int captionIndex, int hintIndex);
    std::array<QLineEdit*, 4> addOctets(QWidget* body, const char* prefix, int top, int firstHint);
    void bind(QWidget* widget, TextKind kind, int index);
    void placeRow(const Row& row, int inputTop);
    void setPanelHeightFrom(CollapsiblePanel* panel, QWidget* lowest);
    void chain(const std::vector<QLineEdit*>& edits);

    // `control` shows `field` (a line edit or an octet: its text; a list: its item or index; a check
    // box: the flag).
    void bindField(QWidget* control, ParGenField field);
    // A control changed by the user: its field takes the control's value, as one step of the
    // editor's history named after the control's label (typing on in a line edit merges into one step).
    void controlChanged(QWidget* control);
    // Puts the record's value of each field into its control (all but `except`), then lays the
    // window out again when a field that decides the layout is among them.
    void showFields(std::span<const ParGenChange::Field> fields, const QWidget* except);
    void showField(ParGenField field);
    void showAllFields();

    ParGenEditor m_editor;
    std::map<QWidget*, ParGenField> m_fieldOf;
    std::map<ParGenField, QWidget*> m_controlOf;
    std::map<QLineEdit*, int> m_editLimits; // each edit's own length limit for typing
    bool m_loading = false;
    const QWidget* m_changing = nullptr; // the control whose change is being recorded
    std::map<QWidget*, int> m_nameText;  // the string-table text a control's steps are named after
    Subscription m_recordWatch;          // the editor's notices, while the window lives
    std::vector<TextBinding> m_texts;
    std::map<QLineEdit*, QLineEdit*> m_octetNext; // octet edit -> next in its chain (null: last)
    std::vector<QLineEdit*> m_hexEdits;
    std::vector<Row> m_loraRows; // every LoRaWAN row, for the layout

    QLabel* L_Title = nullptr;
    QLabel* L_Title_Desc = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    CollapsiblePanelGroup* Panel_Group = nullptr;
    CollapsiblePanel* CP_Ethernet_Connection = nullptr;
    CollapsiblePanel* CP_LoRaWAN = nullptr;
    CollapsiblePanel* CP_KNX = nullptr;
    CollapsiblePanel* CP_Ethernet = nullptr;

    QLineEdit* E_EthConn_Device_Name = nullptr;
    QCheckBox* CB_EthConn_En_DHCP_Cable = nullptr;
    QCheckBox* CB_EthConn_En_DHCP_WiFi = nullptr;
    QCheckBox* CB_EthConn_Enable_DNS = nullptr;
    std::array<QLineEdit*, 4> E_EthConn_Pri_DNS_IP{};
    std::array<QLineEdit*, 4> E_EthConn_Sec_DNS_IP{};

    QComboBox* CB_LoRaWAN_Mode = nullptr;
    QComboBox* CB_LoRaWAN_RF_Band = nullptr;
    QLineEdit* E_LoRaWAN_Server_Address = nullptr;
    QLineEdit* E_LoRaWAN_Server_Port_Up = nullptr;
    QLineEdit* E_LoRaWAN_Server_Port_Down = nullptr;
    QLineEdit* E_LoRaWAN_KeepAlive_Interval = nullptr;
    QComboBox* CB_LoRaWAN_Network_Type = nullptr;
    QCheckBox* CB_LoRaWAN_Adaptive_DataRate = nullptr;
    QComboBox* CB_LoRaWAN_DataRate = nullptr;
    QComboBox* CB_LoRaWAN_Transmission_Type = nullptr;
    QLineEdit* E_LoRaWAN_Join_EUI = nullptr;
    QComboBox* CB_LoRaWAN_Activation_Method = nullptr;
    QLineEdit* E_LoRaWAN_Device_Address = nullptr;
    QLineEdit* E_LoRaWAN_Network_Session_Key = nullptr;
    QLineEdit* E_LoRaWAN_Application_Session_Key = nullptr;
    QLineEdit* E_LoRaWAN_Application_Key = nullptr;
    QComboBox* CB_LoRaWAN_Class = nullptr;
    QLineEdit* E_LoRaWAN_Diag_Pos = nullptr;
    QComboBox* CB_LoRaWAN_RX2_Datarate = nullptr;
    QComboBox* CB_LoRaWAN_FreqSubBand = nullptr;

    QComboBox* CB_KNX_Type = nullptr;
    QLineEdit* E_KNX_IDDevice = nullptr;

    std::array<QLineEdit*, 4> E_Ethernet_IP{};
    std::array<QLineEdit*, 4> E_Ethernet_SM{};
    QCheckBox* CB_Ethernet_En_GAT = nullptr;
    std::array<QLineEdit*, 4> E_Ethernet_GAT{};
};

} // namespace fabricor
