#include "pargen/ui/CommunicationWindow.h"

#include "common/SharedState.h"
#include "common/Text.h"
#include "gui/CollapsiblePanelGroup.h"
#include "gui/Dialogs.h"
#include "gui/WindowLayout.h"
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
#include <filesystem>

namespace fabricor {

namespace {

using F = ParGenField;

constexpr int kTextDiscardChanges = 1336;

constexpr int kClientWidth = 460;
constexpr int kClientHeight = 700;
constexpr int kTitleBandHeight = 69;
constexpr int kButtonBandHeight = 40;
constexpr int kLabelX = 14;
constexpr int kInputX = 191;
constexpr int kInputWidth = 238;
constexpr int kOctetWidth = 55;
constexpr std::array<int, 4> kOctetX = {191, 252, 313, 374};
constexpr std::array<int, 3> kDotX = {247, 308, 369};
constexpr int kEditHeight = 21;
constexpr int kPickHeight = 22;
constexpr int kCheckHeight = 17;
constexpr int kRowStep = 28;
constexpr int kPanelBottomMargin = 12;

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
    return text.isEmpty() ? text : "<qt>" + text.toHtmlEscaped() + "</qt>";
}

void fillPick(QComboBox* box, std::span<const std::string_view> items) {
    box->clear();
    for (const auto& item : items) {
        box->addItem(q(item));
    }
}

// The fields whose value decides which rows are shown or enabled.
bool decidesLayout(F field) {
    return field == F::LoRaWanMode || field == F::RfBand || field == F::ActivationMethod ||
           field == F::EthConnDhcpCable || field == F::EthConnDhcpWifi;
}

} // namespace

CommunicationWindow::CommunicationWindow(QWidget* parent) : EditorDialog(parent) {
    FormCreate();
}

CommunicationWindow::~CommunicationWindow() = default;

