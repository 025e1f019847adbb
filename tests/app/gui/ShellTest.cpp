// The main window, the new and open configuration dialogs and the start sequence, driven offscreen
// on a temporary program folder.
#include "app/MakerSite.h"
#include "app/ui/MainWindow.h"
#include "app/ui/NewProjectDialog.h"
#include "app/ui/OpenProjectDialog.h"
#include "app/ui/VersionTimerQt.h"
#include "common/AtomicFile.h"
#include "common/SharedState.h"
#include "lang/StringTable.h"
#include "options/gui/FakeHttpGetter.h"
#include "support/MainWindowStartQt.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace fabricor;
using fabricor::test::child;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::TempDir;
using fabricor::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Returns an entry of the string table currently loaded. Tests compare against it so the checks
// follow the table; TearDown reloads the defaults after a test changes language.
QString text(int index) {
    return QString::fromStdString(Lang_Strings[index]);
}

// The exact text written by the first close in an empty folder. FirstStartInAnEmptyFolder compares
// whole files, so any change to element order or default values fails there.
const std::string kDefaultSettings =
    "<Conf_Settings><lastproj><projectname></projectname></lastproj>"
    "<lastipadd><ipaddress>192.168.2.205</ipaddress></lastipadd>"
    "<lastlang><language>English</language></lastlang>"
    "<lastinternet><enable_internet>0</enable_internet><enable_update>0</enable_update>"
    "<enable_jump_field_tables>0</enable_jump_field_tables>"
    "<Double_Click_Auto_Size>0</Double_Click_Auto_Size></lastinternet></Conf_Settings>";

// Builds minimal settings with only the project name plus any extra elements; sections left out
// exercise the reader's defaults. Example: settingsWith("Gone") gives
// "<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj></Conf_Settings>".
std::string settingsWith(const std::string& project, const std::string& extra = {}) {
    return "<Conf_Settings><lastproj><projectname>" + project + "</projectname></lastproj>" + extra +
           "</Conf_Settings>";
}

// Opens a modal dialog with `trigger` and runs `inside` while it is up. A dialog that `inside`
// leaves open is rejected, so a failing test never hangs.
void whileModal(QDialog* dialog, const std::function<void()>& trigger, const std::function<void()>& inside) {
    bool ran = false;
    // The dialog is the timer's context, so the callback is dropped if the dialog is destroyed. It
    // runs once the dialog's modal loop starts processing events.
    QTimer::singleShot(0, dialog, [&] {
        ran = true;
        inside();
        if (dialog->isVisible()) {
            // Unlike the helper in the language tests, a dialog left open counts as a failure here
            // and is then rejected.
            ADD_FAILURE() << "the dialog was left open";
            dialog->reject();
        }
    });
    trigger();
    // ran stays false when no event loop ran during trigger, which means the dialog never went
    // modal.
    EXPECT_TRUE(ran) << "the dialog did not open";
}

// A later window as the other work builds it: records its text applications and showings.
class FakeWindow : public QDialog, public LangWindow {
public:
    FakeWindow(QWidget* parent, std::string name, std::vector<std::string>& log, int result = Rejected)
        : QDialog(parent), m_name(std::move(name)), m_log(log), m_result(result) {}
    // Records the name each time the window is asked to apply the current texts, so the order of
    // Change_Language's calls can be checked.
    void retranslate() override { m_log.push_back("lang:" + m_name); }
    // Returns the stored result at once instead of running a modal loop. Accepted, given to the
    // options fake, makes the caller take its OK path.
    int exec() override {
        m_log.push_back("show:" + m_name);
        return m_result;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    int m_result;
};

// The about box has no language texts: a plain dialog.
class FakeAbout : public QDialog {
public:
    FakeAbout(QWidget* parent, std::vector<std::string>& log) : QDialog(parent), m_log(log) {}
    int exec() override {
        m_log.push_back("show:about");
        return Accepted;
    }

private:
    std::vector<std::string>& m_log;
};

// Each test gets a fresh temporary program folder, scripted message boxes that are recorded rather
// than shown, and a list of URLs handed to the open-url callback instead of being launched.
class Shell : public ::testing::Test {
protected:
    TempDir dir;
    ScopedDialogs boxes;
    std::vector<QUrl> opened;

