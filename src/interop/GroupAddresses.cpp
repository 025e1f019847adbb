/*
 * Turns an ETS group-address export into a GroupAddressFile, then filters and formats its
 * addresses. readGroupAddressExport looks at the first meaningful character and hands the bytes to
 * readCsv or readXml. The CSV path finds columns by their header text and only counts hierarchy
 * rows. The XML path walks the element tree, records each GroupRange in rangeTree before its
 * children, and tags each address with its innermost range. After entries change,
 * countRangeAddresses must run again so that each range's count matches; readXml, keepRanges and
 * selectRanges all do this.
 */
#include "interop/GroupAddresses.h"

#include "common/Text.h"
#include "common/XmlDoc.h"
#include "interop/Delimited.h"
#include "lang/StringTable.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>

namespace fabricor {

namespace {

constexpr int kTextUnclosedQuote = 5723;
constexpr int kTextNoAddressColumn = 5724;
constexpr int kTextNotAnExport = 5725;

// Only ASCII letters change, and every other byte passes through untouched.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Names end up in one table cell: line breaks and tabs become blanks.

// A row of the hierarchy: an address with a "-" part ("1/-/-", "1/2/-") names a range.
bool isRangeAddress(std::string_view address) {
    // A hyphen anywhere makes the row a range row, not an address.
    return address.find('-') != std::string_view::npos;
}

// ---- CSV ----------------------------------------------------------------------------------------

struct CsvColumns {
    // Each member is a field index into a record, or -1 while no header has matched it.
    int name = -1;
    int address = -1;
    int description = -1;
    int dpt = -1;
    std::array<int, 3> levelNames{-1, -1, -1};   // main, middle, sub names
    std::array<int, 3> levelNumbers{-1, -1, -1}; // main, middle, sub numbers (second occurrence)
};

// Takes an already lower-cased header and gives 0, 1 or 2 for the English or German level word,
// and -1 for any other header.
int levelOf(const std::string& header) {
    static const std::array<std::array<const char*, 2>, 3> names = {
        {{"main", "hauptgruppe"}, {"middle", "mittelgruppe"}, {"sub", "untergruppe"}}};
    for (int level = 0; level < 3; ++level) {
        for (const char* n : names[static_cast<std::size_t>(level)]) {
            if (header == n) {
                return level;
            }
        }
    }
    return -1;
}

// Each header is trimmed and lower-cased before it is compared.
CsvColumns findColumns(const std::vector<std::string>& header) {
    CsvColumns cols;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string h = lower(trim(header[i]));
        const int index = static_cast<int>(i);
        // take keeps the first match, so a second column with the same kind of header is ignored.
        auto take = [&](int& column) {
            if (column < 0) {
                column = index;
            }
        };
        if (h == "group name" || h == "gruppenname" || h == "name") {
            take(cols.name);
        } else if (h == "address" || h == "adresse" || h == "group address" || h == "gruppenadresse") {
            take(cols.address);
        } else if (h == "description" || h == "beschreibung") {
            take(cols.description);
        } else if (h == "datapointtype" || h == "datenpunkttyp" || h == "datapoint type" ||
                   h == "datenpunkt typ" || h == "dpt" || h == "dpts") {
            take(cols.dpt);
        } else if (const int level = levelOf(h); level >= 0) {
            auto& first = cols.levelNames[static_cast<std::size_t>(level)];
            auto& second = cols.levelNumbers[static_cast<std::size_t>(level)];
            if (first < 0) {
                first = index;
            } else if (second < 0) {
                second = index;
            }
        }
    }
    return cols;
}

// A column that was not found (-1), or a field past the end of a short record, gives an empty text
// instead of an out-of-range read.
std::string cell(const DelimitedRecord& record, int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= record.fields.size()) {
        return {};
    }
    return record.fields[static_cast<std::size_t>(column)];
}

// Rebuilding an address needs all three number columns, and the deepest-name rule below needs all
// three name columns.
bool hasLevelNumbers(const CsvColumns& cols) {
    return std::all_of(cols.levelNumbers.begin(), cols.levelNumbers.end(), [](int c) { return c >= 0; });
}
bool hasLevelNames(const CsvColumns& cols) {
    return std::all_of(cols.levelNames.begin(), cols.levelNames.end(), [](int c) { return c >= 0; });
}