void CommunicationWindow::FormCreate() {
    setObjectName("FParGen");
    setDiscardQuestion(kTextDiscardChanges);
    setHistory(m_editor.history());
    // Undo and redo put the changed fields back into their controls; a change the user just made
    // shows in its own control already (its cursor stays where it is).
    m_historyWatch = m_editor.history().subscribe([this](const EditHistory::Change& change) {
        using Kind = EditHistory::Change::Kind;
        const auto* fields = dynamic_cast<const ParGenChange*>(change.step);
        if (fields == nullptr) {
            if (change.step != nullptr && (change.kind == Kind::Undone || change.kind == Kind::Redone)) {
                showAllFields(); // a step of several changes
            }
            return;
        }
        if (change.kind == Kind::Undone || change.kind == Kind::Redone) {
            showFields(fields->fields(), nullptr);
        } else if (change.kind == Kind::Pushed) {
            showFields(fields->fields(), m_changing);
        }
    });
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

    Panel_Group = new CollapsiblePanelGroup(this);
    CP_Ethernet_Connection = Panel_Group->addPanel("CP_Ethernet_Connection");
    CP_LoRaWAN = Panel_Group->addPanel("CP_LoRaWAN");
    CP_KNX = Panel_Group->addPanel("CP_KNX");
    CP_Ethernet = Panel_Group->addPanel("CP_Ethernet");

    // Panel 1: Ethernet connection.
    QWidget* b1 = CP_Ethernet_Connection->body();
    QLabel* label = nullptr;
    E_EthConn_Device_Name = addEdit(b1, "E_EthConn_Device_Name", 407, 408, &label);
    E_EthConn_Device_Name->setMaxLength(31);
    placeRow({label, E_EthConn_Device_Name}, 9);
    CB_EthConn_En_DHCP_Cable = addCheck(b1, "CB_EthConn_En_DHCP_Cable", 415, 409, 410);
    CB_EthConn_En_DHCP_Cable->move(kLabelX, 40);
    CB_EthConn_En_DHCP_WiFi = addCheck(b1, "CB_EthConn_En_DHCP_WiFi", 415, 411, 412);
    CB_EthConn_En_DHCP_WiFi->move(kLabelX, 68);
    CB_EthConn_Enable_DNS = addCheck(b1, "CB_EthConn_Enable_DNS", 415, 413, 414);
    CB_EthConn_Enable_DNS->move(kLabelX, 96);
    addLabel(b1, 415)->move(kLabelX, 121 + 3);
    E_EthConn_Pri_DNS_IP = addOctets(b1, "E_EthConn_Pri_DNS_IP", 121, 416);
    addLabel(b1, 420)->move(kLabelX, 149 + 3);
    E_EthConn_Sec_DNS_IP = addOctets(b1, "E_EthConn_Sec_DNS_IP", 149, 421);

    // Panel 2: LoRaWAN. Every row exists; the layout shows those of the mode.
    QWidget* b2 = CP_LoRaWAN->body();
    auto pickRow = [&](QComboBox*& box, const char* name, int l, int h) {
        box = addPick(b2, name, l, h, &label);
        m_loraRows.push_back({label, box});
    };
    auto editRow = [&](QLineEdit*& edit, const char* name, int l, int h) {
        edit = addEdit(b2, name, l, h, &label);
        m_loraRows.push_back({label, edit});
    };
    pickRow(CB_LoRaWAN_Mode, "CB_LoRaWAN_Mode", 1367, 1368);
    pickRow(CB_LoRaWAN_RF_Band, "CB_LoRaWAN_RF_Band", 1338, 1369);
    editRow(E_LoRaWAN_Server_Address, "E_LoRaWAN_Server_Address", 1339, 1370);
    editRow(E_LoRaWAN_Server_Port_Up, "E_LoRaWAN_Server_Port_Up", 1340, 1371);
    editRow(E_LoRaWAN_Server_Port_Down, "E_LoRaWAN_Server_Port_Down", 1341, 1372);
    editRow(E_LoRaWAN_KeepAlive_Interval, "E_LoRaWAN_KeepAlive_Interval", 1342, 1373);
    pickRow(CB_LoRaWAN_Network_Type, "CB_LoRaWAN_Network_Type", 1374, 1375);
    CB_LoRaWAN_Adaptive_DataRate = addCheck(b2, "CB_LoRaWAN_Adaptive_DataRate", 415, 1376, 1377);
    m_loraRows.push_back({nullptr, CB_LoRaWAN_Adaptive_DataRate});
    pickRow(CB_LoRaWAN_DataRate, "CB_LoRaWAN_DataRate", 1378, 1379);
    pickRow(CB_LoRaWAN_Transmission_Type, "CB_LoRaWAN_Transmission_Type", 1380, 1381);
    editRow(E_LoRaWAN_Join_EUI, "E_LoRaWAN_Join_EUI", 1382, 1383);
    E_LoRaWAN_Join_EUI->setMaxLength(16);
    pickRow(CB_LoRaWAN_Activation_Method, "CB_LoRaWAN_Activation_Method", 1384, 1385);
    editRow(E_LoRaWAN_Device_Address, "E_LoRaWAN_Device_Address", 1386, 1387);
    E_LoRaWAN_Device_Address->setMaxLength(8);
    editRow(E_LoRaWAN_Network_Session_Key, "E_LoRaWAN_Network_Session_Key", 1388, 1389);
    editRow(E_LoRaWAN_Application_Session_Key, "E_LoRaWAN_Application_Session_Key", 1390, 1391);
    editRow(E_LoRaWAN_Application_Key, "E_LoRaWAN_Application_Key", 1392, 1393);
    for (QLineEdit* key :
         {E_LoRaWAN_Network_Session_Key, E_LoRaWAN_Application_Session_Key, E_LoRaWAN_Application_Key}) {
        key->setMaxLength(32);
    }
    pickRow(CB_LoRaWAN_Class, "CB_LoRaWAN_Class", 1394, 1395);
    editRow(E_LoRaWAN_Diag_Pos, "E_LoRaWAN_Diag_Pos", 1406, 1407);
    pickRow(CB_LoRaWAN_RX2_Datarate, "CB_LoRaWAN_RX2_Datarate", 1409, 1410);
    pickRow(CB_LoRaWAN_FreqSubBand, "CB_LoRaWAN_FreqSubBand", 1411, 1412);
    m_hexEdits = {E_LoRaWAN_Join_EUI, E_LoRaWAN_Device_Address, E_LoRaWAN_Network_Session_Key,
                  E_LoRaWAN_Application_Session_Key, E_LoRaWAN_Application_Key};
    for (QLineEdit* edit : m_hexEdits) {
        edit->installEventFilter(this);
    }

    // Panel 3: KNX. The medium is fixed by the device: the list is never enabled.
    QWidget* b3 = CP_KNX->body();
    CB_KNX_Type = addPick(b3, "CB_KNX_Type", 1350, 1351, &label);
    CB_KNX_Type->setEnabled(false);
    placeRow({label, CB_KNX_Type}, 9);
    E_KNX_IDDevice = addEdit(b3, "E_KNX_IDDevice", 1352, 1353, &label);
    placeRow({label, E_KNX_IDDevice}, 37);

    // Panel 4: Ethernet.
    QWidget* b4 = CP_Ethernet->body();
    addLabel(b4, 426)->move(kLabelX, 9 + 3);
    E_Ethernet_IP = addOctets(b4, "E_Ethernet_IP", 9, 427);
    addLabel(b4, 431)->move(kLabelX, 37 + 3);
    E_Ethernet_SM = addOctets(b4, "E_Ethernet_SM", 37, 432);
    CB_Ethernet_En_GAT = addCheck(b4, "CB_Ethernet_En_GAT", 175, 436, 437);
    CB_Ethernet_En_GAT->move(kLabelX, 66 + 2);
    E_Ethernet_GAT = addOctets(b4, "E_Ethernet_GAT", 66, 438);

    chain({E_EthConn_Pri_DNS_IP[0], E_EthConn_Pri_DNS_IP[1], E_EthConn_Pri_DNS_IP[2], E_EthConn_Pri_DNS_IP[3],
           E_EthConn_Sec_DNS_IP[0], E_EthConn_Sec_DNS_IP[1], E_EthConn_Sec_DNS_IP[2],
           E_EthConn_Sec_DNS_IP[3]});
    chain({E_Ethernet_IP[0], E_Ethernet_IP[1], E_Ethernet_IP[2], E_Ethernet_IP[3], E_Ethernet_SM[0],
           E_Ethernet_SM[1], E_Ethernet_SM[2], E_Ethernet_SM[3], E_Ethernet_GAT[0], E_Ethernet_GAT[1],
           E_Ethernet_GAT[2], E_Ethernet_GAT[3]});

    // The device selection panel is not part of this model; only its connection type matters.
    CB_Select_Device_Device = new QComboBox(this);
    CB_Select_Device_Device->setObjectName("CB_Select_Device_Device");
    CB_Select_Device_Device->hide();

    // Button band.
    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName("Btn_OK");
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    bind(Btn_OK, TextKind::Caption, 402);
    bind(Btn_OK, TextKind::Hint, 404);
    bind(Btn_Cancel, TextKind::Caption, 403);
    bind(Btn_Cancel, TextKind::Hint, 405);
    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    onAction(Btn_OK, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &CommunicationWindow::reject);

    // The fields the controls show.
    const std::pair<QWidget*, F> shown[] = {
        {E_EthConn_Device_Name, F::EthConnDeviceName},
        {CB_EthConn_En_DHCP_Cable, F::EthConnDhcpCable},
        {CB_EthConn_En_DHCP_WiFi, F::EthConnDhcpWifi},
        {CB_EthConn_Enable_DNS, F::EthConnEnableDns},
        {CB_LoRaWAN_Mode, F::LoRaWanMode},
        {CB_LoRaWAN_RF_Band, F::RfBand},
        {E_LoRaWAN_Server_Address, F::ServerAddress},
        {E_LoRaWAN_Server_Port_Up, F::ServerPortUp},
        {E_LoRaWAN_Server_Port_Down, F::ServerPortDown},
        {E_LoRaWAN_KeepAlive_Interval, F::KeepAliveInterval},
        {CB_LoRaWAN_Network_Type, F::NetworkType},
        {CB_LoRaWAN_Adaptive_DataRate, F::AdaptiveDataRate},
        {CB_LoRaWAN_DataRate, F::DataRate},
        {CB_LoRaWAN_Transmission_Type, F::TransmissionType},
        {E_LoRaWAN_Join_EUI, F::JoinEui},
        {CB_LoRaWAN_Activation_Method, F::ActivationMethod},
        {E_LoRaWAN_Device_Address, F::DeviceAddress},
        {E_LoRaWAN_Network_Session_Key, F::NetworkSessionKey},
        {E_LoRaWAN_Application_Session_Key, F::ApplicationSessionKey},
        {E_LoRaWAN_Application_Key, F::ApplicationKey},
        {CB_LoRaWAN_Class, F::LoRaWanClass},
        {E_LoRaWAN_Diag_Pos, F::DiagnosticPosition},
        {CB_LoRaWAN_RX2_Datarate, F::Rx2DataRate},
        {CB_LoRaWAN_FreqSubBand, F::FrequencySubBand},
        {CB_Ethernet_En_GAT, F::EthernetEnGat},
        {CB_KNX_Type, F::KnxType},
        {E_KNX_IDDevice, F::KnxIdDev},
    };
    for (const auto& [control, field] : shown) {
        bindField(control, field);
    }
    const std::pair<const std::array<QLineEdit*, 4>*, F> octetGroups[] = {
        {&E_EthConn_Pri_DNS_IP, F::PrimaryDns1}, {&E_EthConn_Sec_DNS_IP, F::SecondaryDns1},
        {&E_Ethernet_IP, F::EthernetIp1},        {&E_Ethernet_SM, F::EthernetSm1},
        {&E_Ethernet_GAT, F::EthernetGat1},
    };
    for (const auto& [edits, first] : octetGroups) {
        for (int i = 0; i < 4; ++i) {
            bindField((*edits)[static_cast<std::size_t>(i)], first + i);
        }
    }
    // Every line edit hands Ctrl+Z and Ctrl+Y to the window's history instead of keeping a history
    // of its own.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->installEventFilter(this);
    }

    L_Title->setText(qtext(shared().SW_Code));
    setMinimumWidth(kClientWidth);
    setMaximumWidth(kClientWidth);
    resize(kClientWidth, kClientHeight);
    Order_TAB_Panels_Z4R09();
    Panel_Group->captureWheel();
    {
        m_loading = true;
        const auto filled = qScopeGuard([this] { m_loading = false; });
        CB_Select_Device_Device->clear();
        CB_Select_Device_Device->addItem(lang(1346));
        CB_Select_Device_Device->addItem(lang(1347));
        CB_Select_Device_Device->setCurrentIndex(0);
    }
    showAllFields();
    Set_Lang();
}

