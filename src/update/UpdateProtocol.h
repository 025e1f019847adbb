#pragma once
// The small UDP protocol between the updater and the device's boot loader (see
// docs/update-protocol.md). Every packet carries a CRC-32 over its header and data.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fabricor::proto {

inline constexpr std::uint8_t kMagic0 = 'F';
inline constexpr std::uint8_t kMagic1 = 'U';
inline constexpr std::size_t kHeaderSize = 14;
inline constexpr std::size_t kCrcSize = 4;
inline constexpr std::size_t kMaxData = 1024;
inline constexpr std::uint8_t kReplyBit = 0x80;
inline constexpr std::uint32_t kFlashSize = 0x100000; // 1 MiB

enum class Command : std::uint8_t {
    Hello = 1,     // boot ports: answered only while the boot loader runs
    EnterBoot = 2, // application port: the application hands over to the boot loader
    Write = 3,     // data written at address
    Read = 4,      // data: 16-bit count; reply data: the bytes at address
    Check = 5,     // data: 32-bit length; reply data: CRC-32 of the flash region
    GoApp = 6,     // start the application
};

enum class Status : std::uint8_t {
    Ok = 0,
    NotInBoot = 1,  // the boot loader is not running
    OutOfRange = 2, // the region does not lie inside the flash
    BadRequest = 3, // unknown command or malformed data
};

struct Packet {
    Command command = Command::Hello;
    bool reply = false;
    Status status = Status::Ok;
    std::uint32_t sequence = 0;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

std::vector<std::uint8_t> encode(const Packet& packet);
// Nothing when the bytes are not a whole, intact packet.
std::optional<Packet> decode(std::span<const std::uint8_t> bytes);

void putLe16(std::vector<std::uint8_t>& out, std::uint16_t value);
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value);
std::uint32_t getLe32(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint16_t getLe16(std::span<const std::uint8_t> bytes, std::size_t at);

const char* statusText(Status status);

} // namespace fabricor::proto
