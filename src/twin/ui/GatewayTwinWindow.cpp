/*
 * A dialog that plays events on a GatewayTwin of the open project and shows what each did: a log
 * table of outcomes, the selected event's details, and the data array grid with the changed bytes
 * lit. Typed or loaded events go through playEvents and showAdded, which keep m_events whole but
 * hold the log, m_results and m_changes to the newest kLogRowsShown, row for row. Reloading the
 * project plays the whole run again and marks the outcomes that changed. A live run hands the twin
 * to a LiveTwin, whose threads report into a shared LiveInbox that timers drain on the window's
 * thread; stopping saves the state and takes the twin back. The selected outcome's telegrams can
 * be sent to a KNX/IP interface on a separate thread, and closing is refused while that send runs.
 */
#include "twin/ui/GatewayTwinWindow.h"

#include "common/AtomicFile.h"
#include "common/SharedState.h"
#include "common/Text.h"
#include "common/Utf8Path.h"
#include "compiler/Compiler.h"
#include "gui/Dialogs.h"
#include "gui/GridModel.h"
#include "gui/WindowLayout.h"
#include "lang/StringTable.h"
#include "twin/KnxTunnel.h"
#include "twin/LiveTwin.h"
#include "twin/TelegramLog.h"
#include "twin/TwinNotes.h"
#include "twin/TwinSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fabricor {

namespace {

constexpr int kTextCaption = 5850;
constexpr int kTextModel = 5853;
constexpr int kTextProject = 5854;
constexpr int kTextEventUnreadable = 5855;
constexpr int kTextProjectUnreadable = 5856;
constexpr int kTextEvent = 5857;
constexpr int kTextKindFirst = 5858;        // uplink, join, KNX write, KNX response
constexpr int kTextPlaceholderFirst = 5862; // uplink, join, KNX
constexpr int kTextPlay = 5865;
constexpr int kTextPlayHint = 5866;
constexpr int kTextLoad = 5867;
constexpr int kTextLoadHint = 5868;
constexpr int kTextReload = 5869;
constexpr int kTextReloadHint = 5870;
constexpr int kTextClear = 5871;
constexpr int kTextClearHint = 5872;
constexpr int kTextLog = 5873;
constexpr int kTextFileUnreadable = 5874;
constexpr int kTextDevice = 5875;
constexpr int kTextWhere = 5876;
constexpr int kTextMic = 5877;
constexpr int kTextOutcome = 5878;
constexpr int kTextMicOk = 5879;
constexpr int kTextMicFailed = 5880;
constexpr int kTextRefused = 5881;
constexpr int kTextUplinkRule = 5883;
constexpr int kTextRuleOutcomeFirst = 5884; // applied, test failed, too short, other port
constexpr int kTextTelegrams = 5888;
constexpr int kTextDownlinks = 5889;
constexpr int kTextArrayChanges = 5890;
constexpr int kTextNotes = 5891;
constexpr int kTextSend = 5892;
constexpr int kTextSendHint = 5893;
constexpr int kTextAddress = 5894;
constexpr int kTextOkButton = 103;     // "OK"
constexpr int kTextCancelButton = 104; // "Cancel"
constexpr int kTextNoTelegrams = 5896;
constexpr int kTextSending = 5897;
constexpr int kTextSent = 5898;
constexpr int kTextNotSent = 5899;
constexpr int kTextOutcomeSummary = 6202;
constexpr int kTextAddOrFresh = 6203;
constexpr int kTextCloseRun = 6204;
constexpr int kTextSaveEvents = 6205;
constexpr int kTextSaveEventsHint = 6206;
constexpr int kTextSaveLog = 6207;
constexpr int kTextSaveLogHint = 6208;
constexpr int kTextCannotWrite = 6209;
constexpr int kTextEventsFilter = 6210;
constexpr int kTextLogFilter = 6211;
constexpr int kTextAllFilter = 6212;
constexpr int kTextReplayed = 6215;
constexpr int kTextChangedByReload = 6216;
constexpr int kTextReloadFailed = 6217;
constexpr int kTextSkipped = 6218;
constexpr int kTextPlaceholder = 6219;
constexpr int kTextBadInterface = 6220;
constexpr int kTextSaved = 6221;
constexpr int kTextGoLive = 6250;
constexpr int kTextGoLiveHint = 6251;
constexpr int kTextStopLive = 6252;
constexpr int kTextStopLiveHint = 6253;
constexpr int kTextForwarderAddress = 6254;
constexpr int kTextLiveInterface = 6255;
constexpr int kTextBadForwarder = 6256;
constexpr int kTextLiveCannotStart = 6257;
constexpr int kTextLiveOn = 6258;
constexpr int kTextNoForwarder = 6259;
constexpr int kTextForwarderSeen = 6260;
constexpr int kTextLiveKnx = 6261;
constexpr int kTextNoLiveKnx = 6262;
constexpr int kTextTunnelOpen = 6273;
constexpr int kTextTunnelNotOpen = 6274;
constexpr int kTextLiveUplinks = 6263;
constexpr int kTextLiveTelegrams = 6264;
constexpr int kTextLiveDownlinks = 6265;
constexpr int kTextNotTaken = 6266;
constexpr int kTextDropped = 6267;
constexpr int kTextLiveStopped = 6268;
constexpr int kTextStateNotSaved = 6269;
constexpr int kTextLogShows = 6270;
constexpr int kTextLiveEnded = 6271;
constexpr int kTextNotListenAddress = 6272;
// The remembered folder of "Load Events..." and interface of "Send to KNX/IP...", beside the
// window's layout in the settings' "windows" group.
const QString kEventsFolderPart = QStringLiteral("eventsFolder");
// Written by each accepted send, and once by rememberedInterface when it takes the address over
// from the old document.
const QString kInterfacePart = QStringLiteral("knxInterface");
// The live run's forwarder address and KNX/IP interface, kept there too.
const QString kLiveForwarderPart = QStringLiteral("liveForwarder");
const QString kLiveInterfacePart = QStringLiteral("liveKnxInterface");
// Offered in the Go Live dialog when no forwarder address is remembered; it passes
// parseListenAddress as an IPv4 host and a port.
const QString kDefaultForwarder = QStringLiteral("0.0.0.0:1700");
// Where the live run's state is kept in the project folder, as fabricor-cli twin --live keeps it.
constexpr const char* kLiveStateFile = "GatewayTwin.state.json";
// How often the window takes what the live run reported, and refreshes its figures (ms).
constexpr int kLiveTakeMs = 100;
// Reports are taken ten times a second and the figures redrawn twice a second; both timers run
// only between goLive and stopLive.
constexpr int kLiveFiguresMs = 500;
// Shared with the Data Array window.
constexpr int kTextKnxRow = 5756;
constexpr int kTextByte = 5777;
constexpr int kTextBytes = 5794;
constexpr int kTextClose = 5780;
constexpr int kTextCloseHint = 5781;
constexpr int kTextNoProject = 5791;

// Its order is the combo box's order and the order of the texts from kTextKindFirst: index i in
// one is index i in the others.
constexpr twin::EventKind kKinds[] = {twin::EventKind::Uplink, twin::EventKind::Join,
                                      twin::EventKind::KnxWrite, twin::EventKind::KnxResponse};

// ColumnCount is the number of columns and the bound of every per-column loop; the columns before
// ColumnOutcome are fitted to their contents.
enum Column { ColumnNumber, ColumnKind, ColumnDevice, ColumnWhere, ColumnMic, ColumnOutcome, ColumnCount };

QString text(int index) {
    return qtext(langText(index));
}

QString text(int index, std::initializer_list<long long> numbers) {
    return qtext(fillMessage(langText(index), numbers));
}

// An entry whose "%d" take numbers and whose "%s" then take words.
QString liveText(int index, std::initializer_list<long long> numbers,
                 std::initializer_list<std::string> words) {
    return qtext(fillWords(fillMessage(langText(index), numbers), words));
}

long long liveCount(std::uint64_t value) {
    // Clamps a counter to the largest long long so the conversion never turns it negative: 2^64-1
    // shows as 2^63-1, and smaller values pass unchanged.
    return static_cast<long long>(std::min<std::uint64_t>(value, 0x7FFFFFFFFFFFFFFFULL));
}

// The address the live run listens on: IPv4:PORT, port 0 for any free one.
struct ListenAddress {
    std::string host;
    std::uint16_t port = 0;
};
std::optional<ListenAddress> parseListenAddress(const QString& typed) {
    const auto colon = typed.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return std::nullopt;
    }
    const auto port = parseStrictInt(typed.mid(colon + 1).toStdString());
    QHostAddress host;
    if (!port || *port < 0 || *port > 65535 || !host.setAddress(typed.left(colon)) ||
        host.protocol() != QAbstractSocket::IPv4Protocol) {
        return std::nullopt;
    }
    // The host is kept in QHostAddress's own text form, not as typed.
    return ListenAddress{host.toString().toStdString(), static_cast<std::uint16_t>(*port)};
}

