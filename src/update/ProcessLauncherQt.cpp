/*
 * Qt launcher: run starts a QProcess with standard output and error redirected into fresh
 * temporary files, then spins a local event loop behind an application-modal WaitWindow until the
 * program ends or the limit passes. A 50 ms timer refreshes the elapsed seconds and the last
 * output line. A program that ended is turned into an outcome by finishedOutcome and its QProcess
 * is deleted. A program still running is kept in m_process, so onFinished reports its later end
 * through onFinishedLater. The m_waiting flag decides which of run and onFinished reports an end,
 * and the destructor detaches a program that is still running instead of ending it.
 */
#include "update/ProcessLauncherQt.h"

#include "gui/Dialogs.h"
#include "lang/StringTable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace fabricor {

namespace {

// The small window shown while the configurator waits: the rest of the program takes no input,
// but everything stays painted. It cannot be closed by the user.
class WaitWindow : public QDialog {
public:
    // Application modality blocks input to every other window while the rest stays painted;
    // removing the close button hint is one of the three ways the window refuses to close.
    explicit WaitWindow(QWidget* parent) : QDialog(parent) {
        setObjectName("updaterWaitWindow");
        setWindowTitle(qtext(updateText(kTextProgressCaption)));
        setWindowModality(Qt::ApplicationModal);
        setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
        auto* layout = new QVBoxLayout(this);
        m_elapsed = new QLabel(this);
        m_elapsed->setTextFormat(Qt::PlainText);
        m_line = new QLabel(this);
        m_line->setTextFormat(Qt::PlainText);
        m_line->setMinimumWidth(360);
        layout->addWidget(m_elapsed);
        layout->addWidget(m_line);
    }
    // Seconds are truncated: 2750 ms shows as 2 s.
    void update(qint64 elapsedMs, const QString& lastLine) {
        m_elapsed->setText(qtext(fillMessage(updateText(kTextProgressElapsed), {elapsedMs / 1000})));
        m_line->setText(lastLine);
    }
    // Empty, so Escape, which calls reject, does not close the window.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    QLabel* m_elapsed;
    QLabel* m_line;
};

// Opens a second reader by file name because the temporary file is the child's write target. With
// a size of 10000 bytes, reading starts at 5904. The first line read may be cut off, but only the
// last line is used. SkipEmptyParts keeps a trailing newline from leaving an empty last line.
QString lastLineOf(QTemporaryFile& file) {
    // Only the tail matters: read at most the last 4 KiB.
    const qint64 size = file.size();
    QFile reader(file.fileName());
    if (!reader.open(QIODevice::ReadOnly)) {
        return {};
    }
    reader.seek(size > 4096 ? size - 4096 : 0);
    const QStringList lines = QString::fromUtf8(reader.readAll()).split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

QProcessLauncher::QProcessLauncher(QObject* parent) : QObject(parent) {}

QProcessLauncher::~QProcessLauncher() {
    if (isRunning()) {
        // An updater still writing the device must not be killed with the configurator: let it
        // run on by itself (its output goes to files, so nothing it writes can fail).
        m_process->disconnect(this);
        // Without clearing the parent, QObject would delete the process together with this
        // launcher.
        m_process->setParent(nullptr);
        m_process.clear(); // deliberately not deleted: deleting a QProcess ends its program
        if (m_output) {
            // Auto-remove is turned off and the file objects are released, so their destructors
            // never run and the files stay on disk for the program that still writes them.
            m_output->setAutoRemove(false);
            (void)m_output.release();
        }
        if (m_errors) {
            m_errors->setAutoRemove(false);
            (void)m_errors.release();
        }
    }
}

// m_process is cleared after every reported end, so a null pointer means that nothing is running.
bool QProcessLauncher::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 QProcessLauncher::runningProcessId() const {
    return isRunning() ? m_process->processId() : 0;
}

// Needs a non-null m_process; both callers check it. Only the last 64 KiB of the error file are
// read before lastErrorLine picks the final line.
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

// This handler is connected before the loop's quit, so while run waits it returns and leaves
// reporting to run. After the limit it is the only path that reports the end. deleteLater is used
// because the call comes from the process's own signal.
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
    // A second start is refused while an earlier program, possibly one left running after the
    // limit, still runs.
    if (isRunning()) {
        out.errorText = updateText(kTextUpdaterStillRunning);
        return out;
    }
    const QString program = QString::fromStdString(request.program.string());
    const QFileInfo info(program);
    if (!info.isAbsolute() || !info.exists() || !info.isFile()) {
        out.errorText = request.program.string() + " (not found)";
        return out;
    }
    if (!info.isExecutable()) {
        out.errorText = request.program.string() + " (not executable)";
        return out;
    }
    // New temporary files on each run replace those of the previous run.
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
    process->setWorkingDirectory(QString::fromStdString(request.workingDir.string()));
    // With standard input on the null device, a program that reads input sees end of file instead
    // of blocking.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(m_output->fileName());
    process->setStandardErrorFile(m_errors->fileName());
    m_process = process;
    // Connected before the start, so an end that comes after run returns still reaches onFinished.
    connect(process, &QProcess::finished, this, &QProcessLauncher::onFinished);
    process->start();
    // Ten seconds are allowed for the start; on failure the process is scheduled for deletion and
    // forgotten, so isRunning stays false.
    if (!process->waitForStarted(10000)) {
        out.errorText = request.program.string() + " (" + process->errorString().toStdString() + ")";
        process->deleteLater();
        m_process.clear();
        return out;
    }

    QElapsedTimer elapsed;
    elapsed.start();
    WaitWindow wait(QApplication::activeWindow());
    wait.update(0, {});
    wait.show();
    QEventLoop loop;
    QTimer tick;
    // The timer quits the loop once the program has ended or the limit has passed; otherwise it
    // refreshes the window.
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!m_process || m_process->state() == QProcess::NotRunning ||
            elapsed.elapsed() >= request.limitMs) {
            loop.quit();
            return;
        }
        wait.update(elapsed.elapsed(), lastLineOf(*m_output));
    });
    // Quits as soon as the program ends instead of waiting for the next tick.
    connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    tick.start(50);
    m_waiting = true;
    // A program that ended before this point needs no loop at all.
    if (process->state() != QProcess::NotRunning) {
        loop.exec();
    }
    m_waiting = false;
    tick.stop();
    wait.hide();

    // Ended within the limit: report it here, since onFinished skipped it while m_waiting was set.
    if (m_process && m_process->state() == QProcess::NotRunning) {
        out = finishedOutcome();
        m_process->deleteLater();
        m_process.clear();
        return out;
    }
    // The QProcess and its files stay owned by this launcher; the end is reported later through
    // onFinished.
    out.state = LaunchOutcome::State::StillRunning;
    return out;
}

} // namespace fabricor