// The first record is the header. Each later record becomes one entry or adds one to file.ranges.
// CSV entries keep range -1 and rangeTree stays empty, because these layouts carry no range
// structure.
ImportResult<GroupAddressFile> readCsv(std::string_view bytes) {
    const std::string text = decodeTextBytes(bytes);
    const DelimitedText parsed = parseDelimited(text, detectSeparator(text));
    if (parsed.unclosedQuoteLine != 0) {
        return Error{fillMessage(langText(kTextUnclosedQuote), {parsed.unclosedQuoteLine})};
    }
    if (parsed.records.empty()) {
        return Error{langText(kTextNoAddressColumn)};
    }
    const CsvColumns cols = findColumns(parsed.records.front().fields);
    // Without an address column the address can still be rebuilt from the three level-number
    // columns; with neither, the file is refused.
    if (cols.address < 0 && !hasLevelNumbers(cols)) {
        return Error{langText(kTextNoAddressColumn)};
    }
    GroupAddressFile file;
    file.entries.reserve(parsed.records.size());
    for (std::size_t r = 1; r < parsed.records.size(); ++r) {
        const DelimitedRecord& record = parsed.records[r];
        GroupAddressEntry entry;
        entry.line = record.line;
        if (cols.address >= 0) {
            entry.address = trim(cell(record, cols.address));
        } else {
            // An empty level becomes "-". A row with main 1, middle 2 and no sub gives "1/2/-",
            // which is counted as a range below; a full row gives, for example, "1/2/3".
            std::string parts[3];
            for (std::size_t level = 0; level < 3; ++level) {
                parts[level] = trim(cell(record, cols.levelNumbers[level]));
                if (parts[level].empty()) {
                    parts[level] = "-";
                }
            }
            entry.address = parts[0] + '/' + parts[1] + '/' + parts[2];
        }
        // Rows with no address are counted as hierarchy rows and are not refused.
        if (entry.address.empty() || isRangeAddress(entry.address)) {
            ++file.ranges;
            continue;
        }
        if (cols.name >= 0) {
            entry.name = trim(oneLineText(cell(record, cols.name)));
        }
        if (entry.name.empty() && hasLevelNames(cols)) {
            // Three name columns: a group address carries its name in the deepest one that is filled.
            for (int level = 2; level >= 0 && entry.name.empty(); --level) {
                entry.name =
                    trim(oneLineText(cell(record, cols.levelNames[static_cast<std::size_t>(level)])));
            }
        }
        // cell gives an empty text for column -1, so a file without description or type columns
        // gives empty fields.
        entry.description = trim(oneLineText(cell(record, cols.description)));
        entry.dpt = trim(cell(record, cols.dpt));
        file.entries.push_back(std::move(entry));
    }
    return file;
}

// ---- XML ----------------------------------------------------------------------------------------

// Element names compared without their namespace prefix.
bool isNamed(const pugi::xml_node& node, const char* name) {
    // The last colon decides, so "knx:GroupAddress" compares as "GroupAddress"; a name without a
    // colon is compared whole.
    const char* full = node.name();
    const char* colon = std::strrchr(full, ':');
    return std::strcmp(colon != nullptr ? colon + 1 : full, name) == 0;
}

// Maps byte offsets in the decoded text to 1-based line numbers, used for entry lines and error
// messages.
struct LineIndex {
    std::vector<std::ptrdiff_t> starts; // offsets at which lines begin
    explicit LineIndex(std::string_view text) {
        starts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                starts.push_back(static_cast<std::ptrdiff_t>(i) + 1);
            }
        }
    }
    int lineOf(std::ptrdiff_t offset) const {
        const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
        return static_cast<int>(it - starts.begin());
    }
};

