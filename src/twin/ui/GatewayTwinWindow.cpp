#include "twin/ui/GatewayTwinWindow.h"

#include "common/SharedState.h"
#include "common/Utf8Path.h"
#include "gui/Dialogs.h"
#include "gui/GridModel.h"
#include "lang/StringTable.h"
#include "twin/KnxTunnel.h"
#include "twin/TwinNotes.h"
#include "twin/TwinSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include <QVBoxLayout>

#include <fstream>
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
constexpr int kTextSummary = 5882;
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
constexpr int kTextBadAddress = 5895;
constexpr int kTextNoTelegrams = 5896;
constexpr int kTextSending = 5897;
constexpr int kTextSent = 5898;
constexpr int kTextNotSent = 5899;
// Shared with the Data Array window.
constexpr int kTextKnxRow = 5756;
constexpr int kTextByte = 5777;
constexpr int kTextBytes = 5794;
constexpr int kTextClose = 5780;
constexpr int kTextCloseHint = 5781;
constexpr int kTextNoProject = 5791;

constexpr twin::EventKind kKinds[] = {twin::EventKind::Uplink, twin::EventKind::Join,
                                      twin::EventKind::KnxWrite, twin::EventKind::KnxResponse};

enum Column { ColumnNumber, ColumnKind, ColumnDevice, ColumnWhere, ColumnMic, ColumnOutcome, ColumnCount };

QString text(int index) {
    return qtext(langText(index));
}

QString text(int index, std::initializer_list<long long> numbers) {
    return qtext(fillMessage(langText(index), numbers));
}

int kindIndex(twin::EventKind kind) {
    return static_cast<int>(std::find(std::begin(kKinds), std::end(kKinds), kind) - std::begin(kKinds));
}

QString hex(const twin::Bytes& bytes) {
    return qtext(twin::toHex(bytes));
}

QString hex32(std::uint32_t value) {
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

const QString kArrow = QStringLiteral(" \u2192 ");

} // namespace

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
    for (int i = 0; i < 4; ++i) {
        m_kind->addItem(QString());
    }
    m_event = new QLineEdit(this);
    m_event->setObjectName(QStringLiteral("eventEdit"));
    m_event->setClearButtonEnabled(true);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_event->setFont(fixed);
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
    m_log = new QTableWidget(0, ColumnCount, this);
    m_log->setObjectName(QStringLiteral("eventLog"));
    m_log->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_log->setSelectionMode(QAbstractItemView::SingleSelection);
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log->verticalHeader()->hide();
    m_log->horizontalHeader()->setStretchLastSection(true);
    m_log->horizontalHeader()->setSectionResizeMode(ColumnOutcome, QHeaderView::Stretch); // in its tool tip
    m_log->setWordWrap(false);

    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("eventDetails"));
    m_details->setReadOnly(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_details->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_details->setFont(fixed);

    m_sendStatus = new QLabel(this);
    m_sendStatus->setObjectName(QStringLiteral("sendStatusLabel"));
    m_sendStatus->setWordWrap(true);
    m_send = button("sendKnxButton");
    m_close = button("closeButton");
    for (QLabel* label : {m_modelNote, m_project, m_kindLabel, m_logTitle, m_sendStatus}) {
        label->setTextFormat(Qt::PlainText);
    }

    auto* input = new QHBoxLayout;
    input->addWidget(m_kindLabel);
    input->addWidget(m_kind);
    input->addWidget(m_event, 1);
    input->addWidget(m_play);
    input->addWidget(m_loadEvents);

    auto* logBox = new QWidget(this);
    auto* logLayout = new QVBoxLayout(logBox);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(m_logTitle);
    logLayout->addWidget(m_log, 1);
    // The grid and the log side by side above, the selected event's details across the width below.
    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    if (m_grid) {
        auto* gridColumn = new QVBoxLayout;
        gridColumn->addWidget(m_grid->widget());
        gridColumn->addStretch(1);
        topLayout->addLayout(gridColumn);
    }
    topLayout->addWidget(logBox, 1);
    auto* middle = new QSplitter(Qt::Vertical, this);
    middle->setObjectName(QStringLiteral("twinSplitter"));
    middle->setChildrenCollapsible(false);
    middle->addWidget(top);
    middle->addWidget(m_details);
    middle->setStretchFactor(0, 0);
    middle->setStretchFactor(1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_reload);
    bottom->addWidget(m_clear);
    bottom->addWidget(m_sendStatus, 1);
    bottom->addWidget(m_send);
    bottom->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_modelNote);
    layout->addWidget(m_project);
    layout->addLayout(input);
    layout->addWidget(middle, 1);
    layout->addLayout(bottom);

    connect(m_play, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { play(); }); });
    connect(m_loadEvents, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { loadEvents(); }); });
    connect(m_reload, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { reloadProject(); }); });
    connect(m_clear, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { clearRun(); }); });
    connect(m_send, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { sendToKnx(); }); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { updateKindHint(); });
    connect(m_log, &QTableWidget::itemSelectionChanged, this,
            [this] { runGuarded(this, [this] { showSelected(); }); });

    m_chooseFile = [](QWidget* parent) { return QFileDialog::getOpenFileName(parent, text(kTextLoad)); };
    resize(1440, 860);
    Set_Lang();
    updateButtons();
}

