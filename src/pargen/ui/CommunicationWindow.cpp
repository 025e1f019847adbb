/*
 * Builds and runs the modal editor of the gateway's communication parameters. One row table
 * creates every control in four collapsible panels, binds each control to a ParGenField and
 * records the label and hint text indices that retranslate applies. Data runs both ways through
 * m_editor: a user change goes from controlChanged to m_editor.edit as a named step, and every
 * record change notice comes back through the subscription to showFields or showAllFields, which
 * fill the controls with m_loading set so their signals are ignored. A change of mode, band,
 * activation method or DHCP flag also runs Move_GroupBoxs, which re-places the LoRaWAN rows, sets
 * enabled states and sets panel heights. exec loads the record before the dialog shows, and OK
 * accepts only when the confirm call succeeds.
 */
#include "pargen/ui/CommunicationWindow.h"

#include "common/SharedState.h"
#include "common/Text.h"
#include "gui/CollapsiblePanelGroup.h"
#include "gui/Dialogs.h"
#include "gui/WindowLayout.h"
#include "lang/StepNames.h"
#include "lang/StringTable.h"
#include "pargen/ParGenCheck.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QShowEvent>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <variant>

namespace fabricor {

namespace {

using F = ParGenField;

// Indices into the language text table, turned into display text by lang().
constexpr int kTextDiscardChanges = 1336;
constexpr int kTextCommCaption = 400;
constexpr int kTextCommDescription = 401;
constexpr int kTextCommOk = 402;
constexpr int kTextCommCancel = 403;
constexpr int kTextCommOkHint = 404;
constexpr int kTextCommCancelHint = 405;
constexpr int kTextEthernetConnectionPanel = 406;
constexpr int kTextLoRaWANPanel = 1337;
constexpr int kTextKnxPanel = 1349;
constexpr int kTextEthernetPanel = 425;

// Fixed pixel geometry: the window is always 460 wide, and resizeEvent forces that width back.
constexpr int kClientWidth = 460;
constexpr int kClientHeight = 700;
constexpr int kTitleBandHeight = 69;
constexpr int kButtonBandHeight = 40;
constexpr int kLabelX = 14;
constexpr int kInputX = 191;
constexpr int kInputWidth = 238;
constexpr int kOctetWidth = 55;
// Each octet is 55 wide and the next starts 61 further on. The dot between two octets sits 1 px
// after the left octet's right edge (191 + 55 = 246, so the dot is at 247).
constexpr std::array<int, 4> kOctetX = {191, 252, 313, 374};
constexpr std::array<int, 3> kDotX = {247, 308, 369};
constexpr int kEditHeight = 21;
constexpr int kPickHeight = 22;
constexpr int kCheckHeight = 17;
constexpr int kRowStep = 28;
constexpr int kPanelBottomMargin = 12;

// Wraps a UTF-8 view without needing a terminating zero, because the length is passed explicitly.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString lang(int index) {
    return qtext(langText(index));
}
std::string s(const QString& text) {
    return text.toStdString();
}

// A tool tip always shown as plain text, whatever characters the language file holds.
QString plainHint(const QString& text) {
    // Escaping plus the "<qt>" wrapper makes Qt treat the tip as rich text whose markup characters
    // all show literally; an empty text stays empty, so no tool tip appears.
    return text.isEmpty() ? text : "<qt>" + text.toHtmlEscaped() + "</qt>";
}

// Replaces the whole item list; any previous selection is lost, and the box then has no current
// item until one is set.
void fillPick(QComboBox* box, std::span<const std::string_view> items) {
    box->clear();
    for (const auto& item : items) {
        box->addItem(q(item));
    }
}

// The fields whose value decides which rows are shown or enabled.
bool decidesLayout(F field) {
    // Mode, band and activation method choose which LoRaWAN rows are shown. The two DHCP flags
    // enable or disable the fixed Ethernet address.
    return field == F::LoRaWanMode || field == F::RfBand || field == F::ActivationMethod ||
           field == F::EthConnDhcpCable || field == F::EthConnDhcpWifi;
}

} // namespace

CommunicationWindow::CommunicationWindow(QWidget* parent) : EditorDialog(parent) {
    build();
}

CommunicationWindow::~CommunicationWindow() = default;

