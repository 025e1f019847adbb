/*
 * Plays recorded LoRaWAN and KNX traffic against a model of the gateway's rule engine built from
 * the project documents. Events come in as text (readEvent, readEventFile) and are checked for
 * frame structure before they reach the twin. buildModel reads the operating mode, the device
 * records with their rules and the KNX rules once. It indexes them by DevAddr, DevEUI, group
 * address and array byte. GatewayTwin::apply then runs each event against one shared byte array
 * and the per-device counters and keys, reports which bytes changed, and derives the KNX telegrams
 * and LoRaWAN frames those changes send. twinJson and twinText render the collected results.
 */
#include "twin/GatewayTwin.h"

#include "common/Text.h"
#include "compiler/CompileParGen.h"
#include "compiler/Layout.h"
#include "compiler/LoRaWANTables.h"
#include "compiler/ParameterBlock.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <sstream>

namespace fabricor::twin {

namespace {

// The MType is the top three bits of MHDR; these are the masked values compared against `frame[0]
// & 0xE0`.
constexpr std::uint8_t kMTypeJoinRequest = 0x00;
constexpr std::uint8_t kMTypeUnconfirmedUp = 0x40;
constexpr std::uint8_t kMTypeUnconfirmedDown = 0x60;
constexpr std::uint8_t kMTypeConfirmedUp = 0x80;
constexpr std::uint8_t kMTypeConfirmedDown = 0xA0;
// 23 bytes: MHDR 1, JoinEUI 8, DevEUI 8, DevNonce 2 and MIC 4, the layout applyJoin reads by
// offset.
constexpr std::size_t kJoinRequestSize = 23;
constexpr std::size_t kMinDataFrame = 12; // MHDR, DevAddr, FCtrl, FCnt, MIC
constexpr std::size_t kMaxPhyPayload = 255;
constexpr std::size_t kMaxFRMPayload = 242; // 255 less MHDR, FHDR, FPort and MIC

// Little-endian read of four bytes starting at `at`; the caller must ensure `at + 3` is inside
// `b`.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint32_t le32(const std::array<std::uint8_t, 4>& b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}
// Reads from the highest byte down, so `b[at]` lands in the lowest 8 bits; the bytes 01 00 .. 00
// give 1.
std::uint64_t le64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}
std::uint64_t le64(const std::array<std::uint8_t, 8>& b) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | b[static_cast<std::size_t>(i)];
    }
    return v;
}
// Always eight lowercase digits, zero-padded: 0x1A gives "0000001a". The digits are filled from
// the right, four bits at a time.
std::string hex32(std::uint32_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
        v >>= 4;
    }
    return out;
}

// The smallest counter not below `expected` whose low 16 bits are `low`.
std::uint32_t rebuildCounter(std::uint32_t expected, std::uint16_t low) {
    // Built in 64 bits so that adding 0x10000 cannot wrap before the comparison. Example: expected
    // 0x0001FFF0 and low 0x0005 give 0x00010005, which is below expected, so the result is
    // 0x00020005.
    std::uint64_t candidate = (expected & 0xFFFF0000U) | low;
    if (candidate < expected) {
        candidate += 0x10000;
    }
    return static_cast<std::uint32_t>(candidate);
}

std::string trimmed(std::string_view text) {
    return trim(text);
}

// The structure of a PHYPayload, checked before anything runs.
std::optional<std::string> frameProblem(const Bytes& frame, bool join) {
    // Each check returns the first problem found as readable text; nullopt means the frame may be
    // handed to the twin, which then indexes it without further bounds checks.
    if (frame.empty()) {
        return "the frame is empty";
    }
    if (frame.size() > kMaxPhyPayload) {
        return "the frame has " + std::to_string(frame.size()) + " bytes, more than a LoRaWAN frame holds";
    }
    const std::uint8_t mtype = frame[0] & 0xE0;
    // The low two bits of MHDR are the major version; only 0 is accepted.
    if ((frame[0] & 0x03) != 0) {
        return "the frame is not LoRaWAN R1 (major version " + std::to_string(frame[0] & 3) + ")";
    }
    // A Join Request is fully described by its type and its fixed size of 23 bytes; the data-frame
    // checks below do not apply to it.
    if (join) {
        if (mtype != kMTypeJoinRequest) {
            return "the frame is not a Join Request";
        }
        if (frame.size() != kJoinRequestSize) {
            return "a Join Request has 23 bytes, this frame " + std::to_string(frame.size());
        }
        return std::nullopt;
    }
    // Both directions pass here; whether the direction suits the gateway's mode is decided later
    // by applyUplink.
    if (mtype != kMTypeUnconfirmedUp && mtype != kMTypeConfirmedUp && mtype != kMTypeUnconfirmedDown &&
        mtype != kMTypeConfirmedDown) {
        return "the frame is not a data frame (MHDR " + toHex({frame[0]}) + ")";
    }
    if (frame.size() < kMinDataFrame) {
        return "the frame is cut short: " + std::to_string(frame.size()) +
               " bytes, a data frame has at least 12";
    }
    // FCtrl is byte 5 and its low four bits are FOptsLen. Example: FCtrl 0x03 on a 14-byte frame
    // needs 12 + 3 = 15 bytes, so the frame is reported cut short.
    const std::size_t foptsLen = frame[5] & 0x0F;
    if (kMinDataFrame + foptsLen > frame.size()) {
        return "the frame is cut short: its FOpts run past its end";
    }
    return std::nullopt;
}

// The frames of one uplink text.
Result<std::vector<Bytes>> framesOf(std::string_view rawText) {
    // Detection order matters. A text starting with '{' is JSON. Otherwise hex is tried before
    // base64, so a string that is valid in both readings is taken as hex.
    const std::string text = trimmed(rawText);
    if (text.empty()) {
        return Error{"no frame given"};
    }
    // Accepts either a whole packet-forwarder object with an "rxpk" list or a single rxpk packet
    // object. Each packet's base64 "data" becomes one frame, and one bad packet fails the whole
    // text.
    const auto fromRxpkJson = [](std::string_view json) -> Result<std::vector<Bytes>> {
        const auto doc = nlohmann::json::parse(json, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) {
            return Error{"not a JSON object"};
        }
        std::vector<nlohmann::json> packets;
        if (doc.contains("rxpk")) {
            if (!doc["rxpk"].is_array()) {
                return Error{"\"rxpk\" is not a list"};
            }
            for (const auto& p : doc["rxpk"]) {
                packets.push_back(p);
            }
            if (packets.empty()) {
                return Error{"\"rxpk\" holds no packet"};
            }
        } else {
            packets.push_back(doc);
        }
        std::vector<Bytes> frames;
        for (const auto& p : packets) {
            if (!p.is_object() || !p.contains("data") || !p["data"].is_string()) {
                return Error{"an rxpk packet without \"data\""};
            }
            auto bytes = fromBase64(p["data"].get<std::string>());
            if (!bytes) {
                return Error{"the rxpk \"data\" is not base64"};
            }
            // The "size" check runs only when the field is an unsigned number; a missing or
            // differently typed "size" is not checked.
            if (p.contains("size") && p["size"].is_number_unsigned() &&
                p["size"].get<std::uint64_t>() != bytes->size()) {
                return Error{"the rxpk \"size\" (" + std::to_string(p["size"].get<std::uint64_t>()) +
                             ") does not match its data (" + std::to_string(bytes->size()) + " bytes)"};
            }
            frames.push_back(std::move(*bytes));
        }
        return frames;
    };
    if (text.front() == '{') {
        return fromRxpkJson(text);
    }
    if (auto hex = fromHex(text)) {
        // A PUSH_DATA datagram: version 1 or 2, token, identifier 0, gateway EUI, JSON.
        const Bytes& b = *hex;
        // A PUSH_DATA datagram is recognised by its version byte (1 or 2), identifier 0 at byte 3
        // and the JSON starting at byte 12 after the 8-byte gateway EUI. Any other hex is taken as
        // one bare PHYPayload.
        if (b.size() > 12 && (b[0] == 1 || b[0] == 2) && b[3] == 0x00 && b[12] == '{') {
            return fromRxpkJson(
                std::string_view(reinterpret_cast<const char*>(b.data()) + 12, b.size() - 12));
        }
        return std::vector<Bytes>{b};
    }
    if (auto base64 = fromBase64(text)) {
        return std::vector<Bytes>{std::move(*base64)};
    }
    return Error{"neither hexadecimal, base64, an rxpk object nor a PUSH_DATA datagram"};
}