QLabel* CommunicationWindow::addLabel(QWidget* body, int labelIndex) {
    auto* label = new QLabel(body);
    label->setTextFormat(Qt::PlainText);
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
    m_texts.push_back({widget, kind, index});
}

void CommunicationWindow::chain(const std::vector<QLineEdit*>& edits) {
    for (std::size_t i = 0; i < edits.size(); ++i) {
        m_octetNext[edits[i]] = i + 1 < edits.size() ? edits[i + 1] : nullptr;
        edits[i]->installEventFilter(this);
    }
}

void CommunicationWindow::placeRow(const Row& row, int inputTop) {
    if (row.label != nullptr) {
        row.label->move(kLabelX, inputTop + 3);
        row.label->setVisible(true);
    }
    row.input->move(row.label != nullptr ? kInputX : kLabelX, inputTop);
    row.input->setVisible(true);
}

void CommunicationWindow::setPanelHeightFrom(CollapsiblePanel* panel, QWidget* lowest) {
    const QRect g = lowest->geometry();
    panel->setExpandedHeight(g.y() + g.height() + CollapsiblePanel::kHeaderHeight + kPanelBottomMargin);
}

void CommunicationWindow::Set_Lang() {
    setWindowTitle(lang(400));
    L_Title_Desc->setText(lang(401));
    for (const TextBinding& t : m_texts) {
        const QString text = lang(t.index);
        switch (t.kind) {
        case TextKind::Label:
            static_cast<QLabel*>(t.widget)->setText(text);
            break;
        case TextKind::Caption:
            if (auto* button = qobject_cast<QAbstractButton*>(t.widget)) {
                button->setText(qcaption(langText(t.index)));
                button->resize(std::max(button->width(), button->sizeHint().width()), button->height());
            }
            break;
        case TextKind::Hint:
            t.widget->setToolTip(plainHint(text));
            break;
        }
    }
    // The headers follow the language as well, so a language change reaches them.
    CP_Ethernet_Connection->setHeaderText("1. " + lang(406));
    CP_LoRaWAN->setHeaderText("2. " + lang(1337));
    CP_KNX->setHeaderText("3. " + lang(1349));
    CP_Ethernet->setHeaderText("4. " + lang(425));
    const bool wasLoading = m_loading;
    m_loading = true;
    const int connection = CB_Select_Device_Device->currentIndex();
    CB_Select_Device_Device->setItemText(0, lang(1346));
    CB_Select_Device_Device->setItemText(1, lang(1347));
    CB_Select_Device_Device->setCurrentIndex(connection);
    m_loading = wasLoading;
}

