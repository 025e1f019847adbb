#include "update/ui/ProcessLauncherQt.h"
#include "common/Utf8Path.h"

#include "gui/Dialogs.h"
#include "lang/StringTable.h"
#include "update/JobFile.h"
#include "update/UpdateProgress.h"
#include "update/UpdateTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

namespace fabricor {

namespace {

// The small window shown while the configurator waits: the rest of the program takes no input,
// but everything stays painted. It cannot be closed by the user; with a stop file, its "Stop"
// asks the updater to end after the packet under way.
class WaitWindow : public QDialog {
public:
    WaitWindow(QWidget* parent, std::filesystem::path stopFile)
        : QDialog(parent), m_stopFile(std::move(stopFile)) {
        setObjectName("updaterWaitWindow");
        setWindowTitle(qtext(updateText(kTextProgressCaption)));
        setWindowModality(Qt::ApplicationModal);
        setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
        auto* layout = new QVBoxLayout(this);
        m_elapsed = new QLabel(this);
        m_elapsed->setObjectName("elapsed");
        m_elapsed->setTextFormat(Qt::PlainText);
        m_operation = new QLabel(this);
        m_operation->setObjectName("operation");
        m_operation->setTextFormat(Qt::PlainText);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName("progress");
        m_bar->setTextVisible(false);
        m_bar->setRange(0, 0); // busy until the updater reports a size
        m_bytes = new QLabel(this);
        m_bytes->setObjectName("bytes");
        m_bytes->setTextFormat(Qt::PlainText);
        m_line = new QLabel(this);
        m_line->setObjectName("line");
        m_line->setTextFormat(Qt::PlainText);
        m_line->setMinimumWidth(480);
        m_line->setWordWrap(true); // a long line from the updater wraps instead of being cut
        m_line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
        layout->setSizeConstraint(QLayout::SetMinAndMaxSize); // grows with a line that wraps
        layout->addWidget(m_elapsed);
        layout->addWidget(m_operation);
        layout->addWidget(m_bar);
        layout->addWidget(m_bytes);
        layout->addWidget(m_line);
        if (!m_stopFile.empty()) {
            m_stop = new QPushButton(qcaption(langText(kTextStopUpdate)), this);
            m_stop->setObjectName("Btn_Stop");
            m_stop->setAutoDefault(false);
            layout->addWidget(m_stop, 0, Qt::AlignRight);
            connect(m_stop, &QPushButton::clicked, this,
                    [this] { runGuarded(this, [this] { requestStop(); }); });
        }
    }
    // Puts the stop request down for the updater; it ends after the packet under way.
    void requestStop() {
        QSaveFile file(QString::fromStdString(pathUtf8(m_stopFile)));
        if (!file.open(QIODevice::WriteOnly) || !file.commit()) {
            dialogs().error(this, qtext(langText(kTextStopUpdate)) + ": " + file.errorString());
            return;
        }
        m_stop->setEnabled(false);
        m_stopping = true;
        m_line->setText(qtext(langText(kTextStopping)));
    }
    // `output` is the tail of what the updater wrote on its standard output.
    void update(qint64 elapsedMs, const std::string& output) {
        m_elapsed->setText(qtext(fillMessage(updateText(kTextProgressElapsed), {elapsedMs / 1000})));
        if (!m_stopping) {
            // The operation in the user's language; the updater's own words until it names one.
            const std::string detail = progressDetailText(output);
            m_line->setText(qtext(detail.empty() ? lastReadableLine(output) : detail));
        }
        const auto progress = lastProgress(output);
        if (!progress) {
            return;
        }
        m_operation->setText(qtext(langText(progressOperationText(progress->operation))));
        if (progress->total == 0) {
            m_bar->setRange(0, 0);
            m_bytes->clear();
            return;
        }
        // The bar counts in KiB so that any size fits its int range.
        const auto scale = [](std::uint64_t bytes) {
            return static_cast<int>(bytes / 1024 + (bytes % 1024 ? 1 : 0));
        };
        m_bar->setRange(0, scale(progress->total));
        m_bar->setValue(progress->done == progress->total ? scale(progress->total)
                                                          : static_cast<int>(progress->done / 1024));
        m_bytes->setText(
            qtext(fillMessage(langText(kTextProgressBytes), {static_cast<long long>(progress->done),
                                                             static_cast<long long>(progress->total)})));
    }
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    QLabel* m_elapsed;
    QLabel* m_operation;
    QProgressBar* m_bar;
    QLabel* m_bytes;
    QLabel* m_line;
    std::filesystem::path m_stopFile;
    QPushButton* m_stop = nullptr;
    bool m_stopping = false;
};

void removeStopFile(const std::filesystem::path& stopFile) {
    std::error_code ec;
    if (!stopFile.empty()) {
        std::filesystem::remove(stopFile, ec); // a request nobody can see any more
    }
}

std::string tailOf(QTemporaryFile& file) {
    // Only the tail matters: read at most the last 4 KiB.
    const qint64 size = file.size();
    QFile reader(file.fileName());
    if (!reader.open(QIODevice::ReadOnly)) {
        return {};
    }
    reader.seek(size > 4096 ? size - 4096 : 0);
    return reader.readAll().toStdString();
}

} // namespace

QProcessLauncher::QProcessLauncher(QObject* parent) : QObject(parent) {}

QProcessLauncher::~QProcessLauncher() {
    if (isRunning()) {
        // An updater still writing the device must not be killed with the configurator: let it
        // run on by itself (its output goes to files, so nothing it writes can fail).
        m_process->disconnect(this);
        m_process->setParent(nullptr);
        m_process.clear(); // deliberately not deleted: deleting a QProcess ends its program
        if (m_output) {
            m_output->setAutoRemove(false);
            (void)m_output.release();
        }
        if (m_errors) {
            m_errors->setAutoRemove(false);
            (void)m_errors.release();
        }
    }
}

bool QProcessLauncher::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 QProcessLauncher::runningProcessId() const {
    return isRunning() ? m_process->processId() : 0;
}

LaunchOutcome QProcessLauncher::finishedOutcome() const {
    LaunchOutcome out;
    out.state = LaunchOutcome::State::Finished;
    out.crashed = m_process->exitStatus() == QProcess::CrashExit;
    out.exitCode = m_process->exitCode();
    if (m_errors) {
        QFile reader(m_errors->fileName());
        if (reader.open(QIODevice::ReadOnly)) {
            const qint64 size = reader.size();
            reader.seek(size > 65536 ? size - 65536 : 0);
            out.errorText = lastErrorLine(reader.readAll().toStdString());
        }
    }
    return out;
}

void QProcessLauncher::onFinished() {
    if (m_waiting || !m_process) {
        return; // run() is still waiting and reports the outcome itself
    }
    const LaunchOutcome out = finishedOutcome();
    m_process->deleteLater();
    m_process.clear();
    if (onFinishedLater) {
        onFinishedLater(out);
    }
}

LaunchOutcome QProcessLauncher::run(const LaunchRequest& request) {
    LaunchOutcome out;
    if (isRunning()) {
        out.errorText = updateText(kTextUpdaterStillRunning);
        return out;
    }
    const QString program = QString::fromStdString(pathUtf8(request.program));
    const QFileInfo info(program);
    if (!info.isAbsolute() || !info.exists() || !info.isFile()) {
        out.errorText = pathUtf8(request.program) + " (not found)";
        return out;
    }
    if (!info.isExecutable()) {
        out.errorText = pathUtf8(request.program) + " (not executable)";
        return out;
    }
    removeStopFile(request.stopFile);
    m_output = std::make_unique<QTemporaryFile>();
    m_errors = std::make_unique<QTemporaryFile>();
    if (!m_output->open() || !m_errors->open()) {
        out.errorText = "cannot create a temporary file for the program's output";
        return out;
    }
    auto* process = new QProcess(this);
    process->setProgram(program);
    QStringList arguments;
    for (const std::string& a : request.arguments) {
        arguments << QString::fromStdString(a);
    }
    process->setArguments(arguments);
    process->setWorkingDirectory(QString::fromStdString(pathUtf8(request.workingDir)));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(m_output->fileName());
    process->setStandardErrorFile(m_errors->fileName());
    m_process = process;
    connect(process, &QProcess::finished, this, &QProcessLauncher::onFinished);
    process->start();
    if (!process->waitForStarted(10000)) {
        out.errorText = pathUtf8(request.program) + " (" + process->errorString().toStdString() + ")";
        process->deleteLater();
        m_process.clear();
        return out;
    }

    QElapsedTimer elapsed;
    elapsed.start();
    WaitWindow wait(QApplication::activeWindow(), request.stopFile);
    wait.update(0, {});
    wait.show();
    QEventLoop loop;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!m_process || m_process->state() == QProcess::NotRunning ||
            elapsed.elapsed() >= request.limitMs) {
            loop.quit();
            return;
        }
        wait.update(elapsed.elapsed(), tailOf(*m_output));
    });
    connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    tick.start(50);
    m_waiting = true;
    if (process->state() != QProcess::NotRunning) {
        loop.exec();
    }
    m_waiting = false;
    tick.stop();
    wait.hide();

    if (m_process && m_process->state() == QProcess::NotRunning) {
        removeStopFile(request.stopFile);
        out = finishedOutcome();
        m_process->deleteLater();
        m_process.clear();
        return out;
    }
    out.state = LaunchOutcome::State::StillRunning;
    return out;
}

} // namespace fabricor
