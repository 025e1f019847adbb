#pragma once
// The road of "Update Device", step by step, for the update window and for `fabricor-cli update`
// alike: compile the project into its bin folder, count the data array's overlapping values,
// name a missing firmware file, word a failed echo check, and tell what the updater's end means.
#include "common/Result.h"
#include "update/EchoCheck.h"
#include "update/ProcessLauncher.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

// Why one update did not end with the device holding the new images. Each kind is its own exit
// code of `fabricor-cli update`.
enum class UpdateFailure {
    None,
    CompileRefused,    // the compiler refused the project
    ImagesNotWritten,  // bin/bank1.bin or bin/bank2.bin could not be written
    DataArrayFindings, // overlapping values in the data array and no permission to go on
    FirmwareMissing,   // the firmware file the chosen option needs is not there
    EchoSilent,        // the device did not answer the echo check
    EchoError,         // the echo check could not run (address refused, system refuses echoes)
    JobNotWritten,     // the job file could not be written
    UpdaterNotStarted, // the updater is missing or cannot start
    UpdaterRefused,    // the device refused a request of the updater
    Mismatch,          // read-back or CRC check found other bytes than the file's
    DeviceSilent,      // the device stopped answering the updater
    TimeOut,           // the updater did not end within the time limit
    UpdaterFailed,     // any other failure the updater reported
    Stopped,           // the user asked the updater to stop; the device is left as the updater left it
};

struct UpdateStepResult {
    UpdateFailure failure = UpdateFailure::None;
    std::string text; // the message for the user, in the user's language where the table has it
    bool ok() const { return failure == UpdateFailure::None; }
};

// Compiles the project folder and writes bin/bank1.bin and bin/bank2.bin, as "Update Device"
// does before the update window opens. A refusal the string table words is given in the user's
// language; any other leads with the translated line and names document, row and attribute.
UpdateStepResult compileForUpdate(const std::filesystem::path& projectDir, char decimalSeparator);

// The message naming a firmware file that is missing, with the hint to load only the configuration.
std::string firmwareMissingText(const std::filesystem::path& file);

// The whole message of a failed echo check (see echoFailureMessage): text, detail, hint.
std::string echoFailureText(const EchoOutcome& outcome);
UpdateFailure echoFailureKind(const EchoOutcome& outcome);

// What the end of the updater means. The updater's own failure line (the outcome's errorText) tells
// a silent device, a refusal and a mismatch apart.
UpdateFailure classifyUpdaterOutcome(const LaunchOutcome& outcome);

// A per-gateway working folder below `baseDir` for the job file and the updater's output, so that
// several gateways updated from one command never share a job file. Its name is the address.
std::filesystem::path gatewayWorkFolder(const std::filesystem::path& baseDir, const Ipv4Address& address);

// Reads a list of addresses: one a line, blank lines and lines starting with "#" ignored, each
// checked as strictly as the update window's address edits. An error names the line.
Result<std::vector<Ipv4Address>> parseAddressList(std::string_view text);

} // namespace fabricor
