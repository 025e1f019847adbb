// The options dialog, offscreen: language pages, language change, check boxes, OK and Cancel,
// and the version check button.
#include "FakeHttpGetter.h"
#include "app/ui/OptionsDialog.h"
#include "common/SharedState.h"
#include "lang/StringTable.h"
#include "support/OptionsDialogDriver.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace fabricor {
namespace {

using test::FakeHttpGetter;
using test::TempDir;
using test::writeFile;

// Two colours that tell which flag picture a slot loaded, since pictureColour reads back one
// pixel.
const QColor kRed(200, 0, 0);
const QColor kBlue(0, 0, 200);

class SoftOptionsTest : public ::testing::Test {
protected:
    // Each test gets fresh shared state, folders inside its own temporary directory, an empty
    // language folder and the built-in English strings.
    SoftOptionsTest() {
        resetShared();
        Set_Folders(shared(), dir.path());
        fs::create_directories(shared().Language_Dir);
        Load_Default_Strings();
    }
    // Resets the shared state and reloads English, so a language loaded during a test cannot reach
    // later tests.
    ~SoftOptionsTest() override {
        resetShared();
        Load_Default_Strings();
    }

    // Writes name.lng into the language folder; the default content is one short string entry.
    void language(const std::string& name, const std::string& content = "STR0 = x\n") {
        writeFile(shared().Language_Dir / (name + ".lng"), content);
    }
    // Writes an 8x8 BMP of one colour; ASSERT inside a helper only ends the helper, not the test
    // that called it.
    void flag(const std::string& file, const QColor& colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((shared().Language_Dir / file).string()), "BMP"));
    }
    // The dialog after creation, shown (onShow runs) without blocking.
    std::unique_ptr<OptionsDialog> openDialog(std::function<void()> changeLanguage = {}) {
        // The dialog owns the fake getter; the raw pointer in `getter` stays usable only while the
        // dialog lives.
        auto dialog = std::make_unique<OptionsDialog>(std::move(changeLanguage));
        auto fake = std::make_unique<FakeHttpGetter>();
        getter = fake.get();
        dialog->setHttpGetter(std::move(fake));
        dialog->setUrlOpener([this](const QString& url) { opened << url; });
        // show(), not exec(), so the test goes on at once while the dialog's own code for showing
        // has already run.
        dialog->show();
        return dialog;
    }
    // Uses the widget's own hidden flag, so the result does not depend on which tab page is
    // current.
    static bool shown(const QWidget* widget) { return !widget->isHidden(); }
    static QColor pictureColour(const QLabel* picture) {
        return picture->pixmap().toImage().pixelColor(0, 0);
    }

    TempDir dir;
    // Message boxes during the test go through this object: answers are used in order, and
    // texts(kind) and shown() report what was displayed.
    test::ScopedDialogs boxes;
    // Not owning; it points into the dialog opened last.
    FakeHttpGetter* getter = nullptr;
    QStringList opened;
};

// Seven files give seven languages, with english merged into the built-in one; at six per page
// that makes two pages.
TEST_F(SoftOptionsTest, SevenLanguagesGiveTwoPages) {
    for (const char* name :
         {"Portugues", "english", "Deutsch", "Italiano", "Espanol", "Francais", "Nederlands"}) {
        language(name);
    }
    auto dialog = openDialog();
    const test::OptionsDialogDriver ui(dialog.get());
    EXPECT_EQ(dialog->size(), QSize(509, 373));
    EXPECT_EQ(ui.tabs()->currentWidget(), ui.languageTab());
    EXPECT_EQ(ui.selectedLine()->text(), "Selected Language : English");

    // The built-in English comes first; the file "english" is that same choice, not a second one.
    const QStringList firstPage = {"English", "Deutsch", "Espanol", "Francais", "Italiano", "Nederlands"};
    // The driver counts slots from 1; the built-in English comes first, then the files in
    // alphabetical order.
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(shown(ui.languageName(k + 1))) << k;
        EXPECT_EQ(ui.languageName(k + 1)->text(), firstPage[k]);
    }
    EXPECT_EQ(ui.pageLine()->text(), "Page 1 / 2");
    EXPECT_FALSE(shown(ui.previousPage()));
    EXPECT_TRUE(shown(ui.nextPage()));

    QTest::mouseClick(ui.nextPage(), Qt::LeftButton);
    EXPECT_EQ(ui.pageLine()->text(), "Page 2 / 2");
    EXPECT_TRUE(shown(ui.languageName(1)));
    EXPECT_EQ(ui.languageName(1)->text(), "Portugues");
    // On the last page, the slots left over keep both their names and their flags hidden.
    for (int k = 1; k < 6; ++k) {
        EXPECT_FALSE(shown(ui.languageName(k + 1))) << k;
        EXPECT_FALSE(shown(ui.languageFlag(k + 1))) << k;
    }
    EXPECT_TRUE(shown(ui.previousPage()));
    EXPECT_FALSE(shown(ui.nextPage()));

    // click() still emits the signal on a hidden button, so this checks that the dialog itself
    // refuses a page past the last.
    ui.nextPage()->click(); // hidden: no page 3
    EXPECT_EQ(ui.pageLine()->text(), "Page 2 / 2");
    QTest::mouseClick(ui.previousPage(), Qt::LeftButton);
    EXPECT_EQ(ui.pageLine()->text(), "Page 1 / 2");
    EXPECT_EQ(ui.languageName(6)->text(), "Nederlands");
    ui.previousPage()->click(); // hidden: no page 0
    EXPECT_EQ(ui.pageLine()->text(), "Page 1 / 2");
}

