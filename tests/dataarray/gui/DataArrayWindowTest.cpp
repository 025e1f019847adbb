// The "Data Array" window offscreen: the demo drawn, planted conflicts marked and named, the
// rule windows opened at their rows, and the question "Update Device" asks.
#include "dataarray/ui/DataArrayWindow.h"
#include "app/ui/DataArrayLinks.h"
#include "app/ui/MainWindow.h"
#include "common/SharedState.h"
#include "dataarray/DataArrayTestSupport.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "support/KnxRulesDriverQt.h"
#include "support/LoRaWANDevicesDriver.h"
#include "support/MainWindowStartQt.h"
#include "support/ScriptedDialogsQt.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"
#include "update/ProcessLauncher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace fabricor::test {
namespace {

namespace fs = std::filesystem;

QString text(int index) {
    return qtext(langText(index));
}

// The planted project of the command-line test: device 2 rule 1 writes over device 1 rule 2, KNX
// row 2 straddles device 1's two values.
void writePlanted(const fs::path& dir) {
    writeFile(dir / "KNX_SetAccess.xml", knxXml({knxAt(0, 2), knxAt(1, 2), knxAt(100, 2)}));
    writeFile(dir / "LoRaWAN_Gateway.xml",
              loraXml({deviceWith({uplinkAt(0, 2), uplinkAt(2, 2)}), deviceWith({uplinkAt(3, 1)})}));
}

class DataArrayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Strings();
        resetShared();
    }
    void TearDown() override { resetShared(); }

    void openProject(const fs::path& dir) {
        shared().Project_Dir = dir;
        Set_Files(shared());
    }

    DataArrayView* grid() const { return child<DataArrayView>(window, "dataArrayView"); }
    QListWidget* findings() const { return child<QListWidget>(window, "findingsList"); }
    QLabel* summary() const { return child<QLabel>(window, "summaryLabel"); }

    QImage picture() {
        window.show();
        QApplication::processEvents();
        return grid()->grab().toImage();
    }
    // The colour in the middle of the upper (LoRaWAN) or lower (KNX) half of a byte's cell.
    static QColor upper(const QImage& image, const DataArrayView& view, int byte) {
        const QRect r = view.cellRect(byte);
        return image.pixelColor(r.left() + r.width() / 2, r.top() + r.height() / 4);
    }
    static QColor lower(const QImage& image, const DataArrayView& view, int byte, int bit = 4) {
        const QRect r = view.cellRect(byte);
        return image.pixelColor(r.left() + bit * r.width() / 8 + 1, r.top() + 3 * r.height() / 4);
    }
    static QColor edge(const QImage& image, const DataArrayView& view, int byte) {
        const QRect r = view.cellRect(byte);
        return image.pixelColor(r.left() + 1, r.top() + r.height() / 2);
    }

    ScopedDialogs boxes;
    DataArrayWindow window;
};