GatewayTwinWindow::~GatewayTwinWindow() {
    if (m_sending != nullptr) {
        // The tunnel's waits are bounded: the send ends on its own within seconds.
        m_sending->disconnect(this);
        m_sending->wait();
    }
}

void GatewayTwinWindow::Set_Lang() {
    setWindowTitle(text(kTextCaption));
    m_modelNote->setText(text(kTextModel));
    m_kindLabel->setText(text(kTextEvent));
    for (int i = 0; i < 4; ++i) {
        m_kind->setItemText(i, text(kTextKindFirst + i));
    }
    updateKindHint();
    const std::pair<QPushButton*, std::pair<int, int>> buttons[] = {
        {m_play, {kTextPlay, kTextPlayHint}},       {m_loadEvents, {kTextLoad, kTextLoadHint}},
        {m_reload, {kTextReload, kTextReloadHint}}, {m_clear, {kTextClear, kTextClearHint}},
        {m_send, {kTextSend, kTextSendHint}},       {m_close, {kTextClose, kTextCloseHint}},
    };
    for (const auto& [b, texts] : buttons) {
        b->setText(qcaption(langText(texts.first)));
        b->setToolTip(plainToolTip(text(texts.second)));
    }
    m_logTitle->setText(text(kTextLog));
    m_log->setHorizontalHeaderLabels({QStringLiteral("#"), text(kTextEvent), text(kTextDevice),
                                      text(kTextWhere), text(kTextMic), text(kTextOutcome)});
    // The log and the details are built in the interface language.
    for (int row = 0; row < m_log->rowCount(); ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            m_log->item(row, column)->setText(logText(m_results[static_cast<std::size_t>(row)], column));
        }
    }
    fitLogColumns();
    showSelected();
    if (m_twin) {
        m_project->setText(text(kTextProject) + QLatin1Char(' ') + qtext(shared().Project_Name));
    } else if (!shared().hasProject()) {
        m_project->setText(text(kTextNoProject));
    } else {
        m_project->setText(text(kTextProjectUnreadable) + QLatin1Char(' ') + m_problem);
    }
}

void GatewayTwinWindow::fitLogColumns() {
    for (int column = 0; column < ColumnOutcome; ++column) {
        m_log->resizeColumnToContents(column); // the outcome takes the rest, the whole text in its tool tip
    }
}

void GatewayTwinWindow::updateKindHint() {
    const int kind = std::max(0, m_kind->currentIndex());
    m_event->setPlaceholderText(text(kTextPlaceholderFirst + std::min(kind, 2)));
}

void GatewayTwinWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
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

void GatewayTwinWindow::reject() {
    if (m_sending == nullptr) {
        QDialog::reject();
    }
}

void GatewayTwinWindow::reloadProject() {
    m_twin.reset();
    m_problem.clear();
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
        m_grid->showProject(m_twin ? state.Project_Dir : std::filesystem::path());
    }
    m_results.clear();
    m_log->setRowCount(0);
    Set_Lang();
    updateButtons();
}

void GatewayTwinWindow::clearRun() {
    if (m_twin) {
        m_twin->reset();
    }
    m_results.clear();
    m_log->setRowCount(0);
    showSelected();
    updateButtons();
}

