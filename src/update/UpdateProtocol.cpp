/*
 * Implements the boot loader's packet format. encode writes a 14-byte little-endian header (magic,
 * command byte with the reply bit, status, sequence, address, data length), then the data, then a
 * CRC-32 over both. decode checks the same layout in reverse and rejects anything that is not
 * exactly one intact packet. The CRC table is built once on first use. The little-endian helpers
 * are also exported for callers that build or read packet data.
 */
#include "update/UpdateProtocol.h"

#include <array>

namespace fabricor::proto {

namespace {

// Builds the byte-wise lookup table of the reflected CRC-32: each entry is its index after eight
// shift-and-xor steps.
std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous) {
    static const std::array<std::uint32_t, 256> table = makeCrcTable();
    // Inverting at both ends lets a CRC continue, so crc32(b, crc32(a)) equals the CRC of a
    // followed by b. An empty span with previous 0 gives 0.
    std::uint32_t c = previous ^ 0xFFFFFFFFU;
    for (std::uint8_t b : bytes) {
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFU;
}

void putLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

// The caller must ensure at + 4 <= bytes.size().
std::uint32_t getLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t getLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::vector<std::uint8_t> encode(const Packet& packet) {
    std::vector<std::uint8_t> out;
    // Data beyond kMaxData is dropped, so the length field and the CRC cover only the first 1024
    // bytes. An empty data part gives an 18-byte packet.
    const std::size_t length = packet.data.size() > kMaxData ? kMaxData : packet.data.size();
    out.reserve(kHeaderSize + length + kCrcSize);
    out.push_back(kMagic0);
    out.push_back(kMagic1);
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(packet.command) |
                                            (packet.reply ? kReplyBit : 0)));
    out.push_back(static_cast<std::uint8_t>(packet.status));
    putLe32(out, packet.sequence);
    putLe32(out, packet.address);
    putLe16(out, static_cast<std::uint16_t>(length));
    out.insert(out.end(), packet.data.begin(), packet.data.begin() + static_cast<std::ptrdiff_t>(length));
    // The CRC covers everything written so far, header and data, and is itself appended
    // little-endian.
    putLe32(out, crc32(out));
    return out;
}

std::optional<Packet> decode(std::span<const std::uint8_t> bytes) {
    // 18 bytes, a header and a CRC with no data, is the smallest packet.
    if (bytes.size() < kHeaderSize + kCrcSize || bytes[0] != kMagic0 || bytes[1] != kMagic1) {
        return std::nullopt;
    }
    const std::size_t length = getLe16(bytes, 12);
    // The length field at offset 12 must match the datagram size exactly, so extra trailing bytes
    // or a short datagram reject it.
    if (length > kMaxData || bytes.size() != kHeaderSize + length + kCrcSize) {
        return std::nullopt;
    }
    if (crc32(bytes.first(kHeaderSize + length)) != getLe32(bytes, kHeaderSize + length)) {
        return std::nullopt;
    }
    Packet p;
    p.reply = (bytes[2] & kReplyBit) != 0;
    // Any value in the low seven bits becomes the command; it is not checked against Command's
    // members.
    p.command = static_cast<Command>(bytes[2] & ~kReplyBit);
    p.status = static_cast<Status>(bytes[3]);
    p.sequence = getLe32(bytes, 4);
    p.address = getLe32(bytes, 8);
    p.data.assign(bytes.begin() + kHeaderSize,
                  bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + length));
    return p;
}

const char* statusText(Status status) {
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::NotInBoot:
        return "the boot loader is not running";
    case Status::OutOfRange:
        return "the region lies outside the device's flash";
    case Status::BadRequest:
        return "the device did not understand the request";
    }
    // Reached for a status byte outside the named values, since decode passes any byte through.
    return "unknown status";
}

} // namespace fabricor::proto