int kindIndex(twin::EventKind kind) {
    // Position of kind in kKinds, which is also its combo index and its offset from
    // kTextKindFirst; a kind not in the list gives 4, the array's size.
    return static_cast<int>(std::find(std::begin(kKinds), std::end(kKinds), kind) - std::begin(kKinds));
}

QString hex(const twin::Bytes& bytes) {
    return qtext(twin::toHex(bytes));
}

QString hex32(std::uint32_t value) {
    // Eight lowercase hex digits, zero-padded: 0x1A2B gives "00001a2b".
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

const QString kArrow = QStringLiteral(" \u2192 ");

// A tool tip that breaks lines between words but never inside a quoted name.
QString twinToolTip(const QString& tip) {
    // Works on a copy: each '"' flips the quoted state, and spaces met while quoted become
    // no-break spaces (U+00A0), so a quoted name has no ordinary space to break at. In Load "My
    // Events" now, only the space between My and Events changes; an unpaired quote keeps the rest
    // of the text together.
    QString kept = tip;
    bool quoted = false;
    for (QChar& c : kept) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted && c == QLatin1Char(' ')) {
            c = QChar(0x00A0);
        }
    }
    return plainToolTip(kept);
}

const QColor kChangedBackground(0xFF, 0xF2, 0xB3);

} // namespace

// What the live run reports, from its threads, until the window takes it on its own thread. A
// report only copies under the lock: the run's threads never wait on the interface. The outcomes
// of the last kLogRowsShown events are kept (the log shows no more); each event's line, from which
// the run's events are read back, and the array as the outcomes left it are kept whole.
struct GatewayTwinWindow::LiveInbox {
    // One reported event: its line in events-file form, and its outcome until take drops it for
    // falling outside the newest kLogRowsShown.
    struct Entry {
        std::string line;
        std::optional<twin::EventResult> result;
    };
    // Guards every field below; take locks it on the run's threads, and takeLiveReports locks it
    // on the window's thread.
    std::mutex mutex;
    std::deque<Entry> entries;
    // The live array, kept current by patching in each outcome's changes, so the window can copy
    // it whole without replaying anything.
    std::array<std::uint8_t, twin::kArrayBytes> array{};
    std::string message;

    // Runs on the live run's threads. A non-empty message replaces any message not yet taken; a
    // report without a result carries only its message and adds no entry.
    void take(const twin::LiveReport& r) {
        std::lock_guard lock(mutex);
        if (!r.message.empty()) {
            message = r.message;
        }
        if (!r.result) {
            return;
        }
        // Each change writes its after bytes from position on: position 10 with three bytes sets
        // array[10] to array[12]. Bytes that would fall past the array's end are left out.
        for (const twin::ArrayChange& c : r.result->arrayChanges) {
            for (std::size_t i = 0; i < c.after.size(); ++i) {
                const std::size_t at = static_cast<std::size_t>(c.position) + i;
                if (at < array.size()) {
                    array[at] = c.after[i];
                }
            }
        }
        entries.push_back({r.eventLine, *r.result});
        // Each push past kLogRowsShown drops the outcome that has just left the newest
        // kLogRowsShown. Were kLogRowsShown 3, the fourth push clears entries[0].result and the
        // fifth clears entries[1].result. Lines stay, since takeLiveReports reads every event back
        // from them.
        if (entries.size() > kLogRowsShown) {
            entries[entries.size() - kLogRowsShown - 1].result.reset();
        }
    }
};

GatewayTwinWindow::GatewayTwinWindow(QWidget* parent, std::unique_ptr<TwinArrayGrid> grid)
    : QDialog(parent), m_grid(std::move(grid)) {
    setObjectName(QStringLiteral("gatewayTwinWindow"));
    m_modelNote = new QLabel(this);
    m_modelNote->setObjectName(QStringLiteral("modelNoteLabel"));
    QFont bold = m_modelNote->font();
    bold.setBold(true);
    m_modelNote->setFont(bold);
    m_modelNote->setWordWrap(true);
    m_project = new QLabel(this);
    m_project->setObjectName(QStringLiteral("projectLabel"));
    m_project->setWordWrap(true);

    m_kindLabel = new QLabel(this);
    m_kindLabel->setObjectName(QStringLiteral("eventKindLabel"));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("eventKindCombo"));
    // Four blank items, one per kKinds entry in the same order; retranslate gives them their
    // texts.
    for (int i = 0; i < 4; ++i) {
        m_kind->addItem(QString());
    }
    m_event = new QLineEdit(this);
    m_event->setObjectName(QStringLiteral("eventEdit"));
    m_event->setClearButtonEnabled(true);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_event->setFont(fixed);
    // Buttons made here are never auto-default, so Enter in the event field triggers only m_play,
    // the one default button.
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_play = button("playButton");
    m_play->setDefault(true);
    m_loadEvents = button("loadEventsButton");
    m_reload = button("reloadProjectButton");
    m_clear = button("clearButton");

    m_logTitle = new QLabel(this);
    m_logTitle->setObjectName(QStringLiteral("eventLogTitle"));
    m_logTitle->setFont(bold);
    // ColumnCount columns and no rows; rows come only through addLogRow, one per m_results entry.
    m_log = new QTableWidget(0, ColumnCount, this);
    m_log->setObjectName(QStringLiteral("eventLog"));
    m_log->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_log->setSelectionMode(QAbstractItemView::SingleSelection);
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log->verticalHeader()->hide();
    m_log->horizontalHeader()->setStretchLastSection(true);
    m_log->horizontalHeader()->setSectionResizeMode(ColumnOutcome, QHeaderView::Stretch);
    m_log->setWordWrap(true); // the outcome wraps rather than ends in "..."
    m_log->setTextElideMode(Qt::ElideNone);

    m_detailsTitle = new QLabel(this);
    m_detailsTitle->setObjectName(QStringLiteral("eventDetailsTitle"));
    m_detailsTitle->setFont(bold);
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("eventDetails"));
    m_details->setReadOnly(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_details->setLineWrapMode(QPlainTextEdit::WidgetWidth); // all of it in view, long lines wrapped
    m_details->setFont(fixed);

    m_sendStatus = new QLabel(this);
    m_sendStatus->setObjectName(QStringLiteral("sendStatusLabel"));
    m_sendStatus->setWordWrap(true);
    m_runStatus = new QLabel(this);
    m_runStatus->setObjectName(QStringLiteral("runStatusLabel"));
    m_runStatus->setWordWrap(true);
    m_saveEvents = button("saveEventsButton");
    m_saveLog = button("saveTelegramLogButton");
    m_send = button("sendKnxButton");
    m_close = button("closeButton");
    m_goLive = button("goLive");
    m_stopLive = button("stopLive");
    m_liveStatus = new QLabel(this);
    m_liveStatus->setObjectName(QStringLiteral("liveStatusLabel"));
    m_liveStatus->setWordWrap(true);
    m_liveStatus->hide(); // shown from the first live run on
    // Neither timer starts here: goLive starts both, and stopLive stops them before it ends the
    // run.
    m_takeTimer = new QTimer(this);
    m_takeTimer->setInterval(kLiveTakeMs);
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(kLiveFiguresMs);
    // Plain text for every label, so a project name or a message that looks like markup is shown
    // as it is.
    for (QLabel* label : {m_modelNote, m_project, m_kindLabel, m_logTitle, m_detailsTitle, m_sendStatus,
                          m_runStatus, m_liveStatus}) {
        label->setTextFormat(Qt::PlainText);
    }

    auto* input = new QHBoxLayout;
    input->addWidget(m_kindLabel);
    input->addWidget(m_kind);
    input->addWidget(m_event, 1);
    input->addWidget(m_play);
    input->addWidget(m_loadEvents);
    input->addWidget(m_goLive);
    input->addWidget(m_stopLive);

    // Left the grid above the log, right the selected event across the whole height: what it did
    // stays in view at the window's first size.
    auto* logBox = new QWidget(this);
    auto* logLayout = new QVBoxLayout(logBox);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(m_logTitle);
    logLayout->addWidget(m_log, 1);
    logLayout->addWidget(m_runStatus);
    auto* left = new QSplitter(Qt::Vertical, this);
    left->setObjectName(QStringLiteral("twinLeftSplitter"));
    left->setChildrenCollapsible(false);
    // The grid is optional; without one the left pane holds only the log, and every later grid
    // call checks m_grid the same way.
    if (m_grid) {
        left->addWidget(m_grid->widget());
    }
    left->addWidget(logBox);
    auto* detailsBox = new QWidget(this);
    auto* detailsLayout = new QVBoxLayout(detailsBox);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->addWidget(m_detailsTitle);
    detailsLayout->addWidget(m_details, 1);
    auto* middle = new QSplitter(Qt::Horizontal, this);
    middle->setObjectName(QStringLiteral("twinSplitter"));
    middle->setChildrenCollapsible(false);
    middle->addWidget(left);
    middle->addWidget(detailsBox);
    middle->setStretchFactor(0, 3);
    middle->setStretchFactor(1, 2);
    // At the first size: the grid's pane as tall as its used lines, the log below it, and the
    // selected event's text beside them with room for a telegram's line.
    left->setStretchFactor(0, 0);
    // Only the log's pane takes extra height; the grid's pane keeps its own.
    left->setStretchFactor(1, 1);
    // Initial widths in pixels of the left pane and the details pane; the 3:2 stretch factors
    // share out any later change of width.
    middle->setSizes({860, 560});

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_reload);
    bottom->addWidget(m_clear);
    bottom->addWidget(m_saveEvents);
    bottom->addWidget(m_saveLog);
    bottom->addWidget(m_sendStatus, 1);
    bottom->addWidget(m_send);
    bottom->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_modelNote);
    layout->addWidget(m_project);
    layout->addLayout(input);
    layout->addWidget(middle, 1);
    layout->addWidget(m_liveStatus);
    layout->addLayout(bottom);

    connect(m_play, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { play(); }); });
    connect(m_loadEvents, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { loadEvents(); }); });
    connect(m_reload, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { reloadProject(); }); });
    connect(m_clear, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { clearRun(); }); });
    connect(m_saveEvents, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { saveEvents(); }); });
    connect(m_saveLog, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { saveTelegramLog(); }); });
    connect(m_send, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { sendToKnx(); }); });
    // Close calls the overridden reject below, so it asks the same question, and is refused in the
    // same way during a send.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_goLive, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { goLive(); }); });
    connect(m_stopLive, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { stopLive(); }); });
    connect(m_takeTimer, &QTimer::timeout, this, [this] { runGuarded(this, [this] { takeLiveReports(); }); });
    connect(m_statusTimer, &QTimer::timeout, this,
            [this] { runGuarded(this, [this] { updateLiveStatus(); }); });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { updateKindHint(); });
    // Each edit may switch the kind list, and it changes whether Play and the list are enabled.
    connect(m_event, &QLineEdit::textChanged, this, [this] { recogniseKind(); });
    connect(m_log, &QTableWidget::itemSelectionChanged, this,
            [this] { runGuarded(this, [this] { showSelected(); }); });

    // Opens in the folder last remembered for events, with filters for events files, then telegram
    // logs, then all files; an empty result means the user cancelled.
    m_chooseFile = [this](QWidget* parent) {
        const QString filters = text(kTextEventsFilter) + QStringLiteral(";;") + text(kTextLogFilter) +
                                QStringLiteral(";;") + text(kTextAllFilter);
        return QFileDialog::getOpenFileName(parent, text(kTextLoad).remove(QStringLiteral("...")),
                                            qtext(rememberedPart(this, kEventsFolderPart)), filters);
    };
    // Uses the same start folder as loading; the title and the first filter follow the file being
    // saved, and the all-files filter always comes second.
    m_chooseSave = [this](QWidget* parent, SavedFile which) {
        const bool events = which == SavedFile::Events;
        return QFileDialog::getSaveFileName(
            parent, text(events ? kTextSaveEvents : kTextSaveLog).remove(QStringLiteral("...")),
            qtext(rememberedPart(this, kEventsFolderPart)),
            text(events ? kTextEventsFilter : kTextLogFilter) + QStringLiteral(";;") + text(kTextAllFilter));
    };
    // Texts and enabled states are set before any project is read: with m_twin still empty, Play,
    // Load Events, the event field and Go Live start disabled until showEvent reloads the project.
    resize(1440, 860);
    retranslate();
    updateButtons();
}

