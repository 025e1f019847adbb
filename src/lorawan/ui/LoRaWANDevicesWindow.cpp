#include "lorawan/ui/LoRaWANDevicesWindow.h"

#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "gui/DoneCommand.h"
#include "gui/FindBar.h"
#include "gui/RuleButtons.h"
#include "lang/StringTable.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace fabricor {

namespace {

constexpr int kClientWidth = 1150;
constexpr int kClientHeight = 660;

// The row buttons' captions and tool tips.
constexpr int kTextOk = 5402;
constexpr int kTextCancel = 5403;
constexpr int kTextDeleteRow = 5404;
constexpr int kTextInsertRow = 5405;
constexpr int kTextCopyRow = 5406;
constexpr int kTextPasteRow = 5407;
constexpr int kTextOkHint = 5408;
constexpr int kTextCancelHint = 5409;
constexpr int kTextDeleteRowHint = 5410;
constexpr int kTextInsertRowHint = 5411;
constexpr int kTextCopyRowHint = 5412;
constexpr int kTextPasteRowHint = 5413;
constexpr int kTextCaption = 5400;
constexpr int kTextDescription = 5401;
constexpr int kTextDevicesTitle = 5414;
constexpr int kTextRulesTitle = 5415;
constexpr int kTextFirstTab = 5416;  // "Uplink Rules"
constexpr int kTextSecondTab = 5417; // "Downlink Rules"
constexpr int kTextDiscardChanges = 5601;

// Device table columns.
constexpr int kColEnable = 1;
constexpr int kColActMethod = 5;
constexpr int kColNetSessKey = 6;
constexpr int kColAppSessKey = 7;
constexpr int kColAppKey = 8;
constexpr int kColRx2 = 12;

QColor rgb(unsigned value) {
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QStringList toQt(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& item : items) {
        list << qtext(item);
    }
    return list;
}

// A caption shows an ampersand as itself, never as a shortcut mark.
QString captionText(int index) {
    return qtext(langText(index)).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel* makeLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

RuleDirection directionOf(LoRaTable table) {
    return table == LoRaTable::Uplink ? RuleDirection::Uplink : RuleDirection::Downlink;
}

} // namespace

GridSchema loraDeviceSchema() {
    using E = CellEditor;
    GridSchema schema;
    schema.columns = {
        {5418, 40, {}, E::RowNumber, {}, -1},
        {5419, 50, rgb(0xFFD8B0), E::CheckState, {}, 5431},
        {5420, 80, rgb(0xE0FAFE), E::Text, {}, 5432},
        {5421, 60, rgb(0xE0FAFE), E::Text, {}, 5433},
        {5422, 80, rgb(0xE0FAFE), E::Text, {}, 5434},
        {5423, 120, rgb(0xFFFFA8), E::FixedList, toQt(activationMethodList()), 5435},
        {5424, 140, rgb(0xFFFFA8), E::Text, {}, 5436},
        {5425, 150, rgb(0xFFFFA8), E::Text, {}, 5437},
        {5426, 100, rgb(0xFFFFA8), E::Text, {}, 5438},
        {5427, 100, rgb(0xA8FFA8), E::Text, {}, 5439},
        {5428, 60, rgb(0xFCD6F4), E::FixedList, toQt(classList()), 5440},
        {5429, 100, rgb(0xD5D5FF), E::Text, {}, 5441},
        {5515, 100, rgb(0x91DEFF), E::FixedList, toQt(rx2ListForBand("")), 5516},
        {5430, 120, QColor(Qt::white), E::Text, {}, 5442},
    };
    // The key columns follow the activation method of their row: over the air, the two session keys
    // are locked and the application key open; otherwise the reverse.
    schema.readOnly = [](const Grid& grid, int row, int column) {
        if (column < kColNetSessKey || column > kColAppKey) {
            return false;
        }
        const KeyColumnsReadOnly locked = keyColumnsReadOnly(grid.text(row, kColActMethod));
        return column == kColNetSessKey ? locked.netSessKey
                                        : (column == kColAppSessKey ? locked.appSessKey : locked.appKey);
    };
    return schema;
}

GridSchema loraUplinkSchema() {
    using E = CellEditor;
    GridSchema schema;
    schema.columns = {
        {5443, 40, {}, E::RowNumber, {}, -1},
        {5444, 50, rgb(0xFFD8B0), E::CheckText, {}, 5454},
        {5445, 70, rgb(0xFFFFA8), E::Text, {}, 5455},
        {5446, 70, rgb(0xFFFFA8), E::Text, {}, 5456},
        {5447, 70, rgb(0xFFFFA8), E::Text, {}, 5457},
        {5448, 30, rgb(0xFFFFA8), E::CheckText, {}, 5458},
        {5449, 230, rgb(0xFFFFA8), E::Text, {}, 5459},
        {5450, 70, rgb(0xE0FAFE), E::Text, {}, 5460},
        {5451, 90, rgb(0xE0FAFE), E::Text, {}, 5461},
        {5452, 80, rgb(0xFCD6F4), E::Text, {}, 5462},
        {5453, 310, QColor(Qt::white), E::Text, {}, 5463},
    };
    return schema;
}

GridSchema loraDownlinkSchema() {
    using E = CellEditor;
    GridSchema schema;
    schema.columns = {
        {5464, 40, {}, E::RowNumber, {}, -1},
        {5465, 50, rgb(0xFFD8B0), E::CheckText, {}, 5475},
        {5466, 70, rgb(0xFFFFA8), E::Text, {}, 5476},
        {5467, 70, rgb(0xE0FAFE), E::Text, {}, 5477},
        {5468, 90, rgb(0xE0FAFE), E::Text, {}, 5478},
        {5469, 68, rgb(0xA8FFA8), E::CheckText, {}, 5479},
        {5470, 52, rgb(0xA8FFA8), E::CheckText, {}, 5480},
        {5471, 60, rgb(0xA8FFA8), E::CheckText, {}, 5481},
        {5472, 80, rgb(0xA8FFA8), E::Text, {}, 5482},
        {5473, 80, rgb(0xFCD6F4), E::Text, {}, 5483},
        {5474, 450, QColor(Qt::white), E::Text, {}, 5484},
    };
    return schema;
}

LoRaWANDevicesWindow::LoRaWANDevicesWindow(QWidget* parent)
    : RuleTableWindow(parent,
                      {kTextCaption,
                       kTextDescription,
                       {kTextOk, kTextCancel, kTextDeleteRow, kTextInsertRow, kTextCopyRow, kTextPasteRow},
                       {kTextOkHint, kTextCancelHint, kTextDeleteRowHint, kTextInsertRowHint,
                        kTextCopyRowHint, kTextPasteRowHint}}),
      m_deviceModel(new GridModel(loraDeviceSchema(), kLoRaDeviceCount, this)),
      m_uplinkModel(new GridModel(loraUplinkSchema(), kLoRaRuleRows, this)),
      m_downlinkModel(new GridModel(loraDownlinkSchema(), kLoRaRuleRows, this)) {
    FormCreate();
}

void LoRaWANDevicesWindow::FormCreate() {
    setObjectName(QStringLiteral("FLoRaWAN_Gateway"));
    setModal(true);
    setDiscardQuestion(kTextDiscardChanges);
    setHistory(m_editor.history());

    buildTitle();

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);

