// "ParGen.xml": the reader, then the window's checks and the writer on what was read.
#include "FuzzInput.h"
#include "lang/StringTable.h"
#include "pargen/ParGenCheck.h"
#include "pargen/ParGenDocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fabricor::Load_Default_Strings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const auto load = readParGenDocument(fuzz::inputFile("ParGen.xml", fuzz::asText(data, size)));
    if (const auto message = checkParGen(load.data, parGenLayout(load.data))) {
        (void)message->text.size();
    }
    (void)parGenToString(load.data);
    return 0;
}
