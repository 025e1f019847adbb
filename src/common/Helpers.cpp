/*
 * Reads and checks short texts typed by a user: dotted IP addresses, decimal numbers with a chosen
 * separator, KNX addresses, and keywords that stand for numeric codes. checkKnxAddress does the
 * KNX work with the helpers partInRange, partOutOfRange and allZero, and Check_KNX_Address reduces
 * its result to 0 or 1. Keywords are compared after toUpperAscii, so any letter case matches.
 * Unknown keywords give a default value instead of a failure.
 */
#include "common/Helpers.h"

#include "common/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace fabricor {

SplitAddress Split_IP_Address(std::string_view text) {
    SplitAddress out;
    std::string rest = trim(text);
    // With fewer than three dots the result is returned not ok, with only the parts found so far
    // filled in. After three dots, everything left becomes the fourth part.
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        if (dot == std::string::npos) {
            return out;
        }
        out.parts[static_cast<std::size_t>(i)] = trim(std::string_view(rest).substr(0, dot));
        rest = trim(std::string_view(rest).substr(dot + 1));
    }
    out.parts[3] = rest;
    bool ok = true;
    for (const auto& part : out.parts) {
        const auto value = parseStrictInt(part);
        // A part that is no strict integer counts as 1000, outside 0..255, so it makes the result
        // not ok.
        const long long number = value ? *value : 1000;
        ok = ok && number >= 0 && number <= 255;
    }
    out.ok = ok;
    return out;
}

ModelProtocols Get_Model_Protocols() {
    // The struct's defaults: count 1, first "KNX", second empty.
    return {};
}

FloatValue Text_To_Float(std::string_view text, char separator) {
    const char other = separator == '.' ? ',' : '.';
    // Any separator other than '.' is taken as ','; for example ';' gives ','.
    const char sep = separator == '.' ? '.' : ',';
    std::string s = trim(text);
    for (char& c : s) {
        if (c == other) {
            c = sep;
        }
    }
    // sign? digits* (sep digits*)? ([eE] sign? digits+)? with at least one mantissa digit
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    // The separator is rewritten to '.' because std::from_chars always reads '.', whatever the
    // locale.
    if (i < s.size() && s[i] == sep) {
        s[i] = '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the separator count, so "5." and ".5" pass, while ".", "-" and ""
    // fail here.
    if (digits == 0) {
        return {};
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return {};
        }
    }
    // Anything left over, such as a second separator in "1,000,000" or a trailing unit, is
    // refused.
    if (i != s.size()) {
        return {};
    }
    // s is not empty here because at least one digit was seen. A leading '+' is skipped because
    // std::from_chars does not accept it.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, s.data() + s.size(), value);
    // A value that is finite as a double but too large for a float, such as "1e39", is refused
    // here.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value) ||
        std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return {};
    }
    return {true, static_cast<float>(value)};
}

namespace {
// Part `index` of an address: a strict integer within low..high after trimming.
bool partInRange(const std::string& text, long long low, long long high) {
    const auto parsed = parseStrictInt(trim(text));
    return parsed && *parsed >= low && *parsed <= high;
}

struct PartRange {
    long long low;
    long long high;
};

// The first part outside its range, or -1.
int partOutOfRange(const std::vector<std::string>& parts, const std::vector<PartRange>& ranges) {
    // `parts` must have at least as many entries as `ranges`; checkKnxAddress passes equal counts.
    int index = 0;
    for (const PartRange& range : ranges) {
        if (!partInRange(parts[static_cast<std::size_t>(index)], range.low, range.high)) {
            return index;
        }
        ++index;
    }
    return -1;
}

bool allZero(const std::vector<std::string>& parts) {
    return std::ranges::all_of(parts,
                               [](const std::string& part) { return parseStrictInt(trim(part)) == 0; });
}
} // namespace

