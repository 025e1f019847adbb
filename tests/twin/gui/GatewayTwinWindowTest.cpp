// The "Gateway Twin" window offscreen, driven through its controls: the worked example of the
// twin's documentation played on the demo project (log, lit bytes, telegrams and downlinks as the
// core and the command line give them), the kind recognised from what is pasted, a refused frame,
// Clear, an events file or telegram log loaded on top of a run or fresh, a rule edited and the run
// played again, the run saved, a project that cannot be read, the telegrams sent to a loopback
// KNXnet/IP interface, and the window opened beside the main window and from the Data Array window.
// Live: a stand-in packet forwarder on 127.0.0.1 sends the demo's frames, which join the log as they
// arrive; the live run's figures, "Stop", the addresses refused or remembered, and a flood.
#include "twin/ui/GatewayTwinWindow.h"
#include "app/ui/GatewayTwinLinks.h"
#include "app/ui/MainWindow.h"
#include "common/SharedState.h"
#include "gui/WindowLayout.h"
#include "lang/StringTable.h"
#include "support/MainWindowStartQt.h"
#include "support/RunCli.h"
#include "support/ScriptedDialogsQt.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"
#include "twin/GatewayTwin.h"
#include "twin/StandInForwarder.h"
#include "twin/TelegramLog.h"
#include "twin/TwinSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace fabricor::test {
namespace {

namespace fs = std::filesystem;

// The worked example: device 1 of the demo joins, sends its first frame, and a write to 4/1/1
// fills the valve set point that device 5's downlink rule sends.
const char* const kJoin = "00000000d07ed5b370011000d07ed5b370341220a3f801";
const char* const kUplink = "QAEQCyYAAAACNtpQXod4+T0SHQ==";
const char* const kWrite = "4/1/1=20";
// Device 6 (ABP) with its last MIC byte changed.
const char* const kBadMic = "4006100b260000000187f60965ff032e";

enum Kind { Uplink, Join, KnxWrite, KnxResponse };

QString text(int index) {
    return qtext(langText(index));
}

QString text(int index, std::initializer_list<long long> numbers) {
    return qtext(fillMessage(langText(index), numbers));
}

// An entry whose numbers are filled, then its one word.
QString filledText(int index, std::initializer_list<long long> numbers, const QString& word) {
    return qtext(fillWords(fillMessage(langText(index), numbers), {word.toStdString()}));
}

fs::path demo() {
    return sourceRoot() / "examples" / "Demo Plant";
}

// A KNXnet/IP interface on 127.0.0.1 that answers a tunnel as an interface does (CONNECT, ACK,
// L_Data.con, DISCONNECT) and keeps the cEMI frames it was sent; or, silent, answers nothing.
class LoopbackKnxInterface {
public:
    explicit LoopbackKnxInterface(bool answers) : m_answers(answers) {
        std::promise<std::uint16_t> bound;
        auto port = bound.get_future();
        m_thread = std::thread([this, &bound] { serve(bound); });
        m_port = port.get();
    }
    ~LoopbackKnxInterface() {
        m_stop = true;
        m_thread.join();
    }
    std::uint16_t port() const { return m_port; }
    std::vector<twin::Bytes> received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    using Bytes = twin::Bytes;
    static void reply(QUdpSocket& socket, const QHostAddress& to, quint16 port, std::uint16_t service,
                      const Bytes& body) {
        const std::size_t total = 6 + body.size();
        Bytes frame{0x06,
                    0x10,
                    static_cast<std::uint8_t>(service >> 8),
                    static_cast<std::uint8_t>(service),
                    static_cast<std::uint8_t>(total >> 8),
                    static_cast<std::uint8_t>(total)};
        frame.insert(frame.end(), body.begin(), body.end());
        socket.writeDatagram(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()),
                             to, port);
    }
    void serve(std::promise<std::uint16_t>& bound) {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        bound.set_value(socket.localPort());
        std::uint8_t sequence = 0;
        while (!m_stop) {
            if (!socket.waitForReadyRead(20)) {
                continue;
            }
            while (socket.hasPendingDatagrams()) {
                QByteArray datagram(static_cast<int>(socket.pendingDatagramSize()), '\0');
                QHostAddress from;
                quint16 fromPort = 0;
                socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
                if (datagram.size() < 6 || !m_answers) {
                    continue;
                }
                const Bytes in(datagram.begin(), datagram.end());
                const std::uint16_t service = static_cast<std::uint16_t>(in[2] << 8 | in[3]);
                const Bytes body(in.begin() + 6, in.end());
                if (service == 0x0205) { // CONNECT_REQUEST: channel 1, the data endpoint, a tunnel address
                    reply(socket, from, fromPort, 0x0206,
                          {0x01, 0x00, 0x08, 0x01, 0, 0, 0, 0, 0, 0, 0x04, 0x04, 0x11, 0xFF});
                } else if (service == 0x0420 && body.size() > 4 && body[4] == twin::kCemiLDataReq) {
                    {
                        std::lock_guard lock(m_mutex);
                        m_received.emplace_back(body.begin() + 4, body.end());
                    }
                    reply(socket, from, fromPort, 0x0421, {0x04, 0x01, body[2], 0x00});
                    Bytes confirm{0x04, 0x01, sequence++, 0x00};
                    confirm.insert(confirm.end(), body.begin() + 4, body.end());
                    confirm[4] = twin::kCemiLDataCon;
                    reply(socket, from, fromPort, 0x0420, confirm);
                } else if (service == 0x0209) {
                    reply(socket, from, fromPort, 0x020A, {0x01, 0x00});
                }
            }
        }
    }

    bool m_answers;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Bytes> m_received;
};

