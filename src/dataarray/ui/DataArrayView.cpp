/*
 * Draws a data array map as a 48 by 32 grid of byte cells, lets the user move over it, and reports
 * which byte's rules to open. setMap folds the map's uses and findings into one Cell per byte.
 * layBands then decides which grid lines show and at what height, storing per-line tops that
 * cellRect and byteAt use to turn bytes into pixels and back. paintEvent draws only from the
 * cells, bands and highlight, while tooltips read the map again for labels and messages. Enter and
 * a double click both emit byteDoubleClicked, leaving what opens to the owner.
 */
#include "dataarray/ui/DataArrayView.h"

#include "gui/Dialogs.h"
#include "gui/GridModel.h"
#include "lang/StringTable.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace fabricor {

namespace {

constexpr int kTextByte = 5777;
constexpr int kTextByteUnused = 5778;
constexpr int kTextCollapsed = 5990;

// Returned by reference for bytes outside the grid, so usesAt can hand back a reference even when
// no cell stands behind it.
const std::vector<std::size_t> kNoUses;

// Conflicts are drawn red, every other finding as a warning mark.
bool paintedAsConflict(FindingKind kind) {
    // KNX rules sharing bits are not among the conflict kinds, yet they get the red frame too.
    return isConflictKind(kind) || kind == FindingKind::KnxOverlap;
}

} // namespace

// Strong focus lets the arrow keys reach the grid. setMap(nullptr) builds the empty cell table and
// the bands, so geometry and painting work before any map is given.
DataArrayView::DataArrayView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dataArrayView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMap(nullptr);
}

QColor DataArrayView::uplinkColour() {
    return {0x6D, 0xC0, 0x6D};
}
QColor DataArrayView::downlinkColour() {
    return {0x6F, 0x9C, 0xE6};
}
QColor DataArrayView::knxColour() {
    return {0xF2, 0x9E, 0x38};
}
QColor DataArrayView::conflictColour() {
    return {0xD6, 0x1E, 0x1E};
}
QColor DataArrayView::warningColour() {
    return {0xE8, 0xC2, 0x1A};
}

void DataArrayView::setMap(const DataArrayMap* map) {
    m_map = map;
    // Every call starts from blank cells and clears the highlight (first 1 > last 0), so nothing
    // from an earlier map survives.
    m_cells.assign(kColumns * kRows, Cell{});
    m_highlightFirst = 1;
    m_highlightLast = 0;
    if (map != nullptr) {
        const long long size = static_cast<long long>(m_cells.size());
        for (std::size_t i = 0; i < map->uses.size(); ++i) {
            const DataArrayUse& use = map->uses[i];
            if (use.empty()) {
                continue;
            }
            // Uses reaching past the 1536 cells are clipped to the last cell.
            const long long last = std::min(use.lastByte(), size - 1);
            for (long long byte = use.firstByte(); byte <= last; ++byte) {
                Cell& cell = m_cells[static_cast<std::size_t>(byte)];
                cell.uses.push_back(i);
                // LoRaWAN uses mark the whole byte; any other source is treated as KNX and marks
                // single bits.
                if (use.source == UseSource::Uplink) {
                    cell.uplink = true;
                } else if (use.source == UseSource::Downlink) {
                    cell.downlink = true;
                } else {
                    // Bit i of the cell is set when the absolute bit byte*8+i lies in the use's
                    // half-open range [firstBit, endBit). Example: firstBit 10 and endBit 13 on
                    // byte 1 test bits 8..15 and set bits 2, 3 and 4, giving 0x1C.
                    for (int bit = 0; bit < 8; ++bit) {
                        const long long at = byte * 8 + bit;
                        if (at >= use.firstBit && at < use.endBit()) {
                            cell.knxBits |= static_cast<std::uint8_t>(1U << bit);
                        }
                    }
                }
            }
        }
        // Each finding's byte range, clamped to 0..1535, adds the finding's index to every cell it
        // covers and sets either the conflict or the warning flag.
        for (std::size_t f = 0; f < map->findings.size(); ++f) {
            const DataArrayFinding& finding = map->findings[f];
            const long long last = std::min(finding.last, size - 1);
            for (long long byte = std::max(0LL, finding.first); byte <= last; ++byte) {
                Cell& cell = m_cells[static_cast<std::size_t>(byte)];
                cell.findings.push_back(f);
                (paintedAsConflict(finding.kind) ? cell.conflict : cell.warning) = true;
            }
        }
    }
    // In the used-ranges view the bands depend on the map, so they are laid again.
    layBands();
}