void CommunicationWindow::build() {
    setObjectName("FParGen");
    // Text index of the question asked before changes are discarded.
    setDiscardQuestion(kTextDiscardChanges);
    setHistory(m_editor.history());
    // Every change of the record (a command run, undone or redone, a read) puts the fields it set
    // back into their controls; a change the user just made shows in its own control already (its
    // cursor stays where it is).
    m_recordWatch = m_editor.subscribe([this](const ParGenFieldsChanged& changed) {
        // A change of the whole record (such as a load) refreshes every control and the layout.
        if (changed.all) {
            showAllFields();
            return;
        }
        // showFields reads only the field of each entry, so the old and new values stay empty.
        std::vector<ParGenChange::Field> fields;
        for (const ParGenField field : changed.fields) {
            fields.push_back({field, {}, {}});
        }
        // m_changing is the control whose edit is being applied right now; it is skipped so its
        // cursor and selection stay put.
        showFields(fields, m_changing);
    });
    // Title bar with a close button only, with no other window buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont base("Verdana");
    base.setPixelSize(11);
    setFont(base);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(248, 247, 237));
    setPalette(pal);
    setAutoFillBackground(true);

    // Title band.
    L_Title = new QLabel(this);
    L_Title->setObjectName("L_Title");
    L_Title->setTextFormat(Qt::PlainText);
    L_Title->setStyleSheet("color: rgb(128, 128, 128); font: 32px Verdana;");
    L_Title->setGeometry(8, 0, kClientWidth - 16, 42);
    L_Title_Desc = new QLabel(this);
    L_Title_Desc->setObjectName("L_Title_Desc");
    L_Title_Desc->setTextFormat(Qt::PlainText);
    L_Title_Desc->setStyleSheet("color: rgb(128, 128, 128); font: bold 11px Verdana;");
    L_Title_Desc->setGeometry(8, 44, kClientWidth - 16, 20);

    // The four panels are created in display order; addField indexes them 0 to 3 in this same
    // order.
    Panel_Group = new CollapsiblePanelGroup(this);
    CP_Ethernet_Connection = Panel_Group->addPanel("CP_Ethernet_Connection");
    CP_LoRaWAN = Panel_Group->addPanel("CP_LoRaWAN");
    CP_KNX = Panel_Group->addPanel("CP_KNX");
    CP_Ethernet = Panel_Group->addPanel("CP_Ethernet");

    // Every field from the one table: its control made, placed and bound to its field.
    for (const FieldRow& row : fieldTable()) {
        addField(row);
    }
    // The medium is fixed by the device: the list is never enabled.
    CB_KNX_Type->setEnabled(false);
    // These five edits take hexadecimal keys only; eventFilter filters and upper-cases their
    // input.
    m_hexEdits = {E_LoRaWAN_Join_EUI, E_LoRaWAN_Device_Address, E_LoRaWAN_Network_Session_Key,
                  E_LoRaWAN_Application_Session_Key, E_LoRaWAN_Application_Key};
    for (QLineEdit* edit : m_hexEdits) {
        edit->installEventFilter(this);
    }

    // Both DNS addresses form one chain, so "." in the last primary octet jumps to the first
    // secondary octet. The last octet of a chain has no successor.
    chain({E_EthConn_Pri_DNS_IP[0], E_EthConn_Pri_DNS_IP[1], E_EthConn_Pri_DNS_IP[2], E_EthConn_Pri_DNS_IP[3],
           E_EthConn_Sec_DNS_IP[0], E_EthConn_Sec_DNS_IP[1], E_EthConn_Sec_DNS_IP[2],
           E_EthConn_Sec_DNS_IP[3]});
    // The Ethernet address, mask and gateway octets form one 12-edit chain.
    chain({E_Ethernet_IP[0], E_Ethernet_IP[1], E_Ethernet_IP[2], E_Ethernet_IP[3], E_Ethernet_SM[0],
           E_Ethernet_SM[1], E_Ethernet_SM[2], E_Ethernet_SM[3], E_Ethernet_GAT[0], E_Ethernet_GAT[1],
           E_Ethernet_GAT[2], E_Ethernet_GAT[3]});

    // Button band.
    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName("Btn_OK");
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    bind(Btn_OK, TextKind::Caption, kTextCommOk);
    bind(Btn_OK, TextKind::Hint, kTextCommOkHint);
    bind(Btn_Cancel, TextKind::Caption, kTextCommCancel);
    bind(Btn_Cancel, TextKind::Hint, kTextCommCancelHint);
    // With autoDefault off, neither button becomes the default just by taking focus.
    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    // OK goes through onAction with its text index, while Cancel just rejects.
    onAction(Btn_OK, kTextCommOk, [this] { onOk(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &CommunicationWindow::reject);

    // Every line edit hands Ctrl+Z and Ctrl+Y to the window's history instead of keeping a history
    // of its own.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->installEventFilter(this);
    }

    // The big title shows the shared SW_Code text as plain text.
    L_Title->setText(qtext(shared().SW_Code));
    // Equal minimum and maximum widths fix the width; only the height can change.
    setMinimumWidth(kClientWidth);
    setMaximumWidth(kClientWidth);
    resize(kClientWidth, kClientHeight);
    // The tab order is built only now, after every panel holds all of its controls.
    Order_TAB_Panels_Z4R09();
    Panel_Group->captureWheel();
    // Fills every control from the editor's current record and lays out the panels. retranslate
    // then sets all bound texts and panel headers.
    showAllFields();
    retranslate();
}

