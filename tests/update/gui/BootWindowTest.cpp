/*
 * Drives the update window through its Qt widgets with every outside service faked: a FakeProbe
 * for the echo check that waits on an ActingClock, a FakeLauncher in place of the updater process,
 * and ScopedDialogs that records each message box and supplies scripted answers. The BootWindow
 * fixture resets the shared state, points the folders at a temporary directory, writes a firmware
 * file, saves and compiles a project, and only then builds the window. Each test sets shared()
 * values, shows the window and clicks the update button. It then checks the boxes shown,
 * probe.opens, launcher.runs, the job file Ethernet_Update.xml, and what shared() remembers for
 * the next showing.
 */
#include "common/SharedState.h"
#include "common/Text.h"
#include "gui/Dialogs.h"
#include "lang/StringTable.h"
#include "pargen/ParGenDocument.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"
#include "support/UpdateWindowDriver.h"
#include "update/FakeEcho.h"
#include "update/JobFile.h"
#include "update/UpdateRoad.h"
#include "update/UpdateTarget.h"
#include "update/ui/UpdateWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace fabricor;
using namespace fabricor::test;

namespace {

// Stands in for the updater process: each run counts itself, keeps the request for inspection and
// returns whatever outcome next holds; running lets a test pretend an updater is still busy.
class FakeLauncher : public ProcessLauncher {
public:
    LaunchOutcome run(const LaunchRequest& request) override {
        ++runs;
        last = request;
        return next;
    }
    bool isRunning() const override { return running; }
    LaunchRequest last;
    // The default outcome is the one the success test expects; a failing updater is modelled below
    // with 2 in the second field and a message in the last.
    LaunchOutcome next{LaunchOutcome::State::Finished, 0, false, ""};
    int runs = 0;
    bool running = false;
};

// A clock that can act while the check sleeps (as a user would while the window is painted).
class ActingClock : public FakeClock {
public:
    // The base clock advances first, then sleeps is counted, so onSleep sees 1 on the first sleep,
    // 2 on the second and so on.
    void sleepMs(int ms) override {
        FakeClock::sleepMs(ms);
        ++sleeps;
        if (onSleep) {
            onSleep(sleeps);
        }
    }
    int sleeps = 0;
    std::function<void(int)> onSleep;
};

// Fills a string only when the loaded table holds nothing but blanks there, so captions and box
// texts have English to compare against without overriding strings that exist.
void ensureText(int index, const char* english) {
    if (trim(Lang_Strings[index]).empty()) {
        Lang_Strings.set(index, english);
    }
}

struct BootWindow : ::testing::Test {
    TempDir dir;
    ScopedDialogs boxes;
    ActingClock clock;
    // The probe is built on the fixture's clock, so its waits run through ActingClock::sleepMs and
    // its onSleep hook.
    FakeProbe probe{clock};
    FakeLauncher launcher;
    std::unique_ptr<UpdateWindow> boot;

    void SetUp() override {
        // shared() is reset first so no remembered address or option leaks from an earlier test;
        // the firmware file goes into Master_Dir so by default every load option is available.
        resetShared();
        Load_Default_Strings();
        ensureText(1602, "Update Device by Ethernet (UDP)");
        ensureText(1636, "Device Not Found!");
        ensureText(1637, "Error!!! Check the Ip Address");
        Set_Folders(shared(), dir.path());
        shared().Project_Dir = dir / "PROJECTS" / "Plant";
        writeFile(shared().Master_Dir / kFirmwareFileName, "firmware");
        // A project saved as the communication window shows it, compiled as "Update Device" does
        // before the window opens.
        saveAndCompile(parGenAsEdited(ParGenRecord()));
        // The window is built only after the project is compiled, with the three fakes; a null
        // launcher, as in MissingUpdaterIsReported, makes it use its own.
        boot = std::make_unique<UpdateWindow>(nullptr, BootServices{&probe, &launcher, &clock});
    }

    // Writes the record as ParGen.xml, or removes that file for std::nullopt so the project counts
    // as never saved, then compiles as Update Device does; ASSERT in this void helper returns only
    // from the helper.
    void saveAndCompile(const std::optional<ParGenRecord>& record) {
        const std::filesystem::path parGen = shared().Project_Dir / "ParGen.xml";
        std::filesystem::create_directories(shared().Project_Dir);
        if (record) {
            ASSERT_TRUE(writeParGenDocument(parGen, *record));
        } else {
            std::filesystem::remove(parGen);
        }
        ASSERT_TRUE(compileForUpdate(shared().Project_Dir, '.').ok());
    }

