/*
 * Keeps the program's numbered user-interface texts and fills them from language files. A file's
 * bytes are decoded to UTF-8 by decodeLanguageBytes, split into lines by applyLanguageText, and
 * each "STR<number>=<text>" line is put into the table by applyLine within the bound of
 * isReplaceableEntry. Select_Language always starts from the built-in English table, read once by
 * builtInTexts, then overlays the selected language file or, failing that, the English one.
 * fillMessage and fillWords put numbers and words into the loaded patterns.
 */
#include "lang/StringTable.h"
#include "common/Utf8Path.h"

#include "common/Text.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fabricor {

namespace embedded {
extern const std::string_view kEnglishTexts;
}

namespace {
const std::string kPilcrow = "\xC2\xB6"; // U+00B6, protects blanks at the ends of a text
// Text from this mark on is a remark and is dropped from the entry.
const std::string kCommentMark = "/#/";

// Windows-1252 code points for the bytes 0x80..0x9F (others map to themselves).
constexpr char32_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-8 as it is, except that each byte that does not start a valid sequence becomes U+FFFD: a
// file marked as UTF-8 keeps its good texts and never passes broken bytes on.
std::string replaceInvalidUtf8(std::string_view bytes) {
    // Valid input is returned unchanged; the byte scan below runs only when something is broken.
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        // The length is taken from the lead byte alone; a continuation byte or a byte from 0xF8 up
        // also gives 4 and then fails the check below, so it is replaced on its own.
        const std::size_t length = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
        // A sequence cut off by the end also fails: for "A" followed by a lone 0xC3 byte, the 0xC3
        // becomes U+FFFD.
        if (i + length <= bytes.size() && isValidUtf8(bytes.substr(i, length))) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the bytes after a broken lead are tried again as starts
            // of their own.
            ++i;
        }
    }
    return out;
}

std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u32string out;
    // Bytes are read in pairs as 16-bit units; an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        char32_t unit = bigEndian ? (a << 8 | b) : (b << 8 | a);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i + 2]);
            const auto d = static_cast<unsigned char>(bytes[i + 3]);
            const char32_t low = bigEndian ? (c << 8 | d) : (d << 8 | c);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // A high surrogate followed by a low one makes one code point: D83D then DE00
                // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i also skips the low unit.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // A high surrogate without a low one becomes U+FFFD, and the following unit is
                // read again on its own.
                unit = 0xFFFD;
            }
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A lone low surrogate, or a high surrogate in the last unit, becomes U+FFFD.
            unit = 0xFFFD;
        }
        out.push_back(unit);
    }
    return encodeUtf8(out);
}

// Applies one trimmed line; returns nothing, changes the table only when every rule passes.
void applyLine(std::string_view rawLine, StringTable& table, int maxIndex) {
    const std::string line = trim(rawLine);
    // Only lines starting with "STR" are entries; blank lines and anything else are skipped.
    if (line.rfind("STR", 0) != 0) {
        return;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
        return;
    }
    // The entry number is the trimmed text between "STR" and the first "=".
    const auto number = parseStrictInt(trim(std::string_view(line).substr(3, eq - 3)));
    // Numbers outside the table, and entries isReplaceableEntry keeps for this bound, are ignored.
    if (!number || *number < 0 || *number >= table.size() ||
        !isReplaceableEntry(static_cast<int>(*number), maxIndex)) {
        return;
    }
    std::string text = trim(std::string_view(line).substr(eq + 1));
    // An empty text leaves the entry as it was.
    if (text.empty()) {
        return;
    }
    // "STR12 = Hello /#/ note" stores "Hello" in entry 12; a text that is only a remark changes
    // nothing.
    if (const std::size_t comment = text.find(kCommentMark); comment != std::string::npos) {
        text = trim(std::string_view(text).substr(0, comment));
        if (text.empty()) {
            return;
        }
    }
    // A leading pilcrow is removed and the text ends at the next one, so "¶  Hi ¶" stores "  Hi "
    // with the blanks trim would have removed.
    if (text.rfind(kPilcrow, 0) == 0) {
        text.erase(0, kPilcrow.size());
    }
    if (const std::size_t mark = text.find(kPilcrow); mark != std::string::npos) {
        text.erase(mark);
    }
    table.set(static_cast<int>(*number), std::move(text));
}
} // namespace

