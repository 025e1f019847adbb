#include "common/CaseFold.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace fabricor {

std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        std::uint8_t buffer[U8_MAX_LENGTH];
        std::int32_t used = 0;
        U8_APPEND_UNSAFE(buffer, used, folded); // a code point never takes more than U8_MAX_LENGTH bytes
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(used));
    }
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return foldCase(a) == foldCase(b);
}

bool lessIgnoreCase(std::string_view a, std::string_view b) {
    const std::string fa = foldCase(a);
    const std::string fb = foldCase(b);
    return fa != fb ? fa < fb : a < b;
}

} // namespace fabricor
