#pragma once
// The maker's web site: one base address (scheme and host) from which every link is built.
// Set FABRICOR_MAKER_BASE_URL at build time to point the program at another host.
#include <string>
#include <string_view>

#ifndef FABRICOR_MAKER_BASE_URL
#define FABRICOR_MAKER_BASE_URL "https://quillon.example"
#endif

namespace fabricor {

inline constexpr std::string_view kMakerBaseUrl = FABRICOR_MAKER_BASE_URL;
inline constexpr std::string_view kDownloadPagePath = "/Home/download/download.asp#GWZ4R09";
inline constexpr std::string_view kHomePagePath = "/HOME/default.asp";

// The address as the main window shows it: the base without its scheme.
inline std::string makerDisplayAddress() {
    const std::string_view base = kMakerBaseUrl;
    const auto scheme = base.find("://");
    return std::string(scheme == std::string_view::npos ? base : base.substr(scheme + 3));
}

// The maker's home page, telling it which configurator sent the visitor.
inline std::string makerHomeUrl(std::string_view swCode) {
    return std::string(kMakerBaseUrl) + std::string(kHomePagePath) + "?frompg=" + std::string(swCode);
}

// The download page of this model's configurator.
inline std::string makerDownloadUrl() {
    return std::string(kMakerBaseUrl) + std::string(kDownloadPagePath);
}

} // namespace fabricor
