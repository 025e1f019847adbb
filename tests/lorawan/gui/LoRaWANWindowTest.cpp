// The LoRaWAN window driven offscreen: show sequence and arrangement by mode, the key columns that follow
// the activation method, the RX2 list, rule tables bound to the device they show, row buttons, OK and
// Cancel.
#include "common/AtomicFile.h"
#include "common/SharedState.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "support/EditorSamplesQt.h"
#include "support/LoRaWANDevicesDriver.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <optional>

using namespace fabricor;
using fabricor::test::LoRaWANDevicesDriver;
using fabricor::test::readFile;
using fabricor::test::sampleLoRaDevice;
using fabricor::test::sampleLoRaRule;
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
constexpr LoRaTable Dev = LoRaTable::Devices;
constexpr LoRaTable Up = LoRaTable::Uplink;
constexpr LoRaTable Down = LoRaTable::Downlink;

QString text(int index) {
    return qtext(langText(index));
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
        list[0] = sampleLoRaDevice("0000000000000001", "first");
        list[0].UpLinkRules = {sampleLoRaRule("1", "up1a"), sampleLoRaRule("2", "up1b")};
        list[0].DownLinkRules = {sampleLoRaRule("3", "down1")};
        list[1] = sampleLoRaDevice("0000000000000002", "second", kActMethodAbp);
        list[1].UpLinkRules = {sampleLoRaRule("4", "up2")};
        ASSERT_TRUE(writeLoRaWANDocument(document(), list, true));
    }

    // Types a text into a cell as the user's editor would.
    void type(LoRaTable table, int row, int column, const QString& value) {
        ASSERT_TRUE(ui.type(table, row, column, value));
    }
    // Types the non-empty texts of a device row (an OTAA row's session keys are locked).
    void typeDevice(int row, const std::vector<std::string>& cells) {
        for (int c = 2; c <= 13; ++c) {
            if (const std::string& value = cells[static_cast<std::size_t>(c - 1)]; !value.empty()) {
                type(Dev, row, c, qtext(value));
            }
        }
    }
    static std::vector<std::string> mnemonics(const std::vector<TRuleLoRa>& rules) {
        std::vector<std::string> out;
        for (const auto& r : rules) {
            out.push_back(r.Mnemonic);
        }
        return out;
    }
    DefaultStrings strings;
    TempDir dir;
    ScopedDialogs boxes;
    LoRaWANDevicesWindow window;
    LoRaWANDevicesDriver ui{window};
};

} // namespace

TEST_F(LoRaWANWindowTest, GatewayShowingFillsTablesAndShowsRulesOfRowOne) {
    EXPECT_EQ(window.size(), QSize(1150, 660));
    EXPECT_EQ(window.windowTitle(), text(5400));
    EXPECT_EQ(ui.model(Dev).rowCount(), 1000);
    EXPECT_EQ(ui.model(Dev).columnCount(), 14);
    EXPECT_EQ(ui.model(Up).rowCount(), 1024);
    EXPECT_EQ(ui.model(Down).columnCount(), 11);

    writeTwoDevices();
    window.show();
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_TRUE(window.editor().modeMaster());
    EXPECT_TRUE(ui.devicesShown());
    EXPECT_EQ(ui.pageName(0), "TS_Uplink");
    EXPECT_EQ(ui.tabs()->tabText(0), text(5416));
    EXPECT_EQ(ui.tabs()->tabText(1), text(5417));
    EXPECT_EQ(ui.rowButtonsTable(), Dev);

    EXPECT_EQ(ui.cell(Dev, 1, kColName), "first");
    EXPECT_EQ(ui.cell(Dev, 2, kColName), "second");
    EXPECT_TRUE(ui.checked(3, 1)); // empty rows start enabled
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up1a", "up1b"}));
    EXPECT_EQ(ui.mnemonics(Down), (std::vector<std::string>{"down1"}));
    // Rows without a rule: enabled, check boxes off.
    EXPECT_EQ(ui.cell(Up, 3, 1), "Y");
    EXPECT_EQ(ui.cell(Up, 3, 5), "N");
    EXPECT_EQ(ui.cell(Down, 2, 7), "N");

    // A click on a device's check box goes into its entry at once.
    ASSERT_TRUE(ui.check(Dev, 2, 1, false));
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
        EXPECT_EQ(ui.editable(Dev, c.row, kColNetSessKey), c.netSess);
        EXPECT_EQ(ui.editable(Dev, c.row, kColAppSessKey), c.appSess);
        EXPECT_EQ(ui.editable(Dev, c.row, kColAppKey), c.appKey);
    }
}

