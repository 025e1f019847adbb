#pragma once
// What the "Gateway Twin" window remembers between runs: the address of the KNX/IP interface the
// user last sent telegrams to. It lives in its own small document "GatewayTwin.xml" in the base
// folder, beside "Fabricor.xml", whose content stays the program's settings and nothing else.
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
