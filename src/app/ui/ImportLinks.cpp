#include "app/ui/ImportLinks.h"

#include "gui/Dialogs.h"
#include "interop/DeviceCsv.h"
#include "interop/KnxImport.h"
#include "interop/ui/ImportPreview.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"

namespace fabricor {

void attachKnxImport(KnxRulesWindow& window) {
    KnxRulesWindow* w = &window;
    window.addButton("Btn_ImportEts", kTextImportEtsButton, kTextImportEtsHint, [w] {
        importGroupAddresses(w, w->currentRows(), [w](const KnxImportPlan& plan) {
            // The whole import is one step of the window's history.
            w->applyRuleChanges(qtext(langText(kTextImportEtsButton)), plan.changes);
        });
    });
}

void attachDeviceImportExport(LoRaWANDevicesWindow& window) {
    LoRaWANDevicesWindow* w = &window;
    window.addButton("Btn_ImportDevices", kTextImportDevicesButton, kTextImportDevicesHint, [w] {
        importDeviceFile(w, w->currentDevices(), w->editor().modeMaster(), [w](const DeviceImportPlan& plan) {
            // The whole import is one step of the window's history: undo takes every added and
            // updated device back at once.
            DeviceList after = w->currentDevices();
            applyDeviceImport(after, plan);
            w->applyImport(qtext(langText(kTextImportDevicesButton)), after);
        });
    });
    window.addButton("Btn_ExportDevices", kTextExportDevicesButton, kTextExportDevicesHint,
                     [w] { exportDeviceFile(w, w->currentDevices()); });
}

} // namespace fabricor
