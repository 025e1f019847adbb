/*
 * Turns the entries of a group address file into a plan of KNX table rows without touching the
 * table. planKnxImport first counts which data-array bytes the used KNX rules and the LoRaWAN
 * rules occupy. It then sorts each file entry into skip, unchanged, update or add, and finally
 * picks table rows for new rules and byte positions for new or resized ones. The ByteUsers counts
 * are the state shared by every step: rules give bytes back and take them as they are resized and
 * placed. A plan that runs out of rows or bytes returns with a refusal and an empty change list;
 * applyKnxImport writes an accepted plan into the rows afterwards.
 */
#include "interop/KnxImport.h"

#include "common/Helpers.h"
#include "common/Text.h"
#include "common/XmlDoc.h"
#include "lang/StringTable.h"

#include <algorithm>
#include <map>
#include <optional>

namespace fabricor {

namespace {

constexpr int kTextNoDpt = 5719;
constexpr int kTextUnknownSize = 5720;
constexpr int kTextSecondTime = 5721;
constexpr int kTextBadAddress = 5722;
constexpr int kTextNoRows = 5726;
constexpr int kTextNoBytes = 5727;
constexpr int kTextPositionBits = 5739;
constexpr int kTextPositionBytes = 5740;
constexpr int kTextSecure = 6100;
constexpr int kTextTypeLinked = 6101;
constexpr int kTextSizeLinked = 6102;
constexpr int kTextTypesDiffer = 6103;
constexpr int kTextSecureTaken = 6104;
constexpr int kTextSecureWarning = 6105;

// The stretch of the data array a rule occupies, when its texts say.
struct Extent {
    int position = 0;
    int bytes = 0;
};

// Yields nothing when the position or length does not parse, the position is negative or past the
// array, or the length is below 1. In bit mode the length counts bits and the start bit is added
// before rounding up to whole bytes: 12 bits from start bit 5 give (12 + 5 + 7) / 8 = 3 bytes. In
// byte mode the length is the byte count. The result is clipped so it never runs past the array's
// end.
std::optional<Extent> ruleExtent(const KnxRow& row) {
    const auto position = parseStrictInt(trim(row[kKnxPosition]));
    const auto length = parseStrictInt(trim(row[kKnxLength]));
    if (!position || !length || *position < 0 || *length < 1 || *position >= kKnxDataBytes) {
        return std::nullopt;
    }
    const std::string bitMode = toUpperAscii(trim(row[kKnxBitMode]));
    // A length beyond the whole array is cut before any arithmetic, so no file value overflows.
    const long long cut = std::min<long long>(*length, 8LL * kKnxDataBytes);
    long long bytes = cut;
    // Any text other than "NO" counts as bit mode, empty text included; a start bit that is not a
    // number in 0..7 adds nothing.
    if (bitMode != "NO") {
        const auto start = parseStrictInt(bitMode);
        bytes = (cut + (start && *start >= 0 && *start <= 7 ? *start : 0) + 7) / 8;
    }
    return Extent{static_cast<int>(*position),
                  static_cast<int>(std::min<long long>(bytes, kKnxDataBytes - *position))};
}

// How many rules use each byte of the data array: a rule that moves gives its bytes back without
// freeing a byte another rule still uses.
using ByteUsers = std::vector<int>;

// Adds or removes one user on each byte of the extent and also stops at the array's end.
void mark(ByteUsers& used, const Extent& extent, bool take) {
    for (int b = extent.position; b < extent.position + extent.bytes && b < kKnxDataBytes; ++b) {
        used[static_cast<std::size_t>(b)] += take ? 1 : -1;
    }
}

// A stretch that leaves the array is never free, and a byte counts as free only at zero users, so
// a LoRaWAN byte or a byte of any other rule blocks it.
bool isFree(const ByteUsers& used, int position, int bytes) {
    if (position < 0 || position + bytes > kKnxDataBytes) {
        return false;
    }
    for (int b = position; b < position + bytes; ++b) {
        if (used[static_cast<std::size_t>(b)] != 0) {
            return false;
        }
    }
    return true;
}

// First position from which `bytes` bytes are free.
std::optional<int> firstFit(const ByteUsers& used, int bytes) {
    // Counts the run of consecutive free bytes and restarts it at each used byte. With used =
    // 1,0,0,1,0,0,0 and bytes = 3, the run reaches 3 at b = 6, giving position 4.
    int run = 0;
    for (int b = 0; b < kKnxDataBytes; ++b) {
        run = used[static_cast<std::size_t>(b)] != 0 ? 0 : run + 1;
        if (run == bytes) {
            return b - bytes + 1;
        }
    }
    return std::nullopt;
}

// A bit size starts at bit 0; "No" matches the "NO" that ruleExtent and sameSize compare after
// upper-casing.
void setSize(KnxRow& row, const DptSize& size) {
    row[kKnxBitMode] = size.bits ? "0" : "No";
    row[kKnxLength] = std::to_string(size.length);
}

// The start bit a user chose for a bit-mode rule (to pack several into one byte) is kept.
bool sameSize(const KnxRow& row, const DptSize& size) {
    // Compares only the mode and the length, so a bit-mode row that starts at bit 3 with the same
    // length counts as the same size and stays where it is.
    const bool bits = toUpperAscii(trim(row[kKnxBitMode])) != "NO";
    return bits == size.bits &&
           parseStrictInt(trim(row[kKnxLength])) == std::optional<long long>(size.length);
}

// Chooses the bit or byte wording and fills in the position and the length.
std::string placementText(int position, const DptSize& size) {
    return fillMessage(langText(size.bits ? kTextPositionBits : kTextPositionBytes), {position, size.length});
}

// One rule still to be written: it carries the finished row content until a row and bytes are
// chosen. `item` points back to the plan item so its details can be rewritten once the final
// position is known.
struct Pending {
    std::size_t item = 0; // index into the plan's items
    int row = 0;          // table row, from 1 (0: a new row)
    KnxRow content;       // the row as it will be
    DptSize size;
    bool needsPlace = false; // position still to be chosen
};

} // namespace

// Falls back to the default when the file does not load, or when the text is empty, has no dot, or
// Check_KNX_Address returns non-zero.
std::string gatewayKnxAddress(const std::filesystem::path& parGenPath) {
    pugi::xml_document doc;
    if (loadXmlFile(parGenPath, doc).state != LoadState::Loaded) {
        return kDefaultGatewayKnxAddress;
    }
    const std::string text = trim(firstNode(doc).child("KNX_ID_DEV").text().as_string());
    if (text.empty() || text.find('.') == std::string::npos || Check_KNX_Address(text, false, false) != 0) {
        return kDefaultGatewayKnxAddress;
    }
    return text;
}

// Skips unused devices and unused or unreadable rules. Each remaining rule marks `count` entries
// starting at `position`, clipped to the array: position 10 with count 4 marks 10 to 13. The count
// is cut to the array size first, so the sum cannot overflow.
std::vector<bool> loraUsedBytes(const DeviceList& devices) {
    std::vector<bool> used(kKnxDataBytes, false);
    for (const TDeviceLoRa& device : devices) {
        if (!device.isUsed()) {
            continue;
        }
        for (const auto* rules : {&device.UpLinkRules, &device.DownLinkRules}) {
            for (const TRuleLoRa& rule : *rules) {
                const auto position = parseStrictInt(trim(rule.PosBit));
                const auto count = parseStrictInt(trim(rule.NumBits));
                if (!rule.isUsed() || !position || !count || *position < 0 || *count < 1 ||
                    *position >= kKnxDataBytes) {
                    continue;
                }
                const long long end = std::min<long long>(
                    *position + std::min<long long>(*count, kKnxDataBytes), kKnxDataBytes);
                for (long long b = *position; b < end; ++b) {
                    used[static_cast<std::size_t>(b)] = true;
                }
            }
        }
    }
    return used;
}

KnxImportPlan planKnxImport(std::span<const KnxRow> allRows, const GroupAddressFile& file,
                            const std::vector<bool>& loraBytes, const std::string& sourceAddress,
                            const KnxImportOptions& options) {
    // Rows beyond kKnxMaxRows are neither read nor counted, even when the table holds more.
    const std::span<const KnxRow> rows = allRows.first(std::min<std::size_t>(allRows.size(), kKnxMaxRows));
    KnxImportPlan plan;

    // Bytes taken: every used KNX rule and every LoRaWAN rule.
    ByteUsers used(kKnxDataBytes, 0);
    // Each LoRaWAN byte counts as one user. A map shorter than the array leaves the rest free, so
    // an empty map means no LoRaWAN byte is taken.
    for (std::size_t b = 0; b < loraBytes.size() && b < used.size(); ++b) {
        used[b] = loraBytes[b] ? 1 : 0;
    }
    std::map<int, int> rowOfAddress; // group address value -> first table row holding it
    int lastUsedRow = 0;
    // One pass over the used rows finds the last used row, takes their bytes and indexes their
    // destinations. emplace keeps the first row when two rows write the same address.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!isUsedKnxRow(rows[i])) {
            continue;
        }
        const int row = static_cast<int>(i) + 1;
        lastUsedRow = row;
        if (const auto extent = ruleExtent(rows[i])) {
            mark(used, *extent, true);
        }
        const std::string destination = trim(rows[i][kKnxDestination]);
        if (Is_KNX_Group_Address(destination)) {
            if (const auto value = groupAddressValue(destination)) {
                rowOfAddress.emplace(*value, row);
            }
        }
    }

    // The duplicate check runs before the secure and type checks, so an entry that is later
    // skipped still makes every repeat of its address a Skip naming its line.
    std::map<int, int> lineOfAddress; // addresses met in the file so far -> their line
    std::vector<Pending> pending;
    // Indexed by item position: it is written while the item is built, before push_back, so
    // plan.items.size() is the current item's index.
    std::vector<std::string> notes(file.entries.size()); // said after the placement of an item
    int secureTaken = 0;
    int newRules = 0;
    pending.reserve(std::min<std::size_t>(file.entries.size(), 2 * kKnxMaxRows));
    plan.items.reserve(file.entries.size());
    for (const GroupAddressEntry& entry : file.entries) {
        ImportItem item;
        item.line = entry.line;
        item.key = entry.address;
        item.name = entry.name;
        const auto value = groupAddressValue(entry.address);
        if (!value) {
            item.action = ImportAction::Skip;
            item.details = langText(kTextBadAddress) + " " + entry.address;
            plan.items.push_back(std::move(item));
            continue;
        }
        // The key is rewritten in the file's address style only after the address has parsed; a
        // bad address keeps its raw text.
        item.key = groupAddressText(*value, file.style);
        if (const auto seen = lineOfAddress.find(*value); seen != lineOfAddress.end()) {
            item.action = ImportAction::Skip;
            item.details = fillMessage(langText(kTextSecondTime), {seen->second});
            plan.items.push_back(std::move(item));
            continue;
        }
        lineOfAddress.emplace(*value, entry.line);
        if (entry.secure && !options.includeSecure) {
            item.action = ImportAction::Skip;
            item.details = langText(kTextSecure);
            plan.items.push_back(std::move(item));
            continue;
        }
        // A datapoint type gives the size through its main type. Without one, a size from linked
        // objects stands in and a note says so. A type taken from linked objects is also noted.
        const std::optional<Dpt> dpt = parseDpt(entry.dpt);
        std::optional<DptSize> size = dpt ? dptSize(dpt->main) : std::nullopt;
        std::string& note = notes[plan.items.size()];
        if (!dpt && entry.objectSize) {
            size = entry.objectSize;
            note = langText(kTextSizeLinked) + " " + entry.objectSizeText;
        } else if (dpt && entry.typeSource == TypeSource::LinkedObjects) {
            note = langText(kTextTypeLinked) + " " + entry.dpt;
        }
        // When there is no size, the reason is chosen from the type text: a type whose size is
        // unknown, linked objects that disagree, or no type at all.
        if (!size) {
            item.action = ImportAction::Skip;
            if (!trim(entry.dpt).empty()) {
                item.details = langText(kTextUnknownSize) + " " + entry.dpt;
                if (!note.empty()) {
                    item.details += "; " + note;
                }
            } else {
                item.details = langText(entry.linkedTypesDiffer ? kTextTypesDiffer : kTextNoDpt);
            }
            plan.items.push_back(std::move(item));
            continue;
        }
        // Secure entries reach this point only when includeSecure is set; they are counted for a
        // single warning for the whole plan.
        if (entry.secure) {
            ++secureTaken;
            note += (note.empty() ? "" : "; ") + langText(kTextSecureTaken);
        }
        Pending p;
        p.item = plan.items.size();
        p.size = *size;
        // The address already has a row. With the same size and mnemonic it is Unchanged and
        // reports its current position, or 0 when that row's extent is unreadable. A rename alone
        // updates the mnemonic and keeps the bytes.
        if (const auto existing = rowOfAddress.find(*value); existing != rowOfAddress.end()) {
            p.row = existing->second;
            p.content = rows[static_cast<std::size_t>(p.row - 1)];
            const bool resized = !sameSize(p.content, *size);
            const bool renamed = p.content[kKnxMnemonic] != entry.name;
            if (!resized && !renamed) {
                item.action = ImportAction::Unchanged;
                item.details =
                    placementText(ruleExtent(p.content) ? ruleExtent(p.content)->position : 0, *size);
                if (!note.empty()) {
                    item.details += "; " + note;
                }
                plan.items.push_back(std::move(item));
                continue;
            }
            item.action = ImportAction::Update;
            p.content[kKnxMnemonic] = entry.name;
            // The old bytes are given back before the new size is set, so the first placement pass
            // can keep the rule over its own former bytes.
            if (resized) {
                const auto old = ruleExtent(p.content);
                if (old) {
                    mark(used, *old, false);
                }
                setSize(p.content, *size);
                p.needsPlace = true;
            }
        } else {
            item.action = ImportAction::Add;
            // Counted even past the limit, so the refusal reports how many rules the file wanted;
            // such items never reach `pending`.
            if (++newRules > kKnxMaxRows) {
                // More than the table can ever hold: the plan is refused below, so the rule itself is
                // not built.
                plan.items.push_back(std::move(item));
                continue;
            }
            // A new rule writes the group address on change, in the three-level form, from the
            // gateway's source address.
            KnxRow& r = p.content;
            r[kKnxEnable] = "Y";
            r[kKnxSource] = sourceAddress;
            r[kKnxDestination] = groupAddressText(*value);
            r[kKnxApci] = "Write";
            r[kKnxPriority] = "Low";
            // -1 is passed when the size came from linked objects and there is no type.
            r[kKnxFormat] = dptFormat(dpt ? dpt->main : -1);
            r[kKnxFactor] = "";
            r[kKnxExtended] = "N";
            r[kKnxReTest] = "N";
            r[kKnxOnCommand] = "N";
            r[kKnxOnChange] = "Y";
            r[kKnxOnTimer] = "N";
            r[kKnxPollTime] = "";
            r[kKnxTimeOut] = "0";
            r[kKnxMnemonic] = entry.name;
            setSize(r, *size);
            p.needsPlace = true;
        }
        plan.items.push_back(std::move(item));
        pending.push_back(std::move(p));
    }

    // Rows: new rules take the unused rows after the last used one, then the gaps before it.
    if (secureTaken > 0) {
        plan.warnings.push_back(fillMessage(langText(kTextSecureWarning), {secureTaken}));
    }

    // New rules take the rows after the last used one first, then the gaps. With lastUsedRow = 5
    // and row 2 unused, the order is 6 up to kKnxMaxRows, then 2.
    std::vector<int> freeRows;
    for (int row = lastUsedRow + 1; row <= kKnxMaxRows; ++row) {
        freeRows.push_back(row);
    }
    for (int row = 1; row < lastUsedRow; ++row) {
        if (static_cast<std::size_t>(row) <= rows.size() &&
            !isUsedKnxRow(rows[static_cast<std::size_t>(row - 1)])) {
            freeRows.push_back(row);
        }
    }
    // Returns before any change is recorded, so a refused plan carries items and a refusal but no
    // changes.
    if (newRules > static_cast<int>(freeRows.size())) {
        plan.refusal =
            fillMessage(langText(kTextNoRows), {static_cast<long long>(freeRows.size()), newRules});
        return plan;
    }

    // Bytes: a resized rule stays where it is when its new size fits there; the rest take the first
    // free stretch, in file order.
    int toPlace = 0;
    int placed = 0;
    // First pass, existing rows only: a resized rule keeps its old position when the new byte
    // count fits there. This pass runs before new rules are placed, so they cannot take those
    // bytes first.
    for (Pending& p : pending) {
        if (!p.needsPlace || p.row == 0) {
            continue;
        }
        const auto old = parseStrictInt(trim(p.content[kKnxPosition]));
        if (old && isFree(used, static_cast<int>(*old), dptBytes(p.size))) {
            mark(used, Extent{static_cast<int>(*old), dptBytes(p.size)}, true);
            p.needsPlace = false;
        }
    }
    // Second pass, in file order: new rules, and resized rules that no longer fit, take the first
    // free stretch large enough for them.
    for (Pending& p : pending) {
        if (!p.needsPlace) {
            continue;
        }
        ++toPlace;
        const int bytes = dptBytes(p.size);
        if (const auto position = firstFit(used, bytes)) {
            mark(used, Extent{*position, bytes}, true);
            p.content[kKnxPosition] = std::to_string(*position);
            p.needsPlace = false;
            ++placed;
        }
    }
    // All placements or none: the bytes marked so far are dropped with the plan.
    if (placed < toPlace) {
        plan.refusal = fillMessage(langText(kTextNoBytes), {placed, toPlace});
        return plan;
    }

    // The row check above guarantees that freeRows holds a row for each new rule, so nextFree
    // stays in range.
    std::size_t nextFree = 0;
    for (Pending& p : pending) {
        if (p.row == 0) {
            p.row = freeRows[nextFree++];
        }
        // Details are written here for each added or updated rule, renamed-only ones included,
        // with the final position followed by any notes.
        const int position = static_cast<int>(parseStrictInt(trim(p.content[kKnxPosition])).value_or(0));
        plan.items[p.item].details = placementText(position, p.size);
        if (!notes[p.item].empty()) {
            plan.items[p.item].details += "; " + notes[p.item];
        }
        plan.changes.emplace_back(p.row, std::move(p.content));
    }
    return plan;
}

// Rows past the end are default-constructed so that a row number from the plan can be written; row
// numbers start at 1.
void applyKnxImport(std::vector<KnxRow>& rows, const KnxImportPlan& plan) {
    for (const auto& [row, content] : plan.changes) {
        if (rows.size() < static_cast<std::size_t>(row)) {
            rows.resize(static_cast<std::size_t>(row));
        }
        rows[static_cast<std::size_t>(row - 1)] = content;
    }
}

} // namespace fabricor
