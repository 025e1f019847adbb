/*
 * Compiles the enabled rows of the KNX rule document into fixed 24-byte entries, writes the whole
 * table into image 2 and reads single entries back. RowReader wraps one row's attributes and
 * builds the row's location text for errors. compileRow turns one row into a KnxRuleEntry and
 * throws Error on a missing required attribute or an out-of-range Length. Compile_KNX_Rules and
 * visitKnxRules walk the element children of "KNX_in_Write" the same way: every element row is
 * numbered from 1, only enabled rows are compiled, and a thrown Error becomes a failed Status.
 * Compile_KNX_Rules fills the table that Write_KNX_Table then writes entry by entry, including the
 * unused ones.
 */
#include "compiler/KnxRuleTable.h"

#include "compiler/AttributeCursor.h"

#include "common/Helpers.h"
#include "common/Text.h"
#include "compiler/CompileTexts.h"
#include "compiler/ImageBytes.h"

#include <optional>
#include <string>

namespace fabricor {

namespace {

using namespace layout::knx;

// The part is trimmed first, and a part that does not read as an integer counts as 0, so "1.x.5"
// encodes like "1.0.5".
long long partValue(std::string_view text) {
    const auto value = parseStrictInt(trim(text));
    return value ? *value : 0;
}

// Splits at the first occurrence of `separator`: {before, after, found}.
struct Cut {
    std::string head;
    std::string tail;
    bool found = false;
};
// Only the first separator splits: "1.2.3" at '.' gives {"1", "2.3", true}. Without a separator
// the whole text is the head and the tail is empty.
Cut cutAt(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return {std::string(text), {}, false};
    }
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 1)), true};
}

// Names its row in errors by the row's number, which counts disabled rows too, so the number
// matches the row's place in the document.
class RowReader {
public:
    RowReader(pugi::xml_node row, std::size_t rowNumber) : m_cursor(row), m_rowNumber(rowNumber) {}

    std::optional<std::string> get(const char* name) const {
        const auto value = m_cursor.find(name);
        if (!value) {
            return std::nullopt;
        }
        return std::string(*value);
    }
    // A required attribute; throws the error naming document, row and attribute when absent.
    std::string required(const char* name) const {
        auto value = get(name);
        if (!value) {
            throw Error{where() + ": attribute \"" + name + "\" is missing"};
        }
        return std::move(*value);
    }
    std::string where() const {
        return std::string(layout::kKnxFile) + ", row " + std::to_string(m_rowNumber);
    }
    std::size_t number() const { return m_rowNumber; }

private:
    AttributeCursor m_cursor;
    std::size_t m_rowNumber;
};

// Case-insensitive but not trimmed, so "y" counts as yes and "Y " does not, unlike the trimmed
// test in knxRowEnabled.
bool isYes(const std::string& text) {
    return toUpperAscii(text) == "Y";
}

// The text is not trimmed here. Any text that parseStrictInt does not accept gives the fallback.
long long integerOr(const std::string& text, long long fallback) {
    const auto value = parseStrictInt(text);
    return value ? *value : fallback;
}

