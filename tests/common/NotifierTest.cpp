// Change notices and their subscriptions: a listener is told while its subscription lives and never
// after, whoever ends first and whatever a listener does while it is told; and what a table tells of
// each of its commands and of a load.
#include "common/Notifier.h"
#include "common/GridTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace fabricor;

TEST(Notifier, AListenerIsToldWhileItsSubscriptionLives) {
    Notifier<int> notifier;
    std::vector<int> heard;
    {
        Subscription first = notifier.subscribe([&heard](int value) { heard.push_back(value); });
        notifier.notify(1);
        Subscription moved = std::move(first); // the listening goes with the object
        notifier.notify(2);
        EXPECT_FALSE(first.active());
    }
    notifier.notify(3);
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    EXPECT_FALSE(notifier.hasListeners());

    Subscription ended = notifier.subscribe([&heard](int value) { heard.push_back(value); });
    ended.reset();
    notifier.notify(4);
    EXPECT_EQ(heard.size(), 2U);
}

TEST(Notifier, ASubscriptionMayOutliveItsNotifier) {
    Subscription subscription;
    {
        Notifier<int> notifier;
        subscription = notifier.subscribe([](int) {});
    }
    subscription.reset(); // nothing left to leave: no access to the gone notifier
    EXPECT_FALSE(subscription.active());
}

// A listener's reaction ends another listener (a window closing itself with its table's model): the
// other is not told, not even of the notice under way; a listener subscribed during a notice hears
// the next one only.
TEST(Notifier, ListenersEndedDuringANoticeAreNotToldAnyMore) {
    Notifier<int> notifier;
    std::vector<std::string> heard;
    std::optional<Subscription> second;
    std::optional<Subscription> late;
    Subscription first = notifier.subscribe([&](int value) {
        heard.push_back("first " + std::to_string(value));
        second.reset();
        if (!late) {
            late = notifier.subscribe([&heard](int v) { heard.push_back("late " + std::to_string(v)); });
        }
    });
    second = notifier.subscribe([&heard](int value) { heard.push_back("second " + std::to_string(value)); });
    notifier.notify(1);
    notifier.notify(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "first 2", "late 2"}));
}

namespace {

// Four data rows, two data columns, rows 1 .. 3 used.
void fillTable(OwnedGridTable& table) {
    table.load([](Grid& grid) {
        grid.numberRows();
        for (int r = 1; r <= 3; ++r) {
            grid.setText(r, 1, "r" + std::to_string(r));
        }
    });
}

GridCell textCell(std::string text) {
    GridCell cell;
    cell.text = std::move(text);
    return cell;
}

} // namespace

// Every run of a command, either way, tells the rows it changed; a load tells a reset. The views
// repaint what they are told, so a command that names too few rows leaves a stale view.
TEST(GridTableNotices, EveryRunOfACommandTellsItsRowsAndALoadAReset) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<EditCommand>(GridTable&)> make;
        int firstRow;
        int lastRow;
    };
    RowClipboard clipboard;
    clipboard.Copy_Row_Values = {"copied", ""};
    const Case cases[] = {
        {"cells in rows 2 and 3",
         [](GridTable& t) {
             return t.setCells("e", {{3, 2, textCell("x")}, {2, 1, textCell("y")}});
         },
         2, 3},
        {"insert before row 2", [](GridTable& t) { return t.insertRows("i", {2}, false); }, 2, -1},
        {"delete rows 1 and 3",
         [](GridTable& t) {
             return t.deleteRows("d", {3, 1});
         },
         1, -1},
        {"a function on rows 1 .. 3 that changes row 2 only",
         [](GridTable& t) { return t.editRows("f", 1, 3, [](Grid& g) { g.setText(2, 2, "changed"); }); }, 2,
         2},
        {"paste row into row 4",
         [&clipboard](GridTable& t) {
             return t
                 .pasteRow(
                     "p", 4, false, true, [](int) { return true; }, clipboard)
                 .first;
         },
         4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedGridTable table(5, 3);
        fillTable(table);
        std::vector<GridChange> heard;
        const Subscription listening =
            table.subscribe([&heard](const GridChange& change) { heard.push_back(change); });
        auto command = c.make(table);
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(heard.empty()) << "making a command tells nothing";
        command->redo();
        command->undo();
        command->redo();
        ASSERT_EQ(heard.size(), 3U);
        for (const GridChange& change : heard) {
            EXPECT_EQ(change.kind, GridChange::Kind::Rows);
            EXPECT_EQ(change.firstRow, c.firstRow);
            EXPECT_EQ(change.lastRow, c.lastRow);
        }
    }

    OwnedGridTable table(5, 3);
    std::vector<GridChange> heard;
    const Subscription listening =
        table.subscribe([&heard](const GridChange& change) { heard.push_back(change); });
    fillTable(table);
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0].kind, GridChange::Kind::Reset);
}
