/*
 * Implements the import tests' fixture. SetUp loads the default strings, resets the shared state,
 * points its project folder at the fixture's temporary folder and installs a preview hook. The
 * hook counts each preview, records what it showed and returns the test's answer. TearDown clears
 * both the file chooser and the preview hook before resetting the shared state again.
 */
#include "support/ImportPreviewFixtureQt.h"

#include "common/SharedState.h"
#include "interop/ui/ImportPreview.h"
#include "lang/StringTable.h"
#include "support/NamedChild.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace fabricor::test {

namespace {

// A hidden label reads as empty, so a preview that hides its file or note line never reports that
// label's leftover text.
QString shownText(const QLabel* label) {
    return label->isHidden() ? QString() : label->text();
}

} // namespace

PreviewShown readPreview(const QDialog& preview) {
    PreviewShown shown;
    shown.rows = child<QTableWidget>(preview, "T_Items")->rowCount();
    shown.file = shownText(child<QLabel>(preview, "L_File"));
    shown.note = shownText(child<QLabel>(preview, "L_Note"));
    shown.summary = child<QLabel>(preview, "L_Summary")->text();
    shown.refusal = child<QLabel>(preview, "L_Refusal")->text();
    shown.importEnabled = child<QPushButton>(preview, "Btn_Import")->isEnabled();
    return shown;
}

void ImportPreviewTest::SetUp() {
    Load_Default_Strings();
    resetShared();
    shared().Project_Dir = dir.path();
    Set_Files(shared());
    // The lambda reads `answer` each time a preview opens, so a test may change it after SetUp and
    // before the import runs.
    setImportPreviewAnswer([this](ImportPreview& preview) {
        ++previews;
        shown = readPreview(preview);
        return answer;
    });
}

void ImportPreviewTest::TearDown() {
    setImportFileChooser({});
    setImportPreviewAnswer({});
    resetShared();
}

void ImportPreviewTest::chooseFile(const QString& file) {
    setImportFileChooser([file](QWidget*, bool, const QString&) { return file; });
}

} // namespace fabricor::test
