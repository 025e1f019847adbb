// The LoRaWAN window driven offscreen: show sequence and arrangement by mode, the key columns that follow
// the activation method, the RX2 list, rule tables bound to the device they show, row buttons, OK and
// Cancel.
#include "common/AtomicFile.h"
#include "common/SharedState.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "support/ControlsQt.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::control;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::TempDir;
using fabricor::test::writeFile;

namespace {

constexpr int kColEui = 2;
constexpr int kColJoinEui = 3;
constexpr int kColName = 4;
constexpr int kColActMethod = 5;
constexpr int kColNetSessKey = 6;
constexpr int kColAppSessKey = 7;
constexpr int kColAppKey = 8;
constexpr int kColRx2 = 12;
constexpr int kColRuleMnemonic = 10;
constexpr int kColRulePort = 2;

QString text(int index) {
    return qtext(langText(index));
}

TRuleLoRa rule(const std::string& port, const std::string& mnemonic) {
    TRuleLoRa r;
    r.Port = port;
    r.StartBit = "0";
    r.NumBits = "1";
    r.PosBit = "0";
    r.Time = "1000";
    r.Mnemonic = mnemonic;
    return r;
}

TDeviceLoRa device(const std::string& eui, const std::string& name,
                   std::string_view method = kActMethodOtaa) {
    TDeviceLoRa d;
    d.DeviceEUI = eui;
    d.JoinEUI = "70B3D57ED0000001";
    d.DeviceName = name;
    d.ActMethod = std::string(method);
    if (method == kActMethodOtaa) {
        d.AppKey = "00112233445566778899AABBCCDDEEFF";
    } else {
        d.NetSessKey = "00112233445566778899AABBCCDDEEFF";
        d.AppSessKey = "FFEEDDCCBBAA99887766554433221100";
    }
    d.DevAdd = "26011BDA";
    d.ClassLoRa = "A";
    d.DiagTimeOut = "0";
    return d;
}

// The string table is filled before the window is created, as the program does at start.
struct DefaultStrings {
    DefaultStrings() { Load_Default_Strings(); }
};

class LoRaWANWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Strings();
        resetShared();
        shared().Project_Dir = dir.path();
        Set_Files(shared());
        rowClipboard() = {};
    }
    void TearDown() override {
        setAtomicWriteHook(nullptr);
        resetShared();
    }

    std::filesystem::path document() const { return shared().File_LoRaWAN_Gateway; }

    void writeParGen(const std::string& mode, const std::string& band = "EU868") {
        writeFile(shared().File_ParGen, "<Par_Gen><LoRaWAN_Mode>" + mode +
                                            "</LoRaWAN_Mode><LoRaWAN_RF_Band>" + band +
                                            "</LoRaWAN_RF_Band></Par_Gen>");
    }

    // Two devices with their own rules: device 1 uplink "up1a", "up1b", downlink "down1"; device 2
    // uplink "up2", no downlink rules.
    void writeTwoDevices() {
        DeviceList list;
        list[0] = device("0000000000000001", "first");
        list[0].UpLinkRules = {rule("1", "up1a"), rule("2", "up1b")};
        list[0].DownLinkRules = {rule("3", "down1")};
        list[1] = device("0000000000000002", "second", kActMethodAbp);
        list[1].UpLinkRules = {rule("4", "up2")};
        ASSERT_TRUE(writeLoRaWANGateway(document(), list, true));
    }

    GridModel* devices() { return window.deviceModel(); }
    GridModel* uplink() { return window.uplinkModel(); }
    GridModel* downlink() { return window.downlinkModel(); }

    // Types a text into a cell as the user's editor would.
    static void type(GridModel* model, int row, int column, const QString& value) {
        ASSERT_TRUE(model->setData(model->cellIndex(row, column), value, Qt::EditRole));
    }
    // Types the non-empty texts of a device row (an OTAA row's session keys are locked).
    void typeDevice(int row, const std::vector<std::string>& cells) {
        for (int c = 2; c <= 13; ++c) {
            if (const std::string& value = cells[static_cast<std::size_t>(c - 1)]; !value.empty()) {
                type(devices(), row, c, qtext(value));
            }
        }
    }
    static std::string cell(GridModel* model, int row, int column) { return model->grid().text(row, column); }
    static bool editable(GridModel* model, int row, int column) {
        return model->flags(model->cellIndex(row, column)).testFlag(Qt::ItemIsEditable);
    }
    // The mnemonics shown in a rule table, down to the last non-empty one.
    static std::vector<std::string> shownMnemonics(GridModel* model) {
        std::vector<std::string> out;
        for (int r = 1; r <= model->grid().lastRow(); ++r) {
            out.push_back(model->grid().text(r, kColRuleMnemonic));
        }
        while (!out.empty() && out.back().empty()) {
            out.pop_back();
        }
        return out;
    }
    static std::vector<std::string> mnemonics(const std::vector<TRuleLoRa>& rules) {
        std::vector<std::string> out;
        for (const auto& r : rules) {
            out.push_back(r.Mnemonic);
        }
        return out;
    }
    // A click into a cell: makes the table the one the row buttons act on and its cell the current one.
    static void clickCell(GridView* view, int row, int column) {
        const QModelIndex index = view->gridModel()->cellIndex(row, column);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        ASSERT_EQ(view->currentGridRow(), row);
    }
    // Opens the drop-down editor of a device cell and returns it.
    QComboBox* openCombo(int row, int column) {
        GridView* view = window.ASG_LoRaWAN_Device_List;
        view->setCurrentCell(row, column);
        view->edit(devices()->cellIndex(row, column));
        auto* delegate = qobject_cast<GridDelegate*>(view->itemDelegate());
        return delegate != nullptr ? qobject_cast<QComboBox*>(delegate->lastEditor()) : nullptr;
    }

    DefaultStrings strings;
    TempDir dir;
    ScopedDialogs boxes;
    LoRaWANDevicesWindow window;
};

} // namespace

