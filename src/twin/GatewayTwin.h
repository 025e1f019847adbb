#pragma once
// The gateway twin: an offline model of the gateway's rule engine. It takes the project's rules
// exactly as the compiler takes them (the compiler's visitors and enable tests) and plays LoRaWAN
// frames and KNX telegrams through them, in order, from a clean state: the 1536-byte data array
// starts at zero, each device's frame counters at the values given.
//
// How the rules are played (a model of the device, not its program):
//   uplink     the frame's device is found by DevAddr, its 16-bit counter rebuilt to 32 bits, the
//              MIC checked with the network session key and FRMPayload decrypted; each enabled
//              rule of the device with the frame's port, whose test value matches, copies its bytes
//              into the array (too short a payload copies nothing; a later rule wins).
//   KNX in     a GroupValueWrite or GroupValueResponse writes every enabled KNX rule with that
//              destination (byte mode: exactly Length bytes through the rule's swap; bit mode: the
//              low Length bits).
//   KNX out    after an event every enabled "Write" rule sending on change, any of whose bits
//              changed, sends one GroupValueWrite (not back to the address that brought the change).
//   downlinks  after an event each device and port with an enabled on-change downlink rule whose
//              bytes changed gets one unconfirmed frame carrying all enabled downlink rules of that
//              device and port.
// In end-node mode the gateway is itself the end node: it receives downlink frames with the rules
// of the uplink table and sends uplink frames with the rules of the downlink table, under its own
// identity from "ParGen.xml".
#include "common/Result.h"
#include "compiler/Compiler.h"
#include "compiler/KnxRuleTable.h"
#include "compiler/LoRaWANTypes.h"
#include "twin/LoRaWANCrypto.h"
#include "twin/TwinCodec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace fabricor::twin {

inline constexpr int kArrayBytes = 1536;

enum class EventKind { Uplink, Join, KnxWrite, KnxResponse };
std::string_view eventKindName(EventKind kind); // "uplink", "join", "knx-write", "knx-response"

// One event, read and checked before anything runs.
struct TwinEvent {
    EventKind kind = EventKind::Uplink;
    Bytes frame;                   // LoRaWAN: the PHYPayload
    std::uint16_t destination = 0; // KNX: the group address
    Bytes data;                    // KNX: the data
    std::string label;             // how the user gave it, for messages
};

// Reads one event as the user typed it: the kind ("uplink", "join", "knx-write", "knx-response")
// and its text. An uplink text may be a PHYPayload (hex or base64), one rxpk object, an
// {"rxpk":[...]} line or a PUSH_DATA datagram in hex; every frame in it becomes one event. The
// error names what cannot be read.
Result<std::vector<TwinEvent>> readEvent(std::string_view kind, std::string_view text);
// What a text is by itself: GA=HEX a KNX telegram (KnxWrite: the text cannot tell a write from a
// response), a frame whose MHDR is a Join Request a join, any other frame a received data frame (an
// uplink, or in end-node mode a downlink); nothing when the text cannot be read.
std::optional<EventKind> recogniseEventKind(std::string_view text);
// Reads a text whose kind follows from it (as recogniseEventKind), a KNX telegram as `knxKind`
// (KnxWrite or KnxResponse). Every frame of an rxpk line takes its own kind.
Result<std::vector<TwinEvent>> readRecognisedEvent(std::string_view text,
                                                   EventKind knxKind = EventKind::KnxWrite);
// Frames and KNX data in hex may part their bytes with blanks, colons or dashes; a text that is hex
// but for one character is refused as "not hexadecimal: 'g' at position 19".
//
// Reads an event file: one event a line ("uplink FRAME", "join FRAME", "knx-write GA=HEX",
// "knx-response GA=HEX", or the text alone, its kind recognised), blank lines and lines starting with
// "#" skipped. Errors name the line.
Result<std::vector<TwinEvent>> readEventFile(std::string_view text);

// The events as an events file readEventFile reads back: one line each, "uplink HEX", "join HEX",
// "knx-write GA=HEX" or "knx-response GA=HEX".
std::string eventFileText(const std::vector<TwinEvent>& events);

enum class RuleOutcome { Applied, TestFailed, TooShort, OtherPort };
std::string_view ruleOutcomeName(RuleOutcome outcome); // "applied", "test-failed", "too-short", "other-port"

struct RuleResult {
    int rule = 0; // number in the device's list, from 1
    RuleOutcome outcome = RuleOutcome::Applied;
};

struct ArrayChange {
    int position = 0;
    Bytes before;
    Bytes after;
};

struct KnxTelegram {
    int row = 0; // KNX rule row, from 1
    KnxFrame frame;
    Bytes cemi; // L_Data.req
};

struct LoRaWANFrameOut {
    int device = 0; // from 1, as the device table numbers it
    std::optional<int> port;
    std::optional<std::uint32_t> fcnt;
    std::optional<Bytes> payload; // plaintext FRMPayload
    Bytes phyPayload;
};

struct EventResult {
    EventKind kind = EventKind::Uplink;
    bool refused = false;
    int device = 0; // LoRaWAN: from 1; 0 when no device was found
    std::optional<std::uint32_t> devAddr;
    std::optional<std::uint32_t> fcnt;
    std::optional<int> port;
    std::optional<bool> micOk;
    std::optional<Bytes> payload;
    std::optional<std::uint16_t> destination; // KNX events
    std::optional<Bytes> data;
    std::vector<RuleResult> rules;
    std::vector<ArrayChange> arrayChanges;
    std::vector<KnxTelegram> knx;
    std::vector<LoRaWANFrameOut> downlinks;
    std::vector<std::string> notes;
};

