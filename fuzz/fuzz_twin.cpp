// The gateway twin's readers of outside input: an uplink or join text (PHYPayload in hex or
// base64, rxpk objects and lines, PUSH_DATA datagrams), KNX telegram texts and whole event files,
// each played through a twin of a small project with rules on the frame's device and port.
#include "FuzzInput.h"
#include "FuzzTwin.h"
#include "twin/GatewayTwin.h"

namespace {

// One ABP device whose keys and address are fixed here, with an uplink rule on port 1 and a
// downlink rule on port 300, so frames the fuzzer builds for this device and port can reach the
// rules.
constexpr const char* kLoRaWAN =
    "<LoRaWAN_Gateway><LoRaWAN_Devices_List><LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"0011223344556677\" "
    "JoinEUI=\"0102030405060708\" DeviceName=\"d\" ActivationMethod=\"Activation by Personalization [ABP]\" "
    "NetworkSessionKey=\"000102030405060708090A0B0C0D0E0F\" "
    "ApplicationSessionKey=\"F0E0D0C0B0A090807060504030201000\" "
    "ApplicationKey=\"000102030405060708090A0B0C0D0E0F\" DeviceAddress=\"26011BDA\" "
    "Mnemonic=\"\"><LoRaWAN_Rules>"
    "<LoRaWAN_UpLink_Rules><Rule Enable=\"Y\" Port=\"1\" StartTest=\"0\" HexTest=\"Y\" ValueTest=\"01\" "
    "StartBit=\"1\" NumberBits=\"4\" PositionBit=\"1534\" Mnemonic=\"\"/></LoRaWAN_UpLink_Rules>"
    "<LoRaWAN_DownLink_Rules><Rule Enable=\"Y\" Port=\"300\" StartBit=\"0\" NumberBits=\"2\" OnChange=\"Y\" "
    "OnCommand=\"Y\" OnTimer=\"Y\" Time=\"1\" PositionBit=\"1534\" Mnemonic=\"\"/></LoRaWAN_DownLink_Rules>"
    "</LoRaWAN_Rules></LoRaWAN_Device></LoRaWAN_Devices_List></LoRaWAN_Gateway>";
// Both rows write the same group address 1/2/3 with other positions, bit modes and lengths, so one
// telegram to 1/2/3 meets two rows at once.
constexpr const char* kKnx =
    "<BACnet_to_KNX><KNX_in_Write><row Source_Address=\"1.1.1\" Destination_Address=\"1/2/3\" APCI=\"Write\" "
    "Priority=\"Low\" "
    "Extended=\"N\" ReTest=\"N\" On_Change=\"Y\" Poll_Time=\"1\" Position=\"1499\" Bit_Mode=\"5\" "
    "Length=\"255\" "
    "Mnemonic=\"\"/><row Source_Address=\"1.1.1\" Destination_Address=\"1/2/3\" APCI=\"Write\" "
    "Priority=\"Low\" "
    "Format=\"Swap32\" "
    "Extended=\"N\" ReTest=\"N\" On_Change=\"Y\" Poll_Time=\"1\" Position=\"1498\" Bit_Mode=\"No\" "
    "Length=\"3\" "
    "Mnemonic=\"\"/></KNX_in_Write></BACnet_to_KNX>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const std::string_view text = fuzz::asText(data, size);
    // The twin is built from the two project texts above; every event of this input is applied to
    // this same twin, in the order read.
    twin::GatewayTwin* gateway = &fuzz::freshFuzzTwin(kLoRaWAN, kKnx);
    // The same text is tried as each of the three kinds; a kind that does not read gives nothing
    // and is skipped, so one input can drive up to three sets of events.
    for (const char* kind : {"uplink", "join", "knx-write"}) {
        if (auto events = twin::readEvent(kind, text)) {
            for (const auto& event : *events) {
                (void)gateway->apply(event);
            }
        }
    }
    // The text is read once more as a whole event file; results are kept in event order so both
    // output forms are built from the full run.
    if (auto events = twin::readEventFile(text)) {
        std::vector<twin::EventResult> results;
        for (const auto& event : *events) {
            results.push_back(gateway->apply(event));
        }
        (void)twin::twinJson(results);
        (void)twin::twinText(results);
    }
    // Always 0, as libFuzzer expects: faults show only as crashes, traps or sanitizer reports.
    return 0;
}
