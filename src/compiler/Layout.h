#pragma once
// Every offset, size and constant of the device's two flash images, in one place.
// Image 1 (bank1.bin) is the 2048-byte parameter block; image 2 (bank2.bin) is the KNX rule
// table followed by the LoRaWAN area (header, device records, rule records, test values and the
// packet-forwarder configuration text). All numbers in the images are little-endian.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fabricor::layout {

// ---- Device addresses -------------------------------------------------------------------------
inline constexpr std::uint32_t kBlockDeviceAddress = 0x07000;  // where the device loads image 1
inline constexpr std::uint32_t kImage2DeviceAddress = 0x80000; // where the device loads image 2

// ---- Image buffers ----------------------------------------------------------------------------
inline constexpr std::size_t kImage1Capacity = 0x20000;
inline constexpr std::size_t kImage2Capacity = 0x80000;

// ---- Parameter block (image 1) ----------------------------------------------------------------
inline constexpr std::size_t kBlockSize = 2048;

namespace block {
// Reset defaults and fixed values that belong to the family's other protocols.
inline constexpr std::size_t kWord000 = 0x000; // 32-bit, 250000
inline constexpr std::size_t kWord004 = 0x004; // 32-bit, 250000
inline constexpr std::size_t kWord008 = 0x008; // 32-bit, 0
inline constexpr std::size_t kWord00C = 0x00C; // 32-bit, 9600
inline constexpr std::uint32_t kWord000Default = 250000;
inline constexpr std::uint32_t kWord004Default = 250000;
inline constexpr std::uint32_t kWord00CDefault = 9600;

inline constexpr std::size_t kEthernet_IP = 0x028;  // 4 bytes, dotted order
inline constexpr std::size_t kEthernet_SM = 0x02C;  // 4 bytes
inline constexpr std::size_t kEthernet_GAT = 0x030; // 4 bytes; 255.255.255.255 = no gateway

inline constexpr std::size_t kPort034 = 0x034; // 16-bit, 10000
inline constexpr std::size_t kPort036 = 0x036; // 16-bit, 10001
inline constexpr std::size_t kPort038 = 0x038; // 16-bit, 10001
inline constexpr std::uint16_t kPort034Default = 10000;
inline constexpr std::uint16_t kPort036Default = 10001;
inline constexpr std::uint16_t kPort038Default = 10001;

inline constexpr std::size_t kBaud190 = 0x190; // 32-bit, 38400 (compile constant)
inline constexpr std::uint32_t kBaud190Value = 38400;

inline constexpr std::size_t kEights = 0x1B4; // 8 bytes, each 8
inline constexpr std::size_t kEightsCount = 8;
inline constexpr std::uint8_t kEightsValue = 8;

inline constexpr std::size_t kTableAddress1BC = 0x1BC;   // 32-bit, 0x80000
inline constexpr std::size_t kKNX_Table_Address = 0x1C0; // 32-bit, 0x80000
inline constexpr std::size_t kCount1C4 = 0x1C4;          // 32-bit, 0
inline constexpr std::size_t kKNX_Rule_Count = 0x1C8;    // 32-bit
inline constexpr std::size_t kKNXnet_Port = 0x1CC;       // 16-bit, 3671
inline constexpr std::uint16_t kKNXnet_PortValue = 3671;
inline constexpr std::size_t kKNX_ID_DEV = 0x1CE; // 16-bit
inline constexpr std::size_t kPort1D4 = 0x1D4;    // 16-bit, 50000
inline constexpr std::size_t kPort1D6 = 0x1D6;    // 16-bit, 50001
inline constexpr std::size_t kPort1D8 = 0x1D8;    // 16-bit, 50002
inline constexpr std::uint16_t kPort1D4Value = 50000;
inline constexpr std::uint16_t kPort1D6Value = 50001;
inline constexpr std::uint16_t kPort1D8Value = 50002;

inline constexpr std::size_t kWiFi_SSID = 0x47C; // 32-byte text
inline constexpr std::size_t kWiFi_SSIDSize = 32;
inline constexpr std::size_t kWiFi_PWD = 0x49C; // 64-byte text
inline constexpr std::size_t kWiFi_PWDSize = 64;
inline constexpr std::size_t kDHCP_Flags = 0x4E8;         // 16-bit
inline constexpr std::size_t kWiFi_EN_DHCP = 0x4EA;       // 8-bit
inline constexpr std::size_t kWiFi_Secure_Type = 0x4EB;   // 8-bit
inline constexpr std::size_t kWiFi_DHCP_First_IP = 0x4EC; // 32-bit, dotted order
inline constexpr std::size_t kWiFi_DHCP_SM = 0x4F0;       // 32-bit, dotted order
inline constexpr std::size_t kWiFi_Lease_Time = 0x4F4;    // 32-bit, seconds
inline constexpr std::size_t kWiFi_Max_Client = 0x4F8;    // 8-bit, clients + 1
inline constexpr std::size_t kWiFi_Type = 0x4F9;          // 8-bit
inline constexpr std::size_t kWiFi_Channel = 0x4FA;       // 8-bit
inline constexpr std::size_t kWiFi_Auto_Channel = 0x4FB;  // 8-bit
inline constexpr std::size_t kWiFi_IP = 0x4FC;            // 4 bytes
inline constexpr std::size_t kWiFi_SM = 0x500;            // 4 bytes
inline constexpr std::size_t kWiFi_GAT = 0x504;           // 4 bytes
inline constexpr std::size_t kWiFiSecondAddress = 0x508;  // 12 bytes, zero in this model
inline constexpr std::size_t kWiFiSecondAddressSize = 12;
inline constexpr std::size_t kDevice_Name = 0x514; // 32 bytes: at most 31 characters and a zero
inline constexpr std::size_t kDevice_NameSize = 32;
inline constexpr std::size_t kDevice_NameMaxChars = 31;
inline constexpr std::size_t kDNS_Secondary = 0x53C;  // 4 bytes
inline constexpr std::size_t kDNS_Primary = 0x58C;    // 4 bytes
inline constexpr std::size_t kConfig_Version = 0x66C; // 8 bytes: "1.001" and zeros
inline constexpr std::size_t kConfig_VersionSize = 8;
inline constexpr std::string_view kConfig_VersionText = "1.001";
inline constexpr std::size_t kLoRaWAN_Address = 0x674; // 32-bit, 0x86000
inline constexpr std::size_t kChecksum = 0x7FC;        // 32-bit byte sum of 0x000..0x7FB
} // namespace block