void GatewayTwinWindow::play() {
    if (!m_twin) {
        return;
    }
    const int kind = std::max(0, m_kind->currentIndex());
    const std::string name(twin::eventKindName(kKinds[kind]));
    auto read = twin::readEvent(name, m_event->text().toStdString());
    if (!read) {
        dialogs().error(this, text(kTextEventUnreadable) + QLatin1Char('\n') + qtext(read.error()));
        return;
    }
    playEvents(std::move(read).value());
}

void GatewayTwinWindow::playEvents(std::vector<twin::TwinEvent> events) {
    for (const twin::TwinEvent& event : events) {
        m_results.push_back(m_twin->apply(event));
        addLogRow(m_results.back());
    }
    if (!events.empty()) {
        fitLogColumns();
        m_log->selectRow(m_log->rowCount() - 1);
    }
    updateButtons();
}

void GatewayTwinWindow::loadEvents() {
    if (!m_twin) {
        return;
    }
    const QString file = m_chooseFile(this);
    if (file.isEmpty()) {
        return;
    }
    std::ifstream in(utf8Path(file.toStdString()), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in) {
        dialogs().error(this, text(kTextFileUnreadable) + QLatin1Char('\n') + file);
        return;
    }
    auto read = twin::readEventFile(content.str());
    if (!read) {
        dialogs().error(this, text(kTextFileUnreadable) + QLatin1Char('\n') + file + QLatin1Char('\n') +
                                  qtext(read.error()));
        return;
    }
    playEvents(std::move(read).value());
}

QString GatewayTwinWindow::logText(const twin::EventResult& r, int column) const {
    const bool lorawan = r.kind == twin::EventKind::Uplink || r.kind == twin::EventKind::Join;
    switch (column) {
    case ColumnNumber:
        return QString::number(&r - m_results.data() + 1);
    case ColumnKind:
        return text(kTextKindFirst + kindIndex(r.kind));
    case ColumnDevice:
        if (!lorawan || r.device <= 0) {
            return r.devAddr ? QStringLiteral("DevAddr ") + hex32(*r.devAddr) : QString();
        }
        return QString::number(r.device) +
               (r.devAddr ? QStringLiteral(" (%1)").arg(hex32(*r.devAddr)) : QString());
    case ColumnWhere:
        if (!lorawan) {
            return qtext(twin::groupAddressText(r.destination.value_or(0))) + QStringLiteral(" = ") +
                   hex(r.data.value_or(twin::Bytes{}));
        }
        if (r.fcnt || r.port) {
            return (r.fcnt ? QString::number(*r.fcnt) : QStringLiteral("-")) + QStringLiteral(" / ") +
                   (r.port ? QString::number(*r.port) : QStringLiteral("-"));
        }
        return {};
    case ColumnMic:
        return r.micOk ? text(*r.micOk ? kTextMicOk : kTextMicFailed) : QString();
    case ColumnOutcome: {
        if (r.refused) {
            return text(kTextRefused) + QLatin1Char(' ') +
                   (r.notes.empty() ? QString() : qtext(twin::localNote(r.notes.front())));
        }
        long long changed = 0;
        for (const twin::ArrayChange& c : r.arrayChanges) {
            changed += static_cast<long long>(c.after.size());
        }
        return text(kTextSummary, {changed, static_cast<long long>(r.knx.size()),
                                   static_cast<long long>(r.downlinks.size())});
    }
    default:
        return {};
    }
}

void GatewayTwinWindow::addLogRow(const twin::EventResult& result) {
    const int row = m_log->rowCount();
    m_log->insertRow(row);
    for (int column = 0; column < ColumnCount; ++column) {
        auto* item = new QTableWidgetItem(logText(result, column));
        if (result.refused) {
            item->setForeground(QColor(0xB0, 0x10, 0x10));
        }
        if (column == ColumnOutcome) {
            item->setToolTip(plainToolTip(item->text()));
        }
        m_log->setItem(row, column, item);
    }
}