Result<TwinEvent> knxEvent(EventKind kind, std::string_view rawText) {
    const std::string text = trimmed(rawText);
    // Splits at the first '='. Both sides are trimmed, so "1/2/3 = 0c 1a" is split the same way as
    // "1/2/3=0c1a", provided fromHex accepts the spacing.
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
        return Error{"expected GROUP_ADDRESS=HEX, such as 1/2/3=0c1a"};
    }
    const auto address = parseGroupAddress(trimmed(std::string_view(text).substr(0, eq)));
    if (!address) {
        return Error{"\"" + text.substr(0, eq) + "\" is not a group address"};
    }
    auto data = fromHex(trimmed(std::string_view(text).substr(eq + 1)));
    // An empty data part is refused along with bad hex, so every KNX event carries at least one
    // byte.
    if (!data || data->empty()) {
        return Error{"the data \"" + text.substr(eq + 1) +
                     "\" are not hexadecimal bytes (two digits a byte)"};
    }
    if (data->size() > 254) {
        return Error{"more data than a KNX telegram carries"};
    }
    TwinEvent event;
    event.kind = kind;
    event.destination = *address;
    event.data = std::move(*data);
    return event;
}

} // namespace

// The fallback after the switch covers a value outside the enum, which is also named "uplink".
std::string_view eventKindName(EventKind kind) {
    switch (kind) {
    case EventKind::Uplink:
        return "uplink";
    case EventKind::Join:
        return "join";
    case EventKind::KnxWrite:
        return "knx-write";
    case EventKind::KnxResponse:
        return "knx-response";
    }
    return "uplink";
}

// As with eventKindName, a value outside the enum falls back to the first name.
std::string_view ruleOutcomeName(RuleOutcome outcome) {
    switch (outcome) {
    case RuleOutcome::Applied:
        return "applied";
    case RuleOutcome::TestFailed:
        return "test-failed";
    case RuleOutcome::TooShort:
        return "too-short";
    case RuleOutcome::OtherPort:
        return "other-port";
    }
    return "applied";
}

// Heads both outputs, so every report states what produced it.
std::string_view twinModelNote() {
    return "Gateway twin: a model of the gateway's rule engine played from the project's rules, not the "
           "device's program";
}

// The label is the kind plus the trimmed text. It prefixes every error and is stored on each
// event, so every frame of an rxpk list shares the label of its line.
Result<std::vector<TwinEvent>> readEvent(std::string_view kind, std::string_view text) {
    const std::string label = std::string(kind) + " " + trimmed(text);
    const auto fail = [&](const std::string& why) { return Error{label + ": " + why}; };
    std::vector<TwinEvent> events;
    if (kind == "uplink" || kind == "join") {
        auto frames = framesOf(text);
        if (!frames) {
            return fail(frames.error());
        }
        const bool join = kind == "join";
        // Every frame is checked before any event is returned; one malformed frame in a
        // multi-packet rxpk fails the whole call.
        for (Bytes& frame : *frames) {
            if (const auto problem = frameProblem(frame, join)) {
                return fail(*problem);
            }
            TwinEvent event;
            event.kind = join ? EventKind::Join : EventKind::Uplink;
            event.frame = std::move(frame);
            event.label = label;
            events.push_back(std::move(event));
        }
        return events;
    }
    if (kind == "knx-write" || kind == "knx-response") {
        auto event = knxEvent(kind == "knx-write" ? EventKind::KnxWrite : EventKind::KnxResponse, text);
        if (!event) {
            return fail(event.error());
        }
        event->label = label;
        events.push_back(std::move(*event));
        return events;
    }
    // Any kind other than the four names ends up here, including an empty kind.
    return Error{"\"" + std::string(kind) + "\" is not an event (uplink, join, knx-write, knx-response)"};
}

// One event per non-blank line, with '#' starting a comment line. The first space or tab separates
// the kind from its text. The line counter also counts skipped lines, so an error's "line N"
// matches the line in the source text.
Result<std::vector<TwinEvent>> readEventFile(std::string_view text) {
    std::vector<TwinEvent> events;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string line = trimmed(text.substr(0, end));
        // Without a final newline the last line still counts: find returns npos, the line is the
        // rest of the text, and the remaining view becomes empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // When the line has no space or tab, the whole line is the kind and the text is empty;
        // readEvent then reports the missing frame or group address.
        const auto space = line.find_first_of(" \t");
        const std::string kind = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        auto read = readEvent(kind, rest);
        if (!read) {
            return Error{"line " + std::to_string(lineNumber) + ": " + read.error()};
        }
        for (TwinEvent& e : *read) {
            events.push_back(std::move(e));
        }
    }
    return events;
}

// ---- The model -----------------------------------------------------------------------------------

struct ModelRule {
    // The rule's number as the visitor reports it, used in results and notes.
    int number = 0;
    TLoRaWAN_Rule r;
};

// One device taken by the compile. The record's DevADDR and DevEUI are also kept as integers so
// the lookup tables can key on them.
struct ModelDevice {
    int number = 0; // position in the document, from 1
    std::string name;
    TLoRaWAN_Device record;
    std::uint32_t devAddr = 0;
    std::uint64_t devEui = 0;
    std::vector<ModelRule> up;
    std::vector<ModelRule> down;
    // The values index into `down`, so a device and port lead straight to every downlink rule that
    // builds that port's frame.
    std::map<std::uint16_t, std::vector<std::size_t>> downByPort; // enabled downlink rules by port
};

// One KNX rule with its array range in bits. In bit mode Position and Length already count bits;
// otherwise they count bytes and are multiplied by 8. Example: byte mode with Position 3 and
// Length 2 gives firstBit 24 and bitCount 16.
struct ModelKnx {
    int row = 0;
    KnxRuleEntry e;
    long long firstBit = 0;
    long long bitCount = 0;
    bool bitMode() const { return (e.Flags & layout::knx::kFlagBitMode) != 0; }
    bool group() const { return (e.Flags & layout::knx::kFlagGroup) != 0; }
};

