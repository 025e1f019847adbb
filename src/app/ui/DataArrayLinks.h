#pragma once
// Ties the "Data Array" window to the rule editors: a double-clicked rule opens in its window at
// its row (device and rule for LoRaWAN). When that window is the one the data array was opened
// from, the data array closes and the row is shown there; otherwise the window opens modally and
// the data array reads the documents again when it closes.
#include "dataarray/ui/DataArrayWindow.h"

namespace fabricor {

class KnxRulesWindow;
class LoRaWANDevicesWindow;

DataArrayWindow::RuleOpener dataArrayRuleOpener(DataArrayWindow* dataArray, KnxRulesWindow* knx,
                                                LoRaWANDevicesWindow* lorawan);

// The rules of the rule editors that are open (the data array was opened from one of them, or a
// rule it opened is shown there), as they hold them now, with whether they hold unsaved changes.
DataArrayWindow::EditorRulesSource dataArrayEditorRules(KnxRulesWindow* knx, LoRaWANDevicesWindow* lorawan);

} // namespace fabricor