    // A driver is made on each call; each one wraps the same window pointer, so all of them reach
    // the same widgets.
    UpdateWindowDriver ui() const { return UpdateWindowDriver(boot.get()); }
    void setAddress(const char* a, const char* b, const char* c, const char* d) {
        ui().setAddress(a, b, c, d);
    }
    QStringList edits() const { return ui().address(); }
};

} // namespace

TEST_F(BootWindow, ShowRestoresTheRememberedChoices) {
    shared().Last_IP_Address = "127.0.0.2";
    shared().Update_Option = 2;
    shared().Update_Read_Back = false;
    boot->show();
    // Last_IP_Address is split into the four edits, Update_Option picks one of the three combo
    // entries, and Update_Read_Back sets the check box.
    EXPECT_EQ(edits(), (QStringList{"127", "0", "0", "2"}));
    EXPECT_EQ(ui().whatToLoad()->currentIndex(), 2);
    EXPECT_EQ(ui().whatToLoad()->count(), 3);
    EXPECT_FALSE(ui().readBack()->isChecked());
    EXPECT_EQ(boot->windowTitle(), qtext(langText(1602)));
    EXPECT_EQ(ui().softwareCode()->text(), "CFZ4R09");
    // The design's 230 pixels, and the row that names where the configuration puts the device.
    EXPECT_GT(ui().panel("P_Target")->height(), 0);
    // The width is fixed at 449 and the height is the 230 of the base layout plus what the target
    // panel needs, so a taller target text makes the window taller.
    EXPECT_EQ(boot->size(), QSize(449, 230 + ui().panel("P_Target")->height()));
    EXPECT_FALSE(ui().panel("P_Serial")->isVisible());
    EXPECT_FALSE(ui().panel("P_Eth_Search")->isVisible());
    boot->hide();

    // An address the splitter refuses leaves the edits as they were.
    shared().Last_IP_Address = "127.0.0";
    boot->show();
    EXPECT_EQ(edits(), (QStringList{"127", "0", "0", "2"}));
}

TEST_F(BootWindow, DotsMoveThroughTheAddressEdits) {
    boot->show();
    boot->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(boot.get()));
    // Each character goes to whichever widget has focus, so the edits fill correctly only if a dot
    // moves focus to the next address edit.
    for (const QChar c : QString("192.168.1.50")) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, c.toLatin1());
    }
    EXPECT_EQ(edits(), (QStringList{"192", "168", "1", "50"}));
    // A dot in the last edit is swallowed and the focus stays.
    QTest::keyClick(ui().addressPart(4), '.');
    EXPECT_EQ(ui().addressPart(4)->text(), "50");
    EXPECT_EQ(QApplication::focusWidget(), ui().addressPart(4));
}

// A failed check shows its box and starts nothing; the window keeps the address typed (when it is
// one) for its next showing, and nothing else.
TEST_F(BootWindow, FailedCheckShowsItsBoxAndKeepsOnlyTheTypedAddress) {
    struct Case {
        const char* name;
        std::array<const char*, 4> address;
        bool probeThrows;
        QString kind;
        QString text;
        int opens;
    };
    // An out-of-range address is refused before any echo, so probe.opens stays 0; a silent probe
    // gives a warning after one open, and a probe that throws on open gives an error built from
    // strings 5653 and 5654 around the exception text.
    const std::vector<Case> cases = {
        {"silent device", {"127", "0", "0", "2"}, false, "warning", qtext(langText(1636)), 1},
        {"address out of range", {"127", "0", "0", "300"}, false, "error", qtext(langText(1637)), 0},
        // The check cannot run at all: say so and how to allow it, not "check the address".
        {"no echo facility",
         {"127", "0", "0", "2"},
         true,
         "error",
         qtext(langText(5653) + " no echo facility\n" + langText(5654)),
         1},
    };
    for (const Case& c : cases) {
        // The remembered values are reset on every pass, so the checks after the click show what a
        // failed check wrote, not what the previous case left.
        shared().Last_IP_Address = "10.0.0.1";
        shared().Update_Option = 1;
        shared().Update_Read_Back = true;
        boot->show();
        setAddress(c.address[0], c.address[1], c.address[2], c.address[3]);
        ui().whatToLoad()->setCurrentIndex(2);
        ui().readBack()->setChecked(false);
        probe.opens = 0;
        probe.throwOnOpen = c.probeThrows;
        boxes->clear();
        QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
        ASSERT_EQ(boxes->shown().size(), 1U) << c.name;
        EXPECT_EQ(boxes->shown()[0].kind, c.kind) << c.name;
        EXPECT_EQ(boxes->shown()[0].text, c.text) << c.name;
        EXPECT_EQ(probe.opens, c.opens) << c.name;
        const bool anAddress = std::string(c.address[3]) != "300";
        EXPECT_EQ(shared().Last_IP_Address, anAddress ? "127.0.0.2" : "10.0.0.1") << c.name;
        EXPECT_EQ(shared().Update_Option, 1) << c.name;
        EXPECT_TRUE(shared().Update_Read_Back) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "Ethernet_Update.xml")) << c.name;
        EXPECT_EQ(launcher.runs, 0) << c.name;
        EXPECT_TRUE(boot->isVisible()) << c.name;
        EXPECT_TRUE(ui().updateButton()->isEnabled()) << c.name;
        boot->hide();
        // The next showing offers the address last typed (when it is one) and the previous options.
        boot->show();
        const QStringList offered =
            anAddress ? QStringList{"127", "0", "0", "2"} : QStringList{"10", "0", "0", "1"};
        EXPECT_EQ(edits(), offered) << c.name;
        // The next showing restores option 1 from shared(), not the 2 chosen before the failed
        // click.
        EXPECT_EQ(ui().whatToLoad()->currentIndex(), 1) << c.name;
        boot->hide();
    }
}