// Clicks the "Go live..." button and answers its question with the forwarder's address and the
// KNX/IP interface (none: Cancel); returns what the question offered.
std::pair<QString, QString> answerGoLive(QPushButton* button,
                                         const std::optional<std::pair<QString, QString>>& answer) {
    std::pair<QString, QString> offered;
    QTimer::singleShot(0, [&] {
        auto* ask = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->objectName(), "goLiveDialog");
        auto* forwarder = ask->findChild<QLineEdit*>("liveForwarderEdit");
        auto* knx = ask->findChild<QLineEdit*>("liveKnxEdit");
        ASSERT_TRUE(forwarder != nullptr && knx != nullptr);
        offered = {forwarder->text(), knx->text()};
        if (answer) {
            forwarder->setText(answer->first);
            knx->setText(answer->second);
            ask->accept();
        } else {
            ask->reject();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    return offered;
}

// The port a live run listens on, as its status line names it.
std::uint16_t livePortOf(const QString& status) {
    const auto match = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(status);
    EXPECT_TRUE(match.hasMatch()) << status.toStdString();
    return static_cast<std::uint16_t>(match.captured(1).toUInt());
}

class GatewayTwinWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Strings();
        resetShared();
        shared().Data_Dir = data.path();
        openProject(demo());
    }
    void TearDown() override { resetShared(); }

    static void openProject(const fs::path& dir) {
        shared().Project_Dir = dir;
        shared().Project_Name = dir.filename().string();
        Set_Files(shared());
    }

    GatewayTwinWindow& window() {
        if (!m_window) {
            m_window = std::make_unique<GatewayTwinWindow>(nullptr, makeTwinArrayGrid());
            m_window->show();
            QApplication::processEvents();
        }
        return *m_window;
    }
    template <class T> T* child(const char* name) {
        T* found = window().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QTableWidget* log() { return child<QTableWidget>("eventLog"); }
    QString details() { return child<QPlainTextEdit>("eventDetails")->toPlainText(); }
    TwinArrayView* grid() { return child<TwinArrayView>("dataArrayView"); }
    QString cell(int row, int column) {
        const QTableWidgetItem* item = log()->item(row, column);
        return item == nullptr ? QString() : item->text();
    }

    void play(Kind kind, const QString& event) {
        child<QComboBox>("eventKindCombo")->setCurrentIndex(kind);
        child<QLineEdit>("eventEdit")->setText(event);
        QTest::mouseClick(child<QPushButton>("playButton"), Qt::LeftButton);
    }
    void playWorkedExample() {
        play(Join, kJoin);
        play(Uplink, kUplink);
        play(KnxWrite, kWrite);
    }
    void select(int row) { log()->selectRow(row); }
    std::set<int> litBytes() {
        std::set<int> lit;
        for (const auto& [byte, tip] : grid()->lit()) {
            lit.insert(byte);
        }
        return lit;
    }
    static std::set<int> changedBytes(const twin::EventResult& result) {
        std::set<int> changed;
        for (const twin::ArrayChange& c : result.arrayChanges) {
            for (std::size_t i = 0; i < c.after.size(); ++i) {
                changed.insert(c.position + static_cast<int>(i));
            }
        }
        return changed;
    }

    // Clicks "Send to KNX/IP..." and answers the address question with `address` (none: Cancel);
    // returns the address the question offered. Waits until the send has ended.
    QString send(const std::optional<QString>& address, bool asks = true) {
        QString offered;
        QTimer::singleShot(0, [&, asks] {
            if (!asks) {
                return;
            }
            auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(ask->objectName(), "knxInterfaceDialog");
            // Its buttons speak the program's language (entries 103 and 104), not only Qt's.
            const auto* buttons = ask->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), qtext(langText(103)));
            EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), qtext(langText(104)));
            offered = ask->textValue();
            if (address) {
                ask->setTextValue(*address);
                ask->accept();
            } else {
                ask->reject();
            }
        });
        QTest::mouseClick(child<QPushButton>("sendKnxButton"), Qt::LeftButton);
        QTest::qWait(20); // the answer above runs while `offered` lives, also when no question came
        // The send runs beside the window; its waits are bounded (3 s to connect).
        QElapsedTimer waited;
        waited.start();
        while (!child<QPushButton>("closeButton")->isEnabled() && waited.elapsed() < 20000) {
            QTest::qWait(20);
        }
        return offered;
    }

    // A copy of the demo made the active project: a live run keeps its state in the project folder.
    fs::path openDemoCopy() {
        for (const auto& file : fs::directory_iterator(demo())) {
            fs::copy(file.path(), project / file.path().filename().string());
        }
        openProject(project.path());
        return project.path();
    }

    // Clicks "Go live..." and answers its question (none: Cancel); returns what it offered.
    std::pair<QString, QString> goLive(const std::optional<std::pair<QString, QString>>& answer) {
        return answerGoLive(child<QPushButton>("goLive"), answer); // the window made before the answer waits
    }
    QString liveStatus() { return child<QLabel>("liveStatusLabel")->text(); }
    std::uint16_t livePort() { return livePortOf(liveStatus()); }
    // A figure of the status line ("12 uplinks": 12; a count above one), -1 when it is not there.
    long long liveFigure(int entry) {
        const QString pattern = QRegularExpression::escape(qtext(fillMessage(langText(entry), {999999999})))
                                    .replace(QStringLiteral("999999999"), QStringLiteral("(\\d+)"));
        const auto match = QRegularExpression(pattern).match(liveStatus());
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
    bool isLive() { return child<QPushButton>("stopLive")->isEnabled(); }

    TempDir data;
    TempDir project;
    ScopedDialogs boxes;
    std::unique_ptr<GatewayTwinWindow> m_window;
};

twin::Bytes demoFrame(const char* text) {
    const auto hex = twin::fromHex(text);
    return hex ? *hex : twin::fromBase64(text).value();
}

