// The gateway twin on the project at the limits (1000 devices, 8000 rules, 1024 KNX rules): 10 000
// uplinks, ten for each device, through the twin with its KNX telegrams and downlinks. Target:
// under 50 ms for the 10 000 (the frames are made beforehand; the run starts from a clean state).
#include "LimitProject.h"
#include "twin/GatewayTwin.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <pugixml.hpp>

namespace {

using namespace fabricor;

// The network session key; its bytes are those of the NetworkSessionKey hex string the constructor
// writes into every device, so the MIC made for each frame below matches the key the twin reads
// from the document.
const twin::Key kNwk{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The application session key, the same bytes as the ApplicationSessionKey string set on each
// device; it encrypts every payload.
const twin::Key kApp{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

struct Limits {
    pugi::xml_document knx;
    pugi::xml_document lorawan;
    std::vector<twin::TwinEvent> uplinks;
    // Both documents and all 10 000 frames are made here, once, so neither loading nor encryption
    // falls inside the timed loop.
    Limits() {
        knx.load_string(bench::knxDocument(1024).c_str());
        lorawan.load_string(bench::loraDocument(1000).c_str());
        // Each device its own address and ABP keys, so every frame finds its device.
        int d = 0;
        for (pugi::xml_node device :
             lorawan.child("LoRaWAN_Gateway").child("LoRaWAN_Devices_List").children()) {
            char address[16];
            // "2601%04X" gives "26010000" for the first device and "2601012C" for device 300,
            // matching devAddr 0x26010000 + device below; this holds only while the document lists
            // its devices in the order the frame loop counts them.
            std::snprintf(address, sizeof address, "2601%04X", static_cast<unsigned>(d++ & 0xFFFF));
            device.attribute("DeviceAddress").set_value(address);
            device.attribute("ActivationMethod").set_value("Activation by Personalization [ABP]");
            device.attribute("NetworkSessionKey").set_value("000102030405060708090A0B0C0D0E0F");
            device.attribute("ApplicationSessionKey").set_value("0F0E0D0C0B0A09080706050403020100");
        }
        // Counter outer, device inner: all 1000 devices send counter 0 before any sends 1, so each
        // device's counters rise from 0 to 9 in the order the twin meets them.
        for (std::uint32_t fcnt = 0; fcnt < 10; ++fcnt) {
            for (std::uint32_t device = 0; device < 1000; ++device) {
                const std::uint32_t devAddr = 0x26010000 + device;
                // The address goes in least significant byte first, so 0x2601012C becomes 2C 01 01
                // 26; the counter takes two bytes, fcnt then 0, and the last byte is the port, 2.
                twin::Bytes f{0x40,
                              static_cast<std::uint8_t>(devAddr),
                              static_cast<std::uint8_t>(devAddr >> 8),
                              static_cast<std::uint8_t>(devAddr >> 16),
                              static_cast<std::uint8_t>(devAddr >> 24),
                              0,
                              static_cast<std::uint8_t>(fcnt),
                              0,
                              2};
                // Four bytes that differ per counter and per device: device 300 at counter 3 gives
                // 03 2C 01 5A.
                const twin::Bytes payload{static_cast<std::uint8_t>(fcnt), static_cast<std::uint8_t>(device),
                                          static_cast<std::uint8_t>(device >> 8), 0x5A};
                const auto enc = twin::cryptPayload(kApp, twin::Direction::Up, devAddr, fcnt, payload);
                f.insert(f.end(), enc.begin(), enc.end());
                // The MIC covers the header and the already encrypted payload, so it is taken
                // after that insert and appended last.
                const auto mic = twin::dataMic(kNwk, twin::Direction::Up, devAddr, fcnt, f);
                f.insert(f.end(), mic.begin(), mic.end());
                twin::TwinEvent event;
                event.frame = std::move(f);
                uplinks.push_back(std::move(event));
            }
        }
    }
};

void BM_TwinTenThousandUplinksAtTheLimits(benchmark::State& state) {
    static const Limits limits;
    auto made = twin::GatewayTwin::create(ProjectDocuments{{}, limits.knx, limits.lorawan}, {});
    // When the twin cannot be made from the limit project, the run is skipped with the twin's own
    // reason.
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& gateway = **made;
    std::size_t telegrams = 0;
    std::size_t downlinks = 0;
    std::size_t refused = 0;
    for (auto _ : state) {
        // The same 10 000 frames with the same counters are replayed in every pass, so each pass
        // starts from the fresh state the first one had.
        gateway.reset();
        // Zeroed per pass, so the counters set after the loop describe one pass of 10 000 uplinks,
        // not the sum over all iterations.
        telegrams = downlinks = refused = 0;
        for (const auto& event : limits.uplinks) {
            const auto result = gateway.apply(event);
            telegrams += result.knx.size();
            downlinks += result.downlinks.size();
            refused += result.refused ? 1 : 0;
        }
    }
    state.counters["telegrams"] = static_cast<double>(telegrams);
    state.counters["downlinks"] = static_cast<double>(downlinks);
    state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_TwinTenThousandUplinksAtTheLimits)->Unit(benchmark::kMillisecond);

} // namespace