    P_Devices = new QFrame(Splitter);
    P_Devices->setObjectName(QStringLiteral("P_Devices"));
    L_Devices_Title = makeLabel("L_Devices_Title", P_Devices);
    ASG_LoRaWAN_Device_List = new GridView(P_Devices);
    ASG_LoRaWAN_Device_List->setObjectName(QStringLiteral("ASG_LoRaWAN_Device_List"));
    ASG_LoRaWAN_Device_List->setGridModel(m_deviceModel);
    auto* devicesLayout = new QVBoxLayout(P_Devices);
    devicesLayout->setContentsMargins(0, 0, 0, 0);
    devicesLayout->addWidget(L_Devices_Title);
    devicesLayout->addWidget(ASG_LoRaWAN_Device_List, 1);

    P_Rules = new QFrame(Splitter);
    P_Rules->setObjectName(QStringLiteral("P_Rules"));
    L_Rules_Title = makeLabel("L_Rules_Title", P_Rules);
    PC_Rules = new QTabWidget(P_Rules);
    PC_Rules->setObjectName(QStringLiteral("PC_Rules"));
    TS_Uplink = new QWidget(PC_Rules);
    TS_Uplink->setObjectName(QStringLiteral("TS_Uplink"));
    ACG_LoRaWAN_Uplink = new GridView(TS_Uplink);
    ACG_LoRaWAN_Uplink->setObjectName(QStringLiteral("ACG_LoRaWAN_Uplink"));
    ACG_LoRaWAN_Uplink->setGridModel(m_uplinkModel);
    auto* upLayout = new QVBoxLayout(TS_Uplink);
    upLayout->setContentsMargins(0, 0, 0, 0);
    upLayout->addWidget(ACG_LoRaWAN_Uplink);
    TS_Downlink = new QWidget(PC_Rules);
    TS_Downlink->setObjectName(QStringLiteral("TS_Downlink"));
    ACG_LoRaWAN_Downlink = new GridView(TS_Downlink);
    ACG_LoRaWAN_Downlink->setObjectName(QStringLiteral("ACG_LoRaWAN_Downlink"));
    ACG_LoRaWAN_Downlink->setGridModel(m_downlinkModel);
    auto* downLayout = new QVBoxLayout(TS_Downlink);
    downLayout->setContentsMargins(0, 0, 0, 0);
    downLayout->addWidget(ACG_LoRaWAN_Downlink);
    auto* rulesLayout = new QVBoxLayout(P_Rules);
    rulesLayout->setContentsMargins(0, 0, 0, 0);
    rulesLayout->addWidget(L_Rules_Title);
    rulesLayout->addWidget(PC_Rules, 1);
    Splitter->addWidget(P_Devices);
    Splitter->addWidget(P_Rules);

