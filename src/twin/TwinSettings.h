#pragma once
// The address of the KNX/IP interface the "Gateway Twin" window sent telegrams to last, as earlier
// versions kept it in their own small document "GatewayTwin.xml" in the base folder. The window now
// keeps it in the settings' "windows" group and reads this document once, to take the address over.
#include "common/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace fabricor::twin {

inline constexpr std::string_view kTwinSettingsFileName = "GatewayTwin.xml";

// The remembered interface address ("HOST[:PORT]" as typed); empty when the document is missing,
// broken or holds none.
std::string readTwinInterface(const std::filesystem::path& file);

// Writes the document anew with `address` (atomically: the old file stays when the write fails).
Status writeTwinInterface(const std::filesystem::path& file, std::string_view address);

} // namespace fabricor::twin
