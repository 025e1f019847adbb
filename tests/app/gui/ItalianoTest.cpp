// Switching to the shipped Italian through the options dialog: every window speaks Italian at
// once, and the choice outlives a restart only when the dialog is closed with OK.
#include "app/ui/MainWindow.h"
#include "app/ui/NewProjectDialog.h"
#include "app/ui/OpenProjectDialog.h"
#include "app/ui/OptionsDialog.h"
#include "common/SharedState.h"
#include "gui/CollapsiblePanelGroup.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "options/gui/FakeHttpGetter.h"
#include "pargen/ui/CommunicationWindow.h"
#include "support/ScriptedDialogsQt.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"
#include "update/ui/UpdateWindow.h"

#include <QApplication>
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
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs `trigger`; the modal dialog it opens is handed to `inside`, then rejected if still open.
void whileModal(const std::function<void()>& trigger, const std::function<void(QDialog*)>& inside) {
    bool seen = false;
    auto look = std::make_unique<QObject>();
    QTimer::singleShot(0, look.get(), [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            seen = true;
            inside(dialog);
            if (dialog->isVisible()) {
                dialog->reject();
            }
        }
    });
    trigger();
    look.reset();
    EXPECT_TRUE(seen) << "no dialog opened";
}

// One known text of every window, in English and in Italian.
struct Shown {
    const char* window;
    std::function<QString(MainWindow&)> text;
    QString english;
    QString italian;
};

template <typename T> T* dialogOf(const AppWindow& window) {
    return static_cast<T*>(window.dialog);
}

const std::vector<Shown>& shownTexts() {
    static const std::vector<Shown> cases = {
        {"main", [](MainWindow& w) { return w.Btn_New->text(); }, "New Configuration",
         "Nuova configurazione"},
        {"main, framed fragment", [](MainWindow& w) { return w.L_Name_Conf->text(); },
         "None Configuration Opened ", "Nessuna configurazione aperta "},
        {"new", [](MainWindow& w) { return w.windows().newProject->nameLabel->text(); },
         "Name of the new Configuration", "Nome della nuova configurazione"},
        {"open", [](MainWindow& w) { return w.windows().openConf->listLabel->text(); },
         "List of Avaliable Configurations", "Elenco delle configurazioni disponibili"},
        {"options",
         [](MainWindow& w) {
             return dialogOf<OptionsDialog>(w.windows().softOptions)->PC_Options->tabText(0);
         },
         "Language", "Lingua"},
        {"update", [](MainWindow& w) { return dialogOf<UpdateWindow>(w.windows().boot)->Btn_Update->text(); },
         "Execute Update Firmware", "Esegui l'aggiornamento"},
        {"parameters", [](MainWindow& w) { return w.windows().parGen.dialog->windowTitle(); },
         "Set Communication", "Imposta comunicazione"},
        {"parameters, panel header",
         [](MainWindow& w) {
             return dialogOf<CommunicationWindow>(w.windows().parGen)->CP_Ethernet_Connection->headerText();
         },
         "1. Ethernet Connection", "1. Connessione Ethernet"},
        {"KNX",
         [](MainWindow& w) {
             return dialogOf<KnxRulesWindow>(w.windows().knxAccess)
                 ->findChild<QPushButton*>(QStringLiteral("Btn_DelRow"))
                 ->text();
         },
         "Delete Row", "Elimina riga"},
        {"LoRaWAN",
         [](MainWindow& w) {
             return dialogOf<LoRaWANDevicesWindow>(w.windows().loRaWanGateway)->L_Devices_Title->text();
         },
         "LoRaWAN Gateway Devices List", "Elenco dispositivi del gateway LoRaWAN"},
    };
    return cases;
}

class Italiano : public ::testing::Test {
protected:
    TempDir dir;
    ScopedDialogs boxes;

    void SetUp() override {
        resetShared();
        Load_Default_Strings();
        fs::create_directories(dir / "LANGUAGE");
        fs::copy_file(test::shippedLanguageFile("Italiano.lng"), dir / "LANGUAGE" / "Italiano.lng");
    }
    void TearDown() override {
        resetShared();
        Load_Default_Strings();
    }

    // A main window on the temporary folder, as at a program start: nothing kept from before.
    std::unique_ptr<MainWindow> start() {
        resetShared();
        Load_Default_Strings();
        MainWindowServices services;
        services.openUrl = [](const QUrl&) {};
        services.versionGetter = std::make_unique<test::FakeHttpGetter>();
        auto window = std::make_unique<MainWindow>(dir.path(), std::move(services));
        window->show();
        return window;
    }

