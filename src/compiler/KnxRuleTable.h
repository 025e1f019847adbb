#pragma once
// The device's KNX rule table: 1024 records of 24 bytes at the start of image 2, compiled from
// the enabled rows of "KNX_SetAccess.xml".
#include "common/Result.h"
#include "compiler/Layout.h"
#include "compiler/ParameterBlock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <pugixml.hpp>
#include <span>
#include <string_view>

namespace fabricor {

struct KnxRuleEntry {
    std::uint32_t Poll_Time = 0; // ms; 0 when the rule does not send on a timer
    std::uint32_t TimeOut = 0;   // ms
    std::uint8_t Priority = 0;
    std::uint8_t Length = 0; // bytes, or bits in bit mode
    std::uint16_t Flags = 0;
    std::uint16_t APCI = 0;
    std::uint16_t Source_Address = 0;
    std::uint16_t Destination_Address = 0;
    std::uint16_t Position = 0;
    float Multiplication_Factor = 1.0F;

    bool operator==(const KnxRuleEntry&) const = default;
};

using KnxRuleTable = std::array<KnxRuleEntry, layout::kKnxRuleCount>;

// Compiles the rows under "KNX_in_Write" of the document whose first node is `root` into the
// table (packed from entry 0) and stores the rule count in the block. `root` empty: the document
// is absent, the table stays empty. Fails on a missing required attribute, a Length that does not
// fit its byte, or more enabled rules than the table holds.
Status Compile_KNX_Rules(pugi::xml_node root, char decimalSeparator, KnxRuleTable& table,
                         ParameterBlock& block);

// The compile's enable test: a row takes part when its "Enable", trimmed and upper-cased, is "Y",
// or when it has no "Enable" at all.
bool knxRowEnabled(pugi::xml_node row);

// Calls `visit` for every enabled row under "KNX_in_Write", in document order, with the row's
// number (every row element counts, from 1), the row and its entry exactly as the rule table
// would hold it. Fails like Compile_KNX_Rules on a row it cannot read; the table's capacity is
// not checked.
Status visitKnxRules(
    pugi::xml_node root, char decimalSeparator,
    const std::function<void(std::size_t rowNumber, pugi::xml_node row, const KnxRuleEntry& entry)>& visit);

// Writes all 1024 entries at `position`; returns position + 24576.
std::size_t Write_KNX_Table(std::span<std::uint8_t> image, std::size_t position, const KnxRuleTable& table);
// Reads one entry back from an image (for inspection).
KnxRuleEntry readKnxEntry(std::span<const std::uint8_t> image, std::size_t position);

// Address encodings of the rule table; the text is trimmed, parts are trimmed and read as
// integers with default 0.
std::uint16_t knxIndividualAddress(std::string_view text);
std::uint16_t knxGroupAddress(std::string_view text);

} // namespace fabricor
