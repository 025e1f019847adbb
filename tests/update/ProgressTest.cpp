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

    for (const char* bad :
         {"PROGRESS firmware 1 2 3", "PROGRESS erasing 0 0", "PROGRESS firmware x 2", "PROGRESS firmware 3 2",
          "PROGRESS firmware -1 2", "progress firmware 1 2", "Operation 1/1: PROGRESS firmware 1 2", ""}) {
        EXPECT_FALSE(parseProgressLine(bad)) << bad;
    }
    EXPECT_TRUE(parseProgressLine("PROGRESS check 0 0\r"));
}

TEST(UpdateProgress, TheLastReportAndTheLastReadableLineOfATail) {
    const std::string tail = "ting started\nPROGRESS configuration 1024 2048\nOperation 2/2: written 50%\n"
                             "PROGRESS configuration 2048 2048\nPROGRESS firmw";
    const auto last = lastProgress(tail);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->done, 2048U);
    EXPECT_EQ(lastReadableLine(tail), "Operation 2/2: written 50%")
        << "a report still being written is no text";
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
