#pragma once
// The updater's progress report: besides its readable lines, the updater writes lines
//   PROGRESS <operation> <done> <total>
// on its standard output; the configurator's waiting window reads the last one and shows the
// operation and a bar. Operations: connect, firmware, configuration, read-back, check, start.
// At the start of each operation of the job it also writes
//   OPERATION <number> <count> <file name>
// so that the window can word the operation in the user's language.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fabricor {

struct UpdateProgress {
    std::string operation;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

std::string progressLine(const UpdateProgress& progress);

struct UpdateOperation {
    int number = 0;
    int count = 0;
    std::string fileName;
};
std::string operationLine(const UpdateOperation& operation);
std::optional<UpdateOperation> parseOperationLine(std::string_view line);

// The detail line of the waiting window, from the structured lines of the output, in the table's
// language: "Operation 2/2 (bank2.bin): written 50%" while a file is written, "Operation 2/2
// (bank2.bin)" otherwise; empty before the first operation line.
std::string progressDetailText(std::string_view output);

// The progress of one line, or nothing when the line is not a well-formed progress line.
std::optional<UpdateProgress> parseProgressLine(std::string_view line);

// The last well-formed progress line of a stretch of output (for example its tail).
std::optional<UpdateProgress> lastProgress(std::string_view output);

// The last line of the output that is neither a progress nor an operation line, trimmed; empty
// when there is none.
std::string lastReadableLine(std::string_view output);

// The string-table entry naming an operation, 0 for an unknown one.
int progressOperationText(std::string_view operation);

} // namespace fabricor
