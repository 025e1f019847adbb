#pragma once
// The "Data Array" window: every byte of the gateway's internal data array as one cell of a grid,
// coloured by the rules that use it (LoRaWAN above, KNX below, bit by bit), the conflicts marked,
// and the list of findings beside it. Hovering a cell names its rules; double-clicking a cell or a
// finding asks the host to open that rule's window.
//
// The window reads the active project's documents at every showing and after a rule's window it
// opened has closed; the rules of an editor window that is open (the one it was opened from) are
// taken as that window holds them, changes not saved yet included, and the window says so at its top.
#include "dataarray/DataArrayMap.h"
#include "gui/LangWindow.h"

#include <QDialog>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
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

class DataArrayWindow : public QDialog, public LangWindow {
    Q_OBJECT
public:
    // Opens the window of a rule (the host knows the editors).
    using RuleOpener = std::function<void(const DataArrayUse& use)>;
    // Picks one of several rules (a menu at `globalPos` by default); returns its position or -1.
    using RuleChooser = std::function<int(const std::vector<QString>& labels, QPoint globalPos)>;
    // The rules of the editor windows open now (the host knows them), and which of those windows
    // hold changes not saved yet.
    struct EditorRules {
        EditedRules rules;
        bool knxChanged = false;
        bool lorawanChanged = false;
    };
    using EditorRulesSource = std::function<EditorRules()>;

    explicit DataArrayWindow(QWidget* parent = nullptr);

    void Set_Lang() override;
    // Reads the active project's documents and shows their map.
    void refresh();

    void setRuleOpener(RuleOpener opener) { m_opener = std::move(opener); }
    void setRuleChooser(RuleChooser chooser) { m_chooser = std::move(chooser); }
    void setEditorRules(EditorRulesSource source) { m_editorRules = std::move(source); }
    // Adds a button before Close (the host's links to other windows); its caption and tool tip are
    // the string-table entries `captionText` and `hintText`.
    QPushButton* addButton(const char* objectName, int captionText, int hintText,
                           std::function<void()> handler);

    // The map shown; empty when no project is open or a document could not be read.
    const std::optional<DataArrayMap>& map() const { return m_map; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a double-click on the cell of `byte`, or on finding `index` of the list, does.
    void openRulesAtByte(int byte, QPoint globalPos);
    void openFinding(int index, QPoint globalPos);
    void showMap();
    void openOneOf(const std::vector<std::size_t>& uses, QPoint globalPos);

    QLabel* m_description;
    QLabel* m_edits; // "editsLabel": the map shows changes of an editor window not saved yet
    QCheckBox* m_usedOnly;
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
    EditorRulesSource m_editorRules;
    EditorRules m_shownEdits;
};

// Before "Update Device" compiles: when the project's data array has overlapping or partly
// overlapping values, says how many and asks whether to go on. True: go on (also when there are
// none, or when the map cannot be built: the compile then reports the problem).
bool confirmDataArrayBeforeUpdate(QWidget* parent, const std::filesystem::path& projectDir);

} // namespace fabricor