    buildSkeleton(
        Splitter,
        {[this] { Btn_OKClick(); }, [this] { Btn_DelRowClick(); }, [this] { Btn_InsRowClick(); },
         [this] { Btn_CopyRowClick(); }, [this] { Btn_PasteRowClick(); }},
        [this] { return viewOf(Last_Grid); }, kClientWidth, kClientHeight);

    // Every change of the device table's current row, by mouse or keyboard, shows that device's rules.
    connect(ASG_LoRaWAN_Device_List, &GridView::currentCellChanged, this,
            [this](int row, int) { runGuarded(this, [this, row] { onDeviceRowChanged(row); }); });
    // Every change of a table, typing included, goes into the device list at once as one step.
    m_deviceModel->setChangeRouter(
        [this](const QString& text, int firstRow, int lastRow, const GridModel::GridEdit& edit) {
            applyDeviceChange(text, firstRow - 1, lastRow - 1, [&](DeviceList&) {
                m_deviceModel->reload(firstRow, lastRow, edit);
                for (int r = firstRow; r <= lastRow; ++r) {
                    m_editor.storeDeviceRow(r - 1, deviceCells(r));
                }
            });
        });
    for (RuleDirection direction : {RuleDirection::Uplink, RuleDirection::Downlink}) {
        ruleModel(direction)->setChangeRouter([this, direction](const QString& text, int firstRow,
                                                                int lastRow,
                                                                const GridModel::GridEdit& edit) {
            routeRuleChange(direction, text, firstRow, lastRow, edit);
        });
    }
    // Last_Grid follows the focus (a click into a table or an editor inside it).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusChanged(now); });
    for (GridView* view : {ASG_LoRaWAN_Device_List, ACG_LoRaWAN_Uplink, ACG_LoRaWAN_Downlink}) {
        connect(view, &GridView::cellClicked, this, [this, view](int, int) { onFocusChanged(view); });
    }

