#pragma once
// The LoRaWAN device list as The Things Stack's device CSV: ';' between fields, a header line naming
// the columns, quoted fields with doubled quotes, unknown columns ignored. Columns read and written:
// dev_eui, join_eui (alias app_eui), name, description, supports_class_c, app_key, dev_addr,
// app_s_key and f_nwk_s_int_key (the network session key of LoRaWAN 1.0.x).
#include "interop/ImportReport.h"
#include "lorawan/LoRaWANModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fabricor {

// One row of a device file; a field is nothing when the file has no column for it.
struct DeviceCsvRow {
    int line = 0;
    std::string devEui;  // upper case
    std::string joinEui; // upper case
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<bool> classC;
    std::optional<std::string> appKey;  // upper case; may be empty
    std::optional<std::string> devAddr; // upper case; may be empty
    std::optional<std::string> appSKey; // upper case; may be empty
    std::optional<std::string> nwkSKey; // upper case; may be empty
};

// Reads a device file. A row with a bad EUI or key refuses the whole file, the text naming its line.
ImportResult<std::vector<DeviceCsvRow>> readDeviceCsv(std::string_view bytes);

struct DeviceImportPlan {
    std::vector<ImportItem> items;                    // one per row, in file order
    std::vector<std::pair<int, TDeviceLoRa>> changes; // device entry (from 0) and its new content
    std::string refusal;                              // not empty: nothing may be imported
    bool refused() const { return !refusal.empty(); }
};

// Plans the import into the device list: a device whose Device EUI is in the list is updated (the
// fields the file has columns for), the others take the unused entries after the last used one.
DeviceImportPlan planDeviceImport(const DeviceList& devices, const std::vector<DeviceCsvRow>& rows,
                                  bool modeMaster);

void applyDeviceImport(DeviceList& devices, const DeviceImportPlan& plan);

// The device file of every used device, in list order.
std::string deviceCsvText(const DeviceList& devices);
int usedDeviceCount(const DeviceList& devices);

} // namespace fabricor
