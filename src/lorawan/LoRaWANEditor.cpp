/*
 * Keeps the editable state of the LoRaWAN window: a grid of devices and two rule grids that show
 * the uplink and downlink rules of one device at a time, m_shown. The rules of the other devices
 * live in m_rules. stowShown copies an edited rule grid back before another device is shown, and
 * rulesOf reads the shown device's rules from its grid. Each edit is an EditCommand pushed on
 * m_history. Rule-grid commands are wrapped in RuleStep, and device inserts, deletes and imports
 * move m_rules along with the device rows. devices() rebuilds a DeviceList from all this, cached
 * by four revision counters.
 */
#include "lorawan/LoRaWANEditor.h"

#include "lang/StringTable.h"

#include <algorithm>

namespace fabricor {

namespace {

RuleDirection directionOf(LoRaTable table) {
    return table == LoRaTable::Uplink ? RuleDirection::Uplink : RuleDirection::Downlink;
}

// A device as a device table row (columns 1 .. 13): the check box with its state, then the texts.
std::vector<GridCell> deviceRow(const TDeviceLoRa& device) {
    // Column 1's text is not copied: the enable column shows only its check state.
    const std::vector<std::string> texts = deviceRowCells(device);
    std::vector<GridCell> row(texts.size());
    row[0].check = device.Enable;
    for (std::size_t i = 1; i < texts.size(); ++i) {
        row[i].text = texts[i];
    }
    return row;
}

std::vector<std::string> deviceTexts(const Grid& grid, int row) {
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(kLoRaDeviceColumns));
    // The check becomes "Y" or "N", so setDeviceFromRow gets the same text form as the other
    // columns; an unset check counts as "N".
    cells.emplace_back(grid.cell(row, kLoRaColEnable).check.value_or(false) ? "Y" : "N");
    for (int c = kLoRaColEnable + 1; c <= grid.lastColumn(); ++c) {
        cells.push_back(grid.text(row, c));
    }
    return cells;
}

// A rule list as a table gives it back: at most the rules a table holds, up to the last used one.
std::vector<TRuleLoRa> tableRules(std::vector<TRuleLoRa> rules) {
    // Rules past the table's rows are cut and trailing unused ones dropped: 5 rules whose last two
    // are unused give 3. Unused rules in between keep their places.
    if (rules.size() > static_cast<std::size_t>(kLoRaRuleRows)) {
        rules.resize(static_cast<std::size_t>(kLoRaRuleRows));
    }
    while (!rules.empty() && !rules.back().isUsed()) {
        rules.pop_back();
    }
    return rules;
}

std::vector<GridCell> blankRuleRow(RuleDirection direction) {
    std::vector<GridCell> row;
    for (std::string& text : emptyRuleRowCells(direction)) {
        row.push_back(GridCell{std::move(text), std::nullopt, false});
    }
    return row;
}

// A command that does nothing (a rule table's change while no device is shown).
class NoChange : public EditCommand {
public:
    using EditCommand::EditCommand;
    void redo() override {}
    void undo() override {}
    bool changes() const override { return false; }
};

} // namespace

// A change of a rule table, bound to the device whose rules the table showed when it was made.
class LoRaWANEditor::RuleStep : public EditCommand {
public:
    RuleStep(LoRaWANEditor& editor, int device, LoRaTable table, std::unique_ptr<EditCommand> inner)
        : EditCommand(inner->text()), m_editor(editor), m_device(device), m_table(table),
          m_inner(std::move(inner)) {
        setRows(m_inner->firstRow(), m_inner->lastRow());
    }
    void redo() override {
        // The device whose rules this change edited is shown again first, so the inner command
        // acts on that device's rows even if another device is shown now.
        m_editor.bringBack(m_device, m_table, m_replay);
        m_inner->redo();
        // From the second run on, a redo tells the window even when the device is already shown,
        // so it can go to the table the change is in.
        m_replay = true;
    }
    void undo() override {
        // An undo never runs where the user just edited, so it always tells the window.
        m_editor.bringBack(m_device, m_table, true);
        m_inner->undo();
    }
    bool changes() const override { return m_inner->changes(); }

private:
    LoRaWANEditor& m_editor;
    int m_device;
    LoRaTable m_table;
    std::unique_ptr<EditCommand> m_inner;
    bool m_replay = false; // the first run is the user's own change, made where the user is
};