TEST_F(LoRaWANWindowTest, GatewayShowingFillsTablesAndShowsRulesOfRowOne) {
    EXPECT_EQ(window.size(), QSize(1150, 660));
    EXPECT_EQ(window.windowTitle(), text(5400));
    EXPECT_EQ(devices()->rowCount(), 1000);
    EXPECT_EQ(devices()->columnCount(), 14);
    EXPECT_EQ(uplink()->rowCount(), 1024);
    EXPECT_EQ(downlink()->columnCount(), 11);

    writeTwoDevices();
    window.show();
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_TRUE(window.ModeMaster());
    EXPECT_FALSE(window.P_Devices->isHidden());
    EXPECT_EQ(window.PC_Rules->widget(0), window.TS_Uplink);
    EXPECT_EQ(window.PC_Rules->tabText(0), text(5416));
    EXPECT_EQ(window.PC_Rules->tabText(1), text(5417));
    EXPECT_EQ(window.Last_Grid, LoRaTable::Devices);

    EXPECT_EQ(cell(devices(), 1, kColName), "first");
    EXPECT_EQ(cell(devices(), 2, kColName), "second");
    EXPECT_TRUE(devices()->grid().cell(3, 1).check.value_or(false)); // empty rows start enabled
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up1a", "up1b"}));
    EXPECT_EQ(shownMnemonics(downlink()), (std::vector<std::string>{"down1"}));
    // Rows without a rule: enabled, check boxes off.
    EXPECT_EQ(cell(uplink(), 3, 1), "Y");
    EXPECT_EQ(cell(uplink(), 3, 5), "N");
    EXPECT_EQ(cell(downlink(), 2, 7), "N");

    // A click on a device's check box goes into its entry at once.
    ASSERT_TRUE(devices()->setData(devices()->cellIndex(2, 1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(window.editor().devices()[1].Enable);
    EXPECT_EQ(window.editor().devices()[1].DeviceName, "second");

    // Key columns as the rows were filled: OTAA row, ABP row, empty row.
    struct Case {
        int row;
        bool netSess, appSess, appKey;
    };
    for (const Case c :
         {Case{1, false, false, true}, Case{2, true, true, false}, Case{3, true, true, false}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(editable(devices(), c.row, kColNetSessKey), c.netSess);
        EXPECT_EQ(editable(devices(), c.row, kColAppSessKey), c.appSess);
        EXPECT_EQ(editable(devices(), c.row, kColAppKey), c.appKey);
    }
}

TEST_F(LoRaWANWindowTest, ChoosingTheActivationMethodSwitchesTheKeyColumnsAtOnce) {
    window.show();
    QComboBox* combo = openCombo(4, kColActMethod);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0).toStdString(), kActMethodAbp);

    QSignalSpy repaint(devices(), &QAbstractItemModel::dataChanged);
    combo->setCurrentIndex(1);
    window.ASG_LoRaWAN_Device_List->commitEdit();
    EXPECT_EQ(cell(devices(), 4, kColActMethod), kActMethodOtaa);
    EXPECT_FALSE(editable(devices(), 4, kColNetSessKey));
    EXPECT_FALSE(editable(devices(), 4, kColAppSessKey));
    EXPECT_TRUE(editable(devices(), 4, kColAppKey));
    EXPECT_EQ(window.editor().devices()[3].ActMethod, kActMethodOtaa);
    // The whole row was repainted, key columns included.
    bool keysRepainted = false;
    for (const auto& args : repaint) {
        const auto from = args[0].value<QModelIndex>();
        const auto to = args[1].value<QModelIndex>();
        keysRepainted |=
            from.row() <= 3 && to.row() >= 3 && from.column() <= kColNetSessKey && to.column() >= kColAppKey;
    }
    EXPECT_TRUE(keysRepainted);

    // A locked cell takes no typing; back to ABP opens the session keys again.
    EXPECT_FALSE(devices()->setData(devices()->cellIndex(4, kColNetSessKey), "00", Qt::EditRole));
    type(devices(), 4, kColActMethod, qtext(std::string(kActMethodAbp)));
    EXPECT_TRUE(editable(devices(), 4, kColNetSessKey));
    EXPECT_FALSE(editable(devices(), 4, kColAppKey));
}

TEST_F(LoRaWANWindowTest, Rx2ListFollowsTheRadioBandOfTheCommunicationParameters) {
    const QStringList bw125{"SF12BW125", "SF11BW125", "SF10BW125", "SF9BW125",
                            "SF8BW125",  "SF7BW125",  "SF7BW250",  ""};
    const QStringList bw500{"SF12BW500", "SF11BW500", "SF10BW500", "SF9BW500", "SF8BW500", "SF7BW500", ""};
    struct Case {
        const char* parGen; // nullptr: no "ParGen.xml"
        QStringList expected;
    };
    const Case cases[] = {
        {"US915", bw500},
        {"us915", bw125},
        {"EU868", bw125},
        {nullptr, bw125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parGen ? c.parGen : "(no ParGen.xml)");
        std::filesystem::remove(shared().File_ParGen);
        if (c.parGen != nullptr) {
            writeParGen("Gateway", c.parGen);
        }
        window.hide();
        window.show();
        EXPECT_EQ(devices()->column(kColRx2).values, c.expected);
        QComboBox* combo = openCombo(1, kColRx2);
        ASSERT_NE(combo, nullptr);
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i) {
            offered << combo->itemText(i);
        }
        EXPECT_EQ(offered, c.expected);
        window.ASG_LoRaWAN_Device_List->commitEdit();
    }
}

TEST_F(LoRaWANWindowTest, EndNodeModeShowsTheNodeRulesUnderTheNodeDirections) {
    writeParGen("end node");
    window.show();
    EXPECT_FALSE(window.ModeMaster());
    EXPECT_TRUE(window.P_Devices->isHidden());
    // The first tab holds the table the node sends with, titled "Uplink Rules".
    ASSERT_EQ(window.PC_Rules->widget(0), window.TS_Downlink);
    EXPECT_EQ(window.PC_Rules->currentIndex(), 0);
    EXPECT_EQ(window.PC_Rules->tabText(0), text(5416));
    EXPECT_EQ(window.PC_Rules->tabText(1), text(5417));
    QStringList headers;
    for (int c = 5; c <= 8; ++c) {
        headers << downlink()->headerData(c, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headers, (QStringList{"On Change", "On CMD", "On Timer", "Time (ms)"}));
    EXPECT_EQ(window.Last_Grid, LoRaTable::Downlink); // the first visible table
    EXPECT_EQ(window.editor().devices()[0].DeviceEUI, kEndNodePlaceholderEui);

    // A language change keeps the titles in their places.
    Lang_Strings.set(5416, "Salita");
    window.Set_Lang();
    EXPECT_EQ(window.PC_Rules->tabText(0), "Salita");
    EXPECT_EQ(window.PC_Rules->widget(0), window.TS_Downlink);

    // Rules typed into both tables are the node's and are written by OK (identity not checked).
    type(downlink(), 1, kColRulePort, "10");
    type(downlink(), 1, 3, "0");
    type(downlink(), 1, 4, "2");
    type(downlink(), 1, 9, "100");
    type(uplink(), 1, kColRulePort, "11");
    type(uplink(), 1, 7, "0");
    type(uplink(), 1, 8, "1");
    type(uplink(), 1, 9, "5");
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    const LoRaWANLoad saved = readLoRaWANGateway(document(), false);
    ASSERT_TRUE(saved.complete());
    EXPECT_EQ(saved.devices[0].DeviceEUI, kEndNodePlaceholderEui);
    ASSERT_EQ(saved.devices[0].DownLinkRules.size(), 1u);
    EXPECT_EQ(saved.devices[0].DownLinkRules[0].PosBit, "100");
    ASSERT_EQ(saved.devices[0].UpLinkRules.size(), 1u);
    EXPECT_EQ(saved.devices[0].UpLinkRules[0].Port, "11");
}

TEST_F(LoRaWANWindowTest, EndNodeShowsOnlyTheFirstDeviceOfADocument) {
    writeTwoDevices();
    writeParGen("END NODE");
    window.show();
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up1a", "up1b"}));
    EXPECT_TRUE(window.editor().devices()[1].UpLinkRules.empty());

    // "ENDNODE" without the blank is gateway mode.
    writeParGen("ENDNODE");
    window.hide();
    window.show();
    EXPECT_TRUE(window.ModeMaster());
    EXPECT_FALSE(window.P_Devices->isHidden());
    EXPECT_EQ(window.PC_Rules->widget(0), window.TS_Uplink);
}

TEST_F(LoRaWANWindowTest, RuleTablesStayWithTheDeviceTheyShowWhileMovingByKeyboardAndMouse) {
    writeTwoDevices();
    window.show();
    GridView* deviceView = window.ASG_LoRaWAN_Device_List;
    deviceView->setFocus();
    deviceView->setCurrentCell(1, kColName);

    // An edit still open in the rule table when the device changes belongs to the device shown.
    window.ACG_LoRaWAN_Uplink->setCurrentCell(1, kColRuleMnemonic);
    window.ACG_LoRaWAN_Uplink->edit(uplink()->cellIndex(1, kColRuleMnemonic));
    auto* lineEdit = qobject_cast<QLineEdit*>(
        qobject_cast<GridDelegate*>(window.ACG_LoRaWAN_Uplink->itemDelegate())->lastEditor());
    ASSERT_NE(lineEdit, nullptr);
    lineEdit->setText("edited");
    type(downlink(), 2, kColRulePort, "9");

    QTest::keyClick(deviceView, Qt::Key_Down);
    ASSERT_EQ(deviceView->currentGridRow(), 2);
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up2"}));
    EXPECT_TRUE(shownMnemonics(downlink()).empty());
    EXPECT_EQ(cell(downlink(), 2, kColRulePort), "");
    const auto& model = window.editor().devices();
    EXPECT_EQ(mnemonics(model[0].UpLinkRules), (std::vector<std::string>{"edited", "up1b"}));
    ASSERT_EQ(model[0].DownLinkRules.size(), 2u);
    EXPECT_EQ(model[0].DownLinkRules[1].Port, "9");
    EXPECT_EQ(mnemonics(model[1].UpLinkRules), (std::vector<std::string>{"up2"}));

    // Edits for device 2, then back up with the keyboard and down again with the mouse.
    type(uplink(), 1, kColRuleMnemonic, "up2 edited");
    QTest::keyClick(deviceView, Qt::Key_Up);
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"edited", "up1b"}));
    clickCell(deviceView, 2, kColEui);
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up2 edited"}));
    EXPECT_EQ(window.Last_Grid, LoRaTable::Devices);

    // A device without rules shows empty tables; rules typed there are its own.
    clickCell(deviceView, 5, kColEui);
    EXPECT_TRUE(shownMnemonics(uplink()).empty());
    type(uplink(), 1, kColRuleMnemonic, "fifth");
    const auto& now = window.editor().devices();
    EXPECT_EQ(mnemonics(now[4].UpLinkRules), (std::vector<std::string>{"fifth"}));
    EXPECT_EQ(mnemonics(now[1].UpLinkRules), (std::vector<std::string>{"up2 edited"}));
}