// Every entry starts as a single blank until a text is set.
StringTable::StringTable() : m_texts(kLangEntries, " ") {}

const std::string& StringTable::operator[](int index) const {
    // The empty text is static so the returned reference stays valid for a bad index.
    static const std::string empty;
    if (index < 0 || index >= size()) {
        return empty;
    }
    return m_texts[static_cast<std::size_t>(index)];
}

void StringTable::set(int index, std::string text) {
    if (index >= 0 && index < size()) {
        m_texts[static_cast<std::size_t>(index)] = std::move(text);
    }
}

std::string decodeLanguageBytes(std::string_view bytes) {
    // A UTF-8 byte-order mark is dropped and the rest repaired; FF FE and FE FF select little- and
    // big-endian UTF-16.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return replaceInvalidUtf8(bytes.substr(3));
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        return decodeUtf16(bytes.substr(2), false);
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        return decodeUtf16(bytes.substr(2), true);
    }
    // Without a mark, valid UTF-8 is taken as it is, so a plain ASCII file passes unchanged.
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::u32string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Otherwise each byte is one Windows-1252 character: bytes 0x80 to 0x9F go through
        // kCp1252High, every other byte becomes the code point of the same value.
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return encodeUtf8(out);
}

void applyLanguageText(std::string_view text, StringTable& table, int maxIndex) {
    std::size_t start = 0;
    while (start <= text.size()) {
        // CR and LF each end a line, so CRLF yields an extra empty line, which applyLine skips.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        applyLine(text.substr(start, end - start), table, maxIndex);
        // The last line, with or without a final line break, is applied before the loop ends.
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
}

namespace {
// The built-in English texts, read once (the start reads them twice otherwise: for the program's
// table and again when the language is selected).
const StringTable& builtInTexts() {
    static const StringTable table = [] {
        StringTable texts;
        // The built-in texts use kLangEntries as bound, so every entry they name is set; the bound
        // later language files must keep is set only afterwards.
        applyLanguageText(embedded::kEnglishTexts, texts, kLangEntries);
        texts.Lang_Max_Index = kLangMaxIndex;
        return texts;
    }();
    return table;
}
} // namespace

// The program's table holds the built-in English texts from the start, so a lookup made before
// the language is selected never shows a blank.
StringTable Lang_Strings = builtInTexts();

void Load_Default_Strings(StringTable& table) {
    // Copies the built-in table over the given one, so any texts from an earlier language are
    // gone.
    table = builtInTexts();
}

void Load_Language_File(const std::filesystem::path& path, StringTable& table) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the table as it is.
    if (!in) {
        return;
    }
    // A language file holds at most some hundred kilobytes; anything far larger is not one.
    constexpr std::size_t kMaxBytes = 16u * 1024u * 1024u;
    std::string bytes;
    bytes.reserve(4096);
    char buffer[65536];
    // Reads 64 KiB at a time; the condition also takes the last partial chunk, for which read
    // fails but gcount is above zero.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxBytes) {
            // A file over 16 MiB is given up before any entry is applied, so the table is
            // unchanged.
            return;
        }
    }
    // The table's own bound is used, so entries isReplaceableEntry protects keep their built-in
    // texts.
    applyLanguageText(decodeLanguageBytes(bytes), table, table.Lang_Max_Index);
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Both path separators, a drive colon and control characters below 0x20 are refused.
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

