#pragma once
// Reading the group-address exports of the KNX engineering tool (ETS 4, 5 and 6): the CSV export in
// its "one name column" and "three name columns" layouts, English or German headers, any of the
// separators ';', ',' and tab, and the XML export ("GroupAddress-Export"). Also the datapoint types:
// their texts and the size and format a KNX rule takes from them.
#include "interop/ImportReport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

// A datapoint type: main number and subtype (-1 when the text gives none).
struct Dpt {
    int main = -1;
    int sub = -1;
    bool operator==(const Dpt&) const = default;
};

// "DPST-9-1", "DPT-9", "9.001", "9" (any letter case). Several types in one text (separated by
// commas, semicolons or blanks): the first. Nothing for an empty or unreadable text.
std::optional<Dpt> parseDpt(std::string_view text);

// How a KNX rule holds a datapoint type: its length, in bits (bit mode, start bit 0) or in bytes.
struct DptSize {
    int length = 0;
    bool bits = false;
    bool operator==(const DptSize&) const = default;
};
// Nothing for a main type whose size is not known.
std::optional<DptSize> dptSize(int main);
// The Format of the KNX rule for a main type (one of the KNX window's format names).
std::string dptFormat(int main);
// Bytes of the data array a size occupies (a bit-mode rule starting at bit 0 takes whole bytes).
int dptBytes(const DptSize& size);

// A group address as its 16-bit value: "a/b/c" (0..31 / 0..7 / 0..255), "a/b" (0..31 / 0..2047) or
// a plain number 1..65535; 0 is no address. Blanks around the parts are ignored.
std::optional<int> groupAddressValue(std::string_view text);
// The three-level form "a/b/c" of a group address value.
std::string groupAddressText(int value);

// How a project shows its group addresses: "1/2/3", "1/515" or "2563". Rules always take the
// three-level form.
enum class GroupAddressStyle { ThreeLevel, TwoLevel, Free };
std::string groupAddressText(int value, GroupAddressStyle style);

// Where an address's datapoint type comes from: the file's own field, or the communication objects
// of the devices linked to the address (an ETS project's addresses often carry no type themselves).
enum class TypeSource { File, LinkedObjects };

// One group address of an export.
struct GroupAddressEntry {
    int line = 0;            // line of the file (CSV row or XML element)
    std::string name;        // the group address's own name
    std::string address;     // as written in the file
    std::string description; // may be empty
    std::string dpt;         // the datapoint-type text as written; may be empty
    bool secure = false;     // Data Secure: the project holds a key for the address
    TypeSource typeSource = TypeSource::File;
    std::optional<DptSize> objectSize = {}; // no type, but the linked objects agree on this size
    std::string objectSizeText = {};        // that size as the objects give it ("1 Bit", "2 Bytes")
    bool linkedTypesDiffer = false;         // the linked objects give types that do not agree
    int range = -1;                         // the innermost range holding it (index into rangeTree)
};

// A range of group addresses (main group, middle group, or a range of a free-style project).
struct GroupRangeInfo {
    std::string name;
    int start = 0; // first and last address value of the range (0 when the file gives none)
    int end = 0;
    int parent = -1;   // the enclosing range, -1 for a top one
    int level = 1;     // 1 for a top range
    int addresses = 0; // group addresses inside it, at any depth
};

struct GroupAddressFile {
    std::vector<GroupAddressEntry> entries; // file order; hierarchy rows (ranges) are not included
    int ranges = 0;                         // hierarchy rows ("1/-/-", "1/2/-", GroupRange) seen
    GroupAddressStyle style = GroupAddressStyle::ThreeLevel;
    std::vector<GroupRangeInfo> rangeTree; // the named ranges, parents before their children
};

// Counts each range's addresses (GroupRangeInfo::addresses) from the entries.
void countRangeAddresses(GroupAddressFile& file);
// The addresses whose innermost range is chosen (`chosen` holds one flag per range of rangeTree);
// addresses in no range are always kept.
GroupAddressFile keepRanges(const GroupAddressFile& file, const std::vector<bool>& chosen);
// The addresses inside a range named one of `selectors` (at any depth, letter case ignored) or
// whose address starts with one of them as a prefix: "1" main group 1, "1/2" middle group 2 of it.
// A selector that matches no address gives an error naming it.
ImportResult<GroupAddressFile> selectRanges(const GroupAddressFile& file,
                                            const std::vector<std::string>& selectors);

// Reads an export from its bytes: XML when its first character (after a byte-order mark and blanks)
// is '<', otherwise CSV with its encoding and separator detected. A file that is not an export, or
// is broken, gives the error text (string table) naming the line where there is one.
ImportResult<GroupAddressFile> readGroupAddressExport(std::string_view bytes);

} // namespace fabricor