TEST_F(LoRaWANWindowTest, InsertingAndDeletingDevicesKeepsEveryDeviceWithItsRules) {
    writeTwoDevices();
    window.show();
    GridView* deviceView = window.ASG_LoRaWAN_Device_List;
    clickCell(deviceView, 1, kColName);

    QTest::mouseClick(control(window, "Btn_InsRow"), Qt::LeftButton);
    EXPECT_EQ(cell(devices(), 1, kColName), "");
    EXPECT_TRUE(devices()->grid().cell(1, 1).check.value_or(false));
    EXPECT_EQ(cell(devices(), 2, kColName), "first");
    EXPECT_EQ(cell(devices(), 3, kColName), "second");
    EXPECT_TRUE(shownMnemonics(uplink()).empty()); // row 1 now holds the new, empty device
    EXPECT_TRUE(editable(devices(), 1, kColNetSessKey));
    EXPECT_FALSE(editable(devices(), 2, kColNetSessKey)); // the OTAA device kept its locked keys
    clickCell(deviceView, 2, kColName);
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up1a", "up1b"}));
    clickCell(deviceView, 3, kColName);
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up2"}));

    // Deleting the empty row 1: declined first, then done; the question names the row.
    clickCell(deviceView, 1, kColName);
    boxes->answers = {false};
    QTest::mouseClick(control(window, "Btn_DelRow"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(fillMessage(langText(3346), {1}))});
    EXPECT_EQ(cell(devices(), 2, kColName), "first");
    boxes->answers = {true};
    QTest::mouseClick(control(window, "Btn_DelRow"), Qt::LeftButton);
    EXPECT_EQ(cell(devices(), 1, kColName), "first");
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up1a", "up1b"}));
    EXPECT_EQ(shownMnemonics(downlink()), (std::vector<std::string>{"down1"}));

    // Deleting device 1 moves device 2 and its rules to row 1; the last row is a fresh, enabled one.
    QTest::mouseClick(control(window, "Btn_DelRow"), Qt::LeftButton);
    EXPECT_EQ(cell(devices(), 1, kColName), "second");
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up2"}));
    EXPECT_TRUE(shownMnemonics(downlink()).empty());
    EXPECT_TRUE(devices()->grid().cell(1000, 1).check.value_or(false));
    EXPECT_TRUE(editable(devices(), 1000, kColEui));

    // What OK writes agrees with what the table shows.
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted) << boxes->texts().join('\n').toStdString();
    const LoRaWANLoad saved = readLoRaWANGateway(document(), true);
    EXPECT_EQ(saved.devices[0].DeviceName, "second");
    EXPECT_EQ(mnemonics(saved.devices[0].UpLinkRules), (std::vector<std::string>{"up2"}));
    EXPECT_TRUE(saved.devices[1].DeviceEUI.empty());
}

