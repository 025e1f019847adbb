/*
 * Encodes and decodes the datagrams of the packet forwarder's UDP protocol, and turns their JSON
 * payloads into twin events and downlink plans. readDatagram splits the fixed head (version,
 * token, type and, for three types, the gateway EUI) from the JSON text. readRxpk then reads that
 * text into RxPacket values that carry each uplink's radio metadata. planDownlink combines that
 * RxMeta with a BandPlan from bandPlan and a DownlinkRequest to derive a Txpk, which txpkJson
 * serialises and pullResp wraps in a datagram. Every builder starts from forwarderHead, so all
 * datagrams written here share the same first four bytes.
 */
#include "twin/PacketForwarder.h"

#include "compiler/Layout.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace fabricor::twin {

namespace {

constexpr std::size_t kForwarderHead = 4;     // version, token, type
constexpr std::size_t kForwarderEuiHead = 12; // ... and the gateway's EUI

// The token is written big-endian, so token 0x1234 gives the bytes 2, 0x12, 0x34 and then the
// type.
Bytes forwarderHead(std::uint16_t token, ForwarderType type) {
    return Bytes{kForwarderVersion, static_cast<std::uint8_t>(token >> 8), static_cast<std::uint8_t>(token),
                 static_cast<std::uint8_t>(type)};
}

// Lays out the four-byte head, then the EUI big-endian in bytes 4 to 11, then the JSON text
// without a terminator from byte 12. For example, EUI 0x0102030405060708 puts 0x01 at byte 4 and
// 0x08 at byte 11, and an empty json gives exactly 12 bytes.
Bytes forwarderWithEui(std::uint16_t token, ForwarderType type, std::uint64_t eui, std::string_view json) {
    Bytes out(kForwarderEuiHead + json.size());
    const Bytes head = forwarderHead(token, type);
    std::copy(head.begin(), head.end(), out.begin());
    for (int i = 0; i < 8; ++i) {
        out[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(eui >> (8 * (7 - i)));
    }
    std::copy(json.begin(), json.end(), out.begin() + kForwarderEuiHead);
    return out;
}

double roundedToHz(double mhz) {
    return std::round(mhz * 1e6) / 1e6;
}

// "SF7BW125" -> {7, 125}; nothing for another text.
std::optional<std::pair<int, int>> spreadingAndBandwidth(std::string_view datr) {
    // The length and "BW" position checks ensure at least one character sits between "SF" and
    // "BW". For "SF7BW125", bw is 3, the spreading digits are "7" and the width digits are "125".
    if (datr.size() < 6 || datr.substr(0, 2) != "SF") {
        return std::nullopt;
    }
    const auto bw = datr.find("BW");
    if (bw == std::string_view::npos || bw < 3) {
        return std::nullopt;
    }
    int sf = 0;
    int width = 0;
    for (const char c : datr.substr(2, bw - 2)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        sf = sf * 10 + (c - '0');
    }
    for (const char c : datr.substr(bw + 2)) {
        // Rejects the text before the multiply once width passes 10000, so the accumulated int
        // stays at most 100009 and cannot overflow on a long run of digits.
        if (c < '0' || c > '9' || width > 10000) {
            return std::nullopt;
        }
        width = width * 10 + (c - '0');
    }
    return std::pair{sf, width};
}

} // namespace

// The final return covers a value outside the listed enumerators, which the switch does not
// handle.
std::string_view datagramFaultName(DatagramFault fault) {
    switch (fault) {
    case DatagramFault::None:
        return "none";
    case DatagramFault::Version:
        return "version";
    case DatagramFault::Truncated:
        return "truncated";
    case DatagramFault::Type:
        return "type";
    case DatagramFault::Json:
        return "json";
    case DatagramFault::Base64:
        return "base64";
    case DatagramFault::Frame:
        return "frame";
    }
    return "none";
}

// Checks run in order: the four-byte head length, the version byte, the type range, then the eight
// EUI bytes for the types that carry one; the first failure decides the fault. Types without an
// EUI return only their token and type, with gatewayEui left at zero and json left empty.
std::variant<ForwarderDatagram, DatagramError> readDatagram(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kForwarderHead) {
        return DatagramError{DatagramFault::Truncated, "a datagram of " + std::to_string(bytes.size()) +
                                                           " bytes, shorter than the protocol's head"};
    }
    if (bytes[0] != kForwarderVersion) {
        return DatagramError{DatagramFault::Version,
                             "protocol version " + std::to_string(bytes[0]) + ", not 2"};
    }
    ForwarderDatagram d;
    // The token is read big-endian, matching forwarderHead.
    d.token = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    const std::uint8_t type = bytes[3];
    // The types are numbered 0 to 5 with TxAck last, so this one comparison rejects every unknown
    // type.
    if (type > static_cast<std::uint8_t>(ForwarderType::TxAck)) {
        return DatagramError{DatagramFault::Type, "an unknown datagram type " + std::to_string(type)};
    }
    d.type = static_cast<ForwarderType>(type);
    const bool withEui = d.type == ForwarderType::PushData || d.type == ForwarderType::PullData ||
                         d.type == ForwarderType::TxAck;
    if (withEui) {
        if (bytes.size() < kForwarderEuiHead) {
            return DatagramError{DatagramFault::Truncated, "a datagram cut short in the gateway's EUI (" +
                                                               std::to_string(bytes.size()) + " bytes)"};
        }
        // Accumulates the eight EUI bytes big-endian, the inverse of forwarderWithEui.
        for (std::size_t i = 4; i < kForwarderEuiHead; ++i) {
            d.gatewayEui = d.gatewayEui << 8 | bytes[i];
        }
        // Everything after the EUI is kept as the JSON text without parsing it; for PULL_DATA it
        // is normally empty, and for TX_ACK it may be.
        d.json.assign(reinterpret_cast<const char*>(bytes.data()) + kForwarderEuiHead,
                      bytes.size() - kForwarderEuiHead);
        // Only PUSH_DATA requires a payload, and an empty one is reported as Truncated rather than
        // as bad JSON.
        if (d.type == ForwarderType::PushData && d.json.empty()) {
            return DatagramError{DatagramFault::Truncated, "a PUSH_DATA without its JSON"};
        }
    }
    return d;
}

