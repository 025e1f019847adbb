// "LoRaWAN_Gateway.xml": the reader, the checks run before saving, the writer. The input's length
// picks the mode (gateway or end node), so both are covered without reading every input twice.
#include "FuzzInput.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANCheck.h"
#include "lorawan/LoRaWANDocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fabricor::Load_Default_Strings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const auto path = fuzz::inputFile("LoRaWAN_Gateway.xml", fuzz::asText(data, size));
    {
        const bool modeMaster = size % 4 != 3;
        const auto load = readLoRaWANDocument(path, modeMaster);
        if (!load.complete()) {
            (void)load.error;
        }
        if (const auto failure = checkLoRaWANDevices(load.data, modeMaster)) {
            (void)failure->text.size();
        }
        (void)lorawanDocumentText(load.data, modeMaster);
    }
    return 0;
}