// Names one downlink rule by device index and rule index into that device's `down`.
struct DownRef {
    std::size_t device = 0;
    std::size_t rule = 0;
};

// Built once per project by buildModel and only read afterwards. The changing state (array,
// counters, keys) lives in GatewayTwin, so reset() can restart a run without rebuilding.
class TwinModel {
public:
    bool modeMaster = true;
    std::vector<ModelDevice> devices;
    std::unordered_map<std::uint32_t, std::size_t> byAddr; // the first device with the address
    // Filled with emplace like byAddr, so a repeated DevEUI also resolves to the first device
    // holding it.
    std::unordered_map<std::uint64_t, std::size_t> byEui;
    std::vector<ModelKnx> knx;
    std::unordered_map<std::uint16_t, std::vector<std::size_t>> knxByGroup; // group rules by destination
    std::vector<std::vector<std::size_t>> knxByByte;                        // rules covering each byte
    std::vector<std::vector<DownRef>> downByByte; // downlink rules reading each byte
};

namespace {

// The order of steps matters. The mode must be known before devices and rules are read, because
// both are filtered by it. The devices must exist before rules attach to them. The per-byte tables
// are built last, from the finished rule lists.
Result<std::unique_ptr<TwinModel>> buildModel(const ProjectDocuments& documents) {
    auto model = std::make_unique<TwinModel>();
    // The operating mode and the gateway's own identity, read as the compiler reads them.
    ParameterBlock block;
    TLoRaWAN_ParGen parGen;
    TLoRaWAN_Infos infos = gatewayDefaultInfos();
    // Without a ParGen document, the mode is whatever a default-constructed TLoRaWAN_ParGen holds.
    if (documents.parGen) {
        compileParGen(documents.parGen.first_child(), layout::kDefaultServerAddress, block, parGen, infos);
    }
    model->modeMaster = parGen.ModeMaster;

    // The device records (keys, addresses) exactly as the compile writes them.
    std::vector<std::string> forwarder;
    const Status read = Read_LoRaWAN(documents.loRaWANGateway, layout::kLoRaWANDeviceAddress,
                                     std::numeric_limits<std::size_t>::max() / 4, parGen, infos, forwarder);
    if (!read) {
        return Error{read.errorText};
    }
    // Their numbers in the device table: the positions of the devices the compile takes.
    std::vector<int> positions;
    std::vector<std::string> names;
    {
        const pugi::xml_node list =
            documents.loRaWANGateway.child("LoRaWAN_Gateway").child("LoRaWAN_Devices_List");
        int position = 0;
        for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element) {
                continue;
            }
            ++position;
            if (loRaWANDeviceTaken(node, model->modeMaster)) {
                positions.push_back(position);
                names.emplace_back(node.attribute("DeviceName").value());
            }
        }
    }
    // Pairs the compiled records with the taken positions by index and stops at the shorter list,
    // so both must list the same devices in the same order.
    for (std::size_t i = 0; i < infos.Devices_List.size() && i < positions.size(); ++i) {
        ModelDevice d;
        d.number = positions[i];
        d.name = names[i];
        d.record = infos.Devices_List[i];
        d.devAddr = le32(d.record.DevADDR);
        d.devEui = le64(d.record.DevEUI);
        // emplace leaves an existing key in place, so when two devices share a DevAddr, uplinks
        // resolve to the earlier one.
        model->byAddr.emplace(d.devAddr, i);
        model->byEui.emplace(d.devEui, i);
        model->devices.push_back(std::move(d));
    }

    Status status = visitLoRaWANRules(documents.loRaWANGateway, model->modeMaster,
                                      [&model](const LoRaWANRuleVisit& visit) {
                                          // A rule whose device index has no model device is
                                          // dropped silently.
                                          const std::size_t index = visit.compiled.num_device;
                                          if (index >= model->devices.size()) {
                                              return;
                                          }
                                          ModelDevice& d = model->devices[index];
                                          ModelRule rule{static_cast<int>(visit.rule), visit.compiled};
                                          if (visit.downlink) {
                                              // The index is read before push_back, so it is the
                                              // position the new rule will take in `down`.
                                              d.downByPort[rule.r.port].push_back(d.down.size());
                                              d.down.push_back(std::move(rule));
                                          } else {
                                              d.up.push_back(std::move(rule));
                                          }
                                      });
    if (!status) {
        return Error{status.errorText};
    }
    // Each downlink rule is listed under every array byte it reads, clipped to the array. Example:
    // byte_offset_memory 10 and num_bytes 3 list it under bytes 10, 11 and 12.
    model->downByByte.resize(kArrayBytes);
    for (std::size_t di = 0; di < model->devices.size(); ++di) {
        const ModelDevice& d = model->devices[di];
        for (std::size_t ri = 0; ri < d.down.size(); ++ri) {
            const auto& r = d.down[ri].r;
            for (int b = r.byte_offset_memory; b < r.byte_offset_memory + r.num_bytes && b < kArrayBytes;
                 ++b) {
                model->downByByte[static_cast<std::size_t>(b)].push_back({di, ri});
            }
        }
    }

    const pugi::xml_node knxRoot =
        documents.knxSetAccess ? documents.knxSetAccess.first_child() : pugi::xml_node();
    status = visitKnxRules(knxRoot, ',',
                           [&model](std::size_t rowNumber, pugi::xml_node, const KnxRuleEntry& entry) {
                               ModelKnx k;
                               k.row = static_cast<int>(rowNumber);
                               k.e = entry;
                               // Computed in long long so that multiplying a byte position or
                               // length by 8 cannot overflow.
                               k.firstBit = k.bitMode() ? entry.Position : 8LL * entry.Position;
                               k.bitCount = k.bitMode() ? entry.Length : 8LL * entry.Length;
                               model->knx.push_back(k);
                           });
    if (!status) {
        return Error{status.errorText};
    }
    // Only group rules can be reached by an incoming KNX event, but every rule with a range is
    // indexed by byte so that afterChange can find it.
    model->knxByByte.resize(kArrayBytes);
    for (std::size_t i = 0; i < model->knx.size(); ++i) {
        const ModelKnx& k = model->knx[i];
        if (k.group()) {
            model->knxByGroup[k.e.Destination_Address].push_back(i);
        }
        // A rule with no bits covers no bytes; it stays reachable by its group address, but
        // applyKnx skips it.
        if (k.bitCount <= 0) {
            continue;
        }
        // Covers the bytes from the first to the last bit. Example: firstBit 13 and bitCount 5
        // span bits 13..17, so the rule is listed under bytes 1 and 2.
        for (long long b = k.firstBit / 8; b <= (k.firstBit + k.bitCount - 1) / 8 && b < kArrayBytes; ++b) {
            model->knxByByte[static_cast<std::size_t>(b)].push_back(i);
        }
    }
    return model;
}