// A rule table's commands are bound to the device shown when they are made; with none shown, a
// change belongs to nobody and is not made.
class LoRaWANEditor::RuleContext : public GridTable::CommandContext {
public:
    RuleContext(LoRaWANEditor& editor, LoRaTable table) : m_editor(editor), m_table(table) {}
    std::unique_ptr<EditCommand> bind(std::unique_ptr<EditCommand> command) override {
        // With no device shown, the rule grids hold an empty table that stowShown never copies
        // anywhere, so a change there is replaced by a NoChange.
        if (m_editor.m_shown < 0) {
            return std::make_unique<NoChange>(command->text());
        }
        // The device is captured when the command is made, not when it runs.
        return std::make_unique<RuleStep>(m_editor, m_editor.m_shown, m_table, std::move(command));
    }

private:
    LoRaWANEditor& m_editor;
    LoRaTable m_table;
};

// Devices inserted or deleted: the device table's rows move, and every device's rules move with it.
// Afterwards the first given device is shown.
class LoRaWANEditor::MoveDevices : public EditCommand {
public:
    MoveDevices(LoRaWANEditor& editor, std::string name, std::vector<int> rows, bool insert)
        : EditCommand(name), m_editor(editor), m_insert(insert) {
        // Rows outside 1..kLoRaDeviceCount are dropped and duplicates removed. The ascending order
        // is what run() relies on when it shifts m_rules.
        std::erase_if(rows, [](int r) { return r < 1 || r > kLoRaDeviceCount; });
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        m_rows = rows;
        m_inner = insert ? editor.m_deviceTable.insertRows(name, rows, true)
                         : editor.m_deviceTable.deleteRows(std::move(name), rows);
        if (m_rows.empty()) {
            return;
        }
        // Only devices from the first affected row on can move; rows above keep their devices.
        setRows(m_rows.front(), -1);
        m_changes = m_inner->changes();
        // Even when the grid itself reports no change, as when blank rows are inserted, the
        // command counts as a change if any device from the first affected row on has rules, since
        // those rules shift.
        for (int i = m_rows.front() - 1; i < kLoRaDeviceCount && !m_changes; ++i) {
            for (RuleDirection direction : {RuleDirection::Uplink, RuleDirection::Downlink}) {
                m_changes = m_changes || !editor.rulesOf(i, direction).empty();
            }
        }
    }
    void redo() override { run(m_insert); }
    void undo() override { run(!m_insert); }
    bool changes() const override { return m_changes; }

private:
    void run(bool insert) {
        LoRaWANEditor& e = m_editor;
        // Edits in the shown rule grids are saved into m_rules before m_rules is reordered; show()
        // below refills the grids afterwards.
        e.stowShown();
        auto& rules = e.m_rules;
        if (insert == m_insert) {
            m_inner->redo();
        } else {
            m_inner->undo();
        }
        // m_rules keeps exactly kLoRaDeviceCount entries: each inserted row drops the last entry,
        // and each deleted row appends a fresh one. With rows {2, 4}, an insert puts a blank at
        // index 1, then at index 3 of the shifted list.
        if (insert && m_insert) { // insert: each row's device moves down, the last one drops off
            m_kept.clear();
            for (int row : m_rows) {
                m_kept.push_back(std::move(rules.back()));
                rules.pop_back();
                rules.insert(rules.begin() + (row - 1), std::array<Rules, kDirections>{});
            }
        } else if (!insert && m_insert) { // insert undone
            // Undone in reverse order, each blank removed and its dropped entry put back at the
            // end, which restores the list exactly.
            for (std::size_t i = m_rows.size(); i-- > 0;) {
                rules.erase(rules.begin() + (m_rows[i] - 1));
                rules.push_back(std::move(m_kept[i]));
            }
        } else if (!insert) { // delete: the devices go with their rules, fresh ones come in at the end
            m_kept.assign(m_rows.size(), {});
            // Deleted from the highest row down, so the indices of the lower rows are still valid;
            // m_kept[i] holds the rules of row m_rows[i].
            for (std::size_t i = m_rows.size(); i-- > 0;) {
                m_kept[i] = std::move(rules[static_cast<std::size_t>(m_rows[i] - 1)]);
                rules.erase(rules.begin() + (m_rows[i] - 1));
                rules.emplace_back();
            }
        } else { // delete undone
            // Reinserted from the lowest row up, each time removing one of the fresh entries
            // appended at the end.
            for (std::size_t i = 0; i < m_rows.size(); ++i) {
                rules.pop_back();
                rules.insert(rules.begin() + (m_rows[i] - 1), std::move(m_kept[i]));
            }
        }
        // The moved rules change what devices() returns, so its cache key must change.
        ++e.m_rulesRevision;
        // In gateway mode the first affected device is shown; end-node mode always shows device 0.
        e.show(e.m_modeMaster ? m_rows.front() - 1 : 0);
        e.tell(true, LoRaTable::Devices);
    }

