// The import and export buttons of the KNX and LoRaWAN windows: file chooser, preview, and the
// rows or devices they put into the tables.
#include "app/ui/ImportLinks.h"
#include "common/SharedState.h"
#include "interop/DeviceCsv.h"
#include "interop/ui/ImportPreview.h"
#include "knx/KnxDocument.h"
#include "knx/KnxValidation.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "support/ControlsQt.h"
#include "support/ImportPreviewFixtureQt.h"
#include "support/LoRaWANDevicesDriver.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::control;
using fabricor::test::fixture;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::TempDir;
using fabricor::test::writeFile;

namespace {

// A button of a window's button row, found by its object name as a user finds it by its caption.
void click(QWidget& window, const char* name) {
    auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

QString interop(const char* name) {
    return QString::fromStdString(fixture(std::string("interop/") + name).string());
}

using ImportWindows = fabricor::test::ImportPreviewTest;

TEST_F(ImportWindows, EtsImportFillsTheKnxTableAfterThePreview) {
    KnxRulesWindow window;
    attachKnxImport(window);
    window.show();
    EXPECT_EQ(window.findChild<QPushButton*>("Btn_ImportEts")->text(), qtext(langText(5700)));
    chooseFile(interop("ets5_en_semicolon_bom.csv"));

    answer = false; // Cancel in the preview: nothing changes
    click(window, "Btn_ImportEts");
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(shown.rows, 7);
    EXPECT_TRUE(shown.importEnabled);
    EXPECT_EQ(window.editor().text(1, kKnxDestination), "");
    EXPECT_FALSE(window.isModified());

    answer = true;
    click(window, "Btn_ImportEts");
    EXPECT_EQ(shown.summary, qtext(fillMessage(langText(5718), {5, 0, 0, 2})));
    EXPECT_TRUE(window.isModified());
    const Grid& grid = window.editor().table().grid();
    EXPECT_EQ(grid.text(1, kKnxDestination), "1/1/1");
    EXPECT_EQ(grid.text(1, kKnxSource), "1.1.250");
    EXPECT_EQ(grid.text(1, kKnxMnemonic), "Kitchen light");
    EXPECT_EQ(grid.text(5, kKnxDestination), "1/1/5");
    EXPECT_EQ(grid.text(6, kKnxDestination), "");
    EXPECT_EQ(checkKnxRules(window.editor().rules(), '.'), std::nullopt);
    ASSERT_EQ(boxes->texts("information").size(), 1);

    // The import is one step of the window's history: undo empties the rows again, redo refills them.
    window.undoAction()->trigger();
    EXPECT_EQ(grid.text(1, kKnxDestination), "");
    EXPECT_EQ(grid.text(5, kKnxDestination), "");
    EXPECT_FALSE(window.isModified());
    window.redoAction()->trigger();
    EXPECT_EQ(grid.text(5, kKnxDestination), "1/1/5");
    EXPECT_TRUE(window.isModified());

    // OK writes what was imported.
    control(window, "Btn_OK")->click();
    EXPECT_EQ(readKnxDocument(shared().File_KNX_SetAccess).data.size(), 5U);
}

TEST_F(ImportWindows, ABadFileShowsItsErrorAndChangesNothing) {
    KnxRulesWindow window;
    attachKnxImport(window);
    window.show();
    writeFile(dir / "bad.csv", "Name;Value\n1;2\n");
    chooseFile(QString::fromStdString((dir / "bad.csv").string()));
    click(window, "Btn_ImportEts");
    EXPECT_EQ(previews, 0);
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_EQ(boxes->texts("error").front(), qtext(langText(5724)));
    EXPECT_FALSE(window.isModified());

    chooseFile(QString()); // the file dialog cancelled
    click(window, "Btn_ImportEts");
    EXPECT_EQ(boxes->shown().size(), 1U);
}

TEST_F(ImportWindows, DevicesComeInAndGoOutOfTheLoRaWANWindow) {
    LoRaWANDevicesWindow window;
    attachDeviceImportExport(window);
    window.show();
    chooseFile(interop("tts_otaa.csv"));
    click(window, "Btn_ImportDevices");
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(window.isModified());
    const Grid& grid = test::LoRaWANDevicesDriver(window).model(LoRaTable::Devices).grid();
    EXPECT_EQ(grid.text(1, 2), "70B3D57ED0000001");
    EXPECT_EQ(grid.text(2, 2), "70B3D57ED0000002");
    EXPECT_EQ(grid.text(2, 4), "Valve; \"south\"");
    EXPECT_EQ(window.editor().devices()[1].ClassLoRa, "C");
    // One step of the window's history: undo takes both devices back, redo brings them again.
    window.undoAction()->trigger();
    EXPECT_EQ(grid.text(1, 2), "");
    EXPECT_EQ(window.editor().devices()[1].DeviceEUI, "");
    EXPECT_FALSE(window.isModified());
    window.redoAction()->trigger();
    EXPECT_EQ(grid.text(2, 2), "70B3D57ED0000002");
    EXPECT_TRUE(window.isModified());

    // The same file again: all unchanged, Import disabled.
    click(window, "Btn_ImportDevices");
    EXPECT_FALSE(shown.importEnabled);

    const auto out = dir / "out.csv";
    chooseFile(QString::fromStdString(out.string()));
    click(window, "Btn_ExportDevices");
    EXPECT_EQ(readFile(out), deviceCsvText(window.editor().devices()));
    EXPECT_TRUE(boxes->texts("information").back().startsWith(qtext(fillMessage(langText(5744), {2}))));

    // A refused file: the line in the message, the table as it was.
    chooseFile(interop("tts_bad_eui.csv"));
    boxes->clear();
    click(window, "Btn_ImportDevices");
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_EQ(boxes->texts("error").front(), qtext(fillMessage(langText(5729), {3})));
    EXPECT_EQ(grid.text(3, 2), "");
}

// Enter in a table cell or the find bar never presses a button of the row (an import would open).
TEST_F(ImportWindows, NoButtonOfTheRowIsPressedByEnter) {
    KnxRulesWindow knx;
    LoRaWANDevicesWindow lora;
    attachKnxImport(knx);
    attachDeviceImportExport(lora);
    for (QDialog* window : {static_cast<QDialog*>(&knx), static_cast<QDialog*>(&lora)}) {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
            EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        }
    }
}

TEST_F(ImportWindows, PreviewShowsEveryItemAndARefusal) {
    const std::vector<ImportItem> items = {{ImportAction::Add, 2, "1/1/1", "Light", "Position 0, 1 bits"},
                                           {ImportAction::Skip, 3, "1/1/2", "Notes", langText(5719)}};
    ImportPreview preview(items, "Only 0 of the 1 new addresses fit");
    const fabricor::test::PreviewShown seen = fabricor::test::readPreview(preview);
    EXPECT_EQ(seen.rows, 2);
    const auto* table = preview.findChild<QTableWidget*>("T_Items");
    EXPECT_EQ(table->item(1, 4)->text(), qtext(langText(5719)));
    EXPECT_EQ(table->item(0, 1)->text(), qtext(langText(5714)));
    EXPECT_FALSE(seen.importEnabled);
    EXPECT_EQ(seen.refusal, "Only 0 of the 1 new addresses fit");
    EXPECT_FALSE(preview.findChild<QLabel*>("L_Refusal")->isHidden());
}

} // namespace
