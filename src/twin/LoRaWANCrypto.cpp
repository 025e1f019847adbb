/*
 * Implements LoRaWAN 1.0.x frame security on Nettle's AES-128 and CMAC. A CipherKey builds both
 * key schedules once, and dataMic and cryptPayload reuse them, so one key can serve many frames;
 * the Key overloads just wrap a temporary CipherKey. joinAccept builds and encrypts a 17-byte Join
 * Accept, and openJoinAccept reverses it. deriveSessionKeys gets NwkSKey and AppSKey by encrypting
 * one block twice, changing only its first byte.
 */
#include "twin/LoRaWANCrypto.h"

#include <nettle/aes.h>
#include <nettle/cmac.h>

#include <algorithm>

namespace fabricor::twin {

namespace {
// Least significant byte first, as the frame formats need: 0x26011BDA is written DA 1B 01 26.
void put32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
// Writes only the low three bytes, so any bits of value above 24 are lost.
void put24(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 3; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
} // namespace

std::array<std::uint8_t, 16> aesEncryptBlock(const Key& key, std::span<const std::uint8_t, 16> block) {
    aes128_ctx ctx;
    aes128_set_encrypt_key(&ctx, key.data());
    std::array<std::uint8_t, 16> out{};
    aes128_encrypt(&ctx, out.size(), out.data(), block.data());
    return out;
}

std::array<std::uint8_t, 16> aesCmac(const Key& key, std::span<const std::uint8_t> message) {
    cmac_aes128_ctx ctx;
    cmac_aes128_set_key(&ctx, key.data());
    cmac_aes128_update(&ctx, message.size(), message.data());
    std::array<std::uint8_t, 16> out{};
    cmac_aes128_digest(&ctx, out.size(), out.data());
    return out;
}

// Defined only here, so Nettle's types never reach the header; CipherKey holds it through a
// pointer.
struct CipherKey::Schedules {
    aes128_ctx aes;
    cmac_aes128_ctx cmac;
};

CipherKey::CipherKey(const Key& key) : m_key(key), m_schedules(std::make_unique<Schedules>()) {
    aes128_set_encrypt_key(&m_schedules->aes, key.data());
    cmac_aes128_set_key(&m_schedules->cmac, key.data());
}
CipherKey::~CipherKey() = default;
CipherKey::CipherKey(const CipherKey& other)
    : m_key(other.m_key), m_schedules(std::make_unique<Schedules>(*other.m_schedules)) {}
// Copies into the Schedules this key already owns rather than allocating new ones.
CipherKey& CipherKey::operator=(const CipherKey& other) {
    if (this != &other) {
        m_key = other.m_key;
        *m_schedules = *other.m_schedules;
    }
    return *this;
}

std::array<std::uint8_t, 4> dataMic(const CipherKey& nwkSKey, Direction dir, std::uint32_t devAddr,
                                    std::uint32_t fcnt, std::span<const std::uint8_t> message) {
    // The B0 block is 0x49, four zero bytes, the direction, DevAddr, FCnt, a zero byte and the
    // message length in one byte.
    std::array<std::uint8_t, 16> block{};
    block[0] = 0x49;
    block[5] = static_cast<std::uint8_t>(dir);
    put32(&block[6], devAddr);
    put32(&block[10], fcnt);
    block[15] = static_cast<std::uint8_t>(message.size());
    // The schedule is copied so that the key stays usable from const code; CMAC keeps its state there.
    cmac_aes128_ctx ctx = nwkSKey.schedules().cmac;
    cmac_aes128_update(&ctx, block.size(), block.data());
    cmac_aes128_update(&ctx, message.size(), message.data());
    std::array<std::uint8_t, 16> cmac{};
    cmac_aes128_digest(&ctx, cmac.size(), cmac.data());
    // The MIC is the first four bytes of the 16-byte CMAC.
    return {cmac[0], cmac[1], cmac[2], cmac[3]};
}

Bytes cryptPayload(const CipherKey& key, Direction dir, std::uint32_t devAddr, std::uint32_t fcnt,
                   std::span<const std::uint8_t> payload) {
    const aes128_ctx& ctx = key.schedules().aes;
    Bytes out(payload.begin(), payload.end());
    // Each A block is A_i = 0x01, zeros, direction, DevAddr, FCnt, zero, i with i counting from 1.
    // A 20-byte payload XORs bytes 0–15 with AES(A_1) and bytes 16–19 with the first four bytes of
    // AES(A_2). An empty payload encrypts nothing and returns empty.
    std::array<std::uint8_t, 16> a{};
    a[0] = 0x01;
    a[5] = static_cast<std::uint8_t>(dir);
    put32(&a[6], devAddr);
    put32(&a[10], fcnt);
    std::array<std::uint8_t, 16> s{};
    for (std::size_t offset = 0, i = 1; offset < out.size(); offset += 16, ++i) {
        a[15] = static_cast<std::uint8_t>(i);
        aes128_encrypt(&ctx, s.size(), s.data(), a.data());
        for (std::size_t k = 0; k < 16 && offset + k < out.size(); ++k) {
            out[offset + k] ^= s[k];
        }
    }
    return out;
}

std::array<std::uint8_t, 4> dataMic(const Key& nwkSKey, Direction dir, std::uint32_t devAddr,
                                    std::uint32_t fcnt, std::span<const std::uint8_t> message) {
    // Builds fresh schedules on every call; callers that repeat a key keep a CipherKey instead.
    return dataMic(CipherKey(nwkSKey), dir, devAddr, fcnt, message);
}

Bytes cryptPayload(const Key& key, Direction dir, std::uint32_t devAddr, std::uint32_t fcnt,
                   std::span<const std::uint8_t> payload) {
    return cryptPayload(CipherKey(key), dir, devAddr, fcnt, payload);
}

std::array<std::uint8_t, 4> joinMic(const Key& appKey, std::span<const std::uint8_t> message) {
    const auto cmac = aesCmac(appKey, message);
    return {cmac[0], cmac[1], cmac[2], cmac[3]};
}

Bytes joinAccept(const Key& appKey, std::uint32_t appNonce, std::uint32_t netId, std::uint32_t devAddr,
                 std::uint8_t dlSettings, std::uint8_t rxDelay) {
    // MHDR 0x20 and 12 bytes of fields; the 4-byte MIC appended below makes 17 bytes.
    Bytes plain(13, 0);
    plain[0] = 0x20;
    put24(&plain[1], appNonce);
    put24(&plain[4], netId);
    put32(&plain[7], devAddr);
    plain[11] = dlSettings;
    plain[12] = rxDelay;
    const auto mic = joinMic(appKey, plain);
    plain.insert(plain.end(), mic.begin(), mic.end());
    // The join server encrypts with AES decrypt so that the end device only needs AES encrypt.
    aes128_ctx ctx;
    aes128_set_decrypt_key(&ctx, appKey.data());
    Bytes out(plain.size());
    out[0] = plain[0];
    // Exactly one block after the MHDR is processed: bytes 1..16, which are the fields plus the
    // MIC.
    aes128_decrypt(&ctx, 16, &out[1], &plain[1]);
    return out;
}

Bytes openJoinAccept(const Key& appKey, std::span<const std::uint8_t> frame) {
    // 17 bytes is MHDR plus one block; 33 bytes adds a second block. AES encrypt reverses the
    // server's decrypt block by block. The MIC is returned, not checked.
    if (frame.size() != 17 && frame.size() != 33) {
        return {};
    }
    aes128_ctx ctx;
    aes128_set_encrypt_key(&ctx, appKey.data());
    Bytes out(frame.size());
    out[0] = frame[0];
    aes128_encrypt(&ctx, frame.size() - 1, &out[1], &frame[1]);
    return out;
}

SessionKeys deriveSessionKeys(const Key& appKey, std::uint32_t appNonce, std::uint32_t netId,
                              std::uint16_t devNonce) {
    // The block is a type byte, AppNonce, NetID and DevNonce, least significant byte first, then
    // seven zero bytes; type 0x01 gives the NwkSKey and 0x02 the AppSKey.
    std::array<std::uint8_t, 16> block{};
    put24(&block[1], appNonce);
    put24(&block[4], netId);
    block[7] = static_cast<std::uint8_t>(devNonce);
    block[8] = static_cast<std::uint8_t>(devNonce >> 8);
    SessionKeys keys;
    block[0] = 0x01;
    keys.nwkSKey = aesEncryptBlock(appKey, block);
    block[0] = 0x02;
    keys.appSKey = aesEncryptBlock(appKey, block);
    return keys;
}

} // namespace fabricor::twin
