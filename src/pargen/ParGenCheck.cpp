/*
 * Decides whether the communication parameters may be written. parGenLayout derives from the
 * record which rows apply. firstParGenFailure walks the rules in a fixed order and stops at the
 * first that fails. checkParGen turns that finding into a CheckFailure whose text is the
 * string-table message filled with its numbers. checkParGenDocument runs the same path on a
 * project's document as read from disk, after bringing it to the form the window holds.
 */
#include "pargen/ParGenCheck.h"

#include "common/Helpers.h"
#include "common/Text.h"
#include "lang/StringTable.h"
#include "pargen/ParGenDocument.h"

namespace fabricor {

namespace {

using F = ParGenField;

// Upper bound of the diagnostic position. It is used in that row's range check and is also the
// number put into that check's message.
constexpr long long kMaxDiagnosticPosition = 1536;

// A failed check: the string-table entry of its message and the numbers for its "%d".
struct ParGenFinding {
    // index is the string-table entry of the message; args fill its "%d" placeholders in order.
    int index = 0;
    std::vector<long long> args{};
};

// A choice counts as made when its text is not blank after trimming, so a value of only spaces is
// treated like no selection.
bool selected(const ParGenRecord& record, F field) {
    return !trim(record[field]).empty();
}

// Both bounds are inclusive. A text that is not a strict decimal integer reads as -1, so it fails
// every range used here, since each starts at 0 or 1.
bool inRange(const ParGenRecord& record, F field, long long low, long long high) {
    const long long value = parGenNumber(record[field]);
    return value >= low && value <= high;
}

// The four octets of a group, octet 1 first; the failing octet's message is firstMessage + octet.
std::optional<ParGenFinding> octets(const ParGenRecord& record, F first, int firstMessage) {
    // Octets are checked in order and the first bad one decides the message. For the primary DNS
    // group (firstMessage 1051), a third octet of "300" returns entry 1053 even when the fourth is
    // bad too. The four fields must follow one another in ParGenField, since first + i reaches
    // octet i + 1.
    for (int i = 0; i < 4; ++i) {
        if (!inRange(record, first + i, 0, 255)) {
            return ParGenFinding{firstMessage + i, {}};
        }
    }
    return std::nullopt;
}

} // namespace

long long parGenNumber(std::string_view text) {
    return parseStrictInt(text).value_or(-1);
}

// Starts from the struct's defaults, which fit gateway mode: network type and diagnostic position
// shown, the end-node rows hidden. Only the exact end-node mode text switches to the end-node
// arrangement.
ParGenLayout parGenLayout(const ParGenRecord& record) {
    ParGenLayout layout;
    const bool endNode = record[F::LoRaWanMode] == kLoRaWanEndNodeMode;
    if (endNode) {
        // OTAA shows just the application key. Any other activation text, ABP or blank alike,
        // shows the device address and both session keys instead.
        const bool otaa = record[F::ActivationMethod] == kActivationOtaa;
        layout.diagnosticPositionShown = false;
        layout.dataRateShown = true;
        layout.transmissionTypeShown = true;
        layout.joinEuiShown = true;
        layout.activationMethodShown = true;
        layout.applicationKeyShown = otaa;
        layout.deviceAddressShown = !otaa;
        layout.networkSessionKeyShown = !otaa;
        layout.applicationSessionKeyShown = !otaa;
    }
    return layout;
}

namespace {

// Each rule applies only when its row is shown in the layout. The order of the ifs is the order of
// precedence, so the first failing rule decides the message even when later ones fail too.
std::optional<ParGenFinding> firstParGenFailure(const ParGenRecord& record, const ParGenLayout& layout) {
    // Built once because two checks can return it; its "%d" receives kMaxDiagnosticPosition, 1536.
    const ParGenFinding diagnosticMessage{1408, {kMaxDiagnosticPosition}};
    // The DNS octets are checked only while DNS is enabled; when it is disabled they may hold any
    // text.
    if (record.checked(F::EthConnEnableDns)) {
        if (auto m = octets(record, F::PrimaryDns1, 1051)) {
            return m;
        }
        if (auto m = octets(record, F::SecondaryDns1, 1055)) {
            return m;
        }
    }
    if (!selected(record, F::RfBand)) {
        return ParGenFinding{1396, {}};
    }
    if (layout.serverRowsShown) {
        // Ports must lie in 0..65535 and the keep-alive interval in 0..10000000, both ends
        // included.
        if (!inRange(record, F::ServerPortUp, 0, 65535)) {
            return ParGenFinding{1343, {}};
        }
        if (!inRange(record, F::ServerPortDown, 0, 65535)) {
            return ParGenFinding{1344, {}};
        }
        if (!inRange(record, F::KeepAliveInterval, 0, 10000000)) {
            return ParGenFinding{1345, {}};
        }
    }
    if (layout.networkTypeShown && !selected(record, F::NetworkType)) {
        return ParGenFinding{1397, {}};
    }
    if (layout.diagnosticPositionShown &&
        !inRange(record, F::DiagnosticPosition, 0, kMaxDiagnosticPosition)) {
        return diagnosticMessage;
    }
    if (layout.dataRateShown && !selected(record, F::DataRate)) {
        return ParGenFinding{1398, {}};
    }
    if (layout.transmissionTypeShown && !selected(record, F::TransmissionType)) {
        return ParGenFinding{1399, {}};
    }
    // The join EUI needs at least 16 characters as counted by utf8Length. The rows below need an
    // exact length instead: 8 for the device address and 32 for each key.
    if (layout.joinEuiShown && utf8Length(record[F::JoinEui]) < 16) {
        return ParGenFinding{1400, {}};
    }
    if (layout.activationMethodShown && !selected(record, F::ActivationMethod)) {
        return ParGenFinding{1401, {}};
    }
    if (layout.deviceAddressShown && utf8Length(record[F::DeviceAddress]) != 8) {
        return ParGenFinding{1402, {}};
    }
    if (layout.networkSessionKeyShown && utf8Length(record[F::NetworkSessionKey]) != 32) {
        return ParGenFinding{1403, {}};
    }
    if (layout.applicationSessionKeyShown && utf8Length(record[F::ApplicationSessionKey]) != 32) {
        return ParGenFinding{1404, {}};
    }
    if (layout.applicationKeyShown && utf8Length(record[F::ApplicationKey]) != 32) {
        return ParGenFinding{1405, {}};
    }
    // The diagnostic position is checked a second time after the end-node rows.
    if (layout.diagnosticPositionShown &&
        !inRange(record, F::DiagnosticPosition, 0, kMaxDiagnosticPosition)) {
        return diagnosticMessage;
    }
    // The Ethernet address and mask are checked in every mode; the gateway octets only when the
    // gateway is enabled.
    if (auto m = octets(record, F::EthernetIp1, 1142)) {
        return m;
    }
    if (auto m = octets(record, F::EthernetSm1, 1146)) {
        return m;
    }
    if (record.checked(F::EthernetEnGat)) {
        if (auto m = octets(record, F::EthernetGat1, 1150)) {
            return m;
        }
    }
    // The KNX address is trimmed before the check, and any nonzero result of Check_KNX_Address
    // fails with entry 1354.
    if (Check_KNX_Address(trim(record[F::KnxIdDev]), false, false) != 0) {
        return ParGenFinding{1354, {}};
    }
    // Only the exact text "0" selects the access-point rules, which end the check. The station
    // blocks below therefore never apply to an access point, while "1", "-1" or a blank type fall
    // through to them.
    if (record[F::WifiType] == "0") { // access point
        if (auto m = octets(record, F::WifiIp1, 1184)) {
            return m;
        }
        if (auto m = octets(record, F::WifiSm1, 1188)) {
            return m;
        }
        if (record.checked(F::WifiEnGateway)) {
            if (auto m = octets(record, F::WifiGat1, 1192)) {
                return m;
            }
        }
        if (record.checked(F::WifiEnDhcp)) {
            if (auto m = octets(record, F::WifiDhcpFirstIp1, 1196)) {
                return m;
            }
            if (auto m = octets(record, F::WifiDhcpSm1, 1200)) {
                return m;
            }
            // The lease time must be at least 1, so zero, a negative value or a non-number fails.
            if (!inRange(record, F::WifiLeaseTime, 1, 99999999)) {
                return ParGenFinding{1204, {}};
            }
        }
        return std::nullopt;
    }
    // Station, or no type selected.
    if (layout.wifiAddress1ShownEnabled) {
        // The same address fields report through other entries here (1205 onward) than in
        // access-point mode (1184 onward), so the message tells which mode was checked.
        if (auto m = octets(record, F::WifiIp1, 1205)) {
            return m;
        }
        if (auto m = octets(record, F::WifiSm1, 1209)) {
            return m;
        }
        if (record.checked(F::WifiEnGateway)) {
            if (auto m = octets(record, F::WifiGat1, 1213)) {
                return m;
            }
        }
    }
    if (layout.wifiAddress2ShownEnabled) {
        if (auto m = octets(record, F::WifiIp2Ip1, 1217)) {
            return m;
        }
        if (auto m = octets(record, F::WifiIp2Sm1, 1221)) {
            return m;
        }
        if (record.checked(F::WifiIp2EnGateway)) {
            if (auto m = octets(record, F::WifiIp2Gat1, 1225)) {
                return m;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<CheckFailure> checkParGen(const ParGenRecord& record, const ParGenLayout& layout) {
    if (const auto found = firstParGenFailure(record, layout)) {
        // The failure names the document and the Par_Gen record with row and column -1, since the
        // rules concern single fields rather than table cells. The message alone identifies the
        // field.
        return CheckFailure{std::string(kParGenFileName), kParGenRecordName, -1, -1,
                            fillMessage(langText(found->index), found->args)};
    }
    return std::nullopt;
}

std::vector<std::string> checkParGenDocument(const std::filesystem::path& projectDir) {
    const auto load = readParGenDocument(projectDir / kParGenFileName);
    if (!load.exists) {
        return {};
    }
    if (!load.complete()) {
        return {load.error};
    }
    // Normalizing first means the check sees the gateway mode and blanked unknown choices, exactly
    // as the window would after opening.
    const ParGenRecord record = parGenAsEdited(load.data); // as the window holds it
    const auto failure = checkParGen(record, parGenLayout(record));
    if (!failure) {
        return {};
    }
    return {failure->text};
}

} // namespace fabricor