TEST_F(LoRaWANWindowTest, ChoosingTheActivationMethodSwitchesTheKeyColumnsAtOnce) {
    window.show();
    QComboBox* combo = ui.openList(4, kColActMethod);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0).toStdString(), kActMethodAbp);

    QSignalSpy repaint(&ui.model(Dev), &QAbstractItemModel::dataChanged);
    combo->setCurrentIndex(1);
    ui.leaveEditor(Dev);
    EXPECT_EQ(ui.cell(Dev, 4, kColActMethod), kActMethodOtaa);
    EXPECT_FALSE(ui.editable(Dev, 4, kColNetSessKey));
    EXPECT_FALSE(ui.editable(Dev, 4, kColAppSessKey));
    EXPECT_TRUE(ui.editable(Dev, 4, kColAppKey));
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
    EXPECT_FALSE(ui.type(Dev, 4, kColNetSessKey, "00"));
    type(Dev, 4, kColActMethod, qtext(std::string(kActMethodAbp)));
    EXPECT_TRUE(ui.editable(Dev, 4, kColNetSessKey));
    EXPECT_FALSE(ui.editable(Dev, 4, kColAppKey));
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
        EXPECT_EQ(ui.model(Dev).column(kColRx2).values, c.expected);
        QComboBox* combo = ui.openList(1, kColRx2);
        ASSERT_NE(combo, nullptr);
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i) {
            offered << combo->itemText(i);
        }
        EXPECT_EQ(offered, c.expected);
        ui.leaveEditor(Dev);
    }
}

TEST_F(LoRaWANWindowTest, EndNodeModeShowsTheNodeRulesUnderTheNodeDirections) {
    writeParGen("end node");
    window.show();
    EXPECT_FALSE(window.editor().modeMaster());
    EXPECT_FALSE(ui.devicesShown());
    // The first tab holds the table the node sends with, titled "Uplink Rules".
    ASSERT_EQ(ui.pageName(0), "TS_Downlink");
    EXPECT_EQ(ui.tabs()->currentIndex(), 0);
    EXPECT_EQ(ui.tabs()->tabText(0), text(5416));
    EXPECT_EQ(ui.tabs()->tabText(1), text(5417));
    QStringList headers;
    for (int c = 5; c <= 8; ++c) {
        headers << ui.model(Down).headerData(c, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headers, (QStringList{"On Change", "On CMD", "On Timer", "Time (ms)"}));
    EXPECT_EQ(window.editor().devices()[0].DeviceEUI, kEndNodePlaceholderEui);

    // A language change keeps the titles in their places.
    Lang_Strings.set(5416, "Salita");
    window.retranslate();
    EXPECT_EQ(ui.tabs()->tabText(0), "Salita");
    EXPECT_EQ(ui.pageName(0), "TS_Downlink");

    // Rules typed into both tables are the node's and are written by OK (identity not checked).
    type(Down, 1, kColRulePort, "10");
    type(Down, 1, 3, "0");
    type(Down, 1, 4, "2");
    type(Down, 1, 9, "100");
    type(Up, 1, kColRulePort, "11");
    type(Up, 1, 7, "0");
    type(Up, 1, 8, "1");
    type(Up, 1, 9, "5");
    EXPECT_EQ(ui.rowButtonsTable(), Down); // the first visible table
    ui.press("Btn_OK");
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    const auto saved = readLoRaWANDocument(document(), false);
    ASSERT_TRUE(saved.complete());
    EXPECT_EQ(saved.data[0].DeviceEUI, kEndNodePlaceholderEui);
    ASSERT_EQ(saved.data[0].DownLinkRules.size(), 1u);
    EXPECT_EQ(saved.data[0].DownLinkRules[0].PosBit, "100");
    ASSERT_EQ(saved.data[0].UpLinkRules.size(), 1u);
    EXPECT_EQ(saved.data[0].UpLinkRules[0].Port, "11");
}

TEST_F(LoRaWANWindowTest, EndNodeShowsOnlyTheFirstDeviceOfADocument) {
    writeTwoDevices();
    writeParGen("END NODE");
    window.show();
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up1a", "up1b"}));
    EXPECT_TRUE(window.editor().devices()[1].UpLinkRules.empty());

    // "ENDNODE" without the blank is gateway mode.
    writeParGen("ENDNODE");
    window.hide();
    window.show();
    EXPECT_TRUE(window.editor().modeMaster());
    EXPECT_TRUE(ui.devicesShown());
    EXPECT_EQ(ui.pageName(0), "TS_Uplink");
}

TEST_F(LoRaWANWindowTest, RuleTablesStayWithTheDeviceTheyShowWhileMovingByKeyboardAndMouse) {
    writeTwoDevices();
    window.show();
    ui.view(Dev)->setFocus();
    ui.setCurrent(Dev, 1, kColName);

    // An edit still open in the rule table when the device changes belongs to the device shown.
    QLineEdit* lineEdit = ui.openLineEdit(Up, 1, kColRuleMnemonic);
    ASSERT_NE(lineEdit, nullptr);
    lineEdit->setText("edited");
    type(Down, 2, kColRulePort, "9");

    ui.key(Dev, Qt::Key_Down);
    ASSERT_EQ(ui.currentRow(Dev), 2);
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up2"}));
    EXPECT_TRUE(ui.mnemonics(Down).empty());
    EXPECT_EQ(ui.cell(Down, 2, kColRulePort), "");
    const auto& model = window.editor().devices();
    EXPECT_EQ(mnemonics(model[0].UpLinkRules), (std::vector<std::string>{"edited", "up1b"}));
    ASSERT_EQ(model[0].DownLinkRules.size(), 2u);
    EXPECT_EQ(model[0].DownLinkRules[1].Port, "9");
    EXPECT_EQ(mnemonics(model[1].UpLinkRules), (std::vector<std::string>{"up2"}));

    // Edits for device 2, then back up with the keyboard and down again with the mouse.
    type(Up, 1, kColRuleMnemonic, "up2 edited");
    ui.key(Dev, Qt::Key_Up);
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"edited", "up1b"}));
    ui.click(Dev, 2, kColEui);
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up2 edited"}));
    EXPECT_EQ(ui.rowButtonsTable(), Dev);

    // A device without rules shows empty tables; rules typed there are its own.
    ui.click(Dev, 5, kColEui);
    EXPECT_TRUE(ui.mnemonics(Up).empty());
    type(Up, 1, kColRuleMnemonic, "fifth");
    const auto& now = window.editor().devices();
    EXPECT_EQ(mnemonics(now[4].UpLinkRules), (std::vector<std::string>{"fifth"}));
    EXPECT_EQ(mnemonics(now[1].UpLinkRules), (std::vector<std::string>{"up2 edited"}));
}

