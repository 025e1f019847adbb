// The rule windows' layout: every showing starts in the first table's first cell, the last column
// takes the width left over, and the size, the splitter and the column widths the user left come
// back after the program is started again.
#include "app/ui/MainWindow.h"
#include "common/SharedState.h"
#include "gui/GridView.h"
#include "lang/StringTable.h"
#include "options/gui/FakeHttpGetter.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace fabricor;
using fabricor::test::ScopedDialogs;
using fabricor::test::TempDir;
using fabricor::test::writeFile;
namespace fs = std::filesystem;

namespace {

class WindowLayout : public ::testing::Test {
protected:
    TempDir dir;
    ScopedDialogs boxes;

    void SetUp() override {
        resetShared();
        Load_Default_Strings();
        const fs::path project = dir / "PROJECTS" / "Plant A";
        fs::create_directories(project);
        for (const char* name : {"ParGen.xml", "KNX_SetAccess.xml", "LoRaWAN_Gateway.xml"}) {
            fs::copy_file(fs::path(FABRICOR_FIXTURES_DIR) / "compiler" / "small" / name, project / name);
        }
        writeFile(dir / "Fabricor.xml",
                  "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj></Conf_Settings>");
    }
    void TearDown() override { resetShared(); }

    std::unique_ptr<MainWindow> start() {
        resetShared();
        MainWindowServices services;
        services.openUrl = [](const QUrl&) {};
        services.versionGetter = std::make_unique<test::FakeHttpGetter>();
        auto window = std::make_unique<MainWindow>(dir.path(), std::move(services));
        window->show();
        return window;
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

} // namespace