TEST_F(GatewayTwinWindowTest, PlaysTheWorkedExampleAsTheCoreAndTheCommandLineDo) {
    EXPECT_EQ(window().windowTitle(), text(5850));
    EXPECT_EQ(child<QLabel>("modelNoteLabel")->text(), text(5853)) << "the window says it is a model";
    playWorkedExample();
    ASSERT_TRUE(boxes->shown().empty()) << boxes->shown().front().text.toStdString();
    ASSERT_EQ(log()->rowCount(), 3);

    // The same events through the core and through the command line.
    auto reference = twin::GatewayTwin::create(demo(), {});
    ASSERT_TRUE(reference.ok());
    std::vector<twin::EventResult> core;
    for (const auto& [kind, event] : {std::pair{"join", kJoin}, {"uplink", kUplink}, {"knx-write", kWrite}}) {
        core.push_back((*reference)->apply(twin::readEvent(kind, event)->front()));
    }
    const CliRun run =
        cli({"twin", demo().string(), "--json", "--join", kJoin, "--uplink", kUplink, "--knx-write", kWrite});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out)["events"];

    // The uplink's row: kind, device by number and name, counter and port, MIC, what it did.
    EXPECT_EQ(cell(1, 1), text(5858));
    EXPECT_EQ(cell(1, 2), "1: Office 1 (260b1001)");
    EXPECT_EQ(cell(1, 3), "0 / 2");
    EXPECT_EQ(cell(1, 4), text(5879));
    EXPECT_EQ(cell(1, 5), "6 bytes changed, 4 KNX telegrams, 0 downlinks");
    EXPECT_EQ(cell(2, 5), "1 byte changed, 0 KNX telegrams, 1 downlink");
    EXPECT_EQ(cell(2, 3), "4/1/1 = 20");

    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        select(row);
        // The bytes lit are the bytes the core changed, each tool tip with its before and after.
        EXPECT_FALSE(changedBytes(core[static_cast<std::size_t>(row)]).empty() && row != 0);
        EXPECT_EQ(litBytes(), changedBytes(core[static_cast<std::size_t>(row)]));
        // Telegrams and downlinks carry the command line's bytes.
        for (const auto& knx : json[static_cast<std::size_t>(row)].value("knx", nlohmann::json::array())) {
            EXPECT_TRUE(details().contains(QStringLiteral("cEMI ") + qtext(knx["cemi"].get<std::string>())))
                << knx.dump() << "\n"
                << details().toStdString();
        }
        for (const auto& down : json[static_cast<std::size_t>(row)]["downlinks"]) {
            EXPECT_TRUE(details().contains(qtext(down["phy_payload"].get<std::string>())))
                << down.dump() << "\n"
                << details().toStdString();
        }
    }
    // The temperature's bytes as they are drawn and named: 21.5 degrees C, 0915 from the sensor.
    select(1);
    EXPECT_TRUE(grid()->toolTipText(0).endsWith(QStringLiteral("00 \u2192 09")))
        << grid()->toolTipText(0).toStdString();
    EXPECT_FALSE(grid()->toolTipText(40).contains(QStringLiteral("\u2192")));
    const QImage image = grid()->grab().toImage();
    const auto edge = [&](int byte) {
        const QRect r = grid()->cellRect(byte);
        return image.pixelColor(r.left() + 2, r.top() + r.height() / 2);
    };
    EXPECT_EQ(edge(0), TwinArrayView::litColour());
    EXPECT_NE(edge(40), TwinArrayView::litColour());
    EXPECT_TRUE(details().contains(text(5883).replace("%d", "1") + " " + text(5884)))
        << details().toStdString();

    // At the window's first size what the uplink did is in view whole: no scrolling in the details.
    QPlainTextEdit* shown = child<QPlainTextEdit>("eventDetails");
    EXPECT_EQ(shown->verticalScrollBar()->maximum(), 0) << details().toStdString();
    EXPECT_EQ(shown->horizontalScrollBar()->maximum(), 0);
    // The cells can show the array's current values: byte 0 holds 09 after the uplink.
    EXPECT_FALSE(grid()->values());
    child<QCheckBox>("showValues")->setChecked(true);
    ASSERT_TRUE(grid()->values());
    EXPECT_EQ((*grid()->values())[0], 0x09);
    EXPECT_EQ((*grid()->values())[33], 0x20);
    // "Used ranges only" is on, so the grid gives its room away: bytes 1000 on are not drawn.
    EXPECT_TRUE(child<QCheckBox>("usedRangesOnly")->isChecked());
    EXPECT_TRUE(grid()->cellRect(1000).isEmpty());
}

TEST_F(GatewayTwinWindowTest, TheKindFollowsFromWhatIsPasted) {
    auto* kind = child<QComboBox>("eventKindCombo");
    auto* edit = child<QLineEdit>("eventEdit");
    // A Join Request copied with colons, while the list says KNX write: the text tells.
    kind->setCurrentIndex(KnxWrite);
    edit->setText(QStringLiteral("00:00:00:00:d0:7e:d5:b3:70:01:10:00:d0:7e:d5:b3:70:34:12:20:a3:f8:01"));
    EXPECT_EQ(kind->currentIndex(), Join);
    EXPECT_FALSE(kind->isEnabled()) << "no choice where the text tells";
    QTest::mouseClick(child<QPushButton>("playButton"), Qt::LeftButton);
    // The first frame with blanks, as a console shows it.
    edit->setText(QStringLiteral("40 01 10 0b 26 00 00 00 02 36 da 50 5e 87 78 f9 3d 12 1d"));
    EXPECT_EQ(kind->currentIndex(), Uplink);
    QTest::mouseClick(child<QPushButton>("playButton"), Qt::LeftButton);
    // GA=HEX: a write or a response, the one choice left.
    edit->setText(QStringLiteral("4/1/1=20"));
    EXPECT_EQ(kind->currentIndex(), KnxWrite);
    EXPECT_TRUE(kind->isEnabled());
    kind->setCurrentIndex(KnxResponse);
    QTest::mouseClick(child<QPushButton>("playButton"), Qt::LeftButton);
    ASSERT_TRUE(boxes->shown().empty()) << boxes->shown().front().text.toStdString();
    ASSERT_EQ(log()->rowCount(), 3);
    EXPECT_EQ(cell(0, 1), text(5859));
    EXPECT_EQ(cell(1, 1), text(5858));
    EXPECT_EQ(cell(1, 4), text(5879)) << "the frame after the join opens under its keys";
    EXPECT_EQ(cell(2, 1), text(5861));

    // Hex but for one character: the slip is named where it is, not read as base64.
    edit->setText(QStringLiteral("4006100b2600000001g7f60965ff032d"));
    QTest::mouseClick(child<QPushButton>("playButton"), Qt::LeftButton);
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().contains("not hexadecimal: 'g' at position 19"))
        << boxes->texts("error").front().toStdString();
    EXPECT_EQ(log()->rowCount(), 3);
}

TEST_F(GatewayTwinWindowTest, RefusesAFrameWithAWrongMicAndAnUnreadableOneAndChangesNothing) {
    play(Uplink, kBadMic);
    ASSERT_EQ(log()->rowCount(), 1);
    EXPECT_TRUE(cell(0, 5).startsWith(text(5881) + " the MIC does not match")) << cell(0, 5).toStdString();
    EXPECT_EQ(cell(0, 4), text(5880));
    select(0);
    EXPECT_TRUE(grid()->lit().empty());
    EXPECT_TRUE(details().contains(text(5881))) << details().toStdString();
    EXPECT_EQ(details().count("the MIC does not match"), 1) << "the reason once:\n"
                                                            << details().toStdString();
    // Nothing was written or counted: the valve's own frame, played next, changes what it changes
    // on a fresh twin.
    play(Uplink, "4006100b260000000187f60965ff032d");
    auto fresh = twin::GatewayTwin::create(demo(), {});
    const auto expected =
        (*fresh)->apply(twin::readEvent("uplink", "4006100b260000000187f60965ff032d")->front());
    ASSERT_FALSE(expected.refused);
    EXPECT_EQ(litBytes(), changedBytes(expected));
    EXPECT_EQ(cell(1, 4), text(5879));
    // A refused event sends nothing to KNX: the button is greyed out.
    select(0);
    EXPECT_FALSE(child<QPushButton>("sendKnxButton")->isEnabled());

    // A text that is no frame is reported and adds no row.
    boxes->clear();
    play(Uplink, "zz");
    play(KnxWrite, "4/1/1");
    EXPECT_EQ(log()->rowCount(), 2);
    ASSERT_EQ(boxes->texts("error").size(), 2);
    for (const QString& error : boxes->texts("error")) {
        EXPECT_TRUE(error.startsWith(text(5855) + "\n")) << error.toStdString();
    }
}