TEST_F(LoRaWANWindowTest, InsertingAndDeletingDevicesKeepsEveryDeviceWithItsRules) {
    writeTwoDevices();
    window.show();
    ui.click(Dev, 1, kColName);

    ui.press("Btn_InsRow");
    EXPECT_EQ(ui.cell(Dev, 1, kColName), "");
    EXPECT_TRUE(ui.checked(1, 1));
    EXPECT_EQ(ui.cell(Dev, 2, kColName), "first");
    EXPECT_EQ(ui.cell(Dev, 3, kColName), "second");
    EXPECT_TRUE(ui.mnemonics(Up).empty()); // row 1 now holds the new, empty device
    EXPECT_TRUE(ui.editable(Dev, 1, kColNetSessKey));
    EXPECT_FALSE(ui.editable(Dev, 2, kColNetSessKey)); // the OTAA device kept its locked keys
    ui.click(Dev, 2, kColName);
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up1a", "up1b"}));
    ui.click(Dev, 3, kColName);
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up2"}));

    // Deleting the empty row 1: declined first, then done; the question names the row.
    ui.click(Dev, 1, kColName);
    boxes->answers = {false};
    ui.press("Btn_DelRow");
    // An empty device: the question still says that a device's rules go with it (none here).
    EXPECT_EQ(boxes->texts("ask"),
              QStringList{qtext(fillMessage(langText(3346), {1}) + "\n" + fillMessage(langText(6072), {0}))});
    EXPECT_EQ(ui.cell(Dev, 2, kColName), "first");
    boxes->answers = {true};
    ui.press("Btn_DelRow");
    EXPECT_EQ(ui.cell(Dev, 1, kColName), "first");
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up1a", "up1b"}));
    EXPECT_EQ(ui.mnemonics(Down), (std::vector<std::string>{"down1"}));

    // Deleting device 1 moves device 2 and its rules to row 1; the last row is a fresh, enabled one.
    ui.press("Btn_DelRow");
    EXPECT_EQ(ui.cell(Dev, 1, kColName), "second");
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up2"}));
    EXPECT_TRUE(ui.mnemonics(Down).empty());
    EXPECT_TRUE(ui.checked(1000, 1));
    EXPECT_TRUE(ui.editable(Dev, 1000, kColEui));

    // What OK writes agrees with what the table shows.
    ui.press("Btn_OK");
    EXPECT_EQ(window.result(), QDialog::Accepted) << boxes->texts().join('\n').toStdString();
    const auto saved = readLoRaWANDocument(document(), true);
    EXPECT_EQ(saved.data[0].DeviceName, "second");
    EXPECT_EQ(mnemonics(saved.data[0].UpLinkRules), (std::vector<std::string>{"up2"}));
    EXPECT_TRUE(saved.data[1].DeviceEUI.empty());
}

