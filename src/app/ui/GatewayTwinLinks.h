#pragma once
// Gives the "Gateway Twin" window the Data Array window's grid: the bytes coloured by the rules that
// use them, with the bytes the selected event changed lit and their values before and after added
// to each lit byte's tool tip. Above it the Data Array window's "Used ranges only" (on at first, so
// the grid yields its room to what happened) and a switch for the cells' current values; below it
// the legend. The grid scrolls inside its pane and grows with the window.
#include "dataarray/ui/DataArrayWindow.h"
#include "twin/ui/GatewayTwinWindow.h"

#include <array>
#include <map>
#include <memory>
#include <optional>

namespace fabricor {

class TwinArrayView : public DataArrayView {
    Q_OBJECT
public:
    explicit TwinArrayView(QWidget* parent = nullptr);

    // The bytes lit and the line each adds to its tool tip.
    void setLit(std::map<int, QString> lit);
    const std::map<int, QString>& lit() const { return m_lit; }
    // The base hover text, then the lit byte's before and after.
    QString toolTipText(int byte) const override;
    // Each shown cell writes its value (hex) when values are given; none: the cells show colours only.
    void setValues(std::optional<std::array<std::uint8_t, twin::kArrayBytes>> values);
    const std::optional<std::array<std::uint8_t, twin::kArrayBytes>>& values() const { return m_values; }

    static QColor litColour();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::map<int, QString> m_lit;
    std::optional<std::array<std::uint8_t, twin::kArrayBytes>> m_values;
};

// The grid for a new "Gateway Twin" window.
std::unique_ptr<TwinArrayGrid> makeTwinArrayGrid();

} // namespace fabricor
