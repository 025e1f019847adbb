#pragma once
// The twin the twin harnesses play their input through: a project held in the harness's own text
// (one project a program), made at the first call and back to its fresh state at each.
#include "twin/GatewayTwin.h"

#include <memory>
#include <pugixml.hpp>

namespace fabricor::fuzz {

// `loRaWAN` is "LoRaWAN_Gateway.xml", `knx` (may be null) "KNX_SetAccess.xml". Traps when the
// harness's own project does not load.
inline twin::GatewayTwin& freshFuzzTwin(const char* loRaWAN, const char* knx) {
    static pugi::xml_document loraDoc;
    static pugi::xml_document knxDoc;
    static const std::unique_ptr<twin::GatewayTwin> made = [&]() -> std::unique_ptr<twin::GatewayTwin> {
        loraDoc.load_string(loRaWAN);
        if (knx) {
            knxDoc.load_string(knx);
        }
        auto created = twin::GatewayTwin::create(ProjectDocuments{{}, knxDoc, loraDoc}, {});
        return created ? std::move(*created) : nullptr;
    }();
    if (!made) {
        __builtin_trap();
    }
    made->reset();
    return *made;
}

} // namespace fabricor::fuzz