// Delete Row takes every selected row, devices with their rules or rules, after one question that
// names them, as one step of the history.
TEST_F(LoRaWANWindowTest, DeleteRowTakesEverySelectedRowAfterOneQuestion) {
    writeTwoDevices();
    window.show();
    struct Case {
        LoRaTable table;
        GridView* view;
        int question;
    };
    const Case cases[] = {{LoRaTable::Devices, window.ASG_LoRaWAN_Device_List, 5977},
                          {LoRaTable::Uplink, window.ACG_LoRaWAN_Uplink, 5978}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.table));
        const DeviceList before = window.currentDevices();
        clickCell(c.view, 1, kColEui);
        GridModel* model = c.view->gridModel();
        c.view->selectionModel()->select(QItemSelection(model->cellIndex(1, 2), model->cellIndex(2, 3)),
                                         QItemSelectionModel::ClearAndSelect);
        boxes->clear();
        boxes->answers = {true};
        QTest::mouseClick(control(window, "Btn_DelRow"), Qt::LeftButton);
        EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(langText(c.question) + "1, 2")});
        const DeviceList& after = window.currentDevices();
        if (c.table == LoRaTable::Devices) {
            EXPECT_EQ(after[0], TDeviceLoRa{}); // both devices gone with their rules
            EXPECT_EQ(after[1], TDeviceLoRa{});
            EXPECT_TRUE(shownMnemonics(uplink()).empty());
        } else {
            EXPECT_TRUE(after[0].UpLinkRules.empty());
            EXPECT_EQ(after[1], before[1]);
        }
        window.undoAction()->trigger(); // one step brings every row back
        EXPECT_EQ(window.currentDevices(), before);
        EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up1a", "up1b"}));
    }
}

