/*
 * Turns LoRaWAN device and rule records into rows of cell texts and back, so tables can show and
 * edit them. It also decides whether a record is in use from its text fields. The device list
 * keeps a constant number of entries: removing one appends an empty entry and inserting drops the
 * last, so row r stays device r. Other helpers read the mode and RF band from "ParGen.xml" and
 * give the window its choice lists, paste refusal codes and delete question codes.
 */
#include "lorawan/LoRaWANModel.h"

#include "common/Text.h"
#include "common/XmlDoc.h"

#include <algorithm>
#include <stdexcept>

namespace fabricor {

namespace {

// A text counts as empty when its trimmed form is empty, so a cell of spaces does not make a
// record used.
bool blank(const std::string& text) {
    return trim(text).empty();
}

// A missing cell reads as an empty string, so a short row fills the remaining fields empty instead
// of reading past the span; the static lives for the whole program, so the returned reference
// stays valid.
const std::string& cellAt(std::span<const std::string> cells, std::size_t index) {
    static const std::string kEmpty;
    return index < cells.size() ? cells[index] : kEmpty;
}

std::string flag(bool value) {
    return value ? "Y" : "N";
}
// Case-insensitive: "y" and "Y" both set the flag, anything else clears it. Device Enable in
// setDeviceFromRow instead compares with exactly "Y".
bool ruleFlag(const std::string& cell) {
    return toUpperAscii(cell) == "Y";
}

} // namespace

// Enable, HexTest and the On* flags are not looked at, so a rule whose only change is a flag still
// counts as unused.
bool TRuleLoRa::isUsed() const {
    return !blank(Port) || !blank(StartTest) || !blank(LenTest) || !blank(ValueTest) || !blank(StartBit) ||
           !blank(NumBits) || !blank(Time) || !blank(PosBit) || !blank(Mnemonic);
}

// Enable is not looked at; a device with all texts blank still counts as used when any rule in
// either direction is used.
bool TDeviceLoRa::isUsed() const {
    const bool anyText = !blank(DeviceEUI) || !blank(JoinEUI) || !blank(DeviceName) || !blank(ActMethod) ||
                         !blank(NetSessKey) || !blank(AppSessKey) || !blank(AppKey) || !blank(DevAdd) ||
                         !blank(ClassLoRa) || !blank(DiagTimeOut) || !blank(RX2Datarate) || !blank(Mnemonic);
    const auto used = [](const TRuleLoRa& rule) { return rule.isUsed(); };
    return anyText || std::any_of(UpLinkRules.begin(), UpLinkRules.end(), used) ||
           std::any_of(DownLinkRules.begin(), DownLinkRules.end(), used);
}

DeviceList::DeviceList() : m_entries(kLoRaDeviceCount) {}

// The bound is kLoRaDeviceCount rather than the vector size; the two agree because removeDevice
// and insertDevice keep the count.
TDeviceLoRa& DeviceList::at(int index) {
    if (index < 0 || index >= kLoRaDeviceCount) {
        throw std::out_of_range("device index out of range");
    }
    return (*this)[index];
}

const TDeviceLoRa& DeviceList::at(int index) const {
    if (index < 0 || index >= kLoRaDeviceCount) {
        throw std::out_of_range("device index out of range");
    }
    return (*this)[index];
}

void DeviceList::clear() {
    for (auto& entry : m_entries) {
        entry = TDeviceLoRa{};
    }
}

// An out-of-range index is ignored. Erasing and then appending shifts every later device up by one
// and keeps the count.
void DeviceList::removeDevice(int index) {
    if (index < 0 || index >= kLoRaDeviceCount) {
        return;
    }
    m_entries.erase(m_entries.begin() + index);
    m_entries.emplace_back();
}

// Popping the last entry first keeps the count fixed, so the former last device is lost; an
// out-of-range index is ignored.
void DeviceList::insertDevice(int index) {
    if (index < 0 || index >= kLoRaDeviceCount) {
        return;
    }
    m_entries.pop_back();
    m_entries.insert(m_entries.begin() + index, TDeviceLoRa{});
}

// Cell i is device table column i + 1, because column 0 is the row number: ActMethod is cell 4 and
// kLoRaColActMethod is 5, and RX2Datarate is cell 11 and kLoRaColRx2 is 12.
std::vector<std::string> deviceRowCells(const TDeviceLoRa& d) {
    return {flag(d.Enable), d.DeviceEUI,   d.JoinEUI, d.DeviceName, d.ActMethod,
            d.NetSessKey,   d.AppSessKey,  d.AppKey,  d.DevAdd,     d.ClassLoRa,
            d.DiagTimeOut,  d.RX2Datarate, d.Mnemonic};
}

// The cells must be read in the order deviceRowCells writes them.
void setDeviceFromRow(TDeviceLoRa& d, std::span<const std::string> cells) {
    d.Enable = cellAt(cells, 0) == "Y";
    d.DeviceEUI = cellAt(cells, 1);
    d.JoinEUI = cellAt(cells, 2);
    d.DeviceName = cellAt(cells, 3);
    d.ActMethod = cellAt(cells, 4);
    d.NetSessKey = cellAt(cells, 5);
    d.AppSessKey = cellAt(cells, 6);
    d.AppKey = cellAt(cells, 7);
    d.DevAdd = cellAt(cells, 8);
    d.ClassLoRa = cellAt(cells, 9);
    d.DiagTimeOut = cellAt(cells, 10);
    d.RX2Datarate = cellAt(cells, 11);
    d.Mnemonic = cellAt(cells, 12);
}

// Both directions give ten cells. Cells 0, 1, 8 and 9 hold the same fields in both, and the middle
// cells differ by direction; ruleFromRow reads them back by the same positions.
std::vector<std::string> ruleRowCells(const TRuleLoRa& r, RuleDirection direction) {
    if (direction == RuleDirection::Uplink) {
        return {flag(r.Enable), r.Port,     r.StartTest, r.LenTest, flag(r.HexTest),
                r.ValueTest,    r.StartBit, r.NumBits,   r.PosBit,  r.Mnemonic};
    }
    return {flag(r.Enable), r.Port,          r.StartBit, r.NumBits, flag(r.OnChange),
            flag(r.OnCMD),  flag(r.OnTimer), r.Time,     r.PosBit,  r.Mnemonic};
}

TRuleLoRa ruleFromRow(std::span<const std::string> cells, RuleDirection direction) {
    TRuleLoRa r;
    r.Enable = ruleFlag(cellAt(cells, 0));
    r.Port = cellAt(cells, 1);
    if (direction == RuleDirection::Uplink) {
        r.StartTest = cellAt(cells, 2);
        r.LenTest = cellAt(cells, 3);
        r.HexTest = ruleFlag(cellAt(cells, 4));
        r.ValueTest = cellAt(cells, 5);
        r.StartBit = cellAt(cells, 6);
        r.NumBits = cellAt(cells, 7);
    } else {
        r.StartBit = cellAt(cells, 2);
        r.NumBits = cellAt(cells, 3);
        r.OnChange = ruleFlag(cellAt(cells, 4));
        r.OnCMD = ruleFlag(cellAt(cells, 5));
        r.OnTimer = ruleFlag(cellAt(cells, 6));
        r.Time = cellAt(cells, 7);
    }
    r.PosBit = cellAt(cells, 8);
    r.Mnemonic = cellAt(cells, 9);
    return r;
}

// Rows beyond kLoRaRuleRows are dropped. Trailing unused rules are cut off, but unused rules
// between used ones stay: if row 0 is used, row 1 blank, row 2 used and row 3 blank, usedEnd is 3
// and three rules are kept.
std::vector<TRuleLoRa> rulesFromRows(std::span<const std::vector<std::string>> rows,
                                     RuleDirection direction) {
    std::vector<TRuleLoRa> rules;
    const std::size_t count = std::min<std::size_t>(rows.size(), kLoRaRuleRows);
    std::size_t usedEnd = 0;
    rules.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        rules.push_back(ruleFromRow(rows[i], direction));
        if (rules.back().isUsed()) {
            usedEnd = i + 1;
        }
    }
    rules.resize(usedEnd);
    return rules;
}