const twin::EventResult* GatewayTwinWindow::selected() const {
    const QList<QTableWidgetItem*> items = m_log->selectedItems();
    if (items.isEmpty()) {
        return nullptr;
    }
    const int row = items.front()->row();
    return row >= 0 && row < static_cast<int>(m_results.size()) ? &m_results[static_cast<std::size_t>(row)]
                                                                : nullptr;
}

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
    if (!r.rules.empty()) {
        lines << QString();
        for (const twin::RuleResult& rule : r.rules) {
            lines << QStringLiteral("  ") + text(kTextUplinkRule, {rule.rule}) + QLatin1Char(' ') +
                         text(kTextRuleOutcomeFirst + static_cast<int>(rule.outcome));
        }
    }
    if (!r.arrayChanges.empty()) {
        section(text(kTextArrayChanges));
        for (const twin::ArrayChange& c : r.arrayChanges) {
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
            parts << QStringLiteral("PHYPayload ") + qtext(twin::toBase64(d.phyPayload));
            lines << QStringLiteral("  ") + parts.join(QStringLiteral(", "));
        }
    }
    if (!r.notes.empty()) {
        section(text(kTextNotes));
        for (const std::string& note : r.notes) {
            lines << QStringLiteral("  ") + qtext(twin::localNote(note));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void GatewayTwinWindow::showSelected() {
    const twin::EventResult* r = selected();
    m_details->setPlainText(r != nullptr ? detailsText(*r) : QString());
    if (m_grid) {
        std::vector<TwinArrayGrid::LitByte> lit;
        if (r != nullptr) {
            for (const twin::ArrayChange& c : r->arrayChanges) {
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

void GatewayTwinWindow::updateButtons() {
    const bool ready = m_twin != nullptr;
    const bool idle = m_sending == nullptr;
    m_play->setEnabled(ready);
    m_loadEvents->setEnabled(ready);
    m_event->setEnabled(ready);
    m_kind->setEnabled(ready);
    m_clear->setEnabled(ready && idle);
    m_reload->setEnabled(idle);
    m_send->setEnabled(ready && idle && selected() != nullptr);
    m_close->setEnabled(idle);
}

std::filesystem::path GatewayTwinWindow::settingsFile() const {
    return shared().Data_Dir / twin::kTwinSettingsFileName;
}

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
    ask.setTextValue(qtext(twin::readTwinInterface(settingsFile())));
    // The buttons in the program's language, whatever Qt's own translations hold.
    ask.setOkButtonText(qcaption(langText(kTextOkButton)));
    ask.setCancelButtonText(qcaption(langText(kTextCancelButton)));
    if (ask.exec() != QDialog::Accepted) {
        return;
    }
    const QString typed = ask.textValue().trimmed();
    const auto endpoint = twin::parseKnxEndpoint(typed.toStdString());
    if (!endpoint) {
        dialogs().error(this, text(kTextBadAddress) + QLatin1Char('\n') + typed);
        return;
    }
    // Remembered for the next send; a file that cannot be written only loses that convenience.
    (void)twin::writeTwinInterface(settingsFile(), typed.toStdString());

    std::vector<twin::Bytes> frames;
    for (const twin::KnxTelegram& t : r->knx) {
        frames.push_back(t.cemi);
    }
    const QString where = qtext(endpoint->host) + QLatin1Char(':') + QString::number(endpoint->port);
    const int count = static_cast<int>(frames.size());
    auto status = std::make_shared<Status>(Status::success());
    // The tunnel waits on its socket (every wait bounded); the window stays responsive meanwhile.
    m_sending = QThread::create([endpoint = *endpoint, frames = std::move(frames), status] {
        *status = twin::sendByTunnel(endpoint, frames);
    });
    m_sending->setObjectName(QStringLiteral("knxSendThread"));
    connect(m_sending, &QThread::finished, this, [this, where, count, status] {
        m_sending->deleteLater();
        m_sending = nullptr;
        runGuarded(this, [&] { sendFinished(where, count, *status); });
    });
    m_sendStatus->setText(text(kTextSending, {count}) + QLatin1Char(' ') + where + QStringLiteral("..."));
    updateButtons();
    m_sending->start();
}

void GatewayTwinWindow::sendFinished(const QString& where, int count, const Status& status) {
    m_sendStatus->clear();
    updateButtons();
    if (status) {
        dialogs().information(this, text(kTextSent, {count}) + QLatin1Char(' ') + where);
    } else {
        dialogs().error(this, text(kTextNotSent) + QLatin1Char('\n') + qtext(status.errorText));
    }
}

} // namespace fabricor