// The Delete key and one pasted cell act on the selected rule cells as one step each, and undoing
// them later, with another device current, brings back the device they were made on.
TEST_F(LoRaWANWindowTest, DeleteKeyAndOneCellPasteActOnTheSelectedRulesOfTheirDevice) {
    writeTwoDevices();
    window.show();
    GridView* up = window.ACG_LoRaWAN_Uplink;
    const auto selectMnemonics = [&] {
        clickCell(up, 1, kColRuleMnemonic);
        up->selectionModel()->select(QItemSelection(uplink()->cellIndex(1, kColRuleMnemonic),
                                                    uplink()->cellIndex(2, kColRuleMnemonic)),
                                     QItemSelectionModel::ClearAndSelect);
    };
    selectMnemonics();
    QTest::keyClick(up, Qt::Key_Delete);
    EXPECT_TRUE(shownMnemonics(uplink()).empty());
    selectMnemonics();
    ASSERT_TRUE(up->pasteText("same"));
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"same", "same"}));
    EXPECT_EQ(window.history().count(), 2U);

    clickCell(window.ASG_LoRaWAN_Device_List, 2, kColName);
    window.undoAction()->trigger();
    EXPECT_EQ(window.ASG_LoRaWAN_Device_List->currentGridRow(), 1);
    EXPECT_TRUE(shownMnemonics(uplink()).empty());
    window.undoAction()->trigger();
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up1a", "up1b"}));
    EXPECT_EQ(mnemonics(window.currentDevices()[1].UpLinkRules), std::vector<std::string>{"up2"});
}