    LoRaWANEditor& m_editor;
    bool m_insert;
    bool m_changes = false;
    std::vector<int> m_rows;
    std::unique_ptr<EditCommand> m_inner;
    std::vector<std::array<Rules, kDirections>> m_kept; // dropped (insert) or removed (delete) rules
};

// Whole devices with their rules replaced (an import).
class LoRaWANEditor::ReplaceDevices : public EditCommand {
public:
    struct Entry {
        int device;
        std::array<Rules, kDirections> before;
        std::array<Rules, kDirections> after;
    };
    ReplaceDevices(LoRaWANEditor& editor, std::string name, std::unique_ptr<EditCommand> cells,
                   std::vector<Entry> entries)
        : EditCommand(std::move(name)), m_editor(editor), m_cells(std::move(cells)),
          m_entries(std::move(entries)) {
        if (!m_entries.empty()) {
            // Table rows are 1-based, so device d is row d + 1; applyImport builds the entries in
            // increasing device order.
            setRows(m_entries.front().device + 1, m_entries.back().device + 1);
        }
    }
    void redo() override { run(true); }
    void undo() override { run(false); }
    bool changes() const override { return !m_entries.empty(); }

private:
    void run(bool forward) {
        if (forward) {
            // The device cells are set or restored first. Then each replaced device gets its rules
            // through putRules, which refills the rule grids when that device is shown.
            m_cells->redo();
        } else {
            m_cells->undo();
        }
        for (const Entry& entry : m_entries) {
            for (RuleDirection direction : {RuleDirection::Uplink, RuleDirection::Downlink}) {
                const auto i = static_cast<std::size_t>(slot(direction));
                m_editor.putRules(entry.device, direction, forward ? entry.after[i] : entry.before[i]);
            }
        }
        m_editor.tell(true, LoRaTable::Devices);
    }

    LoRaWANEditor& m_editor;
    std::unique_ptr<EditCommand> m_cells;
    std::vector<Entry> m_entries;
};

// Each table has one more row and column than its data, which is addressed from row and column 1.
LoRaWANEditor::LoRaWANEditor()
    : m_deviceTable(kLoRaDeviceCount + 1, kLoRaDeviceColumns + 1),
      m_rules(static_cast<std::size_t>(kLoRaDeviceCount)) {
    for (RuleDirection direction : {RuleDirection::Uplink, RuleDirection::Downlink}) {
        auto& table = m_ruleTables[static_cast<std::size_t>(slot(direction))];
        table = std::make_unique<OwnedGridTable>(kLoRaRuleRows + 1, kLoRaRuleColumns + 1);
        table->setBlankRow(blankRuleRow(direction));
        const LoRaTable which = direction == RuleDirection::Uplink ? LoRaTable::Uplink : LoRaTable::Downlink;
        auto& context = m_ruleContexts[static_cast<std::size_t>(slot(direction))];
        // Each rule grid sends its commands through a RuleContext, which binds them to the device
        // shown at that moment.
        context = std::make_unique<RuleContext>(*this, which);
        table->setCommandContext(context.get());
        // The "Y" / "N" columns are those whose empty rule holds a flag.
        const std::vector<std::string> empty = emptyRuleRowCells(direction);
        table->load([&empty](Grid& grid) {
            grid.numberRows();
            for (int c = 1; c <= grid.lastColumn(); ++c) {
                const std::string& text = empty[static_cast<std::size_t>(c - 1)];
                // A column is a check column when the empty rule puts "Y" or "N" in it.
                grid.setCheckColumn(c, text == "Y" || text == "N");
            }
        });
    }
    m_deviceTable.setBlankRow(deviceRow(TDeviceLoRa{}));
    m_deviceTable.load([](Grid& grid) { grid.numberRows(); });
    // Loading an empty list fills m_rules and both grids, so the editor is consistent before
    // load() is called.
    loadList(DeviceList{});
}

