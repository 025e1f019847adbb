/*
 * Tests the line protocol the updater writes to its output. PROGRESS lines carry an operation,
 * bytes done and a total; OPERATION lines carry an index, a count and a file name. The tests cover
 * parsing and writing these lines, finding the last report and the last human-readable line in a
 * possibly cut output tail, mapping operation names to string-table ids, and building the waiting
 * window's detail line from the table's format.
 */
#include "lang/StringTable.h"
#include "update/UpdateProgress.h"
#include "update/UpdateTexts.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

TEST(UpdateProgress, LinesRoundTripAndOnlyWellFormedOnesCount) {
    const UpdateProgress sent{"firmware", 1024, 5000};
    const auto read = parseProgressLine(progressLine(sent));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->operation, "firmware");
    EXPECT_EQ(read->done, 1024U);
    EXPECT_EQ(read->total, 5000U);

    // The rejected lines are: an extra field, an unknown operation, a non-number, done above
    // total, a negative count, the keyword in lower case, the keyword not at the start of the
    // line, and an empty line.
    for (const char* bad :
         {"PROGRESS firmware 1 2 3", "PROGRESS erasing 0 0", "PROGRESS firmware x 2", "PROGRESS firmware 3 2",
          "PROGRESS firmware -1 2", "progress firmware 1 2", "Operation 1/1: PROGRESS firmware 1 2", ""}) {
        EXPECT_FALSE(parseProgressLine(bad)) << bad;
    }
    // A 0 of 0 report is accepted, and so is a trailing CR from Windows line ends.
    EXPECT_TRUE(parseProgressLine("PROGRESS check 0 0\r"));
}

TEST(UpdateProgress, TheLastReportAndTheLastReadableLineOfATail) {
    // The tail starts and ends in the middle of a line, as a cut output file would. The final
    // partial report is ignored, so the last report is 2048, and the readable line skips every
    // PROGRESS line.
    const std::string tail = "ting started\nPROGRESS configuration 1024 2048\nOperation 2/2: written 50%\n"
                             "PROGRESS configuration 2048 2048\nPROGRESS firmw";
    const auto last = lastProgress(tail);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->done, 2048U);
    EXPECT_EQ(lastReadableLine(tail), "Operation 2/2: written 50%")
        << "a report still being written is no text";
    // Blank lines and report lines are skipped when looking for the last readable line.
    EXPECT_EQ(lastReadableLine("a\nPROGRESS check 0 0\n\n"), "a");
    EXPECT_FALSE(lastProgress("no report yet\n"));
    EXPECT_EQ(lastReadableLine(""), "");
}

TEST(UpdateProgress, EveryOperationHasItsText) {
    const std::pair<const char*, int> cases[] = {
        {"connect", kTextProgressConnecting},
        {"firmware", kTextProgressWritingFirmware},
        {"configuration", kTextProgressWritingConfiguration},
        {"read-back", kTextProgressReadingBack},
        {"check", kTextProgressChecking},
        {"start", kTextProgressRestarting},
        {"erase", 0},
    };
    for (const auto& [operation, text] : cases) {
        EXPECT_EQ(progressOperationText(operation), text) << operation;
    }
}

} // namespace
} // namespace fabricor

namespace fabricor {
namespace {

// The waiting window's detail line comes from the structured lines only, so it follows the table's
// language; a file name with spaces is kept whole.
TEST(UpdateProgress, TheDetailLineNamesTheOperationAndHowFarItsWritingGot) {
    // Resets the table, because this test later changes the kTextOperationWritten format and
    // restores the defaults at its end.
    Load_Default_Strings();
    const UpdateOperation sent{2, 2, "bank 2.bin"};
    const auto read = parseOperationLine(operationLine(sent));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fileName, "bank 2.bin");
    for (const char* bad :
         {"OPERATION 3 2 a.bin", "OPERATION 1 2", "OPERATION 0 2 a.bin", "OPERATION x 2 a"}) {
        EXPECT_FALSE(parseOperationLine(bad)) << bad;
    }

    // A finished first operation: its OPERATION line, firmware written 5000 of 5000, then a
    // free-text line.
    const std::string first = operationLine({1, 2, "SimZ4R09.sim"}) + "\n" +
                              progressLine({"firmware", 5000, 5000}) +
                              "\nOperation 1/2 (SimZ4R09.sim): CRC 0x1 verified\n";
    // Output with no structured line gives an empty detail. A connect report of 0 of 0 gives the
    // operation and file without a percentage. 512 of 2048 gives 25%, and the trailing partial
    // "Operation 2/2" is ignored.
    const struct {
        std::string output;
        std::string detail;
    } cases[] = {
        {"Ethernet_Update: job x\n", ""},
        {first, "Operation 1/2 (SimZ4R09.sim): written 100%"},
        // A new operation does not take the last one's progress.
        {first + operationLine(sent) + "\n" + progressLine({"connect", 0, 0}) + "\n",
         "Operation 2/2 (bank 2.bin)"},
        {first + operationLine(sent) + "\n" + progressLine({"configuration", 512, 2048}) + "\nOperation 2/2",
         "Operation 2/2 (bank 2.bin): written 25%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progressDetailText(c.output), c.detail) << c.output;
    }
    // The detail line must follow the format from the table, so a replaced format changes its
    // wording.
    Lang_Strings.set(kTextOperationWritten, "Operazione %d/%d (%s): scritto il %d%");
    EXPECT_EQ(progressDetailText(cases[3].output), "Operazione 2/2 (bank 2.bin): scritto il 25%");
    // The newest line is an OPERATION line, so the free-text line before it is returned.
    EXPECT_EQ(lastReadableLine(first + operationLine(sent) + "\n"),
              "Operation 1/2 (SimZ4R09.sim): CRC 0x1 verified")
        << "an operation line is no readable text";
    Load_Default_Strings();
}

} // namespace
} // namespace fabricor