// range is the rangeTree index of the innermost enclosing GroupRange, or -1 outside all ranges.
// GroupAddress elements are leaves, and their children are never visited.
void walkXml(const pugi::xml_node& parent, const LineIndex& lines, GroupAddressFile& file, int depth,
             int range) {
    if (depth > 64) {
        return; // deeper than any export nests its ranges
    }
    for (const pugi::xml_node& node : parent.children()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        if (isNamed(node, "GroupAddress")) {
            GroupAddressEntry entry;
            // The offsets refer to the same decoded text the LineIndex was built from, so the line
            // numbers agree.
            entry.line = lines.lineOf(node.offset_debug());
            entry.name = trim(oneLineText(node.attribute("Name").value()));
            entry.address = trim(node.attribute("Address").value());
            entry.description = trim(oneLineText(node.attribute("Description").value()));
            entry.dpt = trim(node.attribute("DPTs").value());
            // DPTs is preferred; DatapointType is read only when DPTs is missing or blank.
            if (entry.dpt.empty()) {
                entry.dpt = trim(node.attribute("DatapointType").value());
            }
            entry.range = range;
            if (entry.address.empty() || isRangeAddress(entry.address)) {
                ++file.ranges;
            } else {
                file.entries.push_back(std::move(entry));
            }
        } else {
            // Any element other than GroupRange (the root, wrappers) passes the current range
            // through unchanged.
            int inner = range;
            if (isNamed(node, "GroupRange")) {
                ++file.ranges;
                GroupRangeInfo info;
                info.name = trim(oneLineText(node.attribute("Name").value()));
                info.start = node.attribute("RangeStart").as_int();
                info.end = node.attribute("RangeEnd").as_int();
                info.parent = range;
                // The range is appended before its children are walked, so every parent index is
                // smaller than its children's; countRangeAddresses and inNamedRange depend on
                // this. A top range gets level 1, and a range inside it gets level 2.
                info.level = range < 0 ? 1 : file.rangeTree[static_cast<std::size_t>(range)].level + 1;
                inner = static_cast<int>(file.rangeTree.size());
                file.rangeTree.push_back(std::move(info));
            }
            walkXml(node, lines, file, depth + 1, inner);
        }
    }
}

ImportResult<GroupAddressFile> readXml(std::string_view bytes) {
    const std::string text = decodeTextBytes(bytes);
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    const LineIndex lines(text);
    // A parse error is reported with the line that holds the parser's error offset.
    if (!parsed) {
        return Error{langText(kTextNotAnExport) + " " +
                     fillMessage("line %d: ", {lines.lineOf(parsed.offset)}) + parsed.description()};
    }
    if (const auto repeated = findRepeatedAttribute(doc)) {
        return Error{langText(kTextNotAnExport) + " " +
                     fillMessage("line %d: ", {lines.lineOf(repeated->element.offset_debug())}) +
                     repeatedAttributeText(*repeated)};
    }
    const pugi::xml_node root = doc.document_element();
    GroupAddressFile file;
    // The walk starts at the document node rather than the root element, so the root itself is
    // also checked for being a GroupRange.
    walkXml(doc, lines, file, 0, -1);
    countRangeAddresses(file);
    // A file with a different root is still accepted when it holds group addresses. Only a foreign
    // root with no addresses is refused, and the error names that root.
    if (!isNamed(root, "GroupAddress-Export") && file.entries.empty()) {
        return Error{langText(kTextNotAnExport) + " <" + root.name() + ">"};
    }
    return file;
}

} // namespace

// Every count is reset first, so this can run again on a filtered copy. Each entry then adds one
// to its innermost range and to every ancestor: an entry in range 3, whose parent is top range 1,
// adds one to range 3 and one to range 1.
void countRangeAddresses(GroupAddressFile& file) {
    for (GroupRangeInfo& range : file.rangeTree) {
        range.addresses = 0;
    }
    for (const GroupAddressEntry& entry : file.entries) {
        // Ranges point only to ranges before them, so this walk ends.
        for (int r = entry.range; r >= 0 && static_cast<std::size_t>(r) < file.rangeTree.size();
             r = file.rangeTree[static_cast<std::size_t>(r)].parent) {
            ++file.rangeTree[static_cast<std::size_t>(r)].addresses;
        }
    }
}

// Only the flag of the innermost range is consulted, so clearing a main group's flag does not drop
// addresses whose innermost range is a middle group under it. Entries whose range lies beyond
// chosen are kept. rangeTree is copied whole, and only its counts are recomputed.
GroupAddressFile keepRanges(const GroupAddressFile& file, const std::vector<bool>& chosen) {
    GroupAddressFile kept = file;
    kept.entries.clear();
    for (const GroupAddressEntry& entry : file.entries) {
        const auto r = static_cast<std::size_t>(entry.range);
        if (entry.range < 0 || r >= chosen.size() || chosen[r]) {
            kept.entries.push_back(entry);
        }
    }
    countRangeAddresses(kept);
    return kept;
}