void CommunicationWindow::Order_TAB_Panels_Z4R09() {
    const std::array<CollapsiblePanel*, 4> order = {CP_Ethernet_Connection, CP_LoRaWAN, CP_KNX, CP_Ethernet};
    for (CollapsiblePanel* panel : order) {
        panel->setVisible(true);
    }
    CP_Ethernet_Connection->setHeaderText("1. " + lang(406));
    CP_LoRaWAN->setHeaderText("2. " + lang(1337));
    CP_KNX->setHeaderText("3. " + lang(1349));
    CP_Ethernet->setHeaderText("4. " + lang(425));
    // Tab order: the panels one after the other, then the buttons.
    QWidget* previous = nullptr;
    for (CollapsiblePanel* panel : order) {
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
    setTabOrder(previous, Btn_OK);
    setTabOrder(Btn_OK, Btn_Cancel);
}

void CommunicationWindow::Move_GroupBoxs() {
    RePosition_Object_Ethernet_Connection();
    RePosition_Object_LoRaWAN();
    setPanelHeightFrom(CP_KNX, E_KNX_IDDevice);
    RePosition_Object_Ethernet();
    Panel_Group->relayout();
}

void CommunicationWindow::RePosition_Object_Ethernet_Connection() {
    setPanelHeightFrom(CP_Ethernet_Connection, E_EthConn_Sec_DNS_IP[3]);
    CB_EthConn_En_DHCP_WiFi->setEnabled(CB_Select_Device_Device->currentIndex() == 1);
}

void CommunicationWindow::RePosition_Object_LoRaWAN() {
    for (const Row& row : m_loraRows) {
        if (row.label != nullptr) {
            row.label->setVisible(false);
        }
        row.input->setVisible(false);
    }
    auto rowOf = [this](QWidget* input) {
        for (const Row& row : m_loraRows) {
            if (row.input == input) {
                return row;
            }
        }
        return Row{nullptr, input};
    };
    std::vector<QWidget*> shown;
    if (CB_LoRaWAN_Mode->currentIndex() == 1) {
        shown = {CB_LoRaWAN_RF_Band,          CB_LoRaWAN_Network_Type,      CB_LoRaWAN_Adaptive_DataRate,
                 CB_LoRaWAN_DataRate,         CB_LoRaWAN_Transmission_Type, E_LoRaWAN_Join_EUI,
                 CB_LoRaWAN_Activation_Method};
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
    int top = 9;
    for (QWidget* input : shown) {
        placeRow(rowOf(input), top);
        top += kRowStep;
    }
    setPanelHeightFrom(CP_LoRaWAN, shown.back());
}

void CommunicationWindow::RePosition_Object_Ethernet() {
    setPanelHeightFrom(CP_Ethernet, E_Ethernet_GAT[3]);
    // Under DHCP the address comes from the server: the fixed address stays, greyed out.
    const bool enabled = !CB_EthConn_En_DHCP_Cable->isChecked();
    for (const auto* group : {&E_Ethernet_IP, &E_Ethernet_SM, &E_Ethernet_GAT}) {
        for (QLineEdit* edit : *group) {
            edit->setEnabled(enabled);
        }
    }
    CB_Ethernet_En_GAT->setEnabled(enabled);
}

void CommunicationWindow::bindField(QWidget* control, ParGenField field) {
    m_fieldOf[control] = field;
    m_controlOf[field] = control;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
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
        if (edit->text() != text) {
            edit->setText(text);
        }
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        // The two data-rate lists follow the band.
        const auto items = parGenItems(field, m_editor.record());
        bool same = box->count() == static_cast<int>(items.size());
        for (int i = 0; same && i < box->count(); ++i) {
            same = box->itemText(i) == q(items[static_cast<std::size_t>(i)]);
        }
        if (!same) {
            fillPick(box, items);
        }
        box->setCurrentIndex(parGenElement(field).encoding == ParGenEncoding::Index
                                 ? static_cast<int>(parGenNumber(value))
                                 : box->findText(qtext(value)));
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setChecked(m_editor.record().checked(field));
    }
}

void CommunicationWindow::showFields(std::span<const ParGenChange::Field> fields, const QWidget* except) {
    bool layout = false;
    {
        m_loading = true;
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
        for (const auto& [field, control] : m_controlOf) {
            showField(field);
        }
    }
    Move_GroupBoxs();
}

void CommunicationWindow::controlChanged(QWidget* control) {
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
            value = parGenElement(field).encoding == ParGenEncoding::Index
                        ? std::to_string(box->currentIndex())
                        : s(box->currentText());
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            run(m_editor.setChecked(field, check->isChecked()), control);
            return;
        }
        run(m_editor.setField(field, std::move(value)), control);
    });
}

