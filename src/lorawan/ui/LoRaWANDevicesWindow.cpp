/*
 * Builds the LoRaWAN device window: a device table above a tab widget with the uplink and downlink
 * rule tables, each shown through a GridModel over one of m_editor's tables, all three sharing the
 * editor's history. The window keeps no data of its own; every row button first commits open cell
 * editors, then passes Last_Grid and its current or selected rows to m_editor. A change of the
 * device table's current row calls Show_Rules_Data, which asks the editor to show that device,
 * while the editor's Shown notification moves the device row and the tab back after commands. A
 * non-spontaneous show reloads both documents through onShow.
 */
#include "lorawan/ui/LoRaWANDevicesWindow.h"

#include "common/SharedState.h"
#include "common/Text.h"
#include "gui/Dialogs.h"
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

#include <algorithm>
#include <exception>

namespace fabricor {

namespace {

// Client area size handed to buildSkeleton.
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

// Delete Row on several rows: the question names them after this text.
constexpr int kTextDeleteRowsQuestion[] = {5977, 5978, 5979}; // devices, uplink, downlink
constexpr int kTextDeviceRulesGo = 6072;  // the rules of the one device deleted go with it
constexpr int kTextDevicesRulesGo = 6073; // the same for several devices

// Splits a 0xRRGGBB value into its three bytes, e.g. 0x102030 gives red 16, green 32, blue 48;
// bits above 24 are ignored.
QColor rgb(unsigned value) {
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Keeps the order of the items, so the editor's lists appear in the same order in the drop-down.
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
    // Each '&' is doubled so Qt does not read it as a mnemonic: "A&B" becomes "A&&B" and is drawn
    // as "A&B".
    return qtext(langText(index)).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Plain text format makes the label show translated texts literally instead of guessing rich text.
QLabel* makeLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Any table other than Uplink, Devices included, maps to Downlink; viewOf calls it only for the
// two rule tables.
RuleDirection directionOf(LoRaTable table) {
    return table == LoRaTable::Uplink ? RuleDirection::Uplink : RuleDirection::Downlink;
}

} // namespace

// Fourteen columns: the row number, then the thirteen columns in the order deviceRowCells uses.
// The RX2 column starts with the list for band "", the non-US915 rates; onShow replaces it with
// the list of the configured band.
GridSchema loraDeviceSchema() {
    using E = CellEditor;
    GridSchema schema;
    schema.columns = {
        {.headerText = 5418, .width = 40, .editor = E::RowNumber},
        {.headerText = 5419, .width = 50, .tint = rgb(0xFFD8B0), .editor = E::CheckState, .hintText = 5431},
        {.headerText = 5420, .width = 80, .tint = rgb(0xE0FAFE), .hintText = 5432},
        {.headerText = 5421, .width = 60, .tint = rgb(0xE0FAFE), .hintText = 5433},
        {.headerText = 5422, .width = 80, .tint = rgb(0xE0FAFE), .hintText = 5434},
        {.headerText = 5423,
         .width = 120,
         .tint = rgb(0xFFFFA8),
         .editor = E::FixedList,
         .values = toQt(activationMethodList()),
         .hintText = 5435},
        {.headerText = 5424, .width = 140, .tint = rgb(0xFFFFA8), .hintText = 5436},
        {.headerText = 5425, .width = 150, .tint = rgb(0xFFFFA8), .hintText = 5437},
        {.headerText = 5426, .width = 100, .tint = rgb(0xFFFFA8), .hintText = 5438},
        {.headerText = 5427, .width = 100, .tint = rgb(0xA8FFA8), .hintText = 5439},
        {.headerText = 5428,
         .width = 60,
         .tint = rgb(0xFCD6F4),
         .editor = E::FixedList,
         .values = toQt(classList()),
         .hintText = 5440},
        {.headerText = 5429, .width = 100, .tint = rgb(0xD5D5FF), .hintText = 5441},
        {.headerText = 5515,
         .width = 100,
         .tint = rgb(0x91DEFF),
         .editor = E::FixedList,
         .values = toQt(rx2ListForBand("")),
         .hintText = 5516},
        {.headerText = 5430, .width = 120, .tint = QColor(Qt::white), .hintText = 5442},
    };
    // The key columns follow the activation method of their row: over the air, the two session keys
    // are locked and the application key open; otherwise the reverse.
    schema.readOnly = [](const Grid& grid, int row, int column) {
        // Only the three key columns can be locked by this rule; every other column is left
        // editable here.
        if (column < kLoRaColNetSessKey || column > kLoRaColAppKey) {
            return false;
        }
        // The lock is read from the same row's activation method each time it is asked, so
        // changing that cell changes the key columns at once; for an OTAA row both session keys
        // are locked and the application key is open.
        const KeyColumnsReadOnly locked = keyColumnsReadOnly(grid.text(row, kLoRaColActMethod));
        // The middle key column, the application session key, takes the last branch.
        return column == kLoRaColNetSessKey ? locked.netSessKey
                                            : (column == kLoRaColAppKey ? locked.appKey : locked.appSessKey);
    };
    return schema;
}

// Eleven columns: the row number, then the ten uplink columns of ruleRowCells; Enable and Hex use
// check-text editors.
GridSchema loraUplinkSchema() {
    using E = CellEditor;
    GridSchema schema;
    schema.columns = {
        {.headerText = 5443, .width = 40, .editor = E::RowNumber},
        {.headerText = 5444, .width = 50, .tint = rgb(0xFFD8B0), .editor = E::CheckText, .hintText = 5454},
        {.headerText = 5445, .width = 70, .tint = rgb(0xFFFFA8), .hintText = 5455},
        {.headerText = 5446, .width = 70, .tint = rgb(0xFFFFA8), .hintText = 5456},
        {.headerText = 5447, .width = 70, .tint = rgb(0xFFFFA8), .hintText = 5457},
        {.headerText = 5448, .width = 30, .tint = rgb(0xFFFFA8), .editor = E::CheckText, .hintText = 5458},
        {.headerText = 5449, .width = 230, .tint = rgb(0xFFFFA8), .hintText = 5459},
        {.headerText = 5450, .width = 70, .tint = rgb(0xE0FAFE), .hintText = 5460},
        {.headerText = 5451, .width = 90, .tint = rgb(0xE0FAFE), .hintText = 5461},
        {.headerText = 5452, .width = 80, .tint = rgb(0xFCD6F4), .hintText = 5462},
        {.headerText = 5453, .width = 310, .tint = QColor(Qt::white), .hintText = 5463},
    };
    return schema;
}

// Eleven columns: the row number, then the ten downlink columns of ruleRowCells; Enable, On
// Change, On CMD and On Timer use check-text editors.
GridSchema loraDownlinkSchema() {
    using E = CellEditor;
    GridSchema schema;
    schema.columns = {
        {.headerText = 5464, .width = 40, .editor = E::RowNumber},
        {.headerText = 5465, .width = 50, .tint = rgb(0xFFD8B0), .editor = E::CheckText, .hintText = 5475},
        {.headerText = 5466, .width = 70, .tint = rgb(0xFFFFA8), .hintText = 5476},
        {.headerText = 5467, .width = 70, .tint = rgb(0xE0FAFE), .hintText = 5477},
        {.headerText = 5468, .width = 90, .tint = rgb(0xE0FAFE), .hintText = 5478},
        {.headerText = 5469, .width = 68, .tint = rgb(0xA8FFA8), .editor = E::CheckText, .hintText = 5479},
        {.headerText = 5470, .width = 52, .tint = rgb(0xA8FFA8), .editor = E::CheckText, .hintText = 5480},
        {.headerText = 5471, .width = 60, .tint = rgb(0xA8FFA8), .editor = E::CheckText, .hintText = 5481},
        {.headerText = 5472, .width = 80, .tint = rgb(0xA8FFA8), .hintText = 5482},
        {.headerText = 5473, .width = 80, .tint = rgb(0xFCD6F4), .hintText = 5483},
        {.headerText = 5474, .width = 450, .tint = QColor(Qt::white), .hintText = 5484},
    };
    return schema;
}

// The models are created before build(), which attaches them to their views; m_editor must already
// be constructed here, because each model takes one of its tables and its history.
LoRaWANDevicesWindow::LoRaWANDevicesWindow(QWidget* parent)
    : RuleTableWindow(parent,
                      {kTextCaption,
                       kTextDescription,
                       {kTextOk, kTextCancel, kTextDeleteRow, kTextInsertRow, kTextCopyRow, kTextPasteRow},
                       {kTextOkHint, kTextCancelHint, kTextDeleteRowHint, kTextInsertRowHint,
                        kTextCopyRowHint, kTextPasteRowHint}}),
      m_deviceModel(
          new GridModel(loraDeviceSchema(), m_editor.table(LoRaTable::Devices), m_editor.history(), this)),
      m_uplinkModel(
          new GridModel(loraUplinkSchema(), m_editor.table(LoRaTable::Uplink), m_editor.history(), this)),
      m_downlinkModel(new GridModel(loraDownlinkSchema(), m_editor.table(LoRaTable::Downlink),
                                    m_editor.history(), this)) {
    build();
}

void LoRaWANDevicesWindow::build() {
    setObjectName(QStringLiteral("FLoRaWAN_Gateway"));
    setModal(true);
    // Sets the question asked when changes would be discarded.
    setDiscardQuestion(kTextDiscardChanges);
    setHistory(m_editor.history());

    buildTitle();

    // Devices above, rules below; non-collapsible children keep either pane from being dragged to
    // zero height.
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

    // Handlers follow the constructor's caption order with Cancel left out; the view function is
    // called when needed, so it returns the view of Last_Grid as it is at that moment.
    buildSkeleton(
        Splitter,
        {[this] { onOk(); }, [this] { onDeleteRow(); }, [this] { onInsertRow(); }, [this] { onCopyRow(); },
         [this] { onPasteRow(); }},
        [this] { return viewOf(Last_Grid); }, kClientWidth, kClientHeight);

    // Every change of the device table's current row, by mouse or keyboard, shows that device's rules.
    connect(ASG_LoRaWAN_Device_List, &GridView::currentCellChanged, this,
            [this](int row, int) { runGuarded(this, [this, row] { onDeviceRowChanged(row); }); });
    // A command that brought a device back or moved devices: the device table and the tabs follow.
    m_shownWatch = m_editor.subscribeShown([this](const LoRaWANEditor::Shown& shown) { onShown(shown); });
    // Last_Grid follows the focus (a click into a table or an editor inside it).
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget*, QWidget* now) { onFocusChanged(now); });
    // A click also sets Last_Grid when no focus change happens, e.g. when onShown or onShow set
    // Last_Grid while the focus stayed in another table.
    for (GridView* view : {ASG_LoRaWAN_Device_List, ACG_LoRaWAN_Uplink, ACG_LoRaWAN_Downlink}) {
        connect(view, &GridView::cellClicked, this, [this, view](int, int) { onFocusChanged(view); });
    }

