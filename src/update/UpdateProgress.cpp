/*
 * Writes and reads the structured lines that the updater mixes into its readable output, and
 * builds the waiting window's texts from them. progressLine and operationLine format the two kinds
 * of line. The parse functions accept only well-formed lines. The readers walk the output backward
 * through linesFromTheEnd, so the newest matching line decides and older output is not scanned
 * once a match is found. kOperations both checks a progress operation name and maps it to its
 * string-table entry.
 */
#include "update/UpdateProgress.h"

#include "common/Text.h"
#include "lang/StringTable.h"
#include "update/UpdateTexts.h"

#include <array>
#include <utility>

namespace fabricor {

namespace {

constexpr std::string_view kPrefix = "PROGRESS ";
constexpr std::string_view kOperationPrefix = "OPERATION ";

// A name missing from this table makes a progress line invalid.
constexpr std::array<std::pair<std::string_view, int>, 6> kOperations = {{
    {"connect", kTextProgressConnecting},
    {"firmware", kTextProgressWritingFirmware},
    {"configuration", kTextProgressWritingConfiguration},
    {"read-back", kTextProgressReadingBack},
    {"check", kTextProgressChecking},
    {"start", kTextProgressRestarting},
}};

// Calls `each` with every line of the output, last line first, until it returns true.
template <class F> void linesFromTheEnd(std::string_view output, F&& each) {
    // Example: "a\nb\n" gives "", then "b", then "a", because the trailing newline leaves an empty
    // last line; empty output gives no call at all.
    std::size_t end = output.size();
    while (end > 0) {
        // Searching from end - 1 finds the newline before the current line, never the one that
        // ends it.
        const std::size_t start = output.rfind('\n', end - 1);
        const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
        if (each(output.substr(from, end - from))) {
            return;
        }
        if (start == std::string_view::npos) {
            return;
        }
        end = start;
    }
}

} // namespace

// e.g. {"firmware", 512, 1024} gives "PROGRESS firmware 512 1024".
std::string progressLine(const UpdateProgress& progress) {
    return std::string(kPrefix) + progress.operation + " " + std::to_string(progress.done) + " " +
           std::to_string(progress.total);
}

// e.g. {2, 2, "bank2.bin"} gives "OPERATION 2 2 bank2.bin"; the file name comes last, so it may
// contain spaces.
std::string operationLine(const UpdateOperation& operation) {
    return std::string(kOperationPrefix) + std::to_string(operation.number) + " " +
           std::to_string(operation.count) + " " + operation.fileName;
}

std::optional<UpdateOperation> parseOperationLine(std::string_view line) {
    const std::string text = trim(line);
    if (!text.starts_with(kOperationPrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(text).substr(kOperationPrefix.size());
    const std::size_t first = rest.find(' ');
    // e.g. rest "2 3 my file.bin" has first 1 and second 3, so the name is "my file.bin". A line
    // with only one space, or with nothing after the second space, is rejected.
    const std::size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
    if (second == std::string_view::npos || second + 1 >= rest.size()) {
        return std::nullopt;
    }
    const auto number = parseStrictInt(rest.substr(0, first));
    const auto count = parseStrictInt(rest.substr(first + 1, second - first - 1));
    // Requires 1 <= number <= count <= 1000, so "OPERATION 0 2 x" and "OPERATION 3 2 x" are both
    // rejected.
    if (!number || !count || *number < 1 || *number > *count || *count > 1000) {
        return std::nullopt;
    }
    return UpdateOperation{static_cast<int>(*number), static_cast<int>(*count),
                           std::string(rest.substr(second + 1))};
}

std::string progressDetailText(std::string_view output) {
    std::optional<UpdateOperation> operation;
    std::optional<UpdateProgress> progress;
    // The last operation line, and the last progress line after it.
    linesFromTheEnd(output, [&](std::string_view line) {
        // Only the first progress line met from the end is kept; older progress lines cannot
        // replace it.
        if (!progress) {
            progress = parseProgressLine(line);
        }
        operation = parseOperationLine(line);
        return operation.has_value();
    });
    if (!operation) {
        return {};
    }
    // total > 0 keeps the percentage from dividing by zero. For example, 512 of 1024 gives 50, and
    // integer division rounds down, so 1023 of 1024 shows 99.
    const bool writing = progress && progress->total > 0 &&
                         (progress->operation == "firmware" || progress->operation == "configuration");
    std::string text = writing ? fillMessage(langText(kTextOperationWritten),
                                             {operation->number, operation->count,
                                              static_cast<long long>(progress->done * 100 / progress->total)})
                               : fillMessage(langText(kTextOperation), {operation->number, operation->count});
    // The file name is inserted after fillMessage and replaces only the first "%s"; a translation
    // without one leaves the name out.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, operation->fileName);
    }
    return text;
}

std::optional<UpdateProgress> parseProgressLine(std::string_view line) {
    const std::string text = trim(line);
    if (!text.starts_with(kPrefix)) {
        return std::nullopt;
    }
    const std::vector<std::string> parts = split(std::string_view(text).substr(kPrefix.size()), ' ');
    // Rejecting unknown operations here lets callers of parseProgressLine use
    // progressOperationText on the result without checking it.
    if (parts.size() != 3 || progressOperationText(parts[0]) == 0) {
        return std::nullopt;
    }
    const auto done = parseStrictInt(parts[1]);
    const auto total = parseStrictInt(parts[2]);
    // done may equal total, as for a finished operation, but never exceed it, so "PROGRESS check 5
    // 4" is rejected.
    if (!done || !total || *done < 0 || *total < 0 || *done > *total) {
        return std::nullopt;
    }
    return UpdateProgress{parts[0], static_cast<std::uint64_t>(*done), static_cast<std::uint64_t>(*total)};
}

std::optional<UpdateProgress> lastProgress(std::string_view output) {
    std::optional<UpdateProgress> found;
    linesFromTheEnd(output, [&](std::string_view line) {
        found = parseProgressLine(line);
        return found.has_value();
    });
    return found;
}

std::string lastReadableLine(std::string_view output) {
    std::string found;
    linesFromTheEnd(output, [&](std::string_view line) {
        const std::string text = trim(line);
        // Returning false moves on to the older line, so blank and structured lines never hide the
        // updater's last readable message.
        if (text.empty() || text.starts_with(kPrefix) || text.starts_with(kOperationPrefix)) {
            return false;
        }
        found = text;
        return true;
    });
    return found;
}

int progressOperationText(std::string_view operation) {
    for (const auto& [name, text] : kOperations) {
        if (name == operation) {
            return text;
        }
    }
    return 0;
}

} // namespace fabricor
