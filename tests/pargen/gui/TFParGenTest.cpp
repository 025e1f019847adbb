// The "Set Communication" window driven offscreen: loading, typing, layout, OK and Cancel.
#include "common/SharedState.h"
#include "gui/CollapsiblePanelGroup.h"
#include "lang/StringTable.h"
#include "pargen/ParGenDocument.h"
#include "pargen/ui/CommunicationWindow.h"
#include "support/CommunicationDriver.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace fabricor {
namespace {

using F = ParGenField;
using test::readFile;
using test::writeFile;

class ParGenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Strings();
        // Every text of the window distinct, so a message from the wrong entry shows.
        for (int i = 400; i < 1500; ++i) {
            // find_first_not_of(' ') gives npos for an empty entry as well as an all-space one, so
            // each blank entry from 400 to 1499 becomes "#" and its number; for example a blank
            // entry 1143 reads "#1143", and text(1143) then matches a dialog only if that very
            // entry was shown.
            if (Lang_Strings[i].find_first_not_of(' ') == std::string::npos) {
                Lang_Strings.set(i, "#" + std::to_string(i));
            }
        }
        // Shared state is reset before the path is set, so nothing from an earlier test leaks in;
        // File_ParGen points into this test's own temp folder, where no document exists until a
        // test writes one.
        resetShared();
        shared().File_ParGen = m_dir / "ParGen.xml";
        m_window = std::make_unique<CommunicationWindow>();
        // The spies are attached right after the window is built, so accepted and rejected counts
        // start at zero and every OK or Cancel outcome of the test is counted.
        m_accepted = std::make_unique<QSignalSpy>(m_window.get(), &QDialog::accepted);
        m_rejected = std::make_unique<QSignalSpy>(m_window.get(), &QDialog::rejected);
    }
    // The spies go before the window they watch, and the shared state is reset last, so the next
    // test starts from a fresh window, no path and no remembered layout.
    void TearDown() override {
        m_rejected.reset();
        m_accepted.reset();
        m_window.reset();
        resetShared();
    }

    // Only right while File_ParGen still holds the SetUp value; the failed-write test points the
    // window elsewhere and does not use it.
    std::filesystem::path docPath() const { return m_dir / "ParGen.xml"; }
    // Wraps the given elements in the Par_Gen root, so a test states only the elements it cares
    // about.
    void writeDoc(const std::string& children) {
        writeFile(docPath(), "<Par_Gen>" + children + "</Par_Gen>");
    }
    CommunicationWindow& w() { return *m_window; }
    // Reads the current table, so after SetUp an entry that was blank compares as its "#" text.
    QString text(int index) const { return QString::fromStdString(Lang_Strings[index]); }

    // Shows the window for real (focus, visibility) and loads it.
    void showActive() {
        // The fields are loaded before the window appears, and the assert waits for real
        // activation because the focus tests read QApplication::focusWidget.
        w().onShow();
        w().show();
        w().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    }
    // Types into whichever control has the focus, one key at a time.
    static void typeToFocus(const QString& keys) {
        for (const QChar c : keys) {
            // Focus is looked up again for every key because a typed dot can move it on to the
            // next octet.
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, c.toLatin1());
        }
    }
    // Each call wraps the same window, so controls are always found in its current state.
    test::CommunicationDriver d() { return test::CommunicationDriver(*m_window); }

    test::TempDir m_dir;
    test::ScopedDialogs m_dialogs;
    std::unique_ptr<CommunicationWindow> m_window;
    std::unique_ptr<QSignalSpy> m_accepted;
    std::unique_ptr<QSignalSpy> m_rejected;
};