// The layout matches ruleRowCells: enabled, flags off, texts empty. Because isUsed ignores flags,
// such a row counts as unused.
std::vector<std::string> emptyRuleRowCells(RuleDirection direction) {
    if (direction == RuleDirection::Uplink) {
        return {"Y", "", "", "", "N", "", "", "", "", ""};
    }
    return {"Y", "", "", "", "N", "N", "N", "", "", ""};
}

bool isOtaa(std::string_view actMethod) {
    return actMethod == kActMethodOtaa;
}

// OTAA makes both session key cells read-only and leaves AppKey editable; any other method, blank
// included, does the opposite.
KeyColumnsReadOnly keyColumnsReadOnly(std::string_view actMethod) {
    const bool otaa = isOtaa(actMethod);
    return {.netSessKey = otaa, .appSessKey = otaa, .appKey = !otaa};
}

const std::vector<std::string>& activationMethodList() {
    static const std::vector<std::string> list{std::string(kActMethodAbp), std::string(kActMethodOtaa)};
    return list;
}

const std::vector<std::string>& classList() {
    static const std::vector<std::string> list{"A", "C"};
    return list;
}

// The trailing empty entry lets the RX2 cell stay blank. Any band other than "US915", an empty one
// included, gets the second list.
std::vector<std::string> rx2ListForBand(std::string_view rfBand) {
    if (rfBand == "US915") {
        return {"SF12BW500", "SF11BW500", "SF10BW500", "SF9BW500", "SF8BW500", "SF7BW500", ""};
    }
    return {"SF12BW125", "SF11BW125", "SF10BW125", "SF9BW125", "SF8BW125", "SF7BW125", "SF7BW250", ""};
}

