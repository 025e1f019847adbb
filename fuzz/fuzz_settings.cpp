// The settings file "Fabricor.xml" as read at program start.
#include "FuzzInput.h"
#include "app/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const auto path = fuzz::inputFile("Fabricor.xml", fuzz::asText(data, size));
    SharedState state;
    readSettings(path, state);
    // What was read is written back at exit: it must make a document that reads the same way.
    const std::string text = settingsDocumentText(state);
    SharedState again;
    readSettings(fuzz::inputFile("Fabricor.xml", text), again);
    if (again.Enable_Internet != state.Enable_Internet || again.Enable_Update != state.Enable_Update ||
        again.Enable_Jump_Field_Tables != state.Enable_Jump_Field_Tables ||
        again.Double_Click_Auto_Size != state.Double_Click_Auto_Size) {
        __builtin_trap();
    }
    return 0;
}