namespace {

// True when this range or any range enclosing it has the name, with ASCII letters compared without
// case.
bool inNamedRange(const GroupAddressFile& file, int range, std::string_view name) {
    for (int r = range; r >= 0 && static_cast<std::size_t>(r) < file.rangeTree.size();
         r = file.rangeTree[static_cast<std::size_t>(r)].parent) {
        if (equalsIgnoreCaseAscii(file.rangeTree[static_cast<std::size_t>(r)].name, name)) {
            return true;
        }
    }
    return false;
}

// "1" or "1/2" as main group and, when given, middle group; nothing when the text is no such prefix.
std::optional<std::pair<int, int>> addressPrefix(std::string_view text) {
    // "1" gives (1, -1) and "1/2" gives (1, 2). "1/2/3", "32" and "1/8" give nothing, because main
    // is limited to 0..31 and middle to 0..7.
    const auto parts = split(text, '/');
    if (parts.empty() || parts.size() > 2) {
        return std::nullopt;
    }
    const auto main = parseStrictInt(trim(parts[0]));
    if (!main || *main < 0 || *main > 31) {
        return std::nullopt;
    }
    if (parts.size() == 1) {
        return std::pair<int, int>{static_cast<int>(*main), -1};
    }
    const auto middle = parseStrictInt(trim(parts[1]));
    if (!middle || *middle < 0 || *middle > 7) {
        return std::nullopt;
    }
    return std::pair<int, int>{static_cast<int>(*main), static_cast<int>(*middle)};
}

} // namespace

// Every selector is tested against every address without stopping at the first match, so each
// selector that matches anything is marked used. An address is kept when any selector matches it.
// The first selector that matched nothing refuses the whole result. With no selectors at all, the
// result is empty and carries no error.
ImportResult<GroupAddressFile> selectRanges(const GroupAddressFile& file,
                                            const std::vector<std::string>& selectors) {
    constexpr int kTextNoSuchRange = 6115;
    std::vector<bool> used(selectors.size(), false);
    GroupAddressFile kept = file;
    kept.entries.clear();
    for (const GroupAddressEntry& entry : file.entries) {
        const auto value = groupAddressValue(entry.address);
        bool keep = false;
        for (std::size_t i = 0; i < selectors.size(); ++i) {
            const std::string selector = trim(selectors[i]);
            bool match = inNamedRange(file, entry.range, selector);
            // The prefix test runs only when the name did not match and the address is readable.
            // "1/2/3" has the value 2563: bits 11..15 give main 1 and bits 8..10 give middle 2, so
            // the selectors "1" and "1/2" both match.
            if (const auto prefix = addressPrefix(selector); !match && prefix && value) {
                match = ((*value >> 11) & 31) == prefix->first &&
                        (prefix->second < 0 || ((*value >> 8) & 7) == prefix->second);
            }
            if (match) {
                used[i] = true;
                keep = true;
            }
        }
        if (keep) {
            kept.entries.push_back(entry);
        }
    }
    for (std::size_t i = 0; i < selectors.size(); ++i) {
        if (!used[i]) {
            return Error{langText(kTextNoSuchRange) + " " + selectors[i]};
        }
    }
    countRangeAddresses(kept);
    return kept;
}

// For 2563, TwoLevel gives "1/515" (main, then the low 11 bits), Free gives "2563", and ThreeLevel
// falls through to "1/2/3".
std::string groupAddressText(int value, GroupAddressStyle style) {
    switch (style) {
    case GroupAddressStyle::TwoLevel:
        return std::to_string((value >> 11) & 31) + '/' + std::to_string(value & 2047);
    case GroupAddressStyle::Free:
        return std::to_string(value & 65535);
    case GroupAddressStyle::ThreeLevel:
        break;
    }
    return groupAddressText(value);
}

std::optional<Dpt> parseDpt(std::string_view text) {
    const std::string all(text);
    // Only the first token counts. Leading blanks, tabs, commas and semicolons are skipped, and
    // the token ends at the next one, so "DPST-9-1, DPST-9-2" reads as DPST-9-1.
    const std::size_t begin = all.find_first_not_of(" \t,;");
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t end = all.find_first_of(" \t,;", begin);
    std::string token = toUpperAscii(all.substr(begin, end == std::string::npos ? end : end - begin));
    char separator = '.';
    // "DPT-" is tested before the bare "DPT" so that its hyphen is not left in the token. A bare
    // "DPT", as in "DPT9.001", keeps '.' as the separator.
    if (token.rfind("DPST-", 0) == 0) {
        token.erase(0, 5);
        separator = '-';
    } else if (token.rfind("DPT-", 0) == 0) {
        token.erase(0, 4);
        separator = '-';
    } else if (token.rfind("DPT", 0) == 0) {
        token.erase(0, 3);
    }
    // "DPST-9-1" leaves "9-1" (main 9, sub 1), "9.001" gives main 9 and sub 1, and "DPT-9" gives
    // main 9 alone. More than two parts is refused.
    const auto parts = split(token, separator);
    if (parts.empty() || parts.size() > 2) {
        return std::nullopt;
    }
    const auto main = parseStrictInt(parts[0]);
    if (!main || *main < 0 || *main > 9999) {
        return std::nullopt;
    }
    Dpt dpt{static_cast<int>(*main), -1};
    // A wildcard subtype ("9.*", or "9.xxx", which is upper-cased to XXX) leaves sub at -1, just
    // like a missing one.
    if (parts.size() == 2 && parts[1] != "*" && parts[1] != "XXX") {
        const auto sub = parseStrictInt(parts[1]);
        if (!sub || *sub < 0 || *sub > 99999) {
            return std::nullopt;
        }
        dpt.sub = static_cast<int>(*sub);
    }
    return dpt;
}