    m_filling = true;
    fillDeviceRows(1);
    clearRuleTable(RuleDirection::Uplink);
    clearRuleTable(RuleDirection::Downlink);
    m_filling = false;
    arrangeTabs();
    Set_Lang();
}

void LoRaWANDevicesWindow::Set_Lang() {
    retranslateSkeleton();
    L_Devices_Title->setText(qtext(langText(kTextDevicesTitle)));
    L_Rules_Title->setText(qtext(langText(kTextRulesTitle)));
    applyTabTexts();
    for (GridModel* model : {m_deviceModel, m_uplinkModel, m_downlinkModel}) {
        model->retranslate();
    }
}

void LoRaWANDevicesWindow::showRule(bool downlink, int device, int rule) {
    runGuarded(this, [&] {
        if (m_editor.modeMaster() && device >= 1 && device <= m_deviceModel->rowCount()) {
            ASG_LoRaWAN_Device_List->setCurrentCell(device, 1); // shows that device's rules
            ASG_LoRaWAN_Device_List->scrollTo(m_deviceModel->cellIndex(device, 1));
        }
        PC_Rules->setCurrentWidget(downlink ? TS_Downlink : TS_Uplink);
        GridView* view = downlink ? ACG_LoRaWAN_Downlink : ACG_LoRaWAN_Uplink;
        if (rule >= 1 && rule <= view->model()->rowCount()) {
            view->setCurrentCell(rule, 1);
            view->scrollTo(view->model()->index(rule - 1, 1), QAbstractItemView::PositionAtCenter);
            view->setFocus();
        }
    });
}

void LoRaWANDevicesWindow::arrangeTabs() {
    const bool gateway = m_editor.modeMaster();
    QWidget* first = gateway ? TS_Uplink : TS_Downlink;
    QWidget* second = gateway ? TS_Downlink : TS_Uplink;
    if (PC_Rules->count() != 2 || PC_Rules->widget(0) != first) {
        PC_Rules->clear();
        PC_Rules->addTab(first, QString());
        PC_Rules->addTab(second, QString());
    }
    applyTabTexts();
    P_Devices->setVisible(gateway);
}

void LoRaWANDevicesWindow::applyTabTexts() {
    // The first tab is always titled "Uplink Rules": in end-node mode it holds the table the node
    // sends with (the downlink table), and the second, "Downlink Rules", the one it receives with.
    PC_Rules->setTabText(0, captionText(kTextFirstTab));
    PC_Rules->setTabText(1, captionText(kTextSecondTab));
}

void LoRaWANDevicesWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        runGuarded(this, [this] { FormShow(); });
    }
}

GridModel* LoRaWANDevicesWindow::ruleModel(RuleDirection direction) const {
    return direction == RuleDirection::Uplink ? m_uplinkModel : m_downlinkModel;
}

GridView* LoRaWANDevicesWindow::ruleView(RuleDirection direction) const {
    return direction == RuleDirection::Uplink ? ACG_LoRaWAN_Uplink : ACG_LoRaWAN_Downlink;
}

GridView* LoRaWANDevicesWindow::viewOf(LoRaTable table) const {
    return table == LoRaTable::Devices ? ASG_LoRaWAN_Device_List : ruleView(directionOf(table));
}

GridModel* LoRaWANDevicesWindow::modelOf(LoRaTable table) const {
    return table == LoRaTable::Devices ? m_deviceModel : ruleModel(directionOf(table));
}

void LoRaWANDevicesWindow::onFocusChanged(QWidget* now) {
    if (now == nullptr) {
        return;
    }
    for (LoRaTable table : {LoRaTable::Devices, LoRaTable::Uplink, LoRaTable::Downlink}) {
        GridView* view = viewOf(table);
        if (now == view || view->isAncestorOf(now)) {
            Last_Grid = table;
            return;
        }
    }
}