GatewayTwinWindow::~GatewayTwinWindow() {
    // The live run first: its threads joined and its state saved while the window is whole.
    stopLive(true);
    if (m_sending != nullptr) {
        // The tunnel's waits are bounded: the send ends on its own within seconds.
        m_sending->disconnect(this);
        // Waited for only after disconnecting, so the finished handler, which uses m_sending and
        // the window's labels, never runs for a window being destroyed.
        m_sending->wait();
    }
}

// Sets every visible text from the string table, each log cell and the details included, so it
// also serves as the full redraw after reloadProject. Log rows are rewritten from m_results by
// index, so the row count must equal m_results.size().
void GatewayTwinWindow::retranslate() {
    setWindowTitle(text(kTextCaption));
    m_modelNote->setText(text(kTextModel));
    m_kindLabel->setText(text(kTextEvent));
    for (int i = 0; i < 4; ++i) {
        m_kind->setItemText(i, text(kTextKindFirst + i));
    }
    updateKindHint();
    const std::pair<QPushButton*, std::pair<int, int>> buttons[] = {
        {m_play, {kTextPlay, kTextPlayHint}},
        {m_loadEvents, {kTextLoad, kTextLoadHint}},
        {m_reload, {kTextReload, kTextReloadHint}},
        {m_clear, {kTextClear, kTextClearHint}},
        {m_send, {kTextSend, kTextSendHint}},
        {m_close, {kTextClose, kTextCloseHint}},
        {m_saveEvents, {kTextSaveEvents, kTextSaveEventsHint}},
        {m_saveLog, {kTextSaveLog, kTextSaveLogHint}},
        {m_goLive, {kTextGoLive, kTextGoLiveHint}},
        {m_stopLive, {kTextStopLive, kTextStopLiveHint}},
    };
    for (const auto& [b, texts] : buttons) {
        b->setText(qcaption(langText(texts.first)));
        b->setToolTip(twinToolTip(text(texts.second)));
    }
    if (m_grid) {
        m_grid->retranslate();
    }
    updateLogTitle();
    showLiveFigures();
    m_detailsTitle->setText(text(kTextEvent));
    m_log->setHorizontalHeaderLabels({QStringLiteral("#"), text(kTextEvent), text(kTextDevice),
                                      text(kTextWhere), text(kTextMic), text(kTextOutcome)});
    // The log and the details are built in the interface language.
    for (int row = 0; row < m_log->rowCount(); ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            QTableWidgetItem* item = m_log->item(row, column);
            item->setText(logText(m_results[static_cast<std::size_t>(row)], column));
            if (column == ColumnOutcome) {
                item->setToolTip(twinToolTip(item->text()));
            }
        }
    }
    fitLogColumns();
    showSelected();
    // Three cases: a twin, whether the window's or the live run's, shows the project's name; no
    // open project shows the no-project text; otherwise the project could not be read, and
    // m_problem gives the reason.
    if (m_twin || m_live) {
        m_project->setText(text(kTextProject) + QLatin1Char(' ') + qtext(shared().Project_Name));
    } else if (!shared().hasProject()) {
        m_project->setText(text(kTextNoProject));
    } else {
        m_project->setText(text(kTextProjectUnreadable) + QLatin1Char(' ') + m_problem);
    }
}

void GatewayTwinWindow::fitLogColumns() {
    for (int column = 0; column < ColumnOutcome; ++column) {
        m_log->resizeColumnToContents(column); // the outcome takes the rest and wraps
    }
    // Rows are fitted after the columns, so the wrapping outcome gets the height its final width
    // needs.
    m_log->resizeRowsToContents();
}

void GatewayTwinWindow::updateKindHint() {
    // One hint for every kind: the text says which it is.
    m_event->setPlaceholderText(text(kTextPlaceholder));
    // Both KNX kinds share one tool tip: index 3 (KNX response) is clamped to 2, and -1 from an
    // empty list to 0.
    m_event->setToolTip(
        twinToolTip(text(kTextPlaceholderFirst + std::min(std::max(0, m_kind->currentIndex()), 2))));
}

// The list is enabled only when the text gives no kind or gives a KNX write, the one case where
// the user still chooses between write and response.
bool GatewayTwinWindow::kindChoosable() const {
    const auto kind = twin::recogniseEventKind(m_event->text().toStdString());
    return !kind || *kind == twin::EventKind::KnxWrite;
}