    // Tabs are arranged for the mode known at construction; onShow arranges them again after each
    // load.
    arrangeTabs();
    retranslate();
}

// The application-wide focus connection is cut first, so focus moves while child widgets are
// destroyed cannot reach onFocusChanged on a half-destroyed window.
LoRaWANDevicesWindow::~LoRaWANDevicesWindow() {
    disconnect(m_focusConnection);
}

// The models retranslate their header and hint texts along with the frame, titles and tabs.
void LoRaWANDevicesWindow::retranslate() {
    retranslateSkeleton();
    L_Devices_Title->setText(qtext(langText(kTextDevicesTitle)));
    L_Rules_Title->setText(qtext(langText(kTextRulesTitle)));
    applyTabTexts();
    for (GridModel* model : {m_deviceModel, m_uplinkModel, m_downlinkModel}) {
        model->retranslate();
    }
}

// Device and rule numbers outside their tables are ignored, but the tab still switches; the device
// row is chosen only in gateway mode, where the device table is visible.
void LoRaWANDevicesWindow::showRule(bool downlink, int device, int rule) {
    runGuarded(this, [&] {
        if (m_editor.modeMaster() && device >= 1 && device <= m_deviceModel->rowCount()) {
            // Making the row current fires currentCellChanged, so the rule tables hold this
            // device's rules before a rule row is chosen below.
            ASG_LoRaWAN_Device_List->setCurrentCell(device, 1); // shows that device's rules
            ASG_LoRaWAN_Device_List->scrollTo(m_deviceModel->cellIndex(device, 1));
        }
        PC_Rules->setCurrentWidget(downlink ? TS_Downlink : TS_Uplink);
        GridView* view = downlink ? ACG_LoRaWAN_Downlink : ACG_LoRaWAN_Uplink;
        if (rule >= 1 && rule <= view->model()->rowCount()) {
            view->setCurrentCell(rule, 1);
            // Grid rows count from 1 and model indexes from 0, hence rule - 1 here.
            view->scrollTo(view->model()->index(rule - 1, 1), QAbstractItemView::PositionAtCenter);
            view->setFocus();
        }
    });
}

