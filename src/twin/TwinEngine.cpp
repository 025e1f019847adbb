// The engine: plays one event on the array and the devices' states, then sends what changed.
#include "twin/TwinModel.h"

#include "common/Text.h"
#include "compiler/Layout.h"

#include <algorithm>
#include <sstream>

namespace fabricor::twin {

namespace {

// The smallest counter not below `expected` whose low 16 bits are `low`.
std::uint32_t rebuildCounter(std::uint32_t expected, std::uint16_t low) {
    // Keeps the high half of `expected` and puts `low` in the low half. If that lands below
    // `expected`, the low half has wrapped since, so one step of 0x10000 is added. Example:
    // expected 0x0001FFF0 and low 0x0005 give 0x00010005, which is below expected, so the result
    // is 0x00020005. Expected 0x00010003 with low 0x0005 gives 0x00010005 unchanged. The sum is
    // formed in 64 bits and the cast cuts it back to 32.
    std::uint64_t candidate = (expected & 0xFFFF0000U) | low;
    if (candidate < expected) {
        candidate += 0x10000;
    }
    return static_cast<std::uint32_t>(candidate);
}

// The largest counter not above `last` whose low 16 bits are `low`: the one a repeated frame was
// taken at; nothing when there is none.
std::optional<std::uint32_t> takenCounter(std::uint32_t last, std::uint16_t low) {
    // Mirror of rebuildCounter going down: a candidate above `last` is moved one 0x10000 step
    // lower. Example: last 0x00020003 and low 0x0005 give 0x00020005, which is above last, so the
    // result is 0x00010005. With last 0x00000003 there is no lower step, so nothing is returned. A
    // candidate equal to `last` is returned as is, so the last taken frame itself counts as taken.
    std::uint32_t candidate = (last & 0xFFFF0000U) | low;
    if (candidate > last) {
        if (candidate < 0x10000U) {
            return std::nullopt;
        }
        candidate -= 0x10000U;
    }
    return candidate;
}

// Bits are numbered from the least significant bit of byte 0 upward, so bit 10 is bit 2 of byte 1.
// Callers keep `bit` within 0 and 8 * kArrayBytes; nothing is checked here.
bool bitAt(const std::array<std::uint8_t, kArrayBytes>& a, long long bit) {
    return ((a[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1) != 0;
}

// The rule's swap, the same both ways; other conversions are not modelled (the bytes move as they are).
void applyFormat(Bytes& bytes, int code) {
    // Reverses each whole group of `size` bytes in place. A tail shorter than a group stays as it
    // is, so a b c d e under size 2 becomes b a d c e.
    const auto swapGroups = [&](std::size_t size) {
        for (std::size_t i = 0; i + size <= bytes.size(); i += size) {
            std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                         bytes.begin() + static_cast<std::ptrdiff_t>(i + size));
        }
    };
    // Only codes 1 to 3 reorder the bytes. Code 0 and every code from 4 up leave them untouched,
    // and noteConversions reports the codes from 4 up.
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

// The index is the rule's format field, its flags masked and shifted down by 12. Any code outside
// 0..9 prints as "?".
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

// The destination prints as a group address for a group rule, otherwise as an individual address.
std::string knxRuleName(const ModelKnx& k) {
    return "KNX row " + std::to_string(k.row) + " (" +
           (k.group() ? groupAddressText(k.e.Destination_Address)
                      : individualAddressText(k.e.Destination_Address)) +
           ")";
}

// Format codes from 4 up are the value conversions in formatName's table, which applyFormat does
// not perform. Each is reported as a note instead, and the bytes travel unconverted.
void noteConversions(const ModelKnx& k, EventResult& result) {
    const int format = (k.e.Flags & layout::knx::kFlagFormatMask) >> 12;
    if (format >= 4) {
        result.notes.push_back(knxRuleName(k) + ": not modelled: " + std::string(formatName(format)) +
                               " (the raw bytes are moved)");
    }
    // The factor is compared exactly with 1.0, so any other stored value, however close, gives the
    // note. The stream prints it in default float format.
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
    // The header is 9 bytes: MHDR, DevAddr little-endian, FCtrl 0 (so no FOpts), the low 16 bits
    // of the counter little-endian, and FPort. The full 32-bit `fcnt` still goes into encryption
    // and the MIC, which is why a receiver has to rebuild it as applyUplink does.
    Bytes frame{mhdr,
                static_cast<std::uint8_t>(devAddr),
                static_cast<std::uint8_t>(devAddr >> 8),
                static_cast<std::uint8_t>(devAddr >> 16),
                static_cast<std::uint8_t>(devAddr >> 24),
                0x00,
                static_cast<std::uint8_t>(fcnt),
                static_cast<std::uint8_t>(fcnt >> 8),
                port};
    // Port 0 is encrypted with the network key and every other port with the application key, the
    // same choice applyUplink makes when decrypting.
    const Bytes encrypted = cryptPayload(port == 0 ? keys.nwk : keys.app, dir, devAddr, fcnt, payload);
    frame.insert(frame.end(), encrypted.begin(), encrypted.end());
    // The MIC signs the header and the encrypted payload together, so it is computed after the
    // insert and appended last.
    const auto mic = dataMic(keys.nwk, dir, devAddr, fcnt, frame);
    frame.insert(frame.end(), mic.begin(), mic.end());
    return frame;
}

// The telegram a rule sends with the array's bytes (GroupValueWrite 0x080, GroupValueResponse
// 0x040); the rule lies inside the array. Its notes go to `result` when given.
KnxTelegram knxTelegramOf(const ModelKnx& k, const std::array<std::uint8_t, kArrayBytes>& array,
                          std::uint16_t apci, EventResult* result) {
    // The rule must lie inside the array; answerRead and sendKnx both check that before calling.
    // Notes are collected only when `result` is given.
    KnxTelegram t;
    t.row = k.row;
    t.frame.source = k.e.Source_Address;
    t.frame.destination = k.e.Destination_Address;
    t.frame.group = k.group();
    t.frame.priority = k.e.Priority;
    t.frame.extended = (k.e.Flags & layout::knx::kFlagExtended) != 0;
    t.frame.apci = apci;
    // In bit mode the rule's bits are packed into ceil(bitCount / 8) bytes, with the lowest bits
    // in the last byte. Example: 12 bits give 2 bytes; rule bit 0 goes to data[1] bit 0 and rule
    // bit 9 to data[0] bit 1. applyKnx reads telegram data back in the same order.
    if (k.bitMode()) {
        const std::size_t n = static_cast<std::size_t>((k.bitCount + 7) / 8);
        t.frame.data.assign(n, 0);
        for (long long bit = 0; bit < k.bitCount; ++bit) {
            if (bitAt(array, k.firstBit + bit)) {
                t.frame.data[n - 1 - static_cast<std::size_t>(bit / 8)] |=
                    static_cast<std::uint8_t>(1U << (bit % 8));
            }
        }
        // Values of 6 bits or fewer are marked as short data, the KNX form that carries them
        // inside the APCI byte.
        t.frame.shortData = k.bitCount <= 6;
    } else {
        // Byte rules take Length bytes from Position as they are, then apply the rule's swap; no
        // bit packing applies.
        t.frame.data.assign(array.begin() + k.e.Position, array.begin() + k.e.Position + k.e.Length);
        applyFormat(t.frame.data, (k.e.Flags & layout::knx::kFlagFormatMask) >> 12);
    }
    // A standard KNX frame carries at most 14 data bytes. The telegram is still built and
    // returned; the note only warns. Short data never trigger it.
    if (result && !t.frame.extended && !t.frame.shortData && t.frame.data.size() > 14) {
        result->notes.push_back(knxRuleName(k) + ": " + std::to_string(t.frame.data.size()) +
                                " bytes do not fit a standard frame; the rule is not \"Extended\"");
    }
    if (result) {
        noteConversions(k, *result);
    }
    // The cEMI form is built from the finished frame, so every field above must be set before this
    // line.
    t.cemi = cemiFrame(t.frame);
    return t;
}

} // namespace

// reset() zeroes the array and builds one state per device; every apply relies on m_devices
// holding a state for each model device index.
GatewayTwin::GatewayTwin(std::unique_ptr<TwinModel> model, const TwinOptions& options)
    : m_model(std::move(model)), m_options(options) {
    reset();
}

GatewayTwin::~GatewayTwin() = default;

// An error from building the model is passed on unchanged, so a twin is only made from a complete
// model.
Result<std::unique_ptr<GatewayTwin>> GatewayTwin::create(const ProjectDocuments& documents,
                                                         const TwinOptions& options) {
    auto model = buildTwinModel(documents);
    if (!model) {
        return Error{model.error()};
    }
    return std::unique_ptr<GatewayTwin>(new GatewayTwin(std::move(*model), options));
}

// Loads the project folder, then builds through the documents overload, so both paths share one
// model build.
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

bool GatewayTwin::takesGroupAddress(std::uint16_t group) const {
    return m_model->knxByGroup.count(group) != 0;
}

// Answers a group read from the current array. It uses the first rule in the group's list that
// writes (APCI 128), has at least one bit and lies inside the array. The response uses APCI 0x040
// and collects no notes. When no rule qualifies, nothing is returned.
std::optional<KnxTelegram> GatewayTwin::answerRead(std::uint16_t group) const {
    const auto found = m_model->knxByGroup.find(group);
    if (found == m_model->knxByGroup.end()) {
        return std::nullopt;
    }
    for (const std::size_t i : found->second) {
        const ModelKnx& k = m_model->knx[i];
        if (k.e.APCI == 128 && k.bitCount > 0 && k.firstBit + k.bitCount <= 8LL * kArrayBytes) {
            return knxTelegramOf(k, m_array, 0x040, nullptr);
        }
    }
    return std::nullopt;
}

// Gathers the gateway's own individual address and the source address of every writing rule, then
// sorts and drops duplicates, so each address appears once in ascending order.
std::vector<std::uint16_t> GatewayTwin::ownKnxAddresses() const {
    std::vector<std::uint16_t> own{m_model->knxIndividualAddress};
    for (const ModelKnx& k : m_model->knx) {
        if (k.e.APCI == 128) {
            own.push_back(k.e.Source_Address);
        }
    }
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    return own;
}

std::size_t GatewayTwin::deviceCount() const {
    return m_model->devices.size();
}

// Returns the name of the first device with this number, or an empty string when no device has it.
std::string GatewayTwin::deviceName(int number) const {
    for (const ModelDevice& d : m_model->devices) {
        if (d.number == number) {
            return d.name;
        }
    }
    return {};
}

// Clears everything a run builds up. The array goes to zero and each device gets a fresh state,
// which also forgets its counters, its accepted DevNonces and any joined session.
void GatewayTwin::reset() {
    m_array.fill(0);
    m_devices.assign(m_model->devices.size(), DeviceState{});
    // The gateway sends downlinks and receives uplinks; an end node the other way round.
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        DeviceState& d = m_devices[i];
        d.nextDown = m_model->modeMaster ? m_options.fcntDown : m_options.fcntUp;
        const TLoRaWAN_Device& record = m_model->devices[i].record;
        // Each device starts with the session keys stored in its document record. A successful
        // join replaces the whole Ciphers object with one built from derived keys.
        d.ciphers =
            std::make_shared<const Ciphers>(Ciphers{CipherKey(record.NwkSKey), CipherKey(record.AppSKey)});
    }
}

// Widens the byte range [m_touchedFirst, m_touchedEnd) that recordChanges scans, with the end
// clamped to the array size. apply empties the range before each event, so it spans only bytes
// that event wrote.
void GatewayTwin::touch(std::size_t first, std::size_t end) {
    m_touchedFirst = std::min(m_touchedFirst, first);
    m_touchedEnd = std::max(m_touchedEnd, std::min(end, m_array.size()));
}

// Each event runs against a copy of the array taken first. When the handler does not refuse,
// afterChange compares the copy with the array, lists the changes and sends what they trigger.
EventResult GatewayTwin::apply(const TwinEvent& event) {
    EventResult result;
    result.kind = event.kind;
    const auto before = m_array;
    // First at the array size and end at 0 is the empty range; touch only ever widens it.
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
    // A refused event gets no change list and sends nothing.
    if (!result.refused) {
        afterChange(before, event, result);
        // A telegram that a rule took but that changes no bit.
        if (event.kind != EventKind::Uplink && event.kind != EventKind::Join &&
            m_touchedFirst < m_touchedEnd && result.arrayChanges.empty() && result.notes.empty()) {
            result.notes.push_back("value unchanged");
        }
    }
    return result;
}

// Frames reach here after the frameProblem check, so the MHDR, DevAddr, FCtrl and counter bytes
// are read without size checks.
void GatewayTwin::applyUplink(const TwinEvent& event, EventResult& result) {
    const Bytes& f = event.frame;
    // The message type is the top three bits of MHDR.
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
    // byAddr holds the enabled devices by DevAddr. An unknown address refuses the frame before any
    // device state is touched.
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

    // Only the low 16 bits of the counter travel in the frame, at bytes 6 and 7, little-endian.
    const std::uint16_t low = static_cast<std::uint16_t>(f[6] | (f[7] << 8));
    // The expected counter is one past the last one taken. Before any frame it is the configured
    // start: fcntUp in gateway mode, and fcntDown in end-node mode, where the twin receives what
    // the network sends down.
    const std::uint32_t expected =
        state.lastUp ? *state.lastUp + 1 : (m_model->modeMaster ? m_options.fcntUp : m_options.fcntDown);
    const std::uint32_t fcnt = rebuildCounter(expected, low);
    result.fcnt = fcnt;

    const Ciphers& keys = *state.ciphers;
    const Direction dir = m_model->modeMaster ? Direction::Up : Direction::Down;
    // The MIC is the last 4 bytes and signs everything before it.
    const std::span<const std::uint8_t> signedPart(f.data(), f.size() - 4);
    const auto mic = dataMic(keys.nwk, dir, devAddr, fcnt, signedPart);
    result.micOk = std::equal(mic.begin(), mic.end(), f.end() - 4);
    // A failed MIC is tried again at the latest counter already taken with the same low 16 bits. A
    // match there marks a frame played again, refused under that counter.
    if (!*result.micOk && state.lastUp) {
        // Signed under a counter already taken: the same frame again (an events file played on top
        // of a run that played it), not a wrong key.
        if (const auto taken = takenCounter(*state.lastUp, low)) {
            const auto again = dataMic(keys.nwk, dir, devAddr, *taken, signedPart);
            if (std::equal(again.begin(), again.end(), f.end() - 4)) {
                result.refused = true;
                result.fcnt = *taken;
                result.micOk = true;
                result.notes.push_back("repeated frame counter " + std::to_string(*taken) + " (last taken: " +
                                       std::to_string(*state.lastUp) + "); Clear starts over");
                return;
            }
        }
    }
    // A frame whose MIC fails both ways is refused. The join hint is added only for an OTAA device
    // with no session from this run.
    if (!*result.micOk) {
        result.refused = true;
        result.fcnt = low; // the counter on air; the note names the one the MIC was checked with
        result.notes.push_back("the MIC does not match the network session key of device " +
                               std::to_string(device.number) + " at counter " + std::to_string(fcnt));
        if ((device.record.options & layout::lorawan::kOptionOtaa) != 0 && !state.session) {
            result.notes.push_back("the device joins over the air: play its Join Request first");
        }
        return;
    }
    // The counter is taken only once the MIC holds, so a refused frame never moves the expected
    // counter.
    state.lastUp = fcnt;

    // FOptsLen is the low 4 bits of FCtrl (byte 5), and FPort follows the 8-byte header and the
    // options. If FPort would sit at or after the MIC, the frame has no port and no payload, and
    // no rule is tried.
    const std::size_t foptsLen = f[5] & 0x0F;
    const std::size_t portAt = 8 + foptsLen;
    if (portAt >= f.size() - 4) {
        result.notes.push_back("the frame carries no FPort and no payload");
        return;
    }
    const std::uint8_t port = f[portAt];
    result.port = port;
    // The payload runs from after FPort up to the MIC. Port 0 is decrypted with the network key
    // and other ports with the application key, matching dataFrame.
    const std::span<const std::uint8_t> encrypted(f.data() + portAt + 1, f.size() - 4 - portAt - 1);
    const Bytes payload = cryptPayload(port == 0 ? keys.nwk : keys.app, dir, devAddr, fcnt, encrypted);
    result.payload = payload;

    // Every uplink rule of the device is tried in order and reported. A rule writes only on the
    // same port, with a passing test when it has one, and with a payload long enough. A test fails
    // outright when the payload cannot hold data_test at start_test. Where rules write the same
    // array bytes, the later rule's bytes remain.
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
            // Bytes past the array's end are cut off, not wrapped. With the offset 2 below
            // kArrayBytes and num_bytes 5, room is 2, count is 2, and the note says 3 bytes were
            // not copied. An offset at or past the end gives room 0, and clamping the destination
            // to the end keeps the 0-byte copy in range.
            const int room = std::max(0, kArrayBytes - int(r.byte_offset_memory));
            const int count = std::min(int(r.num_bytes), room);
            // touch clamps the end to the array size, so an offset past the end leaves an empty
            // range.
            touch(r.byte_offset_memory, std::size_t(r.byte_offset_memory) + std::size_t(std::max(count, 0)));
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

// Only gateway mode answers joins. The Join Request is read in LoRaWAN's layout: JoinEUI at 1,
// DevEUI at 9 and DevNonce at 17, each little-endian, then the 4-byte MIC.
void GatewayTwin::applyJoin(const TwinEvent& event, EventResult& result) {
    const Bytes& f = event.frame;
    if (!m_model->modeMaster) {
        result.refused = true;
        result.notes.push_back("in end-node mode the gateway joins itself and answers no Join Request");
        return;
    }
    const std::uint64_t devEui = le64(f, 9);
    const auto found = m_model->byEui.find(devEui);
    if (found == m_model->byEui.end()) {
        result.refused = true;
        std::ostringstream eui;
        // Prints the DevEUI most significant byte first with two hex digits each: bytes below 0x10
        // get a leading "0", so 0x0A prints as "0a".
        eui << std::hex;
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
    // The join MIC is checked with the device's AppKey over every byte but the last 4.
    const auto mic = joinMic(device.record.AppKey, std::span<const std::uint8_t>(f.data(), f.size() - 4));
    result.micOk = std::equal(mic.begin(), mic.end(), f.end() - 4);
    if (!*result.micOk) {
        result.refused = true;
        result.notes.push_back("the MIC does not match the AppKey of device " +
                               std::to_string(device.number));
        return;
    }
    const std::uint16_t devNonce = static_cast<std::uint16_t>(f[17] | (f[18] << 8));
    // Each device remembers every DevNonce it has accepted since the last reset. A join that
    // reuses one is refused before any key changes.
    if (!state.devNonces.insert(devNonce).second) {
        result.refused = true;
        // The nonce prints high byte first, in the order of its value.
        result.notes.push_back("the DevNonce " + toHex({f[18], f[17]}) +
                               " was already used: a replayed Join Request");
        return;
    }
    // Only the low 4 bits of the stored DL settings go into the Join Accept.
    const std::uint8_t dlSettings = device.record.DL_settings & 0x0F;
    LoRaWANFrameOut accept;
    accept.device = device.number;
    accept.phyPayload =
        joinAccept(device.record.AppKey, m_options.appNonce, m_options.netId, device.devAddr, dlSettings, 1);
    result.downlinks.push_back(std::move(accept));
    // The session keys come from the same AppKey, AppNonce, NetID and DevNonce as the Join Accept,
    // and then replace the ciphers. The uplink history is cleared and downlinks restart at counter
    // 0.
    state.session = deriveSessionKeys(device.record.AppKey, m_options.appNonce, m_options.netId, devNonce);
    state.ciphers = std::make_shared<const Ciphers>(
        Ciphers{CipherKey(state.session->nwkSKey), CipherKey(state.session->appSKey)});
    state.lastUp.reset();
    state.nextDown = 0;
    result.notes.push_back("joined: the session keys of device " + std::to_string(device.number) +
                           " are derived; its counters start at 0");
    // The derived keys appear in the notes only when the showKeys option asks for them.
    if (m_options.showKeys) {
        result.notes.push_back(
            "NwkSKey " + toHex(Bytes(state.session->nwkSKey.begin(), state.session->nwkSKey.end())) +
            ", AppSKey " + toHex(Bytes(state.session->appSKey.begin(), state.session->appSKey.end())));
    }
}

// Writes the telegram into the array for each enabled rule on its destination, in the group's list
// order. Rules without bits are skipped with no note; rules reaching past the array are noted and
// skipped.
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
        if (k.bitCount <= 0) {
            continue;
        }
        if (k.firstBit + k.bitCount > 8LL * kArrayBytes) {
            result.notes.push_back(knxRuleName(k) + " reaches past the array: nothing written");
            continue;
        }
        // The touched range covers the rule's bits rounded out to whole bytes: firstBit 10 with
        // bitCount 4 touches byte 1 only (end 2).
        touch(static_cast<std::size_t>(k.firstBit / 8),
              static_cast<std::size_t>((k.firstBit + k.bitCount + 7) / 8));
        if (k.bitMode()) {
            // Telegram data are read from their last byte backward, the packing knxTelegramOf
            // writes, and bytes the telegram lacks read as 0. Example: data 01 80 on a 9-bit rule
            // give rule bit 7 from 0x80 and rule bit 8 from 0x01. Each array bit is set or cleared
            // one at a time, so bits outside the rule keep their value.
            const Bytes& d = event.data;
            for (long long bit = 0; bit < k.bitCount; ++bit) {
                const std::size_t from = static_cast<std::size_t>(bit / 8);
                const bool value = from < d.size() && ((d[d.size() - 1 - from] >> (bit % 8)) & 1) != 0;
                const long long at = k.firstBit + bit;
                auto& byte = m_array[static_cast<std::size_t>(at / 8)];
                const auto mask = static_cast<std::uint8_t>(1U << (at % 8));
                byte = static_cast<std::uint8_t>(value ? (byte | mask) : (byte & ~mask));
            }
        } else {
            // Byte rules need the exact length. The rule's swap is applied before the bytes land
            // at Position, which undoes the swap made on the way out.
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
        // Conversions are noted for each rule that took the data.
        noteConversions(k, result);
    }
}

// Nothing is sent unless some byte actually differs from `before`. KNX telegrams are produced
// before downlinks.
void GatewayTwin::afterChange(const std::array<std::uint8_t, kArrayBytes>& before, const TwinEvent& event,
                              EventResult& result) {
    const std::vector<std::size_t> changed = recordChanges(before, result);
    if (changed.empty()) {
        return;
    }
    sendKnx(before, changed, event, result);
    sendDownlinks(changed, result);
}

// Only the range this event touched is compared, so untouched bytes are never listed.
std::vector<std::size_t> GatewayTwin::recordChanges(const std::array<std::uint8_t, kArrayBytes>& before,
                                                    EventResult& result) const {
    // The changed bytes, as runs.
    std::vector<std::size_t> changed;
    for (std::size_t i = m_touchedFirst; i < m_touchedEnd; ++i) {
        if (before[i] != m_array[i]) {
            changed.push_back(i);
        }
    }
    // Neighbouring changed bytes join into one run. Changes at 3, 4, 5 and 9 give a 3-byte run at
    // 3 and a 1-byte run at 9, each with its bytes before and after.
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
    return changed;
}

void GatewayTwin::sendKnx(const std::array<std::uint8_t, kArrayBytes>& before,
                          const std::vector<std::size_t>& changed, const TwinEvent& event,
                          EventResult& result) const {
    // Marks a change that came from the KNX side, so the echo check below can skip the address it
    // came from.
    const bool fromKnx = event.kind == EventKind::KnxWrite || event.kind == EventKind::KnxResponse;

    // KNX rules whose bits changed, in row order.
    std::vector<std::size_t> knxRules;
    // knxByByte lists the KNX rules covering each array byte. Sorting and dropping duplicates
    // removes the repeats of rules that span several changed bytes.
    for (const std::size_t b : changed) {
        const auto& list = m_model->knxByByte[b];
        knxRules.insert(knxRules.end(), list.begin(), list.end());
    }
    std::sort(knxRules.begin(), knxRules.end());
    knxRules.erase(std::unique(knxRules.begin(), knxRules.end()), knxRules.end());
    for (const std::size_t i : knxRules) {
        const ModelKnx& k = m_model->knx[i];
        // A changed byte may hold bits outside this rule, so the rule sends only when one of its
        // own bits differs. The end is clamped so bitAt stays inside the array.
        const long long end = std::min<long long>(k.firstBit + k.bitCount, 8LL * kArrayBytes);
        bool any = false;
        for (long long bit = k.firstBit; bit < end && !any; ++bit) {
            any = bitAt(before, bit) != bitAt(m_array, bit);
        }
        if (!any) {
            continue;
        }
        const bool write = k.e.APCI == 128;
        const bool onChange = (k.e.Flags & layout::knx::kFlagOnChange) != 0;
        if (fromKnx && k.group() && k.e.Destination_Address == event.destination) {
            continue; // no echo to the address that brought the change
        }
        // Only write rules flagged on-change send here. Write rules that send on command or on
        // their timer are noted but not sent, and rules that are not writes are passed over
        // silently.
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
        // A rule running past the array is reported here instead of being read past the end by
        // knxTelegramOf.
        if (k.firstBit + k.bitCount > 8LL * kArrayBytes) {
            result.notes.push_back(knxRuleName(k) + " reaches past the array: not sent");
            continue;
        }
        // The telegram carries the array's new bits with the write APCI, and its size and
        // conversion notes go to `result`.
        KnxTelegram t = knxTelegramOf(k, m_array, 0x080, &result);
        result.knx.push_back(std::move(t));
    }
}

// On-change rules are grouped by device and port, because one frame per port carries every rule of
// that port. Other rules are listed only as notes. Both lists are sorted and deduplicated, since a
// rule covering several changed bytes appears once per byte.
void GatewayTwin::sendDownlinks(const std::vector<std::size_t>& changed, EventResult& result) {
    // Downlinks: each device and port with an on-change rule whose bytes changed.
    std::vector<std::pair<std::size_t, std::uint16_t>> groups;
    std::vector<DownRef> listed;
    for (const std::size_t b : changed) {
        for (const DownRef& ref : m_model->downByByte[b]) {
            const auto& r = m_model->devices[ref.device].down[ref.rule].r;
            if ((r.options & layout::lorawan::kRuleOnChange) != 0) {
                groups.emplace_back(ref.device, r.port);
            } else {
                listed.push_back(ref);
            }
        }
    }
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
    // The rule wording follows the mode: downlink rules in gateway mode, plain rules in end-node
    // mode.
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
    // Groups come in device index order, then port order, and each gets its own frame and counter
    // value.
    for (const auto& [deviceIndex, port] : groups) {
        const ModelDevice& d = m_model->devices[deviceIndex];
        DeviceState& state = m_devices[deviceIndex];
        // Ports are held in 16 bits but FPort is one byte, so a larger port sends nothing.
        if (port > 255) {
            result.notes.push_back("device " + std::to_string(d.number) + ": port " + std::to_string(port) +
                                   " is not a LoRaWAN FPort (0..255): no frame sent");
            continue;
        }
        // The payload covers every downlink rule on this port, changed or not; its size is the
        // largest byte_offset_frame + num_bytes. Example: rules at frame offset 0 with 2 bytes and
        // at offset 4 with 1 byte make 5 bytes, with bytes 2 and 3 left 0. Bytes a rule would read
        // from past the array also stay 0.
        const auto& indices = d.downByPort.at(port);
        std::size_t size = 0;
        for (const std::size_t ri : indices) {
            size = std::max<std::size_t>(size, std::size_t(d.down[ri].r.byte_offset_frame) +
                                                   d.down[ri].r.num_bytes);
        }
        Bytes payload(size, 0);
        for (const std::size_t ri : indices) {
            const auto& r = d.down[ri].r;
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
        // In gateway mode, an OTAA device that has not joined in this run still holds the
        // document's session keys from reset. The frame is built with them, and a note says so.
        if (!state.session && m_model->modeMaster && (d.record.options & layout::lorawan::kOptionOtaa) != 0) {
            result.notes.push_back(
                "device " + std::to_string(d.number) +
                " joins over the air and has not joined in this run: its frame is signed with "
                "the session keys of the document");
        }
        LoRaWANFrameOut out;
        out.device = d.number;
        out.port = port;
        // One downlink counter per device, shared by all its ports; it moves only when a frame is
        // actually built.
        out.fcnt = state.nextDown++;
        out.payload = payload;
        // In end-node mode the twin plays the node, so its frame goes up, unconfirmed, with the
        // uplink direction in encryption and MIC. Frames are never marked confirmed in either
        // mode.
        out.phyPayload = m_model->modeMaster
                             ? dataFrame(kMTypeUnconfirmedDown, Direction::Down, d.devAddr, *out.fcnt,
                                         static_cast<std::uint8_t>(port), payload, keys)
                             : dataFrame(kMTypeUnconfirmedUp, Direction::Up, d.devAddr, *out.fcnt,
                                         static_cast<std::uint8_t>(port), payload, keys);
        result.downlinks.push_back(std::move(out));
    }
}

} // namespace fabricor::twin