TEST_F(SoftOptionsTest, NoLanguageFilesStillOfferEnglishAndNoPaging) {
    auto dialog = openDialog();
    const test::OptionsDialogDriver ui(dialog.get());
    EXPECT_TRUE(shown(ui.languageName(1)));
    EXPECT_EQ(ui.languageName(1)->text(), "English");
    for (int k = 1; k < 6; ++k) {
        EXPECT_FALSE(shown(ui.languageName(k + 1)));
        EXPECT_FALSE(shown(ui.languageFlag(k + 1)));
    }
    EXPECT_FALSE(shown(ui.previousPage()));
    EXPECT_FALSE(shown(ui.nextPage()));
    // Slot 2 is empty, so choosing it must ask nothing.
    ui.chooseLanguage(2);
    EXPECT_TRUE(boxes->shown().empty());
    // Choosing English with a Yes ready must keep English and show no error, though no English.lng
    // file exists.
    boxes->answers = {true};
    ui.chooseLanguage(1);
    EXPECT_EQ(ui.chosenLanguage(), "English");
    EXPECT_TRUE(boxes->texts("error").isEmpty());
}

TEST_F(SoftOptionsTest, FlagPicturesFallBackToTheDefaultFlag) {
    for (const char* name : {"Deutsch", "Espanol", "Italiano"}) {
        language(name);
    }
    flag("Italiano.bmp", kRed);
    flag("DefaultFlag.bmp", kBlue);
    // Espanol.bmp exists but is not a picture, so that slot must fall back to the default flag.
    writeFile(shared().Language_Dir / "Espanol.bmp", "not a picture");

    auto dialog = openDialog();

    const test::OptionsDialogDriver ui(dialog.get());
    ASSERT_EQ(ui.languageName(2)->text(), "Deutsch");
    // Four slots: the built-in English and the three files.
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(shown(ui.languageFlag(k + 1))) << k;
    }
    EXPECT_EQ(pictureColour(ui.languageFlag(1)), kBlue) << "no English.bmp: the default flag";
    EXPECT_EQ(pictureColour(ui.languageFlag(2)), kBlue) << "no Deutsch.bmp: the default flag";
    EXPECT_EQ(pictureColour(ui.languageFlag(3)), kBlue) << "unreadable picture: the default flag";
    EXPECT_EQ(pictureColour(ui.languageFlag(4)), kRed);

    // With the default flag gone, hiding and showing again reloads the pictures: Deutsch now has
    // none and its flag is hidden, while Italiano keeps its own.
    fs::remove(shared().Language_Dir / "DefaultFlag.bmp");
    dialog->hide();
    dialog->show();
    EXPECT_FALSE(shown(ui.languageFlag(2))) << "no picture at all: hidden";
    EXPECT_TRUE(shown(ui.languageName(2))) << "the name stays";
    EXPECT_TRUE(shown(ui.languageFlag(4)));
}