// Bit 0 is the least significant bit of byte 0. Example: bit 10 reads bit 2 of byte 1. The caller
// keeps `bit` below 8 times the array size.
bool bitAt(const std::array<std::uint8_t, kArrayBytes>& a, long long bit) {
    return ((a[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1) != 0;
}

// The rule's swap, the same both ways; other conversions are not modelled (the bytes move as they are).
void applyFormat(Bytes& bytes, int code) {
    // Reverses each complete group in place and leaves a trailing partial group as it is. Example,
    // Swap16 on 01 02 03 04 05 gives 02 01 04 03 05.
    const auto swapGroups = [&](std::size_t size) {
        for (std::size_t i = 0; i + size <= bytes.size(); i += size) {
            std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                         bytes.begin() + static_cast<std::ptrdiff_t>(i + size));
        }
    };
    switch (code) {
    case 1:
        swapGroups(2);
        break;
    case 2:
        swapGroups(4);
        break;
    case 3:
        std::reverse(bytes.begin(), bytes.end());
        break;
    default:
        break;
    }
}

// The index is the rule's format code; any code outside 0..9 is shown as "?".
std::string_view formatName(int code) {
    static constexpr std::string_view kNames[] = {"None",
                                                  "Swap16",
                                                  "Swap32",
                                                  "Swap All",
                                                  "Int to Float",
                                                  "Float to Int",
                                                  "Float16 to Float32",
                                                  "Float16 to Int",
                                                  "Float16 to Int * 10",
                                                  "Float16 to Int * 100"};
    return code >= 0 && code < 10 ? kNames[code] : "?";
}

std::string knxRuleName(const ModelKnx& k) {
    return "KNX row " + std::to_string(k.row) + " (" +
           (k.group() ? groupAddressText(k.e.Destination_Address)
                      : individualAddressText(k.e.Destination_Address)) +
           ")";
}

void noteConversions(const ModelKnx& k, EventResult& result) {
    // The format code sits at bit 12 of Flags. Codes 1..3 are byte swaps that applyFormat
    // performs; from 4 on the code only earns a note.
    const int format = (k.e.Flags & layout::knx::kFlagFormatMask) >> 12;
    if (format >= 4) {
        result.notes.push_back(knxRuleName(k) + ": not modelled: " + std::string(formatName(format)) +
                               " (the raw bytes are moved)");
    }
    // An exact comparison: any factor other than exactly 1 adds a note, since the factor is never
    // applied.
    if (k.e.Multiplication_Factor != 1.0F) {
        std::ostringstream factor;
        factor << k.e.Multiplication_Factor;
        result.notes.push_back(knxRuleName(k) + ": not modelled: Multiplication Factor " + factor.str() +
                               " (the raw bytes are moved)");
    }
}

// A data frame as sent: MHDR, FHDR without options, FPort, the encrypted payload and the MIC.
template <class Keys>
Bytes dataFrame(std::uint8_t mhdr, Direction dir, std::uint32_t devAddr, std::uint32_t fcnt,
                std::uint8_t port, const Bytes& payload, const Keys& keys) {
    // FCtrl is 0, so the frame carries no FOpts and FPort follows the two FCnt bytes. Only the low
    // 16 bits of the counter go into the frame; the full counter is still used for the encryption
    // and the MIC.
    Bytes frame{mhdr,
                static_cast<std::uint8_t>(devAddr),
                static_cast<std::uint8_t>(devAddr >> 8),
                static_cast<std::uint8_t>(devAddr >> 16),
                static_cast<std::uint8_t>(devAddr >> 24),
                0x00,
                static_cast<std::uint8_t>(fcnt),
                static_cast<std::uint8_t>(fcnt >> 8),
                port};
    // Port 0 carries MAC commands and is encrypted with the network session key; every other port
    // uses the application session key.
    const Bytes encrypted = cryptPayload(port == 0 ? keys.nwk : keys.app, dir, devAddr, fcnt, payload);
    frame.insert(frame.end(), encrypted.begin(), encrypted.end());
    // The MIC covers the whole frame built so far, header, port and encrypted payload, and is
    // appended last.
    const auto mic = dataMic(keys.nwk, dir, devAddr, fcnt, frame);
    frame.insert(frame.end(), mic.begin(), mic.end());
    return frame;
}

} // namespace

// ---- The twin ------------------------------------------------------------------------------------

GatewayTwin::GatewayTwin(std::unique_ptr<TwinModel> model, const TwinOptions& options)
    : m_model(std::move(model)), m_options(options) {
    // Starts every twin from the same state that reset() gives a later run.
    reset();
}

GatewayTwin::~GatewayTwin() = default;

// The twin only exists with a model; a document that fails to read yields the error and no twin.
Result<std::unique_ptr<GatewayTwin>> GatewayTwin::create(const ProjectDocuments& documents,
                                                         const TwinOptions& options) {
    auto model = buildModel(documents);
    if (!model) {
        return Error{model.error()};
    }
    return std::unique_ptr<GatewayTwin>(new GatewayTwin(std::move(*model), options));
}

Result<std::unique_ptr<GatewayTwin>> GatewayTwin::create(const std::filesystem::path& projectDir,
                                                         const TwinOptions& options) {
    auto project = loadProjectFolder(projectDir);
    if (!project) {
        return Error{project.error()};
    }
    return create(project->documents(), options);
}

bool GatewayTwin::endNodeMode() const {
    return !m_model->modeMaster;
}

std::size_t GatewayTwin::deviceCount() const {
    return m_model->devices.size();
}

// Clears the array and gives each device fresh state: no session, no last uplink counter, no used
// DevNonces. The starting counters come from the options, and the ciphers use the document's
// session keys until a join replaces them.
void GatewayTwin::reset() {
    m_array.fill(0);
    m_devices.assign(m_model->devices.size(), DeviceState{});
    // The gateway sends downlinks and receives uplinks; an end node the other way round.
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        DeviceState& d = m_devices[i];
        // The counter the twin sends with is the downlink one in gateway mode and the uplink one
        // in end-node mode.
        d.nextDown = m_model->modeMaster ? m_options.fcntDown : m_options.fcntUp;
        const TLoRaWAN_Device& record = m_model->devices[i].record;
        d.ciphers =
            std::make_shared<const Ciphers>(Ciphers{CipherKey(record.NwkSKey), CipherKey(record.AppSKey)});
    }
}

// Widens the range afterChange compares. `end` is clipped to the array, so a rule reaching past it
// cannot push the comparison out of bounds.
void GatewayTwin::touch(std::size_t first, std::size_t end) {
    m_touchedFirst = std::min(m_touchedFirst, first);
    m_touchedEnd = std::max(m_touchedEnd, std::min(end, m_array.size()));
}

// Takes events that came through readEvent, whose frames were already checked by frameProblem. The
// handlers index those frames without further bounds checks.
EventResult GatewayTwin::apply(const TwinEvent& event) {
    EventResult result;
    result.kind = event.kind;
    const auto before = m_array;
    // An empty range (first at the array size, end at 0) until a handler touches bytes; an event
    // that writes nothing therefore compares nothing.
    m_touchedFirst = m_array.size();
    m_touchedEnd = 0;
    switch (event.kind) {
    case EventKind::Uplink:
        applyUplink(event, result);
        break;
    case EventKind::Join:
        applyJoin(event, result);
        break;
    case EventKind::KnxWrite:
    case EventKind::KnxResponse:
        applyKnx(event, result);
        break;
    }
    // A refused event writes no bytes, so it can produce no array changes, telegrams or downlinks.
    if (!result.refused) {
        afterChange(before, event, result);
    }
    return result;
}

