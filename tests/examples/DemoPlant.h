#pragma once
// The demo project "examples/Demo Plant": a small office building. Its three documents are made by
// the program's own writers from the records below, so they are exactly what the windows would save.
//
// The gateway's data array, byte positions shared by the LoRaWAN and the KNX rules:
//   0..31   four room sensors, 8 bytes each: temperature (2), humidity (1), CO2 (2), presence (1)
//   32..39  two radiator valves, 4 bytes each: valve position (1), set point (1), valve temperature (2)
//   48..53  energy meter: energy (4), power (2)
//   64..71  eight light states from KNX, shown on the display panel
//   80..83  four blind positions from KNX, shown on the display panel
#include "knx/KnxRules.h"
#include "lorawan/LoRaWANModel.h"
#include "pargen/ParGenRecord.h"

#include <vector>

namespace fabricor::demo {

inline constexpr const char* kFolderName = "Demo Plant";

ParGenRecord demoParGen();
DeviceList demoDevices();
std::vector<KnxRow> demoKnxRules();

} // namespace fabricor::demo
