// Compile_Project on fuzzed documents: one input holds "ParGen.xml", "KNX_SetAccess.xml" and
// "LoRaWAN_Gateway.xml" in this order, separated by zero bytes; an empty part is an absent document.
// A successful compile must give images the dump can read back.
#include "FuzzInput.h"
#include "compiler/Compiler.h"
#include "compiler/ImageDump.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const auto parts = fuzz::splitParts(fuzz::asText(data, size), 3);
    pugi::xml_document docs[3];
    pugi::xml_node nodes[3];
    for (std::size_t i = 0; i < 3; ++i) {
        if (parts[i].empty()) {
            continue;
        }
        if (!docs[i].load_buffer(parts[i].data(), parts[i].size())) {
            return 0; // the driver refuses a document that is not well-formed before compiling
        }
        nodes[i] = docs[i];
    }
    CompileOptions options;
    options.decimalSeparator = size % 2 == 0 ? '.' : ',';
    const auto images = Compile_Project({nodes[0], nodes[1], nodes[2]}, options);
    if (!images) {
        return 0;
    }
    if (images->bank1.size() != layout::kBlockSize || images->bank2.size() > layout::kImage2Capacity) {
        __builtin_trap();
    }
    const auto fields = dumpImages(images->bank1, images->bank2, true);
    if (!fields) {
        __builtin_trap(); // the compiler wrote an image its own reader cannot read
    }
    (void)dumpAsJson(*fields);
    return 0;
}
