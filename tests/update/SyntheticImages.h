#pragma once
// Small stand-ins for the compiled images: a 2048-byte parameter block closed with its byte-sum
// checksum, and an image 2 of a chosen size. The bytes follow a seeded pattern.
#include <cstdint>
#include <random>
#include <string>

namespace fabricor::test {

inline std::string patternBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// A parameter block: 2044 bytes followed by the 32-bit little-endian sum of those bytes.
inline std::string parameterBlock(unsigned seed, bool validChecksum = true) {
    std::string block = patternBytes(2048, seed);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 2044; ++i) {
        sum += static_cast<std::uint8_t>(block[i]);
    }
    if (!validChecksum) {
        ++sum;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        block[2044 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    }
    return block;
}

} // namespace fabricor::test