// A refused rule of another device: its device becomes current, with the rule's tab and cell.
TEST_F(LoRaWANWindowTest, OkMakesTheRefusedCellCurrent) {
    writeTwoDevices();
    window.show();
    GridView* deviceView = window.ASG_LoRaWAN_Device_List;
    clickCell(deviceView, 2, kColName);
    window.PC_Rules->setCurrentWidget(window.TS_Downlink);
    type(downlink(), 3, kColRulePort, "70000");
    clickCell(deviceView, 1, kColName);
    window.PC_Rules->setCurrentWidget(window.TS_Uplink);

    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(fillMessage(langText(5508), {2, 3}))});
    EXPECT_EQ(deviceView->currentGridRow(), 2);
    EXPECT_EQ(window.PC_Rules->currentWidget(), window.TS_Downlink);
    EXPECT_EQ(window.ACG_LoRaWAN_Downlink->currentGridRow(), 3);
    EXPECT_EQ(window.ACG_LoRaWAN_Downlink->currentGridColumn(), kColRulePort);
    EXPECT_EQ(cell(downlink(), 3, kColRulePort), "70000");

    // A fault in the device table: its cell.
    type(downlink(), 3, kColRulePort, "");
    type(devices(), 1, kColJoinEui, "70B3");
    boxes->clear();
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(fillMessage(langText(5487), {1}))});
    EXPECT_EQ(deviceView->currentGridRow(), 1);
    EXPECT_EQ(deviceView->currentGridColumn(), kColJoinEui);
}

TEST_F(LoRaWANWindowTest, RuleRowButtonsActOnTheRuleTableWithTheFocus) {
    writeTwoDevices();
    window.show();
    GridView* up = window.ACG_LoRaWAN_Uplink;
    clickCell(up, 2, kColRuleMnemonic);
    EXPECT_EQ(window.Last_Grid, LoRaTable::Uplink);

    QTest::mouseClick(control(window, "Btn_InsRow"), Qt::LeftButton);
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up1a", "", "up1b"}));
    EXPECT_EQ(cell(uplink(), 2, 1), "Y");
    EXPECT_EQ(cell(uplink(), 2, 5), "N");
    // The gap stays in the model, so rule 3 is still table row 3.
    EXPECT_EQ(mnemonics(window.editor().devices()[0].UpLinkRules),
              (std::vector<std::string>{"up1a", "", "up1b"}));

    clickCell(up, 1, kColRuleMnemonic);
    boxes->answers = {true};
    QTest::mouseClick(control(window, "Btn_DelRow"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(fillMessage(langText(3347), {1}))});
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"", "up1b"}));
    EXPECT_EQ(mnemonics(window.editor().devices()[0].UpLinkRules), (std::vector<std::string>{"", "up1b"}));

    // Copy row 2 and paste it over row 1 (empty: no question) of the same table.
    boxes->clear();
    clickCell(up, 2, kColRulePort);
    QTest::mouseClick(control(window, "Btn_CopyRow"), Qt::LeftButton);
    EXPECT_TRUE(window.copyFlags.DoCopy_Up);
    clickCell(up, 1, kColRulePort);
    QTest::mouseClick(control(window, "Btn_PasteRow"), Qt::LeftButton);
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(mnemonics(window.editor().devices()[0].UpLinkRules),
              (std::vector<std::string>{"up1b", "up1b"}));

    // The downlink table's delete question is its own.
    window.PC_Rules->setCurrentIndex(1);
    clickCell(window.ACG_LoRaWAN_Downlink, 1, kColRulePort);
    EXPECT_EQ(window.Last_Grid, LoRaTable::Downlink);
    boxes->answers = {false};
    QTest::mouseClick(control(window, "Btn_DelRow"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(fillMessage(langText(3348), {1}))});
    EXPECT_EQ(shownMnemonics(downlink()), (std::vector<std::string>{"down1"}));
}

