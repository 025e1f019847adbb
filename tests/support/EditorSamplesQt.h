#pragma once
// Rows, devices and controls the editor-window tests share: a valid KNX rule, a LoRaWAN device and
// rule, a string-table text as the windows show it, and the KNX window's rule table.
#include "gui/Dialogs.h"
#include "gui/GridView.h"
#include "knx/KnxRules.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANModel.h"
#include "support/ControlsQt.h"

#include <QString>

#include <string>
#include <string_view>

namespace fabricor::test {

// A string-table entry as the windows show it.
inline QString stringText(int index) {
    return qtext(langText(index));
}

// A KNX rule that passes the check: a write from 1.1.20 to 1/2/3 of one byte at `position`.
inline KnxRow sampleKnxRule(const std::string& mnemonic, const std::string& source = "1.1.20",
                            const std::string& position = "0") {
    KnxRow row;
    row.fields = {"Y", source, "1/2/3", "Write", "Normal", "None", "",  "N", "N",
                  "N", "Y",    "N",     "",      position, "No",   "1", "0", mnemonic};
    return row;
}

// A LoRaWAN rule of one bit at byte 0 (on a timer of 1000 ms where it is a downlink rule).
inline TRuleLoRa sampleLoRaRule(const std::string& port, const std::string& mnemonic) {
    TRuleLoRa r;
    r.Port = port;
    r.StartBit = "0";
    r.NumBits = "1";
    r.PosBit = "0";
    r.Time = "1000";
    r.Mnemonic = mnemonic;
    return r;
}

// A device of class A without rules that passes the check: over the air unless told otherwise.
inline TDeviceLoRa sampleLoRaDevice(const std::string& eui, const std::string& name,
                                    std::string_view method = kActMethodOtaa) {
    TDeviceLoRa d;
    d.DeviceEUI = eui;
    d.JoinEUI = "70B3D57ED0000001";
    d.DeviceName = name;
    d.ActMethod = std::string(method);
    if (method == kActMethodOtaa) {
        d.AppKey = "00112233445566778899AABBCCDDEEFF";
    } else {
        d.NetSessKey = "00112233445566778899AABBCCDDEEFF";
        d.AppSessKey = "FFEEDDCCBBAA99887766554433221100";
    }
    d.DevAdd = "26011BDA";
    d.ClassLoRa = "A";
    d.DiagTimeOut = "0";
    return d;
}

// The KNX window's rule table, found as a user's tools find it: by its object name.
inline GridView* knxRulesTable(KnxRulesWindow& window) {
    return control<GridView>(window, "ACG_KNX_in_Write");
}

} // namespace fabricor::test
