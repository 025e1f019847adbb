/*
 * Imports and exports the LoRaWAN device list as ';'-separated text. readDeviceCsv decodes and
 * parses the file, finds the columns by header name, checks each row's hex keys and class flag,
 * and refuses a Device EUI that occurs twice. planDeviceImport matches the rows against the used
 * entries by EUI and works out updates and new entries without touching the list;
 * applyDeviceImport then writes the planned changes. deviceCsvText writes the same columns, so an
 * exported file reads back in. Every refusal is a string-table message with its line numbers
 * filled in.
 */
#include "interop/DeviceCsv.h"

#include "common/Text.h"
#include "interop/Delimited.h"
#include "lang/StringTable.h"

#include <array>
#include <map>

namespace fabricor {

namespace {

// String-table entries of the import's messages.
constexpr int kTextUnclosedQuote = 5723;
constexpr int kTextNoColumns = 5728;
constexpr int kTextBadDevEui = 5729;
constexpr int kTextBadJoinEui = 5730;
constexpr int kTextBadAppKey = 5731;
constexpr int kTextBadNwkSKey = 5732;
constexpr int kTextBadAppSKey = 5733;
constexpr int kTextBadDevAddr = 5734;
constexpr int kTextTooManyFields = 5735;
constexpr int kTextSecondEui = 5736;
constexpr int kTextNoEntries = 5737;
constexpr int kTextEndNode = 5738;
constexpr int kTextBadClass = 5747;
constexpr int kTextDeviceRow = 5708;

// The separator is fixed, not detected, for both reading and writing.
constexpr char kSeparator = ';';
// The LoRaWAN device name field holds 16 characters.
constexpr std::size_t kNameLength = 16;

enum Column {
    kDevEui,
    kJoinEui,
    kName,
    kDescription,
    kClassC,
    kAppKey,
    kDevAddr,
    kAppSKey,
    kNwkSKey,
    kColumns
};
// Entries follow the Column enum, so column k's header name is kColumnNames[k]; a file may list
// the columns in any order.
constexpr std::array<const char*, kColumns> kColumnNames = {
    "dev_eui", "join_eui", "name",      "description",    "supports_class_c",
    "app_key", "dev_addr", "app_s_key", "f_nwk_s_int_key"};

// Only upper-case digits pass, so callers upper-case first. The length must match exactly: a
// 15-digit EUI fails the 16-digit check.
bool isHex(const std::string& text, std::size_t digits) {
    if (text.size() != digits) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

ImportResult<std::vector<DeviceCsvRow>> readDeviceCsv(std::string_view bytes) {
    const std::string text = decodeTextBytes(bytes);
    const DelimitedText parsed = parseDelimited(text, kSeparator);
    if (parsed.unclosedQuoteLine != 0) {
        return Error{fillMessage(langText(kTextUnclosedQuote), {parsed.unclosedQuoteLine})};
    }
    // A file that is empty or holds only blank lines has no header.
    if (parsed.records.empty()) {
        return Error{langText(kTextNoColumns)};
    }
    std::array<int, kColumns> column{};
    column.fill(-1);
    const auto& header = parsed.records.front().fields;
    for (std::size_t i = 0; i < header.size(); ++i) {
        std::string name = toUpperAscii(trim(header[i]));
        for (char& c : name) {
            // Lower-casing the upper-cased name gives an ASCII lower-case form to compare with
            // kColumnNames.
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (name == "app_eui") {
            name = "join_eui";
        }
        for (int k = 0; k < kColumns; ++k) {
            // The first column with a given name wins; a repeated header is ignored.
            if (name == kColumnNames[static_cast<std::size_t>(k)] &&
                column[static_cast<std::size_t>(k)] < 0) {
                column[static_cast<std::size_t>(k)] = static_cast<int>(i);
            }
        }
    }
    // Only the two EUI columns are required; a missing optional column leaves its field unset in
    // every row.
    if (column[kDevEui] < 0 || column[kJoinEui] < 0) {
        return Error{langText(kTextNoColumns)};
    }

    std::vector<DeviceCsvRow> rows;
    for (std::size_t r = 1; r < parsed.records.size(); ++r) {
        const DelimitedRecord& record = parsed.records[r];
        const long long line = record.line;
        // A row with more fields than the header is refused, while a shorter row reads its missing
        // fields as empty.
        if (record.fields.size() > header.size()) {
            return Error{fillMessage(langText(kTextTooManyFields), {line})};
        }
        // The result is nullopt when the header lacks the column, and an empty string when the row
        // is too short for it.
        auto field = [&](Column k) -> std::optional<std::string> {
            const int c = column[static_cast<std::size_t>(k)];
            if (c < 0) {
                return std::nullopt;
            }
            return static_cast<std::size_t>(c) < record.fields.size()
                       ? record.fields[static_cast<std::size_t>(c)]
                       : std::string();
        };
        DeviceCsvRow row;
        row.line = record.line;
        std::optional<std::string> devEui;
        std::optional<std::string> joinEui;
        const struct {
            Column column;
            std::size_t digits;
            int text;
            bool required;
            std::optional<std::string>* out;
        } hexFields[] = {{kDevEui, 16, kTextBadDevEui, true, &devEui},
                         {kJoinEui, 16, kTextBadJoinEui, true, &joinEui},
                         {kAppKey, 32, kTextBadAppKey, false, &row.appKey},
                         {kNwkSKey, 32, kTextBadNwkSKey, false, &row.nwkSKey},
                         {kAppSKey, 32, kTextBadAppSKey, false, &row.appSKey},
                         {kDevAddr, 8, kTextBadDevAddr, false, &row.devAddr}};
        // Each hex value is trimmed and upper-cased before the check, so " 26011bda " becomes
        // "26011BDA" and passes as a DevAddr. An empty value passes only when the field is not
        // required, and an absent column stays nullopt.
        for (const auto& h : hexFields) {
            std::optional<std::string>& value = *h.out;
            value = field(h.column);
            if (!value) {
                continue;
            }
            *value = toUpperAscii(trim(*value));
            if (!(value->empty() && !h.required) && !isHex(*value, h.digits)) {
                return Error{fillMessage(langText(h.text), {line})};
            }
        }
        // Both EUIs hold values, because their columns were required above and an empty required
        // value was refused.
        row.devEui = *devEui;
        row.joinEui = *joinEui;
        if (auto name = field(kName)) {
            // The name is flattened to one line, then cut with utf8Left to kNameLength.
            row.name = utf8Left(oneLineText(*name), kNameLength);
        }
        if (auto description = field(kDescription)) {
            row.description = oneLineText(*description);
        }
        if (auto classC = field(kClassC)) {
            const std::string value = toUpperAscii(trim(*classC));
            // The words are matched in any case; an empty value leaves classC unset, so the device
            // keeps its class.
            if (value == "TRUE") {
                row.classC = true;
            } else if (value == "FALSE") {
                row.classC = false;
            } else if (!value.empty()) {
                return Error{fillMessage(langText(kTextBadClass), {line})};
            }
        }
        rows.push_back(std::move(row));
    }
    // One device a row: a Device EUI met twice refuses the file.
    std::map<std::string, int> firstLine;
    for (const auto& row : rows) {
        // emplace keeps the first line for an EUI, so the message names the later line and the
        // first one.
        const auto [it, inserted] = firstLine.emplace(row.devEui, row.line);
        if (!inserted) {
            return Error{fillMessage(langText(kTextSecondEui), {row.line, it->second})};
        }
    }
    return rows;
}

namespace {

bool filled(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// The device's fields from a row; fields without a column stay as they are.
void applyRow(TDeviceLoRa& device, const DeviceCsvRow& row, bool isNew) {
    // The EUIs are always written, other fields only when their column exists; a present but empty
    // column writes an empty value.
    device.DeviceEUI = row.devEui;
    device.JoinEUI = row.joinEui;
    if (row.name) {
        device.DeviceName = *row.name;
    }
    if (row.description) {
        device.Mnemonic = *row.description;
    }
    if (row.classC) {
        device.ClassLoRa = *row.classC ? "C" : "A";
    }
    if (row.appKey) {
        device.AppKey = *row.appKey;
    }
    if (row.devAddr) {
        device.DevAdd = *row.devAddr;
    }
    if (row.appSKey) {
        device.AppSessKey = *row.appSKey;
    }
    if (row.nwkSKey) {
        device.NetSessKey = *row.nwkSKey;
    }
    // The activation follows the keys: an application key alone makes an over-the-air device, the
    // session keys alone one activated by personalization; with both (an over-the-air device moved
    // with its session) a listed device keeps its method and a new one joins over the air.
    const bool root = filled(row.appKey);
    const bool session = filled(row.appSKey) || filled(row.nwkSKey);
    // With both key kinds, or neither, a listed device keeps its method unless that method is
    // blank.
    if (root && !session) {
        device.ActMethod = std::string(kActMethodOtaa);
    } else if (session && !root) {
        device.ActMethod = std::string(kActMethodAbp);
    } else if (isNew || trim(device.ActMethod).empty()) {
        device.ActMethod = std::string(kActMethodOtaa);
    }
    if (isNew) {
        // The gateway's checks want a device address and a diagnostic time-out on every device; an
        // over-the-air device gets its address when it joins.
        if (trim(device.DevAdd).empty()) {
            device.DevAdd = "00000000";
        }
        device.DiagTimeOut = "0";
    }
}

} // namespace

DeviceImportPlan planDeviceImport(const DeviceList& devices, const std::vector<DeviceCsvRow>& rows,
                                  bool modeMaster) {
    DeviceImportPlan plan;
    // A refusal here comes with no items and no changes.
    if (!modeMaster) {
        plan.refusal = langText(kTextEndNode);
        return plan;
    }
    std::map<std::string, int> entryOf; // Device EUI (trimmed, upper case) -> entry
    int lastUsed = -1;
    // New devices go after the highest used entry, not into gaps: with entries 0 and 5 used, the
    // first new one takes entry 6.
    for (int i = 0; i < DeviceList::size(); ++i) {
        if (devices[i].isUsed()) {
            lastUsed = i;
            // The keys use the same trim and upper case as the row's EUI, and with duplicate EUIs
            // in the list the first entry wins.
            entryOf.emplace(toUpperAscii(trim(devices[i].DeviceEUI)), i);
        }
    }
    int nextNew = lastUsed + 1;
    int newDevices = 0;
    for (const auto& row : rows) {
        ImportItem item;
        item.line = row.line;
        item.key = row.devEui;
        item.name = row.name.value_or("");
        if (const auto it = entryOf.find(row.devEui); it != entryOf.end()) {
            // The copy is changed and compared, so only devices that really differ enter the
            // changes.
            TDeviceLoRa device = devices[it->second];
            applyRow(device, row, false);
            if (device == devices[it->second]) {
                item.action = ImportAction::Unchanged;
            } else {
                item.action = ImportAction::Update;
                plan.changes.emplace_back(it->second, std::move(device));
            }
            // Entry numbers are shown counting from 1.
            item.details = fillMessage(langText(kTextDeviceRow), {it->second + 1});
            if (item.name.empty()) {
                item.name = devices[it->second].DeviceName;
            }
        } else {
            item.action = ImportAction::Add;
            ++newDevices;
            // A new device past the end of the list still counts toward newDevices but gets no
            // change; the check below refuses the plan.
            if (nextNew < DeviceList::size()) {
                TDeviceLoRa device;
                applyRow(device, row, true);
                item.details = fillMessage(langText(kTextDeviceRow), {nextNew + 1});
                plan.changes.emplace_back(nextNew++, std::move(device));
            }
        }
        plan.items.push_back(std::move(item));
    }
    // With a list of 10 and entry 7 the last used, room is 2, so three new rows refuse the plan.
    // The changes are cleared, but the items stay for display.
    const int room = DeviceList::size() - (lastUsed + 1);
    if (newDevices > room) {
        plan.refusal = fillMessage(langText(kTextNoEntries), {room, newDevices});
        plan.changes.clear();
    }
    return plan;
}

void applyDeviceImport(DeviceList& devices, const DeviceImportPlan& plan) {
    for (const auto& [index, device] : plan.changes) {
        // at() throws on an index outside the list.
        devices.at(index) = device;
    }
}

int usedDeviceCount(const DeviceList& devices) {
    int count = 0;
    for (const auto& device : devices) {
        count += device.isUsed() ? 1 : 0;
    }
    return count;
}

std::string deviceCsvText(const DeviceList& devices) {
    std::string out;
    for (int k = 0; k < kColumns; ++k) {
        // The header and every row end in CR LF, with the columns in enum order.
        out += (k == 0 ? "" : ";");
        out += kColumnNames[static_cast<std::size_t>(k)];
    }
    out += "\r\n";
    for (const auto& d : devices) {
        if (!d.isUsed()) {
            continue;
        }
        // Class "C" is written as true, an empty class as an empty field, and any other class as
        // false.
        const std::string cls = trim(d.ClassLoRa);
        const std::array<std::string, kColumns> values = {toUpperAscii(trim(d.DeviceEUI)),
                                                          toUpperAscii(trim(d.JoinEUI)),
                                                          d.DeviceName,
                                                          d.Mnemonic,
                                                          cls == "C" ? "true" : (cls.empty() ? "" : "false"),
                                                          toUpperAscii(trim(d.AppKey)),
                                                          toUpperAscii(trim(d.DevAdd)),
                                                          toUpperAscii(trim(d.AppSessKey)),
                                                          toUpperAscii(trim(d.NetSessKey))};
        for (int k = 0; k < kColumns; ++k) {
            out += (k == 0 ? "" : ";");
            // Names and descriptions holding ';', quotes or line breaks are quoted, so the file
            // reads back unchanged.
            out += delimitedField(values[static_cast<std::size_t>(k)], kSeparator);
        }
        out += "\r\n";
    }
    return out;
}

} // namespace fabricor
