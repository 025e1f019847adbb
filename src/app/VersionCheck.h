#pragma once
// The version check: the request sent to the maker's version service, the reading of its reply
// and the comparison with the program's own version. The transport is behind HttpGetter, so the
// check runs without blocking the window and tests answer it without a network.
#include "app/MakerSite.h"
#include "common/SharedState.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace fabricor {

// The maker's web site (version service, download page, home page): the one base address of
// MakerSite.h, shared with the main window's links.
inline constexpr std::string_view kMakerWebBase = kMakerBaseUrl;
inline constexpr std::string_view kVersionServicePath = "/home/download/GetversionSW.asp";
// The service's answer when it knows no version of the program.
inline constexpr std::string_view kNoVersionReply = "VER. 0.000";

// The request gives up after this long and never reads more than this many bytes of the reply.
inline constexpr int kVersionTimeoutMs = 10000;
inline constexpr std::size_t kVersionReplyLimit = 1024;

// Path and query of the version request: kVersionServicePath + "?nomesw=" + the program code.
std::string versionRequestTarget(std::string_view swCode);
// The maker's download page and home page ("?frompg=" + program code) below a base URL.
std::string downloadPageUrl(std::string_view base = kMakerWebBase);
std::string homePageUrl(std::string_view swCode, std::string_view base = kMakerWebBase);
// The host part of a base URL, shown as the maker's web address ("https://www.x.y" -> "www.x.y").
std::string webAddressText(std::string_view base = kMakerWebBase);

// The number of a version text: the text after the first blank (the whole text without one),
// trimmed; its characters 1, 3, 4 and 5 (the digit before the point and the three after it)
// read as one decimal number. "1.001" gives 1001, "VER. 1.002" gives 1002; -1 when the text is
// shorter or those characters are not all digits ("VER. 2.1" gives -1).
int Conv_Version(std::string_view Ver_str);

// True when a reply of the version service names a version newer than `ownVersion`. An empty
// reply (any failed request), "VER. 0.000" in any letter case, or a text that is not a version
// reports nothing new.
bool Check_Version(std::string_view reply, std::string_view ownVersion = kSwVersion);

// Asynchronous HTTP GET below one base URL (the real one sits on Qt's network access).
class HttpGetter {
public:
    // Receives the reply body, or an empty text when the request failed in any way (no
    // connection, refused, HTTP error status, time-out).
    using Done = std::function<void(std::string body)>;

    virtual ~HttpGetter() = default;
    // Starts a GET of `target` (path and query). `done` runs once, later, from the event loop,
    // never from inside get(). A request still pending is cancelled first.
    virtual void get(const std::string& target, Done done) = 0;
    virtual bool pending() const = 0;
    // Drops the pending request; its `done` is not called.
    virtual void cancel() = 0;
};

// Sends the version request for state.SW_Code and reports whether the reply names a version
// newer than state.SW_Version.
void requestVersionCheck(HttpGetter& getter, const SharedState& state, std::function<void(bool newer)> done);

} // namespace fabricor
