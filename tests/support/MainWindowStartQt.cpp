/*
 * Starts and prepares the main window for tests. quietServices gives a no-op link opener and a
 * fake version getter. startMainWindow resets the shared state and strings before it builds and
 * shows the window. switchLanguage reloads the strings and tells the window to change language.
 * The install helpers copy a language file and a project into a given executable folder.
 */
#include "support/MainWindowStartQt.h"

#include "common/SharedState.h"
#include "gui/QtTranslationQt.h"
#include "lang/StringTable.h"
#include "options/gui/FakeHttpGetter.h"
#include "support/ShippedFiles.h"

#include <QUrl>

namespace fabricor::test {

namespace fs = std::filesystem;

MainWindowServices quietServices() {
    MainWindowServices services;
    services.openUrl = [](const QUrl&) {};
    services.versionGetter = std::make_unique<FakeHttpGetter>();
    return services;
}

std::unique_ptr<MainWindow> startMainWindow(const fs::path& exeDir, MainWindowServices services) {
    resetShared();
    Load_Default_Strings();
    auto window = std::make_unique<MainWindow>(exeDir, std::move(services));
    window->show();
    return window;
}

void switchLanguage(MainWindow& window, const fs::path& languageFile) {
    // Defaults load before any language file, so an empty path falls back to the defaults alone.
    // Qt follows the file's stem, so "Italiano.lng" gives "Italiano" and an empty path gives
    // "English".
    Load_Default_Strings();
    if (!languageFile.empty()) {
        Load_Language_File(languageFile);
    }
    followLanguageInQt(languageFile.empty() ? "English" : languageFile.stem().string());
    window.Change_Language();
}

fs::path installShippedItalian(const fs::path& exeDir) {
    fs::create_directories(exeDir / "LANGUAGE");
    const fs::path file = exeDir / "LANGUAGE" / "Italiano.lng";
    fs::copy_file(shippedLanguageFile("Italiano.lng"), file, fs::copy_options::overwrite_existing);
    return file;
}

fs::path installActiveProject(const fs::path& exeDir, const std::string& name) {
    const fs::path project = exeDir / "PROJECTS" / name;
    fs::create_directories(project);
    // The project gets the three documents of the small compiler fixture; overwriting lets a test
    // install over files already there.
    for (const char* document : {"ParGen.xml", "KNX_SetAccess.xml", "LoRaWAN_Gateway.xml"}) {
        fs::copy_file(fs::path(FABRICOR_FIXTURES_DIR) / "compiler" / "small" / document, project / document,
                      fs::copy_options::overwrite_existing);
    }
    // Fabricor.xml names `name` as the last project in its lastproj entry.
    writeFile(exeDir / "Fabricor.xml",
              "<Conf_Settings><lastproj><projectname>" + name + "</projectname></lastproj></Conf_Settings>");
    return project;
}

// Each test starts with reset shared state and default strings; TearDown does the same, so no test
// leaves its state to the next.
void MainWindowTest::SetUp() {
    resetShared();
    Load_Default_Strings();
}

void MainWindowTest::TearDown() {
    resetShared();
    Load_Default_Strings();
}

} // namespace fabricor::test
