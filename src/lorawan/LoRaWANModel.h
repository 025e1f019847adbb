#pragma once
// The LoRaWAN editor's model: a fixed list of 1000 devices, each owning its uplink and downlink rules.
// Every number is kept as the text the user typed; conversion happens in validation and in the compiler.
// The operations the LoRaWAN window's tables and buttons need live here, so the window only moves
// cell texts between its tables and these values.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

inline constexpr int kLoRaDeviceCount = 1000; // data rows of the device table
inline constexpr int kLoRaRuleRows = 1024;    // data rows of each rule table
inline constexpr int kLoRaDeviceColumns = 13; // device table columns 1..13 (column 0 is the row number)
inline constexpr int kLoRaRuleColumns = 10;   // rule table columns 1..10

// Activation methods as stored in the document, whatever the interface language.
inline constexpr std::string_view kActMethodAbp = "Activation by Personalization [ABP]";
inline constexpr std::string_view kActMethodOtaa = "Over-the-Air Activation [OTAA]";
// Device EUI given to the single entry of an end node when no document exists yet.
inline constexpr std::string_view kEndNodePlaceholderEui = "0001020304050607";

// One rule. Start/number/position count bytes despite their names.
struct TRuleLoRa {
    bool Enable = true;
    std::string Port;
    std::string StartTest; // uplink only
    std::string LenTest;   // uplink only
    bool HexTest = false;  // uplink only
    std::string ValueTest; // uplink only
    std::string StartBit;
    std::string NumBits;
    bool OnChange = false; // downlink only
    bool OnCMD = false;    // downlink only
    bool OnTimer = false;  // downlink only
    std::string Time;      // downlink only
    std::string PosBit;
    std::string Mnemonic;

    // A rule is used when any of its texts is not blank; the check boxes do not count.
    bool isUsed() const;
    bool operator==(const TRuleLoRa&) const = default;
};

// One LoRaWAN device with its two rule lists (rule i is shown in table row i+1).
struct TDeviceLoRa {
    bool Enable = true;
    std::string DeviceEUI;
    std::string JoinEUI;
    std::string DeviceName;
    std::string ActMethod;
    std::string NetSessKey;
    std::string AppSessKey;
    std::string AppKey;
    std::string DevAdd;
    std::string ClassLoRa;
    std::string DiagTimeOut;
    std::string RX2Datarate;
    std::string Mnemonic;
    std::vector<TRuleLoRa> UpLinkRules;
    std::vector<TRuleLoRa> DownLinkRules;

    // Used when any text field is not blank or any of its rules is used. An unused entry is neither
    // checked nor written; a used one is both, so nothing typed is dropped without a message.
    bool isUsed() const;
    bool operator==(const TDeviceLoRa&) const = default;
};

enum class RuleDirection { Uplink, Downlink };

// The device list: always exactly kLoRaDeviceCount entries, entry i shown in device table row i+1.
class DeviceList {
public:
    DeviceList();