// Follows the typed text: a recognised uplink or join selects that kind, and a recognised KNX
// write selects write only when the list shows uplink or join, so a chosen KNX response stays.
// Text that gives no kind leaves the list as it is.
void GatewayTwinWindow::recogniseKind() {
    const auto kind = twin::recogniseEventKind(m_event->text().toStdString());
    if (kind) {
        const twin::EventKind chosen = kKinds[std::max(0, m_kind->currentIndex())];
        if (*kind != twin::EventKind::KnxWrite) {
            m_kind->setCurrentIndex(kindIndex(*kind));
        } else if (chosen != twin::EventKind::KnxWrite && chosen != twin::EventKind::KnxResponse) {
            m_kind->setCurrentIndex(kindIndex(twin::EventKind::KnxWrite));
        }
    }
    updateButtons();
}

// A non-spontaneous show comes from the program opening the window, not from the window system
// restoring it, so each opening reads the project afresh.
void GatewayTwinWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // While live the twin is the live run's: it is built again after "Stop" only.
    if (!event->spontaneous() && !m_live) {
        runGuarded(this, [this] { reloadProject(); });
        m_event->setFocus();
    }
}

void GatewayTwinWindow::closeEvent(QCloseEvent* event) {
    if (m_sending != nullptr) {
        event->ignore(); // the send ends within its bounded waits
        return;
    }
    QDialog::closeEvent(event);
}

// Refused outright while a send runs, so the window outlives the send thread.
void GatewayTwinWindow::reject() {
    if (m_sending != nullptr) {
        return;
    }
    // Close, Escape and the title bar's close all end here: a run is not lost without a question.
    if (!m_events.empty() &&
        !dialogs().askDiscard(this, text(kTextCloseRun, {static_cast<long long>(m_events.size())}))) {
        return;
    }
    // A live run ends first (its state saved); the window closes with it.
    stopLive();
    // Emptied only after stopLive, which takes the run's last reports into m_events, so nothing of
    // the run outlasts the close.
    m_events.clear();
    m_results.clear();
    m_changes.clear();
    m_log->setRowCount(0);
    QDialog::reject();
}

// Builds a new twin from the saved project and, when that works and a run exists, plays the whole
// run on it from the first event. On failure m_twin stays empty, m_problem holds the reason, and
// the log keeps its rows.
void GatewayTwinWindow::reloadProject() {
    m_twin.reset();
    m_problem.clear();
    m_runStatus->clear();
    const SharedState& state = shared();
    if (state.hasProject()) {
        auto created = twin::GatewayTwin::create(state.Project_Dir, twin::TwinOptions{});
        if (created) {
            m_twin = std::move(created).value();
        } else {
            m_problem = qtext(created.error());
        }
    }
    if (m_grid) {
        // An empty path when the twin could not be built, so the grid shows no project rather than
        // an old one.
        m_grid->showProject(m_twin ? state.Project_Dir : std::filesystem::path());
    }
    if (m_twin && !m_events.empty()) {
        // The run played again on the rules as they are now, each outcome in the log compared with
        // the last.
        std::vector<twin::EventResult> replayed;
        const std::size_t first = firstShownEvent();
        // One change list per shown row, filled below; m_changes[k] belongs to m_results[k] and to
        // row k of the log.
        m_changes.assign(m_results.size(), {});
        long long changed = 0;
        for (std::size_t i = 0; i < m_events.size(); ++i) {
            twin::EventResult result = m_twin->apply(m_events[i]);
            // Every event is applied so the new twin reaches the run's state, but only events from
            // first on give rows. Were first 50 of 250 events, events 50 to 249 would be compared
            // with rows 0 to 199, while events 0 to 49 only build state.
            if (i >= first) {
                std::vector<std::string>& changes = m_changes[i - first];
                changes = twin::outcomeChanges(m_results[i - first], result);
                changed += changes.empty() ? 0 : 1;
                replayed.push_back(std::move(result));
            }
        }
        // Replaced only after the comparison, since outcomeChanges reads the old outcomes;
        // refillLog then colours each row whose change list is not empty.
        m_results = std::move(replayed);
        const int row = m_log->currentRow();
        refillLog();
        // The row selected before stays selected when it still exists, otherwise the newest row;
        // rowCount() - 1 is -1 for an empty log, which selects nothing.
        m_log->selectRow(row >= 0 && row < m_log->rowCount() ? row : m_log->rowCount() - 1);
        m_runStatus->setText(text(kTextReplayed, {static_cast<long long>(m_events.size()), changed}));
    } else if (!m_twin && !m_events.empty()) {
        // The run stays as it was until the project can be read again.
        m_runStatus->setText(text(kTextReloadFailed));
    }
    // Shows the array after the replay, or the freshly built one when there is no run.
    if (m_twin && m_grid) {
        m_grid->showValues(m_twin->array());
    }
    // retranslate rewrites the project line, the log texts and the details to match the new twin
    // and m_problem.
    retranslate();
    updateButtons();
}

void GatewayTwinWindow::refillLog() {
    m_log->setRowCount(0);
    for (const twin::EventResult& result : m_results) {
        addLogRow(result);
    }
    fitLogColumns();
}

// Starts the run over: the twin is reset rather than rebuilt from the project, and the per-run
// lists and the log are emptied together, so their rows stay aligned.
void GatewayTwinWindow::clearRun() {
    if (m_twin) {
        m_twin->reset();
        if (m_grid) {
            m_grid->showValues(m_twin->array());
        }
    }
    m_events.clear();
    m_results.clear();
    m_changes.clear();
    m_log->setRowCount(0);
    m_runStatus->clear();
    showSelected();
    updateButtons();
}

void GatewayTwinWindow::play() {
    if (!m_twin) {
        return;
    }
    // The -1 of an empty combo is taken as the first kind.
    const int kind = std::max(0, m_kind->currentIndex());
    const std::string typed = m_event->text().toStdString();
    // The kind the text gives; the list decides only a KNX write from a response, and names the
    // kind an unreadable text was meant as.
    const twin::EventKind knxKind = kKinds[kind] == twin::EventKind::KnxResponse
                                        ? twin::EventKind::KnxResponse
                                        : twin::EventKind::KnxWrite;
    // A text that cannot be read is refused for what it looks like: a telegram when the list says
    // KNX and the text holds a group address's "/", a frame otherwise.
    const bool knxMeant =
        kKinds[kind] == twin::EventKind::KnxWrite || kKinds[kind] == twin::EventKind::KnxResponse;
    // For example, text that gives no kind, with the list on KNX write and a '/' in the text, goes
    // to readEvent as that kind, so its error speaks of a telegram. Anything else goes to
    // readRecognisedEvent, with the list naming only write or response.
    auto read = !twin::recogniseEventKind(typed) && knxMeant && typed.find('/') != std::string::npos
                    ? twin::readEvent(twin::eventKindName(kKinds[kind]), typed)
                    : twin::readRecognisedEvent(typed, knxKind);
    if (!read) {
        dialogs().error(this, text(kTextEventUnreadable) + QLatin1Char('\n') + qtext(read.error()));
        return;
    }
    playEvents(std::move(read).value());
}

// Applies each event in order on m_twin, which its callers have checked is built, keeping its
// outcome and then moving the event into m_events; all the outcomes go to showAdded together.
void GatewayTwinWindow::playEvents(std::vector<twin::TwinEvent> events) {
    std::vector<twin::EventResult> results;
    for (twin::TwinEvent& event : events) {
        results.push_back(m_twin->apply(event));
        m_events.push_back(std::move(event));
    }
    showAdded(std::move(results));
}

// Appends a batch of outcomes to the log and keeps at most kLogRowsShown rows; m_results,
// m_changes and the table's rows are trimmed and grown in step.
void GatewayTwinWindow::showAdded(std::vector<twin::EventResult> added) {
    if (added.empty()) {
        updateButtons();
        return;
    }
    // The newest event is shown when the user was looking at the newest (or at none); another
    // row chosen stays chosen while the log grows.
    const twin::EventResult* chosen = selected();
    // Compares addresses: the newest row gets the selection when it had it, or when nothing was
    // selected. This must be read before m_results changes.
    const bool follow = chosen == nullptr || chosen == &m_results.back();
    // The log keeps the newest kLogRowsShown rows: the oldest go, those shown first.
    if (added.size() > kLogRowsShown) {
        added.erase(added.begin(), added.end() - static_cast<std::ptrdiff_t>(kLogRowsShown));
    }
    // Were kLogRowsShown 1000, with 990 rows and 30 added, total is 1020: the first 20 rows leave
    // the table, m_results and m_changes, and the 30 new rows follow.
    const std::size_t total = m_results.size() + added.size();
    if (total > kLogRowsShown) {
        const auto gone = static_cast<std::ptrdiff_t>(total - kLogRowsShown);
        for (std::ptrdiff_t i = 0; i < gone; ++i) {
            m_log->removeRow(0);
        }
        m_results.erase(m_results.begin(), m_results.begin() + gone);
        m_changes.erase(m_changes.begin(), m_changes.begin() + gone);
    }
    // After the trim the table's row count equals m_results.size() again, so it marks where the
    // new outcomes start in m_results.
    const int firstNew = m_log->rowCount();
    for (twin::EventResult& result : added) {
        m_results.push_back(std::move(result));
        // New rows carry no reload changes.
        m_changes.emplace_back();
    }
    for (std::size_t i = static_cast<std::size_t>(firstNew); i < m_results.size(); ++i) {
        addLogRow(m_results[i]);
    }
    if (m_live) {
        // A batch of a live run: only the new rows are fitted, the work bounded by the batch.
        for (int column = 0; column < ColumnOutcome; ++column) {
            m_log->resizeColumnToContents(column);
        }
        for (int row = firstNew; row < m_log->rowCount(); ++row) {
            m_log->resizeRowToContents(row);
        }
    } else {
        fitLogColumns();
    }
    if (follow) {
        m_log->selectRow(m_log->rowCount() - 1);
    }
    if (m_grid) {
        // While live, m_twin is empty and the window's copy of the live array is shown instead.
        m_grid->showValues(m_twin ? m_twin->array() : m_liveArray);
    }
    updateLogTitle();
    updateButtons();
}

