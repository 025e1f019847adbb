#pragma once
// A window with what showing it does (reading its document into its tables) callable without
// putting it on screen, so a benchmark measures the reading and not the painting.
#include <QShowEvent>

namespace fabricor {

template <class Window> class ShownWindow : public Window {
public:
    void showAsIfShown() {
        QShowEvent event; // not spontaneous: the window's show sequence runs
        this->showEvent(&event);
    }
};

} // namespace fabricor
