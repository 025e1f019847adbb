#pragma once
// The LoRaWAN values the compiler builds: the general parameters from the communication
// parameters, and the header, device and rule records of the LoRaWAN tables in image 2.
// Plain value types; the lists own their elements by value.
#include "compiler/ImageBytes.h"
#include "compiler/Layout.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fabricor {

// The LoRaWAN general parameters. A fresh record holds the gateway-mode defaults that a project
// without "ParGen.xml" compiles with.
struct TLoRaWAN_ParGen {
    bool ModeMaster = true; // true: LoRaWAN gateway; false: the gateway is itself an end node
    std::uint32_t RF_Band = layout::kEU868;
    std::string Server_Add{layout::kDefaultServerAddress};
    std::string Server_Port_Up{layout::kDefaultServerPort};
    std::string Server_Port_Down{layout::kDefaultServerPort};
    std::string KA_Interval{layout::kDefaultKeepAlive};
    std::string NetworkType = "false";
    std::array<std::uint8_t, 8> JoinEUI{};     // least significant byte first
    std::uint8_t Activation_method = 0;        // 1 OTAA, 0 ABP
    std::array<std::uint8_t, 16> DevNAME{};    // always zero
    std::array<std::uint8_t, 4> Dev_Address{}; // least significant byte first
    std::array<std::uint8_t, 16> NwkSKey{};    // in text order
    std::array<std::uint8_t, 16> AppSKey{};
    std::array<std::uint8_t, 16> AppKey{};
    std::uint8_t LoRaWAN_Class = 0; // 0 A, 1 B, 2 C
};

struct TLoRaWAN_Device {
    std::array<std::uint8_t, 8> DevEUI{};
    std::array<std::uint8_t, 8> JoinEUI{};
    std::array<std::uint8_t, 16> DevNAME{};
    std::array<std::uint8_t, 16> NwkSKey{};
    std::array<std::uint8_t, 16> AppSKey{};
    std::array<std::uint8_t, 16> AppKey{};
    std::array<std::uint8_t, 4> DevADDR{};
    std::uint32_t options = 0;
    std::uint32_t timeout = 0;
    std::uint8_t DL_settings = 0;
};

struct TLoRaWAN_Rule {
    std::uint16_t num_device = 0;
    std::uint16_t port = 0;
    std::uint16_t start_test = 0;
    std::uint16_t len_test = 0;
    std::uint32_t data_test_add = 0;
    Bytes data_test; // uplink test value, written in the test-value area
    std::uint32_t time_poll = 0;
    std::uint16_t byte_offset_frame = 0;
    std::uint16_t byte_offset_memory = 0;
    std::uint16_t num_bytes = 0;
    std::uint16_t options = 0;
};

struct TLoRaWAN_Infos {
    std::uint32_t Num_Devices = 0;
    std::uint32_t Num_Rules = 0;
    std::uint32_t Address_DevList = 0;
    std::uint32_t Address_RuleList = 0;
    std::uint32_t Address_ConfFile = 0;
    std::uint32_t opzioni_funzionamento = 0; // operating-mode word
    std::uint8_t RF_Band = 0;
    std::uint8_t DataRate = 0;
    std::uint8_t Adaptive_DataRate = 0;
    std::uint8_t Transmission_Type = 0;
    std::uint32_t position_diagnostic = 0; // place of the diagnostic data in the data array
    std::uint8_t Freq_SubBand = 0;
    std::vector<TLoRaWAN_Device> Devices_List;
    std::vector<TLoRaWAN_Rule> Rules_List;
};

// The header as a project without "ParGen.xml" has it: gateway mode, EU868, sub-band 1.
inline TLoRaWAN_Infos gatewayDefaultInfos() {
    TLoRaWAN_Infos infos;
    infos.opzioni_funzionamento = layout::lorawan::kModeGateway;
    infos.Freq_SubBand = 1;
    return infos;
}

} // namespace fabricor