struct TwinOptions {
    std::uint32_t fcntUp = 0;   // the first counter expected from a device sending uplinks
    std::uint32_t fcntDown = 0; // the first counter of downlink frames
    std::uint32_t appNonce = 1; // join answers, 24 bits
    std::uint32_t netId = 0;    // 24 bits
    bool showKeys = false;      // the session keys of a join in the notes
};

// The rules of a project, read once and indexed.
class TwinModel;

class GatewayTwin {
public:
    // Reads the project's rules through the compiler's visitors; fails like the compiler on a
    // rule it cannot read.
    static Result<std::unique_ptr<GatewayTwin>> create(const ProjectDocuments& documents,
                                                       const TwinOptions& options);
    static Result<std::unique_ptr<GatewayTwin>> create(const std::filesystem::path& projectDir,
                                                       const TwinOptions& options);
    ~GatewayTwin();
    GatewayTwin(const GatewayTwin&) = delete;
    GatewayTwin& operator=(const GatewayTwin&) = delete;

    EventResult apply(const TwinEvent& event);
    // Back to the state of a fresh run.
    void reset();

    const std::array<std::uint8_t, kArrayBytes>& array() const { return m_array; }

    // The counters of each device (in the order of the enabled devices), with the array the state a
    // live run keeps between runs. Session keys of joins are not part of it.
    struct DeviceCounters {
        std::optional<std::uint32_t> lastUp;
        std::uint32_t nextDown = 0;
    };
    std::vector<DeviceCounters> counters() const {
        std::vector<DeviceCounters> out;
        for (const DeviceState& d : m_devices) {
            out.push_back({d.lastUp, d.nextDown});
        }
        return out;
    }
    // Takes a kept state back; counters beyond the device count are ignored.
    void restore(const std::array<std::uint8_t, kArrayBytes>& array,
                 const std::vector<DeviceCounters>& counters) {
        m_array = array;
        for (std::size_t i = 0; i < counters.size() && i < m_devices.size(); ++i) {
            m_devices[i].lastUp = counters[i].lastUp;
            m_devices[i].nextDown = counters[i].nextDown;
        }
    }
    bool endNodeMode() const;
    // Whether an enabled KNX rule reads telegrams to this group address (the bus's writes to it are
    // events of the twin). The rules do not change during a run: safe from any thread.
    bool takesGroupAddress(std::uint16_t group) const;
    // The answer to a GroupValueRead of the group address: a GroupValueResponse with the bytes of
    // the first enabled "Write" rule (row order) that sends on it, as its GroupValueWrite would
    // carry them; nothing when no such rule sends on the address.
    std::optional<KnxTelegram> answerRead(std::uint16_t group) const;
    // The individual addresses the gateway sends from: its own ("KNX_ID_DEV" of "ParGen.xml") and
    // the source of every enabled "Write" rule; sorted. Safe from any thread.
    std::vector<std::uint16_t> ownKnxAddresses() const;
    std::size_t deviceCount() const;
    // The name ("DeviceName") of the device with this number in the device table; empty when none.
    std::string deviceName(int number) const;

private:
    GatewayTwin(std::unique_ptr<TwinModel> model, const TwinOptions& options);
    struct Ciphers {
        CipherKey nwk;
        CipherKey app;
    };
    struct DeviceState {
        std::optional<std::uint32_t> lastUp;
        std::uint32_t nextDown = 0;
        std::optional<SessionKeys> session;     // from a join
        std::shared_ptr<const Ciphers> ciphers; // the keys in use, their schedules made once
        std::set<std::uint16_t> devNonces;
    };
    // Marks array bytes [first, end) as written by the event.
    void touch(std::size_t first, std::size_t end);
    void applyUplink(const TwinEvent& event, EventResult& result);
    void applyJoin(const TwinEvent& event, EventResult& result);
    void applyKnx(const TwinEvent& event, EventResult& result);
    // After an event: the changed bytes recorded, then the telegrams and frames they make.
    void afterChange(const std::array<std::uint8_t, kArrayBytes>& before, const TwinEvent& event,
                     EventResult& result);
    std::vector<std::size_t> recordChanges(const std::array<std::uint8_t, kArrayBytes>& before,
                                           EventResult& result) const;
    void sendKnx(const std::array<std::uint8_t, kArrayBytes>& before, const std::vector<std::size_t>& changed,
                 const TwinEvent& event, EventResult& result) const;
    void sendDownlinks(const std::vector<std::size_t>& changed, EventResult& result);

    std::unique_ptr<TwinModel> m_model;
    TwinOptions m_options;
    std::array<std::uint8_t, kArrayBytes> m_array{};
    std::vector<DeviceState> m_devices;
    std::size_t m_touchedFirst = 0; // the bytes the event wrote lie in [first, end)
    std::size_t m_touchedEnd = 0;
};

// The results as the JSON of `fabricor-cli twin --json`.
std::string twinJson(const std::vector<EventResult>& results);
// The results as text for a person.
std::string twinText(const std::vector<EventResult>& results);
// What differs between two outcomes of one event (the same event played before and after the
// rules changed): the lines of twinText that only the new outcome has, as "+ LINE", and those that
// only the old one has, as "- LINE"; empty when they are the same.
std::vector<std::string> outcomeChanges(const EventResult& before, const EventResult& after);
// The line that says what the twin is.
std::string_view twinModelNote();

} // namespace fabricor::twin
