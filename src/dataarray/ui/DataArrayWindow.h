#pragma once
// The "Data Array" window: every byte of the gateway's internal data array as one cell of a grid,
// coloured by the rules that use it (LoRaWAN above, KNX below, bit by bit), the conflicts marked,
// and the list of findings beside it. Hovering a cell names its rules; double-clicking a cell or a
// finding asks the host to open that rule's window.
//
// The window reads the active project's documents at every showing and after a rule's window it
// opened has closed; the rules of an editor window that is open (the one it was opened from) are
// taken as that window holds them, changes not saved yet included, and the window says so at its top.
#include "dataarray/ui/DataArrayView.h"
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

    void retranslate() override;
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
