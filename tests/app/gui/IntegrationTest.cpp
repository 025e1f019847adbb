// The main window with every real window behind it: each button opens its own window, a language
// change reaches every window, and "Update Device" compiles, writes the images and opens the
// update window, which runs the updater through the launcher the main window shares with it.
#include "app/ui/AboutBox.h"
#include "app/ui/MainWindow.h"
#include "app/ui/NewProjectDialog.h"
#include "app/ui/OpenProjectDialog.h"
#include "app/ui/OptionsDialog.h"
#include "app/ui/VersionTimerQt.h"
#include "common/Grid.h"
#include "common/SharedState.h"
#include "compiler/Compiler.h"
#include "gui/CollapsiblePanelGroup.h"
#include "gui/RegionalQt.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "options/gui/FakeHttpGetter.h"
#include "pargen/ui/CommunicationWindow.h"
#include "support/MainWindowStartQt.h"
#include "support/OptionsDialogDriver.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"
#include "support/UpdateWindowDriver.h"
#include "update/FakeEcho.h"
#include "update/JobFile.h"
#include "update/ui/UpdateWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <typeinfo>

// Lets gtest print a QString in a failed expectation as quoted text. It is found for QString
// comparisons such as the `shown` checks below.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace fabricor;
using fabricor::test::child;
using fabricor::test::FakeHttpGetter;
using fabricor::test::FakeProbe;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::ScriptedReply;
using fabricor::test::TempDir;
using fabricor::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Reads the string currently held at that index of the global table and converts it to QString.
// The result follows whichever language file was loaded last, which is why TearDown restores the
// default strings.
QString text(int index) {
    return QString::fromStdString(Lang_Strings[index]);
}

// Records every start instead of running a program; "running" is set by the test.
class RecordingLauncher : public ProcessLauncher {
public:
    // Starts nothing. It stores a copy of each request so tests can check its program, working
    // folder, arguments and limits afterwards, and it answers with `next`.
    LaunchOutcome run(const LaunchRequest& request) override {
        requests.push_back(request);
        return next;
    }
    // Tests set `running` to make the main window behave as if an updater were still active. With
    // it set, "Update Device" ends in an error box before anything is written.
    bool isRunning() const override { return running; }

    std::vector<LaunchRequest> requests;
    // No test in this file changes this, so every recorded start reports a finished run.
    LaunchOutcome next{LaunchOutcome::State::Finished, 0, false, ""};
    bool running = false;
};

// Runs `trigger`. A modal dialog it opens is handed to `inside` while it is up, then closed, and
// returned; nullptr when none opened. Never blocks: a dialog `inside` leaves open is rejected.
QDialog* modalOpenedBy(const std::function<void()>& trigger,
                       const std::function<void(QDialog*)>& inside = {}) {
    // `seen` stays nullptr unless the queued check finds a modal dialog while `trigger` runs.
    QDialog* seen = nullptr;
    auto look = std::make_unique<QObject>();
    // The single-shot can only fire inside an event loop. A modal dialog's exec() runs one, so the
    // check runs while the dialog is active. `look` is the context object, so destroying it
    // cancels a check that never fired.
    QTimer::singleShot(0, look.get(), [&] {
        seen = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (seen != nullptr) {
            if (inside) {
                inside(seen);
            }
            // If `inside` already closed the dialog, for example by clicking OK, it is left alone.
            // Otherwise reject() ends the modal loop so `trigger` can return.
            if (seen->isVisible()) {
                seen->reject();
            }
        }
    });
    // Blocks only while a modal dialog it opened is running its own loop.
    trigger();
    // This also guarantees that the lambda, which captures locals by reference, cannot run after
    // this function returns.
    look.reset(); // nothing opened: the pending look is dropped
    return seen;
}

// A KNX document whose only row lacks the required "Position".
const char* kKnxWithoutPosition =
    "<BACnet_to_KNX><KNX_in_Write><row Enable=\"Y\" Source_Address=\"1.1.20\" Destination_Address=\"1/2/3\" "
    "APCI=\"Write\" Priority=\"Normal\" Format=\"None\" MultiplicationFactor=\"\" Extended=\"N\" "
    "ReTest=\"N\" "
    "On_Command=\"N\" On_Change=\"Y\" On_Timer=\"N\" Poll_Time=\"\" Bit_Mode=\"No\" Length=\"1\" "
    "TimeOut=\"0\" Mnemonic=\"first\"/></KNX_in_Write></BACnet_to_KNX>";