TEST_F(BootWindow, MissingFirmwareFileIsNamedBeforeAnythingRuns) {
    const std::filesystem::path firmware = shared().Master_Dir / kFirmwareFileName;
    struct Case {
        int option;
        bool present;
        bool refused;
    };
    // Options 0 and 1 are refused without the firmware file; option 2 loads only the configuration
    // and goes ahead either way, as do 0 and 1 once the file is present.
    const Case cases[] = {
        {0, false, true}, {1, false, true}, {2, false, false}, {0, true, false}, {1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // remove_all takes the whole Master_Dir, so in the absent cases neither the file nor its
        // folder exists.
        std::filesystem::remove_all(shared().Master_Dir);
        if (c.present) {
            writeFile(firmware, "firmware");
        }
        probe.opens = 0;
        // Scripts the probe's replies so the echo check succeeds when it is reached; in refused
        // cases it must not be reached at all.
        probe.script({{5, 24}, {5, 24}});
        launcher.runs = 0;
        boxes->clear();
        boot->show();
        setAddress("127", "0", "0", "2");
        // Set after show, since showing without firmware moves the combo to 2 by itself.
        ui().whatToLoad()->setCurrentIndex(c.option);
        QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
        if (c.refused) {
            ASSERT_EQ(boxes->texts("error").size(), 1);
            const QString box = boxes->texts("error")[0];
            EXPECT_TRUE(box.contains(QString::fromStdString(firmware.string()))) << box.toStdString();
            // The refusal names the full firmware path and ends with string 5652.
            EXPECT_TRUE(box.endsWith(qtext(langText(5652)))) << box.toStdString();
            EXPECT_EQ(probe.opens, 0) << "no echo check";
            EXPECT_EQ(launcher.runs, 0);
            EXPECT_FALSE(std::filesystem::exists(dir / "Ethernet_Update.xml"));
        } else {
            EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join("|").toStdString();
            EXPECT_EQ(launcher.runs, 1);
        }
        boot->hide();
    }
}

TEST_F(BootWindow, RestoringFromMinimisedKeepsTheTypedAddress) {
    shared().Last_IP_Address = "10.0.0.1";
    boot->show();
    setAddress("127", "0", "0", "9");
    ui().whatToLoad()->setCurrentIndex(2);
    // What the window system sends when the minimised window comes back: a spontaneous show.
    QShowEvent restored;
    QApplication::sendEvent(boot.get(), &restored);
    EXPECT_EQ(edits(), (QStringList{"10", "0", "0", "1"}))
        << "a show that the program asks for starts afresh";
    setAddress("127", "0", "0", "9");
    ui().whatToLoad()->setCurrentIndex(2);
    // Minimising and restoring through the window system produce spontaneous show events, and
    // these must leave the typed address and option alone.
    boot->showMinimized();
    QApplication::processEvents();
    boot->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(edits(), (QStringList{"127", "0", "0", "9"}));
    EXPECT_EQ(ui().whatToLoad()->currentIndex(), 2);
}

TEST_F(BootWindow, SuccessfulCheckWritesTheJobAndStartsTheUpdater) {
    // Two scripted echo replies let the check pass without a network.
    probe.script({{5, 24}, {5, 24}});
    launcher.next = {LaunchOutcome::State::Finished, 0, false, ""};
    boot->show();
    setAddress("127", "0", "0", "2");
    ui().whatToLoad()->setCurrentIndex(2);
    ui().readBack()->setChecked(false);
    QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join("|").toStdString();

    // Only after a passed check are the address, option and read-back choice stored in shared().
    EXPECT_EQ(shared().Last_IP_Address, "127.0.0.2");
    EXPECT_EQ(shared().Update_Option, 2);
    EXPECT_FALSE(shared().Update_Read_Back);
    const auto job = readJobFile(dir / "Ethernet_Update.xml");
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->ipAddress, "127.0.0.2");
    // Option 2 writes two operations; the first is the project's bank1.bin, with read back off as
    // the box was unticked.
    ASSERT_EQ(job->operations.size(), 2U);
    EXPECT_EQ(job->operations[0].fileName, dir / "PROJECTS" / "Plant" / "bin" / "bank1.bin");
    EXPECT_FALSE(job->operations[0].readBack);

    ASSERT_EQ(launcher.runs, 1);
    // The updater is started by absolute path from the executable folder, with no arguments,
    // working in that folder and with a limit of 150000 ms, that is 150 seconds.
    EXPECT_EQ(launcher.last.program, updaterProgramPath(dir.path()));
    EXPECT_TRUE(launcher.last.program.is_absolute());
    EXPECT_TRUE(launcher.last.arguments.empty());
    EXPECT_EQ(launcher.last.workingDir, dir.path());
    EXPECT_EQ(launcher.last.limitMs, 150000);
    EXPECT_EQ(ui().result()->text(), qtext(updateText(kTextUpdateDone)));
    EXPECT_TRUE(boot->isVisible()); // the user closes the window
    // Success reads as such: the way out is "Close", and the outcome is in view, selectable.
    EXPECT_EQ(ui().cancelButton()->text(), qcaption(langText(5965)));
    EXPECT_TRUE(ui().result()->isVisibleTo(boot.get()));
    EXPECT_TRUE(ui().result()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // A failing updater: its own message, however long, reaches the label whole (wrapped, in a row
    // of its own across the window), and the button reads "Cancel" again.
    probe.script({{5, 24}, {5, 24}});
    // The reason is long so that the label has to wrap it over several lines.
    const std::string reason =
        "The device at 127.0.0.2 does not answer on the boot port 2008 after 3 attempts; "
        "check that it is switched on, that its address is right and that no firewall "
        "drops the packets";
    launcher.next = {LaunchOutcome::State::Finished, 2, false, reason};
    // The height before the failure is kept to show that the window grows to fit the wrapped
    // reason.
    const int heightBefore = boot->height();
    QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
    EXPECT_TRUE(ui().result()->text().contains(QString::fromStdString(reason)));
    EXPECT_TRUE(ui().result()->text().startsWith(qtext(updateText(kTextUpdateFailed))));
    EXPECT_EQ(ui().cancelButton()->text(), qcaption(langText(1619)));
    const QLabel* result = ui().result();
    // heightForWidth gives the height the wrapped text needs at the label's width; a smaller label
    // would cut lines off.
    EXPECT_GE(result->height(), result->heightForWidth(result->width())) << "no line is cut off";
    EXPECT_GT(boot->height(), heightBefore) << "the window grows to show the reason";
    EXPECT_LE(result->geometry().right(), ui().panel("P_Result")->width());

    // The next showing offers what was used.
    boot->hide();
    // On a new showing the edits come from Last_IP_Address and the result label starts empty.
    shared().Last_IP_Address = "127.0.0.2";
    boot->show();
    EXPECT_EQ(edits(), (QStringList{"127", "0", "0", "2"}));
    EXPECT_EQ(ui().whatToLoad()->currentIndex(), 2);
    EXPECT_FALSE(ui().readBack()->isChecked());
    EXPECT_TRUE(ui().result()->text().isEmpty());
}

TEST_F(BootWindow, RunningUpdaterRefusesASecondUpdate) {
    // With the updater still running, the click is refused before the echo check and the old job
    // file keeps its content.
    launcher.running = true;
    std::filesystem::create_directories(dir.path());
    writeFile(dir / "Ethernet_Update.xml", "old");
    boot->show();
    setAddress("127", "0", "0", "2");
    QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
    ASSERT_EQ(boxes->shown().size(), 1U);
    EXPECT_EQ(boxes->shown()[0].kind, "error");
    EXPECT_EQ(boxes->shown()[0].text, qtext(updateText(kTextUpdaterStillRunning)));
    EXPECT_EQ(probe.opens, 0);
    EXPECT_EQ(readFile(dir / "Ethernet_Update.xml"), "old");
}

TEST_F(BootWindow, ClosingTheWindowEndsTheCheck) {
    bool buttonEnabledDuringCheck = true;
    // Runs on each sleep of the check: it records whether the update button was ever enabled
    // during the check, and closes the window on the third sleep.
    clock.onSleep = [&](int sleeps) {
        buttonEnabledDuringCheck = buttonEnabledDuringCheck && ui().updateButton()->isEnabled();
        if (sleeps == 3) {
            boot->reject();
        }
    };
    boot->show();
    setAddress("127", "0", "0", "2");
    QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
    EXPECT_FALSE(buttonEnabledDuringCheck);
    EXPECT_FALSE(boot->isVisible());
    EXPECT_TRUE(boxes->shown().empty());
    // Fewer than ten sleeps shows that the check noticed the closed window and stopped rather than
    // running to its end.
    EXPECT_LT(clock.sleeps, 10);
    EXPECT_FALSE(std::filesystem::exists(dir / "Ethernet_Update.xml"));
    EXPECT_EQ(launcher.runs, 0);
}

TEST_F(BootWindow, JobFileThatCannotBeWrittenStopsTheUpdate) {
    probe.script({{5, 24}, {5, 24}});
    // Data_Dir points at a folder that does not exist, so the job file cannot be written and the
    // update stops with one error box and no launch.
    shared().Data_Dir = dir / "missing" / "folder";
    boot->show();
    setAddress("127", "0", "0", "2");
    QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
    ASSERT_EQ(boxes->shown().size(), 1U);
    EXPECT_EQ(boxes->shown()[0].kind, "error");
    EXPECT_EQ(launcher.runs, 0);
}

TEST_F(BootWindow, MissingUpdaterIsReported) {
    // The real launcher, with no updater beside the executable.
    auto window = std::make_unique<UpdateWindow>(nullptr, BootServices{&probe, nullptr, &clock});
    probe.script({{5, 24}, {5, 24}});
    window->show();
    const UpdateWindowDriver ui(window.get());
    ui.setAddress("127", "0", "0", "2");
    QTest::mouseClick(ui.updateButton(), Qt::LeftButton);
    ASSERT_EQ(boxes->shown().size(), 1U);
    EXPECT_EQ(boxes->shown()[0].kind, "error");
    EXPECT_TRUE(boxes->shown()[0].text.startsWith(qtext(updateText(kTextUpdaterCannotStart))));
    EXPECT_TRUE(
        boxes->shown()[0].text.contains(QString::fromStdString(updaterProgramPath(dir.path()).string())));
    EXPECT_TRUE(std::filesystem::exists(dir / "Ethernet_Update.xml")); // written before the start was tried
    EXPECT_FALSE(window->launcher().isRunning());
}

// Before anything is sent the window names the address, mask and gateway the configuration gives the
// device, and warns when that is not the address typed; loading only the firmware keeps the address.
TEST_F(BootWindow, NamesWhereTheConfigurationPutsTheDevice) {
    // Starts from the form's defaults and changes only the address and gateway octets, so the mask
    // stays 255.255.255.0.
    ParGenRecord record = parGenAsEdited(ParGenRecord());
    const std::array<const char*, 4> address{"192", "168", "10", "20"}, gateway{"192", "168", "10", "1"};
    for (int i = 0; i < 4; ++i) {
        record[ParGenField::EthernetIp1 + i] = address[static_cast<std::size_t>(i)];
        record[ParGenField::EthernetGat1 + i] = gateway[static_cast<std::size_t>(i)];
    }
    record[ParGenField::EthernetEnGat] = "1";
    saveAndCompile(record);
    shared().Update_Option = 2;
    boot->show();
    const QLabel* target = ui().target();
    const QString named = qtext("The configuration gives the device the address 192.168.10.20, mask "
                                "255.255.255.0, gateway 192.168.10.1.\n" +
                                langText(kTextTargetFromProject));
    // With the configured address typed, only the target line shows; the line about moving stays
    // hidden.
    setAddress("192", "168", "10", "20");
    EXPECT_EQ(target->text(), named);
    EXPECT_TRUE(target->isVisibleTo(boot.get()));
    EXPECT_GE(target->height(), target->heightForWidth(target->width())) << "no line is cut off";
    EXPECT_FALSE(ui().targetMoves()->isVisibleTo(boot.get()));

    // Another address typed: a second line says where the device will answer instead.
    setAddress("192", "168", "1", "50");
    EXPECT_EQ(target->text(), named);
    const QLabel* moves = ui().targetMoves();
    EXPECT_EQ(moves->text(), qtext("This is not the address typed above: after the update the device "
                                   "answers at 192.168.10.20."));
    EXPECT_TRUE(moves->isVisibleTo(boot.get()));
    EXPECT_GE(moves->height(), moves->heightForWidth(moves->width())) << "no line is cut off";
    // The move line sits below the target line, and both fit inside the P_Target panel.
    EXPECT_GE(moves->y(), target->geometry().bottom()) << "under the address line";
    EXPECT_LE(moves->geometry().bottom(), ui().panel("P_Target")->height());

    // The start button and the line follow the option chosen.
    struct Option {
        int index;
        int caption;
        bool loadsConfiguration;
    };
    // Index 1 loads only the firmware, so its target line starts with kTextTargetKept; 0 and 2
    // load the configuration and each option has its own button caption.
    for (const Option& o : {Option{0, 6064, true}, Option{1, 1620, false}, Option{2, 6066, true}}) {
        ui().whatToLoad()->setCurrentIndex(o.index);
        EXPECT_EQ(ui().updateButton()->text(), qcaption(langText(o.caption))) << o.index;
        EXPECT_EQ(target->text().startsWith(qtext(langText(kTextTargetKept))), !o.loadsConfiguration)
            << o.index;
    }
}

// Without the firmware file only the configuration can be loaded: the window opens on it, and the
// start button says so.
TEST_F(BootWindow, WithoutTheFirmwareFileItOpensOnConfiguration) {
    // Master_Dir is removed on each pass, so the firmware file written in one pass cannot reach
    // the other.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present);
        std::filesystem::remove_all(shared().Master_Dir);
        if (present) {
            writeFile(shared().Master_Dir / kFirmwareFileName, "firmware");
        }
        shared().Update_Option = 0;
        boot->show();
        // Without the firmware file the stored option 0 is overridden to 2, and the caption
        // follows.
        EXPECT_EQ(ui().whatToLoad()->currentIndex(), present ? 0 : 2);
        EXPECT_EQ(ui().updateButton()->text(), qcaption(langText(present ? 6064 : 6066)));
        boot->hide();
    }
}