void GatewayTwinWindow::updateLogTitle() {
    const std::size_t first = firstShownEvent();
    // With firstShownEvent() at 0 the title stands alone; otherwise it adds the number of outcomes
    // shown and of all events in the run.
    m_logTitle->setText(first == 0 ? text(kTextLog)
                                   : text(kTextLog) + QStringLiteral(" (") +
                                         text(kTextLogShows, {static_cast<long long>(m_results.size()),
                                                              static_cast<long long>(m_events.size())}) +
                                         QLatin1Char(')'));
}

void GatewayTwinWindow::loadEvents() {
    if (!m_twin) {
        return;
    }
    const QString file = m_chooseFile(this);
    if (file.isEmpty()) {
        return;
    }
    // The folder is remembered as soon as a file is chosen, even when reading it then fails.
    rememberPart(this, kEventsFolderPart, QFileInfo(file).absolutePath().toStdString());
    std::ifstream in(utf8Path(file.toStdString()), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // in has failed when the file could not be opened or read; the error gives the path.
    if (!in) {
        dialogs().error(this, text(kTextFileUnreadable) + QLatin1Char('\n') + file);
        return;
    }
    // What the command line reads: an events file, or a telegram log (XML) of the bus monitor.
    const std::string bytes = content.str();
    // Only the first 64 bytes, trimmed, decide the format. Text starting with '<', also after the
    // three-byte prefix that rfind checks, is read as a telegram log; anything else, an empty file
    // included, is read as an events file.
    const std::string head = trim(std::string_view(bytes).substr(0, 64));
    // Starts as an error, and one of the branches below always assigns it.
    Result<std::vector<twin::TwinEvent>> read = Error{};
    std::size_t skipped = 0;
    if (!head.empty() && (head.front() == '<' || head.rfind("\xEF\xBB\xBF<", 0) == 0)) {
        auto log = twin::readTelegramLog(bytes);
        if (log) {
            // The number of the log's entries that gave no event; it is reported only after the
            // events are played.
            skipped = log->skipped;
            read = std::move(log->events);
        } else {
            read = Error{log.error()};
        }
    } else {
        read = twin::readEventFile(bytes);
    }
    if (!read) {
        dialogs().error(this, text(kTextFileUnreadable) + QLatin1Char('\n') + file + QLatin1Char('\n') +
                                  qtext(read.error()));
        return;
    }
    // Added to the run, or a fresh one: the user says which.
    if (!m_events.empty() &&
        !dialogs().ask(this, text(kTextAddOrFresh, {static_cast<long long>(m_events.size())}))) {
        // A "no" clears the run first, so the file plays as a fresh run; a "yes" adds its events
        // to the run.
        clearRun();
    }
    playEvents(std::move(read).value());
    // Set after playing, since playEvents leaves the run status as it is.
    if (skipped > 0) {
        m_runStatus->setText(text(kTextSkipped, {static_cast<long long>(skipped)}));
    }
}

void GatewayTwinWindow::saveEvents() {
    // Every event of the run, including those whose rows have left the log.
    saveFile(SavedFile::Events, twin::eventFileText(m_events));
}

void GatewayTwinWindow::saveTelegramLog() {
    // Only telegrams of the outcomes the log still shows, in event order, stamped with the current
    // time.
    std::vector<twin::KnxTelegram> telegrams;
    for (const twin::EventResult& r : m_results) {
        telegrams.insert(telegrams.end(), r.knx.begin(), r.knx.end());
    }
    saveFile(SavedFile::TelegramLog, twin::telegramLogXml(telegrams, std::chrono::system_clock::now()));
}

// Asks for a name, writes content with writeFileAtomic, and remembers the folder only after the
// write succeeds.
void GatewayTwinWindow::saveFile(SavedFile which, const std::string& content) {
    const QString file = m_chooseSave(this, which);
    if (file.isEmpty()) {
        return;
    }
    // Written whole or not at all.
    const Status written = writeFileAtomic(utf8Path(file.toStdString()), content);
    if (!written) {
        dialogs().error(this, text(kTextCannotWrite) + QLatin1Char('\n') + file + QLatin1Char('\n') +
                                  qtext(written.errorText));
        return;
    }
    rememberPart(this, kEventsFolderPart, QFileInfo(file).absolutePath().toStdString());
    m_runStatus->setText(text(kTextSaved) + QLatin1Char(' ') + file);
}

QString GatewayTwinWindow::logText(const twin::EventResult& r, int column) const {
    const bool lorawan = r.kind == twin::EventKind::Uplink || r.kind == twin::EventKind::Join;
    switch (column) {
    case ColumnNumber:
        // The event's number within the whole run, counting from 1: r's index in m_results, taken
        // from its address, plus firstShownEvent(). r must be an element of m_results.
        return QString::number(static_cast<long long>(firstShownEvent()) + (&r - m_results.data()) + 1);
    case ColumnKind:
        return text(kTextKindFirst + kindIndex(r.kind));
    case ColumnDevice:
        // A KNX event, or a LoRaWAN event without a known device number, shows only a DevAddr when
        // there is one, and nothing otherwise.
        if (!lorawan || r.device <= 0) {
            return r.devAddr ? QStringLiteral("DevAddr ") + hex32(*r.devAddr) : QString();
        }
        {
            // The device by number and name, as the device table shows it.
            const std::string name = deviceName(r.device);
            // Device 3 named Boiler with DevAddr 0x26011BDA gives "3: Boiler (26011bda)"; a
            // missing name or address leaves its part out.
            return QString::number(r.device) +
                   (name.empty() ? QString() : QStringLiteral(": ") + qtext(name)) +
                   (r.devAddr ? QStringLiteral(" (%1)").arg(hex32(*r.devAddr)) : QString());
        }
    case ColumnWhere:
        // KNX events show the group address and the data in hex, using address 0 and empty data
        // when either is missing.
        if (!lorawan) {
            return qtext(twin::groupAddressText(r.destination.value_or(0))) + QStringLiteral(" = ") +
                   hex(r.data.value_or(twin::Bytes{}));
        }
        // LoRaWAN shows frame counter and port as "17 / 2", with "-" for whichever is missing, and
        // nothing when both are.
        if (r.fcnt || r.port) {
            return (r.fcnt ? QString::number(*r.fcnt) : QStringLiteral("-")) + QStringLiteral(" / ") +
                   (r.port ? QString::number(*r.port) : QStringLiteral("-"));
        }
        return {};
    case ColumnMic:
        return r.micOk ? text(*r.micOk ? kTextMicOk : kTextMicFailed) : QString();
    case ColumnOutcome: {
        // A refused event shows the refusal, followed by the first note, when there is one, as its
        // reason.
        if (r.refused) {
            return text(kTextRefused) + QLatin1Char(' ') +
                   (r.notes.empty() ? QString() : qtext(twin::localNote(r.notes.front())));
        }
        // Counts changed bytes, not changes: one change of 4 bytes and one of 2 give 6.
        long long changed = 0;
        for (const twin::ArrayChange& c : r.arrayChanges) {
            changed += static_cast<long long>(c.after.size());
        }
        if (changed == 0 && r.knx.empty() && r.downlinks.empty() && !r.notes.empty()) {
            return qtext(twin::localNote(r.notes.front())); // why nothing happened ("value unchanged")
        }
        return text(kTextOutcomeSummary, {changed, static_cast<long long>(r.knx.size()),
                                          static_cast<long long>(r.downlinks.size())});
    }
    default:
        return {};
    }
}

// Appends one row for result; the row's index looks up m_changes, so outcomes and change lists
// must be pushed in the same order.
void GatewayTwinWindow::addLogRow(const twin::EventResult& result) {
    const int row = m_log->rowCount();
    m_log->insertRow(row);
    for (int column = 0; column < ColumnCount; ++column) {
        auto* item = new QTableWidgetItem(logText(result, column));
        // A refused event gets red text in every column; a row whose outcome the last reload
        // changed also gets the highlight background.
        if (result.refused) {
            item->setForeground(QColor(0xB0, 0x10, 0x10));
        }
        if (static_cast<std::size_t>(row) < m_changes.size() &&
            !m_changes[static_cast<std::size_t>(row)].empty()) {
            item->setBackground(kChangedBackground); // the last reload changed this outcome
        }
        if (column == ColumnOutcome) {
            item->setToolTip(twinToolTip(item->text()));
        }
        m_log->setItem(row, column, item);
    }
}

const twin::EventResult* GatewayTwinWindow::selected() const {
    const QList<QTableWidgetItem*> items = m_log->selectedItems();
    if (items.isEmpty()) {
        return nullptr;
    }
    // Single-row selection makes the first selected item's row the selected row; a row outside
    // m_results gives nullptr.
    const int row = items.front()->row();
    return row >= 0 && row < static_cast<int>(m_results.size()) ? &m_results[static_cast<std::size_t>(row)]
                                                                : nullptr;
}

// Builds the details text. A header line of the event's identifying fields, joined by commas,
// comes first. Then come the refusal, the payload, and sections for reload changes, rule outcomes,
// array changes, telegrams, downlinks and remaining notes, each after a blank line.
QString GatewayTwinWindow::detailsText(const twin::EventResult& r) const {
    QStringList lines;
    QStringList head{text(kTextKindFirst + kindIndex(r.kind))};
    if (r.device > 0) {
        head << text(kTextDevice) + QLatin1Char(' ') + QString::number(r.device);
    }
    if (r.devAddr) {
        head << QStringLiteral("DevAddr ") + hex32(*r.devAddr);
    }
    if (r.fcnt) {
        head << QStringLiteral("FCnt ") + QString::number(*r.fcnt);
    }
    if (r.port) {
        head << QStringLiteral("FPort ") + QString::number(*r.port);
    }
    if (r.micOk) {
        head << QStringLiteral("MIC ") + text(*r.micOk ? kTextMicOk : kTextMicFailed);
    }
    if (r.destination) {
        head << qtext(twin::groupAddressText(*r.destination)) + QStringLiteral(" = ") +
                    hex(r.data.value_or(twin::Bytes{}));
    }
    lines << head.join(QStringLiteral(", "));
    if (r.refused) {
        lines << text(kTextRefused) + QLatin1Char(' ') +
                     (r.notes.empty() ? QString() : qtext(twin::localNote(r.notes.front())));
    }
    if (r.payload) {
        lines << QStringLiteral("FRMPayload ") + hex(*r.payload);
    }
    const auto section = [&lines](const QString& title) { lines << QString() << title; };
    // As in logText, r's row comes from its address, so r must be an element of m_results for its
    // reload changes to show.
    const auto row = static_cast<std::size_t>(&r - m_results.data());
    if (row < m_changes.size() && !m_changes[row].empty()) {
        section(text(kTextChangedByReload));
        for (const std::string& change : m_changes[row]) {
            lines << QStringLiteral("  ") + qtext(change);
        }
    }
    if (!r.rules.empty()) {
        // The rule lines follow a blank line but have no title.
        lines << QString();
        for (const twin::RuleResult& rule : r.rules) {
            // Each rule's outcome value is an offset from kTextRuleOutcomeFirst, in the order
            // noted beside that constant.
            lines << QStringLiteral("  ") + text(kTextUplinkRule, {rule.rule}) + QLatin1Char(' ') +
                         text(kTextRuleOutcomeFirst + static_cast<int>(rule.outcome));
        }
    }
    if (!r.arrayChanges.empty()) {
        section(text(kTextArrayChanges));
        for (const twin::ArrayChange& c : r.arrayChanges) {
            // The change's last byte: position 10 with 3 bytes gives 12 and shows as a range,
            // while a single byte shows as one position.
            const auto last = static_cast<long long>(c.position) + static_cast<long long>(c.after.size()) - 1;
            const QString where =
                c.after.size() == 1 ? text(kTextByte, {c.position}) : text(kTextBytes, {c.position, last});
            lines << QStringLiteral("  ") + where + QStringLiteral(": ") + hex(c.before) + kArrow +
                         hex(c.after);
        }
    }
    if (!r.knx.empty()) {
        section(text(kTextTelegrams));
        for (const twin::KnxTelegram& t : r.knx) {
            // The frame's group flag decides whether the destination is written as a group address
            // or an individual address.
            const QString destination =
                qtext(t.frame.group ? twin::groupAddressText(t.frame.destination)
                                    : twin::individualAddressText(t.frame.destination));
            lines << QStringLiteral("  ") + text(kTextKnxRow, {t.row}) + QStringLiteral(": ") +
                         qtext(twin::individualAddressText(t.frame.source)) + kArrow + destination +
                         QStringLiteral(", ") + qtext(std::string(twin::priorityName(t.frame.priority))) +
                         QStringLiteral(", data ") + hex(t.frame.data) + QStringLiteral(", cEMI ") +
                         hex(t.cemi);
        }
    }
    if (!r.downlinks.empty()) {
        section(text(kTextDownlinks));
        for (const twin::LoRaWANFrameOut& d : r.downlinks) {
            QStringList parts{text(kTextDevice) + QLatin1Char(' ') + QString::number(d.device)};
            if (d.port) {
                parts << QStringLiteral("FPort ") + QString::number(*d.port);
            }
            if (d.fcnt) {
                parts << QStringLiteral("FCnt ") + QString::number(*d.fcnt);
            }
            if (d.payload) {
                parts << QStringLiteral("FRMPayload ") + hex(*d.payload);
            }
            // PHYPayload is given in Base64, unlike the other payloads, which are in hex.
            parts << QStringLiteral("PHYPayload ") + qtext(twin::toBase64(d.phyPayload));
            lines << QStringLiteral("  ") + parts.join(QStringLiteral(", "));
        }
    }
    // A refused event's reason stands once, at the top.
    const std::size_t firstNote = r.refused ? 1 : 0;
    if (r.notes.size() > firstNote) {
        section(text(kTextNotes));
        for (std::size_t i = firstNote; i < r.notes.size(); ++i) {
            lines << QStringLiteral("  ") + qtext(twin::localNote(r.notes[i]));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Refreshes the details and lights in the grid each byte the selected event changed, with its
// before and after values as the byte's text; with no selection both are cleared.
void GatewayTwinWindow::showSelected() {
    const twin::EventResult* r = selected();
    m_details->setPlainText(r != nullptr ? detailsText(*r) : QString());
    if (m_grid) {
        std::vector<TwinArrayGrid::LitByte> lit;
        if (r != nullptr) {
            for (const twin::ArrayChange& c : r->arrayChanges) {
                // Pairs bytes only while both before and after have one, so a change with fewer
                // before bytes lights fewer positions.
                for (std::size_t i = 0; i < c.after.size() && i < c.before.size(); ++i) {
                    lit.push_back(
                        {c.position + static_cast<int>(i), hex({c.before[i]}) + kArrow + hex({c.after[i]})});
                }
            }
        }
        m_grid->light(lit);
    }
    updateButtons();
}

// Sets every control's enabled state from the twin, the send thread, the live run, the run's
// events and the selection; it is called after changes to any of these.
void GatewayTwinWindow::updateButtons() {
    const bool ready = m_twin != nullptr;
    const bool idle = m_sending == nullptr;
    bool telegrams = false;
    for (const twin::EventResult& r : m_results) {
        telegrams = telegrams || !r.knx.empty();
    }
    const twin::EventResult* shown = selected();
    const bool live = m_live != nullptr;
    m_play->setEnabled(ready);
    m_loadEvents->setEnabled(ready);
    m_event->setEnabled(ready);
    m_kind->setEnabled(ready && kindChoosable());
    m_clear->setEnabled(ready && idle);
    // Reload is disabled while live, since it would build the twin that the live run holds, and it
    // waits for a send to end.
    m_reload->setEnabled(idle && !live);
    m_saveEvents->setEnabled(!m_events.empty());
    m_saveLog->setEnabled(telegrams);
    // Greyed out for an event that sends no telegram.
    m_send->setEnabled((ready || live) && idle && shown != nullptr && !shown->knx.empty());
    m_close->setEnabled(idle);
    // While live the twin is the live run's: what would play on it or build it anew waits
    // (Play, Load Events, Clear are greyed out with it).
    m_goLive->setEnabled(ready && !live);
    m_stopLive->setEnabled(live);
}

// The old document in the data folder, read only to take its address over.
std::filesystem::path GatewayTwinWindow::settingsFile() const {
    return shared().Data_Dir / twin::kTwinSettingsFileName;
}

namespace {

// The interface used last: kept in the settings' "windows" group; an address kept by an earlier
// version in its own "GatewayTwin.xml" is taken over once.
QString rememberedInterface(const QWidget* window, const std::filesystem::path& oldFile) {
    // The settings come first: the old document is read only while no interface is remembered
    // there, and a non-empty address found in it is stored, so later calls find it in the
    // settings.
    std::string address = rememberedPart(window, kInterfacePart);
    if (address.empty()) {
        address = twin::readTwinInterface(oldFile);
        if (!address.empty()) {
            rememberPart(window, kInterfacePart, address);
        }
    }
    return qtext(address);
}

} // namespace

// Asks for the interface, checks it with parseKnxEndpoint, remembers it, and sends the cEMI frames
// of the selected outcome's telegrams on a separate thread. A non-null m_sending marks a running
// send for every other method.
void GatewayTwinWindow::sendToKnx() {
    const twin::EventResult* r = selected();
    if (r == nullptr || m_sending != nullptr) {
        return;
    }
    if (r->knx.empty()) {
        dialogs().information(this, text(kTextNoTelegrams));
        return;
    }
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("knxInterfaceDialog"));
    ask.setWindowTitle(text(kTextSend).remove(QStringLiteral("...")));
    ask.setLabelText(text(kTextAddress));
    ask.setTextValue(rememberedInterface(this, settingsFile()));
    // The buttons in the program's language, whatever Qt's own translations hold.
    ask.setOkButtonText(qcaption(langText(kTextOkButton)));
    ask.setCancelButtonText(qcaption(langText(kTextCancelButton)));
    if (ask.exec() != QDialog::Accepted) {
        return;
    }
    // The trimmed text is both parsed and remembered, so the next dialog shows the address as
    // typed, not as parsed.
    const QString typed = ask.textValue().trimmed();
    const auto endpoint = twin::parseKnxEndpoint(typed.toStdString());
    if (!endpoint) {
        dialogs().error(this, text(kTextBadInterface) + QLatin1Char('\n') + typed + QLatin1Char('\n') +
                                  qtext(endpoint.error()));
        return;
    }
    // Remembered for the next send, with the other windows' layouts.
    rememberPart(this, kInterfacePart, typed.toStdString());

    std::vector<twin::Bytes> frames;
    for (const twin::KnxTelegram& t : r->knx) {
        // Copied out, so the thread works only on its own data while the log may change.
        frames.push_back(t.cemi);
    }
    const QString where = qtext(endpoint->host) + QLatin1Char(':') + QString::number(endpoint->port);
    const int count = static_cast<int>(frames.size());
    // Shared by the thread, which writes the result, and the finished handler, which reads it
    // after the thread has ended.
    auto status = std::make_shared<Status>(Status::success());
    // The tunnel waits on its socket (every wait bounded); the window stays responsive meanwhile.
    m_sending = QThread::create([endpoint = *endpoint, frames = std::move(frames), status] {
        *status = twin::sendByTunnel(endpoint, frames);
    });
    m_sending->setObjectName(QStringLiteral("knxSendThread"));
    // With this as the context, the handler runs on the window's thread. m_sending is cleared
    // before sendFinished, so updateButtons there sees no send running.
    connect(m_sending, &QThread::finished, this, [this, where, count, status] {
        m_sending->deleteLater();
        m_sending = nullptr;
        runGuarded(this, [&] { sendFinished(where, count, *status); });
    });
    // The status text and button states are set before start, so the window shows the send, and
    // refuses a second one, from the moment it begins.
    m_sendStatus->setText(text(kTextSending, {count}) + QLatin1Char(' ') + where + QStringLiteral("..."));
    updateButtons();
    m_sending->start();
}

// Shows the send's outcome in a dialog after the status line is cleared and the buttons enabled
// again.
void GatewayTwinWindow::sendFinished(const QString& where, int count, const Status& status) {
    m_sendStatus->clear();
    updateButtons();
    if (status) {
        dialogs().information(this, text(kTextSent, {count}) + QLatin1Char(' ') + where);
    } else {
        dialogs().error(this, text(kTextNotSent) + QLatin1Char('\n') + qtext(status.errorText));
    }
}

// Names come from the twin or, while live, from the names copied in goLive; an unknown number
// gives an empty string.
std::string GatewayTwinWindow::deviceName(int number) const {
    if (m_twin) {
        return m_twin->deviceName(number);
    }
    const auto found = m_liveDeviceNames.find(number);
    return found == m_liveDeviceNames.end() ? std::string() : found->second;
}

// Builds the saved project's twin anew and applies every event of the run, dropping the outcomes,
// so the log keeps the rows it has. On failure m_twin stays empty and m_problem says why.
bool GatewayTwinWindow::rebuildTwin() {
    // The twin of the project as saved, the run's events played on it again.
    m_twin.reset();
    auto created = twin::GatewayTwin::create(shared().Project_Dir, twin::TwinOptions{});
    if (!created) {
        m_problem = qtext(created.error());
        return false;
    }
    m_twin = std::move(created).value();
    for (const twin::TwinEvent& event : m_events) {
        (void)m_twin->apply(event);
    }
    return true;
}

void GatewayTwinWindow::goLive() {
    // Needs a built twin, which the run takes over, and no run already going.
    if (!m_twin || m_live) {
        return;
    }
    QDialog ask(this);
    ask.setObjectName(QStringLiteral("goLiveDialog"));
    ask.setWindowTitle(text(kTextGoLive).remove(QStringLiteral("...")));
    auto* forwarderLabel = new QLabel(text(kTextForwarderAddress), &ask);
    auto* forwarder = new QLineEdit(&ask);
    forwarder->setObjectName(QStringLiteral("liveForwarderEdit"));
    const std::string keptForwarder = rememberedPart(this, kLiveForwarderPart);
    // The remembered forwarder address, or kDefaultForwarder the first time.
    forwarder->setText(keptForwarder.empty() ? kDefaultForwarder : qtext(keptForwarder));
    auto* knxLabel = new QLabel(text(kTextLiveInterface), &ask);
    auto* knx = new QLineEdit(&ask);
    knx->setObjectName(QStringLiteral("liveKnxEdit"));
    knx->setText(qtext(rememberedPart(this, kLiveInterfacePart)));
    for (QLabel* label : {forwarderLabel, knxLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    // The buttons in the program's language, whatever Qt's own translations hold.
    buttons->button(QDialogButtonBox::Ok)->setText(qcaption(langText(kTextOkButton)));
    buttons->button(QDialogButtonBox::Cancel)->setText(qcaption(langText(kTextCancelButton)));
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    auto* layout = new QVBoxLayout(&ask);
    layout->addWidget(forwarderLabel);
    layout->addWidget(forwarder);
    layout->addWidget(knxLabel);
    layout->addWidget(knx);
    layout->addWidget(buttons);
    ask.setMinimumWidth(480);
    if (ask.exec() != QDialog::Accepted) {
        return;
    }
    const QString typedForwarder = forwarder->text().trimmed();
    const QString typedKnx = knx->text().trimmed();
    // Both addresses are checked before either is remembered, so a refused entry leaves the
    // settings as they were.
    const auto listen = parseListenAddress(typedForwarder);
    if (!listen) {
        dialogs().error(this, text(kTextBadForwarder) + QLatin1Char('\n') + typedForwarder +
                                  QLatin1Char('\n') + text(kTextNotListenAddress));
        return;
    }
    std::optional<twin::KnxEndpoint> endpoint;
    // An empty KNX field runs without a KNX/IP interface: endpoint stays empty, and the status
    // shows the no-KNX text.
    if (!typedKnx.isEmpty()) {
        auto parsed = twin::parseKnxEndpoint(typedKnx.toStdString());
        if (!parsed) {
            dialogs().error(this, text(kTextBadInterface) + QLatin1Char('\n') + typedKnx + QLatin1Char('\n') +
                                      qtext(parsed.error()));
            return;
        }
        endpoint = std::move(parsed).value();
    }
    // Remembered for the next run, with the other windows' layouts.
    rememberPart(this, kLiveForwarderPart, typedForwarder.toStdString());
    rememberPart(this, kLiveInterfacePart, typedKnx.toStdString());

    // The devices as the project's documents give them.
    const std::filesystem::path projectDir = shared().Project_Dir;
    auto project = loadProjectFolder(projectDir);
    // A project folder that cannot be loaded and devices that cannot be read end the same way,
    // with the reason in one error dialog.
    Result<twin::LiveProject> devices = project ? twin::readLiveProject(project->documents())
                                                : Result<twin::LiveProject>(Error{project.error()});
    if (!devices) {
        dialogs().error(this, text(kTextLiveCannotStart) + QLatin1Char('\n') + qtext(devices.error()));
        return;
    }
    twin::LiveOptions options;
    options.forwarderHost = listen->host;
    options.forwarderPort = listen->port;
    options.knx = endpoint;
    m_liveDeviceNames.clear();
    // Each live device's name is copied from m_twin now, because m_twin moves into the run below
    // and deviceName then reads this map.
    for (const twin::LiveDevice& device : devices->devices) {
        m_liveDeviceNames[device.number] = m_twin->deviceName(device.number);
    }
    // The window and the inbox start from the twin's current array, so the inbox's patching
    // continues from the state the run takes over.
    m_liveArray = m_twin->array();
    auto inbox = std::make_shared<LiveInbox>();
    inbox->array = m_liveArray;
    // The run goes on with the window's twin: the array, the counters and the sessions as the run
    // left them.
    auto started = twin::LiveTwin::start(std::move(m_twin), std::move(devices).value(), options,
                                         [inbox](const twin::LiveReport& report) { inbox->take(report); });
    if (!started) {
        // The twin went with the attempt: built again, the run's events played on it.
        rebuildTwin();
        // retranslate follows, so the project line shows whether the rebuild worked.
        retranslate();
        updateButtons();
        dialogs().error(this, text(kTextLiveCannotStart) + QLatin1Char('\n') + qtext(started.error()));
        return;
    }
    m_live = std::move(started).value();
    m_inbox = std::move(inbox);
    m_liveProjectDir = projectDir;
    // The port comes from the run, not from the typed address, so a typed port 0 shows the port
    // the run reports.
    m_liveListen = qtext(listen->host) + QLatin1Char(':') + QString::number(m_live->forwarderPort());
    m_liveKnx =
        endpoint ? qtext(endpoint->host) + QLatin1Char(':') + QString::number(endpoint->port) : QString();
    // The figures of an earlier run are reset; m_liveFigures keeps the old counters until
    // updateLiveStatus below replaces them.
    m_liveMessage.clear();
    m_pullsSeen = 0;
    m_lastPull.clear();
    m_runStatus->clear();
    // The timers start only once the run is up; updateLiveStatus fills the status line at once
    // rather than after the first half second.
    m_takeTimer->start();
    m_statusTimer->start();
    updateLiveStatus();
    m_liveStatus->show();
    updateButtons();
}

// Moves what the inbox gathered into the window: under the lock only a swap and a copy, then
// outside it each line is read back into m_events and its outcome passed to the log.
void GatewayTwinWindow::takeLiveReports() {
    if (!m_inbox) {
        return;
    }
    std::deque<LiveInbox::Entry> entries;
    {
        std::lock_guard lock(m_inbox->mutex);
        // Swapping leaves the inbox an empty deque and holds the lock only briefly, so the run's
        // threads keep reporting while the lines are read.
        entries.swap(m_inbox->entries);
        m_liveArray = m_inbox->array;
        if (!m_inbox->message.empty()) {
            m_liveMessage = qtext(m_inbox->message);
            m_inbox->message.clear();
            // Called here because a new message changes the status text, which then needs no wait
            // for the figures timer.
            showLiveFigures();
        }
    }
    std::vector<twin::EventResult> results;
    for (LiveInbox::Entry& entry : entries) {
        // The event read back from its line, as an events file gives it: the run can be saved and
        // played again whole.
        auto read = twin::readEventFile(entry.line);
        // A line that does not read back as exactly one event is left out of both the run and the
        // log.
        if (!read || read->size() != 1) {
            continue;
        }
        m_events.push_back(std::move(read->front()));
        if (entry.result) {
            results.push_back(std::move(*entry.result));
        } else {
            // An outcome the log no longer shows: the rows before it are no longer the newest.
            results.clear();
            // Entries without an outcome come first in a batch, since take drops the oldest ones,
            // so after this clear only newer outcomes are added; m_events still gains every event.
            m_log->setRowCount(0);
            m_results.clear();
            m_changes.clear();
        }
    }
    // An empty batch only refreshes the buttons.
    showAdded(std::move(results));
}

void GatewayTwinWindow::updateLiveStatus() {
    if (!m_live) {
        return;
    }
    const twin::LiveCounters counters = m_live->counters();
    // The last pull's time is when the window first saw the pull counter change, so it is only as
    // precise as the figures timer.
    if (counters.pullData != m_pullsSeen) {
        m_pullsSeen = counters.pullData;
        m_lastPull = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    }
    // Kept so showLiveFigures can redraw the last figures after the run stops or the language
    // changes.
    m_liveFigures = std::make_unique<twin::LiveCounters>(counters);
    showLiveFigures();
}

void GatewayTwinWindow::showLiveFigures() {
    if (!m_liveFigures) {
        return;
    }
    const twin::LiveCounters& c = *m_liveFigures;
    // One part a figure.
    QStringList parts;
    // After stopLive, m_live is empty: the first part says the run ended, and the rest show its
    // last figures.
    parts << (m_live ? liveText(kTextLiveOn, {}, {m_liveListen.toStdString()}) : text(kTextLiveEnded));
    // The forwarder counts as seen only with a gateway EUI and a noticed pull; the EUI is shown as
    // 16 uppercase hex digits, zero-padded.
    parts << (c.gatewayEui && !m_lastPull.isEmpty()
                  ? liveText(kTextForwarderSeen, {},
                             {QStringLiteral("%1")
                                  .arg(*c.gatewayEui, 16, 16, QLatin1Char('0'))
                                  .toUpper()
                                  .toStdString(),
                              m_lastPull.toStdString()})
                  : text(kTextNoForwarder));
    parts << (m_liveKnx.isEmpty()
                  ? text(kTextNoLiveKnx)
                  : liveText(kTextLiveKnx, {liveCount(c.telegramsSent), liveCount(c.knxFailures)},
                             {m_liveKnx.toStdString()}));
    // Tunnel figures appear only when an interface was given: telegrams in and reads answered
    // while connected, otherwise the number queued.
    if (!m_liveKnx.isEmpty()) {
        parts << (c.knxConnected
                      ? text(kTextTunnelOpen, {liveCount(c.knxTelegramsIn), liveCount(c.knxReadsAnswered)})
                      : text(kTextTunnelNotOpen, {liveCount(c.knxQueue.size)}));
    }
    parts << text(kTextLiveUplinks, {liveCount(c.uplinks)});
    parts << text(kTextLiveTelegrams, {liveCount(c.telegrams)});
    parts << text(kTextLiveDownlinks, {liveCount(c.downlinksSent)});
    parts << text(kTextNotTaken, {liveCount(c.malformed())});
    // The drops of both queues are shown as one figure.
    parts << text(kTextDropped, {liveCount(c.queue.dropped + c.knxQueue.dropped)});
    QString shown = parts.join(QStringLiteral(" \u00B7 "));
    if (!m_liveMessage.isEmpty()) {
        shown += QLatin1Char('\n') + m_liveMessage;
    }
    m_liveStatus->setText(shown);
}

// Ends the live run in an order that loses nothing: timers first, then the run's threads, then the
// last figures and reports. After that the state is written in the folder of the project the run
// started with, and the twin is handed back to the window. quiet skips everything that updates the
// window, as the destructor needs.
void GatewayTwinWindow::stopLive(bool quiet) {
    if (!m_live) {
        return;
    }
    m_takeTimer->stop();
    m_statusTimer->stop();
    m_live->stop(); // the threads joined: nothing is reported after this
    updateLiveStatus();
    takeLiveReports();
    // The state kept as the command line keeps it, for the next live run there.
    const std::filesystem::path statePath = m_liveProjectDir / kLiveStateFile;
    // Written atomically from the run's twin before releaseTwin takes it back; a failed write is
    // reported below, but the run ends all the same.
    const Status saved = writeFileAtomic(statePath, twin::twinStateJson(m_live->twin(), m_live->project()));
    // The twin comes back with the state the run left, so later plays continue from it.
    m_twin = m_live->releaseTwin();
    m_live.reset();
    m_inbox.reset();
    m_liveDeviceNames.clear();
    if (quiet) {
        return;
    }
    showLiveFigures();
    if (m_grid && m_twin) {
        m_grid->showValues(m_twin->array());
    }
    updateButtons();
    const QString where = qtext(pathUtf8(statePath));
    if (saved) {
        m_runStatus->setText(text(kTextLiveStopped) + QLatin1Char(' ') + where);
    } else {
        dialogs().error(this, text(kTextStateNotSaved) + QLatin1Char('\n') + where + QLatin1Char('\n') +
                                  qtext(saved.errorText));
    }
}

} // namespace fabricor
