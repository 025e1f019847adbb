// The update job file "Ethernet_Update.xml" as the updater reads it.
#include "FuzzInput.h"
#include "update/JobFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)fabricor::parseJobXml(std::string(fabricor::fuzz::asText(data, size)));
    return 0;
}