// No document exists yet, which stands for a new project.
TEST_F(ParGenWindow, NewProjectShowsDefaultsAndOkWritesTheWholeDocument) {
    w().onShow();
    EXPECT_EQ(d().edit("E_KNX_IDDevice")->text(), "1.1.200");
    EXPECT_EQ(d().pick("CB_KNX_Type")->currentText(), "KNX TP");
    // The KNX type list shows its value but cannot be changed.
    EXPECT_FALSE(d().pick("CB_KNX_Type")->isEnabled());
    EXPECT_EQ(d().octets("E_Ethernet_IP"), QStringList({"192", "168", "2", "205"}));
    EXPECT_EQ(d().octets("E_Ethernet_SM"), QStringList({"255", "255", "255", "0"}));
    EXPECT_EQ(d().octets("E_EthConn_Pri_DNS_IP"), QStringList({"8", "8", "8", "8"}));
    EXPECT_EQ(d().octets("E_EthConn_Sec_DNS_IP"), QStringList({"8", "8", "8", "8"}));
    EXPECT_EQ(d().pick("CB_LoRaWAN_RF_Band")->currentText(), "EU868");
    EXPECT_EQ(d().pick("CB_LoRaWAN_Network_Type")->currentText(), "Private");
    EXPECT_EQ(d().edit("E_LoRaWAN_Diag_Pos")->text(), "0");
    EXPECT_EQ(d().pick("CB_LoRaWAN_RX2_Datarate")->currentText(), "SF12BW125");
    EXPECT_FALSE(d().check("CB_EthConn_Enable_DNS")->isChecked());

    // With nothing changed, OK shows no dialog, accepts once and writes exactly the bytes of the
    // defaults fixture.
    d().click("Btn_OK");
    EXPECT_EQ(m_accepted->count(), 1);
    EXPECT_TRUE(m_dialogs->shown().empty());
    EXPECT_EQ(readFile(docPath()), readFile(test::fixture("pargen/defaults.xml")));

    // Reopening shows the same values and writes the same bytes again.
    w().onShow();
    // After reopening the written file the record equals a default-built record, so the written
    // defaults and the record's defaults agree.
    EXPECT_EQ(w().editor().record(), ParGenRecord());
    d().click("Btn_OK");
    EXPECT_EQ(readFile(docPath()), readFile(test::fixture("pargen/defaults.xml")));
}

TEST_F(ParGenWindow, EditedValuesAreWrittenAndValuesTheWindowDoesNotShowAreKept) {
    const std::string longName(40, 'n'); // longer than the edit takes
    writeDoc("<Eth_Conn_Device_Name>" + longName +
             "</Eth_Conn_Device_Name>"
             "<LoRaWAN_Mode>End Node</LoRaWAN_Mode><LoRaWAN_Join_EUI>abc</LoRaWAN_Join_EUI>"
             "<LoRaWAN_Server_Port_Up>x</LoRaWAN_Server_Port_Up>"
             "<LoRaWAN_Application_Key>00112233445566778899aabbccddeeff0011</LoRaWAN_Application_Key>"
             "<WiFi_SSID> my net </WiFi_SSID><WiFi_PWD>secret</WiFi_PWD><WiFi_Channel>0</WiFi_Channel>"
             "<WiFi_Lease_Time>77</WiFi_Lease_Time><WiFi_Secure_Type>2</WiFi_Secure_Type>");
    // The stored End Node mode is shown as Gateway as soon as the document is loaded.
    w().onShow();
    EXPECT_EQ(d().pick("CB_LoRaWAN_Mode")->currentText(), "Gateway");
    d().type("E_KNX_IDDevice", "2.3.4");
    d().type("E_Ethernet_IP4", "77");
    d().click("Btn_OK");
    // On failure the joined dialog texts show why OK was refused.
    ASSERT_EQ(m_accepted->count(), 1) << m_dialogs->texts().join("|").toStdString();

    const auto back = readParGenDocument(docPath());
    ASSERT_TRUE(back.complete());
    EXPECT_EQ(back.data[F::KnxIdDev], "2.3.4");
    EXPECT_EQ(back.data[F::EthernetIp1 + 3], "77");
    // The 40-character name survives OK whole, although the edit would not take that much typing.
    EXPECT_EQ(back.data[F::EthConnDeviceName], longName);
    EXPECT_EQ(back.data[F::LoRaWanMode], "Gateway");
    EXPECT_EQ(back.data[F::JoinEui], "ABC"); // hex fields are saved upper-case, as shown
    // A port that is not a number neither blocks OK nor is altered.
    EXPECT_EQ(back.data[F::ServerPortUp], "x");
    EXPECT_EQ(back.data[F::ApplicationKey], "00112233445566778899AABBCCDDEEFF0011"); // whole, upper-case
    // The WiFi values have no controls in this window and are written back exactly as read, spaces
    // included.
    EXPECT_EQ(back.data[F::WifiSsid], " my net ");
    EXPECT_EQ(back.data[F::WifiPwd], "secret");
    EXPECT_EQ(back.data[F::WifiChannel], "0");
    EXPECT_EQ(back.data[F::WifiLeaseTime], "77");
    EXPECT_EQ(back.data[F::WifiSecureType], "2");
}

