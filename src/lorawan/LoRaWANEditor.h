#pragma once
// Everything the LoRaWAN window decides, without widgets. The editor owns the device list as three
// tables: the device table (row r is device r) and the uplink and downlink rule tables of the device
// shown; the rules of every other device wait in the editor and come into the rule tables
// when their device is shown. The window's tables read from here and change it only by running the
// commands handed out below; undoing a change of a rule table shows that change's device again.
//
// Besides the data: the show sequence (mode, RX2 list, document) and OK (check, ask before replacing
// a document that was not read completely, write).
#include "common/EditCommand.h"
#include "common/EditHistory.h"
#include "common/Grid.h"
#include "common/GridTable.h"
#include "common/Notifier.h"
#include "common/Result.h"
#include "common/SavePolicy.h"
#include "lorawan/LoRaWANCheck.h"
#include "lorawan/LoRaWANDocument.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fabricor {

// Device table columns (column 0 is the row number).
inline constexpr int kLoRaColEnable = 1; // a check box with its own state
inline constexpr int kLoRaColActMethod = 5;
inline constexpr int kLoRaColNetSessKey = 6;
inline constexpr int kLoRaColAppKey = 8;
inline constexpr int kLoRaColRx2 = 12;

class LoRaWANEditor {
public:
    LoRaWANEditor();
    ~LoRaWANEditor();
    LoRaWANEditor(const LoRaWANEditor&) = delete;
    LoRaWANEditor& operator=(const LoRaWANEditor&) = delete;

    // The show sequence: decides the mode from "ParGen.xml", rebuilds the RX2 list and reads the
    // document. A read problem is kept (readError) for the window to show. In gateway mode no
    // device is shown until showDevice; an end node always shows its one entry.
    void load(const std::filesystem::path& parGenPath, const std::filesystem::path& documentPath);

    bool modeMaster() const { return m_modeMaster; } // the window's ModeMaster
    const std::vector<std::string>& rx2List() const { return m_rx2List; }
    bool readCompletely() const { return m_policy.readCompletely(); }
    // The message of an incomplete read, empty otherwise.
    const std::string& readError() const { return m_readError; }

    // The tables (device rows from 1, rule rows from 1); the window's models show them, listen to
    // them and push the cell edits they make on the history (nothing else can put data into them).
    // A rule table's commands belong to the device shown when made.
    const GridTable& table(LoRaTable table) const;
    GridTable& table(LoRaTable table);
    // The whole list as the tables hold it (made again only after a change).
    const DeviceList& devices() const;

    // The device whose rules the rule tables show: in gateway mode the device the user made current
    // (-1 when there is none), in end-node mode always entry 0.
    int shownDevice() const { return m_shown; }
    // The user made device `index` current: the rule tables show its rules (no step of the history).
    // Returns whether the rule tables changed.
    bool showDevice(int index);

    // Told to the subscribers when running a command (an undo or a redo, or one that moves devices)
    // showed a device: `device` is shown; `switched` when the rule tables were filled anew (another
    // device, or devices moved); `table` is the table the command changed. A user's own change in the
    // tables shown is not told. (The tables themselves tell of their rows.)
    struct Shown {
        int device = -1;
        bool switched = false;
        LoRaTable table = LoRaTable::Devices;
    };
    [[nodiscard]] Subscription subscribeShown(std::function<void(const Shown&)> listener) {
        return m_shownNotices.subscribe(std::move(listener));
    }