void GatewayTwin::applyUplink(const TwinEvent& event, EventResult& result) {
    const Bytes& f = event.frame;
    const std::uint8_t mtype = f[0] & 0xE0;
    const bool up = mtype == kMTypeUnconfirmedUp || mtype == kMTypeConfirmedUp;
    const std::uint32_t devAddr = le32(f, 1);
    result.devAddr = devAddr;
    // The gateway takes frames its devices send up; an end node the frames the network sends down.
    if (up != m_model->modeMaster) {
        result.refused = true;
        result.notes.push_back(
            m_model->modeMaster
                ? "a downlink frame: the gateway receives uplink frames only"
                : "an uplink frame: in end-node mode the gateway receives downlink frames only");
        return;
    }
    const auto found = m_model->byAddr.find(devAddr);
    if (found == m_model->byAddr.end()) {
        result.refused = true;
        result.notes.push_back("no enabled device has the DevAddr " + hex32(devAddr));
        return;
    }
    const std::size_t index = found->second;
    const ModelDevice& device = m_model->devices[index];
    DeviceState& state = m_devices[index];
    result.device = device.number;

    // FCnt bytes 6..7 hold only the low 16 bits; the full counter is rebuilt from the next value
    // expected for this device.
    const std::uint16_t low = static_cast<std::uint16_t>(f[6] | (f[7] << 8));
    // The first frame of a run expects the configured starting counter of the direction being
    // received. After that it expects one more than the last accepted counter, so a gap moves
    // forward to the next matching value.
    const std::uint32_t expected =
        state.lastUp ? *state.lastUp + 1 : (m_model->modeMaster ? m_options.fcntUp : m_options.fcntDown);
    const std::uint32_t fcnt = rebuildCounter(expected, low);
    result.fcnt = fcnt;

    const Ciphers& keys = *state.ciphers;
    const Direction dir = m_model->modeMaster ? Direction::Up : Direction::Down;
    // The MIC covers every byte but the last four, which are the MIC itself.
    const std::span<const std::uint8_t> signedPart(f.data(), f.size() - 4);
    const auto mic = dataMic(keys.nwk, dir, devAddr, fcnt, signedPart);
    result.micOk = std::equal(mic.begin(), mic.end(), f.end() - 4);
    // A failed MIC leaves lastUp alone, so a wrong frame does not move the counter the next frame
    // is matched against.
    if (!*result.micOk) {
        result.refused = true;
        result.notes.push_back("the MIC does not match the network session key of device " +
                               std::to_string(device.number) + " at counter " + std::to_string(fcnt));
        // A hint only for an OTAA device that has not joined in this run, where the document's
        // keys are the likely reason for the mismatch.
        if ((device.record.options & layout::lorawan::kOptionOtaa) != 0 && !state.session) {
            result.notes.push_back("the device joins over the air: play its Join Request first");
        }
        return;
    }
    // Stored before the payload is looked at, so a verified frame without a port still advances
    // the counter.
    state.lastUp = fcnt;

    const std::size_t foptsLen = f[5] & 0x0F;
    // FPort follows the 8 header bytes and the FOpts. Example: a 12-byte frame without FOpts has
    // its MIC at 8..11, so it carries no port.
    const std::size_t portAt = 8 + foptsLen;
    if (portAt >= f.size() - 4) {
        result.notes.push_back("the frame carries no FPort and no payload");
        return;
    }
    const std::uint8_t port = f[portAt];
    result.port = port;
    // The payload is everything between FPort and the MIC, and may be empty.
    const std::span<const std::uint8_t> encrypted(f.data() + portAt + 1, f.size() - 4 - portAt - 1);
    const Bytes payload = cryptPayload(port == 0 ? keys.nwk : keys.app, dir, devAddr, fcnt, encrypted);
    result.payload = payload;

    // Every uplink rule of the device is reported, in document order, each with the first outcome
    // that applies: wrong port, failed test, payload too short, or applied.
    for (const ModelRule& rule : device.up) {
        const TLoRaWAN_Rule& r = rule.r;
        RuleResult rr{rule.number, RuleOutcome::Applied};
        if (r.port != port) {
            rr.outcome = RuleOutcome::OtherPort;
        } else if (r.start_test != layout::lorawan::kNoTest &&
                   (payload.size() < std::size_t(r.start_test) + r.data_test.size() ||
                    !std::equal(r.data_test.begin(), r.data_test.end(), payload.begin() + r.start_test))) {
            rr.outcome = RuleOutcome::TestFailed;
        } else if (payload.size() < std::size_t(r.byte_offset_frame) + r.num_bytes) {
            rr.outcome = RuleOutcome::TooShort;
        } else {
            // The copy is clipped at the end of the array. Example: a rule placing 5 bytes two
            // bytes before the array's end copies 2 and notes 3 not copied. An offset beyond the
            // array gives a count of 0.
            const int room = std::max(0, kArrayBytes - int(r.byte_offset_memory));
            const int count = std::min(int(r.num_bytes), room);
            touch(r.byte_offset_memory, std::size_t(r.byte_offset_memory) + std::size_t(std::max(count, 0)));
            // The destination is clamped to the array's end so that a zero-length copy still gets
            // a valid iterator.
            std::copy_n(payload.begin() + r.byte_offset_frame, count,
                        m_array.begin() + std::min<int>(r.byte_offset_memory, kArrayBytes));
            if (count < r.num_bytes) {
                result.notes.push_back("uplink rule " + std::to_string(rule.number) +
                                       " reaches past the array's " + std::to_string(kArrayBytes) +
                                       " bytes: " + std::to_string(r.num_bytes - count) +
                                       " bytes not copied");
            }
        }
        result.rules.push_back(rr);
    }
}