TEST_F(GatewayTwinWindowTest, PlaysAnEventsFileOrNamesTheLineItCannotRead) {
    const std::string events = std::string("# the worked example\njoin ") + kJoin + "\n\nuplink " + kUplink +
                               "\nknx-write " + kWrite + "\n";
    writeFile(data / "example.txt", events);
    writeFile(data / "broken.txt", std::string("join ") + kJoin + "\nuplink nothing-to-read\n");
    fs::path chosen = data / "broken.txt";
    window().setEventsFileChooser([&chosen](QWidget*) { return QString::fromStdString(chosen.string()); });
    QTest::mouseClick(child<QPushButton>("loadEventsButton"), Qt::LeftButton);
    EXPECT_EQ(log()->rowCount(), 0) << "nothing of a file that cannot be read is played";
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().startsWith(text(5874) + "\n"));
    EXPECT_TRUE(boxes->texts("error").front().contains("line 2"))
        << boxes->texts("error").front().toStdString();

    chosen = data / "example.txt";
    QTest::mouseClick(child<QPushButton>("loadEventsButton"), Qt::LeftButton);
    ASSERT_EQ(log()->rowCount(), 3);
    EXPECT_EQ(cell(1, 3), "0 / 2");
    EXPECT_EQ(cell(2, 3), "4/1/1 = 20");
    ASSERT_FALSE(log()->selectedItems().isEmpty());
    EXPECT_EQ(log()->selectedItems().front()->row(), 2) << "the last event played is shown";
    EXPECT_TRUE(boxes->texts("ask").isEmpty()) << "an empty run asks nothing";
    EXPECT_EQ(rememberedPart(&window(), QStringLiteral("eventsFolder")), data.path().string());

    // On top of the run (Yes): the same frames again are named for what they are.
    boxes->answers = {true};
    QTest::mouseClick(child<QPushButton>("loadEventsButton"), Qt::LeftButton);
    ASSERT_EQ(boxes->texts("ask"), QStringList{qtext(fillMessage(langText(6203), {3}))});
    ASSERT_EQ(log()->rowCount(), 6);
    EXPECT_TRUE(cell(4, 5).contains("repeated frame counter 0 (last taken: 0); Clear starts over"))
        << cell(4, 5).toStdString();
    EXPECT_EQ(cell(4, 3), "0 / -") << "the counter on air";
    EXPECT_EQ(cell(5, 5), "value unchanged");

    // A fresh run (No).
    boxes->answers = {false};
    QTest::mouseClick(child<QPushButton>("loadEventsButton"), Qt::LeftButton);
    ASSERT_EQ(log()->rowCount(), 3);
    EXPECT_EQ(cell(1, 4), text(5879));
}

TEST_F(GatewayTwinWindowTest, LoadsATelegramLogOfTheBusMonitor) {
    twin::KnxTelegram write;
    write.frame.source = 0x1101;
    write.frame.destination = *twin::parseGroupAddress("4/1/1");
    write.frame.data = {0x20};
    twin::KnxTelegram other = write;
    other.frame.destination = 0x1105; // to an individual address: skipped
    other.frame.group = false;
    writeFile(data / "bus.xml", twin::telegramLogXml({write, other}, std::chrono::system_clock::now()));
    window().setEventsFileChooser(
        [&](QWidget*) { return QString::fromStdString((data / "bus.xml").string()); });
    QTest::mouseClick(child<QPushButton>("loadEventsButton"), Qt::LeftButton);
    ASSERT_TRUE(boxes->texts("error").isEmpty()) << boxes->texts("error").front().toStdString();
    ASSERT_EQ(log()->rowCount(), 1);
    EXPECT_EQ(cell(0, 3), "4/1/1 = 20");
    EXPECT_EQ(child<QLabel>("runStatusLabel")->text(), qtext(fillMessage(langText(6218), {1})));
}

TEST_F(GatewayTwinWindowTest, AReloadAfterARuleEditPlaysTheRunAgainAndShowsWhatChanged) {
    TempDir copy;
    for (const auto& file : fs::directory_iterator(demo())) {
        fs::copy(file.path(), copy / file.path().filename().string());
    }
    openProject(copy.path());
    playWorkedExample();
    ASSERT_EQ(log()->rowCount(), 3);
    select(1);

    // The temperature's rule loses its byte swap, as an edit in the KNX window saved would do.
    const std::string before = readFile(copy / "KNX_SetAccess.xml");
    std::string after = before;
    const std::string swapped =
        "Destination_Address=\"3/1/1\" APCI=\"Write\" Priority=\"Low\" Format=\"Swap16\"";
    ASSERT_NE(after.find(swapped), std::string::npos);
    after.replace(after.find(swapped), swapped.size(),
                  "Destination_Address=\"3/1/1\" APCI=\"Write\" Priority=\"Low\" Format=\"None\"");
    writeFile(copy / "KNX_SetAccess.xml", after);
    QTest::mouseClick(child<QPushButton>("reloadProjectButton"), Qt::LeftButton);
    EXPECT_TRUE(boxes->shown().empty()) << "a reload keeps the run: nothing to ask";

    ASSERT_EQ(log()->rowCount(), 3) << "the run is played again, not thrown away";
    EXPECT_EQ(child<QLabel>("runStatusLabel")->text(), qtext(fillMessage(langText(6215), {3, 1})));
    EXPECT_EQ(log()->item(1, 0)->background().color(), QColor(0xFF, 0xF2, 0xB3));
    EXPECT_NE(log()->item(0, 0)->background().color(), QColor(0xFF, 0xF2, 0xB3));
    select(1);
    EXPECT_TRUE(details().contains(text(6216))) << details().toStdString();
    EXPECT_TRUE(details().contains("+ KNX row 1: 1.1.250 -> 3/1/1 low data 0915")) << details().toStdString();
    EXPECT_TRUE(details().contains("- KNX row 1: 1.1.250 -> 3/1/1 low data 1509")) << details().toStdString();
    EXPECT_TRUE(details().contains(QStringLiteral("data 0915, cEMI"))) << details().toStdString();
    select(2);
    EXPECT_FALSE(details().contains(text(6216)));
}

