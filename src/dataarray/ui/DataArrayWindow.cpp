#include "dataarray/ui/DataArrayWindow.h"

#include "common/SharedState.h"
#include "dataarray/UpdateRisk.h"
#include "gui/Dialogs.h"
#include "gui/GridModel.h"
#include "gui/WindowLayout.h"
#include "lang/StringTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace fabricor {

namespace {

constexpr int kTextCaption = 5750;
constexpr int kTextDescription = 5753;
constexpr int kTextFindings = 5771;
constexpr int kTextLegendUplink = 5772;
constexpr int kTextLegendDownlink = 5773;
constexpr int kTextLegendKnx = 5774;
constexpr int kTextLegendConflict = 5775;
constexpr int kTextLegendWarning = 5776;
constexpr int kTextByte = 5777;
constexpr int kTextByteUnused = 5778;
constexpr int kTextSummary = 5779;
constexpr int kTextClose = 5780;
constexpr int kTextCloseHint = 5781;
constexpr int kTextCannotShow = 5782;
constexpr int kTextKindFirst = 5784; // Overlap .. Orphan, in the order of kAllFindingKinds
constexpr int kTextNoProject = 5791;
constexpr int kTextHint = 5792;
constexpr int kTextWhichRule = 5793;
constexpr int kTextCollapsed = 5990;
constexpr int kTextUsedOnly = 5991;
constexpr int kTextUsedOnlyHint = 5992;
constexpr int kTextKnxEdits = 6062;     // the map includes the KNX window's changes not saved yet
constexpr int kTextLoRaWANEdits = 6063; // the same for the LoRaWAN window

// The remembered choice of the used-ranges view, beside the window's size and place.
const QString kUsedOnlyPart = QStringLiteral("usedRangesOnly");

const std::vector<std::size_t> kNoUses;

QString text(int index) {
    return qtext(langText(index));
}

// Conflicts are drawn red, every other finding as a warning mark.
bool drawnAsConflict(FindingKind kind) {
    return isConflictKind(kind) || kind == FindingKind::KnxOverlap;
}

int kindText(FindingKind kind) {
    const auto at = std::find(std::begin(kAllFindingKinds), std::end(kAllFindingKinds), kind);
    return kTextKindFirst + static_cast<int>(at - std::begin(kAllFindingKinds));
}

QPixmap swatch(const QColor& colour) {
    QPixmap pixmap(14, 14);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

// ---- DataArrayView -----------------------------------------------------------------------------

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
            const long long last = std::min(use.lastByte(), size - 1);
            for (long long byte = use.firstByte(); byte <= last; ++byte) {
                Cell& cell = m_cells[static_cast<std::size_t>(byte)];
                cell.uses.push_back(i);
                if (use.source == UseSource::Uplink) {
                    cell.uplink = true;
                } else if (use.source == UseSource::Downlink) {
                    cell.downlink = true;
                } else {
                    for (int bit = 0; bit < 8; ++bit) {
                        const long long at = byte * 8 + bit;
                        if (at >= use.firstBit && at < use.endBit()) {
                            cell.knxBits |= static_cast<std::uint8_t>(1U << bit);
                        }
                    }
                }
            }
        }
        for (std::size_t f = 0; f < map->findings.size(); ++f) {
            const DataArrayFinding& finding = map->findings[f];
            const long long last = std::min(finding.last, size - 1);
            for (long long byte = std::max(0LL, finding.first); byte <= last; ++byte) {
                Cell& cell = m_cells[static_cast<std::size_t>(byte)];
                cell.findings.push_back(f);
                (drawnAsConflict(finding.kind) ? cell.conflict : cell.warning) = true;
            }
        }
    }
    layBands();
}

void DataArrayView::setUsedRangesOnly(bool on) {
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
    m_bandTop.clear();
    m_lineTop.assign(kRows, -1);
    int y = kTop;
    for (const UsedRangeBand& band : m_bands) {
        m_bandTop.push_back(y);
        if (band.gap) {
            y += kGapHeight;
        } else {
            m_lineTop[static_cast<std::size_t>(band.first / kColumns)] = y;
            y += kCell;
        }
    }
    m_height = y - kTop;
    if (cellRect(m_current).isEmpty()) {
        m_current = firstShownByte();
    }
    updateGeometry();
    update();
}