TEST_F(DataArrayWindowTest, DrawsTheDemo) {
    openProject(sourceRoot() / "examples" / "Demo Plant");
    const QImage image = picture();
    ASSERT_TRUE(window.map().has_value()) << summary()->text().toStdString();
    const DataArrayMap& map = *window.map();
    EXPECT_TRUE(map.findings.empty()) << "the untouched demo reads as finished: no conflicts, no orphans";
    EXPECT_EQ(findings()->count(), static_cast<int>(map.findings.size()));
    EXPECT_EQ(window.windowTitle(), text(5750));
    EXPECT_TRUE(boxes->shown().empty());

    const DataArrayView& view = *grid();
    EXPECT_EQ(view.sizeHint(), QSize(40 + 48 * 16 + 2, 18 + 32 * 16 + 2));
    // Bytes 0..1: office 1 temperature, written from LoRaWAN and sent to KNX.
    EXPECT_EQ(upper(image, view, 0), DataArrayView::uplinkColour());
    EXPECT_EQ(lower(image, view, 0), DataArrayView::knxColour());
    // Byte 33: a set point from KNX, sent in a downlink.
    EXPECT_EQ(upper(image, view, 33), DataArrayView::downlinkColour());
    EXPECT_EQ(lower(image, view, 33), DataArrayView::knxColour());
    // Byte 5: presence, from LoRaWAN and sent to KNX.
    EXPECT_EQ(upper(image, view, 5), DataArrayView::uplinkColour());
    EXPECT_EQ(lower(image, view, 5), DataArrayView::knxColour());
    // An unused byte, and one past the KNX rules' reach.
    const QColor unused = upper(image, view, 600);
    EXPECT_EQ(lower(image, view, 600), unused);
    EXPECT_NE(lower(image, view, 1520), unused);
    EXPECT_EQ(upper(image, view, 1520), unused);

    const QString tip = view.toolTipText(0);
    EXPECT_TRUE(tip.contains("Byte 0")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("KNX row 1 3/1/1 \"Office 1 temperature\"")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Uplink device 1, rule 1 (Office 1) \"temperature\"")) << tip.toStdString();
    EXPECT_TRUE(view.toolTipText(600).contains(text(5778)));

    // A byte a bit-mode rule uses: its tooltip names the bits.
    const auto light = std::find_if(map.uses.begin(), map.uses.end(),
                                    [](const DataArrayUse& use) { return use.mnemonic == "Light 2 status"; });
    ASSERT_NE(light, map.uses.end());
    ASSERT_TRUE(light->bitMode);
    const QString bitTip = view.toolTipText(static_cast<int>(light->firstByte()));
    const std::string bits = useBitsText(*light, light->firstByte());
    ASSERT_FALSE(bits.empty());
    EXPECT_TRUE(bitTip.contains("\"Light 2 status\": " + qtext(bits))) << bitTip.toStdString();
}

TEST_F(DataArrayWindowTest, MarksAndNamesThePlantedConflicts) {
    TempDir dir;
    writePlanted(dir.path());
    openProject(dir.path());
    const QImage image = picture();
    ASSERT_TRUE(window.map().has_value()) << summary()->text().toStdString();
    const DataArrayView& view = *grid();

    // The overlap (byte 3) and the partial values (bytes 1, 2) are framed red, byte 0 is not.
    for (const int byte : {1, 2, 3}) {
        EXPECT_EQ(edge(image, view, byte), DataArrayView::conflictColour()) << byte;
    }
    EXPECT_NE(edge(image, view, 0), DataArrayView::conflictColour());

    QStringList items;
    for (int i = 0; i < findings()->count(); ++i) {
        items << findings()->item(i)->text();
    }
    ASSERT_EQ(items.size(), 6);
    EXPECT_TRUE(items[0].startsWith(text(5784) + ": ")) << items[0].toStdString();
    EXPECT_TRUE(items[0].endsWith("Uplink device 1, rule 2; Uplink device 2, rule 1"))
        << items[0].toStdString();
    EXPECT_TRUE(items[1].endsWith("KNX row 2; Uplink device 1, rule 1")) << items[1].toStdString();
    EXPECT_TRUE(items[2].endsWith("KNX row 2; Uplink device 1, rule 2")) << items[2].toStdString();
    EXPECT_EQ(summary()->text(), qtext(fillMessage(langText(5779), {6, 6})));

    // Choosing a finding frames its bytes.
    findings()->setCurrentRow(0);
    const QImage framed = grid()->grab().toImage();
    const QRect r = view.cellRect(3);
    EXPECT_EQ(framed.pixelColor(r.left() + 4, r.top() + 8), QColor(Qt::black));
    EXPECT_EQ(edge(framed, view, 3), DataArrayView::conflictColour());
}