// Built once on first call and shared by every window. Columns: member, object name, field, label
// text, hint text, panel, top, size. Size is the maximum length for an edit, the width for a check
// box, and unused otherwise. For an octet group the hint index is the first of four consecutive
// indices (415 gives hints 416 to 419).
const std::vector<CommunicationWindow::FieldRow>& CommunicationWindow::fieldTable() {
    using W = CommunicationWindow;
    // Panels: 0 Ethernet connection, 1 LoRaWAN, 2 KNX, 3 Ethernet. `top` -1: a LoRaWAN row, placed
    // by the layout of the mode. In each panel the controls are made in this order (the Tab order).
    static const std::vector<FieldRow> rows = {
        {&W::E_EthConn_Device_Name, "E_EthConn_Device_Name", F::EthConnDeviceName, 407, 408, 0, 9, 31},
        {&W::CB_EthConn_En_DHCP_Cable, "CB_EthConn_En_DHCP_Cable", F::EthConnDhcpCable, 409, 410, 0, 40, 415},
        {&W::CB_EthConn_En_DHCP_WiFi, "CB_EthConn_En_DHCP_WiFi", F::EthConnDhcpWifi, 411, 412, 0, 68, 415},
        {&W::CB_EthConn_Enable_DNS, "CB_EthConn_Enable_DNS", F::EthConnEnableDns, 413, 414, 0, 96, 415},
        {&W::E_EthConn_Pri_DNS_IP, "E_EthConn_Pri_DNS_IP", F::PrimaryDns1, 415, 416, 0, 121, 0},
        {&W::E_EthConn_Sec_DNS_IP, "E_EthConn_Sec_DNS_IP", F::SecondaryDns1, 420, 421, 0, 149, 0},
        {&W::CB_LoRaWAN_Mode, "CB_LoRaWAN_Mode", F::LoRaWanMode, 1367, 1368, 1, -1, 0},
        {&W::CB_LoRaWAN_RF_Band, "CB_LoRaWAN_RF_Band", F::RfBand, 1338, 1369, 1, -1, 0},
        {&W::E_LoRaWAN_Server_Address, "E_LoRaWAN_Server_Address", F::ServerAddress, 1339, 1370, 1, -1, 0},
        {&W::E_LoRaWAN_Server_Port_Up, "E_LoRaWAN_Server_Port_Up", F::ServerPortUp, 1340, 1371, 1, -1, 0},
        {&W::E_LoRaWAN_Server_Port_Down, "E_LoRaWAN_Server_Port_Down", F::ServerPortDown, 1341, 1372, 1, -1,
         0},
        {&W::E_LoRaWAN_KeepAlive_Interval, "E_LoRaWAN_KeepAlive_Interval", F::KeepAliveInterval, 1342, 1373,
         1, -1, 0},
        {&W::CB_LoRaWAN_Network_Type, "CB_LoRaWAN_Network_Type", F::NetworkType, 1374, 1375, 1, -1, 0},
        {&W::CB_LoRaWAN_Adaptive_DataRate, "CB_LoRaWAN_Adaptive_DataRate", F::AdaptiveDataRate, 1376, 1377, 1,
         -1, 415},
        {&W::CB_LoRaWAN_DataRate, "CB_LoRaWAN_DataRate", F::DataRate, 1378, 1379, 1, -1, 0},
        {&W::CB_LoRaWAN_Transmission_Type, "CB_LoRaWAN_Transmission_Type", F::TransmissionType, 1380, 1381, 1,
         -1, 0},
        {&W::E_LoRaWAN_Join_EUI, "E_LoRaWAN_Join_EUI", F::JoinEui, 1382, 1383, 1, -1, 16},
        {&W::CB_LoRaWAN_Activation_Method, "CB_LoRaWAN_Activation_Method", F::ActivationMethod, 1384, 1385, 1,
         -1, 0},
        {&W::E_LoRaWAN_Device_Address, "E_LoRaWAN_Device_Address", F::DeviceAddress, 1386, 1387, 1, -1, 8},
        {&W::E_LoRaWAN_Network_Session_Key, "E_LoRaWAN_Network_Session_Key", F::NetworkSessionKey, 1388, 1389,
         1, -1, 32},
        {&W::E_LoRaWAN_Application_Session_Key, "E_LoRaWAN_Application_Session_Key", F::ApplicationSessionKey,
         1390, 1391, 1, -1, 32},
        {&W::E_LoRaWAN_Application_Key, "E_LoRaWAN_Application_Key", F::ApplicationKey, 1392, 1393, 1, -1,
         32},
        {&W::CB_LoRaWAN_Class, "CB_LoRaWAN_Class", F::LoRaWanClass, 1394, 1395, 1, -1, 0},
        {&W::E_LoRaWAN_Diag_Pos, "E_LoRaWAN_Diag_Pos", F::DiagnosticPosition, 1406, 1407, 1, -1, 0},
        {&W::CB_LoRaWAN_RX2_Datarate, "CB_LoRaWAN_RX2_Datarate", F::Rx2DataRate, 1409, 1410, 1, -1, 0},
        {&W::CB_LoRaWAN_FreqSubBand, "CB_LoRaWAN_FreqSubBand", F::FrequencySubBand, 1411, 1412, 1, -1, 0},
        {&W::CB_KNX_Type, "CB_KNX_Type", F::KnxType, 1350, 1351, 2, 9, 0},
        {&W::E_KNX_IDDevice, "E_KNX_IDDevice", F::KnxIdDev, 1352, 1353, 2, 37, 0},
        {&W::E_Ethernet_IP, "E_Ethernet_IP", F::EthernetIp1, 426, 427, 3, 9, 0},
        {&W::E_Ethernet_SM, "E_Ethernet_SM", F::EthernetSm1, 431, 432, 3, 37, 0},
        {&W::CB_Ethernet_En_GAT, "CB_Ethernet_En_GAT", F::EthernetEnGat, 436, 437, 3, 68, 175},
        // The gateway's octets have no label of their own: the check box above names them.
        {&W::E_Ethernet_GAT, "E_Ethernet_GAT", F::EthernetGat1, -436, 438, 3, 66, 0},
    };
    // Row order matters twice: it is the creation order that Order_TAB_Panels_Z4R09 and
    // startInFirstField walk, and octet fields rely on F + i being the group's next octet.
    return rows;
}