// Parameter-block defaults of the reset.
inline constexpr std::uint8_t kDefaultEthernetIp[4] = {192, 168, 2, 205};
inline constexpr std::uint8_t kDefaultEthernetSm[4] = {255, 255, 255, 0};
inline constexpr std::uint8_t kNoGateway[4] = {255, 255, 255, 255};

// ---- KNX rule table (image 2 offset 0) --------------------------------------------------------
inline constexpr std::size_t kKnxTableOffset = 0;
inline constexpr std::size_t kKnxRuleCount = 1024;
inline constexpr std::size_t kKnxRuleSize = 24;
inline constexpr std::size_t kKnxTableSize = kKnxRuleCount * kKnxRuleSize; // 24576

namespace knx {
inline constexpr std::size_t kPoll_Time = 0;
inline constexpr std::size_t kTimeOut = 4;
inline constexpr std::size_t kPriority = 8;
inline constexpr std::size_t kLength = 9;
inline constexpr std::size_t kFlags = 10;
inline constexpr std::size_t kAPCI = 12;
inline constexpr std::size_t kSource_Address = 14;
inline constexpr std::size_t kDestination_Address = 16;
inline constexpr std::size_t kPosition = 18;
inline constexpr std::size_t kMultiplication_Factor = 20;

inline constexpr std::uint16_t kFlagOnChange = 0x0001;
inline constexpr std::uint16_t kFlagReTest = 0x0002;
inline constexpr std::uint16_t kFlagOnCommand = 0x0008;
inline constexpr std::uint16_t kFlagExtended = 0x0010;
inline constexpr std::uint16_t kFlagGroup = 0x0020;
inline constexpr std::uint16_t kFlagBitMode = 0x0040;
inline constexpr std::uint16_t kFlagFormatMask = 0xF000;

inline constexpr long long kMaxLength = 255; // the Length field is one byte
inline constexpr long long kDefaultPollTime = 1000;
} // namespace knx

// ---- LoRaWAN area (image 2 behind the KNX table) ----------------------------------------------
inline constexpr std::size_t kLoRaWANOffset = kKnxTableOffset + kKnxTableSize; // 0x6000
inline constexpr std::uint32_t kLoRaWANDeviceAddress = kImage2DeviceAddress + kLoRaWANOffset;
inline constexpr std::uint32_t kKnxTableDeviceAddress = kImage2DeviceAddress + kKnxTableOffset;

