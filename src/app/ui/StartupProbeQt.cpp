#include "app/ui/StartupProbeQt.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fabricor {

namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Reported once the paint that is under way has finished.
            QTimer::singleShot(0, this, [this, watched] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                watched->removeEventFilter(this);
                // "exit": ends the run at once, so a profiler sees the start alone.
                const char* probe = std::getenv("FABRICOR_STARTUP_PROBE");
                if (probe != nullptr && std::string_view(probe) == "exit") {
                    std::_Exit(0);
                }
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

void probeFirstPaint(QWidget& window) {
    if (std::getenv("FABRICOR_STARTUP_PROBE") == nullptr) {
        return;
    }
    window.installEventFilter(new FirstPaint(&window));
}

} // namespace fabricor