TEST_F(ParGenWindow, DotMovesThroughTheOctetChain) {
    showActive();
    QLineEdit* first = d().edit("E_Ethernet_IP1");
    first->setFocus(Qt::TabFocusReason);
    // Selecting all lets the first typed digit replace the default "192".
    first->selectAll();
    typeToFocus("192.168.1.10");
    EXPECT_EQ(d().octets("E_Ethernet_IP"), QStringList({"192", "168", "1", "10"}));
    EXPECT_EQ(QApplication::focusWidget(), d().edit("E_Ethernet_IP4"));

    // From the last address octet on to the mask, and the chain ends at the last gateway octet.
    typeToFocus(".0");
    EXPECT_EQ(d().edit("E_Ethernet_SM1")->text(), "0");
    d().edit("E_Ethernet_GAT4")->setFocus(Qt::TabFocusReason);
    // GAT4 ends the chain: its dot is dropped and focus stays, so the text is just "9".
    typeToFocus("9.");
    EXPECT_EQ(d().edit("E_Ethernet_GAT4")->text(), "9");
    EXPECT_EQ(QApplication::focusWidget(), d().edit("E_Ethernet_GAT4"));

    // The DNS chain runs from the primary to the secondary address.
    d().edit("E_EthConn_Pri_DNS_IP4")->setFocus(Qt::TabFocusReason);
    // "4" goes into the primary's fourth octet, the dot jumps to the secondary's first, and "1"
    // lands there.
    typeToFocus("4.1");
    EXPECT_EQ(d().edit("E_EthConn_Pri_DNS_IP4")->text(), "4");
    EXPECT_EQ(d().edit("E_EthConn_Sec_DNS_IP1")->text(), "1");
    EXPECT_TRUE(w().isModified());
}

TEST_F(ParGenWindow, Us915ShowsTheSubBandRowAndItsLists) {
    w().onShow();
    EXPECT_TRUE(d().pick("CB_LoRaWAN_FreqSubBand")->isHidden());
    // The LoRaWAN panel is 151 high without the sub-band row; with it the panel is 179, one row of
    // 28 more, and the KNX panel below moves down by the same 28.
    EXPECT_EQ(d().panel("CP_LoRaWAN")->expandedHeight(), 151);
    const int knxTop = d().panel("CP_KNX")->y();

    d().choose("CB_LoRaWAN_RF_Band", "US915");
    EXPECT_FALSE(d().pick("CB_LoRaWAN_FreqSubBand")->isHidden());
    EXPECT_EQ(d().pick("CB_LoRaWAN_FreqSubBand")->y(), 121);
    EXPECT_EQ(d().panel("CP_LoRaWAN")->expandedHeight(), 179);
    EXPECT_EQ(d().panel("CP_KNX")->y(), knxTop + 28);
    // Choosing US915 swaps in that band's six second-window rates and restarts both rate fields at
    // the band's first entries; the data-rate text is compared byte for byte, spacing included.
    EXPECT_EQ(d().pick("CB_LoRaWAN_RX2_Datarate")->count(), 6);
    EXPECT_EQ(d().pick("CB_LoRaWAN_RX2_Datarate")->currentText(), "SF12BW500");
    EXPECT_EQ(w().editor().record()[F::DataRate], "0  -\tLoRa: SF10/125kHz 980 [bit/s]");

    // Back to EU868 hides the row again, restarts the second-window rate at SF12BW125 and restores
    // the height of 151.
    d().choose("CB_LoRaWAN_RF_Band", "EU868");
    EXPECT_TRUE(d().pick("CB_LoRaWAN_FreqSubBand")->isHidden());
    EXPECT_EQ(d().pick("CB_LoRaWAN_RX2_Datarate")->currentText(), "SF12BW125");
    EXPECT_EQ(d().panel("CP_LoRaWAN")->expandedHeight(), 151);

    // Bands without an end-node data-rate list write that value empty.
    d().choose("CB_LoRaWAN_RF_Band", "KR920");
    d().click("Btn_OK");
    ASSERT_EQ(m_accepted->count(), 1);
    const auto back = readParGenDocument(docPath());
    EXPECT_EQ(back.data[F::RfBand], "KR920");
    EXPECT_EQ(back.data[F::DataRate], "");
    EXPECT_EQ(back.data[F::Rx2DataRate], "SF12BW125");
}

