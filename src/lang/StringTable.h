#pragma once
// The string table: every user-interface text, addressed by number. The English texts are data
// (src/lang/English.lng, in the language-file form) compiled into the program; a language file
// in LANGUAGE replaces entries by number.
#include "common/SharedState.h"

#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

inline constexpr int kLangEntries = 7000;
// A language file may replace entries 0..5499 and the program's own texts from 5600 on; the
// entries 5500..5599 always keep their English texts.
inline constexpr int kLangMaxIndex = 5500;
inline constexpr int kLangOwnFirst = 5600; // first entry of the texts beyond the original table

// True when a language file may replace entry `index` of a table whose bound is `maxIndex`.
constexpr bool isReplaceableEntry(int index, int maxIndex) {
    return index >= 0 && (index < maxIndex || (maxIndex == kLangMaxIndex && index >= kLangOwnFirst));
}

class StringTable {
public:
    StringTable();
    // The text of an entry; an index outside the table gives an empty text.
    const std::string& operator[](int index) const;
    int size() const { return static_cast<int>(m_texts.size()); }
    void set(int index, std::string text);
    void clear() { m_texts.clear(); }

    int Lang_Max_Index = kLangMaxIndex;

private:
    std::vector<std::string> m_texts;
};

// The program's one table.
extern StringTable Lang_Strings;

// Empties the table and fills it with the 7000 built-in English texts.
void Load_Default_Strings(StringTable& table = Lang_Strings);

// Replaces entries from a language file; unreadable lines are skipped silently.
void Load_Language_File(const std::filesystem::path& path, StringTable& table = Lang_Strings);

// Applies the line rules of a language file to already decoded UTF-8 text.
void applyLanguageText(std::string_view text, StringTable& table, int maxIndex);

// Decodes a language file's bytes to UTF-8: a byte-order mark selects UTF-8 or UTF-16; without
// one the bytes are UTF-8 when valid, otherwise Windows-1252.
std::string decodeLanguageBytes(std::string_view bytes);

// Rebuilds the table for state.Language_Sel, falling back to "English" (and storing it) when
// that language has no file or its name is not a plain file name.
void Select_Language(SharedState& state = shared(), StringTable& table = Lang_Strings);

// The file of a language: the exact name first, then a unique match ignoring letter case.
std::filesystem::path findLanguageFile(const std::filesystem::path& languageDir, std::string_view language);
// The same over several folders, the first folder that has the language winning.
std::filesystem::path findLanguageFile(const std::vector<std::filesystem::path>& languageDirs,
                                       std::string_view language);

// True when `name` can stand as one file name (no separators, no "." or "..", no control characters).
bool isPlainFileName(std::string_view name);

// Fills a message pattern: each "%d", left to right, becomes the next number; any other "%" stays.
// A choice "{singular|plural}" after a number agrees with the number put last before it: "%d
// {rule|rules}" gives "1 rule" and "2 rules" ("%d {regola|regole}" alike). Braces before the first
// number, and braces that are not such a choice, stay as they are.
std::string fillMessage(std::string_view pattern, std::span<const long long> numbers);
std::string fillMessage(std::string_view pattern, std::initializer_list<long long> numbers);
// Fills each "%s" of a pattern, left to right, with the next word (an address, a name); any other
// "%" stays. The words are put as they are.
std::string fillWords(std::string_view pattern, std::span<const std::string> words);
std::string fillWords(std::string_view pattern, std::initializer_list<std::string> words);

// Text of entry `index` of the program's table.
inline const std::string& langText(int index) {
    return Lang_Strings[index];
}

} // namespace fabricor
