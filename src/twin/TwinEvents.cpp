// Events as the user gives them: frames in their common forms, KNX telegrams as GA=HEX, event files.
#include "twin/TwinModel.h"

#include "common/Text.h"

#include <nlohmann/json.hpp>

namespace fabricor::twin {

namespace {

std::string trimmed(std::string_view text) {
    return trim(text);
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// These are the separators accepted between hex groups; hexSlip passes over the same set.
bool isByteSeparator(char c) {
    return c == ' ' || c == '\t' || c == ':' || c == '-';
}

// Bytes in hex as consoles and sniffers copy them: digits only ("4006100b"), or bytes (or groups of
// whole bytes) parted by blanks, colons or dashes ("40 06 10 0b", "40:06:10:0b", "40-06-10-0b").
std::optional<Bytes> eventHex(std::string_view text) {
    // Empty text, or text that starts or ends with a separator, is not split but handed whole to
    // fromHex, which decides.
    if (text.empty() || isByteSeparator(text.front()) || isByteSeparator(text.back())) {
        return fromHex(text);
    }
    Bytes out;
    std::size_t at = 0;
    // Splits at runs of separators and parses each group with fromHex, so each group must hold
    // whole bytes. "40 0610 0b" gives the 4 bytes 40 06 10 0b, and a single bad group fails the
    // whole text.
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && !isByteSeparator(text[end])) {
            ++end;
        }
        const auto group = fromHex(text.substr(at, end - at));
        if (!group) {
            return std::nullopt;
        }
        out.insert(out.end(), group->begin(), group->end());
        at = end;
        while (at < text.size() && isByteSeparator(text[at])) {
            ++at;
        }
    }
    return out;
}

// A text of hex digits (and byte separators) but for one character: a typing slip, named where it
// is (from 1), rather than read as base64.
std::optional<std::string> hexSlip(std::string_view text, std::size_t minDigits) {
    // Counts hex digits, passes over separators and remembers the one other character. A second
    // such character, too few digits, or a non-ASCII character means no slip. Example: "40 06 1g
    // 0b" has 7 digits and the slip 'g' at index 7, reported as position 8.
    std::optional<std::size_t> slip;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHexDigit(text[i])) {
            ++digits;
        } else if (!isByteSeparator(text[i])) {
            if (slip) {
                return std::nullopt;
            }
            slip = i;
        }
    }
    if (!slip || digits < minDigits || static_cast<unsigned char>(text[*slip]) >= 0x80) {
        return std::nullopt;
    }
    return "not hexadecimal: '" + std::string(1, text[*slip]) + "' at position " + std::to_string(*slip + 1);
}

// The structure of a PHYPayload, checked before anything runs.
std::optional<std::string> frameProblem(const Bytes& frame, bool join) {
    // Checks run from the general to the specific: emptiness and the size limit, then the major
    // version in the low 2 bits of MHDR, then the message type, then the layout for that type. The
    // minimum size is checked before byte 5 is read for the FOpts length.
    if (frame.empty()) {
        return "the frame is empty";
    }
    if (frame.size() > kMaxPhyPayload) {
        return "the frame has " + std::to_string(frame.size()) + " bytes, more than a LoRaWAN frame holds";
    }
    const std::uint8_t mtype = frame[0] & 0xE0;
    if ((frame[0] & 0x03) != 0) {
        return "the frame is not LoRaWAN R1 (major version " + std::to_string(frame[0] & 3) + ")";
    }
    if (join) {
        if (mtype != kMTypeJoinRequest) {
            return "the frame is not a Join Request";
        }
        if (frame.size() != kJoinRequestSize) {
            return "a Join Request has 23 bytes, this frame " + std::to_string(frame.size());
        }
        return std::nullopt;
    }
    if (mtype != kMTypeUnconfirmedUp && mtype != kMTypeConfirmedUp && mtype != kMTypeUnconfirmedDown &&
        mtype != kMTypeConfirmedDown) {
        return "the frame is not a data frame (MHDR " + toHex({frame[0]}) + ")";
    }
    if (frame.size() < kMinDataFrame) {
        return "the frame is cut short: " + std::to_string(frame.size()) +
               " bytes, a data frame has at least 12";
    }
    const std::size_t foptsLen = frame[5] & 0x0F;
    // FOpts must fit between the header and the MIC, so the minimum data frame grows by the
    // options length.
    if (kMinDataFrame + foptsLen > frame.size()) {
        return "the frame is cut short: its FOpts run past its end";
    }
    return std::nullopt;
}