TEST_F(DataArrayWindowTest, DoubleClickOpensTheRuleAndRereadsTheDocuments) {
    TempDir dir;
    writePlanted(dir.path());
    openProject(dir.path());
    picture();

    std::vector<DataArrayUse> opened;
    window.setRuleOpener([&](const DataArrayUse& use) {
        opened.push_back(use);
        // The rule's window saves a change while it is open.
        writeFile(dir / "LoRaWAN_Gateway.xml", loraXml({deviceWith({uplinkAt(0, 2), uplinkAt(2, 2)})}));
    });
    std::vector<QString> offered;
    window.setRuleChooser([&](const std::vector<QString>& labels, QPoint) {
        offered = labels;
        return 1;
    });

    // Byte 100 has one rule: it opens at once.
    const DataArrayView& view = *grid();
    QTest::mouseDClick(grid(), Qt::LeftButton, {}, view.cellRect(100).center());
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_TRUE(offered.empty());
    EXPECT_TRUE(opened[0].isKnx());
    EXPECT_EQ(opened[0].row, 3);
    // Followed the saved document: device 2 is gone, and its overlap with it.
    EXPECT_EQ(window.map()->count(FindingKind::Overlap), 0U);

    // Byte 1 has three rules: the user picks one.
    QTest::mouseDClick(grid(), Qt::LeftButton, {}, view.cellRect(1).center());
    ASSERT_EQ(opened.size(), 2U);
    ASSERT_EQ(offered.size(), 3U);
    EXPECT_EQ(offered[0], "KNX row 1 1/2/3");
    EXPECT_EQ(offered[1], "KNX row 2 1/2/3");
    EXPECT_EQ(offered[2], "Uplink device 1, rule 1 (dev)");
    EXPECT_EQ(opened[1].row, 2);

    // A finding offers its rules; declining the choice opens nothing.
    int offeredAgain = 0;
    window.setRuleChooser([&](const std::vector<QString>&, QPoint) {
        ++offeredAgain;
        return -1;
    });
    QListWidget* list = findings();
    ASSERT_GT(list->count(), 0);
    emit list->itemDoubleClicked(list->item(0)); // what the list reports for a double-click
    EXPECT_EQ(offeredAgain, 1);
    EXPECT_EQ(opened.size(), 2U);
    // An unused byte opens nothing.
    QTest::mouseDClick(grid(), Qt::LeftButton, {}, grid()->cellRect(700).center());
    EXPECT_EQ(opened.size(), 2U);
}

// The used-ranges view: only the grid's lines with a used byte, the stretches between folded into
// one named band each; cells, clicks and keys follow the folded layout.
TEST_F(DataArrayWindowTest, UsedRangesViewFoldsTheUnusedLines) {
    TempDir dir;
    writePlanted(dir.path()); // bytes 0..3 and 100..101
    openProject(dir.path());
    const QImage full = picture();
    const DataArrayView& view = *grid();
    const int fullHeight = view.sizeHint().height();
    EXPECT_TRUE(view.collapsedTexts().isEmpty());
    EXPECT_FALSE(view.cellRect(600).isEmpty());

    auto* usedOnly = window.findChild<QCheckBox*>("usedRangesOnly");
    ASSERT_NE(usedOnly, nullptr);
    EXPECT_EQ(usedOnly->text(), text(5991));
    usedOnly->click();
    QApplication::processEvents();
    EXPECT_EQ(view.collapsedTexts(), QStringList({qtext(fillMessage(langText(5990), {48, 95})),
                                                  qtext(fillMessage(langText(5990), {144, 1535}))}));
    // Line 0, a band, line 2 (bytes 96..143), a band.
    EXPECT_TRUE(view.cellRect(50).isEmpty());
    EXPECT_TRUE(view.cellRect(1535).isEmpty());
    const QRect r100 = view.cellRect(100);
    ASSERT_FALSE(r100.isEmpty());
    EXPECT_GT(r100.top(), view.cellRect(47).bottom() + 1) << "a band between the two lines";
    EXPECT_LT(view.sizeHint().height(), fullHeight / 4);
    EXPECT_EQ(view.byteAt(r100.center()), 100);
    EXPECT_EQ(view.byteAt({r100.center().x(), view.cellRect(47).bottom() + 4}), -1) << "a band has no byte";

    // The folded picture draws the same colours, and a double-click finds the rule at its new place.
    const QImage folded = grid()->grab().toImage();
    EXPECT_EQ(lower(folded, view, 100), lower(full, view, 0));
    std::vector<DataArrayUse> opened;
    window.setRuleOpener([&](const DataArrayUse& use) { opened.push_back(use); });
    QTest::mouseDClick(grid(), Qt::LeftButton, {}, r100.center());
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0].row, 3);

    // The keyboard walks the shown lines: down from byte 4 skips the band to the same column of the
    // next line shown, byte 96 + 4.
    grid()->setCurrentByte(4);
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(view.currentByte(), 100);
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(view.currentByte(), 100) << "no line below";
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2U) << "Enter opens the rule of the current cell";

    // The choice is remembered for the next window; switching back shows every line.
    window.hide();
    DataArrayWindow again;
    again.show();
    QApplication::processEvents();
    EXPECT_TRUE(again.findChild<QCheckBox*>("usedRangesOnly")->isChecked());
    EXPECT_EQ(test::child<DataArrayView>(again, "dataArrayView")->collapsedTexts().size(), 2);
    again.findChild<QCheckBox*>("usedRangesOnly")->click();
    EXPECT_TRUE(test::child<DataArrayView>(again, "dataArrayView")->collapsedTexts().isEmpty());
    EXPECT_EQ(test::child<DataArrayView>(again, "dataArrayView")->sizeHint().height(), fullHeight);
}