// Creates one row's control or controls, stores them through the member pointer and registers
// their name text for undo step names. It then binds each control to its field so that both
// directions of data flow work.
void CommunicationWindow::addField(const FieldRow& row) {
    const std::array<CollapsiblePanel*, 4> panels = {CP_Ethernet_Connection, CP_LoRaWAN, CP_KNX, CP_Ethernet};
    QWidget* body = panels[static_cast<std::size_t>(row.panel)]->body();
    // A negative label index still names the control's undo steps; its sign only suppresses the
    // label, which matters for octet rows.
    const int labelText = std::abs(row.labelText);
    // Rows with a fixed top are placed now. LoRaWAN rows (top -1) are collected in m_loraRows and
    // placed by RePosition_Object_LoRaWAN according to the mode.
    const auto place = [&](QLabel* label, QWidget* input) {
        if (row.top >= 0) {
            placeRow({label, input}, row.top);
        } else {
            m_loraRows.push_back({label, input});
        }
    };
    QLabel* label = nullptr;
    // The variant's alternative tells the kind of control: line edit, list, check box or
    // four-octet group.
    if (const auto* edit = std::get_if<QLineEdit * CommunicationWindow::*>(&row.control)) {
        QLineEdit* control = addEdit(body, row.objectName, labelText, row.hintText, &label);
        // For example, Join EUI gets 16 characters, Device Address 8 and each key 32, matching
        // their hex digit counts.
        if (row.size > 0) {
            control->setMaxLength(row.size);
        }
        // Stores the new control in the window member that the table names, through a pointer to
        // member.
        this->*(*edit) = control;
        place(label, control);
        m_nameText[control] = labelText;
        bindField(control, row.field);
    } else if (const auto* pick = std::get_if<QComboBox * CommunicationWindow::*>(&row.control)) {
        QComboBox* control = addPick(body, row.objectName, labelText, row.hintText, &label);
        this->*(*pick) = control;
        place(label, control);
        m_nameText[control] = labelText;
        bindField(control, row.field);
    } else if (const auto* check = std::get_if<QCheckBox * CommunicationWindow::*>(&row.control)) {
        // For a check box, row.size is its width, for example 415 for the DNS and DHCP boxes.
        QCheckBox* control = addCheck(body, row.objectName, row.size, labelText, row.hintText);
        this->*(*check) = control;
        if (row.top >= 0) {
            // The check box sits in the label column, because its caption is its own label.
            control->move(kLabelX, row.top);
        } else {
            // A null label makes placeRow put the check box at the label column.
            m_loraRows.push_back({nullptr, control});
        }
        m_nameText[control] = labelText;
        bindField(control, row.field);
    } else if (const auto* octets =
                   std::get_if<std::array<QLineEdit*, 4> CommunicationWindow::*>(&row.control)) {
        // Only a positive index creates a label. The Ethernet gateway octets (-436) rely on the
        // check box above them.
        if (row.labelText > 0) {
            // The label sits 3 px lower than the input so the texts line up.
            addLabel(body, labelText)->move(kLabelX, row.top + 3);
        }
        const std::array<QLineEdit*, 4> edits = addOctets(body, row.objectName, row.top, row.hintText);
        this->*(*octets) = edits;
        for (int i = 0; i < 4; ++i) {
            QLineEdit* edit = edits[static_cast<std::size_t>(i)];
            m_nameText[edit] = labelText;
            // Octet i is bound to field + i, for example EthernetIp1 + 2 = field 34, the third
            // octet.
            bindField(edit, row.field + i);
        }
    }
}

QLabel* CommunicationWindow::addLabel(QWidget* body, int labelIndex) {
    auto* label = new QLabel(body);
    label->setTextFormat(Qt::PlainText);
    // The label width is 191 - 14 - 4 = 173, so it ends 4 px before the input column.
    label->resize(kInputX - kLabelX - 4, 16);
    bind(label, TextKind::Label, labelIndex);
    return label;
}

