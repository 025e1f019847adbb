// Switching to the shipped Italian through the options dialog: every window speaks Italian at
// once, and the choice outlives a restart only when the dialog is closed with OK.
#include "app/ui/NewProjectDialog.h"
#include "app/ui/OpenProjectDialog.h"
#include "common/SharedState.h"
#include "gui/CollapsiblePanelGroup.h"
#include "lang/StringTable.h"
#include "support/MainWindowStartQt.h"
#include "support/ShippedFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace fabricor;
using fabricor::test::child;
using fabricor::test::readFile;
namespace fs = std::filesystem;

namespace {

// Runs `trigger`; the modal dialog it opens is handed to `inside`, then rejected if still open.
void whileModal(const std::function<void()>& trigger, const std::function<void(QDialog*)>& inside) {
    // Set by the timer callback only when it finds a modal dialog; it is checked once trigger has
    // returned.
    bool seen = false;
    // Context object for the timer. Resetting it after trigger returns drops a callback that never
    // ran, so that callback cannot fire in a later event loop with references to seen and to the
    // two functions.
    auto look = std::make_unique<QObject>();
    // A zero-delay timer fires only when an event loop runs. Here that is the modal loop that
    // trigger starts, so the callback looks at the dialog trigger opened.
    QTimer::singleShot(0, look.get(), [&] {
        // activeModalWidget may be null or a widget that is not a QDialog. qobject_cast then gives
        // null, the callback does nothing and seen stays false.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            seen = true;
            inside(dialog);
            // An ASSERT failing inside returns only from that lambda. Rejecting the dialog it left
            // open ends the modal loop, so trigger returns instead of blocking the test.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        }
    });
    trigger();
    look.reset();
    // Fails when no modal dialog was active at the moment the timer fired.
    EXPECT_TRUE(seen) << "no dialog opened";
}

// One known text of every window, in English and in Italian.
struct Shown {
    // Name passed to SCOPED_TRACE, so a failure shows which entry differs.
    const char* window;
    // Reads the text from the live window. Reaching a window through windows() builds it if
    // needed, which is why expectLanguage also creates windows not opened yet.
    std::function<QString(MainWindow&)> text;
    QString english;
    QString italian;
};

// Returns a button's caption when the named child is a QAbstractButton; otherwise it looks the
// child up again as a QLabel and returns the label text.
QString textOf(const QObject* window, const char* name) {
    const QObject* control = child<QObject>(window, name);
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    return child<QLabel>(window, name)->text();
}

// Built once, on the first call, and shared by every test in this file.
const std::vector<Shown>& shownTexts() {
    static const std::vector<Shown> cases = {
        {"main", [](MainWindow& w) { return textOf(&w, "Btn_New"); }, "New Configuration",
         "Nuova configurazione"},
        {"main, framed fragment", [](MainWindow& w) { return textOf(&w, "L_Name_Conf"); },
         "None Configuration Opened ", "Nessuna configurazione aperta "},
        {"new", [](MainWindow& w) { return textOf(w.windows().newProject, "L_Name"); },
         "Name of the new Configuration", "Nome della nuova configurazione"},
        {"open", [](MainWindow& w) { return textOf(w.windows().openConf, "L_List"); },
         "List of Avaliable Configurations", "Elenco delle configurazioni disponibili"},
        {"options",
         [](MainWindow& w) {
             // A tab caption belongs to neither a button nor a label, so textOf cannot read it;
             // the first tab's title is read from the tab widget.
             return child<QTabWidget>(w.windows().softOptions.dialog, "PC_Options")->tabText(0);
         },
         "Language", "Lingua"},
        {"update", [](MainWindow& w) { return textOf(w.windows().boot.dialog, "Btn_Update"); },
         "Update Firmware and Configuration", "Aggiorna firmware e configurazione"},
        {"parameters", [](MainWindow& w) { return w.windows().parGen.dialog->windowTitle(); },
         "Set Communication", "Imposta comunicazione"},
        {"parameters, panel header",
         [](MainWindow& w) {
             // The panel header is read through headerText(), because the panel is not a button or
             // a label either.
             return child<CollapsiblePanel>(w.windows().parGen.dialog, "CP_Ethernet_Connection")
                 ->headerText();
         },
         "1. Ethernet Connection", "1. Connessione Ethernet"},
        {"KNX", [](MainWindow& w) { return textOf(w.windows().knxAccess.dialog, "Btn_DelRow"); },
         "Delete Row", "Elimina riga"},
        {"LoRaWAN",
         [](MainWindow& w) { return textOf(w.windows().loRaWanGateway.dialog, "L_Devices_Title"); },
         "LoRaWAN Gateway Devices List", "Elenco dispositivi del gateway LoRaWAN"},
    };
    return cases;
}

// Relies on dir, boxes, start() and shared() from test::MainWindowTest.
class Italiano : public test::MainWindowTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, so the temporary folder exists before the Italian file is put
        // into it.
        MainWindowTest::SetUp();
        // Done before any start(), so the options dialog offers Italiano in its second slot.
        test::installShippedItalian(dir.path());
    }

    // Opens the options, clicks a language slot (English first, then Italiano), answers the
    // question with yes and leaves with OK or Cancel.
    void pick(MainWindow& w, int slot, bool ok) {
        // Btn_Opz opens the options dialog modally; the second lambda runs while that dialog is
        // up.
        whileModal([&] { QTest::mouseClick(child<QPushButton>(w, "Btn_Opz"), Qt::LeftButton); },
                   [&](QDialog* options) {
                       ASSERT_EQ(textOf(options, "L_L1"), "English");
                       ASSERT_EQ(textOf(options, "L_L2"), "Italiano");
                       // isVisibleTo(options) judges the third slot relative to the dialog itself,
                       // so the check holds whether or not the dialog is on screen; only two
                       // languages may be offered.
                       ASSERT_FALSE(child<QLabel>(options, "L_L3")->isVisibleTo(options)) << "two languages";
                       // Slot 0 clicks the English label; any other value clicks Italiano.
                       QTest::mouseClick(child<QLabel>(options, slot == 0 ? "L_L1" : "L_L2"), Qt::LeftButton);
                       QTest::mouseClick(child<QPushButton>(options, ok ? "Btn_OK" : "Btn_Cancel"),
                                         Qt::LeftButton);
                   });
        // Any error box shown during the switch fails the test; every recorded box text is joined
        // into the message.
        EXPECT_TRUE(boxes->texts("error").isEmpty()) << boxes->texts().join(" | ").toStdString();
    }
    void pickItaliano(MainWindow& w, bool ok) {
        pick(w, 1, ok);
        // boxes keeps every question since it was last cleared, so this expects the Italian switch
        // to be the only question asked so far.
        EXPECT_EQ(boxes->texts("ask"),
                  QStringList{"Do you want to change the Language from English to Italiano?"});
    }

    static void expectLanguage(MainWindow& w, bool italian) {
        for (const Shown& c : shownTexts()) {
            SCOPED_TRACE(c.window);
            // Each entry must show exactly its Italian or its English text, with no mixing between
            // windows.
            EXPECT_EQ(c.text(w), italian ? c.italian : c.english);
        }
    }

    // Returns the text between the first <language> and the first </language> of the saved file.
    // When a tag is missing or the two are out of order, it returns a message holding the whole
    // file, so the failing comparison shows what was saved.
    std::string savedLanguage() const {
        const std::string settings = readFile(dir / "Fabricor.xml");
        const std::string open = "<language>";
        const auto from = settings.find(open);
        const auto to = settings.find("</language>");
        if (from == std::string::npos || to == std::string::npos || to < from) {
            return "(no language in: " + settings + ")";
        }
        // Example: for "<language>Italiano</language>", from + 10 skips the opening tag and the
        // length to - from - 10 is 8, giving "Italiano".
        return settings.substr(from + open.size(), to - from - open.size());
    }
};