    // Opens the options, clicks a language slot (English first, then Italiano), answers the
    // question with yes and leaves with OK or Cancel.
    void pick(MainWindow& w, int slot, bool ok) {
        auto* options = dialogOf<OptionsDialog>(w.windows().softOptions);
        whileModal(
            [&] { QTest::mouseClick(w.Btn_Opz, Qt::LeftButton); },
            [&](QDialog*) {
                ASSERT_EQ(options->SL_Languages, (std::vector<std::string>{"English.lng", "Italiano.lng"}));
                ASSERT_EQ(options->L_L[0]->text(), "English");
                ASSERT_EQ(options->L_L[1]->text(), "Italiano");
                QTest::mouseClick(options->L_L[slot], Qt::LeftButton);
                QTest::mouseClick(ok ? options->Btn_OK : options->Btn_Cancel, Qt::LeftButton);
            });
        EXPECT_TRUE(boxes->texts("error").isEmpty()) << boxes->texts().join(" | ").toStdString();
    }
    void pickItaliano(MainWindow& w, bool ok) {
        pick(w, 1, ok);
        EXPECT_EQ(boxes->texts("ask"),
                  QStringList{"Do you want to change the Language from English to Italiano?"});
    }

    static void expectLanguage(MainWindow& w, bool italian) {
        for (const Shown& c : shownTexts()) {
            SCOPED_TRACE(c.window);
            EXPECT_EQ(c.text(w), italian ? c.italian : c.english);
        }
    }

    std::string savedLanguage() const {
        const std::string settings = readFile(dir / "Fabricor.xml");
        const std::string open = "<language>";
        const auto from = settings.find(open);
        const auto to = settings.find("</language>");
        if (from == std::string::npos || to == std::string::npos || to < from) {
            return "(no language in: " + settings + ")";
        }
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

    boxes->clear();
    pick(*italian, 0, true);
    EXPECT_EQ(boxes->texts("ask").size(), 1);
    expectLanguage(*italian, false);
    EXPECT_EQ(shared().Language_Sel, "English");
    EXPECT_EQ(savedLanguage(), "English");
    EXPECT_FALSE(fs::exists(dir / "LANGUAGE" / "English.lng")) << "English needs no file";

    italian.reset();
    auto again = start();
    EXPECT_EQ(shared().Language_Sel, "English");
    expectLanguage(*again, false);
}

TEST_F(Italiano, CancelSwitchesAtOnceButTheNextStartIsEnglish) {
    auto w = start();
    pickItaliano(*w, false);
    expectLanguage(*w, true);
    EXPECT_EQ(shared().Language_Sel, "English") << "Cancel keeps the saved language";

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
    const auto yesNo = [] {
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')) + "/" +
               box.button(QMessageBox::No)->text().remove(QLatin1Char('&'));
    };
    EXPECT_EQ(yesNo(), "Yes/No");

    whileModal([&] { QTest::mouseClick(w->Btn_Opz, Qt::LeftButton); },
               [&](QDialog* dialog) {
                   auto* options = static_cast<OptionsDialog*>(dialog);
                   QTest::mouseClick(options->L_L[1], Qt::LeftButton);
                   QTest::mouseClick(options->Btn_OK, Qt::LeftButton);
               });
    EXPECT_EQ(w->createdWindows().knxAccess.dialog, nullptr) << "not opened yet";
    EXPECT_EQ(w->windowTitle(), "Quillon - Configuratore CFZ4R09 Gateway KNX / LoRaWAN ");
    EXPECT_EQ(w->L_SW_Desc->text(), "Gateway KNX / LoRaWAN - Convertitore");
    EXPECT_EQ(yesNo(), QString::fromUtf8("S\u00EC/No"));
    expectLanguage(*w, true); // creates the other windows, now in Italian

    // Back to English: Qt's buttons follow.
    pick(*w, 0, true);
    EXPECT_EQ(yesNo(), "Yes/No");
}

// The program looks for its languages beside the executable: the build puts the file there.
TEST(ItalianoShipped, TheBuildCopiesTheFileBesideTheExecutable) {
    const fs::path copied = fs::path(FABRICOR_BINARY_DIR) / "bin" / "LANGUAGE" / "Italiano.lng";
    ASSERT_TRUE(fs::is_regular_file(copied)) << copied;
    EXPECT_TRUE(readFile(copied) == readFile(test::shippedLanguageFile("Italiano.lng")))
        << "the copy differs from resources/LANGUAGE/Italiano.lng";
}

} // namespace