QLineEdit* CommunicationWindow::addEdit(QWidget* body, const char* name, int labelIndex, int hintIndex,
                                        QLabel** label) {
    *label = addLabel(body, labelIndex);
    auto* edit = new QLineEdit(body);
    edit->setObjectName(name);
    edit->resize(kInputWidth, kEditHeight);
    bind(edit, TextKind::Hint, hintIndex);
    return edit;
}

QComboBox* CommunicationWindow::addPick(QWidget* body, const char* name, int labelIndex, int hintIndex,
                                        QLabel** label) {
    *label = addLabel(body, labelIndex);
    auto* box = new QComboBox(body);
    box->setObjectName(name);
    box->setEditable(false);
    box->resize(kInputWidth, kPickHeight);
    bind(box, TextKind::Hint, hintIndex);
    return box;
}

QCheckBox* CommunicationWindow::addCheck(QWidget* body, const char* name, int width, int captionIndex,
                                         int hintIndex) {
    auto* check = new QCheckBox(body);
    check->setObjectName(name);
    check->resize(width, kCheckHeight);
    bind(check, TextKind::Caption, captionIndex);
    bind(check, TextKind::Hint, hintIndex);
    return check;
}

std::array<QLineEdit*, 4> CommunicationWindow::addOctets(QWidget* body, const char* prefix, int top,
                                                         int firstHint) {
    std::array<QLineEdit*, 4> edits{};
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(body);
        // Names are the prefix plus 1 to 4, for example "E_Ethernet_IP3" for octet i = 2.
        edit->setObjectName(QString::fromLatin1(prefix) + QString::number(i + 1));
        edit->setGeometry(kOctetX[static_cast<std::size_t>(i)], top, kOctetWidth, kEditHeight);
        bind(edit, TextKind::Hint, firstHint + i);
        edits[static_cast<std::size_t>(i)] = edit;
        if (i < 3) {
            auto* dot = new QLabel(".", body);
            dot->setTextFormat(Qt::PlainText);
            dot->setGeometry(kDotX[static_cast<std::size_t>(i)], top + 3, 4, 16);
        }
    }
    return edits;
}

void CommunicationWindow::bind(QWidget* widget, TextKind kind, int index) {
    // Only records the binding; the text itself is set in retranslate, which walks every binding
    // in the order added.
    m_texts.push_back({widget, kind, index});
}

void CommunicationWindow::chain(const std::vector<QLineEdit*>& edits) {
    for (std::size_t i = 0; i < edits.size(); ++i) {
        // Maps each edit to the one after it in the list, and the last one to nullptr. A "." there
        // is swallowed without moving focus.
        m_octetNext[edits[i]] = i + 1 < edits.size() ? edits[i + 1] : nullptr;
        edits[i]->installEventFilter(this);
    }
}

void CommunicationWindow::placeRow(const Row& row, int inputTop) {
    if (row.label != nullptr) {
        row.label->move(kLabelX, inputTop + 3);
        row.label->setVisible(true);
    }
    // Without a label the input takes the label column.
    row.input->move(row.label != nullptr ? kInputX : kLabelX, inputTop);
    row.input->setVisible(true);
}

void CommunicationWindow::setPanelHeightFrom(CollapsiblePanel* panel, QWidget* lowest) {
    const QRect g = lowest->geometry();
    // Expanded height is the bottom of the lowest control plus the header and a 12 px margin. For
    // example, E_KNX_IDDevice at top 37 with height 21 gives 58 + kHeaderHeight + 12.
    panel->setExpandedHeight(g.y() + g.height() + CollapsiblePanel::kHeaderHeight + kPanelBottomMargin);
}

void CommunicationWindow::retranslate() {
    setWindowTitle(lang(kTextCommCaption));
    L_Title_Desc->setText(lang(kTextCommDescription));
    for (const TextBinding& t : m_texts) {
        const QString text = lang(t.index);
        switch (t.kind) {
        case TextKind::Label:
            static_cast<QLabel*>(t.widget)->setText(text);
            break;
        case TextKind::Caption:
            if (auto* button = qobject_cast<QAbstractButton*>(t.widget)) {
                // Captions go through qcaption instead of lang, unlike labels and hints.
                button->setText(qcaption(langText(t.index)));
                // A button grows to fit a longer caption but never shrinks below its current
                // width.
                button->resize(std::max(button->width(), button->sizeHint().width()), button->height());
            }
            break;
        case TextKind::Hint:
            t.widget->setToolTip(plainHint(text));
            break;
        }
    }
    // The headers follow the language as well, so a language change reaches them.
    CP_Ethernet_Connection->setHeaderText("1. " + lang(kTextEthernetConnectionPanel));
    CP_LoRaWAN->setHeaderText("2. " + lang(kTextLoRaWANPanel));
    CP_KNX->setHeaderText("3. " + lang(kTextKnxPanel));
    CP_Ethernet->setHeaderText("4. " + lang(kTextEthernetPanel));
}