LoRaWANEditor::~LoRaWANEditor() = default;

void LoRaWANEditor::load(const std::filesystem::path& parGenPath, const std::filesystem::path& documentPath) {
    m_modeMaster = Is_a_Master(parGenPath);
    m_rx2List = rx2ListFromParGen(parGenPath);
    const auto loaded = readLoRaWANDocument(documentPath, m_modeMaster);
    m_readError = loaded.error;
    // Tells the policy whether the document was read completely; confirm() later saves through the
    // same policy.
    m_policy.loaded(loaded.complete());
    loadList(loaded.data);
}

void LoRaWANEditor::loadList(const DeviceList& devices) {
    m_deviceTable.load([&devices](Grid& grid) {
        for (int i = 0; i < DeviceList::size(); ++i) {
            const std::vector<GridCell> row = deviceRow(devices[i]);
            for (int c = 1; c <= grid.lastColumn(); ++c) {
                grid.cell(i + 1, c) = row[static_cast<std::size_t>(c - 1)];
            }
        }
    });
    for (int i = 0; i < DeviceList::size(); ++i) {
        auto& rules = m_rules[static_cast<std::size_t>(i)];
        rules[0] = tableRules(devices[i].UpLinkRules);
        rules[1] = tableRules(devices[i].DownLinkRules);
    }
    ++m_rulesRevision;
    // Cleared before show(), so that stowShown does not copy the old rule grids over the rules
    // just loaded.
    m_shown = -1; // the tables' rows belong to nobody now
    // Gateway mode starts with no device shown; end-node mode always shows entry 1.
    show(m_modeMaster ? -1 : 0);
}

const GridTable& LoRaWANEditor::table(LoRaTable table) const {
    return table == LoRaTable::Devices ? m_deviceTable : ruleTable(directionOf(table));
}

GridTable& LoRaWANEditor::table(LoRaTable table) {
    return table == LoRaTable::Devices ? m_deviceTable : ruleTable(directionOf(table));
}

LoRaWANEditor::Rules LoRaWANEditor::rulesOf(int device, RuleDirection direction) const {
    // Only the shown device is read from its grid, since its edits may not be in m_rules yet.
    if (device != m_shown) {
        return m_rules[static_cast<std::size_t>(device)][static_cast<std::size_t>(slot(direction))];
    }
    const Grid& grid = ruleTable(direction).grid();
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(grid.lastRow()));
    for (int r = 1; r <= grid.lastRow(); ++r) {
        auto& row = rows[static_cast<std::size_t>(r - 1)];
        row.reserve(static_cast<std::size_t>(grid.dataColumnCount()));
        for (int c = 1; c <= grid.lastColumn(); ++c) {
            row.push_back(grid.text(r, c));
        }
    }
    return rulesFromRows(rows, direction);
}

void LoRaWANEditor::putRules(int device, RuleDirection direction, Rules rules) {
    Rules& kept = m_rules[static_cast<std::size_t>(device)][static_cast<std::size_t>(slot(direction))];
    kept = std::move(rules);
    ++m_rulesRevision;
    if (device == m_shown) {
        // rulesOf reads a shown device from its grid, so the grid must be refilled for the new
        // rules to count.
        fillRuleTable(direction, kept);
    }
}

