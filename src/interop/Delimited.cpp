/*
 * Reads and writes separator-delimited text. detectSeparator guesses the separator from the first
 * line, and parseDelimited turns decoded text into records carrying their starting line.
 * delimitedField and oneLineText prepare values for writing and for display. Parsing is one pass
 * with a quoted flag, and lines are still counted inside quoted fields, so later records keep
 * their file line numbers.
 */
#include "interop/Delimited.h"

#include "lang/StringTable.h"

#include <array>

namespace fabricor {

std::string decodeTextBytes(std::string_view bytes) {
    // The language files follow the same rules; one decoder serves both.
    return decodeLanguageBytes(bytes);
}

char detectSeparator(std::string_view text) {
    constexpr std::array<char, 3> candidates = {';', '\t', ','};
    std::array<int, 3> counts{};
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            // Only the first line counts: the first line break outside quotes ends the count.
            break;
        } else if (!quoted) {
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                counts[i] += c == candidates[i] ? 1 : 0;
            }
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        // The strict comparison keeps the earlier candidate on a tie, so counts {2,0,2} give ';'.
        if (counts[i] > counts[best]) {
            best = i;
        }
    }
    if (counts[best] == 0) {
        return ',';
    }
    return candidates[best];
}

DelimitedText parseDelimited(std::string_view text, char separator) {
    DelimitedText result;
    DelimitedRecord record;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false; // the record holds something (a field, a separator or a quote)
    int line = 1;
    int quoteLine = 0;
    record.line = 1;

    auto endField = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
    };
    auto endRecord = [&] {
        // A line with nothing on it yields no record at all.
        if (fieldStarted || !field.empty()) {
            endField();
            // A line of blank fields only (such as ";;;") carries nothing either.
            bool blank = true;
            for (const auto& f : record.fields) {
                blank = blank && f.find_first_not_of(" \t") == std::string::npos;
            }
            if (!blank) {
                // Blank records are dropped, but their line numbers were counted, so later records
                // keep their true line.
                result.records.push_back(std::move(record));
            }
        }
        record = DelimitedRecord{};
        field.clear();
        fieldStarted = false;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes, a doubled quote becomes one literal quote and its second
                // character is skipped.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // An LF counts a line, and a CR counts only when no LF follows, so a CR LF inside
                // a field adds one line.
                if (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) {
                    ++line;
                }
                field += c;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            // CR LF ends the record as one break, as does a lone CR or LF.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            endRecord();
            ++line;
            record.line = line;
            continue;
        }
        if (c == separator) {
            fieldStarted = true;
            endField();
        } else if (c == '"' && field.find_first_not_of(" \t") == std::string::npos) {
            // A quote opens a quoted field only at its start (blanks before it are dropped).
            field.clear();
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // The record holding the open quote is never stored, so only the records before it are
    // returned.
    if (quoted) {
        result.unclosedQuoteLine = quoteLine;
        return result;
    }
    endRecord();
    return result;
}

std::string delimitedField(std::string_view value, char separator) {
    // With ';' as separator, a;b is written as "a;b", and x with a leading blank is quoted too; a
    // blank in the middle alone needs no quotes.
    const bool needsQuotes = value.find(separator) != std::string_view::npos ||
                             value.find_first_of("\"\r\n") != std::string_view::npos ||
                             (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsQuotes) {
        return std::string(value);
    }
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

std::string oneLineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inBreak = false;
    for (char c : text) {
        // "a\r\n\tb" gives "a b", because the run of three break characters yields one blank.
        const bool isBreak = c == '\r' || c == '\n' || c == '\t';
        if (!isBreak) {
            out += c;
        } else if (!inBreak) {
            out += ' ';
        }
        inBreak = isBreak;
    }
    return out;
}

} // namespace fabricor
