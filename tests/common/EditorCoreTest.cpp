// The save policy every editor shares, and tables as tab-separated text and as a place to find in.
#include "common/AtomicFile.h"
#include "common/GridText.h"
#include "common/SavePolicy.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::readFile;
using fabricor::test::TempDir;
using fabricor::test::writeFile;

namespace {

// Each test saves doc.xml in a fresh temporary folder through the policy. The check returns
// checkFailure, and the write counts itself before writing "new".
class SavePolicyTest : public ::testing::Test {
protected:
    // The hook is reset after each test, so a refusing hook set by one test doesn't fail the
    // writes of the next.
    void TearDown() override { setAtomicWriteHook(nullptr); }

    SavePolicy::Outcome save(bool replaceConfirmed = false) {
        return policy.save(
            file, [this] { return checkFailure; },
            [this] {
                ++writes;
                return writeFileAtomic(file, "new");
            },
            "Save failed: ", replaceConfirmed);
    }

    TempDir dir;
    std::filesystem::path file = dir / "doc.xml";
    SavePolicy policy;
    std::optional<CheckFailure> checkFailure;
    int writes = 0;
};

TEST_F(SavePolicyTest, ACompleteDocumentIsWrittenWithoutAQuestionOrBackup) {
    writeFile(file, "old");
    // loaded(true) marks a document that was read completely, so saving writes straight away.
    policy.loaded(true);
    EXPECT_EQ(save().step, SavePolicy::Step::Saved);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_FALSE(std::filesystem::exists(backupPath(file)));
}

TEST_F(SavePolicyTest, TheCheckComesFirstAndAFailureWritesNothing) {
    writeFile(file, "old");
    policy.loaded(false);
    checkFailure = CheckFailure{"doc.xml", "rows", 3, 2, "row 3 is wrong"};
    // Even with replacement confirmed, a failed check stops the save before any backup or write.
    const SavePolicy::Outcome outcome = save(true);
    EXPECT_EQ(outcome.step, SavePolicy::Step::Invalid);
    EXPECT_EQ(outcome.text, "row 3 is wrong");
    EXPECT_EQ(outcome.failure, checkFailure); // the window goes to its place
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(std::filesystem::exists(backupPath(file)));
}

TEST_F(SavePolicyTest, AnIncompleteReadIsReplacedOnceAskedAndKeepsTheOldBytes) {
    writeFile(file, "old bytes");
    policy.loaded(false);
    EXPECT_EQ(save().step, SavePolicy::Step::AskReplace);
    EXPECT_EQ(save().step, SavePolicy::Step::AskReplace); // "No" leaves everything as it was
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(readFile(file), "old bytes");

    // Yes, but the disk refuses: the old document and its backup stay, the failure is reported.
    setAtomicWriteHook([this](const std::filesystem::path& target) { return target != file; });
    SavePolicy::Outcome outcome = save(true);
    EXPECT_EQ(outcome.step, SavePolicy::Step::WriteFailed);
    EXPECT_EQ(outcome.text.rfind("Save failed: ", 0), 0U) << outcome.text;
    EXPECT_EQ(readFile(file), "old bytes");
    EXPECT_EQ(readFile(backupPath(file)), "old bytes");

    // The next OK is not asked again and succeeds; later ones write without a new backup.
    setAtomicWriteHook(nullptr);
    // The confirmation survives the failed write, so this unconfirmed save writes at once and the
    // policy then counts the read as complete.
    EXPECT_EQ(save().step, SavePolicy::Step::Saved);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(readFile(backupPath(file)), "old bytes");
    EXPECT_TRUE(policy.readCompletely());
    // With the file changed to "newer", saving again leaves the backup at "old bytes": no second
    // backup is taken.
    writeFile(file, "newer");
    EXPECT_EQ(save().step, SavePolicy::Step::Saved);
    EXPECT_EQ(readFile(backupPath(file)), "old bytes");

    // A new reading forgets the agreement.
    policy.loaded(false);
    EXPECT_EQ(save().step, SavePolicy::Step::AskReplace);
}

TEST(TabSeparated, RoundTripKeepsEveryCellWhole) {
    const TextBlock block = {{"a", "", "b c"}, {"tab\there", "line\nbreak", "say \"hi\""}, {"", "", ""}};
    // Cells holding tabs, line breaks or quotes survive the round trip, and a plain row is its
    // cells joined by tabs and ended by one newline.
    EXPECT_EQ(parseTabSeparated(formatTabSeparated(block)), block);
    EXPECT_EQ(formatTabSeparated({{"x", "y"}}), "x\ty\n");
}

TEST(TabSeparated, SpreadsheetTextIsRead) {
    struct Case {
        const char* text;
        TextBlock block;
    };
    // An empty text gives no rows, and CRLF ends a row like LF. A trailing tab adds an empty cell,
    // and a quoted cell may hold a tab. An unclosed or mid-cell quote is kept as text. Each
    // newline in "\n\n" ends a row of one empty cell.
    const Case cases[] = {
        {"", {}},
        {"one", {{"one"}}},
        {"a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a\tb\nc", {{"a", "b"}, {"c"}}},
        {"a\t\n", {{"a", ""}}},
        {"\"quoted\ttab\"\tplain\n", {{"quoted\ttab", "plain"}}},
        {"\"half open\tx\n", {{"\"half open", "x"}}},
        {"5\" screen\tx", {{"5\" screen", "x"}}},
        {"\n\n", {{""}, {""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseTabSeparated(c.text), c.block) << c.text;
    }
}

TEST(FindInGrid, GoesRoundBothWaysAndChecksTheStartLast) {
    Grid grid(6, 4); // 5 data rows, columns 1..3
    grid.setText(2, 1, "Alpha");
    grid.setText(4, 3, "alphabet");
    const std::vector<int> columns = {1, 3};
    // The search starts after (5,1), runs past the end, and wraps to row 1, where "Alpha" matches
    // regardless of letter case, so wrapped is true.
    auto hit = findInGrid(grid, columns, {5, 1}, "alpha");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->cell, (CellPos{2, 1}));
    EXPECT_TRUE(hit->wrapped);
    hit = findInGrid(grid, columns, {2, 1}, "alpha");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->cell, (CellPos{4, 3}));
    EXPECT_FALSE(hit->wrapped);
    // These options turn the search round. From (2,1) it goes back past row 1, wraps to the end,
    // and meets (4,3).
    hit = findInGrid(grid, columns, {2, 1}, "alpha", {false, false});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->cell, (CellPos{4, 3}));
    EXPECT_TRUE(hit->wrapped);
    // The only hit is the start itself: found last, after going round.
    hit = findInGrid(grid, columns, {4, 3}, "BET");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->cell, (CellPos{4, 3}));
    // With both options on, "BET" no longer matches "alphabet".
    EXPECT_FALSE(findInGrid(grid, columns, {1, 1}, "BET", {true, true}));
    EXPECT_FALSE(findInGrid(grid, columns, {1, 1}, ""));
    // A column outside the search is never a hit.
    grid.setText(1, 2, "alpha");
    // The start lies in column 2, which isn't searched, so the "alpha" there is skipped in favour
    // of (2,1).
    hit = findInGrid(grid, columns, {1, 2}, "alpha");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->cell, (CellPos{2, 1}));
}

} // namespace