// Gateway mode puts the uplink tab first, end-node mode the downlink tab; the tabs are rebuilt
// only when the order differs, and clear() removes the pages without deleting them, so they can be
// added back.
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

// Both titles go through captionText, so an ampersand in a translation appears as itself.
void LoRaWANDevicesWindow::applyTabTexts() {
    // The first tab is always titled "Uplink Rules": in end-node mode it holds the table the node
    // sends with (the downlink table), and the second, "Downlink Rules", the one it receives with.
    PC_Rules->setTabText(0, captionText(kTextFirstTab));
    PC_Rules->setTabText(1, captionText(kTextSecondTab));
}

// Spontaneous show events come from the window system, such as a restore after minimizing; only
// show() or exec() reloads, so restoring the window keeps unsaved edits.
void LoRaWANDevicesWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        runGuarded(this, [this] { onShow(); });
    }
}

GridView* LoRaWANDevicesWindow::ruleView(RuleDirection direction) const {
    return direction == RuleDirection::Uplink ? ACG_LoRaWAN_Uplink : ACG_LoRaWAN_Downlink;
}

GridView* LoRaWANDevicesWindow::viewOf(LoRaTable table) const {
    return table == LoRaTable::Devices ? ASG_LoRaWAN_Device_List : ruleView(directionOf(table));
}

