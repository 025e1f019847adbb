#pragma once
// Reading and writing delimiter-separated text (the "CSV" files spreadsheets and other tools write):
// fields separated by one character, optionally enclosed in double quotes, a doubled quote standing
// for one quote inside a quoted field; a quoted field may hold the separator and line breaks.
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

struct DelimitedRecord {
    int line = 0; // line of the file on which the record starts, from 1
    std::vector<std::string> fields;
};

struct DelimitedText {
    std::vector<DelimitedRecord> records; // blank lines are left out
    int unclosedQuoteLine = 0;            // line of a quoted field never closed (0: none); the records
                                          // before it were read
};

// The file's bytes as UTF-8 text: a byte-order mark selects UTF-8 or UTF-16; without one the bytes
// are UTF-8 when they are valid UTF-8, otherwise Windows-1252.
std::string decodeTextBytes(std::string_view bytes);

// The separator of a delimited text, found from its first line: the one of ';', tab and ',' that
// occurs most often outside quotes (';' on a tie, ',' when none occurs).
char detectSeparator(std::string_view text);

// Splits the text into records. Line ends may be LF, CR LF or CR.
DelimitedText parseDelimited(std::string_view text, char separator);

// One field as written by formatDelimited: quoted when it holds the separator, a quote, a line break,
// or blanks at either end, with its quotes doubled.
std::string delimitedField(std::string_view value, char separator);

// A field's text for one table cell: each run of line breaks and tabs becomes one blank.
std::string oneLineText(std::string_view text);

} // namespace fabricor