TEST_F(LoRaWANWindowTest, PasteIsRefusedUnlessTheRowCameFromATableOfTheSameKind) {
    writeTwoDevices();
    window.show();
    GridView* deviceView = window.ASG_LoRaWAN_Device_List;

    struct Case {
        const char* name;
        GridView* from; // nullptr: nothing copied in this showing
        GridView* to;
    };
    const Case cases[] = {
        {"nothing copied", nullptr, window.ACG_LoRaWAN_Uplink},
        {"device row into the uplink table", deviceView, window.ACG_LoRaWAN_Uplink},
        {"device row into the downlink table", deviceView, window.ACG_LoRaWAN_Downlink},
        {"uplink row into the downlink table", window.ACG_LoRaWAN_Uplink, window.ACG_LoRaWAN_Downlink},
        {"downlink row into the device table", window.ACG_LoRaWAN_Downlink, deviceView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        window.copyFlags.reset();
        if (c.from != nullptr) {
            window.PC_Rules->setCurrentWidget(c.from == window.ACG_LoRaWAN_Downlink ? window.TS_Downlink
                                                                                    : window.TS_Uplink);
            clickCell(c.from, 1, 2);
            QTest::mouseClick(control(window, "Btn_CopyRow"), Qt::LeftButton);
        }
        window.PC_Rules->setCurrentWidget(c.to == window.ACG_LoRaWAN_Downlink ? window.TS_Downlink
                                                                              : window.TS_Uplink);
        clickCell(c.to, 4, 2);
        const Grid before = c.to->gridModel()->grid();
        QTest::mouseClick(control(window, "Btn_PasteRow"), Qt::LeftButton);
        EXPECT_EQ(boxes->texts("error"), QStringList{text(1502)});
        EXPECT_TRUE(c.to->gridModel()->grid() == before);
    }

    // A rule-shaped clipboard with the device copy flag set: 1501.
    boxes->clear();
    clickCell(deviceView, 4, kColEui);
    window.copyFlags.copied(LoRaTable::Devices);
    rowClipboard().Copy_Row_Values.assign(10, "1");
    QTest::mouseClick(control(window, "Btn_PasteRow"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("error"), QStringList{text(1501)});
}

TEST_F(LoRaWANWindowTest, DeviceRowCopyAndPasteCarriesTheCheckBoxAndAsksBeforeOverwriting) {
    DeviceList list;
    list[0] = device("0000000000000001", "first");
    list[0].Enable = false;
    list[0].UpLinkRules = {rule("1", "up1")};
    list[1] = device("0000000000000002", "second");
    ASSERT_TRUE(writeLoRaWANGateway(document(), list, true));
    window.show();
    GridView* deviceView = window.ASG_LoRaWAN_Device_List;

    clickCell(deviceView, 1, kColEui);
    QTest::mouseClick(control(window, "Btn_CopyRow"), Qt::LeftButton);
    EXPECT_TRUE(window.copyFlags.DoCopy_Dev);
    EXPECT_EQ(rowClipboard().Copy_Row_Values.size(), 13u);

    clickCell(deviceView, 2, kColEui);
    boxes->answers = {false};
    QTest::mouseClick(control(window, "Btn_PasteRow"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("ask"), QStringList{text(1500)});
    EXPECT_EQ(cell(devices(), 2, kColName), "second");

    boxes->answers = {true};
    QTest::mouseClick(control(window, "Btn_PasteRow"), Qt::LeftButton);
    EXPECT_EQ(cell(devices(), 2, kColName), "first");
    EXPECT_FALSE(devices()->grid().cell(2, 1).check.value_or(true));
    const TDeviceLoRa& pasted = window.editor().devices()[1];
    EXPECT_EQ(pasted.DeviceName, "first");
    EXPECT_FALSE(pasted.Enable);
    EXPECT_TRUE(pasted.UpLinkRules.empty()); // a row copy carries the fields, not the rules
}

TEST_F(LoRaWANWindowTest, OkRefusesInvalidDataAndWritesValidData) {
    window.show();
    type(devices(), 1, kColEui, "0000000000000001");
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(fillMessage(langText(5487), {1}))});
    EXPECT_FALSE(std::filesystem::exists(document()));
    EXPECT_TRUE(window.isVisible());

    boxes->clear();
    const TDeviceLoRa valid = device("0000000000000001", "one");
    const auto cells = deviceRowCells(valid);
    typeDevice(1, cells);
    type(uplink(), 1, kColRulePort, "70000");
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(fillMessage(langText(5498), {1, 1}))});

    // A rule still open in its editor when OK is pressed is checked and written.
    boxes->clear();
    window.ACG_LoRaWAN_Uplink->setCurrentCell(1, kColRulePort);
    window.ACG_LoRaWAN_Uplink->edit(uplink()->cellIndex(1, kColRulePort));
    auto* lineEdit = qobject_cast<QLineEdit*>(
        qobject_cast<GridDelegate*>(window.ACG_LoRaWAN_Uplink->itemDelegate())->lastEditor());
    ASSERT_NE(lineEdit, nullptr);
    lineEdit->setText("7");
    type(uplink(), 1, 7, "0");
    type(uplink(), 1, 8, "1");
    type(uplink(), 1, 9, "0");
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    const LoRaWANLoad saved = readLoRaWANGateway(document(), true);
    ASSERT_TRUE(saved.complete());
    EXPECT_EQ(saved.devices[0].DeviceName, "one");
    ASSERT_EQ(saved.devices[0].UpLinkRules.size(), 1u);
    EXPECT_EQ(saved.devices[0].UpLinkRules[0].Port, "7");
}