inline constexpr std::size_t kLoRaWANHeaderSize = 36;
inline constexpr std::size_t kLoRaWANDeviceSize = 96;
inline constexpr std::size_t kLoRaWANMinDeviceRecords = 100;
inline constexpr std::size_t kLoRaWANRuleSize = 24;

namespace lorawan {
// Header.
inline constexpr std::size_t kNum_Devices = 0;
inline constexpr std::size_t kNum_Rules = 4;
inline constexpr std::size_t kAddress_DevList = 8;
inline constexpr std::size_t kAddress_RuleList = 12;
inline constexpr std::size_t kAddress_ConfFile = 16;
inline constexpr std::size_t kOpzioni_funzionamento = 20; // operating-mode word
inline constexpr std::size_t kRF_Band = 24;
inline constexpr std::size_t kDataRate = 25;
inline constexpr std::size_t kAdaptive_DataRate = 26;
inline constexpr std::size_t kTransmission_Type = 27;
inline constexpr std::size_t kPosition_diagnostic = 28;
inline constexpr std::size_t kFreq_SubBand = 32;

// Device record.
inline constexpr std::size_t kDevEUI = 0;
inline constexpr std::size_t kJoinEUI = 8;
inline constexpr std::size_t kDevNAME = 16;
inline constexpr std::size_t kNwkSKey = 32;
inline constexpr std::size_t kAppSKey = 48;
inline constexpr std::size_t kAppKey = 64;
inline constexpr std::size_t kDevADDR = 80;
inline constexpr std::size_t kDeviceOptions = 84;
inline constexpr std::size_t kTimeout = 88;
inline constexpr std::size_t kDL_settings = 92;
inline constexpr std::size_t kEuiSize = 8;
inline constexpr std::size_t kNameSize = 16;
inline constexpr std::size_t kKeySize = 16;
inline constexpr std::size_t kAddrSize = 4;

inline constexpr std::uint32_t kOptionClassMask = 0x3;
inline constexpr std::uint32_t kOptionCompiled = 0x20;
inline constexpr std::uint32_t kOptionOtaa = 0x100;

// Rule record.
inline constexpr std::size_t kNum_device = 0;
inline constexpr std::size_t kPort = 2;
inline constexpr std::size_t kStart_test = 4;
inline constexpr std::size_t kLen_test = 6;
inline constexpr std::size_t kData_test_add = 8;
inline constexpr std::size_t kTime_poll = 12;
inline constexpr std::size_t kByte_offset_frame = 16;
inline constexpr std::size_t kByte_offset_memory = 18;
inline constexpr std::size_t kNum_bytes = 20;
inline constexpr std::size_t kRuleOptions = 22;

inline constexpr std::uint16_t kRuleOnChange = 0x1;
inline constexpr std::uint16_t kRuleOnCommand = 0x2;
inline constexpr std::uint16_t kRuleOnTimer = 0x4;
inline constexpr std::uint16_t kRuleDownlink = 0x8;
inline constexpr std::uint16_t kNoTest = 0xFFFF;

// Operating-mode words.
inline constexpr std::uint32_t kModeGateway = 0x1111;
inline constexpr std::uint32_t kModeEndNode = 0x2100;
} // namespace lorawan

// Network-server defaults.
inline constexpr std::string_view kDefaultServerAddress = "eu1.cloud.thethings.network";
inline constexpr std::string_view kDefaultServerPort = "1780";
inline constexpr std::string_view kDefaultKeepAlive = "10";

// Regions.
enum Band : std::uint8_t { kEU868 = 0, kUS915 = 1, kKR920 = 2, kAS923 = 3 };

// ---- File names -------------------------------------------------------------------------------
inline constexpr std::string_view kBinFolder = "bin";
inline constexpr std::string_view kBank1File = "bank1.bin";
inline constexpr std::string_view kBank2File = "bank2.bin";
inline constexpr std::string_view kParGenFile = "ParGen.xml";
inline constexpr std::string_view kKnxFile = "KNX_SetAccess.xml";
inline constexpr std::string_view kLoRaWANFile = "LoRaWAN_Gateway.xml";

} // namespace fabricor::layout