// Delete Row takes every selected row, devices with their rules or rules, after one question that
// names them, as one step of the history.
TEST_F(LoRaWANWindowTest, DeleteRowTakesEverySelectedRowAfterOneQuestion) {
    writeTwoDevices();
    window.show();
    struct Case {
        LoRaTable table;
        int question;
        std::string rulesGo; // devices: their rules go with them, 3 of device 1 and 1 of device 2
    };
    const Case cases[] = {{Dev, 5977, "\n" + fillMessage(langText(6073), {4})}, {Up, 5978, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.table));
        const DeviceList before = window.currentDevices();
        ui.click(c.table, 1, kColEui);
        ui.select(c.table, 1, 2, 2, 3);
        boxes->clear();
        boxes->answers = {true};
        ui.press("Btn_DelRow");
        EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(langText(c.question) + "1, 2" + c.rulesGo)});
        const DeviceList& after = window.currentDevices();
        if (c.table == LoRaTable::Devices) {
            EXPECT_EQ(after[0], TDeviceLoRa{}); // both devices gone with their rules
            EXPECT_EQ(after[1], TDeviceLoRa{});
            EXPECT_TRUE(ui.mnemonics(Up).empty());
        } else {
            EXPECT_TRUE(after[0].UpLinkRules.empty());
            EXPECT_EQ(after[1], before[1]);
        }
        ui.undo(); // one step brings every row back
        EXPECT_EQ(window.currentDevices(), before);
        EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up1a", "up1b"}));
    }
}

// The Delete key and one pasted cell act on the selected rule cells as one step each, and undoing
// them later, with another device current, brings back the device they were made on.
TEST_F(LoRaWANWindowTest, DeleteKeyAndOneCellPasteActOnTheSelectedRulesOfTheirDevice) {
    writeTwoDevices();
    window.show();
    const auto selectMnemonics = [&] {
        ui.click(Up, 1, kColRuleMnemonic);
        ui.select(Up, 1, kColRuleMnemonic, 2, kColRuleMnemonic);
    };
    selectMnemonics();
    ui.key(Up, Qt::Key_Delete);
    EXPECT_TRUE(ui.mnemonics(Up).empty());
    selectMnemonics();
    ASSERT_TRUE(ui.paste(Up, "same"));
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"same", "same"}));
    EXPECT_EQ(window.history().count(), 2U);

    ui.click(Dev, 2, kColName);
    ui.undo();
    EXPECT_EQ(ui.currentRow(Dev), 1);
    EXPECT_TRUE(ui.mnemonics(Up).empty());
    ui.undo();
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up1a", "up1b"}));
    EXPECT_EQ(mnemonics(window.currentDevices()[1].UpLinkRules), std::vector<std::string>{"up2"});
}

// A refused rule of another device: its device becomes current, with the rule's tab and cell.
TEST_F(LoRaWANWindowTest, OkMakesTheRefusedCellCurrent) {
    writeTwoDevices();
    window.show();
    ui.click(Dev, 2, kColName);
    ui.showTab(Down);
    type(Down, 3, kColRulePort, "70000");
    ui.click(Dev, 1, kColName);
    ui.showTab(Up);

    ui.press("Btn_OK");
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(fillMessage(langText(5508), {2, 3}))});
    EXPECT_EQ(ui.currentRow(Dev), 2);
    EXPECT_EQ(ui.currentTab(), Down);
    EXPECT_EQ(ui.currentRow(Down), 3);
    EXPECT_EQ(ui.currentColumn(Down), kColRulePort);
    EXPECT_EQ(ui.cell(Down, 3, kColRulePort), "70000");

    // A fault in the device table: its cell.
    type(Down, 3, kColRulePort, "");
    type(Dev, 1, kColJoinEui, "70B3");
    boxes->clear();
    ui.press("Btn_OK");
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(fillMessage(langText(5487), {1}))});
    EXPECT_EQ(ui.currentRow(Dev), 1);
    EXPECT_EQ(ui.currentColumn(Dev), kColJoinEui);
}