TEST_F(LoRaWANWindowTest, CancelLeavesTheDocumentAndTheNextShowingReadsItAgain) {
    writeTwoDevices();
    const std::string before = readFile(document());
    window.show();
    type(devices(), 1, kColName, "renamed");
    type(uplink(), 1, kColRuleMnemonic, "changed");
    clickCell(window.ASG_LoRaWAN_Device_List, 1, kColEui);
    QTest::mouseClick(control(window, "Btn_CopyRow"), Qt::LeftButton);
    QTest::mouseClick(control(window, "Btn_Cancel"), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(readFile(document()), before);

    window.show();
    EXPECT_EQ(cell(devices(), 1, kColName), "first");
    EXPECT_EQ(shownMnemonics(uplink()), (std::vector<std::string>{"up1a", "up1b"}));
    EXPECT_FALSE(window.copyFlags.DoCopy_Dev);
}

TEST_F(LoRaWANWindowTest, ADocumentNotReadCompletelyIsReplacedOnlyAfterTheQuestion) {
    writeFile(document(), "<LoRaWAN_Gateway><LoRaWAN_Devices_List>"
                          "<LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"0000000000000001\"");
    const std::string broken = readFile(document());
    window.show();
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().startsWith(text(3350)));
    EXPECT_TRUE(window.isVisible());

    boxes->clear();
    const auto cells = deviceRowCells(device("0000000000000001", "one"));
    typeDevice(1, cells);
    boxes->answers = {false};
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("ask"), QStringList{text(3349)});
    EXPECT_EQ(readFile(document()), broken);
    EXPECT_TRUE(window.isVisible());

    boxes->answers = {true};
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(readFile(lorawanBackupPath(document())), broken);
    EXPECT_EQ(readLoRaWANGateway(document(), true).devices[0].DeviceName, "one");
}

TEST_F(LoRaWANWindowTest, AFailedWriteIsReportedAndTheWindowStaysOpen) {
    writeTwoDevices();
    const std::string before = readFile(document());
    window.show();
    type(devices(), 1, kColName, "renamed");
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().startsWith(text(3358)));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(readFile(document()), before);

    setAtomicWriteHook(nullptr);
    boxes->clear();
    QTest::mouseClick(control(window, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(readLoRaWANGateway(document(), true).devices[0].DeviceName, "renamed");
}
