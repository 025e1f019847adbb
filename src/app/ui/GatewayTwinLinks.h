#pragma once
// Gives the "Gateway Twin" window the Data Array window's grid: the bytes coloured by the rules that
// use them, with the bytes the selected event changed lit and their values before and after added
// to each lit byte's tool tip.
#include "dataarray/ui/DataArrayWindow.h"
#include "twin/ui/GatewayTwinWindow.h"

#include <map>
#include <memory>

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

    static QColor litColour();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::map<int, QString> m_lit;
};

// The grid for a new "Gateway Twin" window.
std::unique_ptr<TwinArrayGrid> makeTwinArrayGrid();

} // namespace fabricor