void LoRaWANDevicesWindow::fillDeviceRows(int firstRow, int lastRow) {
    const DeviceList& devices = m_editor.devices();
    if (lastRow < 0 || lastRow > m_deviceModel->grid().lastRow()) {
        lastRow = m_deviceModel->grid().lastRow();
    }
    m_deviceModel->reload(firstRow, lastRow, [&devices, firstRow, lastRow](Grid& grid) {
        for (int r = std::max(firstRow, 1); r <= lastRow; ++r) {
            const std::vector<std::string> cells = deviceRowCells(devices[r - 1]);
            GridCell& enable = grid.cell(r, kColEnable);
            enable = GridCell{};
            enable.check = cells[0] == "Y";
            for (int c = kColEnable + 1; c <= grid.lastColumn(); ++c) {
                GridCell& cell = grid.cell(r, c);
                cell = GridCell{};
                cell.text = cells[static_cast<std::size_t>(c - 1)];
            }
        }
    });
}

void LoRaWANDevicesWindow::clearRuleTable(RuleDirection direction) {
    fillRuleTable(direction, {});
}

void LoRaWANDevicesWindow::fillRuleTable(RuleDirection direction,
                                         const std::vector<std::vector<std::string>>& rows) {
    const std::vector<std::string> empty = emptyRuleRowCells(direction);
    ruleModel(direction)->reload(1, -1, [&empty, &rows](Grid& grid) {
        for (int r = 1; r <= grid.lastRow(); ++r) {
            for (int c = 1; c <= grid.lastColumn(); ++c) {
                grid.cell(r, c) = GridCell{empty[static_cast<std::size_t>(c - 1)], std::nullopt, false};
            }
        }
        for (std::size_t i = 0; i < rows.size() && static_cast<int>(i) < grid.lastRow(); ++i) {
            for (int c = 1; c <= grid.lastColumn(); ++c) {
                grid.setText(static_cast<int>(i) + 1, c, rows[i][static_cast<std::size_t>(c - 1)]);
            }
        }
    });
}

void LoRaWANDevicesWindow::fillRuleTables() {
    m_filling = true;
    for (RuleDirection direction : {RuleDirection::Uplink, RuleDirection::Downlink}) {
        fillRuleTable(direction, m_editor.shownRuleRows(direction));
    }
    m_filling = false;
}

std::vector<std::string> LoRaWANDevicesWindow::deviceCells(int row) const {
    const Grid& grid = m_deviceModel->grid();
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(kLoRaDeviceColumns));
    const GridCell& enable = grid.cell(row, kColEnable);
    cells.emplace_back(enable.check.value_or(false) ? "Y" : "N");
    for (int c = kColEnable + 1; c <= grid.lastColumn(); ++c) {
        cells.push_back(grid.text(row, c));
    }
    return cells;
}

std::vector<std::vector<std::string>> LoRaWANDevicesWindow::ruleRows(RuleDirection direction) const {
    const Grid& grid = ruleModel(direction)->grid();
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(grid.lastRow()));
    for (int r = 1; r <= grid.lastRow(); ++r) {
        auto& row = rows[static_cast<std::size_t>(r - 1)];
        row.reserve(static_cast<std::size_t>(grid.dataColumnCount()));
        for (int c = 1; c <= grid.lastColumn(); ++c) {
            row.push_back(grid.text(r, c));
        }
    }
    return rows;
}

void LoRaWANDevicesWindow::storeRuleTable(RuleDirection direction) {
    m_editor.storeRuleRows(direction, ruleRows(direction));
}

void LoRaWANDevicesWindow::commitAndStore() {
    for (GridView* view : {ASG_LoRaWAN_Device_List, ACG_LoRaWAN_Uplink, ACG_LoRaWAN_Downlink}) {
        view->commitEdit();
    }
    if (m_editor.modeMaster()) {
        for (int r = 1; r <= m_deviceModel->grid().lastRow(); ++r) {
            m_editor.storeDeviceRow(r - 1, deviceCells(r));
        }
    }
    storeRuleTable(RuleDirection::Uplink);
    storeRuleTable(RuleDirection::Downlink);
}