TEST_F(DataArrayWindowTest, UsedRangesOfAnEmptyProjectFoldIntoOneBand) {
    TempDir dir;
    openProject(dir.path());
    window.findChild<QCheckBox*>("usedRangesOnly")->setChecked(true);
    picture();
    EXPECT_EQ(grid()->collapsedTexts(), QStringList{qtext(fillMessage(langText(5990), {0, 1535}))});
    EXPECT_EQ(grid()->byteAt(grid()->rect().center()), -1);
}

// Every showing starts on the first cell shown, with the keyboard in the grid; the window comes back
// at the size and place it had.
TEST_F(DataArrayWindowTest, ShowingStartsOnTheFirstCellAndKeepsTheSize) {
    TempDir dir;
    writePlanted(dir.path());
    openProject(dir.path());
    window.findChild<QCheckBox*>("usedRangesOnly")->setChecked(false);
    picture();
    window.activateWindow();
    EXPECT_EQ(window.focusWidget(), grid());
    EXPECT_EQ(grid()->currentByte(), 0);

    grid()->setCurrentByte(300);
    window.findChild<QPushButton*>("closeButton")->setFocus();
    window.resize(window.width() + 57, window.height() + 31);
    const QSize size = window.size();
    window.hide();
    picture();
    EXPECT_EQ(window.focusWidget(), grid());
    EXPECT_EQ(grid()->currentByte(), 0);

    window.hide();
    DataArrayWindow again;
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.size(), size);
}

TEST_F(DataArrayWindowTest, ShowsWhyThereIsNoMap) {
    picture();
    EXPECT_FALSE(window.map().has_value());
    EXPECT_EQ(summary()->text(), text(5791));
    EXPECT_EQ(findings()->count(), 0);
    window.hide();

    TempDir dir;
    writeFile(dir / "KNX_SetAccess.xml", knxXml({knxRow({}, {"Length"})}));
    openProject(dir.path());
    picture();
    EXPECT_FALSE(window.map().has_value());
    EXPECT_TRUE(summary()->text().startsWith(text(5782))) << summary()->text().toStdString();
    EXPECT_TRUE(summary()->text().contains("Length")) << summary()->text().toStdString();
    EXPECT_TRUE(boxes->shown().empty()) << "the window says it itself, without a box";
}