TEST_F(SoftOptionsTest, ChoosingALanguageLoadsItAtOnceButSavesItOnlyWithOk) {
    language("English");
    language("Italiano", "STR300 = Opzioni Software\n"
                         "STR304 = \xC2\xB6Lingua selezionata : \xC2\xB6\n"
                         "STR312 = Conferma\n");
    flag("Italiano.bmp", kRed);
    // `self` is filled in after openDialog returns, because the callback needs the very dialog it
    // is passed to.
    int changes = 0;
    OptionsDialog* self = nullptr;
    auto dialog = openDialog([&] {
        ++changes;
        self->retranslate(); // what the main window's Change_Language does for this dialog
    });
    self = dialog.get();
    const test::OptionsDialogDriver ui(dialog.get());
    ASSERT_EQ(ui.languageName(2)->text(), "Italiano");

    // The answers are used in order: No for the click on the name, Yes for the click on the flag.
    boxes->answers = {false, true};
    QTest::mouseClick(ui.languageName(2), Qt::LeftButton); // answered No
    ASSERT_EQ(boxes->texts("ask"),
              QStringList{"Do you want to change the Language from English to Italiano?"});
    EXPECT_EQ(changes, 0);
    // Answering No leaves the loaded strings and the change count untouched.
    EXPECT_EQ(langText(300), "Software Options");

    QTest::mouseClick(ui.languageFlag(2), Qt::LeftButton); // the flag picture; answered Yes
    EXPECT_EQ(boxes->texts("ask").size(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(langText(300), "Opzioni Software");
    EXPECT_EQ(dialog->windowTitle(), "Opzioni Software");
    EXPECT_EQ(ui.ok()->text(), "Conferma");
    EXPECT_EQ(ui.selectedLine()->text(), "Lingua selezionata : Italiano");
    EXPECT_EQ(ui.chosenLanguage(), "Italiano");
    // The texts change at once, but the stored choice waits for OK.
    EXPECT_EQ(shared().Language_Sel, "English") << "saved only with OK";

    // Cancel: the texts stay Italian, the saved language stays English.
    QTest::mouseClick(ui.cancel(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(shared().Language_Sel, "English");
    EXPECT_EQ(langText(300), "Opzioni Software");

    // The next showing starts from the saved language; choosing again and OK stores it.
    dialog->show();
    // The selected line names the saved language, English, although the texts remain Italian.
    EXPECT_EQ(ui.selectedLine()->text(), "Lingua selezionata : English");
    boxes->answers = {true};
    ui.chooseLanguage(2);
    QTest::mouseClick(ui.ok(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(shared().Language_Sel, "Italiano");
}

TEST_F(SoftOptionsTest, ALanguageDeletedMeanwhileGivesEnglish) {
    language("Italiano", "STR300 = Opzioni Software\n");
    auto dialog = openDialog();
    const test::OptionsDialogDriver ui(dialog.get());
    // The file is removed after the dialog listed it, so the dialog must load at the moment of
    // choosing and fall back to English.
    fs::remove(shared().Language_Dir / "Italiano.lng");
    boxes->answers = {true};
    ui.chooseLanguage(2);
    EXPECT_EQ(ui.chosenLanguage(), "English");
    EXPECT_EQ(langText(300), "Software Options");
    EXPECT_EQ(ui.selectedLine()->text(), "Selected Language : English");
    QTest::mouseClick(ui.ok(), Qt::LeftButton);
    EXPECT_EQ(shared().Language_Sel, "English");
}

TEST_F(SoftOptionsTest, AFailingLanguageChangeIsShownAndTheDialogStaysUsable) {
    language("Italiano", "STR300 = Opzioni Software\n");
    // The change callback throws; its message must be shown as an error while the dialog stays
    // open, the saved language is unchanged and OK still works.
    auto dialog = openDialog([] { throw std::runtime_error("a window failed to apply its texts"); });
    const test::OptionsDialogDriver ui(dialog.get());
    boxes->answers = {true};
    QTest::mouseClick(ui.languageName(2), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("error"), QStringList{"a window failed to apply its texts"});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(shared().Language_Sel, "English");
    QTest::mouseClick(ui.ok(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SoftOptionsTest, CancelKeepsTheSavedValues) {
    auto dialog = openDialog();
    const test::OptionsDialogDriver ui(dialog.get());
    // Version checking is disabled while internet access is off.
    EXPECT_FALSE(ui.internet()->isChecked());
    EXPECT_FALSE(ui.versionCheck()->isEnabled());
    // setChecked changes even the disabled box, so Cancel must discard all four values.
    for (QCheckBox* box : {ui.internet(), ui.versionCheck(), ui.jumpFields(), ui.autoSize()}) {
        box->setChecked(true);
    }
    QTest::mouseClick(ui.cancel(), Qt::LeftButton);
    EXPECT_FALSE(shared().Enable_Internet);
    EXPECT_FALSE(shared().Enable_Update);
    EXPECT_FALSE(shared().Enable_Jump_Field_Tables);
    EXPECT_FALSE(shared().Double_Click_Auto_Size);

    dialog->show();
    EXPECT_FALSE(ui.internet()->isChecked()) << "each showing reloads the saved values";
    EXPECT_FALSE(ui.jumpFields()->isChecked());
}

TEST_F(SoftOptionsTest, UpdateCheckStaysCheckedWhileDisabledAndOkStoresIt) {
    auto dialog = openDialog();
    const test::OptionsDialogDriver ui(dialog.get());
    ui.internet()->setChecked(true);
    EXPECT_TRUE(ui.versionCheck()->isEnabled());
    EXPECT_FALSE(ui.checkNow()->isEnabled());
    ui.versionCheck()->setChecked(true);
    EXPECT_TRUE(ui.checkNow()->isEnabled());

    ui.internet()->setChecked(false);
    EXPECT_FALSE(ui.versionCheck()->isEnabled());
    // Disabling the box keeps its check mark, and OK then stores Enable_Update as true although
    // internet access is off.
    EXPECT_TRUE(ui.versionCheck()->isChecked());
    EXPECT_FALSE(ui.checkNow()->isEnabled());
    ui.jumpFields()->setChecked(true);
    ui.autoSize()->setChecked(true);

    QTest::mouseClick(ui.ok(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(shared().Enable_Internet);
    EXPECT_TRUE(shared().Enable_Update);
    EXPECT_TRUE(shared().Enable_Jump_Field_Tables);
    EXPECT_TRUE(shared().Double_Click_Auto_Size);

    dialog->show();
    EXPECT_FALSE(ui.versionCheck()->isEnabled());
    EXPECT_TRUE(ui.versionCheck()->isChecked());
}

TEST_F(SoftOptionsTest, CheckButtonShowsTheLinkOrNoUpdate) {
    // Both switches are on before the dialog opens, so the button is enabled from the start.
    shared().Enable_Internet = true;
    shared().Enable_Update = true;
    auto dialog = openDialog();
    const test::OptionsDialogDriver ui(dialog.get());
    EXPECT_FALSE(shown(ui.checkResult()));
    ASSERT_TRUE(ui.checkNow()->isEnabled());

    QTest::mouseClick(ui.checkNow(), Qt::LeftButton);
    // The second click comes while the first request is still pending and must not send another.
    QTest::mouseClick(ui.checkNow(), Qt::LeftButton); // while pending: no second request
    ASSERT_EQ(getter->targets.size(), 1u);
    EXPECT_EQ(getter->targets[0], "/home/download/GetversionSW.asp?nomesw=CFZ4R09");
    EXPECT_FALSE(shown(ui.checkResult())) << "nothing shown before the answer";

    // The fake answers at once inside reply(), so the result label must already be updated on the
    // next line.
    getter->reply("VER. 1.010");
    EXPECT_TRUE(shown(ui.checkResult()));
    EXPECT_EQ(ui.checkResult()->text(), "New Version Available. Click Here for more Details");
    QTest::mouseClick(ui.checkResult(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("/Home/download/download.asp#GWZ4R09")) << opened[0].toStdString();

    QTest::mouseClick(ui.checkNow(), Qt::LeftButton);
    // An empty reply stands for a failed request and gives the plain No Update Available text,
    // which opens no link.
    getter->reply(""); // the request failed
    EXPECT_TRUE(shown(ui.checkResult()));
    EXPECT_EQ(ui.checkResult()->text(), "No Update Available");
    QTest::mouseClick(ui.checkResult(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1) << "plain text: no link";

    // Closing drops a pending request; the next showing starts without a result.
    QTest::mouseClick(ui.checkNow(), Qt::LeftButton);
    // reject() must cancel the open request, and the next showing must start with the result
    // hidden.
    dialog->reject();
    EXPECT_FALSE(getter->pending());
    dialog->show();
    EXPECT_FALSE(shown(ui.checkResult()));
}

} // namespace
} // namespace fabricor