std::filesystem::path findLanguageFile(const std::filesystem::path& languageDir, std::string_view language) {
    // Without a folder the name would be looked up relative to the working directory.
    if (languageDir.empty() || !isPlainFileName(language)) {
        return {};
    }
    const std::string wanted = std::string(language) + ".lng";
    std::error_code ec;
    const std::filesystem::path exact = languageDir / utf8Path(wanted);
    if (std::filesystem::is_regular_file(exact, ec)) {
        return exact;
    }
    std::filesystem::path match;
    int matches = 0;
    // A folder that cannot be opened is reported through ec and yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(languageDir, ec)) {
        if (entry.is_regular_file(ec) && equalsIgnoreCaseAscii(pathUtf8(entry.path().filename()), wanted)) {
            match = entry.path();
            ++matches;
        }
    }
    // No match, or two or more matches differing only in letter case, gives no file.
    return matches == 1 ? match : std::filesystem::path{};
}

std::filesystem::path findLanguageFile(const std::vector<std::filesystem::path>& languageDirs,
                                       std::string_view language) {
    for (const auto& dir : languageDirs) {
        if (auto file = findLanguageFile(dir, language); !file.empty()) {
            return file;
        }
    }
    return {};
}

void Select_Language(SharedState& state, StringTable& table) {
    // Starting from the built-in texts means entries a language file does not name keep their
    // English text.
    Load_Default_Strings(table);
    if (const auto file = findLanguageFile(languageFolders(state), state.Language_Sel); !file.empty()) {
        Load_Language_File(file, table);
        return;
    }
    // The default is stored before its file is looked for, so it stays selected even when that
    // file is missing and only the built-in texts remain.
    state.Language_Sel = std::string(kDefaultLanguage);
    if (const auto english = findLanguageFile(languageFolders(state), kDefaultLanguage); !english.empty()) {
        Load_Language_File(english, table);
    }
}

namespace {

// At `at` a choice "{singular|plural}" (one bar, no brace or line break inside): its two forms.
bool readChoice(std::string_view pattern, std::size_t at, std::string_view& one, std::string_view& many,
                std::size_t& end) {
    // The caller passes an `at` inside the pattern.
    if (pattern[at] != '{') {
        return false;
    }
    const std::size_t close = pattern.find('}', at + 1);
    if (close == std::string_view::npos) {
        return false;
    }
    const std::string_view inside = pattern.substr(at + 1, close - at - 1);
    const std::size_t bar = inside.find('|');
    if (bar == std::string_view::npos || inside.find('|', bar + 1) != std::string_view::npos ||
        inside.find_first_of("{\n") != std::string_view::npos) {
        return false;
    }
    one = inside.substr(0, bar);
    many = inside.substr(bar + 1);
    end = close + 1;
    return true;
}

} // namespace

std::string fillMessage(std::string_view pattern, std::span<const long long> numbers) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        std::string_view one;
        std::string_view many;
        std::size_t end = 0;
        // A "%d" with no number left stays as it is.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd' && next < numbers.size()) {
            out += std::to_string(numbers[next++]);
            ++i;
        } else if (next > 0 && readChoice(pattern, i, one, many, end)) {
            // English and Italian alike: one is singular, every other count (0 too) plural.
            out += numbers[next - 1] == 1 ? one : many;
            // i is set to the closing brace, and the loop's ++i moves past it.
            i = end - 1;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string fillWords(std::string_view pattern, std::span<const std::string> words) {
    std::string out;
    out.reserve(pattern.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A "%s" beyond the given words stays as it is.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next < words.size()) {
            out += words[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string fillWords(std::string_view pattern, std::initializer_list<std::string> words) {
    // The list overloads view their arguments as spans and call the span versions.
    return fillWords(pattern, std::span<const std::string>(words.begin(), words.size()));
}

std::string fillMessage(std::string_view pattern, std::initializer_list<long long> numbers) {
    return fillMessage(pattern, std::span<const long long>(numbers.begin(), numbers.size()));
}

} // namespace fabricor