    static constexpr int size() { return kLoRaDeviceCount; }
    TDeviceLoRa& operator[](int index) { return m_entries[static_cast<std::size_t>(index)]; }
    const TDeviceLoRa& operator[](int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    TDeviceLoRa& at(int index);
    const TDeviceLoRa& at(int index) const;
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    // Every entry back to its defaults, rules gone.
    void clear();
    // Removes entry `index` with its rules and appends a fresh entry at the end.
    void removeDevice(int index);
    // Puts a fresh entry at `index`; the last entry, with its rules, is dropped.
    void insertDevice(int index);

    bool operator==(const DeviceList&) const = default;

private:
    std::vector<TDeviceLoRa> m_entries;
};

// ---- Moving values between the tables and the model -------------------------------------------
// Rows are given as the texts of columns 1..last; check boxes as "Y" / "N".

// Device table row: Enable, Device EUI, Join EUI, Device Name, Activation Method, Network Session Key,
// Application Session Key, Application Key, Device Address, Class, Diag. TimeOut, RX2 Datarate, Mnemonic.
std::vector<std::string> deviceRowCells(const TDeviceLoRa& device);
// Sets the device's fields from a device table row (missing trailing cells count as empty); its rules
// stay as they are. The check box is set only by exactly "Y".
void setDeviceFromRow(TDeviceLoRa& device, std::span<const std::string> cells);

// Uplink row: Enable, Port, Start Test, Len Test, Hex, Value Test, Start Byte, Number Bytes, Position Byte,
// Mnemonic. Downlink row: Enable, Port, Start Byte, Number Bytes, On Change, On CMD, On Timer, Time (ms),
// Position Byte, Mnemonic.
std::vector<std::string> ruleRowCells(const TRuleLoRa& rule, RuleDirection direction);
// Check boxes are set when the cell, upper-cased, is "Y".
TRuleLoRa ruleFromRow(std::span<const std::string> cells, RuleDirection direction);
// A rule table's rows as the device's rule list: every row keeps its position (a blank row between
// two rules stays as an unused rule, so rule k is still table row k), rows after the last used one are
// dropped, at most kLoRaRuleRows rows are taken.
std::vector<TRuleLoRa> rulesFromRows(std::span<const std::vector<std::string>> rows, RuleDirection direction);
// The texts a rule table shows in a row that holds no rule.
std::vector<std::string> emptyRuleRowCells(RuleDirection direction);

// True when the activation method makes the device an over-the-air one: then the two session keys
// are read-only in the table and the application key editable; otherwise the reverse.
bool isOtaa(std::string_view actMethod);
struct KeyColumnsReadOnly {
    bool netSessKey = false; // column 6
    bool appSessKey = false; // column 7
    bool appKey = false;     // column 8
};
KeyColumnsReadOnly keyColumnsReadOnly(std::string_view actMethod);

// ---- Value lists -------------------------------------------------------------------------------
const std::vector<std::string>& activationMethodList(); // ABP first
const std::vector<std::string>& classList();            // "A", "C"
// RX2 data rates for a radio band: the BW500 rates for exactly "US915", else the BW125/BW250 rates;
// always closed by an empty entry that clears the field.
std::vector<std::string> rx2ListForBand(std::string_view rfBand);

// ---- Communication parameters seen by the LoRaWAN editor ----------------------------------------
// Gateway mode (true) unless "ParGen.xml" exists, loads, and the text of "LoRaWAN_Mode" under its root,
// upper-cased, is "END NODE". Any failure means gateway mode.
bool Is_a_Master(const std::filesystem::path& parGenPath);
// The RX2 list for the "LoRaWAN_RF_Band" of "ParGen.xml"; the default list when it cannot be read.
std::vector<std::string> rx2ListFromParGen(const std::filesystem::path& parGenPath);

// ---- Row buttons of the LoRaWAN window -----------------------------------------------------------
// The table a row button acts on (the window's Last_Grid value).
enum class LoRaTable { Devices = 0, Uplink = 1, Downlink = 2 };

// Which table a row was last copied from; a paste is accepted only into a table of the same kind.
struct LoRaCopyFlags {
    bool DoCopy_Dev = false;
    bool DoCopy_Up = false;
    bool DoCopy_Down = false;

    void copied(LoRaTable table);
    bool mayPaste(LoRaTable table) const;
    void reset() { *this = {}; }
};

// 0 when a paste may go on, else the error text: 1502 without a copy from this table, 1501 when the
// clipboard does not hold one text for each column of the table.
int pasteRefusal(LoRaTable table, const LoRaCopyFlags& flags, std::size_t clipboardCells);
// Question asked before a row is deleted (its "%d" is the row number).
int deleteQuestionText(LoRaTable table);
// Column count (without the row-number column) of a table.
int tableColumns(LoRaTable table);

} // namespace fabricor