    // Clears the shared state, so no test sees another test's project, addresses or language.
    void SetUp() override { resetShared(); }
    void TearDown() override {
        // Removes any write hook a test installed; the unwritable-file test makes every atomic
        // write fail.
        setAtomicWriteHook({});
        resetShared();
        // Reloads the default strings after tests that switched to another language.
        Load_Default_Strings();
    }

    // The window uses the temporary folder as its program folder, and its open-url callback only
    // records the URL. It is shown so that visibility checks and clicks behave as on screen.
    std::unique_ptr<MainWindow> start() {
        auto window =
            std::make_unique<MainWindow>(dir.path(), [this](const QUrl& url) { opened.push_back(url); });
        window->show();
        return window;
    }
    fs::path settingsFile() const { return dir / "Fabricor.xml"; }
    fs::path projects() const { return dir / "PROJECTS"; }

    // Types `name` into the new configuration dialog and presses OK.
    void createThroughDialog(MainWindow& w, const QString& name) {
        NewProjectDialog* dialog = w.windows().newProject;
        whileModal(
            dialog, [&] { QTest::mouseClick(child<QPushButton>(w, "Btn_New"), Qt::LeftButton); },
            [&] {
                // The name field must start empty each time the dialog opens.
                EXPECT_TRUE(child<QLineEdit>(dialog, "E_New_Proj")->text().isEmpty());
                QTest::keyClicks(child<QLineEdit>(dialog, "E_New_Proj"), name);
                QTest::mouseClick(child<QPushButton>(dialog, "Btn_OK"), Qt::LeftButton);
            });
    }
};

TEST_F(Shell, FirstStartInAnEmptyFolder) {
    auto w = start();
    // The first start creates these three folders in the empty program folder.
    for (const char* folder : {"MASTER", "PROJECTS", "LANGUAGE"}) {
        EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
    }
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf")->text(), "None Configuration Opened ");
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf_L2")->text(),
              "Use Step1 to open or create new configuration");
    EXPECT_EQ(w->windowTitle(), "Quillon - Configurator CFZ4R09 KNX / LoRaWAN Gateway ");
    EXPECT_EQ(child<QLabel>(w.get(), "L_SW_Code")->text(), "CFZ4R09");
    EXPECT_EQ(child<QLabel>(w.get(), "L_SW_Desc")->text(), "KNX / LoRaWAN Gateway - Converter");
    EXPECT_EQ(shared().Language_Sel, "English");
    EXPECT_EQ(child<QPushButton>(w.get(), "Btn_New")->text(), "New Configuration");
    EXPECT_FALSE(child<VersionTimer>(w.get(), "Timer_Update")->isActive());
    EXPECT_FALSE(fs::exists(settingsFile())) << "nothing is written before the close";

    w->close();
    // The close writes the defaults exactly as kDefaultSettings has them.
    EXPECT_EQ(readFile(settingsFile()), kDefaultSettings);
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Shell, SettingsWithoutLastInternetAreReadAndTheConfigurationRestored) {
    fs::create_directories(projects() / "Plant A");
    writeFile(settingsFile(),
              settingsWith("Plant A", "<lastipadd><ipaddress>10.1.2.3</ipaddress></lastipadd>"));
    auto w = start();
    EXPECT_EQ(shared().Last_IP_Address, "10.1.2.3");
    EXPECT_EQ(shared().Project_Dir, projects() / "Plant A");
    EXPECT_EQ(shared().File_ParGen, projects() / "Plant A" / "ParGen.xml");
    // text(11) is the label shown once a configuration is open.
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf")->text(), text(11));
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf_L2")->text(), "Plant A");
    // With no lastinternet section, all four options read as off and the update timer stays
    // stopped.
    EXPECT_FALSE(shared().Enable_Internet || shared().Enable_Update || shared().Enable_Jump_Field_Tables ||
                 shared().Double_Click_Auto_Size);
    EXPECT_FALSE(child<VersionTimer>(w.get(), "Timer_Update")->isActive());
}