void CommunicationWindow::Order_TAB_Panels_Z4R09() {
    const std::array<CollapsiblePanel*, 4> order = {CP_Ethernet_Connection, CP_LoRaWAN, CP_KNX, CP_Ethernet};
    for (CollapsiblePanel* panel : order) {
        // All four panels are made visible before the tab order is built.
        panel->setVisible(true);
    }
    CP_Ethernet_Connection->setHeaderText("1. " + lang(kTextEthernetConnectionPanel));
    CP_LoRaWAN->setHeaderText("2. " + lang(kTextLoRaWANPanel));
    CP_KNX->setHeaderText("3. " + lang(kTextKnxPanel));
    CP_Ethernet->setHeaderText("4. " + lang(kTextEthernetPanel));
    // Tab order: the panels one after the other, then the buttons.
    QWidget* previous = nullptr;
    for (CollapsiblePanel* panel : order) {
        // Within a panel, children come in the order the row table created them. Widgets that
        // never take focus, such as labels and dots, are left out of the chain.
        for (QWidget* w : panel->body()->findChildren<QWidget*>()) {
            if (w->focusPolicy() == Qt::NoFocus) {
                continue;
            }
            if (previous != nullptr) {
                setTabOrder(previous, w);
            }
            previous = w;
        }
    }
    // The buttons follow the last field of the last panel.
    setTabOrder(previous, Btn_OK);
    setTabOrder(Btn_OK, Btn_Cancel);
}

void CommunicationWindow::Move_GroupBoxs() {
    // Each panel's expanded height and enabled states are set first; relayout then stacks the
    // panels with those heights.
    RePosition_Object_Ethernet_Connection();
    RePosition_Object_LoRaWAN();
    setPanelHeightFrom(CP_KNX, E_KNX_IDDevice);
    RePosition_Object_Ethernet();
    Panel_Group->relayout();
}

void CommunicationWindow::RePosition_Object_Ethernet_Connection() {
    setPanelHeightFrom(CP_Ethernet_Connection, E_EthConn_Sec_DNS_IP[3]);
    // Wi-Fi DHCP is offered only to a device with Wi-Fi; this model connects by cable only.
    CB_EthConn_En_DHCP_WiFi->setEnabled(false);
}

void CommunicationWindow::RePosition_Object_LoRaWAN() {
    // Every LoRaWAN row is hidden first, so only the rows chosen below show.
    for (const Row& row : m_loraRows) {
        if (row.label != nullptr) {
            row.label->setVisible(false);
        }
        row.input->setVisible(false);
    }
    // Finds a row's label by its input. A widget not in the list gets no label and is placed at
    // the label column.
    auto rowOf = [this](QWidget* input) {
        for (const Row& row : m_loraRows) {
            if (row.input == input) {
                return row;
            }
        }
        return Row{nullptr, input};
    };
    std::vector<QWidget*> shown;
    // Index 1 of the mode list selects the first set of rows; any other index, including -1 for no
    // choice, selects the second.
    if (CB_LoRaWAN_Mode->currentIndex() == 1) {
        shown = {CB_LoRaWAN_RF_Band,          CB_LoRaWAN_Network_Type,      CB_LoRaWAN_Adaptive_DataRate,
                 CB_LoRaWAN_DataRate,         CB_LoRaWAN_Transmission_Type, E_LoRaWAN_Join_EUI,
                 CB_LoRaWAN_Activation_Method};
        // Any activation text other than the OTAA item, including ABP and none, shows the three
        // ABP rows.
        if (CB_LoRaWAN_Activation_Method->currentText() == q(kActivationOtaa)) {
            shown.push_back(E_LoRaWAN_Application_Key);
        } else {
            shown.insert(shown.end(), {E_LoRaWAN_Device_Address, E_LoRaWAN_Network_Session_Key,
                                       E_LoRaWAN_Application_Session_Key});
        }
        shown.push_back(CB_LoRaWAN_Class);
    } else {
        shown = {CB_LoRaWAN_RF_Band, CB_LoRaWAN_Network_Type, E_LoRaWAN_Diag_Pos, CB_LoRaWAN_RX2_Datarate};
        if (CB_LoRaWAN_RF_Band->currentText() == q(kBandUs915)) {
            shown.push_back(CB_LoRaWAN_FreqSubBand);
        }
    }
    // Rows start at 9 and step by 28, so they sit at 9, 37, 65 and so on. With OTAA the nine rows
    // end at 233; otherwise the eleven rows end at 289.
    int top = 9;
    for (QWidget* input : shown) {
        placeRow(rowOf(input), top);
        top += kRowStep;
    }
    // Both branches put at least four inputs in the list, so back() always has a row to measure.
    setPanelHeightFrom(CP_LoRaWAN, shown.back());
}