// Required attributes are read in this order, so when several are missing the first one missing is
// the one reported. Optional attributes that are absent leave their defaults.
KnxRuleEntry compileRow(const RowReader& row, char separator) {
    KnxRuleEntry e;
    e.APCI = static_cast<std::uint16_t>(Get_KNX_Direction(row.required("APCI")));
    e.Priority = static_cast<std::uint8_t>(Get_KNX_Priority(row.required("Priority")));
    e.Flags = 0;
    if (isYes(row.required("Extended"))) {
        e.Flags |= kFlagExtended;
    }
    const std::string destination = row.required("Destination_Address");
    // The destination's form decides both the group flag and which address encoding is used. The
    // source address is always read as an individual address.
    const bool group = Is_KNX_Group_Address(destination);
    if (group) {
        e.Flags |= kFlagGroup;
    }
    if (isYes(row.required("ReTest"))) {
        e.Flags |= kFlagReTest;
    }
    e.Source_Address = knxIndividualAddress(row.required("Source_Address"));
    e.Destination_Address = group ? knxGroupAddress(destination) : knxIndividualAddress(destination);
    if (const auto onCommand = row.get("On_Command"); onCommand && isYes(*onCommand)) {
        e.Flags |= kFlagOnCommand;
    }
    if (isYes(row.required("On_Change"))) {
        e.Flags |= kFlagOnChange;
    }
    const auto onTimer = row.get("On_Timer");
    const auto pollTime = row.get("Poll_Time");
    // Poll_Time is used only when On_Timer is yes and Poll_Time is present. An unreadable
    // Poll_Time gives 1000 ms; otherwise the field is 0.
    e.Poll_Time = (onTimer && pollTime && isYes(*onTimer))
                      ? static_cast<std::uint32_t>(integerOr(*pollTime, kDefaultPollTime))
                      : 0;
    if (const auto format = row.get("Format")) {
        // The conversion code is ORed into Flags next to the flag bits set above.
        e.Flags |= static_cast<std::uint16_t>(Get_Conversion_Code(*format));
    }
    e.Multiplication_Factor = 1.0F;
    // An absent or blank factor keeps 1.0. A non-blank factor is read using the caller's decimal
    // separator.
    const std::string factor = trim(row.get("MultiplicationFactor").value_or(""));
    if (!factor.empty()) {
        e.Multiplication_Factor = Text_To_Float(factor, separator).value;
    }
    const std::string bitMode = row.required("Bit_Mode");
    const long long position = integerOr(row.required("Position"), 0);
    // Bit_Mode "NO" (any case) stores Position as a byte offset. Any other text is read as a bit
    // index inside the byte, giving a bit offset and the bit-mode flag: Position 3 with Bit_Mode
    // "5" gives 8*3+5 = 29. An unreadable Bit_Mode counts as bit 0.
    if (toUpperAscii(bitMode) == "NO") {
        e.Position = static_cast<std::uint16_t>(position);
    } else {
        e.Flags |= kFlagBitMode;
        e.Position = static_cast<std::uint16_t>(8 * static_cast<unsigned long long>(position) +
                                                static_cast<unsigned long long>(integerOr(bitMode, 0)));
    }
    const std::string lengthText = row.required("Length");
    // An unreadable Length defaults to 1. The range is checked before the cast, so the one-byte
    // field never wraps.
    const long long length = integerOr(lengthText, 1);
    if (length < 0 || length > kMaxLength) {
        throw Error{row.where() + ": attribute \"Length\" holds " + lengthText +
                        ", more than its field holds (0 to " + std::to_string(kMaxLength) + ")",
                    kTextKnxLengthRefused,
                    {static_cast<long long>(row.number())}};
    }
    e.Length = static_cast<std::uint8_t>(length);
    const auto timeOut = row.get("TimeOut");
    // TimeOut is 0 when it is absent or unreadable.
    e.TimeOut = timeOut ? static_cast<std::uint32_t>(integerOr(*timeOut, 0)) : 0;
    return e;
}

} // namespace

// Packs "area.line.device" as 4, 4 and 8 bits: "1.2.3" gives 1*4096 + 2*256 + 3 = 4611 (0x1203),
// and "1.2" gives 0x1200. Text without a dot is taken as the raw number, cut to 16 bits.
std::uint16_t knxIndividualAddress(std::string_view text) {
    const std::string t = trim(text);
    const Cut first = cutAt(t, '.');
    if (!first.found) {
        return static_cast<std::uint16_t>(partValue(t));
    }
    const Cut rest = cutAt(first.tail, '.');
    const long long a = partValue(first.head) & 0x0F;
    const long long b = partValue(rest.head) & 0x0F;
    const long long c = (rest.found ? partValue(rest.tail) : 0) & 0xFF;
    return static_cast<std::uint16_t>(a * 4096 + b * 256 + c);
}

// Three-level "main/middle/sub" packs 5, 3 and 8 bits: "1/2/3" gives 2048 + 512 + 3 = 2563.
// Two-level "main/sub" uses an 11-bit sub: "1/300" gives 2048 + 300 = 2348.
std::uint16_t knxGroupAddress(std::string_view text) {
    const std::string t = trim(text);
    const Cut first = cutAt(t, '/');
    if (!first.found) {
        return static_cast<std::uint16_t>(partValue(t));
    }
    const long long main = partValue(first.head) & 0x1F;
    const Cut rest = cutAt(first.tail, '/');
    if (rest.found) {
        return static_cast<std::uint16_t>(main * 2048 + (partValue(rest.head) & 0x07) * 256 +
                                          (partValue(rest.tail) & 0xFF));
    }
    return static_cast<std::uint16_t>(main * 2048 + (partValue(first.tail) & 0x7FF));
}

bool knxRowEnabled(pugi::xml_node row) {
    const pugi::xml_attribute enable = row.attribute("Enable");
    // A row with no Enable attribute is enabled. The value is trimmed here, unlike the yes tests
    // in compileRow.
    return !enable || toUpperAscii(trim(enable.value())) == "Y";
}