void DataArrayView::setUsedRangesOnly(bool on) {
    // Switching relays the bands, which may move the current cell if its line collapses.
    if (on != m_usedOnly) {
        m_usedOnly = on;
        layBands();
    }
}

void DataArrayView::layBands() {
    if (m_usedOnly) {
        DataArrayMap none; // an array without rules: one collapsed band
        m_bands = usedRangeBands(m_map != nullptr ? *m_map : none, kColumns);
    } else {
        m_bands.clear();
        for (int line = 0; line < kRows; ++line) {
            m_bands.push_back({false, line * kColumns, line * kColumns + kColumns - 1});
        }
    }
    // Each band starts where the previous one ended, from y 18 on. m_lineTop keeps -1 for lines
    // hidden in a gap, which is how cellRect and byteAt recognise collapsed lines.
    m_bandTop.clear();
    m_lineTop.assign(kRows, -1);
    int y = kTop;
    for (const UsedRangeBand& band : m_bands) {
        m_bandTop.push_back(y);
        if (band.gap) {
            y += kGapHeight;
        } else {
            // Each shown band is taken as one grid line, indexed by its first byte divided by 48.
            m_lineTop[static_cast<std::size_t>(band.first / kColumns)] = y;
            y += kCell;
        }
    }
    m_height = y - kTop;
    // If the current cell now sits in a collapsed line, it moves to the first shown byte so the
    // focus frame stays visible.
    if (cellRect(m_current).isEmpty()) {
        m_current = firstShownByte();
    }
    // The height feeds sizeHint, so the layout must ask for it again.
    updateGeometry();
    update();
}

int DataArrayView::firstShownByte() const {
    if (m_usedOnly && m_map != nullptr) {
        // In the used-ranges view this is the first used byte itself, which can lie mid-line
        // rather than at the start of its band.
        if (const std::vector<ByteRange> used = usedByteRanges(*m_map); !used.empty()) {
            return static_cast<int>(used.front().first);
        }
    }
    // Otherwise it is the start of the first shown line, or 0 when no line shows.
    const auto line =
        std::find_if(m_bands.begin(), m_bands.end(), [](const UsedRangeBand& b) { return !b.gap; });
    return line == m_bands.end() ? 0 : static_cast<int>(line->first);
}

void DataArrayView::setCurrentByte(int byte) {
    // Bytes outside the grid or on collapsed lines are ignored, leaving the current cell where it
    // was.
    if (byte >= 0 && byte < static_cast<int>(m_cells.size()) && !cellRect(byte).isEmpty()) {
        m_current = byte;
        update();
    }
}

int DataArrayView::shownLine(int line, int step) const {
    // Steps line by line from the given line, skipping collapsed ones (top -1). It gives -1 when
    // it runs off the top or bottom of the 32 lines.
    for (int at = line + step; at >= 0 && at < kRows; at += step) {
        if (m_lineTop[static_cast<std::size_t>(at)] >= 0) {
            return at;
        }
    }
    return -1;
}

QStringList DataArrayView::collapsedTexts() const {
    QStringList texts;
    for (const UsedRangeBand& band : m_bands) {
        if (band.gap) {
            // Uses the same message as the painted gap band, without the leading marker.
            texts << qtext(fillMessage(langText(kTextCollapsed), {band.first, band.last}));
        }
    }
    return texts;
}

void DataArrayView::keyPressEvent(QKeyEvent* event) {
    const int line = m_current / kColumns;
    const int column = m_current % kColumns;
    int next = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        next = column > 0 ? m_current - 1 : -1;
        break;
    case Qt::Key_Right:
        next = column + 1 < kColumns ? m_current + 1 : -1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int to = shownLine(line, event->key() == Qt::Key_Up ? -1 : 1);
        next = to < 0 ? -1 : to * kColumns + column;
        break;
    }
    // Enter acts like a double click on the current cell, placing any popup at the cell's
    // bottom-left corner.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit byteDoubleClicked(m_current, mapToGlobal(cellRect(m_current).bottomLeft()));
        return;
    // Other keys go to QWidget, which ignores them so they reach the parent.
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (next >= 0) {
        setCurrentByte(next);
    }
}

void DataArrayView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repaints so the dotted focus frame appears or disappears with the focus; focusOutEvent does
    // the same.
    update();
}

