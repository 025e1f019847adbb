// The import previews name the file they show; the device preview says what the import does to
// every device besides; an export's file gets ".csv" when the name typed has none, and the
// confirmation says where the file went.
#include "common/SharedState.h"
#include "interop/DeviceCsv.h"
#include "interop/ui/ImportPreview.h"
#include "lang/StringTable.h"
#include "support/ImportPreviewFixtureQt.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::fixture;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::TempDir;

namespace {

// Each preview returns Cancel here, so the import callbacks passed in the tests only fail if they
// are reached.
class ImportFile : public fabricor::test::ImportPreviewTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, so the false set after it is the value in force.
        ImportPreviewTest::SetUp();
        answer = false; // every preview is only looked at
    }
};

// The previews and confirmations show paths with the platform's separators. Converting the
// expected path the same way keeps the comparison independent of the platform.
QString nativePath(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path.string()));
}

TEST_F(ImportFile, EachPreviewNamesItsFileAndTheDevicePreviewWhatItDoesBesides) {
    const std::filesystem::path devices = fixture("interop/tts_otaa.csv");
    chooseFile(QString::fromStdString(devices.string()));
    importDeviceFile(nullptr, DeviceList(), true, [](const DeviceImportPlan&) { FAIL() << "not imported"; });
    EXPECT_EQ(shown.file, qtext(langText(5971)) + " " + nativePath(devices));
    EXPECT_EQ(shown.note, qtext(langText(5972)));
    // The note has to carry "16" and "RX2", the settings the import gives every device besides
    // what the file holds.
    EXPECT_TRUE(shown.note.contains("16") && shown.note.contains("RX2")) << shown.note.toStdString();

    const std::filesystem::path ets = fixture("interop/ets5_en_semicolon_bom.csv");
    chooseFile(QString::fromStdString(ets.string()));
    importGroupAddresses(nullptr, {}, [](const KnxImportPlan&) { FAIL() << "not imported"; });
    EXPECT_EQ(shown.file, qtext(langText(5971)) + " " + nativePath(ets));
    EXPECT_EQ(shown.note, QString()) << "group addresses take nothing by default";
}

// A name without a suffix gets ".csv". ".CSV" in any case counts as the suffix, and any other
// suffix, as in "two.parts", still gets ".csv" added.
TEST_F(ImportFile, AnExportGetsCsvWhenTheNameHasNoneAndTheConfirmationSaysWhere) {
    DeviceList devices;
    devices[0].DeviceEUI = "70B3D57ED0000001";
    devices[0].DeviceName = "Meter";
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"plain", "plain.csv"},
        {"upper.CSV", "upper.CSV"},
        {"two.parts", "two.parts.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared for each case, so exactly one information box means one box from this export.
        boxes->clear();
        chooseFile(QString::fromStdString((dir / c.typed).string()));
        exportDeviceFile(nullptr, devices);
        EXPECT_EQ(readFile(dir / c.written), deviceCsvText(devices));
        ASSERT_EQ(boxes->texts("information").size(), 1U) << boxes->texts().join("\n").toStdString();
        EXPECT_TRUE(boxes->texts("information").front().endsWith(nativePath(dir / c.written)))
            << boxes->texts("information").front().toStdString();
    }
    // The "plain" case wrote only plain.csv.
    EXPECT_FALSE(std::filesystem::exists(dir / "plain")) << "no file without the suffix";
}

} // namespace