// Does not touch any table, so more rows than the table holds are still visited. An Error thrown
// by `visit` itself also ends the walk as a failure.
Status visitKnxRules(
    pugi::xml_node root, char decimalSeparator,
    const std::function<void(std::size_t rowNumber, pugi::xml_node row, const KnxRuleEntry& entry)>& visit) {
    if (!root) {
        return Status::success();
    }
    std::size_t rowNumber = 0;
    try {
        // Only element children count. Text and comment nodes are neither numbered nor compiled.
        for (pugi::xml_node row = root.child("KNX_in_Write").first_child(); row; row = row.next_sibling()) {
            if (row.type() != pugi::node_element) {
                continue;
            }
            ++rowNumber;
            if (!knxRowEnabled(row)) {
                continue;
            }
            visit(rowNumber, row, compileRow(RowReader(row, rowNumber), decimalSeparator));
        }
    } catch (const Error& error) {
        return Status::failure(error);
    }
    return Status::success();
}

Status Compile_KNX_Rules(pugi::xml_node root, char decimalSeparator, KnxRuleTable& table,
                         ParameterBlock& block) {
    // Clearing happens before the root test, so an absent document leaves an empty table and both
    // count words at 0. kCount1C4 is always written as 0.
    table.fill(KnxRuleEntry{});
    block.set32(layout::block::kCount1C4, 0);
    block.set32(layout::block::kKNX_Rule_Count, 0);
    if (!root) {
        return Status::success();
    }
    std::size_t count = 0;
    std::size_t rowNumber = 0;
    try {
        for (pugi::xml_node row = root.child("KNX_in_Write").first_child(); row; row = row.next_sibling()) {
            if (row.type() != pugi::node_element) {
                continue;
            }
            ++rowNumber;
            const RowReader reader(row, rowNumber);
            if (!knxRowEnabled(row)) {
                continue;
            }
            // The check runs only when another enabled row arrives, so exactly table.size()
            // enabled rows fit. On this failure the entries compiled so far stay in the table, and
            // the count word keeps the 0 written above.
            if (count == table.size()) {
                return Status::failure(Error{reader.where() + ": more than " + std::to_string(table.size()) +
                                                 " enabled rules; the KNX rule table holds " +
                                                 std::to_string(table.size()),
                                             kTextTooManyKnxRules,
                                             {static_cast<long long>(table.size())}});
            }
            table[count] = compileRow(reader, decimalSeparator);
            ++count;
        }
    } catch (const Error& error) {
        // After a thrown error the table is emptied again, and the count word still holds 0.
        table.fill(KnxRuleEntry{});
        return Status::failure(error);
    }
    // The rule count is stored only after every row has compiled.
    block.set32(layout::block::kKNX_Rule_Count, static_cast<std::uint32_t>(count));
    return Status::success();
}

// Writes every entry whatever the rule count is. Unused entries are default entries, so their
// factor field holds 1.0 rather than zeros. The result is position + 1024 * 24.
std::size_t Write_KNX_Table(std::span<std::uint8_t> image, std::size_t position, const KnxRuleTable& table) {
    for (const KnxRuleEntry& e : table) {
        store32(image, position + kPoll_Time, e.Poll_Time);
        store32(image, position + kTimeOut, e.TimeOut);
        store8(image, position + kPriority, e.Priority);
        store8(image, position + kLength, e.Length);
        store16(image, position + kFlags, e.Flags);
        store16(image, position + kAPCI, e.APCI);
        store16(image, position + kSource_Address, e.Source_Address);
        store16(image, position + kDestination_Address, e.Destination_Address);
        store16(image, position + kPosition, e.Position);
        storeFloat(image, position + kMultiplication_Factor, e.Multiplication_Factor);
        position += layout::kKnxRuleSize;
    }
    return position;
}

// Reads the same field offsets that Write_KNX_Table writes, so an entry survives a write and read
// unchanged.
KnxRuleEntry readKnxEntry(std::span<const std::uint8_t> image, std::size_t position) {
    KnxRuleEntry e;
    e.Poll_Time = load32(image, position + kPoll_Time);
    e.TimeOut = load32(image, position + kTimeOut);
    e.Priority = load8(image, position + kPriority);
    e.Length = load8(image, position + kLength);
    e.Flags = load16(image, position + kFlags);
    e.APCI = load16(image, position + kAPCI);
    e.Source_Address = load16(image, position + kSource_Address);
    e.Destination_Address = load16(image, position + kDestination_Address);
    e.Position = load16(image, position + kPosition);
    e.Multiplication_Factor = loadFloat(image, position + kMultiplication_Factor);
    return e;
}

} // namespace fabricor