void GatewayTwin::applyJoin(const TwinEvent& event, EventResult& result) {
    const Bytes& f = event.frame;
    if (!m_model->modeMaster) {
        result.refused = true;
        result.notes.push_back("in end-node mode the gateway joins itself and answers no Join Request");
        return;
    }
    // DevEUI is stored little-endian in bytes 9..16 of the Join Request.
    const std::uint64_t devEui = le64(f, 9);
    const auto found = m_model->byEui.find(devEui);
    if (found == m_model->byEui.end()) {
        result.refused = true;
        std::ostringstream eui;
        eui << std::hex;
        // Prints the DevEUI from its highest byte down, two hex digits per byte, adding the
        // leading zero when a byte's high nibble is zero.
        for (int i = 7; i >= 0; --i) {
            eui << ((devEui >> (8 * i)) & 0xF0 ? "" : "0") << ((devEui >> (8 * i)) & 0xFF);
        }
        result.notes.push_back("no enabled device has the DevEUI " + eui.str());
        return;
    }
    const std::size_t index = found->second;
    const ModelDevice& device = m_model->devices[index];
    DeviceState& state = m_devices[index];
    result.device = device.number;
    result.devAddr = device.devAddr;
    // The Join Request MIC uses the device's AppKey over the first 19 bytes.
    const auto mic = joinMic(device.record.AppKey, std::span<const std::uint8_t>(f.data(), f.size() - 4));
    result.micOk = std::equal(mic.begin(), mic.end(), f.end() - 4);
    if (!*result.micOk) {
        result.refused = true;
        result.notes.push_back("the MIC does not match the AppKey of device " +
                               std::to_string(device.number));
        return;
    }
    // DevNonce is bytes 17..18, little-endian. It is recorded only after the MIC matched, so a
    // request that fails the MIC uses up no nonce.
    const std::uint16_t devNonce = static_cast<std::uint16_t>(f[17] | (f[18] << 8));
    if (!state.devNonces.insert(devNonce).second) {
        result.refused = true;
        // The note shows the nonce high byte first, the reverse of its order in the frame.
        result.notes.push_back("the DevNonce " + toHex({f[18], f[17]}) +
                               " was already used: a replayed Join Request");
        return;
    }
    // Only the low four bits of the record's DL_settings reach the Join Accept.
    const std::uint8_t dlSettings = device.record.DL_settings & 0x0F;
    LoRaWANFrameOut accept;
    accept.device = device.number;
    accept.phyPayload =
        joinAccept(device.record.AppKey, m_options.appNonce, m_options.netId, device.devAddr, dlSettings, 1);
    result.downlinks.push_back(std::move(accept));
    // From here on, uplinks are checked and downlinks signed with the derived keys, and both
    // counters restart: lastUp is cleared so the next uplink expects 0 again.
    state.session = deriveSessionKeys(device.record.AppKey, m_options.appNonce, m_options.netId, devNonce);
    state.ciphers = std::make_shared<const Ciphers>(
        Ciphers{CipherKey(state.session->nwkSKey), CipherKey(state.session->appSKey)});
    state.lastUp.reset();
    state.nextDown = 0;
    result.notes.push_back("joined: the session keys of device " + std::to_string(device.number) +
                           " are derived; its counters start at 0");
    if (m_options.showKeys) {
        result.notes.push_back(
            "NwkSKey " + toHex(Bytes(state.session->nwkSKey.begin(), state.session->nwkSKey.end())) +
            ", AppSKey " + toHex(Bytes(state.session->appSKey.begin(), state.session->appSKey.end())));
    }
}

// Both KNX write and response events write the same way. Only group rules can match, through
// knxByGroup. A destination with no rule is not refused; it just writes nothing.
void GatewayTwin::applyKnx(const TwinEvent& event, EventResult& result) {
    result.destination = event.destination;
    result.data = event.data;
    const auto found = m_model->knxByGroup.find(event.destination);
    if (found == m_model->knxByGroup.end()) {
        result.notes.push_back("no enabled KNX rule has the destination " +
                               groupAddressText(event.destination));
        return;
    }
    for (const std::size_t i : found->second) {
        const ModelKnx& k = m_model->knx[i];
        // A rule without bits is skipped silently, unlike one that reaches past the array, which
        // gets a note.
        if (k.bitCount <= 0) {
            continue;
        }
        if (k.firstBit + k.bitCount > 8LL * kArrayBytes) {
            result.notes.push_back(knxRuleName(k) + " reaches past the array: nothing written");
            continue;
        }
        // The touched range rounds out to whole bytes. Example: firstBit 13 and bitCount 5 touch
        // bytes 1 up to, but not including, 3.
        touch(static_cast<std::size_t>(k.firstBit / 8),
              static_cast<std::size_t>((k.firstBit + k.bitCount + 7) / 8));
        if (k.bitMode()) {
            const Bytes& d = event.data;
            // Rule bit 0 takes the lowest bit of the last data byte, counting up and toward
            // earlier bytes. Bits beyond the telegram's data read as 0. Example: data 0c 1a with 4
            // bits writes 0, 1, 0, 1, the low nibble of 0x1a.
            for (long long bit = 0; bit < k.bitCount; ++bit) {
                const std::size_t from = static_cast<std::size_t>(bit / 8);
                const bool value = from < d.size() && ((d[d.size() - 1 - from] >> (bit % 8)) & 1) != 0;
                const long long at = k.firstBit + bit;
                auto& byte = m_array[static_cast<std::size_t>(at / 8)];
                const auto mask = static_cast<std::uint8_t>(1U << (at % 8));
                byte = static_cast<std::uint8_t>(value ? (byte | mask) : (byte & ~mask));
            }
        } else {
            // In byte mode the telegram must carry exactly the rule's length; the range was
            // already checked against the array above.
            if (event.data.size() != k.e.Length) {
                result.notes.push_back(knxRuleName(k) + " takes " + std::to_string(k.e.Length) +
                                       " bytes, the telegram carries " + std::to_string(event.data.size()) +
                                       ": nothing written");
                continue;
            }
            Bytes bytes = event.data;
            applyFormat(bytes, (k.e.Flags & layout::knx::kFlagFormatMask) >> 12);
            std::copy(bytes.begin(), bytes.end(), m_array.begin() + k.e.Position);
        }
        noteConversions(k, result);
    }
}