namespace {
// The text of an element under the root of "ParGen.xml"; false when the document or element is absent
// or the document cannot be read.
bool parGenElementText(const std::filesystem::path& parGenPath, const char* name, std::string& text) {
    pugi::xml_document doc;
    if (loadXmlFile(parGenPath, doc).state != LoadState::Loaded) {
        return false;
    }
    const pugi::xml_node element = firstNode(doc).child(name);
    if (!element) {
        return false;
    }
    // A present but empty element still returns true, with empty text.
    text = element.text().get();
    return true;
}
} // namespace

// Gateway mode is the default: an unreadable file, a missing element, and any mode other than "END
// NODE" in any letter case all count as master.
bool Is_a_Master(const std::filesystem::path& parGenPath) {
    std::string mode;
    if (!parGenElementText(parGenPath, "LoRaWAN_Mode", mode)) {
        return true;
    }
    return toUpperAscii(mode) != "END NODE";
}

std::vector<std::string> rx2ListFromParGen(const std::filesystem::path& parGenPath) {
    std::string band;
    // The read result is ignored; on failure band stays empty and the non-US915 list comes back.
    parGenElementText(parGenPath, "LoRaWAN_RF_Band", band);
    return rx2ListForBand(band);
}

// Exactly one flag is set per copy, so copying from another table takes away the right to paste
// into the first.
void LoRaCopyFlags::copied(LoRaTable table) {
    DoCopy_Dev = table == LoRaTable::Devices;
    DoCopy_Up = table == LoRaTable::Uplink;
    DoCopy_Down = table == LoRaTable::Downlink;
}

bool LoRaCopyFlags::mayPaste(LoRaTable table) const {
    switch (table) {
    case LoRaTable::Devices:
        return DoCopy_Dev;
    case LoRaTable::Uplink:
        return DoCopy_Up;
    case LoRaTable::Downlink:
        return DoCopy_Down;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

int tableColumns(LoRaTable table) {
    return table == LoRaTable::Devices ? kLoRaDeviceColumns : kLoRaRuleColumns;
}

// Returns 0 when the paste may go ahead. Otherwise it returns a code, and the copy-flag check is
// made before the cell-count check.
int pasteRefusal(LoRaTable table, const LoRaCopyFlags& flags, std::size_t clipboardCells) {
    if (!flags.mayPaste(table)) {
        return 1502;
    }
    if (clipboardCells != static_cast<std::size_t>(tableColumns(table))) {
        return 1501;
    }
    return 0;
}

int deleteQuestionText(LoRaTable table) {
    switch (table) {
    case LoRaTable::Devices:
        return 3346;
    case LoRaTable::Uplink:
        return 3347;
    case LoRaTable::Downlink:
        return 3348;
    }
    // Reached only for a value outside the enumerators; it falls back to the device table's code.
    return 3346;
}

} // namespace fabricor