void DataArrayView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void DataArrayView::mousePressEvent(QMouseEvent* event) {
    // A click off the cells gives -1, which setCurrentByte ignores.
    setCurrentByte(byteAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}

void DataArrayView::setHighlight(long long first, long long last) {
    m_highlightFirst = first;
    m_highlightLast = last;
    update();
}

QSize DataArrayView::sizeHint() const {
    // The full grid is 40 + 48*16 + 2 = 810 wide and 18 + 32*16 + 2 = 532 high; collapsing lines
    // lowers only the height.
    return {kLeft + kColumns * kCell + 2, kTop + m_height + 2};
}

QRect DataArrayView::cellRect(int byte) const {
    const int line = byte / kColumns;
    if (byte < 0 || line >= kRows || m_lineTop[static_cast<std::size_t>(line)] < 0) {
        return {};
    }
    return {kLeft + (byte % kColumns) * kCell, m_lineTop[static_cast<std::size_t>(line)], kCell, kCell};
}

int DataArrayView::byteAt(QPoint point) const {
    // Points in the label margin, right of the columns, or on a gap band give -1. Otherwise the
    // line whose 16-pixel strip contains y decides, and x / 16 gives the column.
    const int x = point.x() - kLeft;
    if (x < 0 || x >= kColumns * kCell) {
        return -1;
    }
    for (int line = 0; line < kRows; ++line) {
        const int top = m_lineTop[static_cast<std::size_t>(line)];
        if (top >= 0 && point.y() >= top && point.y() < top + kCell) {
            return line * kColumns + x / kCell;
        }
    }
    return -1;
}

const std::vector<std::size_t>& DataArrayView::usesAt(int byte) const {
    if (byte < 0 || byte >= static_cast<int>(m_cells.size())) {
        return kNoUses;
    }
    return m_cells[static_cast<std::size_t>(byte)].uses;
}

QString DataArrayView::toolTipText(int byte) const {
    if (byte < 0 || byte >= static_cast<int>(m_cells.size())) {
        return {};
    }
    const Cell& cell = m_cells[static_cast<std::size_t>(byte)];
    // Starts with the byte number. An unused byte, or one shown without a map, adds only the
    // unused note. Otherwise it adds one line per use, with the bits it takes in this byte when
    // useBitsText gives any, then one bulleted line per finding.
    QString tip = qtext(fillMessage(langText(kTextByte), {byte}));
    if (cell.uses.empty() || m_map == nullptr) {
        return tip + QLatin1Char('\n') + qtext(langText(kTextByteUnused));
    }
    for (const std::size_t i : cell.uses) {
        tip += QLatin1Char('\n') + qtext(useLabel(m_map->uses[i]));
        if (const std::string bits = useBitsText(m_map->uses[i], byte); !bits.empty()) {
            tip += QStringLiteral(": ") + qtext(bits);
        }
    }
    for (const std::size_t f : cell.findings) {
        tip += QStringLiteral("\n\u2022 ") + qtext(m_map->findings[f].message);
    }
    return tip;
}

bool DataArrayView::event(QEvent* event) {
    // Tooltips are answered here because their text depends on the byte under the pointer. Passing
    // cellRect as the area makes Qt hide the tip once the pointer leaves that cell; the event is
    // consumed either way.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int byte = byteAt(help->pos());
        if (byte < 0) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), plainToolTip(toolTipText(byte)), this, cellRect(byte));
        }
        return true;
    }
    return QWidget::event(event);
}

void DataArrayView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int byte = byteAt(event->position().toPoint());
    // Only left-button double clicks on a cell open its rules.
    if (byte >= 0 && event->button() == Qt::LeftButton) {
        emit byteDoubleClicked(byte, event->globalPosition().toPoint());
    }
}

void DataArrayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    QFont small = font();
    small.setPixelSize(9);
    p.setFont(small);
    p.setPen(palette().color(QPalette::WindowText));
    // Column labels sit on every fourth column (0, 4, ..., 44), each two cells wide.
    for (int column = 0; column < kColumns; column += 4) {
        p.drawText(QRect(kLeft + column * kCell, 0, 2 * kCell, kTop - 2), Qt::AlignLeft | Qt::AlignBottom,
                   QString::number(column));
    }
    for (std::size_t b = 0; b < m_bands.size(); ++b) {
        const UsedRangeBand& band = m_bands[b];
        if (!band.gap) {
            p.drawText(QRect(0, m_bandTop[b], kLeft - 4, kCell), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(band.first));
            continue;
        }
        // A collapsed stretch: a dashed band across the grid naming the bytes it hides.
        const QRect r(kLeft, m_bandTop[b], kColumns * kCell, kGapHeight);
        p.fillRect(r.adjusted(0, 2, 0, -2), QColor(0xEC, 0xEC, 0xEC));
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine));
        p.drawLine(r.left(), r.top() + 2, r.right(), r.top() + 2);
        p.drawLine(r.left(), r.bottom() - 2, r.right(), r.bottom() - 2);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignCenter,
                   QStringLiteral("\u22EE ") +
                       qtext(fillMessage(langText(kTextCollapsed), {band.first, band.last})));
        p.drawText(QRect(0, m_bandTop[b], kLeft - 4, kGapHeight), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("\u22EE"));
    }

    const QColor empty(0xF6, 0xF6, 0xF6);
    const QColor unreachable(0xD8, 0xD8, 0xD8);
    const QColor line(0xC8, 0xC8, 0xC8);
    for (int byte = 0; byte < static_cast<int>(m_cells.size()); ++byte) {
        const Cell& cell = m_cells[static_cast<std::size_t>(byte)];
        const QRect r = cellRect(byte);
        if (r.isEmpty()) {
            continue; // a collapsed line
        }
        // Each 16-pixel cell is split into an upper and a lower half of 8 pixels.
        const int half = kCell / 2;
        const QRect top(r.left(), r.top(), kCell, half);
        const QRect bottom(r.left(), r.top() + half, kCell, kCell - half);
        p.fillRect(r, empty);
        // LoRaWAN above: uplink, downlink, or both side by side.
        if (cell.uplink && cell.downlink) {
            p.fillRect(QRect(top.left(), top.top(), half, half), uplinkColour());
            p.fillRect(QRect(top.left() + half, top.top(), kCell - half, half), downlinkColour());
        } else if (cell.uplink) {
            p.fillRect(top, uplinkColour());
        } else if (cell.downlink) {
            p.fillRect(top, downlinkColour());
        }
        // KNX below, one slice per bit; the bytes past the KNX rules' reach are greyed.
        if (byte >= kKnxReachBytes) {
            p.fillRect(bottom, unreachable);
        }
        // Bit i takes a 2-pixel slice at x offset i*2, with bit 0 at the left, drawn over the grey
        // of unreachable bytes.
        for (int bit = 0; bit < 8; ++bit) {
            if ((cell.knxBits & (1U << bit)) != 0) {
                p.fillRect(QRect(bottom.left() + bit * kCell / 8, bottom.top(), kCell / 8, bottom.height()),
                           knxColour());
            }
        }
        p.setPen(line);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // Warnings get a small triangle in the top-right corner, and conflicts a 2-pixel frame
        // just inside the grid line; a cell with both findings shows both.
        if (cell.warning) {
            const QPoint corner = r.topRight();
            const QPoint triangle[] = {corner + QPoint(1, 0), corner + QPoint(-6, 0), corner + QPoint(1, 7)};
            p.setPen(Qt::NoPen);
            p.setBrush(warningColour());
            p.drawPolygon(triangle, 3);
            p.setBrush(Qt::NoBrush);
        }
        if (cell.conflict) {
            p.setPen(QPen(conflictColour(), 2));
            p.drawRect(r.adjusted(1, 1, -1, -1));
        }
    }
    // The highlight is clamped to the grid, and bytes on collapsed lines are skipped.
    if (m_highlightFirst <= m_highlightLast) {
        p.setPen(QPen(Qt::black, 2));
        const long long last =
            std::min<long long>(m_highlightLast, static_cast<long long>(m_cells.size()) - 1);
        for (long long byte = std::max(0LL, m_highlightFirst); byte <= last; ++byte) {
            if (const QRect r = cellRect(static_cast<int>(byte)); !r.isEmpty()) {
                p.drawRect(r.adjusted(4, 4, -4, -4)); // inside the conflict frame
            }
        }
    }
    // The current cell is framed only while the view has focus, which is why the focus events
    // repaint.
    if (hasFocus() && !cellRect(m_current).isEmpty()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cellRect(m_current).adjusted(1, 1, -1, -1));
    }
}

} // namespace fabricor
