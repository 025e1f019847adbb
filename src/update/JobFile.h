#pragma once
// The update job file "Ethernet_Update.xml": written by the update window into the base folder
// (beside the executable for a portable copy, the user's data folder for an installed one), read
// by the updater. Element order and texts are fixed; every value is text.
#include "common/BaseFolder.h"
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fabricor {

inline constexpr const char* kJobFileName = "Ethernet_Update.xml";
inline constexpr const char* kFirmwareFileName = "SimZ4R09.sim";

// A stop request: the updater looks for this file beside its job file before every packet it
// sends; once it is there, the updater sends nothing more and ends with kUpdaterStopped, leaving
// the device as it is at that moment (the boot loader running, the images partly written).
// The file works alike on every system, where a signal would not.
inline constexpr const char* kStopFileName = "Ethernet_Update.stop";
inline constexpr int kUpdaterStopped = 3; // the updater's exit code after a stop request
std::filesystem::path stopFilePath(const std::filesystem::path& jobFile);

// Where the updater reads the job file when none is named: the base folder decided for the
// updater's own folder, its working directory standing for the user's data folder (the
// configurator starts it there). So a portable updater reads the file beside itself, an installed
// one the file in the user's data folder.
std::filesystem::path defaultJobFilePath(const std::filesystem::path& updaterDir,
                                         const WritableProbe& writable,
                                         const std::filesystem::path& workingDir);

// What to load, in the order of the update window's option list.
enum class UpdateOption { FirmwareAndConfiguration = 0, Firmware = 1, Configuration = 2 };

// The values the update window gathers for the job file.
struct BootJob {
    std::string ipAddress; // the four address texts joined with "."
    int option = 0;        // index of UpdateOption
    bool readBack = true;
    std::filesystem::path masterDir;         // holds the firmware file
    std::filesystem::path projectDir;        // holds bin/bank1.bin and bin/bank2.bin
    std::filesystem::path firmwareFile = {}; // another firmware file; empty: masterDir/"SimZ4R09.sim"
};

// The firmware file the job loads.
std::filesystem::path firmwarePath(const BootJob& job);

// The whole job document as raw XML text; an option outside 0..2 is an error.
Result<std::string> buildJobXml(const BootJob& job);

// The firmware file the job needs when the option loads firmware ("Firmware" or "Firmware +
// Configuration") and it is not a file in masterDir; nothing when all is there or not needed.
std::optional<std::filesystem::path> missingFirmwareFile(const BootJob& job);

// Builds the job document and writes it atomically as exeDir/"Ethernet_Update.xml".
Status Compile_XML_Parameter_New_Boot(const BootJob& job, const std::filesystem::path& exeDir);

// One memory area to load, as the updater reads it.
struct JobOperation {
    std::filesystem::path fileName;
    std::uint32_t startAddress = 0;
    std::uint16_t port = 2008;
    std::uint16_t portSec = 2007;
    bool readBack = false;
    bool goToAppAfter = false;
};

struct JobFile {
    std::string ipAddress;
    std::uint16_t applicationPort = 10000;
    std::uint16_t bootPort = 2008;
    std::uint16_t bootPortSec = 2007;
    std::vector<JobOperation> operations;
};

// Reads a job file; a missing or broken file, a missing element or a value that does not read as
// its kind gives an error naming the element.
Result<JobFile> readJobFile(const std::filesystem::path& path);
Result<JobFile> parseJobXml(const std::string& text);

// "0x1F" (hexadecimal with prefix) or "31" (decimal); nothing else, and it must fit 32 bits.
bool parseAddressText(const std::string& text, std::uint32_t& value);

} // namespace fabricor
