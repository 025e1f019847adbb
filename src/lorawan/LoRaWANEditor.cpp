#include "lorawan/LoRaWANEditor.h"

#include "lang/StringTable.h"

namespace fabricor {

void LoRaWANEditor::load(const std::filesystem::path& parGenPath, const std::filesystem::path& documentPath) {
    m_modeMaster = Is_a_Master(parGenPath);
    m_rx2List = rx2ListFromParGen(parGenPath);
    LoRaWANLoad load = readLoRaWANGateway(documentPath, m_modeMaster);
    m_devices = std::move(load.devices);
    m_loadState = load.state;
    m_readProblem = load.complete() ? LoRaWANReadProblem{} : std::move(load.problem);
    m_policy.loaded(load.complete());
    m_shownDevice = -1;
}

void LoRaWANEditor::showDevice(int index) {
    m_shownDevice = index >= 0 && index < DeviceList::size() ? index : -1;
}

std::vector<std::vector<std::string>> LoRaWANEditor::shownRuleRows(RuleDirection direction) const {
    std::vector<std::vector<std::string>> rows;
    const int shown = shownDevice();
    if (shown < 0) {
        return rows;
    }
    const TDeviceLoRa& device = m_devices[shown];
    const auto& rules = direction == RuleDirection::Uplink ? device.UpLinkRules : device.DownLinkRules;
    rows.reserve(rules.size());
    for (const auto& rule : rules) {
        rows.push_back(ruleRowCells(rule, direction));
    }
    return rows;
}

void LoRaWANEditor::storeRuleRows(RuleDirection direction, std::span<const std::vector<std::string>> rows) {
    const int shown = shownDevice();
    if (shown < 0) {
        return;
    }
    TDeviceLoRa& device = m_devices[shown];
    (direction == RuleDirection::Uplink ? device.UpLinkRules : device.DownLinkRules) =
        rulesFromRows(rows, direction);
}

void LoRaWANEditor::storeDeviceRow(int index, std::span<const std::string> cells) {
    if (index >= 0 && index < DeviceList::size()) {
        setDeviceFromRow(m_devices[index], cells);
    }
}

void LoRaWANEditor::insertDevice(int index) {
    if (index < 0 || index >= DeviceList::size()) {
        return;
    }
    m_devices.insertDevice(index);
    if (m_shownDevice >= index) {
        m_shownDevice = m_shownDevice + 1 < DeviceList::size() ? m_shownDevice + 1 : -1;
    }
}

void LoRaWANEditor::removeDevice(int index) {
    if (index < 0 || index >= DeviceList::size()) {
        return;
    }
    m_devices.removeDevice(index);
    if (m_shownDevice == index) {
        m_shownDevice = -1;
    } else if (m_shownDevice > index) {
        --m_shownDevice;
    }
}

LoRaWANEditor::ConfirmResult LoRaWANEditor::confirm(const std::filesystem::path& documentPath,
                                                    bool replaceConfirmed) {
    ConfirmResult result;
    const auto check = [&]() -> std::optional<std::string> {
        result.message = Check_Data(m_devices, m_modeMaster);
        return result.message ? std::optional<std::string>(result.message->text()) : std::nullopt;
    };
    const auto write = [&] { return writeLoRaWANGateway(documentPath, m_devices, m_modeMaster); };
    SavePolicy::Outcome outcome =
        m_policy.save(documentPath, check, write, langText(kTextSaveFailed) + " ", replaceConfirmed);
    result.step = outcome.step;
    if (outcome.step == ConfirmStep::WriteFailed) {
        result.errorText = std::move(outcome.text);
    }
    if (outcome.step != ConfirmStep::Invalid) {
        result.message.reset();
    }
    return result;
}

} // namespace fabricor
