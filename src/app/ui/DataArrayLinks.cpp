/*
 * Builds the two callbacks that DataArrayWindow uses to reach the KNX and LoRaWAN rule windows.
 * Each window is held through a QPointer, so a window destroyed after a callback was built reads
 * as null and is skipped. The opener chooses its window from the kind of use; the rules source
 * gathers the current rows only from the editors that are visible.
 */
#include "app/ui/DataArrayLinks.h"

#include "knx/ui/KnxRulesWindow.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"

#include <QPointer>
#include <QTimer>

namespace fabricor {

DataArrayWindow::RuleOpener dataArrayRuleOpener(DataArrayWindow* dataArray, KnxRulesWindow* knx,
                                                LoRaWANDevicesWindow* lorawan) {
    const QPointer<DataArrayWindow> array(dataArray);
    const QPointer<KnxRulesWindow> knxWindow(knx);
    const QPointer<LoRaWANDevicesWindow> loraWindow(lorawan);
    return [array, knxWindow, loraWindow](const DataArrayUse& use) {
        // The window is chosen from use.isKnx(). If that window no longer exists, nothing happens.
        QDialog* window = use.isKnx() ? static_cast<QDialog*>(knxWindow.data()) : loraWindow.data();
        if (window == nullptr) {
            return;
        }
        // showRow checks its pointers again because it may run later, from the timer below.
        const auto showRow = [knxWindow, loraWindow, use] {
            if (use.isKnx() && knxWindow) {
                knxWindow->showRule(use.row);
            } else if (!use.isKnx() && loraWindow) {
                loraWindow->showRule(use.source == UseSource::Downlink, use.device, use.rule);
            }
        };
        if (window->isVisible()) {
            // The data array was opened from this window: go back to it, at the rule.
            if (array) {
                // The data array dialog is closed first, so the rule window it came from is in
                // front.
                array->accept();
            }
            showRow();
            return;
        }
        // Showing the window reloads it from its document; the row is chosen once that is done.
        QTimer::singleShot(0, window, showRow);
        // exec() blocks until the rule window closes.
        window->exec();
    };
}

DataArrayWindow::EditorRulesSource dataArrayEditorRules(KnxRulesWindow* knx, LoRaWANDevicesWindow* lorawan) {
    const QPointer<KnxRulesWindow> knxWindow(knx);
    const QPointer<LoRaWANDevicesWindow> loraWindow(lorawan);
    return [knxWindow, loraWindow] {
        DataArrayWindow::EditorRules edits;
        // A hidden editor contributes nothing, so its fields in `edits` keep their default values.
        if (knxWindow && knxWindow->isVisible()) {
            edits.rules.knxRows = knxWindow->currentRows();
            edits.knxChanged = knxWindow->isModified();
        }
        if (loraWindow && loraWindow->isVisible()) {
            edits.rules.devices = loraWindow->currentDevices();
            edits.rules.modeMaster = loraWindow->editor().modeMaster();
            edits.lorawanChanged = loraWindow->isModified();
        }
        return edits;
    };
}

} // namespace fabricor