void LoRaWANEditor::fillRuleTable(RuleDirection direction, const Rules& rules) {
    const std::vector<std::string> empty = emptyRuleRowCells(direction);
    OwnedGridTable& table = ruleTable(direction);
    table.load([&](Grid& grid) {
        std::vector<std::string> used;
        for (int r = 1; r <= grid.lastRow(); ++r) {
            const auto i = static_cast<std::size_t>(r - 1);
            // Rows past the rules get the empty rule's texts.
            if (i < rules.size()) {
                used = ruleRowCells(rules[i], direction);
            }
            const std::vector<std::string>& texts = i < rules.size() ? used : empty;
            for (int c = 1; c <= grid.lastColumn(); ++c) {
                GridCell& cell = grid.cell(r, c);
                cell.text = texts[static_cast<std::size_t>(c - 1)];
                // Each cell gets text only; any check state or read-only flag left from before is
                // cleared.
                cell.check.reset();
                cell.readOnly = false;
            }
        }
    });
    // The revision right after filling marks the grid as unedited; stowShown copies it back only
    // when the revision has moved since.
    m_filledRevision[static_cast<std::size_t>(slot(direction))] = table.revision();
}

void LoRaWANEditor::stowShown() {
    if (m_shown < 0) {
        return;
    }
    for (RuleDirection direction : {RuleDirection::Uplink, RuleDirection::Downlink}) {
        const auto k = static_cast<std::size_t>(slot(direction));
        // An unedited grid still matches m_rules, so it is not parsed again.
        if (ruleTable(direction).revision() != m_filledRevision[k]) { // changed since it was filled
            m_rules[static_cast<std::size_t>(m_shown)][k] = rulesOf(m_shown, direction);
        }
    }
    // m_shown changes, and with it where rulesOf reads, so the cache key of devices() must change.
    ++m_rulesRevision;
    m_shown = -1;
}

void LoRaWANEditor::show(int device) {
    stowShown();
    // Any index outside the list, -1 included, shows no device and leaves both grids empty.
    m_shown = device >= 0 && device < DeviceList::size() ? device : -1;
    for (RuleDirection direction : {RuleDirection::Uplink, RuleDirection::Downlink}) {
        fillRuleTable(
            direction,
            m_shown < 0
                ? Rules{}
                : m_rules[static_cast<std::size_t>(m_shown)][static_cast<std::size_t>(slot(direction))]);
    }
    ++m_rulesRevision;
}

bool LoRaWANEditor::showDevice(int index) {
    // End-node mode has a single device, so any request shows entry 1.
    if (!m_modeMaster) {
        index = 0;
    }
    if (index < 0 || index >= DeviceList::size()) {
        index = -1;
    }
    // Returns false with no stow or refill when the device shown stays the same.
    if (index == m_shown) {
        return false;
    }
    show(index);
    return true;
}

void LoRaWANEditor::bringBack(int device, LoRaTable table, bool replay) {
    const bool switched = device != m_shown;
    if (switched) {
        show(device);
    }
    // The window is told on a switch, or on a replayed redo, so it moves to the table the change
    // is in.
    if (switched || replay) {
        tell(switched, table);
    }
}

void LoRaWANEditor::tell(bool switched, LoRaTable table) const {
    m_shownNotices.notify(Shown{m_shown, switched, table});
}

const DeviceList& LoRaWANEditor::devices() const {
    // The key holds every revision the result depends on: the device grid, both rule grids, and
    // m_rulesRevision for m_rules and m_shown.
    const std::array<unsigned long long, 4> key{
        m_deviceTable.revision(), ruleTable(RuleDirection::Uplink).revision(),
        ruleTable(RuleDirection::Downlink).revision(), m_rulesRevision};
    if (key == m_devicesKey) {
        return m_devices;
    }
    const Grid& grid = m_deviceTable.grid();
    for (int i = 0; i < DeviceList::size(); ++i) {
        TDeviceLoRa& device = m_devices[i];
        // Every entry is rebuilt, used or not, so entry i always matches grid row i + 1.
        setDeviceFromRow(device, deviceTexts(grid, i + 1));
        device.UpLinkRules = rulesOf(i, RuleDirection::Uplink);
        device.DownLinkRules = rulesOf(i, RuleDirection::Downlink);
    }
    m_devicesKey = key;
    return m_devices;
}

bool LoRaWANEditor::setCells(std::string name, LoRaTable which, std::vector<CellEdit> edits) {
    return m_history.push(table(which).setCells(std::move(name), std::move(edits)));
}