Bytes pushAck(std::uint16_t token) {
    return forwarderHead(token, ForwarderType::PushAck);
}

Bytes pullAck(std::uint16_t token) {
    return forwarderHead(token, ForwarderType::PullAck);
}

Bytes pullResp(std::uint16_t token, std::string_view txpkJson) {
    // Sized once and filled, as forwarderWithEui does (an insert at the end of the 4-byte head trips
    // g++ 12's bounds warning at -O3).
    const Bytes head = forwarderHead(token, ForwarderType::PullResp);
    Bytes out(head.size() + txpkJson.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(txpkJson.begin(), txpkJson.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

Bytes pushData(std::uint16_t token, std::uint64_t gatewayEui, std::string_view json) {
    return forwarderWithEui(token, ForwarderType::PushData, gatewayEui, json);
}

Bytes pullData(std::uint16_t token, std::uint64_t gatewayEui) {
    // PULL_DATA carries no JSON, so the datagram is exactly the 12-byte head.
    return forwarderWithEui(token, ForwarderType::PullData, gatewayEui, {});
}

Bytes txAck(std::uint16_t token, std::uint64_t gatewayEui, std::string_view json) {
    return forwarderWithEui(token, ForwarderType::TxAck, gatewayEui, json);
}

std::variant<RxRead, DatagramError> readRxpk(std::string_view json) {
    // With exceptions turned off, parse returns a discarded value on malformed input instead of
    // throwing, which becomes a Json fault here.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return DatagramError{DatagramFault::Json, "the JSON is not an object"};
    }
    RxRead read;
    const auto rxpk = doc.find("rxpk");
    if (rxpk == doc.end()) {
        return read; // statistics only
    }
    if (!rxpk->is_array()) {
        return DatagramError{DatagramFault::Json, "\"rxpk\" is not a list"};
    }
    // Any malformed packet returns an error for the whole datagram at once, and packets already
    // read from it are dropped.
    for (const auto& p : *rxpk) {
        if (!p.is_object()) {
            return DatagramError{DatagramFault::Json, "an rxpk packet that is not an object"};
        }
        const auto stat = p.find("stat");
        if (stat == p.end() || !stat->is_number_integer()) {
            return DatagramError{DatagramFault::Json, "an rxpk packet without its \"stat\""};
        }
        // A stat other than 1 is counted in crcSkipped and skipped before any of the packet's
        // other fields are checked.
        if (stat->get<long long>() != 1) {
            ++read.crcSkipped;
            continue;
        }
        const auto data = p.find("data");
        const auto tmst = p.find("tmst");
        // tmst must be an unsigned JSON integer that fits in 32 bits, because it is narrowed to a
        // uint32 below; a negative or larger value fails the datagram.
        if (data == p.end() || !data->is_string() || tmst == p.end() || !tmst->is_number_unsigned() ||
            tmst->get<std::uint64_t>() > 0xFFFFFFFFULL) {
            return DatagramError{DatagramFault::Json, "an rxpk packet without its \"data\" or \"tmst\""};
        }
        const auto frame = fromBase64(data->get<std::string>());
        if (!frame) {
            return DatagramError{DatagramFault::Base64, "the rxpk \"data\" is not base64"};
        }
        // The twin's own reader checks the frame (and "size" against the data).
        const bool join = !frame->empty() && (frame->front() & 0xE0) == 0x00;
        // The whole packet object is handed to readEvent as JSON text, and exactly one event must
        // come back; a reader error or several events fail the datagram with the Frame fault.
        auto events = readEvent(join ? "join" : "uplink", p.dump());
        if (!events || events->size() != 1) {
            return DatagramError{DatagramFault::Frame,
                                 events ? "an rxpk packet of several frames" : events.error()};
        }
        RxPacket packet;
        packet.event = std::move(events->front());
        packet.meta.tmst = static_cast<std::uint32_t>(tmst->get<std::uint64_t>());
        // The remaining fields are optional, and a missing or wrongly typed one keeps the RxMeta
        // default, such as modu "LORA" or codr "4/5".
        if (const auto f = p.find("freq"); f != p.end() && f->is_number()) {
            packet.meta.freq = f->get<double>();
        }
        if (const auto r = p.find("rfch"); r != p.end() && r->is_number_unsigned()) {
            // rfch is clamped to 255 rather than rejected.
            packet.meta.rfch =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(r->get<std::uint64_t>(), 255));
        }
        if (const auto m = p.find("modu"); m != p.end() && m->is_string()) {
            packet.meta.modu = m->get<std::string>();
        }
        if (const auto d = p.find("datr"); d != p.end() && d->is_string()) {
            packet.meta.datr = d->get<std::string>();
        }
        if (const auto c = p.find("codr"); c != p.end() && c->is_string()) {
            packet.meta.codr = c->get<std::string>();
        }
        read.packets.push_back(std::move(packet));
    }
    return read;
}

// An empty text, or an object without a "txpk_ack" object, counts as success and leaves error
// "NONE". Text that does not parse as an object reports "UNREADABLE".
TxAckRead readTxAck(std::string_view json) {
    TxAckRead read;
    if (json.empty()) {
        return read;
    }
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        read.error = "UNREADABLE";
        return read;
    }
    const auto ack = doc.find("txpk_ack");
    if (ack == doc.end() || !ack->is_object()) {
        return read;
    }
    if (const auto e = ack->find("error"); e != ack->end() && e->is_string()) {
        read.error = e->get<std::string>();
    }
    if (const auto w = ack->find("warn"); w != ack->end() && w->is_string()) {
        read.warn = w->get<std::string>();
    }
    return read;
}

