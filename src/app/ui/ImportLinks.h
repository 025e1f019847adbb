#pragma once
// Puts the import and export buttons into the rule editors' button rows: "Import ETS..." into the
// KNX window, "Import devices..." and "Export devices..." into the LoRaWAN window. The buttons run
// the interop actions (file, preview) and hand the result to the window as one undoable step.
namespace fabricor {

class KnxRulesWindow;
class LoRaWANDevicesWindow;

void attachKnxImport(KnxRulesWindow& window);
void attachDeviceImportExport(LoRaWANDevicesWindow& window);

} // namespace fabricor
