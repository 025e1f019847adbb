#pragma once
// Small helpers shared by the windows and the compiler: dotted-address splitting, the model's
// protocol list, decimal conversion, KNX address checks and text-to-code conversions.
#include <array>
#include <string>
#include <string_view>

namespace fabricor {

struct SplitAddress {
    bool ok = false;
    std::array<std::string, 4> parts; // returned in both cases
};

// "a.b.c.d": trimmed, split at the first three dots; ok when all four parts are 0..255.
SplitAddress Split_IP_Address(std::string_view text);

struct ModelProtocols {
    int count = 1;
    std::string first = "KNX";
    std::string second;
};
// This model speaks one protocol beside LoRaWAN: KNX.
ModelProtocols Get_Model_Protocols();

struct FloatValue {
    bool ok = false;
    float value = 1.0F;
};
// With separator "." every "," becomes "."; otherwise every "." becomes ",". Then the text is read
// with that separator only (independent of the machine's locale): optional sign, digits, one
// separator, optional exponent; no grouping, nothing trailing, and the value must be a finite
// 32-bit float. On failure: not ok and 1.0.
FloatValue Text_To_Float(std::string_view text, char separator);

// What is wrong with a KNX address, part by part, so that a message can name the part.
enum class KnxAddressForm {
    Number,     // one number, 1..65535 (group or individual)
    Individual, // area.line.device: 0..15 . 0..15 . 0..255
    TwoLevel,   // main/sub: 0..31 / 0..2047
    ThreeLevel  // main/middle/sub: 0..31 / 0..7 / 0..255
};

enum class KnxAddressFault {
    None,
    Empty,          // nothing but blanks
    WrongSeparator, // a "/" in an individual address, a "." in a group address
    PartCount,      // a dotted address without three parts, a group address of more than three
    OutOfRange,     // `part` is no number or lies outside low..high
    AllZero         // every part 0 where that is not allowed
};

struct KnxAddressCheck {
    KnxAddressFault fault = KnxAddressFault::None;
    bool group = false; // read as a group address
    KnxAddressForm form = KnxAddressForm::Number;
    int part = 0;      // OutOfRange: the part at fault, 0 the first
    long long low = 0; // OutOfRange: the range of that part
    long long high = 0;

    bool ok() const { return fault == KnxAddressFault::None; }
    bool operator==(const KnxAddressCheck&) const = default;
};

// The KNX address check with its reason. Parts are separated by "." (individual form) or "/"
// (group form); each part is trimmed and read as a strict integer. The first fault found is given:
// the separator, then the number of parts, then the parts from the left, then all zeros.
KnxAddressCheck checkKnxAddress(std::string_view text, bool group, bool allowZero);

// 0 valid, 1 invalid (checkKnxAddress(...).ok()). Individual addresses: "a.b.c" (a, b 0..15, c 0..255; 0.0.0
// only when allowZero) or a number 1..65535; two dotted parts are invalid. Group addresses: main/sub (0..31 /
// 0..2047), main/middle/sub (0..31 / 0..7 / 0..255), not all zero, or a number 1..65535.
int Check_KNX_Address(std::string_view text, bool group, bool allowZero);

// True when the text holds no ".".
bool Is_KNX_Group_Address(std::string_view text);

// "WRITE" 128, "READ" 0, else the text read as an integer (0 when it is not one); any letter case.
long long Get_KNX_Direction(std::string_view text);
// "SYSTEM" 0, "NORMAL" 1, "URGENT" 2, "LOW" 3, else 1; any letter case.
int Get_KNX_Priority(std::string_view text);
// "NONE" 0, "SWAP16" 0x1000 ... "FLOAT16 TO INT * 100" 0x9000, else 0; any letter case.
int Get_Conversion_Code(std::string_view text);

} // namespace fabricor