// A null widget means the focus left the application; Last_Grid is kept. isAncestorOf also catches
// a cell editor inside a view, and focus on a button leaves Last_Grid unchanged, which is how the
// row buttons act on the last table used.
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

// The rule editors are committed first so a half-typed value goes into the device being left, not
// the next one. Grid row 1 is device 0; no current cell gives -1.
void LoRaWANDevicesWindow::Show_Rules_Data() {
    ACG_LoRaWAN_Uplink->commitEdit();
    ACG_LoRaWAN_Downlink->commitEdit();
    const QModelIndex current = ASG_LoRaWAN_Device_List->currentIndex();
    m_editor.showDevice(current.isValid() ? GridModel::gridRow(current) - 1 : -1);
}

// Nothing is done in end-node mode, where the table is hidden, or when the row already shows the
// device, as after onShown moved it.
void LoRaWANDevicesWindow::onDeviceRowChanged(int row) {
    if (!m_editor.modeMaster() || row - 1 == m_editor.shownDevice()) {
        return;
    }
    Show_Rules_Data();
}

// max(..., 1) keeps the user's column but never lands on the row-number column or on -1 when none
// is current.
void LoRaWANDevicesWindow::onShown(const LoRaWANEditor::Shown& shown) {
    if (m_editor.modeMaster() && shown.device >= 0 &&
        ASG_LoRaWAN_Device_List->currentGridRow() != shown.device + 1) {
        // The rule tables already show this device: the row change finds nothing to do.
        ASG_LoRaWAN_Device_List->setCurrentCell(shown.device + 1,
                                                std::max(ASG_LoRaWAN_Device_List->currentGridColumn(), 1));
    }
    if (shown.table != LoRaTable::Devices) {
        PC_Rules->setCurrentWidget(shown.table == LoRaTable::Uplink ? TS_Uplink : TS_Downlink);
        // The row buttons then act on the table the command just changed.
        Last_Grid = shown.table;
    }
}

