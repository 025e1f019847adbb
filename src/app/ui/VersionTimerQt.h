#pragma once
// The main window's periodic version check: the first check runs a minute after the check is
// switched on, then one every two hours, only while internet use and the update check are both
// allowed. A tick that comes while a request is still pending is ignored.
#include "app/VersionCheck.h"
#include "common/SharedState.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace fabricor {

class VersionTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstIntervalMs = 60000;
    static constexpr int kPeriodMs = 7200000;

    // Checks through the maker's version service.
    explicit VersionTimer(QObject* parent = nullptr);
    // Checks through `getter` with the given intervals (tests use short ones).
    VersionTimer(std::unique_ptr<HttpGetter> getter, int firstIntervalMs, int periodMs,
                 SharedState& state = shared(), QObject* parent = nullptr);
    ~VersionTimer() override;

    // Switches the periodic check on or off. Switching it on from off arms the first tick
    // (first interval); switching it on while on changes nothing; switching it off stops the
    // timer and drops a pending request, whose answer is then never reported.
    void setEnabled(bool on);
    // On exactly when Enable_Internet and Enable_Update are both on.
    void applyFlags();

    bool isEnabled() const { return m_enabled; }
    // The interval the timer runs with now (first interval until the first tick).
    int interval() const { return m_timer.interval(); }
    bool isActive() const { return m_timer.isActive(); }
    bool requestPending() const { return m_getter && m_getter->pending(); }

    // The tick (public so tests can run it without waiting): stops the timer, starts a check
    // unless one is pending, and rearms the timer with the two-hour period.
    void Timer_UpdateTimer();

signals:
    // The result of one check: true when the service names a newer version (the main window
    // then shows LL_Update), false otherwise (LL_Update hidden).
    void versionChecked(bool newer);

private:
    std::unique_ptr<HttpGetter> m_getter;
    SharedState& m_state;
    int m_firstIntervalMs;
    int m_periodMs;
    bool m_enabled = false;
    QTimer m_timer;
};

} // namespace fabricor
