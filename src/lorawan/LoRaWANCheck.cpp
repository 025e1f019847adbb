/*
 * Validates the LoRaWAN device list field by field and turns the first failed check into a located
 * window message. findFailure walks the devices in list order: for each one, the identity fields
 * (gateway mode only), then its enabled uplink rules, then its enabled downlink rules. Each check
 * returns a LoRaFinding (a string-table text and its numbers) or nothing, and the first finding
 * stops the walk. failureOf fills the message's "%d" numbers and looks the text up in a fixed
 * table to find the grid and column it concerns.
 */
#include "lorawan/LoRaWANCheck.h"

#include "common/Text.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"

#include <limits>

namespace fabricor {

namespace {

// A failed check: the string-table entry of its message and the numbers for its "%d".
struct LoRaFinding {
    // String-table index of the message; failureOf also uses it as the key that locates the
    // failing cell.
    int index = 0;
    // Fill-in numbers in message order: the device row, then the rule row for a rule, then any
    // limit or length.
    std::vector<long long> args{};
};
using Failure = std::optional<LoRaFinding>;

// An integer as the checks read it: a text that is not a strict integer counts as -1.
long long number(const std::string& text) {
    // Turning a non-integer into -1 lets every range check reject it without a separate test,
    // because each lower bound used here is 0 or 1.
    return parseStrictInt(text).value_or(-1);
}

bool inRange(const std::string& text, long long low, long long high) {
    // Inclusive at both ends: with 0..65535, "0" and "65535" pass and "65536" fails.
    const long long value = number(text);
    return value >= low && value <= high;
}

// A hex field: 0 passes; otherwise the text for a wrong length or for a wrong character.
Failure hexField(std::string_view text, long long count, int lengthText, int charText, long long device) {
    // The device number is the only fill-in, so both texts of a field must name just the device.
    switch (CheckStringHex(text, count)) {
    case 1:
        return LoRaFinding{lengthText, {device}};
    case 2:
        return LoRaFinding{charText, {device}};
    default:
        return std::nullopt;
    }
}

Failure checkIdentity(const TDeviceLoRa& d, long long n) {
    // Fields are checked in the order of their device-table columns (2, 3, 5, 6, 7, 8, 9, 11), so
    // the reported cell is the leftmost failing one in the row.
    if (auto f = hexField(d.DeviceEUI, 16, 5485, 5486, n)) {
        return f;
    }
    if (auto f = hexField(d.JoinEUI, 16, 5487, 5488, n)) {
        return f;
    }
    // An empty method is reported before any key, since the method decides which keys are
    // required.
    if (trim(d.ActMethod).empty()) {
        return LoRaFinding{5489, {n}};
    }
    // ABP needs both session keys and ignores AppKey; any other non-empty method needs only
    // AppKey.
    if (d.ActMethod == kActMethodAbp) {
        if (auto f = hexField(d.NetSessKey, 32, 5490, 5491, n)) {
            return f;
        }
        if (auto f = hexField(d.AppSessKey, 32, 5492, 5493, n)) {
            return f;
        }
    } else if (auto f = hexField(d.AppKey, 32, 5494, 5495, n)) {
        return f;
    }
    if (auto f = hexField(d.DevAdd, 8, 5496, 5514, n)) {
        return f;
    }
    // A non-integer timeout reads as -1 and fails here.
    if (!inRange(d.DiagTimeOut, 0, kLoRaMaxDiagTimeOut)) {
        return LoRaFinding{5497, {n}};
    }
    return std::nullopt;
}

// Start byte, number of bytes, position and their sum, shared by both directions; `base` is the text
// of the start-byte message (the next three follow it).
Failure checkPlacement(const TRuleLoRa& r, long long n, long long k, int base) {
    if (!inRange(r.StartBit, 0, kLoRaMaxStartByte)) {
        return LoRaFinding{base, {n, k}};
    }
    // At least one byte, and never more than the whole data array.
    if (!inRange(r.NumBits, 1, kLoRaDataArraySize)) {
        return LoRaFinding{base + 1, {n, k, kLoRaDataArraySize}};
    }
    return std::nullopt;
}

Failure checkPosition(const TRuleLoRa& r, long long n, long long k, int positionText, int sumText) {
    // Both callers run this only after checkPlacement passed, so NumBits is already a valid count.
    if (!inRange(r.PosBit, 0, kLoRaDataArraySize - 1)) {
        return LoRaFinding{positionText, {n, k, kLoRaDataArraySize - 1}};
    }
    // Both values are range-checked by now, so the sum cannot overflow; e.g. PosBit 1500 with
    // NumBits 40 gives 1540 > 1536 and fails.
    if (number(r.PosBit) + number(r.NumBits) > kLoRaDataArraySize) {
        return LoRaFinding{sumText, {n, k, kLoRaDataArraySize}};
    }
    return std::nullopt;
}

Failure checkUplink(const TRuleLoRa& r, long long n, long long k) {
    if (!inRange(r.Port, 0, kLoRaMaxPort)) {
        return LoRaFinding{5498, {n, k}};
    }
    // An empty StartTest skips the whole payload test: LenTest and ValueTest are not looked at.
    if (!trim(r.StartTest).empty()) {
        if (number(r.StartTest) < 0) {
            return LoRaFinding{5499, {n, k}};
        }
        const long long length = number(r.LenTest);
        if (length < 0) {
            return LoRaFinding{5500, {n, k}};
        }
        if (r.HexTest) {
            // LenTest counts bytes, and a hex value needs two digits per byte: LenTest 3 requires
            // exactly 6 hex digits. The guard keeps the doubling from overflowing.
            const long long digits = length > std::numeric_limits<long long>::max() / 2
                                         ? std::numeric_limits<long long>::max()
                                         : 2 * length;
            switch (CheckStringHex(r.ValueTest, digits)) {
            case 1:
                return LoRaFinding{5501, {n, k, length, digits}};
            case 2:
                return LoRaFinding{5502, {n, k}};
            default:
                break;
            }
        } else if (static_cast<long long>(utf8Length(r.ValueTest)) != length) {
            return LoRaFinding{5503, {n, k, length}};
        }
    }
    if (auto f = checkPlacement(r, n, k, 5504)) {
        return f;
    }
    return checkPosition(r, n, k, 5506, 5507);
}

Failure checkDownlink(const TRuleLoRa& r, long long n, long long k) {
    if (!inRange(r.Port, 0, kLoRaMaxPort)) {
        return LoRaFinding{5508, {n, k}};
    }
    if (auto f = checkPlacement(r, n, k, 5509)) {
        return f;
    }
    // Time is checked only while the timer trigger is on; with OnTimer off any text passes.
    if (r.OnTimer && !inRange(r.Time, 0, kLoRaMaxTimer)) {
        return LoRaFinding{5511, {n, k}};
    }
    return checkPosition(r, n, k, 5512, 5513);
}

template <class CheckRule>
Failure checkRules(const std::vector<TRuleLoRa>& rules, long long n, CheckRule check) {
    // Skipped rules still count, so k is the rule's table row.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const TRuleLoRa& rule = rules[i];
        if (!rule.Enable || !rule.isUsed()) {
            continue;
        }
        if (auto f = check(rule, n, static_cast<long long>(i) + 1)) {
            return f;
        }
    }
    return std::nullopt;
}

} // namespace