TEST_F(DataArrayWindowTest, RuleWindowsOpenAtTheRule) {
    TempDir dir;
    writeFile(dir / "KNX_SetAccess.xml", knxXml({knxAt(0, 1), knxAt(1, 1), knxAt(2, 1)}));
    writeFile(dir / "LoRaWAN_Gateway.xml",
              loraXml({deviceWith({uplinkAt(0, 1)}),
                       deviceWith({uplinkAt(1, 1)}, {downlinkAt(5, 1), downlinkAt(2, 1)})}));
    openProject(dir.path());
    KnxRulesWindow knx;
    LoRaWANDevicesWindow lorawan;
    const auto open = dataArrayRuleOpener(&window, &knx, &lorawan);
    const auto useOf = [](UseSource source, int device, int rule, int row) {
        DataArrayUse use;
        use.source = source;
        use.device = device;
        use.rule = rule;
        use.row = row;
        return use;
    };

    // A window that is not open opens modally at the rule.
    int knxRowShown = 0;
    QTimer::singleShot(0, &knx, [&] {
        QTimer::singleShot(0, &knx, [&] {
            knxRowShown = knx.findChild<GridView*>(QStringLiteral("ACG_KNX_in_Write"))->currentGridRow();
            knx.reject();
        });
    });
    open(useOf(UseSource::Knx, 0, 0, 3));
    EXPECT_EQ(knxRowShown, 3);

    // The window the data array was opened from shows the rule; the data array closes.
    lorawan.show();
    window.show();
    open(useOf(UseSource::Downlink, 2, 2, 0));
    EXPECT_FALSE(window.isVisible());
    const test::LoRaWANDevicesDriver lora(lorawan);
    EXPECT_EQ(lora.currentRow(LoRaTable::Devices), 2);
    EXPECT_EQ(lora.currentTab(), LoRaTable::Downlink);
    EXPECT_EQ(lora.currentRow(LoRaTable::Downlink), 2);
    EXPECT_EQ(lora.cell(LoRaTable::Downlink, 2, 9), "2") << "device 2's second downlink";
}

TEST_F(DataArrayWindowTest, UpdateAsksOnlyAboutOverlapsPartialValuesAndKnxOverlaps) {
    TempDir dir;
    writePlanted(dir.path());
    boxes->answers = {false};
    EXPECT_FALSE(confirmDataArrayBeforeUpdate(nullptr, dir.path()));
    EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(fillMessage(langText(5956), {1, 2, 1}))});
    EXPECT_TRUE(boxes->shown().back().defaultNo) << "Enter pressed by habit does not load the overlaps";

    // Two KNX rules sharing a byte are asked about on their own.
    boxes->clear();
    boxes->answers = {true};
    TempDir knxOnly;
    writeFile(knxOnly / "KNX_SetAccess.xml", knxXml({knxAt(0, 2), knxAt(1, 2)}));
    EXPECT_TRUE(confirmDataArrayBeforeUpdate(nullptr, knxOnly.path()));
    EXPECT_EQ(boxes->texts("ask"), QStringList{qtext(fillMessage(langText(5956), {0, 0, 1}))});

    // Orphans alone, a clean project, and a project the compile refuses ask nothing.
    boxes->clear();
    TempDir orphan;
    writeFile(orphan / "KNX_SetAccess.xml", knxXml({knxAt(0, 2)}));
    EXPECT_TRUE(confirmDataArrayBeforeUpdate(nullptr, orphan.path()));
    TempDir broken;
    writeFile(broken / "KNX_SetAccess.xml", "<BACnet_to_KNX>");
    EXPECT_TRUE(confirmDataArrayBeforeUpdate(nullptr, broken.path()));
    EXPECT_TRUE(boxes->shown().empty());
}

// Starts nothing.
class IdleLauncher : public ProcessLauncher {
public:
    LaunchOutcome run(const LaunchRequest&) override {
        return {LaunchOutcome::State::Finished, 0, false, ""};
    }
    bool isRunning() const override { return false; }
};