void GatewayTwin::afterChange(const std::array<std::uint8_t, kArrayBytes>& before, const TwinEvent& event,
                              EventResult& result) {
    // The changed bytes, as runs.
    std::vector<std::size_t> changed;
    // Only bytes inside the touched range are compared, so the cost follows the size of the write
    // rather than of the array.
    for (std::size_t i = m_touchedFirst; i < m_touchedEnd; ++i) {
        if (before[i] != m_array[i]) {
            changed.push_back(i);
        }
    }
    // Groups consecutive changed positions into runs. Example: changes at 4, 5, 6 and 9 give two
    // runs, one at position 4 with 3 bytes and one at position 9 with 1 byte.
    for (std::size_t i = 0; i < changed.size();) {
        std::size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1) {
            ++j;
        }
        ArrayChange c;
        c.position = static_cast<int>(changed[i]);
        c.before.assign(before.begin() + changed[i], before.begin() + changed[j] + 1);
        c.after.assign(m_array.begin() + changed[i], m_array.begin() + changed[j] + 1);
        result.arrayChanges.push_back(std::move(c));
        i = j + 1;
    }
    // No changed byte means nothing downstream can fire: no telegrams, no downlinks and no notes
    // about them.
    if (changed.empty()) {
        return;
    }
    const bool fromKnx = event.kind == EventKind::KnxWrite || event.kind == EventKind::KnxResponse;

    // KNX rules whose bits changed, in row order.
    std::vector<std::size_t> knxRules;
    for (const std::size_t b : changed) {
        const auto& list = m_model->knxByByte[b];
        knxRules.insert(knxRules.end(), list.begin(), list.end());
    }
    // Indices into `knx` follow the visitor's row order, so sorting and de-duplicating yields each
    // rule once, in row order.
    std::sort(knxRules.begin(), knxRules.end());
    knxRules.erase(std::unique(knxRules.begin(), knxRules.end()), knxRules.end());
    for (const std::size_t i : knxRules) {
        const ModelKnx& k = m_model->knx[i];
        const long long end = std::min<long long>(k.firstBit + k.bitCount, 8LL * kArrayBytes);
        bool any = false;
        // A rule listed for a changed byte is only acted on when one of its own bits changed. A
        // neighbour that shares the byte but not the bits stays quiet.
        for (long long bit = k.firstBit; bit < end && !any; ++bit) {
            any = bitAt(before, bit) != bitAt(m_array, bit);
        }
        if (!any) {
            continue;
        }
        // APCI 128 is the same value as the 0x080 put into every telegram sent below.
        const bool write = k.e.APCI == 128;
        const bool onChange = (k.e.Flags & layout::knx::kFlagOnChange) != 0;
        // Checked before the send-mode notes, so the rule that received the change is neither sent
        // nor listed.
        if (fromKnx && k.group() && k.e.Destination_Address == event.destination) {
            continue; // no echo to the address that brought the change
        }
        // Only write rules marked on-change produce telegrams. Command and timer rules are only
        // noted; a rule that is not a write produces nothing.
        if (!write || !onChange) {
            if (write && (k.e.Flags & layout::knx::kFlagOnCommand) != 0) {
                result.notes.push_back(knxRuleName(k) + " sends on command: listed, not sent");
            }
            if (write && k.e.Poll_Time > 0) {
                result.notes.push_back(knxRuleName(k) + " sends on its timer every " +
                                       std::to_string(k.e.Poll_Time) + " ms: listed, not sent");
            }
            continue;
        }
        if (k.firstBit + k.bitCount > 8LL * kArrayBytes) {
            result.notes.push_back(knxRuleName(k) + " reaches past the array: not sent");
            continue;
        }
        KnxTelegram t;
        t.row = k.row;
        t.frame.source = k.e.Source_Address;
        t.frame.destination = k.e.Destination_Address;
        t.frame.group = k.group();
        t.frame.priority = k.e.Priority;
        t.frame.extended = (k.e.Flags & layout::knx::kFlagExtended) != 0;
        t.frame.apci = 0x080;
        if (k.bitMode()) {
            // Packs the bits the same way applyKnx unpacks them: rule bit 0 goes to the lowest bit
            // of the last data byte.
            const std::size_t n = static_cast<std::size_t>((k.bitCount + 7) / 8);
            t.frame.data.assign(n, 0);
            for (long long bit = 0; bit < k.bitCount; ++bit) {
                if (bitAt(m_array, k.firstBit + bit)) {
                    t.frame.data[n - 1 - static_cast<std::size_t>(bit / 8)] |=
                        static_cast<std::uint8_t>(1U << (bit % 8));
                }
            }
            // Up to 6 bits are flagged as short data, which KNX carries within the APCI byte.
            t.frame.shortData = k.bitCount <= 6;
        } else {
            t.frame.data.assign(m_array.begin() + k.e.Position, m_array.begin() + k.e.Position + k.e.Length);
            applyFormat(t.frame.data, (k.e.Flags & layout::knx::kFlagFormatMask) >> 12);
        }
        // Only a note: the telegram is still built and reported when more than 14 data bytes go
        // into a frame not marked Extended.
        if (!t.frame.extended && !t.frame.shortData && t.frame.data.size() > 14) {
            result.notes.push_back(knxRuleName(k) + ": " + std::to_string(t.frame.data.size()) +
                                   " bytes do not fit a standard frame; the rule is not \"Extended\"");
        }
        noteConversions(k, result);
        t.cemi = cemiFrame(t.frame);
        result.knx.push_back(std::move(t));
    }

    // Downlinks: each device and port with an on-change rule whose bytes changed.
    std::vector<std::pair<std::size_t, std::uint16_t>> groups;
    std::vector<DownRef> listed;
    for (const std::size_t b : changed) {
        for (const DownRef& ref : m_model->downByByte[b]) {
            const auto& r = m_model->devices[ref.device].down[ref.rule].r;
            // Split by the rule's own flag: on-change rules trigger a frame for their device and
            // port, and every other rule is only listed for notes.
            if ((r.options & layout::lorawan::kRuleOnChange) != 0) {
                groups.emplace_back(ref.device, r.port);
            } else {
                listed.push_back(ref);
            }
        }
    }
    // Sorting and de-duplicating give one frame per device and port, however many of its bytes
    // changed, ordered by device index and then port.
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    std::sort(listed.begin(), listed.end(), [](const DownRef& a, const DownRef& b) {
        return std::pair(a.device, a.rule) < std::pair(b.device, b.rule);
    });
    listed.erase(std::unique(listed.begin(), listed.end(),
                             [](const DownRef& a, const DownRef& b) {
                                 return a.device == b.device && a.rule == b.rule;
                             }),
                 listed.end());
    const char* sentName = m_model->modeMaster ? "downlink rule " : "rule ";
    for (const DownRef& ref : listed) {
        const ModelDevice& d = m_model->devices[ref.device];
        const auto& r = d.down[ref.rule].r;
        const std::string name =
            "device " + std::to_string(d.number) + ", " + sentName + std::to_string(d.down[ref.rule].number);
        if ((r.options & layout::lorawan::kRuleOnCommand) != 0) {
            result.notes.push_back(name + " sends on command: listed, not sent");
        }
        if ((r.options & layout::lorawan::kRuleOnTimer) != 0) {
            result.notes.push_back(name + " sends on its timer every " + std::to_string(r.time_poll) +
                                   " ms: listed, not sent");
        }
    }
    for (const auto& [deviceIndex, port] : groups) {
        const ModelDevice& d = m_model->devices[deviceIndex];
        DeviceState& state = m_devices[deviceIndex];
        // The port is a 16-bit rule field, but FPort is one byte, so a larger value sends nothing
        // instead of being cut down.
        if (port > 255) {
            result.notes.push_back("device " + std::to_string(d.number) + ": port " + std::to_string(port) +
                                   " is not a LoRaWAN FPort (0..255): no frame sent");
            continue;
        }
        // The frame is built from every downlink rule on the port, including rules that are not
        // on-change and rules whose bytes did not change.
        const auto& indices = d.downByPort.at(port);
        // The payload is as long as the furthest rule end, and bytes no rule writes stay 0.
        // Example: rules at frame offset 0 with 2 bytes and offset 4 with 1 byte give 5 bytes,
        // with bytes 2..3 zero.
        std::size_t size = 0;
        for (const std::size_t ri : indices) {
            size = std::max<std::size_t>(size, std::size_t(d.down[ri].r.byte_offset_frame) +
                                                   d.down[ri].r.num_bytes);
        }
        Bytes payload(size, 0);
        for (const std::size_t ri : indices) {
            const auto& r = d.down[ri].r;
            // Bytes a rule would read beyond the array are left at 0 in the payload.
            for (int k = 0; k < r.num_bytes && r.byte_offset_memory + k < kArrayBytes; ++k) {
                payload[std::size_t(r.byte_offset_frame) + std::size_t(k)] =
                    m_array[std::size_t(r.byte_offset_memory + k)];
            }
        }
        if (size > kMaxFRMPayload) {
            // No data rate carries it, and its counter blocks and B0 length would not hold.
            result.notes.push_back("device " + std::to_string(d.number) + ", port " + std::to_string(port) +
                                   ": " + std::to_string(size) +
                                   " bytes are more than a LoRaWAN frame carries (" +
                                   std::to_string(kMaxFRMPayload) + "): no frame sent");
            continue;
        }
        const Ciphers& keys = *state.ciphers;
        // Only a note; the frame is still sent, signed with the keys reset() took from the
        // document.
        if (!state.session && m_model->modeMaster && (d.record.options & layout::lorawan::kOptionOtaa) != 0) {
            result.notes.push_back(
                "device " + std::to_string(d.number) +
                " joins over the air and has not joined in this run: its frame is signed with "
                "the session keys of the document");
        }
        LoRaWANFrameOut out;
        out.device = d.number;
        out.port = port;
        // Each frame sent uses the current counter and advances it, so frames within one event get
        // consecutive counters.
        out.fcnt = state.nextDown++;
        out.payload = payload;
        // In end-node mode the twin plays the device's side and sends an unconfirmed uplink with
        // the same payload rules.
        out.phyPayload = m_model->modeMaster
                             ? dataFrame(kMTypeUnconfirmedDown, Direction::Down, d.devAddr, *out.fcnt,
                                         static_cast<std::uint8_t>(port), payload, keys)
                             : dataFrame(kMTypeUnconfirmedUp, Direction::Up, d.devAddr, *out.fcnt,
                                         static_cast<std::uint8_t>(port), payload, keys);
        result.downlinks.push_back(std::move(out));
    }
}