// Each test gets a fresh temporary program folder `dir`, scripted message boxes, a recording
// launcher and a scripted echo probe. `start` builds the main window on that folder with those
// fakes.
class Integration : public ::testing::Test {
protected:
    TempDir dir;
    ScopedDialogs boxes;
    RecordingLauncher launcher; // outlives the window, which refers to it
    // Tests script its echo replies with `script` and read the address it was aimed at from
    // `target`.
    FakeProbe probe{systemClock()};
    // A non-owning pointer: `start` moves the fake into the window's services, so this pointer is
    // valid only while that window lives.
    FakeHttpGetter* getter = nullptr;
    // Collects every URL the window asks to open, in place of opening a browser.
    std::vector<QUrl> opened;

    // Clears shared state so paths, project and language from an earlier test cannot leak into
    // this one.
    void SetUp() override { resetShared(); }
    // Also restores the default strings, because several tests load a marker language file into
    // the global table.
    void TearDown() override {
        resetShared();
        Load_Default_Strings();
    }

    // With no argument, the window keeps its data beside the program in `dir`. With a folder
    // given, it takes the installed layout.
    std::unique_ptr<MainWindow> start(const fs::path& userDataDir = {}) {
        MainWindowServices services;
        if (!userDataDir.empty()) { // an installed copy: the program's folder cannot be written
            services.writableFolder = [](const fs::path&) { return false; };
            services.userDataDir = userDataDir;
        }
        // Records URLs instead of opening them, which lets the about box's link be checked.
        services.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        auto fake = std::make_unique<FakeHttpGetter>();
        // The raw pointer is taken before ownership moves into the services.
        getter = fake.get();
        services.versionGetter = std::move(fake);
        services.launcher = &launcher;
        services.probe = &probe;
        // The program folder is the temporary `dir`. Without a user data folder, the projects and
        // settings also go there.
        auto window = std::make_unique<MainWindow>(dir.path(), std::move(services));
        window->show();
        return window;
    }

    // The project path in the portable layout. The installed-copy test builds its own path under
    // the data folder instead.
    fs::path project() const { return dir / "PROJECTS" / "Plant A"; }

    // "Plant A" exists and is remembered as the active configuration.
    void withProject() {
        // The folder must exist and the settings must name it. Only then does the start pick
        // "Plant A" as the active configuration.
        fs::create_directories(project());
        writeFile(dir / "Fabricor.xml",
                  "<Conf_Settings><lastproj><projectname>Plant A</projectname></lastproj></Conf_Settings>");
    }
    // Copies the three small fixture documents into the project, replacing any that are there.
    // This gives every editor and the compiler real content.
    void copyFixtureProject() {
        for (const char* name : {"ParGen.xml", "KNX_SetAccess.xml", "LoRaWAN_Gateway.xml"}) {
            fs::copy_file(fs::path(FABRICOR_FIXTURES_DIR) / "compiler" / "small" / name, project() / name,
                          fs::copy_options::overwrite_existing);
        }
    }
    // Compiles the project folder directly, with the same decimal separator the window uses. This
    // gives the reference bytes the written images must equal. On failure it records a test
    // failure and returns empty images, so the later comparisons fail instead of crashing.
    static Images expectedImages(const fs::path& projectDir) {
        CompileOptions options;
        options.decimalSeparator = Get_Decimal_Separator();
        auto images = compileProjectFolder(projectDir, options);
        EXPECT_TRUE(images.ok()) << (images.ok() ? "" : images.error());
        return images.ok() ? *images : Images{};
    }
};

