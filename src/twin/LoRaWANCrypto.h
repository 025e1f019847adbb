#pragma once
// LoRaWAN 1.0.x frame security: the message integrity code (AES-CMAC over the B0 block and the
// message), FRMPayload encryption (AES in counter mode over the A blocks), the Join Accept and the
// session keys of an over-the-air join. AES and CMAC come from Nettle.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fabricor::twin {

using Key = std::array<std::uint8_t, 16>;
using Bytes = std::vector<std::uint8_t>;

enum class Direction : std::uint8_t { Up = 0, Down = 1 };

// A key with its AES and CMAC schedules made once, for keys used on many frames.
class CipherKey {
public:
    explicit CipherKey(const Key& key);
    ~CipherKey();
    CipherKey(const CipherKey& other);
    CipherKey& operator=(const CipherKey& other);
    const Key& key() const { return m_key; }

    struct Schedules;
    const Schedules& schedules() const { return *m_schedules; }

private:
    Key m_key;
    std::unique_ptr<Schedules> m_schedules;
};

std::array<std::uint8_t, 4> dataMic(const CipherKey& nwkSKey, Direction dir, std::uint32_t devAddr,
                                    std::uint32_t fcnt, std::span<const std::uint8_t> message);
Bytes cryptPayload(const CipherKey& key, Direction dir, std::uint32_t devAddr, std::uint32_t fcnt,
                   std::span<const std::uint8_t> payload);

// AES-128 of one block.
std::array<std::uint8_t, 16> aesEncryptBlock(const Key& key, std::span<const std::uint8_t, 16> block);
// AES-CMAC of the message (RFC 4493).
std::array<std::uint8_t, 16> aesCmac(const Key& key, std::span<const std::uint8_t> message);

// The 4-byte MIC of a data frame: `message` is MHDR .. FRMPayload (without MIC).
std::array<std::uint8_t, 4> dataMic(const Key& nwkSKey, Direction dir, std::uint32_t devAddr,
                                    std::uint32_t fcnt, std::span<const std::uint8_t> message);
// Encrypts or decrypts (the same operation) an FRMPayload.
Bytes cryptPayload(const Key& key, Direction dir, std::uint32_t devAddr, std::uint32_t fcnt,
                   std::span<const std::uint8_t> payload);

// The MIC of a join frame: CMAC with the AppKey over the frame without its MIC.
std::array<std::uint8_t, 4> joinMic(const Key& appKey, std::span<const std::uint8_t> message);

// A Join Accept on air: MHDR, then AppNonce | NetID | DevAddr | DLSettings | RxDelay | MIC,
// encrypted as the join server does (AES decrypt with the AppKey). Every number least significant
// byte first.
Bytes joinAccept(const Key& appKey, std::uint32_t appNonce, std::uint32_t netId, std::uint32_t devAddr,
                 std::uint8_t dlSettings, std::uint8_t rxDelay);
// Reads an encrypted Join Accept back (for tests and the end-node side): the plaintext
// MHDR..MIC, or empty when its length is wrong.
Bytes openJoinAccept(const Key& appKey, std::span<const std::uint8_t> frame);

struct SessionKeys {
    Key nwkSKey{};
    Key appSKey{};
};
SessionKeys deriveSessionKeys(const Key& appKey, std::uint32_t appNonce, std::uint32_t netId,
                              std::uint16_t devNonce);

} // namespace fabricor::twin