void CommunicationWindow::RePosition_Object_Ethernet() {
    // The panel height is fixed by the last gateway octet, whatever the DHCP state.
    setPanelHeightFrom(CP_Ethernet, E_Ethernet_GAT[3]);
    // Under DHCP the address comes from the server: the fixed address stays, greyed out.
    const bool enabled = !CB_EthConn_En_DHCP_Cable->isChecked();
    for (const auto* group : {&E_Ethernet_IP, &E_Ethernet_SM, &E_Ethernet_GAT}) {
        for (QLineEdit* edit : *group) {
            // The gateway octets follow the DHCP flag only; the En_GAT check box does not enable
            // or disable them here.
            edit->setEnabled(enabled);
        }
    }
    CB_Ethernet_En_GAT->setEnabled(enabled);
}

void CommunicationWindow::bindField(QWidget* control, ParGenField field) {
    // The two maps let a control find its field (controlChanged) and a field find its control
    // (showField).
    m_fieldOf[control] = field;
    m_controlOf[field] = control;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // textChanged and currentIndexChanged also fire on programmatic changes, so showField runs
        // with m_loading set. A check box uses clicked, which only user action emits, so
        // setChecked in showField never reaches controlChanged.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { controlChanged(edit); });
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] { controlChanged(box); });
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        connect(check, &QCheckBox::clicked, this, [this, check] { controlChanged(check); });
    }
}

void CommunicationWindow::showField(ParGenField field) {
    QWidget* control = m_controlOf.at(field);
    const std::string& value = m_editor.record()[field];
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // A stored text longer than the edit's limit is shown whole (the limit holds for typing
        // within it only as far as the text allows); it is written back as read unless edited.
        const auto limit = m_editLimits.try_emplace(edit, edit->maxLength()).first->second;
        const QString text = qtext(value);
        edit->setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
        // Setting only a differing text keeps the cursor and avoids a needless textChanged.
        if (edit->text() != text) {
            edit->setText(text);
        }
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        // The two data-rate lists follow the band.
        const auto items = parGenItems(field, m_editor.record());
        // The list is refilled only when its items differ, so a band change rebuilds the data rate
        // lists while other refreshes keep them.
        bool same = box->count() == static_cast<int>(items.size());
        for (int i = 0; same && i < box->count(); ++i) {
            same = box->itemText(i) == q(items[static_cast<std::size_t>(i)]);
        }
        if (!same) {
            fillPick(box, items);
        }
        // Index fields select by their stored number, with -1 for none. Text fields select by item
        // text, and text not in the list gives -1, an empty selection.
        box->setCurrentIndex(parGenElement(field).encoding == ParGenEncoding::Index
                                 ? static_cast<int>(parGenNumber(value))
                                 : box->findText(qtext(value)));
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setChecked(m_editor.record().checked(field));
    }
}

void CommunicationWindow::showFields(std::span<const ParGenChange::Field> fields, const QWidget* except) {
    // The layout is redone after the loading guard ends, and only when a layout field was among
    // those changed.
    bool layout = false;
    {
        m_loading = true;
        // The guard clears m_loading on any exit, so later user changes are recorded again.
        const auto shown = qScopeGuard([this] { m_loading = false; });
        for (const ParGenChange::Field& f : fields) {
            if (m_controlOf.at(f.field) != except) {
                showField(f.field);
            }
            layout = layout || decidesLayout(f.field);
        }
    }
    if (layout) {
        Move_GroupBoxs();
    }
}

void CommunicationWindow::showAllFields() {
    {
        m_loading = true;
        const auto shown = qScopeGuard([this] { m_loading = false; });
        // Octet fields each have their own map entry, so every bound field is shown; the layout is
        // then always redone.
        for (const auto& [field, control] : m_controlOf) {
            showField(field);
        }
    }
    Move_GroupBoxs();
}

void CommunicationWindow::controlChanged(QWidget* control) {
    // Changes caused by showField are not edits.
    if (m_loading) {
        return;
    }
    // Every change of a control is a step of its own (typing on in one field merges), so this runs
    // guarded but outside onAction, whose steps never merge.
    runGuarded(this, [this, control] {
        const F field = m_fieldOf.at(control);
        std::string value;
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            value = s(edit->text());
        } else if (auto* box = qobject_cast<QComboBox*>(control)) {
            // An Index field stores the selected position as decimal text, "-1" when nothing is
            // selected; other lists store the item text.
            value = parGenElement(field).encoding == ParGenEncoding::Index
                        ? std::to_string(box->currentIndex())
                        : s(box->currentText());
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            value.assign(1, check->isChecked() ? '1' : '0'); // the flag as setChecked keeps it
        }
        // The step is named after the control's label: "Change Device Name (Hostname)".
        const auto named = m_nameText.find(control);
        // The step name fills the label text into the step text. A control with no name text gets
        // an empty word, and trimRight removes the space that leaves.
        std::string name = fillWords(langText(kTextStepEditField),
                                     {named != m_nameText.end() ? langText(named->second) : std::string()});
        // While set, the change notice from m_editor skips this control in showFields.
        m_changing = control;
        const auto done = qScopeGuard([this] { m_changing = nullptr; });
        // The last argument is true only for a line edit, the case in which, per the comment
        // above, typing merges into one step.
        m_editor.edit(field, std::move(value), trimRight(name),
                      qobject_cast<const QLineEdit*>(control) != nullptr);
    });
}

