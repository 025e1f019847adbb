// The KNX window's "Import ETS..." with ETS project files: the password asked for in a masked field
// (again when wrong; Cancel changes nothing), the preview's tree of ranges and Data Secure choice
// planning again, the import as one step of the window's history, bad projects refused by name, and
// the real ETS exports through the window.
#include "app/ui/ImportLinks.h"
#include "common/SharedState.h"
#include "interop/ui/ImportPreview.h"
#include "knx/KnxRules.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "support/ImportPreviewFixtureQt.h"
#include "support/KnxProjectFixture.h"
#include "support/NamedChild.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::child;
using fabricor::test::FixtureProject;
using fabricor::test::writeFile;

namespace {

// Shows a KNX window with the ETS import attached. Writes plant.knxproj, protected by "s3cret",
// with two top-level ranges. The password dialog is scripted to take its answers from passwords
// and record its prompts.
class KnxProjectWindow : public fabricor::test::ImportPreviewTest {
protected:
    void SetUp() override {
        ImportPreviewTest::SetUp();
        // The window is shown before the import is attached, and the base SetUp has already made
        // dir and the file chooser.
        window.show();
        attachKnxImport(window);
        FixtureProject p;
        p.password = "s3cret";
        // Addresses are plain integers in the three-level packing main*2048 + middle*256 + sub. So
        // 2049 reads as 1/0/1, 2050 as 1/0/2 and 4097 as 2/0/1. Only Vault carries a Key, which
        // makes it the one Data Secure address.
        p.groupRanges =
            "<GroupRange Name=\"Lights\" RangeStart=\"2048\" RangeEnd=\"4095\">"
            "<GroupRange Name=\"Hall\" RangeStart=\"2048\" RangeEnd=\"2303\">"
            "<GroupAddress Id=\"P-0001-0_GA-1\" Address=\"2049\" Name=\"Ceiling\" DatapointType=\"DPST-1-1\" "
            "/>"
            "<GroupAddress Id=\"P-0001-0_GA-2\" Address=\"2050\" Name=\"Vault\" DatapointType=\"DPST-1-1\" "
            "Key=\"q6uDOgtYLk7E+HVwJvn0ng==\" /></GroupRange></GroupRange>"
            "<GroupRange Name=\"Heating\" RangeStart=\"4096\" RangeEnd=\"6143\">"
            "<GroupRange Name=\"Boiler\" RangeStart=\"4096\" RangeEnd=\"4351\">"
            "<GroupAddress Id=\"P-0001-0_GA-3\" Address=\"4097\" Name=\"Setpoint\" "
            "DatapointType=\"DPST-9-1\" />"
            "</GroupRange></GroupRange>";
        writeFile(dir / "plant.knxproj", test::knxprojBytes(p));
        chooseFile(QString::fromStdString((dir / "plant.knxproj").string()));
        // Each time it is asked, the dialog records its prompt and checks that the field is
        // masked. It then types the next password and drops it from the list, or cancels when the
        // list is empty.
        setImportPasswordAnswer([this](PasswordDialog& dialog) {
            prompts.push_back(child<QLabel>(dialog, "L_Prompt")->text());
            auto* field = child<QLineEdit>(dialog, "E_Password");
            EXPECT_EQ(field->echoMode(), QLineEdit::Password) << "the password is never shown";
            if (passwords.empty()) {
                return false; // Cancel
            }
            field->setText(passwords.front());
            passwords.erase(passwords.begin());
            return true;
        });
    }
    void TearDown() override {
        // The answer is cleared before the base teardown, so the lambda, which captures this
        // fixture, is not called once the fixture is gone.
        setImportPasswordAnswer({});
        ImportPreviewTest::TearDown();
    }
    void importEts() { child<QPushButton>(window, "Btn_ImportEts")->click(); }

    KnxRulesWindow window;
    QStringList passwords; // the passwords typed, in order; Cancel when none is left
    QStringList prompts;   // the prompts the dialog showed
};

TEST_F(KnxProjectWindow, AWrongPasswordIsAskedAgainAndCancelChangesNothing) {
    // One wrong password, then Cancel: two prompts, and the second says the password was wrong.
    // Because it was a Cancel, no preview and no error box appear.
    passwords = {"S3cret"};
    importEts();
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[0], qtext(langText(6122)));
    EXPECT_EQ(prompts[1], qtext(langText(6123))) << "the second time says the password was wrong";
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(boxes->shown().empty()) << "Cancel is no error";
    EXPECT_FALSE(window.isModified());
    EXPECT_EQ(window.editor().text(1, kKnxDestination), "");
}