// The frames of one uplink text.
Result<std::vector<Bytes>> framesOf(std::string_view rawText) {
    // Forms are tried in order. A text starting with '{' is read as JSON; otherwise hex is tried,
    // which may hold a PUSH_DATA datagram, then base64. A text that fits none gets a slip message
    // when it is hex but for one character.
    const std::string text = trimmed(rawText);
    if (text.empty()) {
        return Error{"no frame given"};
    }
    // Parsed without exceptions: a parse error yields a discarded value. The object is either a
    // list under "rxpk", each packet giving one frame, or a single packet. Every packet needs a
    // base64 "data", and a "size" given as an unsigned number must match the decoded length.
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
    if (auto hex = eventHex(text)) {
        // A PUSH_DATA datagram: version 1 or 2, token, identifier 0, gateway EUI, JSON.
        const Bytes& b = *hex;
        // The JSON starts at byte 12, after 4 header bytes (version, two token bytes, identifier)
        // and the 8-byte gateway EUI.
        if (b.size() > 12 && (b[0] == 1 || b[0] == 2) && b[3] == 0x00 && b[12] == '{') {
            return fromRxpkJson(
                std::string_view(reinterpret_cast<const char*>(b.data()) + 12, b.size() - 12));
        }
        // Any other hex is one frame; its structure is checked later by frameProblem.
        return std::vector<Bytes>{b};
    }
    // The slip is looked for before base64 so that hex with one mistyped character is not silently
    // decoded as base64; at least 4 digits are needed.
    const auto slip = hexSlip(text, 4);
    if (auto base64 = fromBase64(text)) {
        // Base64 that makes no LoRaWAN frame while the text is hex but for one character is a slip.
        if (!slip || !frameProblem(*base64, false) || !frameProblem(*base64, true)) {
            return std::vector<Bytes>{std::move(*base64)};
        }
    }
    if (slip) {
        return Error{*slip};
    }
    return Error{"neither hexadecimal, base64, an rxpk object nor a PUSH_DATA datagram"};
}

// Splits at the first '=': a group address before it and hex data after it, both trimmed. The data
// must be 1 to 254 bytes, and hex with one stray character is reported by where that character
// stands.
Result<TwinEvent> knxEvent(EventKind kind, std::string_view rawText) {
    const std::string text = trimmed(rawText);
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
        return Error{"expected GROUP_ADDRESS=HEX, such as 1/2/3=0c1a"};
    }
    const auto address = parseGroupAddress(trimmed(std::string_view(text).substr(0, eq)));
    if (!address) {
        return Error{"\"" + text.substr(0, eq) + "\" is not a group address"};
    }
    const std::string dataText = trimmed(std::string_view(text).substr(eq + 1));
    auto data = eventHex(dataText);
    // The slip check runs only when the data are not hex, and needs just 1 digit because telegram
    // data can be a single byte.
    if (const auto slip = data ? std::nullopt : hexSlip(dataText, 1)) {
        return Error{"the data \"" + dataText + "\": " + *slip};
    }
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

// A text of the form GA=HEX: what stands before the first "=" is made of the characters of a group
// address (base64 may end in "=" too, but never starts with a group address).
bool looksLikeTelegram(std::string_view text) {
    // The part before the first '=' may hold only digits, '/', '.' and blanks. Base64 letters
    // never pass, so a base64 frame ending in '=' is not taken for a telegram.
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    const std::string address = trimmed(text.substr(0, eq));
    return !address.empty() && address.find_first_not_of("0123456789/. ") == std::string::npos;
}

