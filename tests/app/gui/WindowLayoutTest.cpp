// The windows' layout: every showing of a rule window starts in the first table's first cell, the
// last column takes the width left over, and the size, the splitter and the column widths the user
// left come back after the program is started again; so do the data array's size and view and the
// update window's place.
#include "app/ui/MainWindow.h"
#include "common/SharedState.h"
#include "gui/GridView.h"
#include "lang/StringTable.h"
#include "support/MainWindowStartQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace fabricor;
using fabricor::test::child;

namespace {

class WindowLayout : public test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        test::installActiveProject(dir.path());
    }

    static GridView* table(QWidget* window, const char* name) {
        auto* view = window->findChild<GridView*>(QString::fromLatin1(name));
        EXPECT_NE(view, nullptr) << name;
        return view;
    }
};

TEST_F(WindowLayout, EveryShowingStartsOnTheFirstCellOfTheFirstTable) {
    auto w = start();
    AppWindows& windows = w->windows();
    for (const auto& [window, tableName] :
         {std::pair{windows.knxAccess.dialog, "ACG_KNX_in_Write"},
          std::pair{windows.loRaWanGateway.dialog, "ASG_LoRaWAN_Device_List"}}) {
        SCOPED_TRACE(tableName);
        GridView* view = table(window, tableName);
        ASSERT_NE(view, nullptr);
        for (int showing = 1; showing <= 2; ++showing) {
            window->show();
            QApplication::processEvents();
            EXPECT_EQ(window->focusWidget(), view)
                << "showing " << showing << ": "
                << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "none");
            EXPECT_EQ(view->currentGridRow(), 1);
            EXPECT_EQ(view->currentGridColumn(), view->shownColumns().front());
            // The user moves on (a button takes the focus, another cell is current) and leaves.
            view->setCurrentCell(5, view->shownColumns().back());
            window->findChild<QPushButton*>(QStringLiteral("Btn_Cancel"))->setFocus();
            window->hide();
        }
    }
}

TEST_F(WindowLayout, TheLastColumnTakesTheWidthLeftOver) {
    auto w = start();
    QDialog* knx = w->windows().knxAccess.dialog;
    knx->show();
    knx->resize(2400, 700);
    QApplication::processEvents();
    GridView* view = table(knx, "ACG_KNX_in_Write");
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->horizontalHeader();
    const int last = view->shownColumns().back();
    EXPECT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last), view->viewport()->width());
    knx->hide();
}

TEST_F(WindowLayout, SizeSplitterAndColumnWidthsComeBackAfterARestart) {
    QSize size;
    int width = 0;
    QList<int> split;
    {
        auto w = start();
        QDialog* lora = w->windows().loRaWanGateway.dialog;
        lora->show();
        QApplication::processEvents();
        lora->resize(lora->width() + 37, lora->height() + 23);
        auto* splitter = lora->findChild<QSplitter*>(QStringLiteral("Splitter"));
        ASSERT_NE(splitter, nullptr);
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        // At first the rules get as much height as the devices, not a strip of two rows.
        EXPECT_LE(std::abs(splitter->sizes().value(0) - splitter->sizes().value(1)), total / 10)
            << splitter->sizes().value(0) << " / " << splitter->sizes().value(1);
        splitter->setSizes({total / 4, total - total / 4});
        GridView* devices = table(lora, "ASG_LoRaWAN_Device_List");
        devices->setColumnWidth(2, devices->columnWidth(2) + 55);
        QApplication::processEvents();
        size = lora->size();
        width = devices->columnWidth(2);
        split = splitter->sizes();
        lora->hide();
        w->close(); // closing saves the settings
    }
    auto again = start();
    QDialog* lora = again->windows().loRaWanGateway.dialog;
    lora->show();
    QApplication::processEvents();
    EXPECT_EQ(lora->size(), size);
    EXPECT_EQ(table(lora, "ASG_LoRaWAN_Device_List")->columnWidth(2), width);
    EXPECT_EQ(lora->findChild<QSplitter*>(QStringLiteral("Splitter"))->sizes(), split);
    lora->hide();
}

// The data array and the update window come back as the user left them: the data array's size and
// its used-ranges choice, the update window's place; each showing starts in its first cell or field.
TEST_F(WindowLayout, DataArrayAndUpdateWindowsComeBackAfterARestart) {
    QSize arraySize;
    QPoint updateAt;
    {
        auto w = start();
        QDialog* array = w->windows().dataArray.dialog;
        array->show();
        QApplication::processEvents();
        array->resize(array->width() + 41, array->height() + 29);
        child<QCheckBox>(array, "usedRangesOnly")->setChecked(true);
        arraySize = array->size();
        array->hide();
        QDialog* update = w->windows().boot.dialog;
        update->show();
        QApplication::processEvents();
        update->move(update->pos() + QPoint(33, 21));
        updateAt = update->pos();
        child<QWidget>(update, "Btn_Cancel")->setFocus();
        update->hide();
        w->close(); // closing saves the settings
    }
    auto again = start();
    QDialog* array = again->windows().dataArray.dialog;
    array->show();
    QApplication::processEvents();
    EXPECT_EQ(array->size(), arraySize);
    EXPECT_TRUE(child<QCheckBox>(array, "usedRangesOnly")->isChecked());
    EXPECT_EQ(array->focusWidget(), child<QWidget>(array, "dataArrayView"));
    array->hide();
    QDialog* update = again->windows().boot.dialog;
    update->show();
    QApplication::processEvents();
    EXPECT_EQ(update->pos(), updateAt);
    EXPECT_EQ(update->focusWidget(), child<QWidget>(update, "E_IP1"));
    update->hide();
}

} // namespace
