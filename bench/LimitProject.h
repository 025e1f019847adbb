/*
 * Generates in memory the XML of the limit project as two strings, a KNX rule document and a
 * LoRaWAN gateway document, each sized by its argument. The functions are inline in
 * fabricor::bench, so several benchmark files can include the header without duplicate
 * definitions. Values come from modular arithmetic on the index, keeping them in range while rows
 * differ.
 */
#pragma once
// The project at the limits, shared by the benchmarks: 1024 KNX rules (every fourth in bit mode) and
// 1000 devices with 4 uplink and 4 downlink rules each (8000 rules).
#include <cstdio>
#include <sstream>
#include <string>

namespace fabricor::bench {

// Row 7 is in bit mode (7 % 4 == 3): Destination_Address 7/7/7, Position 21, Bit_Mode 2, Length 4.
// Row 500 gives 20/4/244, Position 1500 % 1498 = 2, Bit_Mode "No" and Length 2.
inline std::string knxDocument(int rows) {
    std::ostringstream out;
    out << "<BACnet_to_KNX><KNX_in_Write>";
    for (int i = 0; i < rows; ++i) {
        const bool bitMode = i % 4 == 3;
        out << "<row Enable=\"Y\" Source_Address=\"1.1.250\" Destination_Address=\"" << (i % 32) << "/"
            << (i % 8) << "/" << (i % 256) << "\" APCI=\"Write\" Priority=\"Low\" Format=\"None\" "
            << "MultiplicationFactor=\"\" Extended=\"N\" ReTest=\"N\" On_Command=\"N\" On_Change=\"Y\" "
            << "On_Timer=\"N\" Poll_Time=\"\" Position=\"" << (i * 3 % 1498) << "\" Bit_Mode=\""
            << (bitMode ? "2" : "No") << "\" Length=\"" << (bitMode ? 4 : 2)
            << "\" TimeOut=\"0\" Mnemonic=\"rule " << i << "\"/>";
    }
    out << "</KNX_in_Write></BACnet_to_KNX><!--SW_VERSION = 1.001-->";
    return out.str();
}

// Uplink rules take consecutive positions, (d * 4 + r) % 1536, wrapping at device 384 back to 0.
// Downlink positions use (d * 7 + r * 3) % 1534, so d = 1, r = 2 gives 13.
inline std::string loraDocument(int devices) {
    std::ostringstream out;
    out << "<LoRaWAN_Gateway><LoRaWAN_Devices_List>";
    for (int d = 0; d < devices; ++d) {
        char eui[17];
        std::snprintf(eui, sizeof eui, "%016X", d + 1);
        out << "<LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"" << eui
            << "\" JoinEUI=\"0102030405060708\" DeviceName=\"dev " << d
            << "\" ActivationMethod=\"Over-the-Air Activation [OTAA]\" NetworkSessionKey=\"\" "
               "ApplicationSessionKey=\"\" ApplicationKey=\"000102030405060708090A0B0C0D0E0F\" "
               "DeviceAddress=\"26011BDA\" Class=\"A\" DiagTimeOut=\"0\" RX2_Datarate=\"SF9BW125\" "
               "Mnemonic=\"\"><LoRaWAN_Rules><LoRaWAN_UpLink_Rules>";
        for (int r = 0; r < 4; ++r) {
            out << "<Rule Enable=\"Y\" Port=\"2\" StartTest=\"\" LenTest=\"\" HexTest=\"N\" ValueTest=\"\" "
                << "StartBit=\"" << r << "\" NumberBits=\"1\" PositionBit=\"" << ((d * 4 + r) % 1536)
                << "\" Mnemonic=\"\"/>";
        }
        out << "</LoRaWAN_UpLink_Rules><LoRaWAN_DownLink_Rules>";
        for (int r = 0; r < 4; ++r) {
            out << "<Rule Enable=\"Y\" Port=\"3\" StartBit=\"" << r
                << "\" NumberBits=\"2\" OnChange=\"Y\" OnCommand=\"N\" OnTimer=\"N\" Time=\"0\" "
                   "PositionBit=\""
                << ((d * 7 + r * 3) % 1534) << "\" Mnemonic=\"\"/>";
        }
        out << "</LoRaWAN_DownLink_Rules></LoRaWAN_Rules></LoRaWAN_Device>";
    }
    out << "</LoRaWAN_Devices_List></LoRaWAN_Gateway><!--SW_VERSION = 1.001-->";
    return out.str();
}

} // namespace fabricor::bench