void LoRaWANDevicesWindow::Show_Rules_Data() {
    ACG_LoRaWAN_Uplink->commitEdit();
    ACG_LoRaWAN_Downlink->commitEdit();
    // The tables still show the previous device: they go back into it before the switch.
    storeRuleTable(RuleDirection::Uplink);
    storeRuleTable(RuleDirection::Downlink);
    const QModelIndex current = ASG_LoRaWAN_Device_List->currentIndex();
    m_editor.showDevice(current.isValid() ? GridModel::gridRow(current) - 1 : -1);
    fillRuleTables();
}

void LoRaWANDevicesWindow::onDeviceRowChanged(int row) {
    if (m_filling || !m_editor.modeMaster() || row - 1 == m_editor.shownDevice()) {
        return;
    }
    Show_Rules_Data();
}

void LoRaWANDevicesWindow::FormShow() {
    for (GridView* view : {ASG_LoRaWAN_Device_List, ACG_LoRaWAN_Uplink, ACG_LoRaWAN_Downlink}) {
        view->commitEdit();
    }
    m_filling = true;
    m_editor.load(shared().File_ParGen, shared().File_LoRaWAN_Gateway);
    arrangeTabs();
    PC_Rules->setCurrentIndex(0);
    m_deviceModel->setValues(kColRx2, toQt(m_editor.rx2List()));
    fillDeviceRows(1);
    ASG_LoRaWAN_Device_List->clearSelection();
    ASG_LoRaWAN_Device_List->setCurrentCell(1, 1);
    ACG_LoRaWAN_Uplink->setCurrentCell(1, 1);
    ACG_LoRaWAN_Downlink->setCurrentCell(1, 1);
    m_filling = false;
    // Fresh from the document: nothing is stored before the first device is shown.
    m_editor.showDevice(m_editor.modeMaster() ? ASG_LoRaWAN_Device_List->currentGridRow() - 1 : 0);
    fillRuleTables();
    // Row buttons act on the first visible table until another one takes the focus.
    Last_Grid = m_editor.modeMaster() ? LoRaTable::Devices : LoRaTable::Downlink;
    copyFlags.reset();
    startHistory();
    if (!m_editor.readCompletely()) {
        dialogs().error(this, qtext(m_editor.readProblem().text()));
    }
}

void LoRaWANDevicesWindow::commitPendingEdits() {
    for (GridView* view : {ASG_LoRaWAN_Device_List, ACG_LoRaWAN_Uplink, ACG_LoRaWAN_Downlink}) {
        view->commitEdit();
    }
}

void LoRaWANDevicesWindow::applyTableChange(LoRaTable table, const QString& text, int firstRow, int lastRow,
                                            const GridModel::GridEdit& edit) {
    modelOf(table)->change(text, firstRow, lastRow, edit);
}

void LoRaWANDevicesWindow::applyDeviceChange(const QString& text, int firstIndex, int lastIndex,
                                             const std::function<void(DeviceList&)>& change) {
    firstIndex = std::clamp(firstIndex, 0, DeviceList::size() - 1);
    lastIndex = std::clamp(lastIndex, firstIndex, DeviceList::size() - 1);
    DeviceList& devices = m_editor.devices();
    const auto range = [&] {
        return std::vector<TDeviceLoRa>(devices.begin() + firstIndex, devices.begin() + lastIndex + 1);
    };
    std::vector<TDeviceLoRa> before = range();
    change(devices);
    std::vector<TDeviceLoRa> after = range();
    m_filling = true;
    fillDeviceRows(firstIndex + 1, lastIndex + 1);
    m_filling = false;
    if (const int shown = m_editor.shownDevice(); shown >= firstIndex && shown <= lastIndex) {
        fillRuleTables();
    }
    if (before == after) {
        return;
    }
    record(std::make_unique<DoneCommand>(
        text, [this, firstIndex, entries = std::move(before)] { putDevices(firstIndex, entries); },
        [this, firstIndex, entries = std::move(after)] { putDevices(firstIndex, entries); }));
}

