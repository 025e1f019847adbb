#include "gui/WindowLayout.h"

#include "common/SharedState.h"
#include "gui/GridView.h"

#include <QEvent>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

namespace fabricor {

namespace {

// A first showing on a share of the screen takes this share of its free area, within these bounds.
constexpr double kScreenShare = 0.8;
constexpr int kMaxFirstWidth = 1800;
constexpr int kMaxFirstHeight = 1100;

std::string layoutKey(const QWidget* window, const QString& part) {
    return (window->objectName() + QLatin1Char('/') + part).toStdString();
}

QByteArray remembered(const QWidget* window, const QString& part) {
    return QByteArray::fromBase64(QByteArray::fromStdString(rememberedPart(window, part)));
}

void sizeToScreen(QWidget* window) {
    QWidget* parent = window->parentWidget();
    QScreen* screen = parent != nullptr ? parent->screen() : window->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect free = screen->availableGeometry();
    const int width = std::min(
        free.width(),
        std::max(window->width(), std::min(kMaxFirstWidth, static_cast<int>(free.width() * kScreenShare))));
    const int height = std::min(
        free.height(), std::max(window->height(),
                                std::min(kMaxFirstHeight, static_cast<int>(free.height() * kScreenShare))));
    window->resize(width, height);
    QRect frame = window->frameGeometry();
    frame.moveCenter(free.center());
    window->move(frame.topLeft());
}

class LayoutKeeper : public QObject {
public:
    LayoutKeeper(QWidget* window, FirstSize first) : QObject(window), m_window(window), m_first(first) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && !event->spontaneous()) {
            if (event->type() == QEvent::Show) {
                restoreWindowLayout(m_window, m_first);
                restoreTableLayouts(m_window);
            } else if (event->type() == QEvent::Hide) {
                saveWindowLayout(m_window);
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    FirstSize m_first;
};

} // namespace

std::string rememberedPart(const QWidget* window, const QString& part) {
    const auto& layouts = shared().Window_Layouts;
    const auto it = layouts.find(layoutKey(window, part));
    return it == layouts.end() ? std::string() : it->second;
}

void rememberPart(const QWidget* window, const QString& part, std::string value) {
    shared().Window_Layouts[layoutKey(window, part)] = std::move(value);
}

void restoreWindowLayout(QWidget* window, FirstSize first) {
    const QByteArray geometry = remembered(window, QStringLiteral("geometry"));
    if (geometry.isEmpty() || !window->restoreGeometry(geometry)) {
        if (first == FirstSize::ScreenShare) {
            sizeToScreen(window);
        }
    }
    for (QSplitter* splitter : window->findChildren<QSplitter*>()) {
        const QByteArray state = remembered(window, splitter->objectName());
        if (state.isEmpty() || !splitter->restoreState(state)) {
            // The panes share the height alike, so a lower table shows more than a few rows.
            splitter->setSizes(QList<int>(splitter->count(), 1000));
        }
    }
}

void restoreTableLayouts(QWidget* window) {
    for (GridView* view : window->findChildren<GridView*>()) {
        const std::string widths = rememberedPart(window, view->objectName());
        if (widths.empty() || !view->restoreColumnWidths(QString::fromStdString(widths))) {
            view->fitColumns();
        }
    }
}

void saveWindowLayout(const QWidget* window) {
    rememberPart(window, QStringLiteral("geometry"), window->saveGeometry().toBase64().toStdString());
    for (const QSplitter* splitter : window->findChildren<QSplitter*>()) {
        rememberPart(window, splitter->objectName(), splitter->saveState().toBase64().toStdString());
    }
    for (const GridView* view : window->findChildren<GridView*>()) {
        rememberPart(window, view->objectName(), view->columnWidthsText().toStdString());
    }
}

void keepWindowLayout(QWidget* window, FirstSize first) {
    window->installEventFilter(new LayoutKeeper(window, first));
}

} // namespace fabricor