TEST_F(GatewayTwinWindowTest, ARunIsNotLostWithoutAQuestionAndCanBeSaved) {
    playWorkedExample();
    ASSERT_EQ(log()->rowCount(), 3);
    // Saved as an events file and as a telegram log, each readable as the command line reads it.
    window().setSaveFileChooser([&](QWidget*, GatewayTwinWindow::SavedFile which) {
        return QString::fromStdString(
            (data / (which == GatewayTwinWindow::SavedFile::Events ? "run.txt" : "run.xml")).string());
    });
    QTest::mouseClick(child<QPushButton>("saveEventsButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("saveTelegramLogButton"), Qt::LeftButton);
    ASSERT_TRUE(boxes->shown().empty()) << boxes->shown().front().text.toStdString();
    const CliRun replay = cli({"twin", demo().string(), "--json", "--events", (data / "run.txt").string()});
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    const auto events = nlohmann::json::parse(replay.out)["events"];
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[1]["knx"].size(), 4U);
    const auto telegrams = twin::readTelegramLog(readFile(data / "run.xml"));
    ASSERT_TRUE(telegrams.ok()) << telegrams.error();
    EXPECT_EQ(telegrams->events.size(), 4U);
    EXPECT_EQ(twin::groupAddressText(telegrams->events.front().destination), "3/1/1");

    // A file that cannot be written is named; nothing half-written is left.
    window().setSaveFileChooser([&](QWidget*, GatewayTwinWindow::SavedFile) {
        return QString::fromStdString((data / "no" / "run.txt").string());
    });
    QTest::mouseClick(child<QPushButton>("saveEventsButton"), Qt::LeftButton);
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().startsWith(text(6209) + "\n"));
    EXPECT_FALSE(fs::exists(data / "no" / "run.txt"));
    boxes->clear();

    // Escape and Close ask; No keeps the window and the run.
    const QString question = qtext(fillMessage(langText(6204), {3}));
    boxes->answers = {false, false};
    QTest::keyClick(&window(), Qt::Key_Escape);
    QTest::mouseClick(child<QPushButton>("closeButton"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("ask"), QStringList({question, question}));
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(log()->rowCount(), 3);
    // Yes closes, and the next showing starts fresh.
    boxes->answers = {true};
    window().close();
    EXPECT_FALSE(window().isVisible());
    window().show();
    QApplication::processEvents();
    EXPECT_EQ(log()->rowCount(), 0);
    // An empty run closes without a question.
    boxes->clear();
    window().close();
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(GatewayTwinWindowTest, ClearStartsAFreshRun) {
    playWorkedExample();
    ASSERT_EQ(log()->rowCount(), 3);
    QTest::mouseClick(child<QPushButton>("clearButton"), Qt::LeftButton);
    EXPECT_EQ(log()->rowCount(), 0);
    EXPECT_TRUE(details().isEmpty());
    EXPECT_TRUE(grid()->lit().empty());
    EXPECT_FALSE(child<QPushButton>("sendKnxButton")->isEnabled());
    // The sessions and counters are gone too: the same join is no replay, the first frame counts
    // from 0 again and finds the array at zero.
    play(Join, kJoin);
    play(Uplink, kUplink);
    ASSERT_EQ(log()->rowCount(), 2);
    EXPECT_FALSE(cell(0, 5).startsWith(text(5881))) << cell(0, 5).toStdString();
    EXPECT_EQ(cell(1, 3), "0 / 2");
    EXPECT_TRUE(
        details().contains(qtext(fillMessage(langText(5794), {0, 5})) + ": 000000000000 \u2192 091537045601"))
        << details().toStdString();
    // Reload plays the run again from the documents: the same outcomes, the run kept.
    QTest::mouseClick(child<QPushButton>("reloadProjectButton"), Qt::LeftButton);
    EXPECT_EQ(log()->rowCount(), 2);
    EXPECT_EQ(child<QLabel>("runStatusLabel")->text(), qtext(fillMessage(langText(6215), {2, 0})));
    EXPECT_EQ(cell(1, 3), "0 / 2");
}

TEST_F(GatewayTwinWindowTest, AProjectTheCompilerCannotReadIsNamedAndNothingPlays) {
    TempDir broken;
    writeFile(broken / "KNX_SetAccess.xml", "<BACnet_to_KNX>");
    openProject(broken.path());
    EXPECT_TRUE(child<QLabel>("projectLabel")->text().startsWith(text(5856) + " "))
        << child<QLabel>("projectLabel")->text().toStdString();
    EXPECT_FALSE(child<QPushButton>("playButton")->isEnabled());
    EXPECT_TRUE(boxes->shown().empty());

    // Mended and reloaded, it plays.
    writeFile(broken / "KNX_SetAccess.xml", readFile(demo() / "KNX_SetAccess.xml"));
    for (const char* name : {"LoRaWAN_Gateway.xml", "ParGen.xml"}) {
        writeFile(broken / name, readFile(demo() / name));
    }
    QTest::mouseClick(child<QPushButton>("reloadProjectButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>("projectLabel")->text(),
              text(5854) + " " + qtext(broken.path().filename().string()));
    play(KnxWrite, kWrite);
    EXPECT_EQ(log()->rowCount(), 1);

    resetShared();
    QTest::mouseClick(child<QPushButton>("reloadProjectButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>("projectLabel")->text(), text(5791));
    EXPECT_FALSE(child<QPushButton>("playButton")->isEnabled());
}

TEST_F(GatewayTwinWindowTest, SendsTheSelectedTelegramsToAKnxIpInterfaceAndRemembersItsAddress) {
    Lang_Strings.set(104, "Annulla"); // as a language file sets it: the question's button follows
    LoopbackKnxInterface knx(true);
    playWorkedExample();
    select(1);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(knx.port());
    EXPECT_EQ(send(address), QString()) << "nothing remembered yet";
    ASSERT_EQ(boxes->texts("error"), QStringList());
    EXPECT_EQ(boxes->texts("information"),
              QStringList{qtext(fillMessage(langText(5898), {4})) + " " + address});
    std::vector<twin::Bytes> expected;
    auto reference = twin::GatewayTwin::create(demo(), {});
    (*reference)->apply(twin::readEvent("join", kJoin)->front());
    for (const twin::KnxTelegram& t : (*reference)->apply(twin::readEvent("uplink", kUplink)->front()).knx) {
        expected.push_back(t.cemi);
    }
    EXPECT_EQ(knx.received(), expected);
    EXPECT_EQ(rememberedPart(&window(), QStringLiteral("knxInterface")), address.toStdString())
        << "kept with the other windows' layouts";
    EXPECT_FALSE(fs::exists(data / std::string(twin::kTwinSettingsFileName))) << "no file of its own";

    // The next send offers the address used last; Cancel sends nothing.
    boxes->clear();
    EXPECT_EQ(send(std::nullopt), address);
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(knx.received().size(), expected.size());

    // An address that cannot be used is named with what is wrong; nothing is sent.
    EXPECT_EQ(send(QStringLiteral("127.0.0.1:70000")), address);
    EXPECT_EQ(boxes->texts("error"),
              QStringList{text(6220) + "\n127.0.0.1:70000\nthe port 70000 is out of range (1 to 65535)"});
    EXPECT_EQ(knx.received().size(), expected.size());

    // A host name is looked up: "localhost" reaches the interface on loopback.
    boxes->clear();
    const QString byName = QStringLiteral("localhost:%1").arg(knx.port());
    send(byName);
    ASSERT_EQ(boxes->texts("error"), QStringList());
    EXPECT_EQ(knx.received().size(), 2 * expected.size());
}

TEST_F(GatewayTwinWindowTest, TheInterfaceKeptByAnEarlierVersionIsTakenOverOnce) {
    ASSERT_TRUE(twin::writeTwinInterface(data / std::string(twin::kTwinSettingsFileName), "192.0.2.7:3672"));
    playWorkedExample();
    select(1);
    EXPECT_EQ(send(std::nullopt), QStringLiteral("192.0.2.7:3672"));
    EXPECT_EQ(rememberedPart(&window(), QStringLiteral("knxInterface")), "192.0.2.7:3672");
}

TEST_F(GatewayTwinWindowTest, AnInterfaceThatDoesNotAnswerGivesAClearErrorAndTheWindowStaysUsable) {
    LoopbackKnxInterface silent(false);
    playWorkedExample();
    select(1);
    QElapsedTimer took;
    took.start();
    send(QStringLiteral("127.0.0.1:%1").arg(silent.port()));
    EXPECT_LT(took.elapsed(), 15000) << "the wait is bounded";
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().startsWith(text(5899) + "\n"));
    EXPECT_TRUE(boxes->texts("error").front().contains("does not answer"))
        << boxes->texts("error").front().toStdString();
    EXPECT_TRUE(child<QPushButton>("sendKnxButton")->isEnabled());
    play(KnxWrite, "4/1/1=21");
    EXPECT_EQ(log()->rowCount(), 4);
}

// Waits (bounded) until the condition holds, the window's events processed meanwhile.
bool eventually(const std::function<bool()>& holds) {
    return QTest::qWaitFor(holds, 30000);
}

TEST_F(GatewayTwinWindowTest, GoesLiveAndTheForwardersFramesJoinTheLogAsPlayedEventsDo) {
    const fs::path dir = openDemoCopy();
    LoopbackKnxInterface knx(true);
    const QString interface = QStringLiteral("127.0.0.1:%1").arg(knx.port());
    EXPECT_EQ(goLive(std::pair{QStringLiteral("127.0.0.1:0"), interface}),
              std::pair(QStringLiteral("0.0.0.0:1700"), QString()))
        << "the packet forwarder's own port is offered at first";
    ASSERT_TRUE(boxes->shown().empty()) << boxes->shown().front().text.toStdString();
    ASSERT_TRUE(isLive());
    // What would play on the live run's twin or build it anew waits for "Stop".
    for (const char* name :
         {"goLive", "playButton", "loadEventsButton", "reloadProjectButton", "clearButton"}) {
        EXPECT_FALSE(child<QPushButton>(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(liveStatus().contains(text(6259))) << liveStatus().toStdString();

    StandInForwarder forwarder(livePort());
    forwarder.pull();
    forwarder.push(demoFrame(kJoin), 1000000);
    forwarder.push(demoFrame(kUplink), 9000000);
    ASSERT_TRUE(eventually([&] { return log()->rowCount() == 2; })) << log()->rowCount();
    // The rows a played join and frame give, the newest selected and its bytes lit.
    EXPECT_EQ(cell(0, 1), text(5859));
    EXPECT_EQ(cell(1, 2), "1: Office 1 (260b1001)");
    EXPECT_EQ(cell(1, 3), "0 / 2");
    EXPECT_EQ(cell(1, 5), "6 bytes changed, 4 KNX telegrams, 0 downlinks");
    auto reference = twin::GatewayTwin::create(demo(), {});
    ASSERT_TRUE(reference.ok());
    (*reference)->apply(twin::readEvent("join", kJoin)->front());
    const twin::EventResult uplink = (*reference)->apply(twin::readEvent("uplink", kUplink)->front());
    EXPECT_EQ(litBytes(), changedBytes(uplink));
    // The join accept went back to the forwarder; the telegrams to the interface.
    EXPECT_TRUE(forwarder.await(twin::ForwarderType::PullResp));
    std::vector<twin::Bytes> telegrams;
    for (const twin::KnxTelegram& t : uplink.knx) {
        telegrams.push_back(t.cemi);
    }
    EXPECT_TRUE(eventually([&] { return knx.received() == telegrams; }));

    // The status line: the forwarder by its EUI, the interface, the run's figures.
    ASSERT_TRUE(eventually([&] {
        return liveStatus().contains(filledText(6261, {4, 0}, interface)) &&
               liveStatus().contains(text(6265, {1}));
    })) << liveStatus().toStdString();
    EXPECT_TRUE(liveStatus().contains(QStringLiteral("AA555A0000000101"))) << liveStatus().toStdString();
    EXPECT_TRUE(liveStatus().contains(text(6263, {2})) && liveStatus().contains(text(6264, {4})) &&
                liveStatus().contains(text(6266, {0})) && liveStatus().contains(text(6267, {0})))
        << liveStatus().toStdString();
    // The tunnel is kept open to the interface: the line says so and counts what the bus said.
    EXPECT_TRUE(liveStatus().contains(text(6273, {0, 0}))) << liveStatus().toStdString();

    // "Stop": the run ends, its state is saved as the command line saves it, the log stays, and
    // the twin goes on where the live run left it: the same frame again is a repeated counter.
    QTest::mouseClick(child<QPushButton>("stopLive"), Qt::LeftButton);
    ASSERT_FALSE(isLive());
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_TRUE(liveStatus().startsWith(text(6271))) << liveStatus().toStdString();
    EXPECT_TRUE(child<QLabel>("runStatusLabel")->text().startsWith(text(6268)));
    const auto state = nlohmann::json::parse(readFile(dir / "GatewayTwin.state.json"));
    EXPECT_EQ(state["devices"][0]["fcnt_up_last"], 0);
    forwarder.send(twin::pullData(forwarder.nextToken(), kGatewayEui));
    EXPECT_FALSE(forwarder.await(twin::ForwarderType::PullAck, 300)) << "nothing listens any more";
    EXPECT_EQ(log()->rowCount(), 2);
    play(Uplink, kUplink);
    ASSERT_EQ(log()->rowCount(), 3);
    EXPECT_TRUE(cell(2, 5).startsWith(text(5881) + " repeated frame counter")) << cell(2, 5).toStdString();
    // The live events are events of the run: played again by a reload to the same outcomes.
    QTest::mouseClick(child<QPushButton>("reloadProjectButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>("runStatusLabel")->text(), qtext(fillMessage(langText(6215), {3, 0})));

    // Both addresses are kept with the windows' layouts and offered again.
    EXPECT_EQ(rememberedPart(&window(), QStringLiteral("liveForwarder")), "127.0.0.1:0");
    EXPECT_EQ(rememberedPart(&window(), QStringLiteral("liveKnxInterface")), interface.toStdString());
    EXPECT_EQ(goLive(std::nullopt), std::pair(QStringLiteral("127.0.0.1:0"), interface));
    EXPECT_FALSE(isLive());
    EXPECT_FALSE(fs::exists(data / std::string(twin::kTwinSettingsFileName))) << "no file of its own";
}

TEST_F(GatewayTwinWindowTest, AnAddressThatCannotBeUsedIsNamedAndNothingStarts) {
    const QString notListen = text(6256);
    const QString notKnx = text(6220);
    const struct {
        QString forwarder;
        QString knx;
        QString message;
    } cases[] = {
        {"127.0.0.1:70000", "", notListen + "\n127.0.0.1:70000\n" + text(6272)},
        {"localhost:1700", "", notListen + "\nlocalhost:1700\n" + text(6272)},
        {"1700", "", notListen + "\n1700\n" + text(6272)},
        {"127.0.0.1:0", "127.0.0.1:70000",
         notKnx + "\n127.0.0.1:70000\nthe port 70000 is out of range (1 to 65535)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forwarder.toStdString() + " " + c.knx.toStdString());
        boxes->clear();
        goLive(std::pair{c.forwarder, c.knx});
        EXPECT_EQ(boxes->texts("error"), QStringList{c.message});
        EXPECT_FALSE(isLive());
        EXPECT_TRUE(child<QPushButton>("goLive")->isEnabled());
        EXPECT_FALSE(child<QLabel>("liveStatusLabel")->isVisible());
    }
    EXPECT_EQ(rememberedPart(&window(), QStringLiteral("liveForwarder")), "")
        << "only what was taken is kept";

    // A port in use: the run cannot start, and the window's run goes on as it was.
    play(Join, kJoin);
    play(Uplink, kUplink);
    auto taken = UdpSocket::bind(*parseIpv4("127.0.0.1"), 0);
    ASSERT_TRUE(taken.ok());
    boxes->clear();
    goLive(std::pair{QStringLiteral("127.0.0.1:%1").arg(taken->localPort()), QString()});
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error").front().startsWith(text(6257) + "\n"))
        << boxes->texts("error").front().toStdString();
    EXPECT_FALSE(isLive());
    EXPECT_TRUE(child<QPushButton>("playButton")->isEnabled());
    play(Uplink, kUplink);
    ASSERT_EQ(log()->rowCount(), 3);
    EXPECT_TRUE(cell(2, 5).startsWith(text(5881) + " repeated frame counter")) << cell(2, 5).toStdString();
}

TEST_F(GatewayTwinWindowTest, ClosingTheWindowWhileLiveAsksForTheRunAndStopsIt) {
    const fs::path dir = openDemoCopy();
    goLive(std::pair{QStringLiteral("127.0.0.1:0"), QString()});
    ASSERT_TRUE(isLive());
    StandInForwarder forwarder(livePort());
    forwarder.pull();
    forwarder.push(demoFrame(kJoin), 1000000);
    ASSERT_TRUE(eventually([&] { return log()->rowCount() == 1; }));

    // No keeps the window and the live run.
    boxes->answers = {false};
    window().close();
    EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(fillMessage(langText(6204), {1}))});
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(isLive());
    forwarder.pull();
    // Yes stops the run first: nothing answers the forwarder, the state is kept.
    boxes->answers = {true};
    window().close();
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(fs::exists(dir / "GatewayTwin.state.json"));
    forwarder.send(twin::pullData(forwarder.nextToken(), kGatewayEui));
    EXPECT_FALSE(forwarder.await(twin::ForwarderType::PullAck, 300));
}

TEST_F(GatewayTwinWindowTest, AFloodKeepsTheLogBoundedAndEveryEventCounted) {
    openDemoCopy();
    goLive(std::pair{QStringLiteral("127.0.0.1:0"), QString()});
    ASSERT_TRUE(isLive());
    StandInForwarder forwarder(livePort());
    forwarder.pull();
    forwarder.push(demoFrame(kJoin), 1000000);
    // Three times the log's bound, as fast as the server takes them: a PUSH_ACK is waited for only
    // after every hundredth datagram (the socket's buffer is not the subject here).
    const long long flood = 3 * static_cast<long long>(GatewayTwinWindow::kLogRowsShown);
    const twin::Bytes frame = demoFrame(kUplink);
    for (long long i = 1; i <= flood; ++i) {
        const auto datagram = twin::pushData(forwarder.nextToken(), kGatewayEui,
                                             rxpkJson(frame, static_cast<std::uint32_t>(i) * 1000U));
        if (i % 100 == 0) {
            forwarder.pushRaw(datagram);
        } else {
            forwarder.send(datagram);
        }
    }
    // Every frame is played or counted as dropped; every event played is numbered in the log, which
    // holds the newest kLogRowsShown, and counted in its title.
    const auto figureOr0 = [&](int entry) { return std::max(0LL, liveFigure(entry)); };
    ASSERT_TRUE(eventually([&] {
        const long long played = figureOr0(6263);
        return played + figureOr0(6267) == flood + 1 && log()->rowCount() > 0 &&
               cell(log()->rowCount() - 1, 0) == QString::number(played);
    })) << liveStatus().toStdString();
    const long long played = figureOr0(6263);
    const auto shown = static_cast<long long>(GatewayTwinWindow::kLogRowsShown);
    ASSERT_GT(played, shown) << liveStatus().toStdString();
    EXPECT_EQ(log()->rowCount(), shown);
    EXPECT_EQ(cell(0, 0), QString::number(played - shown + 1));
    EXPECT_TRUE(child<QLabel>("eventLogTitle")->text().contains(text(6270, {shown, played})))
        << child<QLabel>("eventLogTitle")->text().toStdString();
    // "Stop" ends the run; the run kept every event, also those the log no longer shows.
    QTest::mouseClick(child<QPushButton>("stopLive"), Qt::LeftButton);
    EXPECT_FALSE(isLive());
    EXPECT_TRUE(child<QPushButton>("saveEventsButton")->isEnabled());
    window().setSaveFileChooser([&](QWidget*, GatewayTwinWindow::SavedFile) {
        return QString::fromStdString((data / "flood.txt").string());
    });
    QTest::mouseClick(child<QPushButton>("saveEventsButton"), Qt::LeftButton);
    const auto saved = twin::readEventFile(readFile(data / "flood.txt"));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(static_cast<long long>(saved->size()), played);
}

// The main window on a program folder whose last project is the demo, the dialogs scripted.
struct DemoMainWindow {
    static bool fresh() {
        Load_Default_Strings();
        resetShared();
        return true;
    }
    DemoMainWindow() {
        fs::create_directories(exe / "PROJECTS");
        fs::copy(demo(), exe / "PROJECTS" / "Demo Plant");
        writeFile(
            exe / "Fabricor.xml",
            "<Conf_Settings><lastproj><projectname>Demo Plant</projectname></lastproj></Conf_Settings>");
        main = startMainWindow(exe.path());
    }
    ~DemoMainWindow() { resetShared(); }
    bool prepared = fresh();
    TempDir exe;
    ScopedDialogs boxes;
    std::unique_ptr<MainWindow> main;
};

TEST(GatewayTwinOpening, FromTheMainWindowAndFromTheDataArrayWindow) {
    DemoMainWindow started;
    ScopedDialogs& boxes = started.boxes;
    const std::unique_ptr<MainWindow>& main = started.main;
    EXPECT_EQ(main->createdWindows().gatewayTwin.dialog, nullptr) << "created when first opened";

    // Each opening shows the twin of the active project.
    QStringList seen;
    const auto closeTwinWhenShown = [&] {
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* label = modal == nullptr ? nullptr : modal->findChild<QLabel*>("projectLabel");
            seen << (label == nullptr ? QStringLiteral("?") : modal->objectName() + ": " + label->text());
            if (modal != nullptr) {
                qobject_cast<QDialog*>(modal)->reject();
            }
        });
    };
    // From the main window it opens beside it, not modal: the editors stay at hand.
    QTest::mouseClick(child<QPushButton>(main.get(), "gatewayTwinButton"), Qt::LeftButton);
    QDialog* twinWindow = main->createdWindows().gatewayTwin.dialog;
    ASSERT_NE(twinWindow, nullptr);
    EXPECT_TRUE(twinWindow->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto* label = twinWindow->findChild<QLabel*>("projectLabel");
    ASSERT_NE(label, nullptr);
    seen << twinWindow->objectName() + ": " + label->text();
    twinWindow->reject();
    EXPECT_FALSE(twinWindow->isVisible());

    auto* dataArray = main->windows().dataArray.dialog;
    QTimer::singleShot(0, dataArray, [&] {
        closeTwinWhenShown();
        QTest::mouseClick(dataArray->findChild<QPushButton*>("gatewayTwinButton"), Qt::LeftButton);
        dataArray->reject();
    });
    dataArray->exec();
    const QString expected = "gatewayTwinWindow: " + text(5854) + " Demo Plant";
    EXPECT_EQ(seen, QStringList({expected, expected}));
    EXPECT_TRUE(boxes->shown().empty());
}

// Closing the main window while the twin holds a run beside it asks the twin's question first: No
// keeps both windows and the run, Yes closes both.
TEST(GatewayTwinOpening, ClosingTheMainWindowAsksBeforeTheRunIsLost) {
    DemoMainWindow started;
    ScopedDialogs& boxes = started.boxes;
    const std::unique_ptr<MainWindow>& main = started.main;
    QTest::mouseClick(child<QPushButton>(main.get(), "gatewayTwinButton"), Qt::LeftButton);
    QDialog* twinWindow = main->createdWindows().gatewayTwin.dialog;
    ASSERT_NE(twinWindow, nullptr);
    twinWindow->findChild<QComboBox*>("eventKindCombo")->setCurrentIndex(KnxWrite);
    twinWindow->findChild<QLineEdit*>("eventEdit")->setText(kWrite);
    QTest::mouseClick(twinWindow->findChild<QPushButton*>("playButton"), Qt::LeftButton);
    auto* log = twinWindow->findChild<QTableWidget*>("eventLog");
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->rowCount(), 1);

    boxes->answers = {false};
    EXPECT_FALSE(main->close());
    EXPECT_EQ(boxes->texts("ask").size(), 1);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(twinWindow->isVisible());
    EXPECT_EQ(log->rowCount(), 1) << "the run is kept";

    boxes->answers = {true};
    EXPECT_TRUE(main->close());
    EXPECT_FALSE(twinWindow->isVisible());
    EXPECT_FALSE(main->isVisible());
}

// Closing the main window while the twin beside it is live ends the live run first: no question for
// a run without events, the state saved, nothing listening any more.
TEST(GatewayTwinOpening, ClosingTheMainWindowEndsALiveRun) {
    DemoMainWindow started;
    QTest::mouseClick(child<QPushButton>(started.main.get(), "gatewayTwinButton"), Qt::LeftButton);
    QDialog* twinWindow = started.main->createdWindows().gatewayTwin.dialog;
    ASSERT_NE(twinWindow, nullptr);
    answerGoLive(twinWindow->findChild<QPushButton*>("goLive"),
                 std::pair{QStringLiteral("127.0.0.1:0"), QString()});
    auto* status = twinWindow->findChild<QLabel*>("liveStatusLabel");
    ASSERT_NE(status, nullptr);
    StandInForwarder forwarder(livePortOf(status->text()));
    forwarder.pull();

    EXPECT_TRUE(started.main->close());
    EXPECT_TRUE(started.boxes->shown().empty());
    EXPECT_TRUE(fs::exists(started.exe / "PROJECTS" / "Demo Plant" / "GatewayTwin.state.json"));
    forwarder.send(twin::pullData(forwarder.nextToken(), kGatewayEui));
    EXPECT_FALSE(forwarder.await(twin::ForwarderType::PullAck, 300));
}

} // namespace
} // namespace fabricor::test