TEST_F(ParGenWindow, StoredDataRateTextsFollowTheStoredBand) {
    // The rate element comes before the band element in the document, yet the US915 rate is found,
    // so the lists follow the stored band rather than the order of elements; loading alone leaves
    // the window unmodified.
    writeDoc("<LoRaWAN_RX2_Datarate>SF9BW500</LoRaWAN_RX2_Datarate><LoRaWAN_RF_Band>US915</LoRaWAN_RF_Band>"
             "<LoRaWAN_Frequency_Sub_Band>5</LoRaWAN_Frequency_Sub_Band>");
    w().onShow();
    EXPECT_EQ(d().pick("CB_LoRaWAN_RX2_Datarate")->currentText(), "SF9BW500");
    EXPECT_EQ(d().pick("CB_LoRaWAN_FreqSubBand")->currentText(), "5");
    EXPECT_FALSE(d().pick("CB_LoRaWAN_FreqSubBand")->isHidden());
    EXPECT_FALSE(w().isModified());
}

TEST_F(ParGenWindow, DhcpGreysTheEthernetAddressButKeepsAndChecksIt) {
    // 999 is no valid octet; it is loaded as stored so that OK's check can meet it.
    writeDoc("<Ethernet_IP2>999</Ethernet_IP2>");
    w().onShow();
    d().click("CB_EthConn_En_DHCP_Cable");
    // The gateway check box plus four octets each of address, mask and gateway make the thirteen
    // controls greyed by DHCP.
    std::vector<QWidget*> thirteen = {d().check("CB_Ethernet_En_GAT")};
    for (const char* group : {"E_Ethernet_IP", "E_Ethernet_SM", "E_Ethernet_GAT"}) {
        for (int i = 1; i <= 4; ++i) {
            thirteen.push_back(d().edit(group + QString::number(i)));
        }
    }
    for (QWidget* control : thirteen) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_EQ(d().edit("E_Ethernet_IP2")->text(), "999");
    d().click("Btn_OK");
    // Greyed or not, the stored address is still checked on OK and refused with entry 1143.
    EXPECT_EQ(m_dialogs->texts("error"), QStringList({text(1143)}));
    EXPECT_EQ(m_accepted->count(), 0);

    // Clicking DHCP off again enables all thirteen.
    d().click("CB_EthConn_En_DHCP_Cable");
    for (QWidget* control : thirteen) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
}

TEST_F(ParGenWindow, WifiDhcpIsAlwaysDisabledAndKeepsItsStoredState) {
    writeDoc("<Eth_Conn_DHCP_WiFi>1</Eth_Conn_DHCP_WiFi>");
    w().onShow();
    EXPECT_TRUE(d().check("CB_EthConn_En_DHCP_WiFi")->isChecked());
    // The WiFi DHCP box is never enabled, yet its stored 1 is shown and written back by OK.
    EXPECT_FALSE(d().check("CB_EthConn_En_DHCP_WiFi")->isEnabled());
    d().click("Btn_OK");
    EXPECT_EQ(readParGenDocument(docPath()).data[F::EthConnDhcpWifi], "1");
}

TEST_F(ParGenWindow, InvalidValuesAreRefusedWithTheFirstMessageAndNothingIsWritten) {
    struct Case {
        const char* document;
        int message;
    };
    // The first case holds both a missing DNS octet with DNS on and a bad address octet; its
    // expected 1053 rather than 1142 pins the order in which OK checks them.
    const Case cases[] = {
        {"<Eth_Conn_Enable_DNS>1</Eth_Conn_Enable_DNS><Eth_Conn_Primary_DNS3></Eth_Conn_Primary_DNS3>"
         "<Ethernet_IP1>300</Ethernet_IP1>",
         1053},
        {"<Ethernet_IP1>300</Ethernet_IP1>", 1142},
        {"<KNX_ID_DEV>0.0.0</KNX_ID_DEV>", 1354},
        {"<LoRaWAN_RF_Band>XX</LoRaWAN_RF_Band>", 1396},
        {"<WiFi_IP1>300</WiFi_IP1>", 1184},
        {"<WiFi_Type>1</WiFi_Type><WiFi_IP2_IP1>300</WiFi_IP2_IP1>", 1217},
    };
    for (const Case& c : cases) {
        writeDoc(c.document);
        const std::string before = readFile(docPath());
        // Dialogs are cleared per case so each case sees only its own messages; the accept count
        // is never cleared and must stay zero throughout.
        m_dialogs->clear();
        w().onShow();
        // OK twice gives the same message twice: a refusal changes nothing that would let a second
        // press through, and the file keeps its bytes.
        for (int attempt = 0; attempt < 2; ++attempt) {
            d().click("Btn_OK");
        }
        EXPECT_EQ(m_dialogs->texts("error"), QStringList({text(c.message), text(c.message)})) << c.document;
        EXPECT_EQ(m_accepted->count(), 0);
        EXPECT_EQ(readFile(docPath()), before);
    }
}