TEST_F(KnxProjectWindow, TheRangesAndTheSecureChoicePlanAgainAndTheImportIsOneStep) {
    // The first password is wrong and the second opens the project, so two prompts are expected
    // before the single preview.
    passwords = {"wrong", "s3cret"};
    answer = true;
    int rowsWithHeating = 0;
    int rowsWithoutHeating = 0;
    QString secureNote;
    // Replaces the default preview answer to inspect the range tree and change the choices before
    // the import goes ahead.
    setImportPreviewAnswer([&](ImportPreview& preview) {
        ++previews;
        auto* tree = child<QTreeWidget>(preview, "T_Ranges");
        auto* table = child<QTableWidget>(preview, "T_Items");
        EXPECT_EQ(tree->topLevelItemCount(), 2);
        // Each range label shows the address prefix, the name and the number of addresses in
        // brackets: Lights holds Ceiling and Vault.
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "1  Lights (2)");
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "1/0  Hall (2)");
        EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "2/0  Boiler (1)");
        rowsWithHeating = table->rowCount();
        // Unticking Heating drops Setpoint, so the item table goes from 3 rows to 2. processEvents
        // lets the preview plan again before the count is taken.
        tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QApplication::processEvents();
        rowsWithoutHeating = table->rowCount();
        auto* secure = child<QCheckBox>(preview, "C_IncludeSecure");
        EXPECT_FALSE(secure->isHidden());
        // Ticking Data Secure plans again, and the note then counts the 1 secure address.
        secure->setChecked(true);
        QApplication::processEvents();
        secureNote = child<QLabel>(preview, "L_Note")->text();
        return answer;
    });
    importEts();
    EXPECT_EQ(prompts.size(), 2);
    ASSERT_EQ(previews, 1);
    EXPECT_EQ(rowsWithHeating, 3);
    EXPECT_EQ(rowsWithoutHeating, 2);
    EXPECT_TRUE(secureNote.contains(qtext(fillMessage(langText(6105), {1})))) << secureNote.toStdString();
    EXPECT_TRUE(secureNote.startsWith(qtext(langText(6119) + " Fixture (schema 21)")))
        << secureNote.toStdString();

    const auto& editor = window.editor();
    // Ceiling and Vault come in because Data Secure was ticked. Setpoint stays out because its
    // range was unticked.
    EXPECT_EQ(editor.text(1, kKnxDestination), "1/0/1");
    EXPECT_EQ(editor.text(2, kKnxDestination), "1/0/2");
    EXPECT_EQ(editor.text(3, kKnxDestination), "") << "the unticked range stays out";
    EXPECT_TRUE(window.isModified());
    // One undo takes back the whole import and returns the window to unmodified.
    window.undoAction()->trigger();
    EXPECT_EQ(editor.text(1, kKnxDestination), "");
    EXPECT_FALSE(window.isModified());
}

TEST_F(KnxProjectWindow, ABadProjectIsRefusedByNameAndChangesNothing) {
    // Only a zip signature followed by plain text. The error names the file and gives the reason
    // text.
    writeFile(dir / "plant.knxproj", std::string("PK\x03\x04", 4) + "not really a zip");
    importEts();
    EXPECT_EQ(previews, 0);
    ASSERT_EQ(boxes->texts("error").size(), 1);
    const QString text = boxes->texts("error").front();
    EXPECT_TRUE(text.contains("plant.knxproj")) << text.toStdString();
    EXPECT_TRUE(text.contains(qtext(langText(6107)))) << text.toStdString();
    EXPECT_FALSE(window.isModified());
}

TEST_F(KnxProjectWindow, RealEtsProjectsImportThroughTheWindow) {
    const std::filesystem::path folder = test::realProjectsFolder();
    // Skipped when the folder of real ETS projects is not found.
    if (folder.empty()) {
        GTEST_SKIP() << "no folder of real ETS projects (../shared/knxproj)";
    }
    const struct {
        const char* file;
        bool protectedProject;
        int added;
    } cases[] = {{"test_project-ets4.knxproj", true, 3},
                 {"testprojekt-ets6.knxproj", true, 2},
                 {"xknx_test_project_no_password.knxproj", false, 7}};
    answer = true;
    int rows = 0;
    // rows is the last filled row, because each import appends after the ones before it. After the
    // three cases, rows 3, 5 and 12 are the last filled rows, and rows 4, 6 and 13 are empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        prompts.clear();
        // "test" is given for each case, and the unprotected project asks for no password at all.
        passwords = {"test"};
        chooseFile(QString::fromStdString((folder / c.file).string()));
        importEts();
        EXPECT_EQ(prompts.size(), c.protectedProject ? 1 : 0);
        rows += c.added;
        EXPECT_NE(window.editor().text(rows, kKnxDestination), "");
        EXPECT_EQ(window.editor().text(rows + 1, kKnxDestination), "");
        // Checks only the rows this import added, e.g. rows 4..5 for the second case.
        for (int row = rows - c.added + 1; row <= rows; ++row) {
            EXPECT_EQ(window.editor().text(row, kKnxBitMode), "0");
            EXPECT_EQ(window.editor().text(row, kKnxLength), "1");
        }
    }
    EXPECT_TRUE(boxes->texts("error").empty()) << boxes->texts("error").join("\n").toStdString();
}

} // namespace