TEST_F(Italiano, OkSwitchesEveryWindowAndTheChoiceSurvivesARestart) {
    auto w = start();
    expectLanguage(*w, false);

    pickItaliano(*w, true);
    expectLanguage(*w, true);
    EXPECT_EQ(shared().Language_Sel, "Italiano");
    EXPECT_EQ(savedLanguage(), "Italiano") << "the settings are saved after OK";

    // The first window must be gone before the second start, so the second one reads the saved
    // settings afresh.
    w.reset();
    auto again = start();
    EXPECT_EQ(shared().Language_Sel, "Italiano");
    expectLanguage(*again, true);
}

TEST_F(Italiano, EnglishCanBeChosenBackWithoutAFileAndSurvivesARestart) {
    auto w = start();
    pickItaliano(*w, true);
    w.reset();
    auto italian = start();
    expectLanguage(*italian, true);

    // Clears earlier questions so the count below covers only the switch back to English.
    boxes->clear();
    pick(*italian, 0, true);
    EXPECT_EQ(boxes->texts("ask").size(), 1);
    expectLanguage(*italian, false);
    EXPECT_EQ(shared().Language_Sel, "English");
    EXPECT_EQ(savedLanguage(), "English");
    // The switch back to English works with only Italiano.lng present in the folder.
    EXPECT_FALSE(fs::exists(dir / "LANGUAGE" / "English.lng")) << "English needs no file";

    italian.reset();
    auto again = start();
    EXPECT_EQ(shared().Language_Sel, "English");
    expectLanguage(*again, false);
}