TEST_F(Shell, VersionTimerRunsOnlyWithBothInternetOptionsAndShowsTheLink) {
    struct Case {
        const char* internet;
        const char* update;
        bool active;
    };
    // Only "1" for both options starts the timer; the value "true" does not count as enabled.
    const Case cases[] = {{"1", "1", true}, {"1", "0", false}, {"0", "1", false}, {"true", "1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.internet) + "/" + c.update);
        writeFile(settingsFile(), settingsWith("", std::string("<lastinternet><enable_internet>") +
                                                       c.internet + "</enable_internet><enable_update>" +
                                                       c.update + "</enable_update></lastinternet>"));
        // Services are built by hand so a fake HTTP getter stands in for the network.
        MainWindowServices services;
        services.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        auto fake = std::make_unique<test::FakeHttpGetter>();
        // The raw pointer is kept before ownership moves into services, so the test can still
        // inspect requests and send replies.
        test::FakeHttpGetter* getter = fake.get();
        services.versionGetter = std::move(fake);
        auto w = std::make_unique<MainWindow>(dir.path(), std::move(services));
        w->show();
        EXPECT_EQ(child<VersionTimer>(w.get(), "Timer_Update")->isActive(), c.active);
        EXPECT_TRUE(child<QLabel>(w.get(), "LL_Update")->isHidden());
        if (c.active) {
            // The first interval is 60000 ms (one minute); after the first tick it becomes 7200000
            // ms (two hours) and the timer keeps running.
            EXPECT_EQ(child<VersionTimer>(w.get(), "Timer_Update")->interval(), 60000);
            // The slot is called directly instead of waiting for the timer to fire.
            child<VersionTimer>(w.get(), "Timer_Update")->Timer_UpdateTimer();
            ASSERT_EQ(getter->targets.size(), 1U);
            EXPECT_EQ(child<VersionTimer>(w.get(), "Timer_Update")->interval(), 7200000);
            EXPECT_TRUE(child<VersionTimer>(w.get(), "Timer_Update")->isActive());
            EXPECT_TRUE(child<QLabel>(w.get(), "LL_Update")->isHidden()) << "nothing shown before the answer";
            // The reply "VER. 1.002" shows the link with text(19); a later "VER. 1.001" hides it
            // again.
            getter->reply("VER. 1.002");
            EXPECT_FALSE(child<QLabel>(w.get(), "LL_Update")->isHidden());
            EXPECT_EQ(child<QLabel>(w.get(), "LL_Update")->text(), text(19));
            // The click goes through the recorded open-url callback, which must receive the
            // download address.
            QTest::mouseClick(child<QLabel>(w.get(), "LL_Update"), Qt::LeftButton);
            ASSERT_EQ(opened.size(), 1U);
            EXPECT_EQ(opened.back().toString().toStdString(), makerDownloadUrl());
            opened.clear();

            child<VersionTimer>(w.get(), "Timer_Update")->Timer_UpdateTimer();
            getter->reply("VER. 1.001");
            EXPECT_TRUE(child<QLabel>(w.get(), "LL_Update")->isHidden())
                << "a later check without news hides the link";
        } else {
            // With the timer off, even a direct call of the slot sends no request.
            child<VersionTimer>(w.get(), "Timer_Update")->Timer_UpdateTimer();
            EXPECT_TRUE(getter->targets.empty());
        }
    }
}

TEST_F(Shell, EditorButtonsWithoutAConfigurationShowText18) {
    auto w = start();
    for (QPushButton* button :
         {child<QPushButton>(w.get(), "Btn_Prm_Gen"), child<QPushButton>(w.get(), "Btn_LoRaWAN_Access"),
          child<QPushButton>(w.get(), "Btn_KNX_Access"), child<QPushButton>(w.get(), "Btn_CreateBin")}) {
        SCOPED_TRACE(button->objectName().toStdString());
        boxes->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        // Each of the four editor buttons shows exactly one error box while no configuration is
        // active.
        EXPECT_EQ(boxes->texts("error"), QStringList{"Error! Project not Valid"});
        EXPECT_EQ(boxes->shown().size(), 1U);
    }
}

// A stored name whose folder no longer exists leaves no configuration active, but the name is
// written back unchanged at the close.
TEST_F(Shell, RemovedConfigurationFolderLeavesNoneActiveAndKeepsTheName) {
    writeFile(settingsFile(), settingsWith("Gone"));
    auto w = start();
    EXPECT_FALSE(shared().hasProject());
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf")->text(), text(9));
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf_L2")->text(), text(10));
    QTest::mouseClick(child<QPushButton>(w.get(), "Btn_KNX_Access"), Qt::LeftButton);
    EXPECT_EQ(boxes->texts("error"), QStringList{text(18)});
    w->close();
    EXPECT_NE(readFile(settingsFile()).find("<projectname>Gone</projectname>"), std::string::npos);
}

TEST_F(Shell, CreatingPlantAActivatesItAndTheNextStartRestoresIt) {
    {
        auto w = start();
        createThroughDialog(*w, "Plant A");
        EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join("|").toStdString();
        EXPECT_TRUE(fs::is_directory(projects() / "Plant A" / "bin"));
        EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf")->text(), "Opened Configuration of the Converter : ");
        EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf_L2")->text(), "Plant A");
        EXPECT_EQ(shared().File_KNX_SetAccess, projects() / "Plant A" / "KNX_SetAccess.xml");
        // Creating a configuration writes no settings; the name is only saved at the close.
        EXPECT_FALSE(fs::exists(settingsFile())) << "remembered only at the next save";
        w->close();
    }
    EXPECT_NE(readFile(settingsFile()).find("<projectname>Plant A</projectname>"), std::string::npos);

    // The shared state is cleared, so whatever the second start shows must come from the saved
    // file.
    resetShared();
    auto again = start();
    EXPECT_EQ(shared().Project_Dir, projects() / "Plant A");
    EXPECT_EQ(child<QLabel>(again.get(), "L_Name_Conf_L2")->text(), "Plant A");
    // With a configuration active, the firmware dialog opens with no error box and is rejected
    // straight away.
    whileModal(
        again->windows().boot.dialog,
        [&] { QTest::mouseClick(child<QPushButton>(again.get(), "Btn_CreateBin"), Qt::LeftButton); },
        [&] { again->windows().boot.dialog->reject(); });
    EXPECT_TRUE(boxes->texts("error").isEmpty()) << "a configuration is active";
}

TEST_F(Shell, RefusedNamesKeepTheDialogOpenWithTheTypedName) {
    fs::create_directories(projects() / "Existing");
    auto w = start();
    NewProjectDialog* dialog = w->windows().newProject;
    struct Case {
        QString name;
        int text;
    };
    // Text 107 is for an empty name. Text 106 is for an existing folder name in any letter case.
    // Text 105 covers the other refused names, among them separators, a drive colon, "..",
    // reserved device names with or without an extension, and a trailing dot or space.
    const Case cases[] = {
        {"", 107},       {"Existing", 106}, {"EXISTING", 106}, {"existing", 106},
        {"Plant?", 105}, {"C:Plant", 105},  {"a/b", 105},      {"..", 105},
        {"CON", 105},    {"lpt1.txt", 105}, {"Plant.", 105},   {"Plant ", 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        boxes->clear();
        whileModal(
            dialog, [&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_New"), Qt::LeftButton); },
            [&] {
                // setText puts the name in as it stands, including the empty and trailing-space
                // cases.
                child<QLineEdit>(dialog, "E_New_Proj")->setText(c.name);
                QTest::mouseClick(child<QPushButton>(dialog, "Btn_OK"), Qt::LeftButton);
                EXPECT_EQ(boxes->texts("error"), QStringList{text(c.text)});
                // A refusal keeps the dialog open with the typed name still in the field; Cancel
                // then closes it.
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(child<QLineEdit>(dialog, "E_New_Proj")->text(), c.name);
                QTest::mouseClick(child<QPushButton>(dialog, "Btn_Cancel"), Qt::LeftButton);
            });
        EXPECT_FALSE(shared().hasProject());
        EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf")->text(), text(9));
    }
    // Afterwards the folder holds only the three start folders and Existing, so no refused name
    // created anything on disk.
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        entries.push_back(fs::relative(e.path(), dir.path()).string());
    }
    // Sorted because directory iteration order is unspecified.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"LANGUAGE", "MASTER", "PROJECTS", "PROJECTS/Existing"}));
}

TEST_F(Shell, EnterInTheNameBoxActsAsOkOnce) {
    auto w = start();
    NewProjectDialog* dialog = w->windows().newProject;
    whileModal(
        dialog, [&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_New"), Qt::LeftButton); },
        [&] {
            QTest::keyClick(child<QLineEdit>(dialog, "E_New_Proj"), Qt::Key_Return);
            // Return on an empty field gives exactly one refusal, not one from the field and
            // another from a default button.
            EXPECT_EQ(boxes->texts(), QStringList{text(107)}) << "one refusal per Enter";
            EXPECT_TRUE(dialog->isVisible());
            boxes->clear();
            QTest::keyClicks(child<QLineEdit>(dialog, "E_New_Proj"), "Plant B");
            // Key_Enter, the keypad key, accepts the name just as Return would.
            QTest::keyClick(child<QLineEdit>(dialog, "E_New_Proj"), Qt::Key_Enter);
        });
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join("|").toStdString();
    EXPECT_EQ(shared().Project_Name, "Plant B");
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf_L2")->text(), "Plant B");
    EXPECT_TRUE(fs::is_directory(projects() / "Plant B" / "bin"));
}

TEST_F(Shell, OpenDialogListsSortedAndSelectsTheActiveEntry) {
    for (const char* name : {"beta", "Plant A", "alpha"}) {
        fs::create_directories(projects() / name);
    }
    // A plain file in PROJECTS is not listed; only folders count.
    writeFile(projects() / "loose.xml", "<x/>");
    auto w = start();
    // As a case-insensitive file system would leave it: the folder's case differs from the stored name.
    shared().Project_Name = "PLANT A";
    shared().Project_Dir = projects() / "PLANT A";
    OpenProjectDialog* dialog = w->windows().openConf;
    whileModal(
        dialog, [&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_Open"), Qt::LeftButton); },
        [&] {
            // alpha, beta and "Plant A" appear in case-insensitive order. In byte order "Plant A"
            // would come first, because capitals sort before small letters.
            ASSERT_EQ(child<QListWidget>(dialog, "ListBox1")->count(), 3);
            EXPECT_EQ(child<QListWidget>(dialog, "ListBox1")->item(0)->text(), "alpha");
            EXPECT_EQ(child<QListWidget>(dialog, "ListBox1")->item(1)->text(), "beta");
            EXPECT_EQ(child<QListWidget>(dialog, "ListBox1")->item(2)->text(), "Plant A");
            EXPECT_EQ(child<QListWidget>(dialog, "ListBox1")->currentRow(), 2);
            EXPECT_EQ(dialog->chosenName(), "Plant A");
            // Clicks the centre of row 1's rectangle inside the viewport, where the list items are
            // drawn.
            QTest::mouseClick(child<QListWidget>(dialog, "ListBox1")->viewport(), Qt::LeftButton, {},
                              child<QListWidget>(dialog, "ListBox1")
                                  ->visualItemRect(child<QListWidget>(dialog, "ListBox1")->item(1))
                                  .center());
            EXPECT_EQ(dialog->chosenName(), "beta");
            QTest::mouseClick(child<QPushButton>(dialog, "Btn_OK"), Qt::LeftButton);
        });
    EXPECT_EQ(shared().Project_Name, "beta");
    EXPECT_EQ(shared().Project_Dir, projects() / "beta");
    EXPECT_EQ(shared().File_ParGen, projects() / "beta" / "ParGen.xml");
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf_L2")->text(), "beta");

    // Cancel changes nothing; without an active entry the first one is offered.
    shared().Project_Dir.clear();
    whileModal(
        dialog, [&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_Open"), Qt::LeftButton); },
        [&] {
            EXPECT_EQ(child<QListWidget>(dialog, "ListBox1")->currentRow(), 0);
            EXPECT_EQ(dialog->chosenName(), "alpha");
            QTest::mouseClick(child<QPushButton>(dialog, "Btn_Cancel"), Qt::LeftButton);
        });
    // Cancel leaves beta as the active configuration.
    EXPECT_EQ(shared().Project_Name, "beta");
}

TEST_F(Shell, OpenDialogWithNoConfigurationsLeavesNoneActive) {
    fs::create_directories(projects() / "Plant A");
    writeFile(settingsFile(), settingsWith("Plant A"));
    auto w = start();
    ASSERT_TRUE(shared().hasProject());
    // The folder is removed after the start, so the dialog opens with an empty list.
    fs::remove_all(projects() / "Plant A");
    OpenProjectDialog* dialog = w->windows().openConf;
    whileModal(
        dialog, [&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_Open"), Qt::LeftButton); },
        [&] {
            EXPECT_EQ(child<QListWidget>(dialog, "ListBox1")->count(), 0);
            EXPECT_EQ(dialog->chosenName(), "");
            QTest::mouseClick(child<QPushButton>(dialog, "Btn_OK"), Qt::LeftButton);
        });
    // OK with nothing chosen leaves no configuration active and clears the name.
    EXPECT_FALSE(shared().hasProject());
    EXPECT_EQ(shared().Project_Name, "");
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf")->text(), text(9));
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf_L2")->text(), text(10));
}

TEST_F(Shell, LanguageChangeReachesTheMainWindowAndTheDialogsAsPlainText) {
    // Only some entries are set; the labels left out must stay English.
    writeFile(dir / "LANGUAGE" / "Italiano.lng", "STR15 = Nuova\n"
                                                 "STR9 = \xC2\xB6Nessuna configurazione \xC2\xB6\n"
                                                 "STR22 = <b>Crea</b> una configurazione\n"
                                                 "STR20 = Rete & porte\n"
                                                 "STR100 = Nuova configurazione\n"
                                                 "STR200 = Apri configurazione\n");
    auto w = start();
    EXPECT_EQ(child<QPushButton>(w.get(), "Btn_New")->text(), "New Configuration");
    // Select_Language loads the strings but leaves the widgets alone until Change_Language applies
    // them.
    shared().Language_Sel = "Italiano";
    Select_Language(shared());
    EXPECT_EQ(child<QPushButton>(w.get(), "Btn_New")->text(), "New Configuration")
        << "texts change only through Change_Language";
    w->Change_Language();
    EXPECT_EQ(child<QPushButton>(w.get(), "Btn_New")->text(), "Nuova");
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf")->text(), "Nessuna configurazione ");
    EXPECT_EQ(child<QPushButton>(w.get(), "Btn_Open")->text(), "Open Configuration")
        << "entries the file does not set stay English";
    // Plain-text format keeps markup from the language file from being interpreted as rich text.
    EXPECT_EQ(child<QLabel>(w.get(), "L_Name_Conf")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(QKeySequence::mnemonic(child<QPushButton>(w.get(), "Btn_Prm_Gen")->text()).isEmpty())
        << "an & makes no shortcut";
    // A single & from the file is doubled, so it shows as a character and creates no shortcut.
    EXPECT_EQ(child<QPushButton>(w.get(), "Btn_Prm_Gen")->text(), "Rete && porte");
    // Markup from the file reaches the tooltip escaped, as literal text.
    EXPECT_TRUE(child<QPushButton>(w.get(), "Btn_New")->toolTip().contains("&lt;b&gt;Crea&lt;/b&gt;"))
        << child<QPushButton>(w.get(), "Btn_New")->toolTip().toStdString();
    EXPECT_EQ(w->windows().newProject->windowTitle(), "Nuova configurazione");
    EXPECT_EQ(w->windows().openConf->windowTitle(), "Apri configurazione");
}

TEST_F(Shell, LaterWindowsPlugIntoTheButtonsAndTheLanguageOrder) {
    fs::create_directories(projects() / "Plant A");
    writeFile(settingsFile(), settingsWith("Plant A"));
    auto w = start();
    std::vector<std::string> log;
    AppWindows& later = w->windows();
    // Fakes replace the later windows. They are assigned in a different order from the one
    // Change_Language must follow.
    later.loRaWanGateway = AppWindow::of(new FakeWindow(w.get(), "lorawan", log));
    later.softOptions = AppWindow::of(new FakeWindow(w.get(), "options", log, QDialog::Accepted));
    later.boot = AppWindow::of(new FakeWindow(w.get(), "boot", log));
    later.parGen = AppWindow::of(new FakeWindow(w.get(), "pargen", log));
    later.knxAccess = AppWindow::of(new FakeWindow(w.get(), "knx", log));
    later.about = AppWindow::of(new FakeAbout(w.get(), log));
    EXPECT_EQ(later.about.lang, nullptr) << "the about box has no language texts";

    w->Change_Language();
    // Change_Language calls the language windows in the order options, boot, pargen, knx, lorawan,
    // whatever order they were assigned in, and skips the about box.
    EXPECT_EQ(log, (std::vector<std::string>{"lang:options", "lang:boot", "lang:pargen", "lang:knx",
                                             "lang:lorawan"}));

    log.clear();
    for (QPushButton* button :
         {child<QPushButton>(w.get(), "Btn_Prm_Gen"), child<QPushButton>(w.get(), "Btn_LoRaWAN_Access"),
          child<QPushButton>(w.get(), "Btn_KNX_Access"), child<QPushButton>(w.get(), "Btn_Info")}) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Each button opens its own window through exec, in the order clicked.
    EXPECT_EQ(log, (std::vector<std::string>{"show:pargen", "show:lorawan", "show:knx", "show:about"}));
    // None of the clicks above saved settings that hold the address.
    EXPECT_FALSE(fs::exists(settingsFile()) &&
                 readFile(settingsFile()).find("ipaddress") != std::string::npos)
        << "only the options dialog's OK saves the settings";

    // Options confirmed: the settings are saved at once.
    shared().Last_IP_Address = "10.9.8.7";
    // The options fake returns Accepted, so this click saves the settings at once with the changed
    // address.
    QTest::mouseClick(child<QPushButton>(w.get(), "Btn_Opz"), Qt::LeftButton);
    EXPECT_NE(readFile(settingsFile()).find("<ipaddress>10.9.8.7</ipaddress>"), std::string::npos);
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Shell, MakerLinkOpensTheHomePageThroughTheSeam) {
    auto w = start();
    QTest::mouseClick(child<QLabel>(w.get(), "L_Quillon"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1U);
    // The link opens the maker's home page, through the open-url callback only, with the program
    // code as the query.
    EXPECT_EQ(opened[0].toString().toStdString(),
              std::string(kMakerBaseUrl) + "/HOME/default.asp?frompg=CFZ4R09");
    EXPECT_EQ(child<QLabel>(w.get(), "L_Quillon")->text().toStdString(), makerDisplayAddress());
}

TEST_F(Shell, UnwritableSettingsFileIsReportedOnceAndTheWindowStillCloses) {
    writeFile(settingsFile(),
              "<Conf_Settings><lastlang><language>English</language></lastlang></Conf_Settings>");
    const std::string before = readFile(settingsFile());
    auto w = start();
    // Every atomic write fails from here on.
    setAtomicWriteHook([](const fs::path&) { return false; });
    w->close();
    // The close still hides the window even though the save failed.
    EXPECT_FALSE(w->isVisible());
    // Exactly one error box is shown, naming the settings file, and the old file stays as it was.
    ASSERT_EQ(boxes->texts("error").size(), 1);
    EXPECT_TRUE(boxes->texts("error")[0].contains("Fabricor.xml"));
    EXPECT_EQ(readFile(settingsFile()), before);
}

TEST_F(Shell, MainWindowLayout) {
    auto w = start();
    // The height ends just below the last line of steps, plus a margin.
    EXPECT_EQ(w->size(), QSize(694, 354)); // the line under the last step, then a margin
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed border";
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(248, 247, 237));
    EXPECT_EQ(w->font().pixelSize(), 11);

    const struct {
        QWidget* widget;
        // Zero width or height means only the position is checked.
        QRect geometry; // width/height 0: only the position is fixed
    } expected[] = {
        {child<QLabel>(w.get(), "L_SW_Code"), {16, 8, 0, 0}},
        {child<QLabel>(w.get(), "L_SW_Desc"), {16, 42, 0, 0}},
        {child<QFrame>(w.get(), "Shape2"), {80, 70, 348, 36}},
        {child<QLabel>(w.get(), "L_Name_Conf"), {87, 75, 0, 0}},
        {child<QLabel>(w.get(), "L_Name_Conf_L2"), {87, 88, 0, 0}},
        {child<QLabel>(w.get(), "L_Begin"), {16, 84, 0, 0}},
        {child<QPushButton>(w.get(), "Btn_Info"), {516, 8, 50, 50}},
        {child<QPushButton>(w.get(), "Btn_Opz"), {574, 8, 50, 50}},
        {child<QPushButton>(w.get(), "Btn_Close"), {632, 8, 50, 50}},
        {child<QLabel>(w.get(), QStringLiteral("L_Step_%1").arg(0 + 1)), {16, 128, 0, 0}},
        {child<QLabel>(w.get(), QStringLiteral("L_Step_%1").arg(4 + 1)), {16, 304, 0, 0}},
        {child<QPushButton>(w.get(), "Btn_New"), {80, 112, 170, 36}},
        {child<QPushButton>(w.get(), "Btn_Open"), {258, 112, 170, 36}},
        {child<QPushButton>(w.get(), "Btn_Prm_Gen"), {80, 156, 170, 36}},
        {child<QPushButton>(w.get(), "Btn_LoRaWAN_Access"), {80, 200, 170, 36}},
        {child<QPushButton>(w.get(), "Btn_KNX_Access"), {80, 244, 170, 36}},
        {child<QPushButton>(w.get(), "Btn_CreateBin"), {80, 288, 170, 36}},
        {child<QPushButton>(w.get(), "dataArrayButton"), {258, 288, 170, 36}},
        {child<QPushButton>(w.get(), "gatewayTwinButton"), {258, 244, 170, 36}},
        {child<QLabel>(w.get(), "L_Quillon"), {565, 304, 0, 0}},
        {child<QFrame>(w.get(), "Shape1"), {10, 339, 674, 1}},
        {child<QLabel>(w.get(), "LL_Update"), {208, 19, 294, 17}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.widget->objectName().toStdString());
        EXPECT_EQ(e.widget->pos(), e.geometry.topLeft());
        if (e.geometry.width() > 0) {
            EXPECT_EQ(e.widget->size(), e.geometry.size());
        }
        // QRect::right() is x + width - 1, so 693 is the last pixel column of a 694-wide client
        // area.
        EXPECT_LE(e.widget->geometry().right(), 693) << "inside the client area";
    }
    EXPECT_EQ(child<QLabel>(w.get(), "L_SW_Code")->font().pixelSize(), 32);
    EXPECT_TRUE(child<QLabel>(w.get(), "L_Begin")->font().bold());
    // Eight step labels exist: the first five are visible, and each shows table entry i + 1.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(child<QLabel>(w.get(), QStringLiteral("L_Step_%1").arg(i + 1))->isVisible(), i < 5)
            << "L_Step_" << i + 1;
        EXPECT_EQ(child<QLabel>(w.get(), QStringLiteral("L_Step_%1").arg(i + 1))->text(), text(i + 1));
    }
    EXPECT_TRUE(child<QLabel>(w.get(), "LL_Update")->isHidden());
    EXPECT_EQ(w->findChild<QWidget*>("Btn_Modbus_Set_Access"), nullptr) << "sibling buttons are not built";
    // Counts only the window's direct buttons: the eleven laid out above, with Data Array and
    // Gateway Twin among them.
    EXPECT_EQ(w->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).size(), 11)
        << "with Data Array and Gateway Twin";

    NewProjectDialog* dialog = w->windows().newProject;
    EXPECT_EQ(dialog->size(), QSize(331, 162));
    EXPECT_EQ(child<QLabel>(dialog, "L_SW_Code")->text(), "CFZ4R09");
    EXPECT_EQ(child<QLineEdit>(dialog, "E_New_Proj")->toolTip().contains(text(108)), true);
    EXPECT_EQ(w->windows().openConf->size(), QSize(377, 351));
}

// Renders the main window with a configuration open; the picture is kept for the documentation.
TEST_F(Shell, ScreenshotWithAConfigurationOpen) {
    fs::create_directories(projects() / "Plant A");
    writeFile(settingsFile(), settingsWith("Plant A"));
    auto w = start();
    const QImage image = w->grab().toImage();
    // Divided by the device pixel ratio so the logical size is compared on high-DPI screens.
    ASSERT_EQ(image.size() / image.devicePixelRatio(), QSize(694, 354));
    // A pixel near the bottom-right corner, where no widget is drawn, must have the window's
    // background colour.
    EXPECT_EQ(QColor(image.pixel(690, 350)), QColor(248, 247, 237));
    // Saved under screenshots in the build directory, and the folder is created first.
    const fs::path out = fs::path(FABRICOR_BINARY_DIR) / "screenshots" / "main-window.png";
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(image.save(QString::fromStdString(out.string())));
}

} // namespace
