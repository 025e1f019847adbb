#pragma once
// Group addresses into KNX rules: each address with a datapoint type of known size becomes one rule
// that writes the group address, placed on free bytes of the data array. Addresses already in the
// list are updated in place, so importing the same file twice changes nothing the second time.
#include "interop/GroupAddresses.h"
#include "interop/ImportReport.h"
#include "knx/KnxRules.h"
#include "lorawan/LoRaWANModel.h"

#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fabricor {

// The gateway's own KNX address when the communication parameters name none.
inline constexpr const char* kDefaultGatewayKnxAddress = "1.1.250";

// The gateway's own KNX individual address: the text of "KNX_ID_DEV" in "ParGen.xml" when the file
// exists and the text is a valid individual address, else kDefaultGatewayKnxAddress.
std::string gatewayKnxAddress(const std::filesystem::path& parGenPath);

// Bytes of the data array the LoRaWAN rules of the used devices read or write (every used rule,
// enabled or not), as a map of kKnxDataBytes flags.
std::vector<bool> loraUsedBytes(const DeviceList& devices);

struct KnxImportPlan {
    std::vector<ImportItem> items;               // one per address of the file, in file order
    std::vector<std::pair<int, KnxRow>> changes; // table row (from 1) and its new content
    std::string refusal;                         // not empty: nothing may be imported, this says why
    std::vector<std::string> warnings;           // what the user must know before importing
    bool refused() const { return !refusal.empty(); }
};

struct KnxImportOptions {
    // Data Secure addresses are skipped unless asked for: the gateway sends plain telegrams, which
    // the secure receivers of the address discard. Taken, they come with a warning.
    bool includeSecure = false;
};

// Plans the import of `file` into the table rows `rows` (row 1 first; at most kKnxMaxRows are
// considered). `loraBytes` are the bytes taken by LoRaWAN rules (see loraUsedBytes; may be empty).
// Addresses are listed in the file's own style (GroupAddressFile::style) and become rules in the
// three-level form.
KnxImportPlan planKnxImport(std::span<const KnxRow> rows, const GroupAddressFile& file,
                            const std::vector<bool>& loraBytes, const std::string& sourceAddress,
                            const KnxImportOptions& options = {});

// Applies the plan's changes to the rows (grown to the rows they name when shorter).
void applyKnxImport(std::vector<KnxRow>& rows, const KnxImportPlan& plan);

} // namespace fabricor
