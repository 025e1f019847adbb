#include "twin/TwinNotes.h"

#include "lang/StringTable.h"

#include <regex>
#include <vector>

namespace fabricor::twin {

namespace {

// The table entries the rules are named with: "KNX row %d" and "Downlink device %d, rule %d".
constexpr int kTextKnxRow = 5756;
constexpr int kTextDownlinkRule = 5755;

struct NoteKind {
    int text;
    std::string english; // the built-in wording
    std::regex pattern;  // the same, each "%s" a group
};

std::string escaped(std::string_view text) {
    static const std::string kSpecial = R"(\^$.|?*+()[]{}/)";
    std::string out;
    for (const char c : text) {
        if (kSpecial.find(c) != std::string::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The patterns come from the built-in English texts, so a language file never changes what is
// recognised.
const std::vector<NoteKind>& noteKinds() {
    static const std::vector<NoteKind> kinds = [] {
        StringTable english;
        Load_Default_Strings(english);
        std::vector<NoteKind> out;
        std::vector<int> indices;
        for (int index = kTextNoteFirst; index <= kTextNoteLast; ++index) {
            indices.push_back(index);
        }
        for (int index = kTextNoteMoreFirst; index <= kTextNoteMoreLast; ++index) {
            indices.push_back(index);
        }
        for (const int index : indices) {
            std::string pattern = escaped(english[index]);
            for (std::size_t at = pattern.find("%s"); at != std::string::npos; at = pattern.find("%s", at)) {
                pattern.replace(at, 2, "(.+?)");
                at += 5;
            }
            out.push_back({index, english[index], std::regex("^" + pattern + "$")});
        }
        return out;
    }();
    return kinds;
}

// A rule named inside a note, in the user's language: "KNX row 5 (1/2/3)", "device 2, downlink
// rule 1" and an end node's "device 1, rule 1".
std::string localRuleName(const std::string& word) {
    static const std::regex knx(R"(^KNX row (\d+) \((.*)\)$)");
    static const std::regex downlink(R"(^device (\d+), (?:downlink )?rule (\d+)$)");
    std::smatch m;
    if (std::regex_match(word, m, knx)) {
        return fillMessage(langText(kTextKnxRow), {std::stoll(m[1].str())}) + " (" + m[2].str() + ")";
    }
    if (std::regex_match(word, m, downlink)) {
        return fillMessage(langText(kTextDownlinkRule), {std::stoll(m[1].str()), std::stoll(m[2].str())});
    }
    return word;
}

} // namespace

std::string localNote(std::string_view note) {
    const std::string text(note);
    for (const NoteKind& kind : noteKinds()) {
        std::smatch m;
        if (std::regex_match(text, m, kind.pattern)) {
            if (langText(kind.text) == kind.english) {
                return text; // the twin's own words
            }
            std::vector<std::string> words;
            for (std::size_t i = 1; i < m.size(); ++i) {
                words.push_back(localRuleName(m[i].str()));
            }
            return fillWords(langText(kind.text), words);
        }
    }
    return text;
}

} // namespace fabricor::twin
