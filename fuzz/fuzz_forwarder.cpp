// The live twin's readers of network input: packet-forwarder datagrams (their head, the rxpk JSON of
// a PUSH_DATA played through a twin of a small project, TX_ACK), the txpk planned for what was read,
// and KNXnet/IP tunnelling datagrams (TUNNELLING_REQUEST with cEMI) as the bus reader takes them.
#include "FuzzInput.h"
#include "FuzzTwin.h"
#include "compiler/Layout.h"
#include "twin/GatewayTwin.h"
#include "twin/KnxBus.h"
#include "twin/PacketForwarder.h"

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
// 1/2/3: two bytes at position 0, read from the bus and answered to reads; 1/2/4: bit mode.
constexpr const char* kForwarderKnx =
    "<BACnet_to_KNX><KNX_in_Write><row Source_Address=\"1.1.1\" Destination_Address=\"1/2/3\" APCI=\"Write\" "
    "Priority=\"Low\" Extended=\"N\" ReTest=\"N\" On_Change=\"Y\" Position=\"0\" Bit_Mode=\"No\" "
    "Length=\"2\" Mnemonic=\"\"/><row Source_Address=\"1.1.1\" Destination_Address=\"1/2/4\" "
    "APCI=\"Write\" Priority=\"Low\" Extended=\"N\" ReTest=\"N\" On_Change=\"Y\" Position=\"3\" "
    "Bit_Mode=\"3\" Length=\"9\" Mnemonic=\"\"/></KNX_in_Write></BACnet_to_KNX>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    twin::GatewayTwin* gateway = &fuzz::freshFuzzTwin(kForwarderLoRaWAN, kForwarderKnx);
    const std::span<const std::uint8_t> bytes(data, size);
    (void)twin::readCemi(twin::Bytes(bytes.begin(), bytes.end()));

    // The input as a datagram of a KNXnet/IP interface, read as the bus's receive thread reads it on
    // a tunnel whose channel is the one it names (and, once, on another); a telegram taken is played
    // as the live run plays it.
    {
        const twin::Bytes datagram(bytes.begin(), bytes.end());
        twin::TunnelReader reader;
        reader.open(size > 7 ? data[7] : 0);
        for (int pass = 0; pass < 2; ++pass) {
            const twin::TunnelInput in = reader.read(datagram);
            if (in.kind == twin::TunnelInput::Kind::Frame) {
                if (const auto cemi = twin::readCemi(in.body); cemi && cemi->frame.group) {
                    if (cemi->frame.apci == 0x000) {
                        (void)gateway->answerRead(cemi->frame.destination);
                    } else if (gateway->takesGroupAddress(cemi->frame.destination)) {
                        twin::TwinEvent event;
                        event.kind = cemi->frame.apci == 0x040 ? twin::EventKind::KnxResponse
                                                               : twin::EventKind::KnxWrite;
                        event.destination = cemi->frame.destination;
                        event.data = cemi->frame.data;
                        (void)gateway->apply(event);
                    }
                }
            }
        }
        reader.open(static_cast<std::uint8_t>((size > 7 ? data[7] : 0) + 1));
        (void)reader.read(datagram);
    }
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
            const auto result = gateway->apply(p.event);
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
