#pragma once
// The grid of the "Data Array" window: every byte of the gateway's internal data array as one cell,
// coloured by the rules that use it (LoRaWAN above, KNX below, bit by bit), the conflicts marked.
#include "dataarray/DataArrayMap.h"

#include <QWidget>

#include <vector>

namespace fabricor {

// The grid of cells; it draws a map it does not own.
class DataArrayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 48;
    static constexpr int kRows = 32;
    static constexpr int kCell = 16;
    static constexpr int kLeft = 40; // room for the row labels
    static constexpr int kTop = 18;  // room for the column labels

    explicit DataArrayView(QWidget* parent = nullptr);

    // Shows `map` (null: an empty array). The map must outlive its showing.
    void setMap(const DataArrayMap* map);
    // Shows only the lines of the grid with a used byte; each stretch of unused lines between them
    // shrinks to one band that names its bytes.
    void setUsedRangesOnly(bool on);
    bool usedRangesOnly() const { return m_usedOnly; }
    // The cell with the keyboard focus; arrows move it over the cells shown, Enter opens its rules.
    int currentByte() const { return m_current; }
    void setCurrentByte(int byte);
    // The first byte shown: the first used one in the used-ranges view, else 0.
    int firstShownByte() const;
    // Frames the bytes first..last (none when first > last).
    void setHighlight(long long first, long long last);

    // The byte under a point of the widget, or -1 (also on a collapsed band).
    int byteAt(QPoint point) const;
    // The cell of a byte; an empty rectangle when its line is collapsed.
    QRect cellRect(int byte) const;
    // The text of each collapsed band, top to bottom (empty when every line shows).
    QStringList collapsedTexts() const;
    // The rules that use a byte (indices into the map's uses).
    const std::vector<std::size_t>& usesAt(int byte) const;
    // The hover text of a byte: its number, its rules, its findings (a derived view may add to it).
    virtual QString toolTipText(int byte) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Colours of the picture, shared with the legend.
    static QColor uplinkColour();
    static QColor downlinkColour();
    static QColor knxColour();
    static QColor conflictColour();
    static QColor warningColour();

signals:
    void byteDoubleClicked(int byte, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Cell {
        bool uplink = false;
        bool downlink = false;
        std::uint8_t knxBits = 0; // bit i: bit i of the byte is used by a KNX rule
        bool conflict = false;
        bool warning = false;
        std::vector<std::size_t> uses;
        std::vector<std::size_t> findings;
    };

    static constexpr int kGapHeight = 16;
    void layBands();
    // The shown line above (step -1) or below (+1) the line of `byte`, or -1.
    int shownLine(int line, int step) const;

    const DataArrayMap* m_map = nullptr;
    std::vector<Cell> m_cells;
    bool m_usedOnly = false;
    std::vector<UsedRangeBand> m_bands;
    std::vector<int> m_bandTop; // per band, its top edge
    std::vector<int> m_lineTop; // per line of the grid, its top edge; -1 when collapsed
    int m_height = 0;           // of the bands
    int m_current = 0;
    long long m_highlightFirst = 1;
    long long m_highlightLast = 0;
};

} // namespace fabricor
