/*
 * TwinArrayView extends DataArrayView with two overlays: each byte's value as two hex digits,
 * which can be switched off, and a thick frame over "lit" bytes, which also add a line to their
 * tooltip. TwinArrayGridOnView puts the view in a panel with two check boxes, a scroll area and a
 * legend of six swatches, and implements TwinArrayGrid. showProject builds the byte map from a
 * project folder, showValues stores the latest bytes, and light marks bytes. retranslate fills
 * every text from the string table. The panel is created without a parent, and the destructor
 * deletes it only if no widget took it.
 */
#include "app/ui/GatewayTwinLinks.h"

#include "dataarray/DataArrayMap.h"
#include "gui/Dialogs.h"
#include "gui/GridModel.h"
#include "lang/StringTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace fabricor {

TwinArrayView::TwinArrayView(QWidget* parent) : DataArrayView(parent) {}

QColor TwinArrayView::litColour() {
    // The same colour is used for the frames and for the legend's last swatch, so the two match.
    return {0xB0, 0x1E, 0xC8};
}

void TwinArrayView::setLit(std::map<int, QString> lit) {
    m_lit = std::move(lit);
    update();
}

QString TwinArrayView::toolTipText(int byte) const {
    QString tip = DataArrayView::toolTipText(byte);
    // The lit text is added only when the base tooltip is not empty, so a lit byte without a base
    // tooltip shows none.
    if (const auto at = m_lit.find(byte); at != m_lit.end() && !tip.isEmpty()) {
        tip += QLatin1Char('\n') + at->second;
    }
    return tip;
}

// std::nullopt hides the values again.
void TwinArrayView::setValues(std::optional<std::array<std::uint8_t, twin::kArrayBytes>> values) {
    m_values = std::move(values);
    update();
}

void TwinArrayView::paintEvent(QPaintEvent* event) {
    // The base grid is painted first, so the values and frames are drawn over it.
    DataArrayView::paintEvent(event);
    QPainter p(this);
    if (m_values) {
        QFont small = font();
        // The font is half the cell size, but never below 6 pixels.
        small.setPixelSize(std::max(6, kCell / 2));
        p.setFont(small);
        p.setPen(QColor(0x20, 0x20, 0x20));
        for (int byte = 0; byte < twin::kArrayBytes; ++byte) {
            const QRect cell = cellRect(byte);
            if (!cell.isEmpty()) {
                p.drawText(
                    cell, Qt::AlignCenter,
                    QStringLiteral("%1").arg(static_cast<uint>((*m_values)[static_cast<std::size_t>(byte)]),
                                             2, 16, QLatin1Char('0')));
            }
        }
    }
    p.setPen(QPen(litColour(), 3));
    p.setBrush(Qt::NoBrush);
    for (const auto& [byte, tip] : m_lit) {
        // A thick frame over the cell's edge, so the rules' colours inside stay visible.
        p.drawRect(cellRect(byte).adjusted(1, 1, -2, -2));
    }
}

