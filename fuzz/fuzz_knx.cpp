// "KNX_SetAccess.xml": the reader, the window's check with both decimal separators, the writer.
#include "FuzzInput.h"
#include "knx/KnxDocument.h"
#include "knx/KnxValidation.h"
#include "lang/StringTable.h"

// Runs once before any input: the default strings are loaded, so the messages built by the checks
// below have their texts in every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fabricor::Load_Default_Strings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const auto result = readKnxDocument(fuzz::inputFile("KNX_SetAccess.xml", fuzz::asText(data, size)));
    (void)result.error;
    // The same data is checked once with a comma and once with a dot as the decimal separator, so
    // each number rule meets both forms.
    for (const char separator : {',', '.'}) {
        if (const auto error = checkKnxRules(result.data, separator)) {
            (void)error->text.size();
        }
    }
    (void)knxDocumentText(result.data);
    return 0;
}