void LoRaWANDevicesWindow::putDevices(int firstIndex, const std::vector<TDeviceLoRa>& entries) {
    DeviceList& devices = m_editor.devices();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        devices[firstIndex + static_cast<int>(i)] = entries[i];
    }
    const int lastIndex = firstIndex + static_cast<int>(entries.size()) - 1;
    // The rule tables may still show the rules as they were before: they are refilled, never stored.
    m_filling = true;
    fillDeviceRows(firstIndex + 1, lastIndex + 1);
    if (m_editor.modeMaster()) {
        // The first restored device becomes the current one, shown with its rules as restored.
        ASG_LoRaWAN_Device_List->setCurrentCell(firstIndex + 1, ASG_LoRaWAN_Device_List->currentGridColumn());
        m_editor.showDevice(firstIndex);
    }
    m_filling = false;
    fillRuleTables();
}

void LoRaWANDevicesWindow::routeRuleChange(RuleDirection direction, const QString& text, int firstRow,
                                           int lastRow, const GridModel::GridEdit& edit) {
    GridModel* model = ruleModel(direction);
    const int device = m_editor.shownDevice();
    if (device < 0) {
        model->reload(firstRow, lastRow, edit); // no device shown: nothing to keep
        return;
    }
    const auto rulesNow = [this, device, direction] {
        const TDeviceLoRa& entry = m_editor.devices()[device];
        return direction == RuleDirection::Uplink ? entry.UpLinkRules : entry.DownLinkRules;
    };
    std::vector<TRuleLoRa> before = rulesNow();
    model->reload(firstRow, lastRow, edit);
    storeRuleTable(direction);
    std::vector<TRuleLoRa> after = rulesNow();
    if (before == after) {
        return;
    }
    record(std::make_unique<DoneCommand>(
        text, [this, device, direction, rules = std::move(before)] { putRules(device, direction, rules); },
        [this, device, direction, rules = std::move(after)] { putRules(device, direction, rules); }));
}

void LoRaWANDevicesWindow::putRules(int device, RuleDirection direction,
                                    const std::vector<TRuleLoRa>& rules) {
    if (m_editor.modeMaster() && m_editor.shownDevice() != device) {
        // The tables still hold the device shown now (they are stored at every change): switch.
        m_filling = true;
        ASG_LoRaWAN_Device_List->setCurrentCell(device + 1, ASG_LoRaWAN_Device_List->currentGridColumn());
        m_filling = false;
        m_editor.showDevice(device);
    }
    TDeviceLoRa& entry = m_editor.devices()[device];
    (direction == RuleDirection::Uplink ? entry.UpLinkRules : entry.DownLinkRules) = rules;
    fillRuleTables();
    PC_Rules->setCurrentWidget(direction == RuleDirection::Uplink ? TS_Uplink : TS_Downlink);
    Last_Grid = direction == RuleDirection::Uplink ? LoRaTable::Uplink : LoRaTable::Downlink;
}

void LoRaWANDevicesWindow::showMovedDevices(int index) {
    m_filling = true;
    fillDeviceRows(index + 1);
    ASG_LoRaWAN_Device_List->setCurrentCell(index + 1, ASG_LoRaWAN_Device_List->currentGridColumn());
    m_filling = false;
    m_editor.showDevice(index);
    fillRuleTables();
}

void LoRaWANDevicesWindow::Btn_OKClick() {
    commitAndStore();
    const std::filesystem::path path = shared().File_LoRaWAN_Gateway;
    if (saveWithPolicy(kTextReplaceBrokenDocument, [&](bool replaceConfirmed) {
            const LoRaWANEditor::ConfirmResult result = m_editor.confirm(path, replaceConfirmed);
            return SavePolicy::Outcome{result.step,
                                       result.message ? result.message->text() : result.errorText};
        })) {
        accept();
    }
}