// A project whose communication parameters were never saved loads the built-in defaults: the
// window asks first, with No as the default answer, and No sends nothing.
TEST_F(BootWindow, NeverSavedParametersAreAskedAboutBeforeAnythingIsSent) {
    // ParGen.xml is removed before compiling, so the project loads the built-in defaults and the
    // target line ends with kTextTargetDefaults.
    saveAndCompile(std::nullopt);
    shared().Update_Option = 2;
    boot->show();
    EXPECT_TRUE(ui().target()->text().endsWith(qtext(langText(kTextTargetDefaults))));
    setAddress("127", "0", "0", "2");
    // The scripted answer is No: the question is shown once and nothing is probed or launched.
    boxes->answers = {false};
    QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
    ASSERT_EQ(boxes->shown().size(), 1U);
    EXPECT_EQ(boxes->shown()[0].kind, "ask");
    EXPECT_TRUE(boxes->shown()[0].defaultNo);
    EXPECT_TRUE(boxes->shown()[0].text.contains("address 192.168.2.205, mask 255.255.255.0, no gateway"))
        << boxes->shown()[0].text.toStdString();
    EXPECT_EQ(probe.opens, 0) << "no echo check";
    EXPECT_EQ(launcher.runs, 0);

    // Yes goes on; the firmware alone loads no configuration and is not asked about.
    probe.script({{5, 24}, {5, 24}});
    // Yes lets the same update go ahead to one launch.
    boxes->answers = {true};
    QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
    EXPECT_EQ(launcher.runs, 1);
    boxes->clear();
    probe.script({{5, 24}, {5, 24}});
    // Option 1 loads only the firmware, so no question is asked and the launch count reaches 2.
    ui().whatToLoad()->setCurrentIndex(1);
    QTest::mouseClick(ui().updateButton(), Qt::LeftButton);
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join("|").toStdString();
    EXPECT_EQ(launcher.runs, 2);
}