void CommunicationWindow::onShow() {
    runGuarded(this, [this] {
        // Loading comes first and the history starts after it; a read error is reported but the
        // window still opens with what was read.
        m_editor.load(shared().File_ParGen); // its notice shows every field
        startHistory();
        if (!m_editor.readError().empty()) {
            dialogs().error(this, lang(kTextParGenReadIncomplete) + "\n" + qtext(m_editor.readError()));
        }
    });
}

int CommunicationWindow::exec() {
    // The record is loaded and the fields filled before the modal loop shows the window.
    onShow();
    return QDialog::exec();
}

void CommunicationWindow::onOk() {
    const std::filesystem::path path = shared().File_ParGen;
    if (saveWithPolicy(kTextParGenReplaceDocument,
                       [&](bool replaceConfirmed) { return m_editor.confirm(path, replaceConfirmed); })) {
        accept();
    }
}

void CommunicationWindow::setVisible(bool visible) {
    // Only a real change of visibility restores or saves the layout, so repeated calls with the
    // same state do nothing extra.
    if (visible && !isVisible()) {
        restoreWindowLayout(this, FirstSize::Natural); // none remembered: the size it was made with
    } else if (!visible && isVisible()) {
        saveWindowLayout(this);
    }
    EditorDialog::setVisible(visible);
}

void CommunicationWindow::showEvent(QShowEvent* event) {
    EditorDialog::showEvent(event);
    // Only a show started by the program, not one coming from the window system, moves focus to
    // the first field.
    if (!event->spontaneous()) {
        startInFirstField();
    }
}

void CommunicationWindow::startInFirstField() {
    // The first field in Tab order that can take the keyboard: a collapsed panel's are not in view.
    for (CollapsiblePanel* panel : {CP_Ethernet_Connection, CP_LoRaWAN, CP_KNX, CP_Ethernet}) {
        if (panel->isCollapsed()) {
            continue;
        }
        for (QWidget* w : panel->body()->findChildren<QWidget*>()) {
            if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(this) && w->isEnabled()) {
                Panel_Group->ensureWidgetVisible(w);
                w->setFocus(Qt::OtherFocusReason);
                if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                    // An edit's whole text is selected, so typing replaces it.
                    edit->selectAll();
                }
                return;
            }
        }
    }
}

void CommunicationWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A width other than 460 is put back at once. The resize that follows lays out the bands.
    if (width() != kClientWidth) {
        resize(kClientWidth, height());
        return;
    }
    const int h = height();
    // The panels fill the space between the title band and the button band. For a height of 700
    // that is 700 - 69 - 40 = 591, with the buttons at y 666.
    Panel_Group->setGeometry(0, kTitleBandHeight, kClientWidth,
                             std::max(0, h - kTitleBandHeight - kButtonBandHeight));
    const int bandTop = h - kButtonBandHeight;
    Btn_OK->setGeometry(217, bandTop + 6, 110, 28);
    Btn_Cancel->setGeometry(333, bandTop + 6, 110, 28);
}

bool CommunicationWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Only key presses and shortcut overrides on line edits are handled; everything else goes to
    // the base filter.
    if (edit == nullptr || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return QDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool undoKey = key->matches(QKeySequence::Undo);
    const bool redoKey =
        key->matches(QKeySequence::Redo) || key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
    if (undoKey || redoKey) {
        // The window's history, not the edit's own, answers these keys.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override keeps the key as a key press for this filter instead of
            // letting a window shortcut take it.
            event->accept();
        } else {
            (undoKey ? undoAction() : redoAction())->trigger();
        }
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    // "." never enters an octet edit, even the last of a chain or when the next edit is hidden or
    // disabled.
    if (const auto it = m_octetNext.find(edit); it != m_octetNext.end() && key->text() == ".") {
        // "." ends an octet: jump to the next one of the address chain, its text selected.
        QLineEdit* next = it->second;
        if (next != nullptr && next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            next->selectAll();
        }
        return true;
    }
    if (std::find(m_hexEdits.begin(), m_hexEdits.end(), edit) != m_hexEdits.end() && !key->text().isEmpty()) {
        const QString text = key->text();
        for (const QChar c : text) {
            const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
            // Non-hex printable characters are dropped. Characters with codes up to 32, such as
            // space and control characters, pass to the edit.
            if (!hex && c.unicode() > 32) {
                return true; // dropped
            }
        }
        // Lower-case hex digits are inserted in upper case and the original key is swallowed, so
        // upper-case digits and other keys go on to the edit unchanged.
        if (text != text.toUpper()) {
            edit->insert(text.toUpper());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace fabricor
