#pragma once
// Small projects and frames for the gateway twin's tests.
#include "dataarray/DataArrayTestSupport.h"
#include "twin/GatewayTwin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace fabricor::test {

// The keys and address of loraDevice()'s ABP device.
inline twin::Key keyOf(const std::string& hex) {
    const auto bytes = twin::fromHex(hex).value();
    twin::Key key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}
inline const twin::Key kNwk = keyOf("000102030405060708090A0B0C0D0E0F");
inline const twin::Key kApp = keyOf("F0E0D0C0B0A090807060504030201000");
inline constexpr std::uint32_t kDevAddr = 0x26011BDA;

// A data frame as a device sends it (up) or receives it (down); the crypto it uses is checked
// against independent vectors in CryptoTest.
inline twin::Bytes makeFrame(std::uint32_t fcnt, int port, const twin::Bytes& payload,
                             twin::Direction dir = twin::Direction::Up, std::uint32_t devAddr = kDevAddr,
                             const twin::Key& nwk = kNwk, const twin::Key& app = kApp) {
    twin::Bytes f{static_cast<std::uint8_t>(dir == twin::Direction::Up ? 0x40 : 0x60),
                  static_cast<std::uint8_t>(devAddr),
                  static_cast<std::uint8_t>(devAddr >> 8),
                  static_cast<std::uint8_t>(devAddr >> 16),
                  static_cast<std::uint8_t>(devAddr >> 24),
                  0,
                  static_cast<std::uint8_t>(fcnt),
                  static_cast<std::uint8_t>(fcnt >> 8),
                  static_cast<std::uint8_t>(port)};
    const auto enc = twin::cryptPayload(port == 0 ? nwk : app, dir, devAddr, fcnt, payload);
    f.insert(f.end(), enc.begin(), enc.end());
    const auto mic = twin::dataMic(nwk, dir, devAddr, fcnt, f);
    f.insert(f.end(), mic.begin(), mic.end());
    return f;
}

inline twin::TwinEvent uplinkEvent(const twin::Bytes& frame) {
    auto read = twin::readEvent("uplink", twin::toHex(frame));
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error());
    return read.ok() ? read->front() : twin::TwinEvent{};
}

inline twin::TwinEvent knxEvent(const std::string& text, const std::string& kind = "knx-write") {
    auto read = twin::readEvent(kind, text);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error());
    return read.ok() ? read->front() : twin::TwinEvent{};
}

// A twin on a small project held in memory (the project object must outlive the twin).
struct TwinOn {
    explicit TwinOn(const SmallProject& small, const twin::TwinOptions& options = {})
        : project(small.documents()) {
        auto made = twin::GatewayTwin::create(project.documents(), options);
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
        if (made.ok()) {
            twin = std::move(*made);
        }
    }
    Project project;
    std::unique_ptr<twin::GatewayTwin> twin;
};

} // namespace fabricor::test
