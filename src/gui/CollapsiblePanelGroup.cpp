/*
 * Implements a panel whose header button toggles its body and its fixed height, and a scroll area
 * that stacks such panels. Collapsing a panel emits collapsedChanged, which the group answers with
 * relayout: the visible panels are restacked from the top and the content widget is resized to
 * their total height, which sets the scroll range. Wheel events over the viewport, and over every
 * control inside the content once captureWheel has run, are filtered into wheelScroll and never
 * reach the control underneath.
 */
#include "gui/CollapsiblePanelGroup.h"

#include <QApplication>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace fabricor {

CollapsiblePanel::CollapsiblePanel(QWidget* parent)
    : QWidget(parent), m_header(new QToolButton(this)), m_body(new QWidget(this)) {
    m_header->setObjectName("header");
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::UpArrow);
    m_header->setAutoRaise(true);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setFocusPolicy(Qt::NoFocus); // Tab goes from field to field, never to a header
    m_header->setStyleSheet("QToolButton { background-color: rgb(231, 216, 216); color: rgb(110, 110, 110);"
                            " font: bold 15px Verdana; text-align: left; border: none; padding-left: 6px; }"
                            " QToolButton:hover { color: rgb(200, 0, 0); }");
    // setCollapsed emits collapsedChanged only when the state really changes, so a click always
    // leads to exactly one relayout.
    connect(m_header, &QToolButton::clicked, this, [this] { setCollapsed(!m_collapsed); });
    updateGeometryFromState();
}

void CollapsiblePanel::setHeaderText(const QString& text) {
    m_header->setText(text);
}

QString CollapsiblePanel::headerText() const {
    return m_header->text();
}

void CollapsiblePanel::setExpandedHeight(int height) {
    // Clamped so the body height (expanded minus header) is never negative: 10 becomes 24, which
    // leaves a body 0 pixels high.
    m_expandedHeight = std::max(height, kHeaderHeight);
    updateGeometryFromState();
}

void CollapsiblePanel::setCollapsed(bool collapsed) {
    // Returning early keeps an unchanged state from emitting collapsedChanged and relaying out the
    // group.
    if (collapsed == m_collapsed) {
        return;
    }
    m_collapsed = collapsed;
    m_header->setArrowType(collapsed ? Qt::DownArrow : Qt::UpArrow);
    updateGeometryFromState();
    emit collapsedChanged(collapsed);
}

void CollapsiblePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_header->setGeometry(0, 0, width(), kHeaderHeight);
    // The body keeps its full size even while collapsed; it is hidden rather than shrunk, so its
    // children keep their fixed positions.
    m_body->setGeometry(0, kHeaderHeight, width(), m_expandedHeight - kHeaderHeight);
}

void CollapsiblePanel::updateGeometryFromState() {
    const int w = width();
    m_header->setGeometry(0, 0, w, kHeaderHeight);
    m_body->setGeometry(0, kHeaderHeight, w, m_expandedHeight - kHeaderHeight);
    m_body->setVisible(!m_collapsed);
    setFixedHeight(m_collapsed ? kHeaderHeight : m_expandedHeight);
}

CollapsiblePanelGroup::CollapsiblePanelGroup(QWidget* parent) : QScrollArea(parent), m_content(new QWidget) {
    setObjectName("panelGroup");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(m_content);
    // The content keeps the size relayout gives it rather than the viewport's, so the stack's
    // total height becomes the scroll range.
    setWidgetResizable(false);
    verticalScrollBar()->setSingleStep(kLineStep);
    // This catches the wheel over the empty parts of the viewport; controls inside the panels are
    // caught only after captureWheel.
    viewport()->installEventFilter(this);
    setFocusPolicy(Qt::NoFocus); // the scroll area itself is no Tab stop
}

CollapsiblePanel* CollapsiblePanelGroup::addPanel(const QString& objectName) {
    auto* panel = new CollapsiblePanel(m_content);
    panel->setObjectName(objectName);
    m_panels.append(panel);
    connect(panel, &CollapsiblePanel::collapsedChanged, this, [this] { relayout(); });
    return panel;
}

void CollapsiblePanelGroup::relayout() {
    const int width = viewport()->width();
    int top = 0;
    for (CollapsiblePanel* panel : m_panels) {
        // Hidden panels take no space, so the panels below them move up.
        if (panel->isHidden()) {
            continue;
        }
        const int height = panel->isCollapsed() ? CollapsiblePanel::kHeaderHeight : panel->expandedHeight();
        panel->setGeometry(0, top, width, height);
        top += height;
    }
    // With visible panels of 24 (collapsed), 100 and 150 pixels, the tops are 0, 24 and 124, and
    // the content is 274 pixels tall.
    m_content->resize(width, top);
}

void CollapsiblePanelGroup::wheelScroll(int delta) {
    const int lines = QApplication::wheelScrollLines();
    // A wheel-lines setting of 0 would mean no steps at all; returning early makes this explicit.
    if (lines < 1 || delta == 0) { // a purely sideways turn scrolls nothing
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    for (int i = 0; i < lines; ++i) {
        // A positive delta (wheel turned away from the user) steps up; with 3 lines and kLineStep
        // 20, one notch moves 60 pixels.
        bar->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                     : QAbstractSlider::SliderSingleStepAdd);
    }
}

void CollapsiblePanelGroup::captureWheel() {
    // Only the children that exist at the time of the call are filtered; controls created
    // afterwards still scroll on their own.
    for (QWidget* child : m_content->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

bool CollapsiblePanelGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        wheelScroll(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // Returning true consumes the event, so a list or edit inside a panel does not scroll
        // itself as well.
        event->accept();
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void CollapsiblePanelGroup::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // relayout reads the viewport's width, so the panels always follow the group's new width.
    relayout();
}

} // namespace fabricor
