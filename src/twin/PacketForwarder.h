#pragma once
// The UDP protocol of the LoRaWAN packet forwarder, version 2, as a network server speaks it:
//   PUSH_DATA (gateway -> server: uplinks and statistics as JSON)   answered by PUSH_ACK, same token
//   PULL_DATA (gateway -> server: "I am here, send me downlinks")  answered by PULL_ACK, same token
//   PULL_RESP (server -> gateway: one "txpk" downlink)              answered by TX_ACK, same token
// Every datagram starts with the version byte, a 2-byte token and the type; PUSH_DATA, PULL_DATA and
// TX_ACK then carry the gateway's 8-byte EUI, PUSH_DATA and TX_ACK a JSON text after it.
//
// Also here, as pure functions: the reading of a PUSH_DATA's "rxpk" packets into twin events with
// their radio metadata, and the downlink's "txpk" for a receive window (the timing rules below).
#include "common/Result.h"
#include "twin/GatewayTwin.h"
#include "twin/TwinCodec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fabricor::twin {

inline constexpr std::uint8_t kForwarderVersion = 2;
inline constexpr std::uint16_t kForwarderPort = 1700;

enum class ForwarderType : std::uint8_t {
    PushData = 0,
    PushAck = 1,
    PullData = 2,
    PullResp = 3,
    PullAck = 4,
    TxAck = 5,
};

// Why a datagram was not taken; each kind has its own counter in a live run.
enum class DatagramFault { None, Version, Truncated, Type, Json, Base64, Frame };
std::string_view datagramFaultName(DatagramFault fault); // "version", "truncated", ...

struct ForwarderDatagram {
    ForwarderType type = ForwarderType::PushData;
    std::uint16_t token = 0;
    std::uint64_t gatewayEui = 0; // PUSH_DATA, PULL_DATA, TX_ACK
    std::string json;             // PUSH_DATA, TX_ACK (may be empty for TX_ACK)
};

struct DatagramError {
    DatagramFault fault = DatagramFault::Truncated;
    std::string message;
};

// Reads one datagram; a version other than 2, a datagram cut short of its fixed head or an unknown
// type is an error naming the fault.
std::variant<ForwarderDatagram, DatagramError> readDatagram(std::span<const std::uint8_t> bytes);

Bytes pushAck(std::uint16_t token);
Bytes pullAck(std::uint16_t token);
Bytes pullResp(std::uint16_t token, std::string_view txpkJson);
// What a gateway sends (the stand-in forwarder of the tests, the fuzz seeds).
Bytes pushData(std::uint16_t token, std::uint64_t gatewayEui, std::string_view json);
Bytes pullData(std::uint16_t token, std::uint64_t gatewayEui);
Bytes txAck(std::uint16_t token, std::uint64_t gatewayEui, std::string_view json);

// The radio side of a received frame, as its rxpk gives it.
struct RxMeta {
    std::uint32_t tmst = 0; // the concentrator's microsecond counter at the end of the frame
    double freq = 0;        // MHz
    std::uint32_t rfch = 0;
    std::string modu = "LORA";
    std::string datr; // "SF7BW125"; empty when not LoRa
    std::string codr = "4/5";
};

// One received packet: a twin event (uplink or join) with its radio data.
struct RxPacket {
    TwinEvent event;
    RxMeta meta;
};

// The packets of a PUSH_DATA's JSON whose CRC was good ("stat" 1); packets with another stat are
// counted in `crcSkipped`. A packet whose data is not base64 or not a LoRaWAN frame, or a JSON text
// that is not an object, fails the whole datagram with the fault (the forwarder sends nothing
// half-good in one datagram, so nothing of it is played). A JSON without "rxpk" (statistics only)
// gives no packets.
struct RxRead {
    std::vector<RxPacket> packets;
    std::size_t crcSkipped = 0;
};
std::variant<RxRead, DatagramError> readRxpk(std::string_view json);

// The result of a TX_ACK: "NONE" (or no JSON) is success.
struct TxAckRead {
    std::string error = "NONE";
    std::string warn;
    bool tooLateOrEarly() const { return error == "TOO_LATE" || error == "TOO_EARLY"; }
};
TxAckRead readTxAck(std::string_view json);

// ---- Downlink timing --------------------------------------------------------------------------
//
// The rules the gateway keeps for a class A device (RX1 delay 1 s, join accept delay 5 s):
//   RX1         the uplink's tmst + 1 000 000 us (a join accept + 5 000 000 us), 32-bit wrap; the
//               uplink's frequency, data rate and coding rate (US915: the downlink channel and
//               500 kHz data rate that the uplink channel maps to)
//   RX2         the uplink's tmst + 2 000 000 us (a join accept + 6 000 000 us); the band's RX2
//               frequency and the device's RX2 data rate (the band's default when it has none)
//   class C     sent at once ("imme": true) with the RX2 parameters
// Every downlink has "ipol": true (inverted polarity) and "ncrc": true (no CRC), "powe" from the
// band unless a power is set.

enum class RxWindow { Rx1, Rx2, Immediate };

struct BandPlan {
    std::uint32_t band = 0; // layout::Band
    double rx2Freq = 869.525;
    int rx2Dr = 0;
    int powe = 14;
};
// The band's RX2 frequency, default RX2 data rate and transmit power.
BandPlan bandPlan(std::uint32_t band);
// The "SFxBWy" text of a data rate in a band; empty for one the band has not.
std::string dataRateText(std::uint32_t band, int dr);

struct Txpk {
    bool imme = false;
    std::optional<std::uint32_t> tmst;
    double freq = 0;
    std::uint32_t rfch = 0;
    int powe = 14;
    std::string modu = "LORA";
    std::string datr;
    std::string codr = "4/5";
    bool ipol = true;
    bool ncrc = true;
    Bytes data;
};

struct DownlinkRequest {
    RxWindow window = RxWindow::Rx1;
    bool joinAccept = false;
    std::optional<int> rx2Dr; // the device's RX2 data rate
    std::optional<int> powe;  // a set power; the band's when empty
};

// The txpk of `phyPayload` for the window, timed from the uplink `meta` (ignored for Immediate).
Txpk planDownlink(const RxMeta& meta, const Bytes& phyPayload, const BandPlan& band,
                  const DownlinkRequest& request);
// {"txpk":{...}} with JSON booleans and numbers.
std::string txpkJson(const Txpk& txpk);

} // namespace fabricor::twin
