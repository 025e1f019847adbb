#pragma once
// The packet forwarder's configuration: a JSON document with C-style comments, built from a
// fixed template per region with the project's server values filled in, and stored at the end
// of the LoRaWAN area as LF-separated text closed by a final LF and a zero byte.
#include "compiler/ImageBytes.h"
#include "compiler/LoRaWANTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

// The lines of the document for the region `parGen.RF_Band` (any other value: EU868). Each line
// holds device bytes (one byte per character) and never a line feed or carriage return.
std::vector<std::string> Build_Forwarder_Conf(const TLoRaWAN_ParGen& parGen, std::uint8_t freqSubBand);

// The lines joined with LF, a final LF and a zero byte.
Bytes forwarderBytes(const std::vector<std::string>& lines);

// The server address as a JSON string literal (with its quotes), judged on the stored bytes:
// quote, backslash, slash, control characters and bytes from 0x7F up are escaped.
std::string forwarderServerLiteral(std::string_view serverAddress);

// The plain decimal form of a port (0..65535) or keep-alive (>= 0) text; `fallback` when the
// text does not read as such an integer.
std::string forwarderNumber(std::string_view text, long long max, std::string_view fallback);

// US915 sub-bands outside 1..8 count as sub-band 1.
std::uint8_t us915SubBand(long long subBand);

} // namespace fabricor
