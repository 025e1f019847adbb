// A language file from LANGUAGE: decoding its bytes and applying its lines to the string table.
#include "FuzzInput.h"
#include "common/Text.h"
#include "lang/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const std::string text = decodeLanguageBytes(fuzz::asText(data, size));
    // Whatever the bytes, the decoded text is valid UTF-8: it decodes and encodes back unchanged
    // (so no stray or overlong bytes) and holds no surrogate and nothing above U+10FFFF.
    const std::u32string codePoints = decodeUtf8(text);
    if (encodeUtf8(codePoints) != text) {
        __builtin_trap();
    }
    for (const char32_t cp : codePoints) {
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            __builtin_trap();
        }
    }
    StringTable table;
    applyLanguageText(text, table, kLangMaxIndex);
    if (table.size() != kLangEntries) {
        __builtin_trap();
    }
    // Entries past the limit keep their built-in place (the table was not filled: they stay blank).
    for (int i = kLangMaxIndex; i < kLangOwnFirst; ++i) {
        if (table[i] != " ") {
            __builtin_trap();
        }
    }
    // Messages are filled by our own code, whatever a translated text holds.
    (void)fillMessage(table[0], {1, -2, 3});
    return 0;
}