// The start shows the main window only: every other window is created when it is first opened,
// once, and windows() creates the rest in the order of AppWindows.
TEST_F(Integration, WindowsAreCreatedWhenFirstOpenedAndOnlyOnce) {
    // A stale value placed before the start. The last check proves that the start clears it.
    rowClipboard().Copy_Row_Values = {"left from before"};
    auto w = start();
    // Lists the class names of the window's direct dialog children in their creation order. The
    // expected list further down depends on that order.
    const auto created = [&w] {
        std::vector<std::string> names;
        for (QDialog* dialog : w->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
            names.push_back(dialog->metaObject()->className());
        }
        return names;
    };
    EXPECT_TRUE(created().empty()) << "no window but the main one at start";
    // createdWindows() looks without creating anything, unlike windows(), which creates whatever
    // is missing.
    EXPECT_EQ(w->createdWindows().knxAccess.dialog, nullptr);

    EXPECT_NE(
        modalOpenedBy([&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_Info"), Qt::LeftButton); }),
        nullptr);
    // The second click must reuse the about box created by the first.
    EXPECT_NE(
        modalOpenedBy([&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_Info"), Qt::LeftButton); }),
        nullptr);
    EXPECT_EQ(created(), std::vector<std::string>{"fabricor::AboutBox"}) << "opened twice, created once";

    w->windows();
    // Calling windows() a second time must add no dialog, so the list stays at ten.
    w->windows();
    EXPECT_EQ(created(),
              (std::vector<std::string>{"fabricor::AboutBox", "fabricor::LoRaWANDevicesWindow",
                                        "fabricor::NewProjectDialog", "fabricor::OpenProjectDialog",
                                        "fabricor::OptionsDialog", "fabricor::UpdateWindow",
                                        "fabricor::CommunicationWindow", "fabricor::KnxRulesWindow",
                                        "fabricor::DataArrayWindow", "fabricor::GatewayTwinWindow"}));
    EXPECT_EQ(w->windows().about.lang, nullptr) << "the about box takes its texts at every showing";
    EXPECT_TRUE(rowClipboard().Copy_Row_Values.empty())
        << "the start sequence creates the row clipboard empty";
}

// A remembered project with fixture documents lets each editor load something when it opens, so no
// error box is expected.
TEST_F(Integration, EveryButtonOpensItsOwnWindow) {
    withProject();
    copyFixtureProject();
    auto w = start();
    const AppWindows& win = w->windows();
    const struct {
        QPushButton* button;
        QDialog* window;
    } cases[] = {
        {child<QPushButton>(w.get(), "Btn_New"), win.newProject},
        {child<QPushButton>(w.get(), "Btn_Open"), win.openConf},
        {child<QPushButton>(w.get(), "Btn_Info"), win.about.dialog},
        {child<QPushButton>(w.get(), "Btn_Opz"), win.softOptions.dialog},
        {child<QPushButton>(w.get(), "Btn_Prm_Gen"), win.parGen.dialog},
        {child<QPushButton>(w.get(), "Btn_LoRaWAN_Access"), win.loRaWanGateway.dialog},
        {child<QPushButton>(w.get(), "Btn_KNX_Access"), win.knxAccess.dialog},
        {child<QPushButton>(w.get(), "Btn_CreateBin"), win.boot.dialog},
        {child<QPushButton>(w.get(), "dataArrayButton"), win.dataArray.dialog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        ASSERT_NE(c.window, nullptr);
        // Cleared for each button, so any box found below belongs to this button's window.
        boxes->clear();
        for (int round = 0; round < 2; ++round) { // the same window every time
            // modalOpenedBy rejects each dialog, so every window, the options dialog included,
            // closes as if cancelled.
            QDialog* shown = modalOpenedBy([&] { QTest::mouseClick(c.button, Qt::LeftButton); });
            EXPECT_EQ(shown, c.window);
        }
        EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join(" | ").toStdString();
    }
    // Each editor loaded the project's document when it was shown.
    auto* knx = static_cast<KnxRulesWindow*>(win.knxAccess.dialog);
    // The first rule's third column holds the Source_Address from the fixture's KNX document.
    EXPECT_EQ(knx->editor().rules().at(0)[2], "1.1.20") << "Source_Address of the first rule";
    // The settings file from withProject has no <lastinternet>, so finding one would mean the
    // settings were written when the rejected options dialog closed.
    EXPECT_FALSE(fs::exists(dir / "Fabricor.xml") &&
                 readFile(dir / "Fabricor.xml").find("<lastinternet>") != std::string::npos)
        << "the options dialog was cancelled: the settings are not saved";
}

TEST_F(Integration, OptionsOkSavesTheSettingsAndSwitchesTheVersionTimer) {
    auto w = start();
    auto* options = static_cast<OptionsDialog*>(w->windows().softOptions.dialog);
    EXPECT_FALSE(child<VersionTimer>(w.get(), "Timer_Update")->isActive());
    // Runs on, then off, so both directions of the timer switch are checked.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        modalOpenedBy([&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_Opz"), Qt::LeftButton); },
                      [&](QDialog*) {
                          test::OptionsDialogDriver(options).internet()->setChecked(on);
                          test::OptionsDialogDriver(options).versionCheck()->setChecked(true);
                          // Clicking OK closes the dialog itself, so modalOpenedBy finds it
                          // already hidden and does not reject it.
                          QTest::mouseClick(test::OptionsDialogDriver(options).ok(), Qt::LeftButton);
                      });
        // The timer follows the internet checkbox alone, even though the version check stays
        // ticked in both rounds.
        EXPECT_EQ(child<VersionTimer>(w.get(), "Timer_Update")->isActive(), on);
        // The file is read again after each OK, which shows that every OK saved the settings.
        const std::string saved = readFile(dir / "Fabricor.xml");
        EXPECT_NE(saved.find(std::string("<enable_internet>") + (on ? "1" : "0") + "</enable_internet>"),
                  std::string::npos)
            << saved;
        EXPECT_NE(saved.find("<enable_update>1</enable_update>"), std::string::npos) << saved;
    }
    EXPECT_TRUE(boxes->shown().empty());

    // The about box's links go through the same opener as the main window's.
    modalOpenedBy([&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_Info"), Qt::LeftButton); },
                  [&](QDialog* about) { QTest::mouseClick(child<QLabel>(about, "Image2"), Qt::LeftButton); });
    // Clicking the about box's image opens exactly one URL, through the `openUrl` given to the
    // main window.
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0].toString().toStdString(), makerHomeUrl("CFZ4R09"));
}

// A language picked in the options dialog reaches every window at once, through the main window.
TEST_F(Integration, LanguageChangeReachesEveryWindow) {
    auto w = start();
    const AppWindows& win = w->windows();
    auto* options = static_cast<OptionsDialog*>(win.softOptions.dialog);
    auto* boot = static_cast<UpdateWindow*>(win.boot.dialog);
    auto* parGen = static_cast<CommunicationWindow*>(win.parGen.dialog);
    auto* knx = static_cast<KnxRulesWindow*>(win.knxAccess.dialog);
    auto* lorawan = static_cast<LoRaWANDevicesWindow*>(win.loRaWanGateway.dialog);
    const struct {
        const char* window;
        int index;
        std::function<QString()> shown;
        // Some texts carry a fixed lead. The LoRaWAN panel header shows "2. " before the table
        // text.
        QString prefix = {};
    } cases[] = {
        {"main", 15, [&] { return child<QPushButton>(w.get(), "Btn_New")->text(); }},
        {"main", 79, [&] { return child<QPushButton>(w.get(), "Btn_KNX_Access")->text(); }},
        {"new", 103, [&] { return child<QPushButton>(win.newProject, "Btn_OK")->text(); }},
        {"open", 203, [&] { return child<QPushButton>(win.openConf, "Btn_OK")->text(); }},
        {"options", 312, [&] { return test::OptionsDialogDriver(options).ok()->text(); }},
        {"update", 6064, [&] { return test::UpdateWindowDriver(boot).updateButton()->text(); }},
        {"parameters", 400, [&] { return parGen->windowTitle(); }},
        {"parameters", 1337, [&] { return child<CollapsiblePanel>(parGen, "CP_LoRaWAN")->headerText(); },
         "2. "},
        {"KNX", 5302, [&] { return child<QPushButton>(knx, "Btn_OK")->text(); }},
        {"LoRaWAN", 5402, [&] { return child<QPushButton>(lorawan, "Btn_OK")->text(); }},
        {"data array", 5750, [&] { return win.dataArray.dialog->windowTitle(); }},
        {"main", 5751, [&] { return child<QPushButton>(w.get(), "dataArrayButton")->text(); }},
    };
    std::string file;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        // Before any change, each window shows its English table text, with the prefix where one
        // is set.
        EXPECT_EQ(c.shown(), c.prefix + text(c.index)) << "English before the change";
        // Builds one line per checked index, for example "STR15 = Marker 15".
        file += "STR" + std::to_string(c.index) + " = Marker " + std::to_string(c.index) + "\n";
    }
    writeFile(dir / "LANGUAGE" / "Marker.lng", file);
    // Kept to show that the about box does not follow the change.
    const QString aboutTitle = win.about.dialog->windowTitle();

    modalOpenedBy([&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_Opz"), Qt::LeftButton); },
                  [&](QDialog*) {
                      ASSERT_EQ(test::OptionsDialogDriver(options).languagesShown(),
                                (QStringList{"English", "Marker"}));
                      // Index 2 picks the marker language, as the question text checked below
                      // confirms. Cancel is clicked after the switch has already been asked about
                      // and applied.
                      test::OptionsDialogDriver(options).chooseLanguage(2);
                      QTest::mouseClick(test::OptionsDialogDriver(options).cancel(), Qt::LeftButton);
                  });
    // Exactly one question is asked, naming both the old and the new language.
    EXPECT_EQ(boxes->texts("ask"), QStringList{"Do you want to change the Language from English to Marker?"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        // Every listed window now shows its marker text, with the same prefix as before.
        EXPECT_EQ(c.shown(), c.prefix + "Marker " + QString::number(c.index));
    }
    EXPECT_EQ(child<QPushButton>(w.get(), "Btn_Open")->text(), "Open Configuration")
        << "texts the file does not set stay English";
    EXPECT_EQ(win.about.dialog->windowTitle(), aboutTitle) << "the about box keeps its English texts";
    EXPECT_EQ(shared().Language_Sel, "English") << "Cancel keeps the saved language";
}

TEST_F(Integration, UpdateDeviceCompilesWritesTheImagesAndOpensTheUpdateWindow) {
    withProject();
    copyFixtureProject();
    auto w = start();
    QDialog* boot = w->windows().boot.dialog;
    ASSERT_FALSE(fs::exists(project() / "bin"));

    QString titleShown;
    QDialog* shown =
        modalOpenedBy([&] { w->Update_Device(); }, [&](QDialog*) { titleShown = boot->windowTitle(); });
    EXPECT_EQ(shown, boot);
    // Table text 1602 is the title for the Ethernet layout that the fixture project selects.
    EXPECT_EQ(titleShown, text(1602)) << "the Ethernet layout";
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join(" | ").toStdString();

    // The images the window wrote are compared with an independent compile of the same folder.
    const Images expected = expectedImages(project());
    const std::string bank1 = readFile(project() / "bin" / "bank1.bin");
    // The first image is always 2048 bytes for this fixture.
    EXPECT_EQ(bank1.size(), 2048U);
    EXPECT_TRUE(bank1 == std::string(expected.bank1.begin(), expected.bank1.end()));
    const std::string bank2 = readFile(project() / "bin" / "bank2.bin");
    EXPECT_TRUE(bank2 == std::string(expected.bank2.begin(), expected.bank2.end()));
    EXPECT_TRUE(launcher.requests.empty()) << "the updater starts only from the update window";
}

// Every box of "Update Device" leads with a text of the table, so a language file changes it.
TEST_F(Integration, UpdateDeviceErrorBoxesFollowTheLanguage) {
    // The marker file keeps the %d placeholders, so numbers are still filled in. "Marker 85 row
    // %d" should become "Marker 85 row 1".
    fs::create_directories(dir / "LANGUAGE");
    writeFile(dir / "LANGUAGE" / "Marker.lng",
              "STR83 = Marker 83 %d\nSTR85 = Marker 85 row %d\nSTR86 = Marker 86:\nSTR322 = Marker "
              "322\nSTR1639 = Marker 1639\nSTR5650 = Marker 5650\n");
    const struct {
        const char* name;
        std::function<void()> setup;
        QString expected; // the box starts with this
    } cases[] = {
        {"compile refused", [this] { writeFile(project() / "KNX_SetAccess.xml", kKnxWithoutPosition); },
         "Marker 5650\nKNX_SetAccess.xml, row 1: attribute \"Position\" is missing"},
        {"KNX length beyond its byte",
         [this] {
             // Swaps the 10 characters of Length="1" for a Position plus Length="300". The row is
             // now complete except that its length is out of range.
             std::string knx = kKnxWithoutPosition;
             knx.replace(knx.find("Length=\"1\""), 10, "Position=\"0\" Length=\"300\"");
             writeFile(project() / "KNX_SetAccess.xml", knx);
         },
         "Marker 85 row 1"},
        {"more KNX rules than the table holds",
         [this] {
             // Cuts out the single row, from "<row" up to the closing tag, and gives it a Position
             // so every copy is valid.
             std::string row = kKnxWithoutPosition;
             row = row.substr(row.find("<row"), row.find("</KNX_in_Write>") - row.find("<row"));
             row.replace(row.find("Length=\"1\""), 10, "Position=\"0\" Length=\"1\"");
             std::string knx = "<BACnet_to_KNX><KNX_in_Write>";
             // 1025 copies of the same rule. The box reports 1024 through the %d in text 83.
             for (int i = 0; i < 1025; ++i) {
                 knx += row;
             }
             writeFile(project() / "KNX_SetAccess.xml", knx + "</KNX_in_Write></BACnet_to_KNX>");
         },
         "Marker 83 1024"},
        {"bin not writable", [this] { writeFile(project() / "bin", "a file where the folder belongs"); },
         "Marker 86:"},
        {"updater still running", [this] { launcher.running = true; }, "Marker 1639"},
    };
    // Each case starts from scratch: a new project, reset state, a launcher that is not running,
    // no boxes, and a new window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "PROJECTS");
        resetShared();
        launcher.running = false;
        boxes->clear();
        withProject();
        c.setup();
        auto w = start();
        // Loaded after start, so the table holds the marker texts when Update_Device shows its
        // box.
        Load_Language_File(dir / "LANGUAGE" / "Marker.lng");
        w->Update_Device();
        const QStringList errors = boxes->texts("error");
        ASSERT_EQ(errors.size(), 1) << boxes->texts().join(" | ").toStdString();
        EXPECT_TRUE(errors[0].startsWith(c.expected)) << errors[0].toStdString();
        // Restored before the next case builds its window.
        Load_Default_Strings();
    }
    Load_Language_File(dir / "LANGUAGE" / "Marker.lng");
    // A thrown value that is not a std::exception gets table text 322 on its own.
    runGuarded(nullptr, [] { throw 42; });
    EXPECT_EQ(boxes->texts("error").last(), "Marker 322") << "an exception that is no std::exception";
}

TEST_F(Integration, UpdateDeviceFailuresStopBeforeTheUpdateWindow) {
    const struct {
        const char* name;
        std::function<void()> setup;
        std::function<QString()> message; // the error box shows exactly this, or contains it
        bool exact;
    } cases[] = {
        {"no configuration", [] {}, [] { return text(18); }, true},
        {"missing attribute",
         [this] {
             withProject();
             writeFile(project() / "KNX_SetAccess.xml", kKnxWithoutPosition);
         },
         [] { return QStringLiteral("KNX_SetAccess.xml, row 1: attribute \"Position\" is missing"); }, false},
        {"broken document",
         [this] {
             withProject();
             writeFile(project() / "LoRaWAN_Gateway.xml", "<LoRaWAN><Device");
         },
         [] { return QStringLiteral("LoRaWAN_Gateway.xml"); }, false},
        {"unwritable bin",
         [this] {
             withProject();
             writeFile(project() / "bin", "a file where the folder belongs");
         },
         [] { return QStringLiteral("bin"); }, false},
        {"updater still running",
         [this] {
             withProject();
             launcher.running = true;
         },
         [] { return qtext(updateText(kTextUpdaterStillRunning)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "PROJECTS");
        // Removing the settings stops the previous case's remembered project from carrying over.
        fs::remove(dir / "Fabricor.xml");
        resetShared();
        launcher.running = false;
        boxes->clear();
        c.setup();
        auto w = start();

        // Nothing may open: modalOpenedBy returns nullptr when no modal dialog appeared.
        QDialog* shown = modalOpenedBy([&] { w->Update_Device(); });
        EXPECT_EQ(shown, nullptr) << "the update window must not open";
        const QStringList errors = boxes->texts("error");
        ASSERT_EQ(errors.size(), 1) << boxes->texts().join(" | ").toStdString();
        // Fixed texts must match in full. Messages that embed file names or compiler details only
        // need to contain the key part.
        if (c.exact) {
            EXPECT_EQ(errors[0], c.message());
        } else {
            EXPECT_TRUE(errors[0].contains(c.message())) << errors[0].toStdString();
        }
        // No failure may leave either image behind, and none may start the updater.
        EXPECT_FALSE(fs::exists(project() / "bin" / "bank1.bin"));
        EXPECT_FALSE(fs::exists(project() / "bin" / "bank2.bin"));
        EXPECT_TRUE(launcher.requests.empty());
        EXPECT_TRUE(w->isVisible()) << "the main window stays usable";
    }
}

TEST_F(Integration, StartProgramRunsByAbsolutePathInTheProgramFolder) {
    auto w = start();
    const fs::path updater = updaterProgramPath(dir.path());
    w->Start_Program(updater);
    ASSERT_EQ(launcher.requests.size(), 1U);
    const LaunchRequest& r = launcher.requests[0];
    EXPECT_EQ(r.program, updater);
    EXPECT_TRUE(r.program.is_absolute());
    EXPECT_TRUE(r.arguments.empty());
    EXPECT_EQ(r.workingDir, dir.path());
    // The run limit is 150000 ms, that is 150 seconds, and the updater's window is not hidden.
    EXPECT_EQ(r.limitMs, 150000);
    EXPECT_FALSE(r.hidden);
    // The window exposes the very launcher given in its services. This is the one the update
    // window uses.
    EXPECT_EQ(&w->launcher(), &launcher);
}

// An installed copy: the project, the images and the job file go into the user's data folder, and
// the updater starts there, where it reads the job file.
TEST_F(Integration, InstalledCopyUpdatesFromTheUserDataFolder) {
    const fs::path data = dir / "home" / "fabricor";
    // The probe reports the program folder as unwritable, so projects, images and the job file go
    // to `data`.
    auto w = start(data);
    EXPECT_EQ(shared().Exe_Dir, dir.path());
    NewProjectDialog* newProject = w->windows().newProject;
    modalOpenedBy([&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_New"), Qt::LeftButton); },
                  [&](QDialog*) {
                      // Typing a name and clicking OK creates and activates the project, here
                      // under the data folder.
                      QTest::keyClicks(child<QLineEdit>(newProject, "E_New_Proj"), "Plant A");
                      QTest::mouseClick(child<QPushButton>(newProject, "Btn_OK"), Qt::LeftButton);
                  });
    const fs::path projectDir = data / "PROJECTS" / "Plant A";
    ASSERT_EQ(shared().Project_Dir, projectDir);

    auto* boot = static_cast<UpdateWindow*>(w->windows().boot.dialog);
    // Two scripted echo replies, as in the portable test below.
    probe.script({{0, 24}, {0, 24}});
    modalOpenedBy([&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_CreateBin"), Qt::LeftButton); },
                  [&](QDialog*) {
                      QLineEdit* edits[] = {test::UpdateWindowDriver(boot).addressPart(1),
                                            test::UpdateWindowDriver(boot).addressPart(2),
                                            test::UpdateWindowDriver(boot).addressPart(3),
                                            test::UpdateWindowDriver(boot).addressPart(4)};
                      // A loopback address, so the scripted probe is the only thing that answers.
                      const char* parts[] = {"127", "0", "0", "2"};
                      for (int i = 0; i < 4; ++i) {
                          edits[i]->setText(parts[i]);
                      }
                      test::UpdateWindowDriver(boot).whatToLoad()->setCurrentIndex(2);
                      QTest::mouseClick(test::UpdateWindowDriver(boot).updateButton(), Qt::LeftButton);
                  });
    // A project never given its communication parameters: asked about (answered Yes), nothing else.
    ASSERT_EQ(boxes->shown().size(), 1U) << boxes->texts().join(" | ").toStdString();
    // The one box is a question that defaults to No. It names the address of the built-in defaults
    // it offers to load.
    EXPECT_TRUE(boxes->shown()[0].defaultNo);
    EXPECT_TRUE(boxes->shown()[0].text.contains("192.168.2.205"));
    EXPECT_EQ(fs::file_size(projectDir / "bin" / "bank1.bin"), 2048U);
    // The job file lives in the data folder and names the images under the data folder's project.
    EXPECT_NE(readFile(data / kJobFileName).find((projectDir / "bin" / "bank2.bin").string()),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / kJobFileName)) << "no job file beside the installed program";
    ASSERT_EQ(launcher.requests.size(), 1U);
    // The updater still runs from the program folder, but in the data folder, where it looks for
    // its job file.
    EXPECT_EQ(launcher.requests[0].program, updaterProgramPath(dir.path()));
    EXPECT_EQ(launcher.requests[0].workingDir, data);
    // Resolving the job file path the way the updater does, for an unwritable program folder and
    // this working folder, leads to the same file.
    EXPECT_EQ(defaultJobFilePath(
                  dir.path(), [](const fs::path&) { return false; }, launcher.requests[0].workingDir),
              data / kJobFileName)
        << "the updater reads the job file the configurator wrote";
    // The stop file is derived from the job file's path, so it sits beside it.
    EXPECT_EQ(launcher.requests[0].stopFile, stopFilePath(data / kJobFileName))
        << "the waiting window's Stop reaches the updater beside its job file";
}

// From a new configuration to the updater's start, as a user does it, with the device on a
// loopback address answering through a scripted echo probe.
TEST_F(Integration, NewProjectToUpdaterStart) {
    auto w = start();
    NewProjectDialog* newProject = w->windows().newProject;
    modalOpenedBy([&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_New"), Qt::LeftButton); },
                  [&](QDialog*) {
                      QTest::keyClicks(child<QLineEdit>(newProject, "E_New_Proj"), "Plant A");
                      QTest::mouseClick(child<QPushButton>(newProject, "Btn_OK"), Qt::LeftButton);
                  });
    // In the portable layout, the new project lands under the program folder.
    ASSERT_EQ(shared().Project_Dir, project());

    auto* boot = static_cast<UpdateWindow*>(w->windows().boot.dialog);
    probe.script({{0, 24}, {0, 24}});
    QDialog* shown = modalOpenedBy(
        [&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_CreateBin"), Qt::LeftButton); },
        [&](QDialog*) {
            QLineEdit* edits[] = {
                test::UpdateWindowDriver(boot).addressPart(1), test::UpdateWindowDriver(boot).addressPart(2),
                test::UpdateWindowDriver(boot).addressPart(3), test::UpdateWindowDriver(boot).addressPart(4)};
            const char* parts[] = {"127", "0", "0", "2"};
            for (int i = 0; i < 4; ++i) {
                edits[i]->setText(parts[i]);
            }
            test::UpdateWindowDriver(boot).whatToLoad()->setCurrentIndex(2); // configuration only
            QTest::mouseClick(test::UpdateWindowDriver(boot).updateButton(), Qt::LeftButton);
        });
    EXPECT_EQ(shown, boot);
    // The new project's communication parameters were never saved: the window asks (Yes here)
    // before it loads the built-in defaults, and shows nothing else.
    ASSERT_EQ(boxes->shown().size(), 1U) << boxes->texts().join(" | ").toStdString();
    EXPECT_EQ(boxes->shown()[0].kind, "ask");
    EXPECT_TRUE(boxes->shown()[0].defaultNo);
    EXPECT_TRUE(boxes->shown()[0].text.contains("192.168.2.205"));
    // The probe was aimed at the typed address.
    EXPECT_EQ(probe.target, "127.0.0.2");
    EXPECT_EQ(fs::file_size(project() / "bin" / "bank1.bin"), 2048U);

    // In the portable layout, the job file sits beside the program. It holds the address and both
    // image paths.
    const std::string job = readFile(dir / kJobFileName);
    EXPECT_NE(job.find("127.0.0.2"), std::string::npos);
    EXPECT_NE(job.find((project() / "bin" / "bank1.bin").string()), std::string::npos);
    EXPECT_NE(job.find((project() / "bin" / "bank2.bin").string()), std::string::npos);

    ASSERT_EQ(launcher.requests.size(), 1U);
    EXPECT_EQ(launcher.requests[0].program, updaterProgramPath(dir.path()));
    EXPECT_EQ(launcher.requests[0].workingDir, dir.path());
    EXPECT_TRUE(launcher.requests[0].arguments.empty());

    // An updater left running: the next "Update Device" refuses and leaves the images alone.
    launcher.running = true;
    // With the write time recorded and the second image removed, any rewrite by the refused update
    // would show.
    const auto before = fs::last_write_time(project() / "bin" / "bank1.bin");
    fs::remove(project() / "bin" / "bank2.bin");
    // The update window must not open while the updater runs.
    EXPECT_EQ(modalOpenedBy(
                  [&] { QTest::mouseClick(child<QPushButton>(w.get(), "Btn_CreateBin"), Qt::LeftButton); }),
              nullptr);
    // Exactly one error box, carrying the "still running" text.
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(updateText(kTextUpdaterStillRunning))});
    EXPECT_EQ(fs::last_write_time(project() / "bin" / "bank1.bin"), before);
    EXPECT_FALSE(fs::exists(project() / "bin" / "bank2.bin"));

    // Closing the window saves the settings, including the address typed in the update window.
    w->close();
    EXPECT_NE(readFile(dir / "Fabricor.xml").find("<ipaddress>127.0.0.2</ipaddress>"), std::string::npos);
}

} // namespace