// ---- Output --------------------------------------------------------------------------------------

std::string twinJson(const std::vector<EventResult>& results) {
    using Json = nlohmann::ordered_json;
    // ordered_json keeps the keys in insertion order, so every event object lists its fields in
    // the order they are set here.
    Json events = Json::array();
    for (const EventResult& r : results) {
        Json e;
        e["kind"] = std::string(eventKindName(r.kind));
        // LoRaWAN events list only the fields their handler set; a refused event may stop before
        // the counter, port or payload is known.
        const bool lora = r.kind == EventKind::Uplink || r.kind == EventKind::Join;
        if (lora) {
            if (r.device > 0) {
                e["device"] = r.device;
            }
            if (r.devAddr) {
                e["dev_addr"] = hex32(*r.devAddr);
            }
            if (r.fcnt) {
                e["fcnt"] = *r.fcnt;
            }
            if (r.port) {
                e["port"] = *r.port;
            }
            if (r.micOk) {
                e["mic"] = *r.micOk ? "ok" : "failed";
            }
            if (r.payload) {
                e["payload"] = toHex(*r.payload);
            }
        } else {
            // KNX events always carry destination and data; a missing value falls back to address
            // 0 or empty data.
            e["destination"] = groupAddressText(r.destination.value_or(0));
            e["data"] = toHex(r.data.value_or(Bytes{}));
        }
        // The rule list appears only for uplinks, and appears even when empty, such as for a
        // refused frame.
        if (r.kind == EventKind::Uplink) {
            Json rules = Json::array();
            for (const RuleResult& rr : r.rules) {
                rules.push_back(
                    Json{{"rule", rr.rule}, {"result", std::string(ruleOutcomeName(rr.outcome))}});
            }
            e["rules"] = rules;
        }
        // Array changes, telegrams, downlinks and notes are always present as lists, empty when
        // there is nothing to report.
        Json changes = Json::array();
        for (const ArrayChange& c : r.arrayChanges) {
            changes.push_back(
                Json{{"position", c.position}, {"before", toHex(c.before)}, {"after", toHex(c.after)}});
        }
        e["array_changes"] = changes;
        Json knx = Json::array();
        for (const KnxTelegram& t : r.knx) {
            knx.push_back(Json{{"row", t.row},
                               {"source", individualAddressText(t.frame.source)},
                               {"destination", t.frame.group ? groupAddressText(t.frame.destination)
                                                             : individualAddressText(t.frame.destination)},
                               {"priority", std::string(priorityName(t.frame.priority))},
                               {"data", toHex(t.frame.data)},
                               {"cemi", toHex(t.cemi)}});
        }
        e["knx"] = knx;
        Json downs = Json::array();
        for (const LoRaWANFrameOut& d : r.downlinks) {
            Json o;
            o["device"] = d.device;
            if (d.port) {
                o["port"] = *d.port;
            }
            if (d.fcnt) {
                o["fcnt"] = *d.fcnt;
            }
            if (d.payload) {
                o["payload"] = toHex(*d.payload);
            }
            o["phy_payload"] = toBase64(d.phyPayload);
            downs.push_back(o);
        }
        e["downlinks"] = downs;
        e["notes"] = r.notes;
        events.push_back(e);
    }
    Json root;
    root["events"] = events;
    root["model"] = std::string(twinModelNote());
    // Compact JSON on one line, followed by a newline.
    return root.dump() + "\n";
}

// The same content as twinJson as readable lines: one header line per event, numbered from 1, and
// then its details indented.
std::string twinText(const std::vector<EventResult>& results) {
    std::ostringstream out;
    out << twinModelNote() << "\n";
    int n = 0;
    for (const EventResult& r : results) {
        out << "Event " << ++n << ": " << eventKindName(r.kind);
        if (r.kind == EventKind::Uplink || r.kind == EventKind::Join) {
            if (r.device > 0) {
                out << ", device " << r.device;
            }
            if (r.devAddr) {
                out << ", DevAddr " << hex32(*r.devAddr);
            }
            if (r.fcnt) {
                out << ", FCnt " << *r.fcnt;
            }
            if (r.port) {
                out << ", port " << *r.port;
            }
            if (r.micOk) {
                out << ", MIC " << (*r.micOk ? "ok" : "failed");
            }
        } else {
            out << " " << groupAddressText(r.destination.value_or(0)) << " = "
                << toHex(r.data.value_or(Bytes{}));
        }
        // A refused event is marked at the end of its header line.
        out << (r.refused ? " - refused" : "") << "\n";
        if (r.payload) {
            out << "  payload " << toHex(*r.payload) << "\n";
        }
        for (const RuleResult& rr : r.rules) {
            out << "  uplink rule " << rr.rule << ": " << ruleOutcomeName(rr.outcome) << "\n";
        }
        for (const ArrayChange& c : r.arrayChanges) {
            out << "  array " << c.position << ": " << toHex(c.before) << " -> " << toHex(c.after) << "\n";
        }
        for (const KnxTelegram& t : r.knx) {
            out << "  KNX row " << t.row << ": " << individualAddressText(t.frame.source) << " -> "
                << (t.frame.group ? groupAddressText(t.frame.destination)
                                  : individualAddressText(t.frame.destination))
                << " " << priorityName(t.frame.priority) << " data " << toHex(t.frame.data) << " cEMI "
                << toHex(t.cemi) << "\n";
        }
        for (const LoRaWANFrameOut& d : r.downlinks) {
            out << "  frame to device " << d.device;
            if (d.port) {
                out << " port " << *d.port;
            }
            if (d.fcnt) {
                out << " FCnt " << *d.fcnt;
            }
            if (d.payload) {
                out << " payload " << toHex(*d.payload);
            }
            // The frame's PHYPayload is printed in base64 after the colon.
            out << ": " << toBase64(d.phyPayload) << "\n";
        }
        for (const std::string& note : r.notes) {
            out << "  note: " << note << "\n";
        }
    }
    return out.str();
}

} // namespace fabricor::twin
