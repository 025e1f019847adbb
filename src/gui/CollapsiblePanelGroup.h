#pragma once
// A vertically scrolling stack of collapsible panels. Each panel has a header (click to collapse
// or expand) and a body whose children sit at fixed positions; the stack closes up around
// collapsed and hidden panels. The mouse wheel anywhere over the group scrolls the stack by the
// system's wheel-scroll-lines setting, also over a list or an edit inside a panel.
#include <QScrollArea>
#include <QWidget>

class QToolButton;

namespace fabricor {

class CollapsiblePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 24;

    explicit CollapsiblePanel(QWidget* parent = nullptr);

    // The area below the header that holds the panel's controls.
    QWidget* body() const { return m_body; }

    void setHeaderText(const QString& text);
    QString headerText() const;

    // The height of the expanded panel, header included.
    void setExpandedHeight(int height);
    int expandedHeight() const { return m_expandedHeight; }

    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    QToolButton* header() const { return m_header; }

signals:
    void collapsedChanged(bool collapsed);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateGeometryFromState();

    QToolButton* m_header;
    QWidget* m_body;
    int m_expandedHeight = kHeaderHeight;
    bool m_collapsed = false;
};

class CollapsiblePanelGroup : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kLineStep = 20; // pixels of one scrolled line

    explicit CollapsiblePanelGroup(QWidget* parent = nullptr);

    // Adds a panel at the end of the stack.
    CollapsiblePanel* addPanel(const QString& objectName);
    const QList<CollapsiblePanel*>& panels() const { return m_panels; }

    // Places the visible panels one below the other, in their order, from the top.
    void relayout();

    // Scrolls by the wheel-scroll-lines setting: up for a positive delta, down otherwise.
    void wheelScroll(int delta);

    // Routes wheel events of every control inside the panels to the group; call after the
    // panels' controls are created.
    void captureWheel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    QList<CollapsiblePanel*> m_panels;
};

} // namespace fabricor