    // ---- Changes: each one is run and kept on the history as a step named `name` (inside a
    // group, part of the group's step); each returns whether it changed anything ----
    // Cells of one table get new contents.
    bool setCells(std::string name, LoRaTable table, std::vector<CellEdit> edits);
    // A fresh row before each given row. In the device table a fresh device (enabled, no rules) comes
    // in and every device below moves down with its rules (the last one drops off); in a rule table an
    // empty rule with the column defaults.
    bool insertRows(std::string name, LoRaTable table, std::vector<int> rows);
    // Removes the given rows; devices go with their rules, fresh rows come in at the end.
    bool deleteRows(std::string name, LoRaTable table, std::vector<int> rows);
    // Paste Row: the copied row into `row`, after the overwrite question for a row in use; the
    // result tells what happened.
    PasteResult pasteRow(std::string name, LoRaTable table, int row, bool copyFlag, const AskQuestion& ask,
                         const RowClipboard& clipboard = rowClipboard());
    // Copy Row: the row's texts (check boxes as "Y" / "N") into the clipboard.
    void copyRow(LoRaTable table, int row, RowClipboard& clipboard = rowClipboard()) const;
    // An import: `after` is the whole list as the import leaves it; every device that differs, with
    // its rules, changes in one step.
    bool applyImport(std::string name, const DeviceList& after);

    // The first failure of the check of the list, if any.
    std::optional<CheckFailure> check() const;

    // The undo history of the devices and their rules.
    EditHistory& history() { return m_history; }

    // OK: checks the list, then writes it through the shared save policy (the question is
    // kTextReplaceBrokenDocument): a document that was not read completely is replaced only after the
    // user agreed, and its old file is kept as "<file>.bak".
    SavePolicy::Outcome confirm(const std::filesystem::path& documentPath, bool replaceConfirmed = false);

private:
    class RuleStep;
    class RuleContext;
    class MoveDevices;
    class ReplaceDevices;
    using Rules = std::vector<TRuleLoRa>;
    static constexpr int kDirections = 2;

    static int slot(RuleDirection direction) { return direction == RuleDirection::Uplink ? 0 : 1; }
    OwnedGridTable& ruleTable(RuleDirection direction) {
        return *m_ruleTables[static_cast<std::size_t>(slot(direction))];
    }
    const GridTable& ruleTable(RuleDirection direction) const {
        return *m_ruleTables[static_cast<std::size_t>(slot(direction))];
    }
    // The tables hold `devices` (data the user did not make); nothing is shown in gateway mode.
    void loadList(const DeviceList& devices);
    void fillRuleTable(RuleDirection direction, const Rules& rules);
    // The rules of a device, wherever they are now.
    Rules rulesOf(int device, RuleDirection direction) const;
    void putRules(int device, RuleDirection direction, Rules rules);
    // The rule tables' rows go back to the device they show; nothing is shown afterwards.
    void stowShown();
    // Device `device` into the rule tables (-1: none), after the ones shown went back.
    void show(int device);
    // A command of a rule table runs on the device it was made for: that device comes back first.
    // The listener is told when the device changed or the run is an undo or a redo (`replay`).
    void bringBack(int device, LoRaTable table, bool replay);
    void tell(bool switched, LoRaTable table) const;

    OwnedGridTable m_deviceTable;
    std::array<std::unique_ptr<RuleContext>, kDirections> m_ruleContexts; // before the tables that use them
    std::array<std::unique_ptr<OwnedGridTable>, kDirections> m_ruleTables;
    // Every device's rules; the shown device's are in the rule tables, and its entry here is the list
    // they were filled from, taken back from the tables only when they changed since.
    std::vector<std::array<Rules, kDirections>> m_rules;
    std::array<unsigned long long, kDirections> m_filledRevision{};
    unsigned long long m_rulesRevision = 0;
    int m_shown = -1;
    bool m_modeMaster = true;
    std::vector<std::string> m_rx2List = rx2ListForBand("");
    std::string m_readError;
    SavePolicy m_policy;
    Notifier<Shown> m_shownNotices;

    mutable DeviceList m_devices; // the list as of m_devicesKey
    mutable std::array<unsigned long long, 4> m_devicesKey{~0ULL, ~0ULL, ~0ULL, ~0ULL};
    // Last: its steps refer to the tables above, so it goes first.
    EditHistory m_history;
};

} // namespace fabricor
