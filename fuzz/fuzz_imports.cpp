// The import readers: ETS group-address exports (CSV and XML) with the plan they give, and the device
// CSV with its plan and the export of the result.
#include "FuzzInput.h"
#include "interop/DeviceCsv.h"
#include "interop/GroupAddresses.h"
#include "interop/KnxImport.h"
#include "lang/StringTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fabricor::Load_Default_Strings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const std::string_view bytes = fuzz::asText(data, size);
    if (const auto file = readGroupAddressExport(bytes)) {
        const KnxImportPlan plan = planKnxImport({}, *file, {}, kDefaultGatewayKnxAddress);
        std::vector<KnxRow> rows;
        applyKnxImport(rows, plan);
        (void)importPreviewText(plan.items);
    }
    if (const auto devices = readDeviceCsv(bytes)) {
        DeviceList list;
        const DeviceImportPlan plan = planDeviceImport(list, *devices, true);
        applyDeviceImport(list, plan);
        (void)deviceCsvText(list);
    }
    return 0;
}