// Any band not listed falls through to the EU868 plan, and its band field is then kEU868 rather
// than the value passed in.
BandPlan bandPlan(std::uint32_t band) {
    switch (band) {
    case layout::kUS915:
        return BandPlan{band, 923.3, 8, 20};
    case layout::kKR920:
        return BandPlan{band, 921.9, 0, 14};
    case layout::kAS923:
        return BandPlan{band, 923.2, 2, 14};
    default:
        return BandPlan{layout::kEU868, 869.525, 0, 14};
    }
}

std::string dataRateText(std::uint32_t band, int dr) {
    if (band == layout::kUS915) {
        if (dr >= 0 && dr <= 3) {
            return "SF" + std::to_string(10 - dr) + "BW125";
        }
        if (dr == 4) {
            return "SF8BW500";
        }
        if (dr >= 8 && dr <= 13) {
            return "SF" + std::to_string(20 - dr) + "BW500";
        }
        return {};
    }
    if (dr >= 0 && dr <= 5) {
        return "SF" + std::to_string(12 - dr) + "BW125";
    }
    if (dr == 6 && band == layout::kEU868) {
        return "SF7BW250";
    }
    return {};
}

Txpk planDownlink(const RxMeta& meta, const Bytes& phyPayload, const BandPlan& band,
                  const DownlinkRequest& request) {
    Txpk t;
    t.data = phyPayload;
    t.powe = request.powe.value_or(band.powe);
    t.rfch = 0; // the radio that transmits (the forwarder's configuration enables TX on radio 0)
    const int rx2Dr = request.rx2Dr.value_or(band.rx2Dr);
    // Shared by the Rx2 and Immediate paths. When the requested rate has no text in this band, the
    // band default is used, so an EU868 request for DR7 sends "SF12BW125" from default DR0.
    const auto rx2 = [&] {
        t.freq = band.rx2Freq;
        t.datr = dataRateText(band.band, rx2Dr);
        if (t.datr.empty()) {
            t.datr = dataRateText(band.band, band.rx2Dr);
        }
        t.codr = "4/5";
    };
    // Immediate returns before tmst is set, so its Txpk carries no tmst and the uplink meta is
    // never read.
    if (request.window == RxWindow::Immediate) {
        t.imme = true;
        rx2();
        return t;
    }
    // The delays are in microseconds: 1 s for RX1 and 2 s for RX2, each 4 s longer for a join
    // accept.
    const std::uint32_t delay = request.window == RxWindow::Rx1 ? (request.joinAccept ? 5000000U : 1000000U)
                                                                : (request.joinAccept ? 6000000U : 2000000U);
    // With tmst 4294000000, an RX1 data downlink sums to 4295000000, which wraps to 32704.
    t.tmst = meta.tmst + delay; // unsigned: wraps at 2^32 as the concentrator's counter does
    if (request.window == RxWindow::Rx2) {
        rx2();
        return t;
    }
    // RX1 repeats the uplink's radio parameters, and a missing coding rate falls back to "4/5".
    t.freq = meta.freq;
    t.datr = meta.datr;
    t.codr = meta.codr.empty() ? "4/5" : meta.codr;
    if (band.band == layout::kUS915) {
        // The downlink channel is the uplink channel modulo 8; the data rate the 500 kHz one of the
        // same spreading factor (an SF8 500 kHz uplink answers at SF7).
        const auto sb = spreadingAndBandwidth(meta.datr);
        int channel = 0;
        if (sb && sb->second == 500) {
            // 500 kHz uplink channels step by 1.6 MHz from 903.0 and 125 kHz ones by 0.2 MHz from
            // 902.3. For example, 903.9 MHz at 125 kHz gives channel 8, which becomes downlink
            // channel 0 at 923.3 MHz.
            channel = static_cast<int>(std::lround((meta.freq - 903.0) / 1.6));
        } else {
            channel = static_cast<int>(std::lround((meta.freq - 902.3) / 0.2));
        }
        // The double modulo keeps a channel computed from a frequency below the base inside 0..7
        // instead of negative.
        channel = ((channel % 8) + 8) % 8;
        t.freq = 923.3 + 0.6 * channel;
        // When datr is not of the form SFxBWy, the uplink text is kept. A 125 kHz SF10 uplink
        // answers with "SF10BW500".
        if (sb) {
            const int sf = sb->second == 500 ? std::max(7, sb->first - 1) : sb->first;
            t.datr = "SF" + std::to_string(sf) + "BW500";
        }
    }
    // Rounding happens here and again in txpkJson, so the Txpk itself already holds whole-hertz
    // values.
    t.freq = roundedToHz(t.freq);
    return t;
}

std::string txpkJson(const Txpk& txpk) {
    // ordered_json keeps insertion order, so the keys are emitted in the order written below.
    nlohmann::ordered_json t;
    t["imme"] = txpk.imme;
    // tmst is omitted when unset, as for an Immediate downlink, which sets imme instead.
    if (txpk.tmst) {
        t["tmst"] = *txpk.tmst;
    }
    t["freq"] = roundedToHz(txpk.freq);
    t["rfch"] = txpk.rfch;
    t["powe"] = txpk.powe;
    t["modu"] = txpk.modu;
    t["datr"] = txpk.datr;
    t["codr"] = txpk.codr;
    t["ipol"] = txpk.ipol;
    t["ncrc"] = txpk.ncrc;
    // size counts the raw payload bytes, not the base64 characters.
    t["size"] = txpk.data.size();
    t["data"] = toBase64(txpk.data);
    nlohmann::ordered_json root;
    root["txpk"] = std::move(t);
    return root.dump();
}

} // namespace fabricor::twin