KnxAddressCheck checkKnxAddress(std::string_view text, bool group, bool allowZero) {
    KnxAddressCheck check;
    check.group = group;
    // Both lambdas return a copy of `check` with the fault recorded, so an early return keeps the
    // group flag and form set so far.
    const auto fail = [&check](KnxAddressFault fault) {
        check.fault = fault;
        return check;
    };
    const auto outOfRange = [&check](int part, PartRange range) {
        check.fault = KnxAddressFault::OutOfRange;
        check.part = part;
        check.low = range.low;
        check.high = range.high;
        return check;
    };
    const std::string t(text);
    if (trim(t).empty()) {
        return fail(KnxAddressFault::Empty);
    }
    const char separator = group ? '/' : '.';
    // For example, "1/2/3" with group false gives WrongSeparator before any part is read.
    if (t.find(group ? '.' : '/') != std::string::npos) {
        return fail(KnxAddressFault::WrongSeparator);
    }
    constexpr PartRange kNumber{1, 65535};
    // Without a separator the whole text is one number, so "0" gives OutOfRange for part 0 with
    // range 1..65535.
    if (t.find(separator) == std::string::npos) {
        check.form = KnxAddressForm::Number;
        return partInRange(t, kNumber.low, kNumber.high) ? check : outOfRange(0, kNumber);
    }
    const std::vector<std::string> parts = split(t, separator);
    std::vector<PartRange> ranges;
    if (!group && parts.size() == 3) { // two dotted parts ("1.1") are refused as well
        check.form = KnxAddressForm::Individual;
        ranges = {{0, 15}, {0, 15}, {0, 255}};
    } else if (group && parts.size() == 2) {
        check.form = KnxAddressForm::TwoLevel;
        ranges = {{0, 31}, {0, 2047}};
    } else if (group && parts.size() == 3) {
        check.form = KnxAddressForm::ThreeLevel;
        ranges = {{0, 31}, {0, 7}, {0, 255}};
    } else {
        // On a wrong part count, form is set to ThreeLevel for a group address and Individual
        // otherwise.
        check.form = group ? KnxAddressForm::ThreeLevel : KnxAddressForm::Individual;
        return fail(KnxAddressFault::PartCount);
    }
    // Parts are checked from the left and the first failure is reported with its range; for
    // example "32/1" gives part 0 with range 0..31.
    if (const int part = partOutOfRange(parts, ranges); part >= 0) {
        return outOfRange(part, ranges[static_cast<std::size_t>(part)]);
    }
    // A group address is never all zeros; an individual one only where allowed.
    if (allZero(parts) && (group || !allowZero)) {
        return fail(KnxAddressFault::AllZero);
    }
    return check;
}

int Check_KNX_Address(std::string_view text, bool group, bool allowZero) {
    return checkKnxAddress(text, group, allowZero).ok() ? 0 : 1;
}

bool Is_KNX_Group_Address(std::string_view text) {
    // Only '.' decides, so a plain number with no separator counts as a group address.
    return text.find('.') == std::string_view::npos;
}

long long Get_KNX_Direction(std::string_view text) {
    const std::string upper = toUpperAscii(text);
    if (upper == "WRITE") {
        return 128;
    }
    if (upper == "READ") {
        return 0;
    }
    // Text that is neither keyword nor integer gives 0, the same as "READ".
    const auto value = parseStrictInt(text);
    return value ? *value : 0;
}

int Get_KNX_Priority(std::string_view text) {
    const std::string upper = toUpperAscii(text);
    if (upper == "SYSTEM") {
        return 0;
    }
    if (upper == "NORMAL") {
        return 1;
    }
    if (upper == "URGENT") {
        return 2;
    }
    if (upper == "LOW") {
        return 3;
    }
    // Unknown text gives 1, the same as "NORMAL".
    return 1;
}

int Get_Conversion_Code(std::string_view text) {
    static const std::pair<std::string_view, int> kCodes[] = {{"NONE", 0x0000},
                                                              {"SWAP16", 0x1000},
                                                              {"SWAP32", 0x2000},
                                                              {"SWAP ALL", 0x3000},
                                                              {"INT TO FLOAT", 0x4000},
                                                              {"FLOAT TO INT", 0x5000},
                                                              {"FLOAT16 TO FLOAT32", 0x6000},
                                                              {"FLOAT16 TO INT", 0x7000},
                                                              {"FLOAT16 TO INT * 10", 0x8000},
                                                              {"FLOAT16 TO INT * 100", 0x9000}};
    const std::string upper = toUpperAscii(text);
    // The uppercased text must equal a name exactly; unknown text gives 0, the same as "NONE".
    for (const auto& [name, code] : kCodes) {
        if (upper == name) {
            return code;
        }
    }
    return 0;
}

} // namespace fabricor
