/*
 * Implements the twin's small text and frame codecs: hexadecimal and base64 in both directions,
 * KNX group and individual addresses as text, and cEMI L_Data frames. cemiFrame and readCemi write
 * and read the same field positions. readCemi additionally skips an additional-information block,
 * which cemiFrame always writes as empty.
 */
#include "twin/TwinCodec.h"

#include "common/Helpers.h"
#include "compiler/KnxRuleTable.h"

namespace fabricor::twin {

namespace {
// Returns -1 for any character that is not a hex digit, which fromHex checks for.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
} // namespace

std::string toHex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

std::optional<Bytes> fromHex(std::string_view text) {
    // An odd length cannot form whole bytes, while an empty text gives an empty byte vector rather
    // than nothing.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::string toBase64(const Bytes& bytes) {
    std::string out;
    // Each step packs up to three bytes into 24 bits and emits four six-bit digits, padding with
    // '=' for missing bytes. The single byte 0x4D gives n 0x4D0000 and the text "TQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t(bytes[i + 2]) : 0);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

std::optional<Bytes> fromBase64(std::string_view text) {
    // Strips any number of trailing '=', so padded and unpadded text decode alike. An '=' anywhere
    // else is not in the alphabet and fails below.
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    // A one-character remainder holds only six bits, too few for a byte. Remainders of two or
    // three characters give one or two bytes, and their leftover bits are dropped.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    Bytes out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const auto at = kBase64.find(c);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        // Only the pending low bits matter; older bits shift out of the 32-bit buffer, and the
        // cast to a byte discards whatever lies above the emitted eight.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return out;
}

std::string groupAddressText(std::uint16_t a) {
    // For example, 0x0A08 gives "1/2/8".
    return std::to_string(a >> 11) + "/" + std::to_string((a >> 8) & 7) + "/" + std::to_string(a & 0xFF);
}

std::string individualAddressText(std::uint16_t a) {
    // For example, 0x1105 gives "1.1.5".
    return std::to_string(a >> 12) + "." + std::to_string((a >> 8) & 0xF) + "." + std::to_string(a & 0xFF);
}

std::optional<std::uint16_t> parseGroupAddress(std::string_view text) {
    // Both validators must accept the text before knxGroupAddress converts it.
    if (!Is_KNX_Group_Address(text) || Check_KNX_Address(text, true, false) != 0) {
        return std::nullopt;
    }
    return knxGroupAddress(text);
}

std::string_view priorityName(int code) {
    // Masking maps any int onto the four codes, so 7 gives "low".
    switch (code & 3) {
    case 0:
        return "system";
    case 1:
        return "normal";
    case 2:
        return "urgent";
    default:
        return "low";
    }
}

// Writes no additional information, so the control fields always start at byte 2; the priority is
// masked to two bits.
Bytes cemiFrame(const KnxFrame& f, std::uint8_t messageCode) {
    Bytes out;
    out.push_back(messageCode);
    out.push_back(0x00); // no additional information
    // Control field 1: frame type (1 standard), do not repeat, broadcast, priority.
    out.push_back(static_cast<std::uint8_t>((f.extended ? 0x00 : 0x80) | 0x30 | ((f.priority & 3) << 2)));
    // Control field 2: address type, hop count 6, extended frame format 0.
    out.push_back(static_cast<std::uint8_t>((f.group ? 0x80 : 0x00) | 0x60));
    out.push_back(static_cast<std::uint8_t>(f.source >> 8));
    out.push_back(static_cast<std::uint8_t>(f.source));
    out.push_back(static_cast<std::uint8_t>(f.destination >> 8));
    out.push_back(static_cast<std::uint8_t>(f.destination));
    // Short data travels in the low six bits of the APCI byte, so no data bytes follow. A short
    // GroupValueWrite of data {1} ends with length 1, TPCI 0x00 and APCI byte 0x81.
    const std::size_t appended = f.shortData ? 0 : f.data.size();
    out.push_back(static_cast<std::uint8_t>(1 + appended));         // bytes after the TPCI byte
    out.push_back(static_cast<std::uint8_t>((f.apci >> 8) & 0x03)); // TPCI: unnumbered data
    std::uint8_t low = static_cast<std::uint8_t>(f.apci & 0xC0);
    if (f.shortData && !f.data.empty()) {
        low |= static_cast<std::uint8_t>(f.data[0] & 0x3F);
    }
    out.push_back(low);
    if (!f.shortData) {
        out.insert(out.end(), f.data.begin(), f.data.end());
    }
    return out;
}

std::optional<CemiRead> readCemi(const Bytes& b) {
    if (b.size() < 2) {
        return std::nullopt;
    }
    // Byte 1 gives the length of the additional information, which is skipped to reach control
    // field 1. The eight bytes required are the two control fields, both addresses, the length and
    // the TPCI.
    const std::size_t start = 2 + static_cast<std::size_t>(b[1]);
    if (b.size() < start + 8) {
        return std::nullopt;
    }
    CemiRead r;
    r.messageCode = b[0];
    const std::uint8_t c1 = b[start];
    const std::uint8_t c2 = b[start + 1];
    r.frame.extended = (c1 & 0x80) == 0;
    r.frame.priority = (c1 >> 2) & 3;
    r.frame.group = (c2 & 0x80) != 0;
    r.frame.source = static_cast<std::uint16_t>((b[start + 2] << 8) | b[start + 3]);
    r.frame.destination = static_cast<std::uint16_t>((b[start + 4] << 8) | b[start + 5]);
    const std::size_t length = b[start + 6];
    // The length byte must match the byte count exactly, so trailing or missing bytes reject the
    // frame; a length of at least 1 guarantees the APCI byte at start + 8 exists.
    if (length < 1 || b.size() != start + 8 + length) {
        return std::nullopt;
    }
    const std::uint8_t tpci = b[start + 7];
    const std::uint8_t apci = b[start + 8];
    r.frame.apci = static_cast<std::uint16_t>(((tpci & 0x03) << 8) | (apci & 0xC0));
    // Length 1 means no data bytes follow, so the APCI byte's low six bits become data[0] with
    // shortData set.
    if (length == 1) {
        r.frame.shortData = true;
        r.frame.data = {static_cast<std::uint8_t>(apci & 0x3F)};
    } else {
        r.frame.data.assign(b.begin() + static_cast<std::ptrdiff_t>(start + 9), b.end());
    }
    return r;
}

} // namespace fabricor::twin