std::optional<DptSize> dptSize(int main) {
    // Main types 1, 2 and 3 give a size in bits (1, 2 and 4). The other listed types give a size
    // in bytes, and any other main type gives nothing.
    switch (main) {
    case 1:
        return DptSize{1, true};
    case 2:
        return DptSize{2, true};
    case 3:
        return DptSize{4, true};
    case 4:
    case 5:
    case 6:
    case 17:
    case 18:
    case 20:
        return DptSize{1, false};
    case 7:
    case 8:
    case 9:
        return DptSize{2, false};
    case 10:
    case 11:
    case 232:
        return DptSize{3, false};
    case 12:
    case 13:
    case 14:
        return DptSize{4, false};
    case 16:
        return DptSize{14, false};
    case 19:
    case 29:
        return DptSize{8, false};
    default:
        return std::nullopt;
    }
}

std::string dptFormat(int /*main*/) {
    // The data array keeps a telegram's bytes in the order KNX sends them (most significant first),
    // which is the order the LoRaWAN rules copy into and out of payloads. Every conversion of the
    // list either reorders those bytes or changes how many of them the array holds, so none is the
    // one a user expects by default for any type; the table in docs/interop.md gives the reasons.
    return "None";
}

int dptBytes(const DptSize& size) {
    // Bit sizes round up to whole bytes: {4, true} takes (4 + 7) / 8 = 1 byte, while {14, false}
    // takes 14.
    return size.bits ? (size.length + 7) / 8 : size.length;
}

std::optional<int> groupAddressValue(std::string_view text) {
    // Every part must be a non-negative integer, and the number of parts picks the form.
    const auto parts = split(trim(text), '/');
    std::vector<long long> numbers;
    for (const auto& part : parts) {
        const auto n = parseStrictInt(trim(part));
        if (!n || *n < 0) {
            return std::nullopt;
        }
        numbers.push_back(*n);
    }
    long long value = -1;
    // "1/2/3" gives (1 << 11) | (2 << 8) | 3 = 2048 + 512 + 3 = 2563. Four parts, or a part beyond
    // its range, leave value at -1.
    if (numbers.size() == 3 && numbers[0] <= 31 && numbers[1] <= 7 && numbers[2] <= 255) {
        value = (numbers[0] << 11) | (numbers[1] << 8) | numbers[2];
    } else if (numbers.size() == 2 && numbers[0] <= 31 && numbers[1] <= 2047) {
        value = (numbers[0] << 11) | numbers[1];
    } else if (numbers.size() == 1 && numbers[0] <= 65535) {
        value = numbers[0];
    }
    // This check also drops 0, so "0/0/0", "0/0" and "0" are not addresses.
    if (value <= 0) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string groupAddressText(int value) {
    // Inverse of the three-level form: 2563 gives "1/2/3". Bits above 15 are masked away.
    return std::to_string((value >> 11) & 31) + '/' + std::to_string((value >> 8) & 7) + '/' +
           std::to_string(value & 255);
}

ImportResult<GroupAddressFile> readGroupAddressExport(std::string_view bytes) {
    std::size_t start = 0;
    // A UTF-8 byte-order mark is skipped before searching for the first non-blank byte.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        start = 3;
    }
    const std::size_t first = bytes.find_first_not_of(" \t\r\n", start);
    // UTF-16 text starts with its byte-order mark; its first character decides after decoding.
    const bool utf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
    bool xml = first != std::string_view::npos && bytes[first] == '<';
    // In UTF-16 the raw bytes say nothing about the first character. For "\xFF\xFE<\0" the first
    // non-blank byte is the mark itself. The text is therefore decoded first.
    if (utf16) {
        const std::string text = decodeTextBytes(bytes);
        const std::size_t f = text.find_first_not_of(" \t\r\n");
        xml = f != std::string::npos && text[f] == '<';
    }
    // Both readers get the original bytes, mark included, and decode them themselves.
    return xml ? readXml(bytes) : readCsv(bytes);
}

} // namespace fabricor
