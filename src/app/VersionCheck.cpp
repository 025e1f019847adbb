/*
 * Builds the request sent to the version service and the maker's web links, and decides from the
 * service's reply whether a newer version exists. Program codes placed in a query are
 * percent-encoded, and base URLs lose their trailing slashes before a path is appended.
 * Conv_Version turns a version text into a four-digit integer, which Check_Version compares.
 * requestVersionCheck ties these to an HttpGetter and copies the program's own version into the
 * callback, so the reply is judged against the version that was current when the request started.
 */
#include "app/VersionCheck.h"

#include "common/Text.h"

#include <utility>

namespace fabricor {

namespace {

// The unreserved set of RFC 3986: ASCII letters, digits and "-._~" pass as they are. Every other
// byte is escaped, including each byte of a multi-byte UTF-8 character.
bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Percent-encodes a query value so that no character of it can change the request.
std::string encodeQueryValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        if (isUnreserved(c)) {
            out += c;
        } else {
            // The byte is made unsigned so that values above 0x7F split into two indexes from 0 to
            // 15. A space (0x20) becomes "%20", and UTF-8 "é" (0xC3 0xA9) becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string_view withoutTrailingSlash(std::string_view base) {
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    return base;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

} // namespace

std::string versionRequestTarget(std::string_view swCode) {
    // A code "A B" gives the service path followed by "?nomesw=A%20B".
    return std::string(kVersionServicePath) + "?nomesw=" + encodeQueryValue(swCode);
}

std::string downloadPageUrl(std::string_view base) {
    return std::string(withoutTrailingSlash(base)) + std::string(kDownloadPagePath);
}

std::string homePageUrl(std::string_view swCode, std::string_view base) {
    return std::string(withoutTrailingSlash(base)) + std::string(kHomePagePath) +
           "?frompg=" + encodeQueryValue(swCode);
}

std::string webAddressText(std::string_view base) {
    base = withoutTrailingSlash(base);
    if (const auto scheme = base.find("://"); scheme != std::string_view::npos) {
        base.remove_prefix(scheme + 3);
    }
    return std::string(base);
}

int Conv_Version(std::string_view Ver_str) {
    // "VER. 1.002" keeps "1.002", and a text with no blank is used whole.
    if (const auto blank = Ver_str.find(' '); blank != std::string_view::npos) {
        Ver_str.remove_prefix(blank + 1);
    }
    // The text is decoded to UTF-32 so that indexes count characters, not bytes. A multi-byte
    // character in the point's place then still takes one position.
    const std::u32string text = decodeUtf8(trim(Ver_str));
    if (text.size() < 5) {
        return -1;
    }
    // The digit before the point and the three after it; the point itself is not examined.
    const char32_t digits[] = {text[0], text[2], text[3], text[4]};
    int value = 0;
    for (const char32_t d : digits) {
        if (!isDigit(d)) {
            return -1;
        }
        // For "1.001" the digits 1, 0, 0, 1 give 1001. Characters after the fifth are ignored, so
        // "1.0019" also gives 1001.
        value = value * 10 + static_cast<int>(d - U'0');
    }
    return value;
}

bool Check_Version(std::string_view reply, std::string_view ownVersion) {
    // Upper-casing makes "ver. 0.000" match kNoVersionReply.
    const std::string text = toUpperAscii(trim(reply));
    if (text.empty() || text == kNoVersionReply) {
        return false;
    }
    const int own = Conv_Version(ownVersion);
    const int remote = Conv_Version(text);
    // The comparison is strict. Own "1.001" against reply "VER. 1.002" gives 1002 > 1001, which is
    // true. Equal versions, or any text that is not a version, give false.
    return own != -1 && remote != -1 && remote > own;
}

void requestVersionCheck(HttpGetter& getter, const SharedState& state, std::function<void(bool newer)> done) {
    getter.get(versionRequestTarget(state.SW_Code),
               [own = state.SW_Version, done = std::move(done)](std::string body) {
                   const bool newer = Check_Version(body, own);
                   // An empty callback is allowed; the reply is then read and dropped.
                   if (done) {
                       done(newer);
                   }
               });
}

} // namespace fabricor