bool LoRaWANEditor::insertRows(std::string name, LoRaTable which, std::vector<int> rows) {
    if (which == LoRaTable::Devices) {
        // Device rows go through MoveDevices so that each device's rules move with its row;
        // rule-table rows are plain grid commands.
        return m_history.push(std::make_unique<MoveDevices>(*this, std::move(name), std::move(rows), true));
    }
    return m_history.push(table(which).insertRows(std::move(name), std::move(rows), true));
}

bool LoRaWANEditor::deleteRows(std::string name, LoRaTable which, std::vector<int> rows) {
    if (which == LoRaTable::Devices) {
        return m_history.push(std::make_unique<MoveDevices>(*this, std::move(name), std::move(rows), false));
    }
    return m_history.push(table(which).deleteRows(std::move(name), std::move(rows)));
}

PasteResult LoRaWANEditor::pasteRow(std::string name, LoRaTable which, int row, bool copyFlag,
                                    const AskQuestion& ask, const RowClipboard& clipboard) {
    auto [command, result] =
        table(which).pasteRow(std::move(name), row, which == LoRaTable::Devices, copyFlag, ask, clipboard);
    m_history.push(std::move(command));
    return result;
}

void LoRaWANEditor::copyRow(LoRaTable which, int row, RowClipboard& clipboard) const {
    if (which == LoRaTable::Devices) {
        Copy_Check_Row(m_deviceTable.grid(), row, clipboard);
    } else {
        Copy_Grid_Row(table(which).grid(), row, clipboard);
    }
}

bool LoRaWANEditor::applyImport(std::string name, const DeviceList& after) {
    // before refers to the cached list and is compared before any revision changes.
    const DeviceList& before = devices();
    std::vector<CellEdit> cells;
    std::vector<ReplaceDevices::Entry> entries;
    for (int i = 0; i < DeviceList::size(); ++i) {
        // Unchanged devices are skipped, so an import equal to the current list gives a command
        // with no entries.
        if (before[i] == after[i]) {
            continue;
        }
        const std::vector<GridCell> row = deviceRow(after[i]);
        for (int c = 1; c <= kLoRaDeviceColumns; ++c) {
            // Every column of a changed device is rewritten, not only those that differ.
            cells.push_back({i + 1, c, row[static_cast<std::size_t>(c - 1)]});
        }
        ReplaceDevices::Entry entry{i, {}, {}};
        for (RuleDirection direction : {RuleDirection::Uplink, RuleDirection::Downlink}) {
            const auto k = static_cast<std::size_t>(slot(direction));
            // before comes from rulesOf, so undo restores a shown device's grid edits as they
            // were.
            entry.before[k] = rulesOf(i, direction);
            // after is trimmed like a loaded list, so redo shows the rows a load of the same list
            // would.
            entry.after[k] = tableRules(direction == RuleDirection::Uplink ? after[i].UpLinkRules
                                                                           : after[i].DownLinkRules);
        }
        entries.push_back(std::move(entry));
    }
    // The cell command is only created here; ReplaceDevices::run redoes or undoes it together with
    // the rules.
    auto cellsCommand = m_deviceTable.setCells(name, std::move(cells));
    return m_history.push(std::make_unique<ReplaceDevices>(*this, std::move(name), std::move(cellsCommand),
                                                           std::move(entries)));
}

std::optional<CheckFailure> LoRaWANEditor::check() const {
    return checkLoRaWANDevices(devices(), m_modeMaster);
}

SavePolicy::Outcome LoRaWANEditor::confirm(const std::filesystem::path& documentPath, bool replaceConfirmed) {
    const DeviceList& list = devices();
    // The check and the write use the same list, so the file written is the list that passed the
    // check.
    const auto checkList = [&] { return checkLoRaWANDevices(list, m_modeMaster); };
    const auto write = [&] { return writeLoRaWANDocument(documentPath, list, m_modeMaster); };
    // The save-failed text with a trailing blank becomes the prefix of the failure message.
    return m_policy.save(documentPath, checkList, write, langText(kTextSaveFailed) + " ", replaceConfirmed);
}

} // namespace fabricor
