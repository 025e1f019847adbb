#pragma once
// The "Data Array" window: every byte of the gateway's internal data array as one cell of a grid,
// coloured by the rules that use it (LoRaWAN above, KNX below, bit by bit), the conflicts marked,
// and the list of findings beside it. Hovering a cell names its rules; double-clicking a cell or a
// finding asks the host to open that rule's window.
//
// The window reads the active project's documents as saved, at every showing and after a rule's
// window it opened has closed.
#include "dataarray/DataArrayMap.h"
#include "gui/LangWindow.h"

#include <QDialog>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;

namespace fabricor {

// The caption and tool tip of the buttons that open this window (main window, rule editors).
inline constexpr int kTextDataArrayButton = 5751;
inline constexpr int kTextDataArrayHint = 5752;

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
    // Frames the bytes first..last (none when first > last).
    void setHighlight(long long first, long long last);

    // The byte under a point of the widget, or -1.
    int byteAt(QPoint point) const;
    QRect cellRect(int byte) const;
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

    const DataArrayMap* m_map = nullptr;
    std::vector<Cell> m_cells;
    long long m_highlightFirst = 1;
    long long m_highlightLast = 0;
};

class DataArrayWindow : public QDialog, public LangWindow {
    Q_OBJECT
public:
    // Opens the window of a rule (the host knows the editors).
    using RuleOpener = std::function<void(const DataArrayUse& use)>;
    // Picks one of several rules (a menu at `globalPos` by default); returns its position or -1.
    using RuleChooser = std::function<int(const std::vector<QString>& labels, QPoint globalPos)>;

    explicit DataArrayWindow(QWidget* parent = nullptr);

    void Set_Lang() override;
    // Reads the active project's documents and shows their map.
    void refresh();

    void setRuleOpener(RuleOpener opener) { m_opener = std::move(opener); }
    void setRuleChooser(RuleChooser chooser) { m_chooser = std::move(chooser); }
    // Adds a button before Close (the host's links to other windows); its caption and tool tip are
    // the string-table entries `captionText` and `hintText`.
    QPushButton* addButton(const char* objectName, int captionText, int hintText,
                           std::function<void()> handler);

    // The map shown; empty when no project is open or a document could not be read.
    const std::optional<DataArrayMap>& map() const { return m_map; }

    // What a double-click on the cell of `byte`, or on finding `index` of the list, does.
    void openRulesAtByte(int byte, QPoint globalPos = {});
    void openFinding(int index, QPoint globalPos = {});

    DataArrayView* view() const { return m_view; }
    QListWidget* findingsList() const { return m_findings; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showMap();
    void openOneOf(const std::vector<std::size_t>& uses, QPoint globalPos);

    QLabel* m_description;
    DataArrayView* m_view;
    QLabel* m_legendUplink;
    QLabel* m_legendDownlink;
    QLabel* m_legendKnx;
    QLabel* m_legendConflict;
    QLabel* m_legendWarning;
    QLabel* m_findingsTitle;
    QListWidget* m_findings;
    QLabel* m_hint;
    QLabel* m_summary;
    QPushButton* m_close;
    QHBoxLayout* m_bottom;
    struct AddedButton {
        QPushButton* button;
        int caption;
        int hint;
    };
    std::vector<AddedButton> m_added;

    std::optional<DataArrayMap> m_map;
    QString m_problem;
    RuleOpener m_opener;
    RuleChooser m_chooser;
};

// Before "Update Device" compiles: when the project's data array has overlapping or partly
// overlapping values, says how many and asks whether to go on. True: go on (also when there are
// none, or when the map cannot be built: the compile then reports the problem).
bool confirmDataArrayBeforeUpdate(QWidget* parent, const std::filesystem::path& projectDir);

} // namespace fabricor