TEST(DataArrayMainWindow, UpdateDeviceStopsWhenTheUserDeclines) {
    Load_Default_Strings();
    resetShared();
    TempDir exe;
    const fs::path project = exe / "PROJECTS" / "Plant A";
    fs::create_directories(project);
    writePlanted(project);
    writeFile(exe / "Fabricor.xml",
              "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj></Conf_Settings>");
    ScopedDialogs boxes;
    IdleLauncher launcher;
    MainWindowServices services = quietServices();
    services.launcher = &launcher;
    const auto main = startMainWindow(exe.path(), std::move(services));

    boxes->answers = {false};
    main->Update_Device();
    EXPECT_EQ(boxes->texts("ask").size(), 1);
    EXPECT_FALSE(fs::exists(project / "bin" / "bank1.bin")) << "No: nothing is compiled";

    // The KNX window's button opens the data array over it.
    auto* knx = static_cast<KnxRulesWindow*>(main->windows().knxAccess.dialog);
    auto* dataArray = static_cast<DataArrayWindow*>(main->windows().dataArray.dialog);
    bool shownOverKnx = false;
    QTimer::singleShot(0, knx, [&] {
        QTimer::singleShot(0, dataArray, [&] {
            shownOverKnx = QApplication::activeModalWidget() == dataArray && dataArray->map().has_value();
            dataArray->reject();
            knx->reject();
        });
        QTest::mouseClick(knx->findChild<QPushButton*>("dataArrayButton"), Qt::LeftButton);
    });
    knx->exec();
    EXPECT_TRUE(shownOverKnx);
    resetShared();
}

// Opened from the KNX window, the data array shows the rules as that window holds them: an overlap
// typed but not saved is a finding, named by the table's rows, and the window says the map includes
// changes not saved yet. Opened from the main window it shows the documents as saved.
TEST(DataArrayMainWindow, AnOverlapTypedButNotSavedIsAFinding) {
    Load_Default_Strings();
    resetShared();
    TempDir exe;
    const fs::path project = exe / "PROJECTS" / "Plant A";
    fs::create_directories(project);
    writeFile(project / "KNX_SetAccess.xml", knxXml({knxAt(0, 2)}));
    writeFile(exe / "Fabricor.xml",
              "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj></Conf_Settings>");
    ScopedDialogs boxes;
    const auto main = startMainWindow(exe.path(), quietServices());
    auto* knx = static_cast<KnxRulesWindow*>(main->windows().knxAccess.dialog);
    auto* dataArray = static_cast<DataArrayWindow*>(main->windows().dataArray.dialog);
    const auto overlaps = [&] {
        QStringList lines;
        for (const DataArrayFinding& f : dataArray->map()->findings) {
            if (f.kind == FindingKind::KnxOverlap) {
                lines << qtext(f.message);
            }
        }
        return lines;
    };
    const auto editsNote = [&] { return child<QLabel>(dataArray, "editsLabel"); };

    QStringList typedOverlaps;
    QString note;
    bool noteShown = false;
    QTimer::singleShot(0, knx, [&] {
        KnxRulesDriver rules(*knx);
        KnxRow row = rules.rules()[0];
        row[kKnxPosition] = "1";
        rules.typeRule(3, row); // row 2 stays blank
        QTimer::singleShot(0, dataArray, [&] {
            if (dataArray->map()) {
                typedOverlaps = overlaps();
            }
            note = editsNote()->text();
            noteShown = editsNote()->isVisibleTo(dataArray);
            dataArray->reject();
            boxes->answers = {true}; // discard the typed row
            knx->reject();
        });
        QTest::mouseClick(knx->findChild<QPushButton*>("dataArrayButton"), Qt::LeftButton);
    });
    knx->exec();
    ASSERT_EQ(typedOverlaps.size(), 1) << typedOverlaps.join('|').toStdString();
    EXPECT_TRUE(typedOverlaps[0].contains(qtext(fillMessage(langText(5756), {1}))));
    EXPECT_TRUE(typedOverlaps[0].contains(qtext(fillMessage(langText(5756), {3})))) << "the table's row";
    EXPECT_TRUE(noteShown);
    EXPECT_EQ(note, qtext(langText(6062)));

    // From the main window: the rules as saved, no note.
    QTimer::singleShot(0, dataArray, [&] {
        typedOverlaps = dataArray->map() ? overlaps() : QStringList{"no map"};
        noteShown = editsNote()->isVisibleTo(dataArray);
        dataArray->reject();
    });
    QTest::mouseClick(main->findChild<QAbstractButton*>("dataArrayButton"), Qt::LeftButton);
    EXPECT_TRUE(typedOverlaps.isEmpty()) << typedOverlaps.join('|').toStdString();
    EXPECT_FALSE(noteShown);
    resetShared();
}

} // namespace
} // namespace fabricor::test
