#pragma once
// Small projects for the data-array map: KNX rows and LoRaWAN rules given by their place only.
#include "compiler/CompilerTestSupport.h"
#include "dataarray/DataArrayMap.h"

#include <string>
#include <vector>

namespace fabricor::test {

// A KNX row at `position` with `length` bytes, or bits when `bitMode` is a start bit ("0".."7").
inline Attributes knxAt(int position, int length, const std::string& bitMode = "No",
                        const std::string& enable = "Y") {
    return knxRow({{"Position", std::to_string(position)},
                   {"Length", std::to_string(length)},
                   {"Bit_Mode", bitMode},
                   {"Enable", enable}});
}

inline Attributes uplinkAt(int position, int bytes, const std::string& enable = "Y") {
    return uplinkRule({{"PositionBit", std::to_string(position)},
                       {"NumberBits", std::to_string(bytes)},
                       {"Enable", enable}});
}

inline Attributes downlinkAt(int position, int bytes, const std::string& enable = "Y") {
    return downlinkRule({{"PositionBit", std::to_string(position)},
                         {"NumberBits", std::to_string(bytes)},
                         {"Enable", enable}});
}

inline LoRaDevice deviceWith(std::vector<Attributes> uplink, std::vector<Attributes> downlink = {},
                             const std::string& enable = "Y") {
    return {loraDevice({{"Enable", enable}}), std::move(uplink), std::move(downlink)};
}

// A small project held in memory; absent parts stay absent.
struct SmallProject {
    SmallProject(std::vector<Attributes> knxRows = {}, std::vector<LoRaDevice> loraDevices = {},
                 std::string parGenXml = {})
        : knx(std::move(knxRows)), devices(std::move(loraDevices)), parGen(std::move(parGenXml)) {}

    std::vector<Attributes> knx;
    std::vector<LoRaDevice> devices;
    std::string parGen; // XML text; empty: no "ParGen.xml"

    Project documents() const {
        Project project;
        if (!parGen.empty()) {
            project.parGen = Doc(parGen);
        }
        if (!knx.empty()) {
            project.knx = Doc(knxXml(knx));
        }
        if (!devices.empty()) {
            project.lorawan = Doc(loraXml(devices));
        }
        return project;
    }
};

// Each finding as one line: "kind first..last: rule; rule".
inline std::vector<std::string> findingLines(const DataArrayMap& map) {
    std::vector<std::string> lines;
    for (const DataArrayFinding& f : map.findings) {
        std::string line = std::string(findingKindName(f.kind)) + " " + std::to_string(f.first) + ".." +
                           std::to_string(f.last) + ":";
        for (std::size_t i = 0; i < f.uses.size(); ++i) {
            line += (i == 0 ? " " : "; ") + useName(map.uses[f.uses[i]]);
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace fabricor::test