TEST_F(LoRaWANWindowTest, RuleRowButtonsActOnTheRuleTableWithTheFocus) {
    writeTwoDevices();
    window.show();
    ui.click(Up, 2, kColRuleMnemonic);
    EXPECT_EQ(ui.rowButtonsTable(), Up);

    ui.press("Btn_InsRow");
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up1a", "", "up1b"}));
    EXPECT_EQ(ui.cell(Up, 2, 1), "Y");
    EXPECT_EQ(ui.cell(Up, 2, 5), "N");
    // The gap stays in the model, so rule 3 is still table row 3.
    EXPECT_EQ(mnemonics(window.editor().devices()[0].UpLinkRules),
              (std::vector<std::string>{"up1a", "", "up1b"}));

    ui.click(Up, 1, kColRuleMnemonic);
    boxes->answers = {true};
    ui.press("Btn_DelRow");
    EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(fillMessage(langText(3347), {1}))});
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"", "up1b"}));
    EXPECT_EQ(mnemonics(window.editor().devices()[0].UpLinkRules), (std::vector<std::string>{"", "up1b"}));

    // Copy row 2 and paste it over row 1 (empty: no question) of the same table.
    boxes->clear();
    ui.click(Up, 2, kColRulePort);
    ui.press("Btn_CopyRow");
    ui.click(Up, 1, kColRulePort);
    ui.press("Btn_PasteRow");
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(mnemonics(window.editor().devices()[0].UpLinkRules),
              (std::vector<std::string>{"up1b", "up1b"}));

    // The downlink table's delete question is its own.
    ui.click(Down, 1, kColRulePort);
    EXPECT_EQ(ui.rowButtonsTable(), Down);
    boxes->answers = {false};
    ui.press("Btn_DelRow");
    EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(fillMessage(langText(3348), {1}))});
    EXPECT_EQ(ui.mnemonics(Down), (std::vector<std::string>{"down1"}));
}

TEST_F(LoRaWANWindowTest, PasteIsRefusedUnlessTheRowCameFromATableOfTheSameKind) {
    writeTwoDevices();
    window.show();

    struct Case {
        const char* name;
        std::optional<LoRaTable> from; // none: nothing copied in this showing
        LoRaTable to;
    };
    const Case cases[] = {
        {"nothing copied", std::nullopt, Up},
        {"device row into the uplink table", Dev, Up},
        {"device row into the downlink table", Dev, Down},
        {"uplink row into the downlink table", Up, Down},
        {"downlink row into the device table", Down, Dev},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        // A new showing forgets which table a row was copied from.
        window.hide();
        window.show();
        if (c.from) {
            ui.click(*c.from, 1, 2);
            ui.press("Btn_CopyRow");
        }
        ui.click(c.to, 4, 2);
        const Grid before = ui.model(c.to).grid();
        ui.press("Btn_PasteRow");
        EXPECT_EQ(boxes->texts("error"), QStringList{text(1502)});
        EXPECT_TRUE(ui.model(c.to).grid() == before);
    }

    // A rule-shaped clipboard after a device row was copied: 1501.
    boxes->clear();
    ui.click(Dev, 1, kColEui);
    ui.press("Btn_CopyRow");
    ui.click(Dev, 4, kColEui);
    rowClipboard().Copy_Row_Values.assign(10, "1");
    ui.press("Btn_PasteRow");
    EXPECT_EQ(boxes->texts("error"), QStringList{text(1501)});
}

TEST_F(LoRaWANWindowTest, DeviceRowCopyAndPasteCarriesTheCheckBoxAndAsksBeforeOverwriting) {
    DeviceList list;
    list[0] = sampleLoRaDevice("0000000000000001", "first");
    list[0].Enable = false;
    list[0].UpLinkRules = {sampleLoRaRule("1", "up1")};
    list[1] = sampleLoRaDevice("0000000000000002", "second");
    ASSERT_TRUE(writeLoRaWANDocument(document(), list, true));
    window.show();

    ui.click(Dev, 1, kColEui);
    ui.press("Btn_CopyRow");
    EXPECT_EQ(rowClipboard().Copy_Row_Values.size(), 13u);

    ui.click(Dev, 2, kColEui);
    boxes->answers = {false};
    ui.press("Btn_PasteRow");
    EXPECT_EQ(boxes->texts("ask"), QStringList{text(1500)});
    EXPECT_EQ(ui.cell(Dev, 2, kColName), "second");

    boxes->answers = {true};
    ui.press("Btn_PasteRow");
    EXPECT_EQ(ui.cell(Dev, 2, kColName), "first");
    EXPECT_FALSE(ui.checked(2, 1));
    const TDeviceLoRa& pasted = window.editor().devices()[1];
    EXPECT_EQ(pasted.DeviceName, "first");
    EXPECT_FALSE(pasted.Enable);
    EXPECT_TRUE(pasted.UpLinkRules.empty()); // a row copy carries the fields, not the rules
}

