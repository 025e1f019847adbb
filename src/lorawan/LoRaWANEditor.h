#pragma once
// Everything the LoRaWAN window decides, without widgets: the show sequence (mode, RX2 list, document),
// which device the rule tables belong to, the device-table row operations, and OK (check, ask before
// replacing a document that was not read completely, write). The window moves texts between its tables
// and this object and shows what comes back.
#include "common/EditHistory.h"
#include "common/Result.h"
#include "common/SavePolicy.h"
#include "lorawan/LoRaWANCheck.h"
#include "lorawan/LoRaWANDocument.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fabricor {

class LoRaWANEditor {
public:
    // The show sequence: clears the model, decides the mode from "ParGen.xml", rebuilds the RX2 list
    // and reads the document. A read problem is kept (readProblem) for the window to show.
    void load(const std::filesystem::path& parGenPath, const std::filesystem::path& documentPath);

    bool modeMaster() const { return m_modeMaster; } // the window's ModeMaster
    const std::vector<std::string>& rx2List() const { return m_rx2List; }
    DeviceList& devices() { return m_devices; }
    const DeviceList& devices() const { return m_devices; }
    LoadState loadState() const { return m_loadState; }
    bool readCompletely() const { return m_policy.readCompletely(); }
    const LoRaWANReadProblem& readProblem() const { return m_readProblem; }

    // The device whose rules the rule tables show: in gateway mode the entry of the device table's
    // current row (-1 when there is none), in end-node mode always entry 0.
    int shownDevice() const { return m_modeMaster ? m_shownDevice : 0; }
    void showDevice(int index);
    // Rows for the rule tables: one row per rule of the shown device (nothing when none is shown).
    std::vector<std::vector<std::string>> shownRuleRows(RuleDirection direction) const;
    // A rule table's rows go into the device it shows, never into the current row's device.
    void storeRuleRows(RuleDirection direction, std::span<const std::vector<std::string>> rows);
    // A device table row into its entry (rules untouched).
    void storeDeviceRow(int index, std::span<const std::string> cells);

    // Device table row operations; the device the rule tables show keeps its rules wherever it moves
    // (it is no longer shown when it is the one deleted).
    void insertDevice(int index);
    void removeDevice(int index);

    // The undo history of the devices and their rules.
    EditHistory& history() { return m_history; }

    // The steps of OK are those of the shared save policy (the question is kTextReplaceBrokenDocument).
    using ConfirmStep = SavePolicy::Step;
    struct ConfirmResult {
        ConfirmStep step = ConfirmStep::Saved;
        std::optional<LoRaWANMessage> message;
        std::string errorText;
    };
    // OK: checks the list, then writes it through the shared save policy: a document that was not read
    // completely is replaced only after the user agreed, and its old file is kept as "<file>.bak".
    ConfirmResult confirm(const std::filesystem::path& documentPath, bool replaceConfirmed = false);

private:
    DeviceList m_devices;
    bool m_modeMaster = true;
    std::vector<std::string> m_rx2List = rx2ListForBand("");
    LoadState m_loadState = LoadState::Missing;
    LoRaWANReadProblem m_readProblem;
    SavePolicy m_policy;
    int m_shownDevice = -1;
    EditHistory m_history;
};

} // namespace fabricor