void LoRaWANDevicesWindow::Btn_CopyRowClick() {
    commitAndStore();
    const int row = viewOf(Last_Grid)->currentGridRow();
    if (Last_Grid == LoRaTable::Devices) {
        Copy_Check_Row(m_deviceModel->grid(), row);
    } else {
        Copy_Grid_Row(modelOf(Last_Grid)->grid(), row);
    }
    copyFlags.copied(Last_Grid);
}

void LoRaWANDevicesWindow::Btn_PasteRowClick() {
    commitAndStore();
    const LoRaTable table = Last_Grid;
    if (const int refusal = pasteRefusal(table, copyFlags, rowClipboard().Copy_Row_Values.size());
        refusal != 0) {
        dialogs().error(this, qtext(langText(refusal)));
        return;
    }
    const int row = viewOf(table)->currentGridRow();
    const AskQuestion ask = [this](int text) { return dialogs().ask(this, qtext(langText(text))); };
    PasteResult result = PasteResult::Declined;
    applyTableChange(table, Btn_PasteRow->text(), row, row, [&](Grid& grid) {
        result = table == LoRaTable::Devices ? Paste_Check_Row(grid, row, true, ask)
                                             : Paste_Grid_Row(grid, row, true, ask);
    });
    if (const int text = pasteErrorText(result); text != 0) {
        dialogs().error(this, qtext(langText(text)));
    }
}

void LoRaWANDevicesWindow::Btn_InsRowClick() {
    commitAndStore();
    const LoRaTable table = Last_Grid;
    const int row = viewOf(table)->currentGridRow();
    if (table == LoRaTable::Devices) {
        // A fresh device at the row; every device below keeps its own rules as it moves down, and
        // undo brings back the last one, which drops off the end.
        const int index = row - 1;
        TDeviceLoRa dropped = m_editor.devices()[DeviceList::size() - 1];
        m_editor.insertDevice(index);
        showMovedDevices(index);
        record(std::make_unique<DoneCommand>(
            Btn_InsRow->text(),
            [this, index, dropped = std::move(dropped)] {
                m_editor.removeDevice(index);
                m_editor.devices()[DeviceList::size() - 1] = dropped;
                showMovedDevices(index);
            },
            [this, index] {
                m_editor.insertDevice(index);
                showMovedDevices(index);
            }));
        return;
    }
    const RuleDirection direction = directionOf(table);
    const std::vector<std::string> empty = emptyRuleRowCells(direction);
    applyTableChange(table, Btn_InsRow->text(), row, -1, [row, &empty](Grid& grid) {
        Insert_Grid_Row(grid, row, true);
        for (int c = 2; c <= grid.lastColumn(); ++c) {
            grid.setText(row, c, empty[static_cast<std::size_t>(c - 1)]);
        }
    });
}

void LoRaWANDevicesWindow::Btn_DelRowClick() {
    commitAndStore();
    const LoRaTable table = Last_Grid;
    const int row = viewOf(table)->currentGridRow();
    if (!dialogs().ask(this, qtext(fillMessage(langText(deleteQuestionText(table)), {row})))) {
        return;
    }
    if (table == LoRaTable::Devices) {
        // The device goes with its rules; the devices below move up with theirs. Undo puts it back.
        const int index = row - 1;
        TDeviceLoRa removed = m_editor.devices()[index];
        m_editor.removeDevice(index);
        showMovedDevices(index);
        record(std::make_unique<DoneCommand>(
            Btn_DelRow->text(),
            [this, index, removed = std::move(removed)] {
                m_editor.insertDevice(index);
                m_editor.devices()[index] = removed;
                showMovedDevices(index);
            },
            [this, index] {
                m_editor.removeDevice(index);
                showMovedDevices(index);
            }));
        return;
    }
    applyTableChange(table, Btn_DelRow->text(), row, -1, [row](Grid& grid) { Delete_Grid_Row(grid, row); });
}

const DeviceList& LoRaWANDevicesWindow::currentDevices() {
    commitAndStore();
    return m_editor.devices();
}

} // namespace fabricor
