#pragma once
// The KNX rule list: one row of 18 texts per rule, kept exactly as typed or picked. Row r of the
// KNX window's table is rule r; the document "KNX_SetAccess.xml" stores the same texts.
#include <array>
#include <string>

namespace fabricor {

inline constexpr int kKnxFieldCount = 18;
inline constexpr int kKnxMaxRows = 1024;
// Size of the gateway's internal data array the rules point into.
inline constexpr int kKnxDataBytes = 1500;

// Table columns of the fields (column 0 of the table is the row number).
enum KnxColumn : int {
    kKnxEnable = 1,
    kKnxSource,
    kKnxDestination,
    kKnxApci,
    kKnxPriority,
    kKnxFormat,
    kKnxFactor,
    kKnxExtended,
    kKnxReTest,
    kKnxOnCommand,
    kKnxOnChange,
    kKnxOnTimer,
    kKnxPollTime,
    kKnxPosition,
    kKnxBitMode,
    kKnxLength,
    kKnxTimeOut,
    kKnxMnemonic
};

// The document's attribute names, in column order (column 1 first).
inline constexpr std::array<const char*, kKnxFieldCount> kKnxAttributes = {"Enable",
                                                                           "Source_Address",
                                                                           "Destination_Address",
                                                                           "APCI",
                                                                           "Priority",
                                                                           "Format",
                                                                           "MultiplicationFactor",
                                                                           "Extended",
                                                                           "ReTest",
                                                                           "On_Command",
                                                                           "On_Change",
                                                                           "On_Timer",
                                                                           "Poll_Time",
                                                                           "Position",
                                                                           "Bit_Mode",
                                                                           "Length",
                                                                           "TimeOut",
                                                                           "Mnemonic"};

struct KnxRow {
    std::array<std::string, kKnxFieldCount> fields;

    // By table column, 1 .. 18.
    std::string& operator[](int column) { return fields.at(static_cast<std::size_t>(column - 1)); }
    const std::string& operator[](int column) const {
        return fields.at(static_cast<std::size_t>(column - 1));
    }
    bool operator==(const KnxRow&) const = default;
};

// The columns whose check box is kept as "Y"/"N".
bool isKnxCheckColumn(int column);

// A row is in use when a column that is not a check box holds a text that is not blank. Rows not in
// use are neither validated nor written; the rows after them are.
bool isUsedKnxRow(const KnxRow& row);

} // namespace fabricor
