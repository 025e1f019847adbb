#pragma once
// Small codecs of the gateway twin: hexadecimal and base64 texts, KNX addresses as text, and the
// cEMI L_Data frames the twin sends to KNX.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor::twin {

using Bytes = std::vector<std::uint8_t>;

// Lower-case hexadecimal, two digits a byte.
std::string toHex(const Bytes& bytes);
// Two hexadecimal digits a byte, any letter case, nothing else; empty on anything else.
std::optional<Bytes> fromHex(std::string_view text);
std::string toBase64(const Bytes& bytes);
// Standard base64 with padding (missing padding accepted); nothing on anything else.
std::optional<Bytes> fromBase64(std::string_view text);

// "a/b/c" (5/3/8 bits) and "a.b.c" (4/4/8 bits).
std::string groupAddressText(std::uint16_t address);
std::string individualAddressText(std::uint16_t address);
// A group address typed by the user: "a/b/c", "a/b" or a number, checked as the KNX editor checks it.
std::optional<std::uint16_t> parseGroupAddress(std::string_view text);

// "system", "normal", "urgent", "low" for the priority codes 0..3 of the rule table.
std::string_view priorityName(int code);

// One telegram to KNX.
struct KnxFrame {
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    bool group = true;
    int priority = 3;           // rule-table code: 0 system, 1 normal, 2 urgent, 3 low
    bool extended = false;      // extended frame format
    std::uint16_t apci = 0x080; // 10-bit APCI: 0x080 GroupValueWrite, 0x040 GroupValueResponse
    bool shortData = false;     // data of 6 bits or less, carried in the APCI byte (data[0])
    Bytes data;
};

inline constexpr std::uint8_t kCemiLDataReq = 0x11;
inline constexpr std::uint8_t kCemiLDataCon = 0x2E;
inline constexpr std::uint8_t kCemiLDataInd = 0x29;

// The cEMI frame with message code `messageCode` and no additional information.
Bytes cemiFrame(const KnxFrame& frame, std::uint8_t messageCode = kCemiLDataReq);
// Reads a cEMI L_Data frame (any message code, additional information skipped); nothing when the
// bytes are not one.
struct CemiRead {
    std::uint8_t messageCode = 0;
    KnxFrame frame;
};
std::optional<CemiRead> readCemi(const Bytes& bytes);

} // namespace fabricor::twin