namespace {

// The Data Array window's texts for the same controls.
constexpr int kGridTextUplink = 5772;
constexpr int kGridTextDownlink = 5773;
constexpr int kGridTextKnx = 5774;
constexpr int kGridTextConflict = 5775;
constexpr int kGridTextWarning = 5776;
constexpr int kGridTextUsedOnly = 5991;
constexpr int kGridTextUsedOnlyHint = 5992;
constexpr int kGridTextValues = 6213;
constexpr int kGridTextValuesHint = 6214;

QString linkText(int index) {
    return qtext(langText(index));
}

class TwinArrayGridOnView : public TwinArrayGrid {
public:
    TwinArrayGridOnView() : m_panel(new QWidget), m_view(new TwinArrayView) {
        m_panel->setObjectName(QStringLiteral("twinGridPanel"));
        m_usedOnly = new QCheckBox(m_panel);
        m_usedOnly->setObjectName(QStringLiteral("usedRangesOnly"));
        m_usedOnly->setChecked(true);
        // setChecked runs before the toggled connection exists, so the view is set to match the
        // box directly.
        m_view->setUsedRangesOnly(true);
        m_view->adjustSize();
        m_showValues = new QCheckBox(m_panel);
        m_showValues->setObjectName(QStringLiteral("showValues"));
        QObject::connect(m_usedOnly, &QCheckBox::toggled, m_view, [this](bool on) {
            m_view->setUsedRangesOnly(on);
            fitScroll();
        });
        QObject::connect(m_showValues, &QCheckBox::toggled, m_view,
                         [this](bool on) { m_view->setValues(on ? std::optional(m_array) : std::nullopt); });
        auto* scroll = new QScrollArea(m_panel);
        scroll->setObjectName(QStringLiteral("twinGridScroll"));
        scroll->setWidget(m_view);
        scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->setMinimumWidth(m_view->sizeHint().width() + 24); // a whole line of cells in view

        auto* switches = new QHBoxLayout;
        switches->addWidget(m_usedOnly);
        switches->addWidget(m_showValues);
        switches->addStretch(1);
        // The legend in two short rows, so the grid's pane keeps to the grid's width.
        auto* legendRows = new QVBoxLayout;
        QHBoxLayout* legendRow = nullptr;
        const std::pair<int, QColor> swatches[] = {
            {kGridTextUplink, DataArrayView::uplinkColour()},
            {kGridTextDownlink, DataArrayView::downlinkColour()},
            {kGridTextKnx, DataArrayView::knxColour()},
            {kGridTextConflict, DataArrayView::conflictColour()},
            {kGridTextWarning, DataArrayView::warningColour()},
            {-1, TwinArrayView::litColour()},
        };
        for (const auto& [textIndex, colour] : swatches) {
            // A new row starts every three swatches, so six swatches give two rows of three. The
            // stretch closes the row before it.
            if (m_legend.size() % 3 == 0) {
                if (legendRow != nullptr) {
                    legendRow->addStretch(1);
                }
                legendRow = new QHBoxLayout;
                legendRows->addLayout(legendRow);
            }
            auto* icon = new QLabel(m_panel);
            QPixmap pixmap(14, 14);
            pixmap.fill(colour);
            icon->setPixmap(pixmap);
            auto* label = new QLabel(m_panel);
            label->setTextFormat(Qt::PlainText);
            // The labels stay empty until retranslate() sets their texts.
            m_legend.emplace_back(label, textIndex);
            legendRow->addWidget(icon);
            legendRow->addWidget(label);
            legendRow->addSpacing(8);
        }
        // Closes the last row, which would otherwise get no stretch.
        legendRow->addStretch(1);
        auto* layout = new QVBoxLayout(m_panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(switches);
        layout->addWidget(scroll, 1);
        layout->addLayout(legendRows);
        m_scroll = scroll;
    }
    ~TwinArrayGridOnView() override {
        // A panel that was placed in a window belongs to that window, so only a panel without a
        // parent is deleted here.
        if (m_panel->parent() == nullptr) {
            delete m_panel;
        }
    }
    QWidget* widget() override { return m_panel; }
    void retranslate() override {
        m_usedOnly->setText(linkText(kGridTextUsedOnly));
        m_usedOnly->setToolTip(plainToolTip(linkText(kGridTextUsedOnlyHint)));
        m_showValues->setText(linkText(kGridTextValues));
        m_showValues->setToolTip(plainToolTip(linkText(kGridTextValuesHint)));
        for (const auto& [label, textIndex] : m_legend) {
            // The last swatch is the violet frame of the bytes the selected event changed.
            label->setText(textIndex >= 0 ? linkText(textIndex) : linkText(kGridTextLit));
        }
    }
    void showValues(const std::array<std::uint8_t, twin::kArrayBytes>& values) override {
        m_array = values;
        // The bytes are always stored but reach the view only while the box is checked. Checking
        // the box later shows them.
        if (m_showValues->isChecked()) {
            m_view->setValues(m_array);
        }
    }
    void showProject(const std::filesystem::path& projectDir) override {
        // The view lets go of the map before the optional is reset, so it never points into a
        // destroyed map.
        m_view->setMap(nullptr);
        m_map.reset();
        if (!projectDir.empty()) {
            auto built = buildDataArrayMap(projectDir);
            // A failed build leaves no map, and the view is then shown without one.
            if (built) {
                m_map = std::move(built).value();
            }
        }
        m_view->setMap(m_map ? &*m_map : nullptr);
        fitScroll();
    }
    void light(const std::vector<LitByte>& bytes) override {
        std::map<int, QString> lit;
        for (const LitByte& b : bytes) {
            // If a byte appears twice, the later tip wins.
            lit[b.byte] = b.tip;
        }
        m_view->setLit(std::move(lit));
    }

private:
    // The used lines in view without scrolling (up to a third of a usual screen); more scroll.
    void fitScroll() {
        m_view->adjustSize();
        // A view 250 pixels high with a 1-pixel frame asks for 252; a view 800 pixels high is
        // capped at 300.
        m_scroll->setMinimumHeight(std::min(m_view->height() + 2 * m_scroll->frameWidth(), 300));
    }

    static constexpr int kGridTextLit = 6222;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_panel; // owned by the window once laid out
    TwinArrayView* m_view;
    QCheckBox* m_usedOnly;
    QCheckBox* m_showValues;
    std::vector<std::pair<QLabel*, int>> m_legend;
    // Starts as all zeros, which is what turning on the values box shows before any showValues
    // call.
    std::array<std::uint8_t, twin::kArrayBytes> m_array{};
    std::optional<DataArrayMap> m_map;
};

} // namespace

std::unique_ptr<TwinArrayGrid> makeTwinArrayGrid() {
    // The caller owns the returned grid. Its panel is freed with it unless a widget has taken the
    // panel as a child.
    return std::make_unique<TwinArrayGridOnView>();
}

} // namespace fabricor
