#pragma once
// The communication-parameter step: "ParGen.xml" into the parameter block and the LoRaWAN
// general parameters. It never refuses a document: every element is read on its own and an
// element that is missing or unusable takes its default.
#include "compiler/LoRaWANTypes.h"
#include "compiler/ParameterBlock.h"

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace fabricor {

// `root` is the document's first node. `defaultServer` replaces a missing server address and is
// always used in end-node mode.
void compileParGen(pugi::xml_node root, std::string_view defaultServer, ParameterBlock& block,
                   TLoRaWAN_ParGen& parGen, TLoRaWAN_Infos& infos);

// The gateway's own KNX individual address as the block stores it: a plain number (default
// 4372) or a.b.c (defaults 1, 1, 20), area*4096 + line*256 + device kept to 16 bits.
std::uint16_t knxIdDevCode(std::string_view text);

// The RX2 data-rate code of a text for a band; a text not in the band's list gives `fallback`.
std::uint8_t RX2_Code(std::string_view text, std::uint8_t fallback, std::uint32_t band);

} // namespace fabricor
