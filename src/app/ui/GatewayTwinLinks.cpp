#include "app/ui/GatewayTwinLinks.h"

#include "dataarray/DataArrayMap.h"
#include "gui/GridModel.h"

#include <QPainter>

#include <optional>

namespace fabricor {

TwinArrayView::TwinArrayView(QWidget* parent) : DataArrayView(parent) {}

QColor TwinArrayView::litColour() {
    return {0xB0, 0x1E, 0xC8};
}

void TwinArrayView::setLit(std::map<int, QString> lit) {
    m_lit = std::move(lit);
    update();
}

QString TwinArrayView::toolTipText(int byte) const {
    QString tip = DataArrayView::toolTipText(byte);
    if (const auto at = m_lit.find(byte); at != m_lit.end() && !tip.isEmpty()) {
        tip += QLatin1Char('\n') + at->second;
    }
    return tip;
}

void TwinArrayView::paintEvent(QPaintEvent* event) {
    DataArrayView::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(litColour(), 3));
    p.setBrush(Qt::NoBrush);
    for (const auto& [byte, tip] : m_lit) {
        // A thick frame over the cell's edge, so the rules' colours inside stay visible.
        p.drawRect(cellRect(byte).adjusted(1, 1, -2, -2));
    }
}

namespace {

class TwinArrayGridOnView : public TwinArrayGrid {
public:
    TwinArrayGridOnView() : m_view(new TwinArrayView) {}
    ~TwinArrayGridOnView() override {
        if (m_view->parent() == nullptr) {
            delete m_view;
        }
    }
    QWidget* widget() override { return m_view; }
    void showProject(const std::filesystem::path& projectDir) override {
        m_view->setMap(nullptr);
        m_map.reset();
        if (!projectDir.empty()) {
            auto built = buildDataArrayMap(projectDir);
            if (built) {
                m_map = std::move(built).value();
            }
        }
        m_view->setMap(m_map ? &*m_map : nullptr);
    }
    void light(const std::vector<LitByte>& bytes) override {
        std::map<int, QString> lit;
        for (const LitByte& b : bytes) {
            lit[b.byte] = b.tip;
        }
        m_view->setLit(std::move(lit));
    }

private:
    TwinArrayView* m_view; // owned by the window once laid out
    std::optional<DataArrayMap> m_map;
};

} // namespace

std::unique_ptr<TwinArrayGrid> makeTwinArrayGrid() {
    return std::make_unique<TwinArrayGridOnView>();
}

} // namespace fabricor
