#pragma once
// Drives the KNX rules window as a user does: it finds the table and the buttons by their object
// names, types into cells through the table's model (as a cell editor commits), pastes through the
// clipboard and the paste key, selects cells, presses buttons and keys, and reads back what the
// table shows. It never writes the rules behind the model.
#include "knx/KnxDocument.h"

#include <QString>
#include <Qt>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;

namespace fabricor {
class GridModel;
class GridView;
class KnxRulesWindow;
} // namespace fabricor

namespace fabricor::test {

class KnxRulesDriver {
public:
    explicit KnxRulesDriver(KnxRulesWindow& window);

    GridView& table() const; // "ACG_KNX_in_Write"
    const GridModel& model() const;
    QPushButton& button(const char* objectName) const;

    // ---- Reading what the table shows ----
    std::string cell(int row, int column) const;
    std::string mnemonic(int row) const;
    // The texts of the rule's 18 fields; check boxes as "Y"/"N".
    std::vector<std::string> rowTexts(int row) const;
    // The 1024 rules the window holds, rule 1 first.
    std::vector<KnxRow> rules() const;
    int currentRow() const;
    int currentColumn() const;

    // ---- Editing as a user does ----
    // A cell's new text as its editor commits it; a check column takes "Y" or "N" as a click on its
    // box. Returns what the model answered.
    bool typeCell(int row, int column, const QString& text);
    // Every field of the rule into row `row`, cell by cell.
    void typeRule(int row, const KnxRow& rule);
    // Opens the cell's editor and types `text` into it; the editor stays open.
    QLineEdit* typeIntoOpenEditor(int row, int column, const QString& text);
    void setCurrent(int row, int column);
    // Selects the cells; the first one becomes the current cell unless `keepCurrent`.
    void select(std::initializer_list<std::pair<int, int>> cells, bool keepCurrent = false);
    // Puts `text` on the clipboard and presses the paste key in the table; returns whether the rules
    // changed.
    bool paste(const QString& text);
    // A key pressed in the table.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks the window's button with that object name.
    void press(const char* objectName);
    void undo();
    void redo();

private:
    KnxRulesWindow& m_window;
    GridView* m_table;
};

} // namespace fabricor::test