// The kind a frame's MHDR gives: a Join Request, else a received data frame.
EventKind frameKind(const Bytes& frame) {
    // An empty frame counts as an uplink, so frameProblem reports it as empty rather than as a bad
    // join.
    return !frame.empty() && (frame[0] & 0xE0) == kMTypeJoinRequest ? EventKind::Join : EventKind::Uplink;
}

} // namespace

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
    // A value outside the four kinds prints as "uplink".
    return "uplink";
}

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
    // A value outside the four outcomes prints as "applied".
    return "applied";
}

// Every error is prefixed with the kind and the trimmed text. A text holding several frames
// becomes one event per frame, and the first frame that fails its structure check fails the whole
// text. Unknown kinds are refused.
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
    return Error{"\"" + std::string(kind) + "\" is not an event (uplink, join, knx-write, knx-response)"};
}

// Reads one event per line. Blank lines and lines starting with '#' are skipped. A line starting
// with a known kind word is read as that kind; any other line is recognised from its content.
// Lines are counted from 1, skipped ones included, and the first bad line stops the read with its
// number.
Result<std::vector<TwinEvent>> readEventFile(std::string_view text) {
    std::vector<TwinEvent> events;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string line = trimmed(text.substr(0, end));
        // When no newline follows, the rest of the text is the last line and the loop ends after
        // it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto space = line.find_first_of(" \t");
        const std::string kind = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        const bool named =
            kind == "uplink" || kind == "join" || kind == "knx-write" || kind == "knx-response";
        auto read = named ? readEvent(kind, rest) : readRecognisedEvent(line);
        if (!read) {
            return Error{"line " + std::to_string(lineNumber) + ": " + read.error()};
        }
        for (TwinEvent& e : *read) {
            events.push_back(std::move(e));
        }
    }
    return events;
}

// Text that looks like a telegram is always a write. Otherwise only the first frame is looked at,
// and it gives its kind only if it passes the checks for that kind.
std::optional<EventKind> recogniseEventKind(std::string_view text) {
    if (looksLikeTelegram(text)) {
        return EventKind::KnxWrite;
    }
    auto frames = framesOf(text);
    if (!frames || frames->empty()) {
        return std::nullopt;
    }
    // Only a frame that is one for its kind tells the kind.
    const EventKind kind = frameKind(frames->front());
    if (frameProblem(frames->front(), kind == EventKind::Join)) {
        return std::nullopt;
    }
    return kind;
}

// Each frame takes its kind from its own MHDR, so one rxpk list may yield joins and uplinks
// together; each label uses its own kind's name.
Result<std::vector<TwinEvent>> readRecognisedEvent(std::string_view text, EventKind knxKind) {
    if (looksLikeTelegram(text)) {
        const bool response = knxKind == EventKind::KnxResponse;
        return readEvent(response ? "knx-response" : "knx-write", text);
    }
    auto frames = framesOf(text);
    if (!frames) {
        return Error{trimmed(text) + ": " + frames.error()};
    }
    std::vector<TwinEvent> events;
    for (Bytes& frame : *frames) {
        const EventKind kind = frameKind(frame);
        const std::string label = std::string(eventKindName(kind)) + " " + trimmed(text);
        if (const auto problem = frameProblem(frame, kind == EventKind::Join)) {
            return Error{label + ": " + *problem};
        }
        TwinEvent event;
        event.kind = kind;
        event.frame = std::move(frame);
        event.label = label;
        events.push_back(std::move(event));
    }
    return events;
}

// Writes one line per event in the kind-word form that readEventFile reads: the kind, then the
// frame in hex, or GROUP=HEX for telegrams. Labels are not written.
std::string eventFileText(const std::vector<TwinEvent>& events) {
    std::string out;
    for (const TwinEvent& event : events) {
        out += eventKindName(event.kind);
        out += ' ';
        if (event.kind == EventKind::Uplink || event.kind == EventKind::Join) {
            out += toHex(event.frame);
        } else {
            out += groupAddressText(event.destination) + "=" + toHex(event.data);
        }
        out += '\n';
    }
    return out;
}

} // namespace fabricor::twin