// Trimming and upper-casing come first, so " ab12 " passes as AB12. A wrong length wins over a bad
// character: "XYZ" against a count of 2 returns 1.
int CheckStringHex(std::string_view text, long long count) {
    const std::string value = toUpperAscii(trim(text));
    if (static_cast<long long>(utf8Length(value)) != count) {
        return 1;
    }
    for (char c : value) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return 2;
        }
    }
    return 0;
}

namespace {

Failure findFailure(const DeviceList& devices, bool modeMaster) {
    // End-node mode walks only entry 1.
    const int count = modeMaster ? DeviceList::size() : 1;
    for (int i = 0; i < count; ++i) {
        const TDeviceLoRa& device = devices[i];
        // Only isUsed decides skipping; a used but disabled device is still checked.
        if (!device.isUsed()) {
            continue;
        }
        const long long n = i + 1;
        if (modeMaster) {
            if (auto f = checkIdentity(device, n)) {
                return f;
            }
        }
        if (auto f = checkRules(device.UpLinkRules, n, checkUplink)) {
            return f;
        }
        if (auto f = checkRules(device.DownLinkRules, n, checkDownlink)) {
            return f;
        }
    }
    return std::nullopt;
}

// The failure as the window shows it: its text and the cell it is about.
CheckFailure failureOf(const LoRaFinding& message) {
    struct Place {
        int text;
        LoRaTable table;
        int column;
    };
    using T = LoRaTable;
    // Every text the checks above can return has exactly one entry here, giving its grid and
    // 1-based column; a new message needs a new row.
    static constexpr Place kPlaces[] = {
        {5485, T::Devices, 2},  {5486, T::Devices, 2},  {5487, T::Devices, 3},  {5488, T::Devices, 3},
        {5489, T::Devices, 5},  {5490, T::Devices, 6},  {5491, T::Devices, 6},  {5492, T::Devices, 7},
        {5493, T::Devices, 7},  {5494, T::Devices, 8},  {5495, T::Devices, 8},  {5496, T::Devices, 9},
        {5514, T::Devices, 9},  {5497, T::Devices, 11}, {5498, T::Uplink, 2},   {5499, T::Uplink, 3},
        {5500, T::Uplink, 4},   {5501, T::Uplink, 6},   {5502, T::Uplink, 6},   {5503, T::Uplink, 6},
        {5504, T::Uplink, 7},   {5505, T::Uplink, 8},   {5506, T::Uplink, 9},   {5507, T::Uplink, 9},
        {5508, T::Downlink, 2}, {5509, T::Downlink, 3}, {5510, T::Downlink, 4}, {5511, T::Downlink, 8},
        {5512, T::Downlink, 9}, {5513, T::Downlink, 9},
    };
    const auto arg = [&message](std::size_t i) {
        // A missing number reads as 1.
        return i < message.args.size() ? static_cast<int>(message.args[i]) : 1;
    };
    CheckFailure failure{kLoRaWANDocumentName, kLoRaDeviceTableName, arg(0), -1,
                         fillMessage(langText(message.index), message.args)};
    for (const Place& p : kPlaces) {
        if (p.text == message.index) {
            failure.column = p.column;
            // For a rule, the device number becomes the owner and the second number the rule's
            // row, because a rule table shows one device's rules at a time.
            if (p.table != T::Devices) {
                failure.table = p.table == T::Uplink ? kLoRaUplinkTableName : kLoRaDownlinkTableName;
                failure.owner = arg(0);
                failure.row = arg(1);
            }
        }
    }
    return failure;
}

} // namespace

std::optional<CheckFailure> checkLoRaWANDevices(const DeviceList& devices, bool modeMaster) {
    if (const Failure found = findFailure(devices, modeMaster)) {
        return failureOf(*found);
    }
    return std::nullopt;
}

LoRaTable loraCheckTable(const CheckFailure& failure) {
    // Reverses the table-name choice of failureOf; any other name means the device table.
    if (failure.table == kLoRaUplinkTableName) {
        return LoRaTable::Uplink;
    }
    return failure.table == kLoRaDownlinkTableName ? LoRaTable::Downlink : LoRaTable::Devices;
}

} // namespace fabricor