TEST_F(ParGenWindow, DiagnosticMessageShowsTheLimit) {
    w().onShow();
    // 1537 is refused with entry 1408 filled in with the limit 1536, and 1536 itself is accepted,
    // so the limit is inclusive.
    d().type("E_LoRaWAN_Diag_Pos", "1537");
    d().click("Btn_OK");
    EXPECT_EQ(m_dialogs->texts("error"),
              QStringList({QString::fromStdString(fillMessage(Lang_Strings[1408], {1536}))}));
    d().type("E_LoRaWAN_Diag_Pos", "1536");
    d().click("Btn_OK");
    EXPECT_EQ(m_accepted->count(), 1);
}

TEST_F(ParGenWindow, CancelAsksOnlyAfterAChange) {
    w().onShow();
    // Cancel with no change closes at once without asking.
    d().click("Btn_Cancel");
    EXPECT_EQ(m_rejected->count(), 1);
    EXPECT_TRUE(m_dialogs->shown().empty());

    w().onShow();
    d().type("E_Ethernet_IP3", "7");
    // The first Cancel is answered No and the second Yes; the reject count stays at 1 from the
    // first Cancel until the Yes.
    m_dialogs->answers = {false, true};
    d().click("Btn_Cancel");
    EXPECT_EQ(m_dialogs->texts("ask"), QStringList({text(1336)}));
    EXPECT_EQ(m_rejected->count(), 1); // No: still open with the edit
    EXPECT_EQ(d().edit("E_Ethernet_IP3")->text(), "7");
    d().click("Btn_Cancel");
    EXPECT_EQ(m_rejected->count(), 2);
    // Cancel never writes, so the document is still absent.
    EXPECT_FALSE(std::filesystem::exists(docPath()));

    // Nothing typed before a Cancel survives the next opening.
    w().onShow();
    // The field shows its default again, not the "7" typed before the last Cancel.
    EXPECT_EQ(d().edit("E_Ethernet_IP3")->text(), "2");
    EXPECT_FALSE(w().isModified());
}

TEST_F(ParGenWindow, BrokenDocumentIsShownAndReplacedOnlyWhenConfirmed) {
    // The document breaks off inside an element, after the KNX id is complete.
    const std::string broken = "<Par_Gen><KNX_ID_DEV>4.4.4</KNX_ID_DEV><Ethernet_IP1>10";
    writeFile(docPath(), broken);
    w().onShow();
    ASSERT_EQ(m_dialogs->texts("error").size(), 1);
    EXPECT_TRUE(m_dialogs->texts("error")[0].contains("ParGen.xml"));
    // Values read before the break are shown, and the editor keeps the read error for OK.
    EXPECT_EQ(d().edit("E_KNX_IDDevice")->text(), "4.4.4");
    EXPECT_FALSE(w().editor().readError().empty());

    m_dialogs->clear();
    // Answering No to replacing the broken document leaves the window open, the file unchanged and
    // no backup made.
    m_dialogs->answers = {false};
    d().click("Btn_OK");
    EXPECT_EQ(m_dialogs->texts("ask"), QStringList({text(1442)}));
    EXPECT_EQ(m_accepted->count(), 0);
    EXPECT_EQ(readFile(docPath()), broken);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "ParGen.xml.bak"));

    m_dialogs->answers = {true};
    d().click("Btn_OK");
    EXPECT_EQ(m_accepted->count(), 1);
    // Answering Yes keeps the broken bytes in ParGen.xml.bak and writes a complete document
    // holding the id read from it.
    EXPECT_EQ(readFile(m_dir / "ParGen.xml.bak"), broken);
    const auto back = readParGenDocument(docPath());
    ASSERT_TRUE(back.complete());
    EXPECT_EQ(back.data[F::KnxIdDev], "4.4.4");
}

