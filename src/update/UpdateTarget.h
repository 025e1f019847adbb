#pragma once
// Where the gateway will be once its configuration is loaded: the address, mask and gateway that
// the compiled image 1 sets, read back from bin/bank1.bin, and whether they come from the project's
// communication parameters or, "ParGen.xml" never saved, from the built-in defaults. The update
// window and `fabricor-cli update` name them with the same texts.
#include "common/Result.h"
#include "compiler/NetworkSettings.h"
#include "update/EchoProbe.h"

#include <filesystem>
#include <string>

namespace fabricor {

// The string-table entries of this part (the update's target address, 6050..6061).
inline constexpr int kTextTargetAddress = 6050;     // "%s" address, mask, the gateway's text
inline constexpr int kTextTargetGateway = 6051;     // "%s" the gateway's address
inline constexpr int kTextTargetNoGateway = 6052;   // no gateway
inline constexpr int kTextTargetDhcp = 6053;        // "%s" the fixed address, mask, gateway
inline constexpr int kTextTargetFromProject = 6054; // the source: the saved communication parameters
inline constexpr int kTextTargetDefaults = 6055;    // the source: built-in defaults, never saved
inline constexpr int kTextTargetKept = 6056;        // firmware only: the address stays
inline constexpr int kTextTargetMoves = 6057;       // "%s" the address the device answers at afterwards
inline constexpr int kTextUnsavedQuestion = 6058;   // "%s" address, mask, gateway
inline constexpr int kTextUnsavedRefused = 6059;    // fabricor-cli update without --yes
inline constexpr int kTextTargetUnknown = 6060;     // the reason follows
inline constexpr int kTextCliPlan = 6061;           // "%s" what is loaded, "%s" the gateways
inline constexpr int kTextTargetShared = 6074;      // "%d" gateways given one fixed address

struct UpdateTarget {
    NetworkSettings network;
    // The project has no "ParGen.xml": the compile gave the device the parameter block's defaults.
    bool builtInDefaults = false;
};

// Reads the target of the project's compiled images (bin/bank1.bin) and whether "ParGen.xml" was
// ever saved. An image that is missing or damaged is an error naming the file.
Result<UpdateTarget> readUpdateTarget(const std::filesystem::path& projectDir);

// "The configuration gives the gateway the address 192.168.10.20, mask 255.255.255.0, gateway
// 192.168.10.1." (or the DHCP form), and on a second line where that comes from.
std::string updateTargetText(const UpdateTarget& target);
// The address the gateway answers at once the configuration is loaded, when it is not `typed`
// (nothing under DHCP, whose address is not known beforehand).
bool targetMovesAway(const UpdateTarget& target, const Ipv4Address& typed);
std::string targetMovesText(const UpdateTarget& target);
// The question "Update Device" asks before it loads the built-in defaults.
std::string unsavedParGenQuestion(const UpdateTarget& target);
// The refusal of `fabricor-cli update` in that case (only --yes goes on).
std::string unsavedParGenRefusal(const UpdateTarget& target);
// The target as a JSON object: {"address", "mask", "gateway" (null: none), "dhcp", "source"
// ("project" or "defaults")}.
std::string updateTargetJson(const UpdateTarget& target);

} // namespace fabricor