TEST_F(Italiano, CancelSwitchesAtOnceButTheNextStartIsEnglish) {
    auto w = start();
    // The texts change as soon as the language label is clicked, before Cancel; only the stored
    // choice stays English.
    pickItaliano(*w, false);
    expectLanguage(*w, true);
    EXPECT_EQ(shared().Language_Sel, "English") << "Cancel keeps the saved language";

    // The close writes the settings with the still-selected English, so the next start is English.
    w->close(); // closing saves the settings
    EXPECT_EQ(savedLanguage(), "English");
    w.reset();
    auto again = start();
    expectLanguage(*again, false);
}

// Windows are created when first opened: one created after the switch starts in Italian, as do
// the main window's title and Qt's own buttons of every question.
TEST_F(Italiano, WindowsOpenedAfterTheSwitchAndQtsButtonsAreItalian) {
    auto w = start();
    EXPECT_EQ(w->windowTitle(), "Quillon - Configurator CFZ4R09 KNX / LoRaWAN Gateway ");
    // Each call builds a new QMessageBox, so its button texts follow whichever Qt translation is
    // in place at that moment. The '&' mnemonic markers are removed before comparing.
    const auto yesNo = [] {
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')) + "/" +
               box.button(QMessageBox::No)->text().remove(QLatin1Char('&'));
    };
    EXPECT_EQ(yesNo(), "Yes/No");
    // Qt's own file dialog (its widgets, as where no desktop dialog is used): its texts follow too.
    const auto fileDialog = [] {
        QFileDialog dialog;
        // The non-native dialog is forced so that Qt's own child widgets exist and can be found.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        // A part that cannot be found becomes "?", so a missing widget gives a failed comparison
        // rather than a null dereference.
        return (buttons != nullptr
                    ? buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'))
                    : QStringLiteral("?")) +
               "/" + (lookIn != nullptr ? lookIn->text().remove(QLatin1Char('&')) : QStringLiteral("?"));
    };
    EXPECT_EQ(fileDialog(), "Cancel/Look in:");

    pick(*w, 1, true);
    // The KNX window has not been built yet, so it can only take Italian when it is first created.
    EXPECT_EQ(w->createdWindows().knxAccess.dialog, nullptr) << "not opened yet";
    EXPECT_EQ(w->windowTitle(), "Quillon - Configuratore CFZ4R09 Gateway KNX / LoRaWAN ");
    EXPECT_EQ(textOf(w.get(), "L_SW_Desc"), "Gateway KNX / LoRaWAN - Convertitore");
    EXPECT_EQ(yesNo(), QString::fromUtf8("S\u00EC/No"));
    EXPECT_EQ(fileDialog(), "Annulla/Cerca in:");
    // Creates the windows not opened so far; each must come up already in Italian.
    expectLanguage(*w, true); // creates the other windows, now in Italian

    // Back to English: Qt's buttons follow.
    pick(*w, 0, true);
    // Switching back to English brings Qt's own button and file dialog texts back to English too.
    EXPECT_EQ(yesNo(), "Yes/No");
    EXPECT_EQ(fileDialog(), "Cancel/Look in:");
}

// The program looks for its languages beside the executable: the build puts the file there.
TEST(ItalianoShipped, TheBuildCopiesTheFileBesideTheExecutable) {
    // The copy is looked for in the LANGUAGE folder under bin of the build directory given by
    // FABRICOR_BINARY_DIR.
    const fs::path copied = fs::path(FABRICOR_BINARY_DIR) / "bin" / "LANGUAGE" / "Italiano.lng";
    // ASSERT stops here when the copy is missing, so no comparison is made against an absent file.
    ASSERT_TRUE(fs::is_regular_file(copied)) << copied;
    // The build copy must equal the shipped file byte for byte.
    EXPECT_TRUE(readFile(copied) == readFile(test::shippedLanguageFile("Italiano.lng")))
        << "the copy differs from resources/LANGUAGE/Italiano.lng";
}

} // namespace