int DataArrayView::firstShownByte() const {
    if (m_usedOnly && m_map != nullptr) {
        if (const std::vector<ByteRange> used = usedByteRanges(*m_map); !used.empty()) {
            return static_cast<int>(used.front().first);
        }
    }
    const auto line =
        std::find_if(m_bands.begin(), m_bands.end(), [](const UsedRangeBand& b) { return !b.gap; });
    return line == m_bands.end() ? 0 : static_cast<int>(line->first);
}

void DataArrayView::setCurrentByte(int byte) {
    if (byte >= 0 && byte < static_cast<int>(m_cells.size()) && !cellRect(byte).isEmpty()) {
        m_current = byte;
        update();
    }
}

int DataArrayView::shownLine(int line, int step) const {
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
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit byteDoubleClicked(m_current, mapToGlobal(cellRect(m_current).bottomLeft()));
        return;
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
    update();
}

void DataArrayView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void DataArrayView::mousePressEvent(QMouseEvent* event) {
    setCurrentByte(byteAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}

void DataArrayView::setHighlight(long long first, long long last) {
    m_highlightFirst = first;
    m_highlightLast = last;
    update();
}

QSize DataArrayView::sizeHint() const {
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
    QString tip = qtext(fillMessage(langText(kTextByte), {byte}));
    if (cell.uses.empty() || m_map == nullptr) {
        return tip + QLatin1Char('\n') + text(kTextByteUnused);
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
        for (int bit = 0; bit < 8; ++bit) {
            if ((cell.knxBits & (1U << bit)) != 0) {
                p.fillRect(QRect(bottom.left() + bit * kCell / 8, bottom.top(), kCell / 8, bottom.height()),
                           knxColour());
            }
        }
        p.setPen(line);
        p.drawRect(r.adjusted(0, 0, -1, -1));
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
    if (hasFocus() && !cellRect(m_current).isEmpty()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cellRect(m_current).adjusted(1, 1, -1, -1));
    }
}

// ---- DataArrayWindow -------------------------------------------------------------------------------

DataArrayWindow::DataArrayWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dataArrayWindow"));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("descriptionLabel"));
    QFont bold = m_description->font();
    bold.setBold(true);
    m_description->setFont(bold);
    m_edits = new QLabel(this);
    m_edits->setObjectName(QStringLiteral("editsLabel"));
    m_edits->setTextFormat(Qt::PlainText);
    m_edits->setWordWrap(true);
    m_edits->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; }"));
    m_edits->hide();

    m_view = new DataArrayView(this);
    m_usedOnly = new QCheckBox(this);
    m_usedOnly->setObjectName(QStringLiteral("usedRangesOnly"));
    m_usedOnly->setChecked(rememberedPart(this, kUsedOnlyPart) == "1");
    m_view->setUsedRangesOnly(m_usedOnly->isChecked());

    auto legend = [this](const char* name, const QColor& colour) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        auto* icon = new QLabel(this);
        icon->setPixmap(swatch(colour));
        auto* box = new QHBoxLayout;
        box->setSpacing(4);
        box->addWidget(icon);
        box->addWidget(label);
        return std::pair{label, box};
    };
    auto [uplink, uplinkBox] = legend("legendUplink", DataArrayView::uplinkColour());
    auto [downlink, downlinkBox] = legend("legendDownlink", DataArrayView::downlinkColour());
    auto [knx, knxBox] = legend("legendKnx", DataArrayView::knxColour());
    auto [conflict, conflictBox] = legend("legendConflict", DataArrayView::conflictColour());
    auto [warning, warningBox] = legend("legendWarning", DataArrayView::warningColour());
    m_legendUplink = uplink;
    m_legendDownlink = downlink;
    m_legendKnx = knx;
    m_legendConflict = conflict;
    m_legendWarning = warning;
    auto* legendRow = new QHBoxLayout;
    for (QHBoxLayout* box : {uplinkBox, downlinkBox, knxBox, conflictBox, warningBox}) {
        legendRow->addLayout(box);
        legendRow->addSpacing(10);
    }
    legendRow->addStretch(1);

    m_findingsTitle = new QLabel(this);
    m_findingsTitle->setObjectName(QStringLiteral("findingsTitle"));
    m_findingsTitle->setFont(bold);
    m_findings = new QListWidget(this);
    m_findings->setObjectName(QStringLiteral("findingsList"));
    m_findings->setWordWrap(true);
    m_findings->setMinimumWidth(380);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hintLabel"));
    m_hint->setWordWrap(true);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAutoDefault(false);
    for (QLabel* label : {m_description, m_findingsTitle, m_hint, m_summary}) {
        label->setTextFormat(Qt::PlainText);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(m_usedOnly);
    left->addWidget(m_view);
    left->addLayout(legendRow);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_findingsTitle);
    right->addWidget(m_findings, 1);
    right->addWidget(m_hint);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addLayout(right, 1);
    m_bottom = new QHBoxLayout;
    m_bottom->addWidget(m_summary, 1);
    m_bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_description);
    layout->addWidget(m_edits);
    layout->addLayout(middle, 1);
    layout->addLayout(m_bottom);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_usedOnly, &QCheckBox::toggled, this, [this](bool on) {
        m_view->setUsedRangesOnly(on);
        rememberPart(this, kUsedOnlyPart, on ? "1" : "0");
    });
    connect(m_view, &DataArrayView::byteDoubleClicked, this, [this](int byte, QPoint globalPos) {
        runGuarded(this, [&] { openRulesAtByte(byte, globalPos); });
    });
    connect(m_findings, &QListWidget::currentRowChanged, this, [this](int index) {
        runGuarded(this, [&] {
            if (m_map && index >= 0 && index < static_cast<int>(m_map->findings.size())) {
                const DataArrayFinding& finding = m_map->findings[static_cast<std::size_t>(index)];
                m_view->setHighlight(finding.first, finding.last);
            } else {
                m_view->setHighlight(1, 0);
            }
        });
    });
    connect(m_findings, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        runGuarded(this, [&] {
            const QRect at = m_findings->visualItemRect(item);
            openFinding(m_findings->row(item), m_findings->viewport()->mapToGlobal(at.bottomLeft()));
        });
    });

    m_chooser = [this](const std::vector<QString>& labels, QPoint globalPos) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("ruleMenu"));
        menu.addSection(text(kTextWhichRule));
        std::vector<QAction*> actions;
        for (const QString& label : labels) {
            actions.push_back(menu.addAction(label));
        }
        QAction* chosen = menu.exec(globalPos);
        const auto at = std::find(actions.begin(), actions.end(), chosen);
        return at == actions.end() ? -1 : static_cast<int>(at - actions.begin());
    };
    Set_Lang();
    keepWindowLayout(this, FirstSize::Natural);
}