TEST_F(ParGenWindow, FailedWriteShowsTheErrorAndKeepsTheWindowOpen) {
    // The folder does not exist, so writing the document must fail.
    shared().File_ParGen = m_dir / "missing-folder" / "ParGen.xml";
    w().onShow();
    d().click("Btn_OK");
    EXPECT_EQ(m_dialogs->texts("error").size(), 1);
    EXPECT_EQ(m_accepted->count(), 0);
}

TEST_F(ParGenWindow, WidthStaysLockedAndTheStackFillsTheHeight) {
    EXPECT_EQ(w().width(), 460);
    EXPECT_EQ(w().height(), 700);
    w().show();
    w().resize(700, 820);
    QApplication::processEvents();
    // The width stays locked at 460 while the height follows the resize to 820.
    EXPECT_EQ(w().width(), 460);
    EXPECT_EQ(w().height(), 820);
    // The panel group runs from y 69 to 40 above the bottom, so 820 - 69 - 40 = 711 high.
    EXPECT_EQ(d().panels()->geometry(), QRect(0, 69, 460, 820 - 69 - 40));
    // The buttons sit 6 below the top of the bottom strip, at y 786; Cancel starts at 217 + 110 +
    // 6 = 333.
    EXPECT_EQ(d().find<QPushButton>("Btn_OK")->geometry(), QRect(217, 820 - 40 + 6, 110, 28));
    EXPECT_EQ(d().find<QPushButton>("Btn_Cancel")->geometry(), QRect(333, 820 - 40 + 6, 110, 28));
}

TEST_F(ParGenWindow, PanelsStackInOrderAndCloseUpWhenCollapsed) {
    w().onShow();
    w().show();
    QApplication::processEvents();
    // Panels stack without gaps: 0, 206, 206 + 151 = 357 and 357 + 94 = 451.
    EXPECT_EQ(d().panel("CP_Ethernet_Connection")->y(), 0);
    EXPECT_EQ(d().panel("CP_Ethernet_Connection")->expandedHeight(), 206);
    EXPECT_EQ(d().panel("CP_LoRaWAN")->y(), 206);
    EXPECT_EQ(d().panel("CP_KNX")->y(), 206 + 151);
    EXPECT_EQ(d().panel("CP_KNX")->expandedHeight(), 94);
    EXPECT_EQ(d().panel("CP_Ethernet")->y(), 206 + 151 + 94);
    EXPECT_EQ(d().panel("CP_Ethernet")->expandedHeight(), 123);
    d().panel("CP_Ethernet_Connection")->header()->click();
    // A collapsed panel is only its header, 24 high, and the next panel moves up to 24; opening it
    // again restores 206.
    EXPECT_EQ(d().panel("CP_Ethernet_Connection")->height(), 24);
    EXPECT_EQ(d().panel("CP_LoRaWAN")->y(), 24);
    d().panel("CP_Ethernet_Connection")->header()->click();
    EXPECT_EQ(d().panel("CP_LoRaWAN")->y(), 206);
}

TEST_F(ParGenWindow, WheelOverAListScrollsTheGroupInstead) {
    w().onShow();
    w().show();
    // At 300 high the panels no longer fit, so the group has something to scroll, which the assert
    // checks.
    w().resize(460, 300);
    QApplication::processEvents();
    QScrollBar* bar = d().panels()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int before = d().pick("CB_LoRaWAN_Network_Type")->currentIndex();
    // An angle delta of -120 is one notch downwards; the event goes straight to the list, not
    // through the mouse.
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(d().pick("CB_LoRaWAN_Network_Type"), &down);
    const int scrolled = bar->value();
    // The group moves by wheelScrollLines steps of the bar, capped at its maximum, and the list
    // keeps its item.
    EXPECT_EQ(scrolled, std::min(bar->maximum(), QApplication::wheelScrollLines() * bar->singleStep()));
    EXPECT_EQ(d().pick("CB_LoRaWAN_Network_Type")->currentIndex(), before);
    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    // A notch up over an edit scrolls the group back.
    QApplication::sendEvent(d().edit("E_KNX_IDDevice"), &up);
    EXPECT_LT(bar->value(), scrolled);
}