// Open editors are committed before the load, so none is still open over the reloaded tables.
void LoRaWANDevicesWindow::onShow() {
    for (GridView* view : {ASG_LoRaWAN_Device_List, ACG_LoRaWAN_Uplink, ACG_LoRaWAN_Downlink}) {
        view->commitEdit();
    }
    m_editor.load(shared().File_ParGen, shared().File_LoRaWAN_Gateway);
    arrangeTabs();
    PC_Rules->setCurrentIndex(0);
    // The RX2 drop-down now offers the rates of the band read from the communication parameters.
    m_deviceModel->setValues(kLoRaColRx2, toQt(m_editor.rx2List()));
    ASG_LoRaWAN_Device_List->clearSelection();
    ASG_LoRaWAN_Device_List->setCurrentCell(1, 1);
    ACG_LoRaWAN_Uplink->setCurrentCell(1, 1);
    ACG_LoRaWAN_Downlink->setCurrentCell(1, 1);
    // Called directly because choosing row 1 signals no change when row 1 was already current, and
    // in end-node mode onDeviceRowChanged does nothing.
    Show_Rules_Data();
    // Row buttons act on the first visible table until another one takes the focus.
    Last_Grid = m_editor.modeMaster() ? LoRaTable::Devices : LoRaTable::Downlink;
    // A row copied in an earlier showing cannot be pasted into this one.
    copyFlags.reset();
    startHistory();
    // The read error is shown after the tables are filled, so the user sees what was loaded.
    if (!m_editor.readCompletely()) {
        dialogs().error(this, qtext(m_editor.readError()));
    }
}

// commitEdit is written before && so every view is committed even after one fails; taken &&
// commitEdit() would skip the later views.
bool LoRaWANDevicesWindow::commitPendingEdits() {
    bool taken = true;
    for (GridView* view : {ASG_LoRaWAN_Device_List, ACG_LoRaWAN_Uplink, ACG_LoRaWAN_Downlink}) {
        taken = view->commitEdit() && taken;
    }
    return taken;
}

void LoRaWANDevicesWindow::applyImport(const QString& text, const DeviceList& after) {
    commitPendingEdits();
    m_editor.applyImport(text.toStdString(), after);
}

// A rule failure first selects its owning device (gateway mode), which loads that device's rules
// through the row change, then opens the tab and the rule cell.
void LoRaWANDevicesWindow::goToFailure(const CheckFailure& failure) {
    const LoRaTable table = loraCheckTable(failure);
    if (table == LoRaTable::Devices) {
        ASG_LoRaWAN_Device_List->setCurrentCell(failure.row, failure.column);
        return;
    }
    if (m_editor.modeMaster()) {
        ASG_LoRaWAN_Device_List->setCurrentCell(failure.owner,
                                                std::max(ASG_LoRaWAN_Device_List->currentGridColumn(), 1));
    }
    PC_Rules->setCurrentWidget(table == LoRaTable::Uplink ? TS_Uplink : TS_Downlink);
    viewOf(table)->setCurrentCell(failure.row, failure.column);
}

