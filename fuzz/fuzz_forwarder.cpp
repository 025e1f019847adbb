// The live twin's readers of network input: packet-forwarder datagrams (their head, the rxpk JSON of
// a PUSH_DATA played through a twin of a small project, TX_ACK), the txpk planned for what was read,
// and cEMI frames as a KNXnet/IP tunnel delivers them.
#include "FuzzInput.h"
#include "compiler/Layout.h"
#include "twin/GatewayTwin.h"
#include "twin/PacketForwarder.h"

#include <memory>
#include <pugixml.hpp>

namespace {

constexpr const char* kForwarderLoRaWAN =
    "<LoRaWAN_Gateway><LoRaWAN_Devices_List><LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"0011223344556677\" "
    "JoinEUI=\"0102030405060708\" DeviceName=\"d\" ActivationMethod=\"Activation by Personalization [ABP]\" "
    "NetworkSessionKey=\"000102030405060708090A0B0C0D0E0F\" "
    "ApplicationSessionKey=\"F0E0D0C0B0A090807060504030201000\" "
    "ApplicationKey=\"000102030405060708090A0B0C0D0E0F\" DeviceAddress=\"26011BDA\" Class=\"C\" "
    "Mnemonic=\"\"><LoRaWAN_Rules>"
    "<LoRaWAN_UpLink_Rules><Rule Enable=\"Y\" Port=\"1\" StartTest=\"\" LenTest=\"\" HexTest=\"N\" "
    "ValueTest=\"\" StartBit=\"0\" NumberBits=\"2\" "
    "PositionBit=\"0\" Mnemonic=\"\"/></LoRaWAN_UpLink_Rules>"
    "<LoRaWAN_DownLink_Rules><Rule Enable=\"Y\" Port=\"2\" StartBit=\"0\" NumberBits=\"2\" OnChange=\"Y\" "
    "OnCommand=\"N\" "
    "OnTimer=\"N\" Time=\"0\" "
    "PositionBit=\"0\" Mnemonic=\"\"/></LoRaWAN_DownLink_Rules>"
    "</LoRaWAN_Rules></LoRaWAN_Device></LoRaWAN_Devices_List></LoRaWAN_Gateway>";

std::unique_ptr<fabricor::twin::GatewayTwin>& forwarderTwinOnce() {
    static pugi::xml_document lora;
    static std::unique_ptr<fabricor::twin::GatewayTwin> twin;
    if (!twin) {
        lora.load_string(kForwarderLoRaWAN);
        auto made = fabricor::twin::GatewayTwin::create(fabricor::ProjectDocuments{{}, {}, lora}, {});
        if (made) {
            twin = std::move(*made);
        }
    }
    return twin;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    auto& twin = forwarderTwinOnce();
    if (!twin) {
        __builtin_trap(); // the harness's own project must load
    }
    twin->reset();
    const std::span<const std::uint8_t> bytes(data, size);
    (void)twin::readCemi(twin::Bytes(bytes.begin(), bytes.end()));
    const auto read = twin::readDatagram(bytes);
    const auto* d = std::get_if<twin::ForwarderDatagram>(&read);
    if (!d) {
        return 0;
    }
    if (d->type == twin::ForwarderType::TxAck) {
        (void)twin::readTxAck(d->json);
    }
    if (d->type != twin::ForwarderType::PushData) {
        return 0;
    }
    const auto rx = twin::readRxpk(d->json);
    if (const auto* packets = std::get_if<twin::RxRead>(&rx)) {
        for (const auto& p : packets->packets) {
            const auto result = twin->apply(p.event);
            for (const auto& down : result.downlinks) {
                for (const auto window :
                     {twin::RxWindow::Rx1, twin::RxWindow::Rx2, twin::RxWindow::Immediate}) {
                    for (const std::uint32_t band : {layout::kEU868, layout::kUS915}) {
                        twin::DownlinkRequest request;
                        request.window = window;
                        (void)twin::txpkJson(
                            twin::planDownlink(p.meta, down.phyPayload, twin::bandPlan(band), request));
                    }
                }
            }
        }
    }
    return 0;
}
