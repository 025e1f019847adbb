#pragma once
// Start-up measurement: with FABRICOR_STARTUP_PROBE set in the environment, the program prints the
// line "shown" on standard output (flushed) once its first window has been painted, so a script can
// time exec-to-window (bench/startup.sh). Without the variable nothing happens.
class QWidget;

namespace fabricor {

void probeFirstPaint(QWidget& window);

} // namespace fabricor