// The window closes only when saving succeeds; replaceConfirmed tells the editor whether the user
// already agreed to replace an unreadable document.
void LoRaWANDevicesWindow::onOk() {
    commitPendingEdits();
    const std::filesystem::path path = shared().File_LoRaWAN_Gateway;
    if (saveWithPolicy(kTextReplaceBrokenDocument,
                       [&](bool replaceConfirmed) { return m_editor.confirm(path, replaceConfirmed); })) {
        accept();
    }
}

// The flag records the source table's kind, which pasteRefusal compares on paste.
void LoRaWANDevicesWindow::onCopyRow() {
    commitPendingEdits();
    m_editor.copyRow(Last_Grid, viewOf(Last_Grid)->currentGridRow());
    copyFlags.copied(Last_Grid);
}

void LoRaWANDevicesWindow::onPasteRow() {
    commitPendingEdits();
    const LoRaTable table = Last_Grid;
    // Example: a row copied from the uplink table and pasted into the device table fails the flag
    // check and shows 1502; a clipboard of 10 texts for the 13 device columns shows 1501.
    if (const int refusal = pasteRefusal(table, copyFlags, rowClipboard().Copy_Row_Values.size());
        refusal != 0) {
        dialogs().error(this, qtext(langText(refusal)));
        return;
    }
    // The editor can ask its own questions through the callback; pasteErrorText turns its result
    // into a text number, 0 meaning no message.
    const PasteResult result =
        m_editor.pasteRow(langText(kTextPasteRow), table, viewOf(table)->currentGridRow(), true,
                          [this](int text) { return dialogs().ask(this, qtext(langText(text))); });
    if (const int text = pasteErrorText(result); text != 0) {
        dialogs().error(this, qtext(langText(text)));
    }
}

void LoRaWANDevicesWindow::onInsertRow() {
    commitPendingEdits();
    const LoRaTable table = Last_Grid;
    // One row is inserted, at the current row of the last used table.
    m_editor.insertRows(langText(kTextInsertRow), table, {viewOf(table)->currentGridRow()});
}

// An empty selection takes the several-rows branch and lists no numbers.
void LoRaWANDevicesWindow::onDeleteRow() {
    commitPendingEdits();
    const LoRaTable table = Last_Grid;
    // Every row holding a selected cell goes, after one question naming them, as one step.
    const std::vector<int> rows = viewOf(table)->selectedGridRows();
    std::string question;
    if (rows.size() == 1) {
        // The single row's number fills the question's "%d".
        question = fillMessage(langText(deleteQuestionText(table)), {rows.front()});
    } else {
        // The enum values 0, 1, 2 index the devices, uplink and downlink texts; rows {2, 4, 7}
        // give that text followed by "2, 4, 7".
        question = langText(kTextDeleteRowsQuestion[static_cast<int>(table)]);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            question += (i == 0 ? "" : ", ") + std::to_string(rows[i]);
        }
    }
    if (table == LoRaTable::Devices) {
        // A device goes with its rules: the question says so, and how many.
        long long rules = 0;
        const DeviceList& devices = m_editor.devices();
        for (const int row : rows) {
            if (row >= 1 && row <= DeviceList::size()) {
                const TDeviceLoRa& device = devices[row - 1];
                for (const auto* list : {&device.UpLinkRules, &device.DownLinkRules}) {
                    rules += std::count_if(list->begin(), list->end(),
                                           [](const TRuleLoRa& r) { return r.isUsed(); });
                }
            }
        }
        // Trailing blanks of the first part are dropped before the rules sentence goes on its own
        // line.
        question =
            trimRight(question) + "\n" +
            fillMessage(langText(rows.size() == 1 ? kTextDeviceRulesGo : kTextDevicesRulesGo), {rules});
    }
    if (!dialogs().ask(this, qtext(question))) {
        return;
    }
    // All chosen rows go in one editor call, under the Delete Row caption.
    m_editor.deleteRows(langText(kTextDeleteRow), table, rows);
}

// Committing first means the returned list includes text still open in an editor.
const DeviceList& LoRaWANDevicesWindow::currentDevices() {
    commitPendingEdits();
    return m_editor.devices();
}

} // namespace fabricor
