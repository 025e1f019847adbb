/*
 * Drives the version check from one single-shot QTimer. setEnabled arms it with the first
 * interval. Each tick stops it, checks that the shared flags still allow checks, starts a request
 * when none is pending, and rearms it with the period. m_enabled gates both ticks and answers, so
 * switching off discards results that arrive later.
 */
#include "app/ui/VersionTimerQt.h"

#include "app/ui/HttpGetterQt.h"

#include <utility>

namespace fabricor {

// The real getter (and its network stack) is made at the first check, not at start.
VersionTimer::VersionTimer(QObject* parent)
    : VersionTimer(nullptr, kFirstIntervalMs, kPeriodMs, shared(), parent) {}

VersionTimer::VersionTimer(std::unique_ptr<HttpGetter> getter, int firstIntervalMs, int periodMs,
                           SharedState& state, QObject* parent)
    : QObject(parent), m_getter(std::move(getter)), m_state(state), m_firstIntervalMs(firstIntervalMs),
      m_periodMs(periodMs) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(m_firstIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &VersionTimer::Timer_UpdateTimer);
}

VersionTimer::~VersionTimer() {
    if (m_getter) {
        m_getter->cancel();
    }
}

void VersionTimer::setEnabled(bool on) {
    if (on == m_enabled) {
        return;
    }
    m_enabled = on;
    if (on) {
        m_timer.start(m_firstIntervalMs);
    } else {
        m_timer.stop();
        if (m_getter) {
            m_getter->cancel();
        }
    }
}

void VersionTimer::applyFlags() {
    setEnabled(m_state.Enable_Internet && m_state.Enable_Update);
}

void VersionTimer::Timer_UpdateTimer() {
    // Stopped first so that each early return leaves the timer idle; only the last line rearms it.
    m_timer.stop();
    if (!m_enabled) {
        return;
    }
    // The flags are read again here, so a change in the shared state switches the check off at the
    // next tick even when applyFlags was not called.
    if (!(m_state.Enable_Internet && m_state.Enable_Update)) {
        setEnabled(false);
        return;
    }
    if (!m_getter) {
        m_getter = std::make_unique<HttpGetterQt>();
    }
    if (!m_getter->pending()) {
        requestVersionCheck(*m_getter, m_state, [this](bool newer) {
            if (m_enabled) {
                emit versionChecked(newer);
            }
        });
    }
    m_timer.start(m_periodMs);
}

} // namespace fabricor
