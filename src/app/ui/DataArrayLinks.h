#pragma once
// Ties the "Data Array" window to the rule editors: a double-clicked rule opens in its window at
// its row (device and rule for LoRaWAN). When that window is the one the data array was opened
// from, the data array closes and the row is shown there; otherwise the window opens modally and
// the data array reads the documents again when it closes.
#include "dataarray/ui/DataArrayWindow.h"

namespace fabricor {

class TFKNXAccess;
class TFLoRaWAN_Gateway;

DataArrayWindow::RuleOpener dataArrayRuleOpener(DataArrayWindow* dataArray, TFKNXAccess* knx,
                                                TFLoRaWAN_Gateway* lorawan);

} // namespace fabricor
