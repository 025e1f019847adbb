#pragma once
// The process-wide state every window and the compiler work on. Only the user-interface thread
// touches it. The member names are the system's own vocabulary.
#include "common/BaseFolder.h"

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

// The one version of the program: the project's version, shown by the About box and the
// command line alike.
#ifdef FABRICOR_VERSION
inline constexpr std::string_view kSwVersion = FABRICOR_VERSION;
#else
inline constexpr std::string_view kSwVersion = "1.001";
#endif
inline constexpr std::string_view kDefaultIpAddress = "192.168.2.205";
inline constexpr std::string_view kDefaultLanguage = "English";

// The documents of the family's other models: their paths are derived, never used by this model.
inline constexpr std::array<std::string_view, 26> kSiblingDocuments = {"ModbusM_SetAccess.xml",
                                                                       "ModbusTCPM_SetAccess.xml",
                                                                       "BACnet_Master_Access.xml",
                                                                       "BACnet_Slave.xml",
                                                                       "CAN_Rec_Frames.xml",
                                                                       "CAN_Send_Frames.xml",
                                                                       "SDO_Server_CANopen.xml",
                                                                       "SDO_Client_CANopen.xml",
                                                                       "PDO_CANopen.xml",
                                                                       "DNETM_Net.xml",
                                                                       "DNETM_DefOff.xml",
                                                                       "DMX_Default_Values.xml",
                                                                       "IEC_61850_Client.xml",
                                                                       "TLS_Known_Cert.xml",
                                                                       "IEC61850_Variables.xml",
                                                                       "J1939_Rec_Frames.xml",
                                                                       "J1939_Send_Frames.xml",
                                                                       "MQTT_Set_Topic.xml",
                                                                       "NMEA_Rec_Frames.xml",
                                                                       "NMEA_Send_Frames.xml",
                                                                       "OPC_UA_Client.xml",
                                                                       "OPC_UA_Server.xml",
                                                                       "SNMP_Manager.xml",
                                                                       "SNMP_Trap.xml",
                                                                       "EtherNetIP_Master_Rules.xml",
                                                                       "S7_Protocol.xml"};

struct SharedState {
    std::filesystem::path Exe_Dir;
    // The base folder of the user's data: Exe_Dir for a portable copy, the user's data folder for
    // an installed one. Holds MASTER, PROJECTS, LANGUAGE, the settings and the update job file.
    std::filesystem::path Data_Dir;
    // The language files that came with the program when they are not in Language_Dir (installed
    // copy); empty for a portable copy. A file of Language_Dir wins over one of the same name here.
    std::filesystem::path Shipped_Language_Dir;
    std::filesystem::path Master_Dir;
    std::filesystem::path Projects_Dir;
    std::filesystem::path Language_Dir;

    std::string Project_Name;
    std::filesystem::path Project_Dir; // empty: no configuration is active

    std::filesystem::path File_ParGen;
    std::filesystem::path File_LoRaWAN_Gateway;
    std::filesystem::path File_KNX_SetAccess;
    std::vector<std::filesystem::path> Sibling_Files; // one per entry of kSiblingDocuments

    std::string Main_Caption = "Quillon - Configurator CFZ4R09 KNX / LoRaWAN Gateway ";
    std::string SW_Code = "CFZ4R09";
    std::string SW_Description = "KNX / LoRaWAN Gateway - Converter";
    std::string SW_Version{kSwVersion};

    std::string Last_IP_Address{kDefaultIpAddress};
    int Update_Option = 0;
    bool Update_Read_Back = true;

    std::string Language_Sel{kDefaultLanguage};
    bool Enable_Internet = false;
    bool Enable_Update = false;
    bool Enable_Jump_Field_Tables = false;
    bool Double_Click_Auto_Size = false;

    // Each window's remembered layout (size and place, splitter positions, column widths), by
    // window and part ("FKNXAccess/geometry"), as the window wrote it.
    std::map<std::string, std::string> Window_Layouts;

    bool hasProject() const { return !Project_Dir.empty(); }
};

// The one instance of the running program.
SharedState& shared();
// Back to the initial values (tests).
void resetShared();

// Sets the folders from the executable's folder: MASTER, PROJECTS and LANGUAGE beside it.
void Set_Folders(SharedState& state, const std::filesystem::path& exeDir);
// Sets the folders from a decided layout: MASTER, PROJECTS and LANGUAGE in its base folder.
void Set_Folders(SharedState& state, const FolderLayout& layout);

// The folders to look for language files in, the user's own first.
std::vector<std::filesystem::path> languageFolders(const SharedState& state);

// Derives every document path from Project_Dir: Project_Dir + separator + file name
// (with no active configuration the paths are the bare separator and name).
void Set_Files(SharedState& state);

} // namespace fabricor