TEST_F(ParGenWindow, SidewaysWheelScrollsNothingAndTabSkipsHeaders) {
    w().onShow();
    w().show();
    w().resize(460, 300);
    QApplication::processEvents();
    QScrollBar* bar = d().panels()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Starting halfway means a move in either direction would show.
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    // A purely sideways delta, with no vertical part.
    QWheelEvent sideways(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QApplication::sendEvent(d().pick("CB_LoRaWAN_Network_Type"), &sideways);
    EXPECT_EQ(bar->value(), before);

    // Headers and the scroll area are never Tab stops.
    EXPECT_EQ(d().panels()->focusPolicy(), Qt::NoFocus);
    // Only tool buttons named "header" are checked.
    for (QToolButton* header : d().panels()->findChildren<QToolButton*>("header")) {
        EXPECT_EQ(header->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(ParGenWindow, UnknownActivationLoadsAsAbpAndLongTextsStayWhole) {
    const std::string longName(40, 'n'); // the edit takes 31 characters when typed
    writeDoc("<LoRaWAN_Activation_Method>Some other method</LoRaWAN_Activation_Method>"
             "<Eth_Conn_Device_Name>" +
             longName + "</Eth_Conn_Device_Name>");
    w().onShow();
    // An activation method the list does not offer loads as ABP, in the control and in the record
    // alike.
    EXPECT_EQ(d().pick("CB_LoRaWAN_Activation_Method")->currentText(), "Activation by Personalization [ABP]");
    EXPECT_EQ(w().editor().record()[ParGenField::ActivationMethod], "Activation by Personalization [ABP]");
    // The 40-character name is shown and held whole, though typing stops at 31.
    EXPECT_EQ(d().edit("E_EthConn_Device_Name")->text().toStdString(), longName);
    EXPECT_EQ(w().editor().record()[ParGenField::EthConnDeviceName], longName);
}

TEST_F(ParGenWindow, HexEditsTakeOnlyHexDigitsInUpperCase) {
    w().onShow();
    // a and f turn upper-case, 1 and the space stay, g, - and Z are dropped, giving "A1 F".
    QTest::keyClicks(d().edit("E_LoRaWAN_Join_EUI"), "a1g-Z f");
    EXPECT_EQ(d().edit("E_LoRaWAN_Join_EUI")->text(), "A1 F");
    // Backspace takes away only the last character.
    QTest::keyClick(d().edit("E_LoRaWAN_Join_EUI"), Qt::Key_Backspace);
    EXPECT_EQ(d().edit("E_LoRaWAN_Join_EUI")->text(), "A1 ");
}

TEST_F(ParGenWindow, TextsAndHeadersFollowTheLanguage) {
    EXPECT_EQ(w().windowTitle(), text(400));
    // The header is the panel's number and a dot before its label.
    EXPECT_EQ(d().panel("CP_LoRaWAN")->headerText(), "2. " + text(1337));
    Lang_Strings.set(400, "Kommunikation");
    Lang_Strings.set(1337, "Funk");
    Lang_Strings.set(402, "<b>Ja</b>");
    Lang_Strings.set(1369, "<i>Band</i> & more");
    // The new texts reach the window only through retranslate.
    w().retranslate();
    EXPECT_EQ(w().windowTitle(), "Kommunikation");
    EXPECT_EQ(d().panel("CP_LoRaWAN")->headerText(), "2. Funk");
    // The button shows the markup as plain text.
    EXPECT_EQ(d().find<QPushButton>("Btn_OK")->text(), "<b>Ja</b>");
    // The tooltip does not carry the raw tag from the label.
    EXPECT_FALSE(d().pick("CB_LoRaWAN_RF_Band")->toolTip().contains("<i>"));
    // Puts the default texts back for what the test does after this.
    Load_Default_Strings();
}

TEST_F(ParGenWindow, UndoAndRedoPutTheChangedFieldsBackIntoTheirControls) {
    w().onShow();
    const ParGenRecord opened = w().editor().record();
    d().type("E_KNX_IDDevice", "2.3.4");       // one step, however many keys
    d().choose("CB_LoRaWAN_RF_Band", "US915"); // the band and both data rates
    d().click("CB_EthConn_Enable_DNS");        // a flag
    d().type("E_EthConn_Pri_DNS_IP1", "9");    // another field, a step of its own
    const ParGenRecord edited = w().editor().record();
    EXPECT_EQ(edited[F::KnxIdDev], "2.3.4");
    EXPECT_EQ(edited[F::Rx2DataRate], "SF12BW500");
    EXPECT_EQ(edited[F::EthConnEnableDns], "1");

    // Each undo takes back one step, latest first.
    QAction* undo = w().undoAction();
    QAction* redo = w().redoAction();
    undo->trigger();
    EXPECT_EQ(d().text("E_EthConn_Pri_DNS_IP1"), "8");
    undo->trigger();
    EXPECT_FALSE(d().checked("CB_EthConn_Enable_DNS"));
    undo->trigger();
    EXPECT_EQ(d().text("CB_LoRaWAN_RF_Band"), "EU868");
    EXPECT_EQ(d().text("CB_LoRaWAN_RX2_Datarate"), "SF12BW125");
    // EU868 has seven second-window rates against US915's six.
    EXPECT_EQ(d().pick("CB_LoRaWAN_RX2_Datarate")->count(), 7); // the band's own list again
    EXPECT_TRUE(d().pick("CB_LoRaWAN_FreqSubBand")->isHidden());
    EXPECT_EQ(d().text("E_KNX_IDDevice"), "2.3.4");
    undo->trigger();
    EXPECT_EQ(d().text("E_KNX_IDDevice"), "1.1.200");
    // After all four undos the record is the opened one and the window counts as unmodified.
    EXPECT_EQ(w().editor().record(), opened);
    EXPECT_FALSE(w().isModified());

    // Four redos replay every step and restore each control.
    for (int i = 0; i < 4; ++i) {
        redo->trigger();
    }
    EXPECT_EQ(w().editor().record(), edited);
    EXPECT_EQ(d().text("E_KNX_IDDevice"), "2.3.4");
    EXPECT_EQ(d().text("CB_LoRaWAN_RX2_Datarate"), "SF12BW500");
    EXPECT_FALSE(d().pick("CB_LoRaWAN_FreqSubBand")->isHidden());
    EXPECT_TRUE(d().checked("CB_EthConn_Enable_DNS"));
    EXPECT_EQ(d().text("E_EthConn_Pri_DNS_IP1"), "9");

    // Everything taken back: OK writes what it writes for an untouched window.
    while (w().isModified()) {
        undo->trigger();
    }
    d().click("Btn_OK");
    ASSERT_EQ(m_accepted->count(), 1);
    EXPECT_EQ(readFile(docPath()), readFile(test::fixture("pargen/defaults.xml")));
}

TEST_F(ParGenWindow, EveryShowingStartsInTheFirstFieldInView) {
    showActive();
    // Each showing starts in the first field in view, whatever had focus before Cancel.
    EXPECT_EQ(QApplication::focusWidget(), d().edit("E_EthConn_Device_Name"));
    d().edit("E_KNX_IDDevice")->setFocus(Qt::TabFocusReason);
    d().click("Btn_Cancel");
    ASSERT_FALSE(w().isVisible());

    showActive();
    EXPECT_EQ(QApplication::focusWidget(), d().edit("E_EthConn_Device_Name"));
    // With the first panel closed up, its fields are out of view: the next panel's first.
    d().panel("CP_Ethernet_Connection")->header()->click();
    d().click("Btn_Cancel");
    showActive();
    EXPECT_EQ(QApplication::focusWidget(), d().pick("CB_LoRaWAN_RF_Band"));
}

TEST_F(ParGenWindow, SizeIsRememberedFromOneShowingToTheNext) {
    w().show();
    // Nothing has been stored yet, so the window shows at the height it was built with.
    EXPECT_EQ(w().height(), 700); // nothing remembered: the size it was made with
    w().resize(460, 520);
    w().hide();
    // Hiding stores the geometry in the shared layouts under this key.
    EXPECT_TRUE(shared().Window_Layouts.contains("FParGen/geometry"));

    // A new window reads the stored geometry when shown, so it opens at 460 by 520.
    CommunicationWindow again; // a later start of the program reads the same settings
    again.show();
    EXPECT_EQ(again.height(), 520);
    EXPECT_EQ(again.width(), 460);
}

} // namespace
} // namespace fabricor