void CommunicationWindow::run(std::unique_ptr<ParGenChange> change, QWidget* source) {
    if (change == nullptr || !change->changes()) {
        return;
    }
    if (qobject_cast<const QLineEdit*>(source) != nullptr) {
        change->markTyping(); // typing on in the same field stays one step
    }
    m_changing = source;
    const auto done = qScopeGuard([this] { m_changing = nullptr; });
    record(std::move(change)); // pushing runs it
}

void CommunicationWindow::FormShow() {
    runGuarded(this, [this] {
        m_editor.load(shared().File_ParGen);
        showAllFields();
        startHistory();
        if (!m_editor.loadError().empty()) {
            dialogs().error(this, lang(kTextParGenReadIncomplete) + "\n" + qtext(m_editor.loadError()));
        }
    });
}

int CommunicationWindow::exec() {
    FormShow();
    return QDialog::exec();
}

void CommunicationWindow::Btn_OKClick() {
    const std::filesystem::path path = shared().File_ParGen;
    if (saveWithPolicy(kTextParGenReplaceDocument,
                       [&](bool replaceConfirmed) { return m_editor.confirm(path, replaceConfirmed); })) {
        accept();
    }
}

void CommunicationWindow::setVisible(bool visible) {
    if (visible && !isVisible()) {
        restoreWindowLayout(this, FirstSize::Natural); // none remembered: the size it was made with
    } else if (!visible && isVisible()) {
        saveWindowLayout(this);
    }
    EditorDialog::setVisible(visible);
}

void CommunicationWindow::showEvent(QShowEvent* event) {
    EditorDialog::showEvent(event);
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
                    edit->selectAll();
                }
                return;
            }
        }
    }
}

void CommunicationWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (width() != kClientWidth) {
        resize(kClientWidth, height());
        return;
    }
    const int h = height();
    Panel_Group->setGeometry(0, kTitleBandHeight, kClientWidth,
                             std::max(0, h - kTitleBandHeight - kButtonBandHeight));
    const int bandTop = h - kButtonBandHeight;
    Btn_OK->setGeometry(217, bandTop + 6, 110, 28);
    Btn_Cancel->setGeometry(333, bandTop + 6, 110, 28);
}

bool CommunicationWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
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
            event->accept();
        } else {
            (undoKey ? undoAction() : redoAction())->trigger();
        }
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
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
            if (!hex && c.unicode() > 32) {
                return true; // dropped
            }
        }
        if (text != text.toUpper()) {
            edit->insert(text.toUpper());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace fabricor