void DataArrayWindow::Set_Lang() {
    setWindowTitle(text(kTextCaption));
    m_description->setText(text(kTextDescription));
    m_usedOnly->setText(text(kTextUsedOnly));
    m_usedOnly->setToolTip(plainToolTip(text(kTextUsedOnlyHint)));
    m_legendUplink->setText(text(kTextLegendUplink));
    m_legendDownlink->setText(text(kTextLegendDownlink));
    m_legendKnx->setText(text(kTextLegendKnx));
    m_legendConflict->setText(text(kTextLegendConflict));
    m_legendWarning->setText(text(kTextLegendWarning));
    m_findingsTitle->setText(text(kTextFindings));
    m_hint->setText(text(kTextHint));
    m_close->setText(text(kTextClose));
    m_close->setToolTip(plainToolTip(text(kTextCloseHint)));
    for (const AddedButton& added : m_added) {
        added.button->setText(qcaption(langText(added.caption)));
        added.button->setToolTip(plainToolTip(text(added.hint)));
    }
    if (isVisible()) {
        refresh(); // the messages are built in the interface language
    }
}

QPushButton* DataArrayWindow::addButton(const char* objectName, int captionText, int hintText,
                                        std::function<void()> handler) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    m_bottom->insertWidget(m_bottom->indexOf(m_close), button);
    m_added.push_back({button, captionText, hintText});
    connect(button, &QPushButton::clicked, this,
            [this, handler = std::move(handler)] { runGuarded(this, handler); });
    Set_Lang();
    return button;
}

void DataArrayWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        runGuarded(this, [this] { refresh(); });
        // Every showing starts on the first cell shown (the list would otherwise choose its first
        // finding on its own).
        m_view->setCurrentByte(m_view->firstShownByte());
        m_view->setFocus(Qt::OtherFocusReason);
    }
}

void DataArrayWindow::refresh() {
    m_map.reset();
    m_problem.clear();
    m_shownEdits = {};
    const SharedState& state = shared();
    if (!state.hasProject()) {
        m_problem = text(kTextNoProject);
    } else {
        // The rules of an editor that is open count as it holds them: the map never lags behind
        // what the user sees there.
        m_shownEdits = m_editorRules ? m_editorRules() : EditorRules{};
        auto built = buildDataArrayMap(state.Project_Dir, m_shownEdits.rules);
        if (built) {
            m_map = std::move(built).value();
        } else {
            m_problem = text(kTextCannotShow) + QLatin1Char(' ') + qtext(built.error());
        }
    }
    showMap();
}

void DataArrayWindow::showMap() {
    QStringList edits;
    if (m_shownEdits.knxChanged) {
        edits << text(kTextKnxEdits);
    }
    if (m_shownEdits.lorawanChanged) {
        edits << text(kTextLoRaWANEdits);
    }
    m_edits->setText(edits.join(QLatin1Char('\n')));
    m_edits->setVisible(!edits.isEmpty());
    const int current = m_findings->currentRow();
    m_view->setMap(m_map ? &*m_map : nullptr);
    m_findings->clear();
    if (!m_map) {
        m_summary->setText(m_problem);
        return;
    }
    for (const DataArrayFinding& finding : m_map->findings) {
        auto* item =
            new QListWidgetItem(text(kindText(finding.kind)) + QStringLiteral(": ") + qtext(finding.message));
        item->setIcon(QIcon(swatch(drawnAsConflict(finding.kind) ? DataArrayView::conflictColour()
                                                                 : DataArrayView::warningColour())));
        m_findings->addItem(item);
    }
    if (m_map->omittedFindings > 0) {
        m_findings->addItem(
            qtext(fillMessage(langText(5770), {static_cast<long long>(m_map->omittedFindings)})));
    }
    // The finding chosen before stays chosen; none is chosen on its own.
    m_findings->setCurrentRow(current >= 0 && current < m_findings->count() ? current : -1);
    const auto total = static_cast<long long>(m_map->findings.size() + m_map->omittedFindings);
    m_summary->setText(
        qtext(fillMessage(langText(kTextSummary), {static_cast<long long>(m_map->uses.size()), total})));
}

void DataArrayWindow::openOneOf(const std::vector<std::size_t>& uses, QPoint globalPos) {
    if (!m_map || uses.empty() || !m_opener) {
        return;
    }
    std::size_t chosen = uses.front();
    if (uses.size() > 1) {
        std::vector<QString> labels;
        for (const std::size_t i : uses) {
            labels.push_back(qtext(useLabel(m_map->uses[i])));
        }
        const int at = m_chooser ? m_chooser(labels, globalPos) : -1;
        if (at < 0 || at >= static_cast<int>(uses.size())) {
            return;
        }
        chosen = uses[static_cast<std::size_t>(at)];
    }
    const DataArrayUse use = m_map->uses[chosen]; // the map is rebuilt below
    m_opener(use);
    if (isVisible()) {
        refresh(); // the rule's window may have saved its document
    }
}

void DataArrayWindow::openRulesAtByte(int byte, QPoint globalPos) {
    const std::vector<std::size_t> uses = m_view->usesAt(byte);
    openOneOf(uses, globalPos);
}

void DataArrayWindow::openFinding(int index, QPoint globalPos) {
    if (!m_map || index < 0 || index >= static_cast<int>(m_map->findings.size())) {
        return;
    }
    const std::vector<std::size_t> uses = m_map->findings[static_cast<std::size_t>(index)].uses;
    openOneOf(uses, globalPos);
}

bool confirmDataArrayBeforeUpdate(QWidget* parent, const std::filesystem::path& projectDir) {
    const DataArrayRisk risk = dataArrayRiskBeforeUpdate(projectDir);
    // Loading overlapping values is the answer one may regret: No is the default button.
    return !risk.any() || dialogs().askDefaultNo(parent, qtext(dataArrayQuestionText(risk)));
}

} // namespace fabricor
