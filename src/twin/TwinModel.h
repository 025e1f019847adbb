#pragma once
// Inside the twin: the frame layout and byte readers its files share, and the model of a project's
// rules, read once and indexed for the engine (GatewayTwin.h is the public face).
#include "compiler/Layout.h"
#include "twin/GatewayTwin.h"

#include <map>

namespace fabricor::twin {

constexpr std::uint8_t kMTypeJoinRequest = 0x00;
constexpr std::uint8_t kMTypeUnconfirmedUp = 0x40;
constexpr std::uint8_t kMTypeUnconfirmedDown = 0x60;
constexpr std::uint8_t kMTypeConfirmedUp = 0x80;
constexpr std::uint8_t kMTypeConfirmedDown = 0xA0;
constexpr std::size_t kJoinRequestSize = 23;
constexpr std::size_t kMinDataFrame = 12; // MHDR, DevAddr, FCtrl, FCnt, MIC
constexpr std::size_t kMaxPhyPayload = 255;
constexpr std::size_t kMaxFRMPayload = 242; // 255 less MHDR, FHDR, FPort and MIC

inline std::uint32_t le32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
inline std::uint32_t le32(const std::array<std::uint8_t, 4>& b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}
inline std::uint64_t le64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}
inline std::uint64_t le64(const std::array<std::uint8_t, 8>& b) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | b[static_cast<std::size_t>(i)];
    }
    return v;
}
inline std::string hex32(std::uint32_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
        v >>= 4;
    }
    return out;
}

struct ModelRule {
    int number = 0;
    TLoRaWAN_Rule r;
};

struct ModelDevice {
    int number = 0; // position in the document, from 1
    std::string name;
    TLoRaWAN_Device record;
    std::uint32_t devAddr = 0;
    std::uint64_t devEui = 0;
    std::vector<ModelRule> up;
    std::vector<ModelRule> down;
    std::map<std::uint16_t, std::vector<std::size_t>> downByPort; // enabled downlink rules by port
};

struct ModelKnx {
    int row = 0;
    KnxRuleEntry e;
    long long firstBit = 0;
    long long bitCount = 0;
    bool bitMode() const { return (e.Flags & layout::knx::kFlagBitMode) != 0; }
    bool group() const { return (e.Flags & layout::knx::kFlagGroup) != 0; }
};

struct DownRef {
    std::size_t device = 0;
    std::size_t rule = 0;
};

class TwinModel {
public:
    bool modeMaster = true;
    std::uint16_t knxIndividualAddress = 0x11C8; // the gateway's own, "KNX_ID_DEV" (1.1.200 by default)
    std::vector<ModelDevice> devices;
    std::unordered_map<std::uint32_t, std::size_t> byAddr; // the first device with the address
    std::unordered_map<std::uint64_t, std::size_t> byEui;
    std::vector<ModelKnx> knx;
    std::unordered_map<std::uint16_t, std::vector<std::size_t>> knxByGroup; // group rules by destination
    std::vector<std::vector<std::size_t>> knxByByte;                        // rules covering each byte
    std::vector<std::vector<DownRef>> downByByte; // downlink rules reading each byte
};

// The device table's numbers (positions from 1, every element counts) of the devices the compile
// takes, in the compile's order; their "DeviceName" into `names` when given.
std::vector<int> takenDevices(const ProjectDocuments& documents, bool modeMaster,
                              std::vector<std::string>* names = nullptr);

// Reads the project's rules through the compiler's visitors and the device records as the compile
// writes them.
Result<std::unique_ptr<TwinModel>> buildTwinModel(const ProjectDocuments& documents);

} // namespace fabricor::twin