TEST_F(LoRaWANWindowTest, OkRefusesInvalidDataAndWritesValidData) {
    window.show();
    type(Dev, 1, kColEui, "0000000000000001");
    ui.press("Btn_OK");
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(fillMessage(langText(5487), {1}))});
    EXPECT_FALSE(std::filesystem::exists(document()));
    EXPECT_TRUE(window.isVisible());

    boxes->clear();
    const TDeviceLoRa valid = sampleLoRaDevice("0000000000000001", "one");
    const auto cells = deviceRowCells(valid);
    typeDevice(1, cells);
    type(Up, 1, kColRulePort, "70000");
    ui.press("Btn_OK");
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(fillMessage(langText(5498), {1, 1}))});

    // A rule still open in its editor when OK is pressed is checked and written.
    boxes->clear();
    QLineEdit* lineEdit = ui.openLineEdit(Up, 1, kColRulePort);
    ASSERT_NE(lineEdit, nullptr);
    lineEdit->setText("7");
    type(Up, 1, 7, "0");
    type(Up, 1, 8, "1");
    type(Up, 1, 9, "0");
    ui.press("Btn_OK");
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join('\n').toStdString();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    const auto saved = readLoRaWANDocument(document(), true);
    ASSERT_TRUE(saved.complete());
    EXPECT_EQ(saved.data[0].DeviceName, "one");
    ASSERT_EQ(saved.data[0].UpLinkRules.size(), 1u);
    EXPECT_EQ(saved.data[0].UpLinkRules[0].Port, "7");
}

TEST_F(LoRaWANWindowTest, CancelLeavesTheDocumentAndTheNextShowingReadsItAgain) {
    writeTwoDevices();
    const std::string before = readFile(document());
    window.show();
    type(Dev, 1, kColName, "renamed");
    type(Up, 1, kColRuleMnemonic, "changed");
    ui.click(Dev, 1, kColEui);
    ui.press("Btn_CopyRow");
    ui.press("Btn_Cancel");
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(readFile(document()), before);

    window.show();
    EXPECT_EQ(ui.cell(Dev, 1, kColName), "first");
    EXPECT_EQ(ui.mnemonics(Up), (std::vector<std::string>{"up1a", "up1b"}));
    // The copied row is forgotten with the showing: Paste Row has nothing to paste.
    boxes->clear();
    ui.click(Dev, 3, kColEui);
    ui.press("Btn_PasteRow");
    EXPECT_EQ(boxes->texts("error"), QStringList{text(1502)});
    EXPECT_EQ(ui.cell(Dev, 3, kColName), "");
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
    const auto cells = deviceRowCells(sampleLoRaDevice("0000000000000001", "one"));
    typeDevice(1, cells);
    boxes->answers = {false};
    ui.press("Btn_OK");
    EXPECT_EQ(boxes->texts("ask"), QStringList{text(3349)});
    EXPECT_EQ(readFile(document()), broken);
    EXPECT_TRUE(window.isVisible());

    boxes->answers = {true};
    ui.press("Btn_OK");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(readFile(lorawanBackupPath(document())), broken);
    EXPECT_EQ(readLoRaWANDocument(document(), true).data[0].DeviceName, "one");
}

TEST_F(LoRaWANWindowTest, AFailedWriteIsReportedAndTheWindowStaysOpen) {
    writeTwoDevices();
    const std::string before = readFile(document());
    window.show();
    type(Dev, 1, kColName, "renamed");
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    ui.press("Btn_OK");
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().startsWith(text(3358)));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(readFile(document()), before);

    setAtomicWriteHook(nullptr);
    boxes->clear();
    ui.press("Btn_OK");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(readLoRaWANDocument(document(), true).data[0].DeviceName, "renamed");
}
