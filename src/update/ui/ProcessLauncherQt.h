#pragma once
// The updater launched through QProcess: no shell, output into temporary files (so a program
// left running never blocks on a full pipe and outlives the configurator if it must), a small
// modal window showing the elapsed time while the configurator waits.
#include "update/ProcessLauncher.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>

#include <memory>

namespace fabricor {

class QProcessLauncher : public QObject, public ProcessLauncher {
    Q_OBJECT
public:
    explicit QProcessLauncher(QObject* parent = nullptr);
    ~QProcessLauncher() override;

    LaunchOutcome run(const LaunchRequest& request) override;
    bool isRunning() const override;
    // The system's id of a program left running (0 when none); tests stop it by this id.
    qint64 runningProcessId() const;

private:
    LaunchOutcome finishedOutcome() const;
    void onFinished();

    QPointer<QProcess> m_process;
    std::unique_ptr<QTemporaryFile> m_output;
    std::unique_ptr<QTemporaryFile> m_errors;
    bool m_waiting = false;
};

} // namespace fabricor
