#pragma once
// The main window as the tests start it: on a temporary program folder, as at a program start (the
// shared state and the texts afresh), with the web pages and the version service faked; and the
// language switch the window tests share.
#include "app/VersionCheck.h"
#include "app/ui/MainWindow.h"
#include "support/NamedChild.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace fabricor::test {

// Services that reach nothing outside: no browser, a version service that never answers.
MainWindowServices quietServices();

// A main window on `exeDir` as at a program start, shown.
std::unique_ptr<MainWindow> startMainWindow(const std::filesystem::path& exeDir,
                                            MainWindowServices services = quietServices());

// Switches every window to `languageFile` (empty: the built-in English), Qt's own texts included,
// as the options dialog does after its question.
void switchLanguage(MainWindow& window, const std::filesystem::path& languageFile);

// Copies the shipped Italian into `exeDir`'s LANGUAGE folder; gives its path.
std::filesystem::path installShippedItalian(const std::filesystem::path& exeDir);

// A configuration folder PROJECTS/<name> with the small compiler fixture's documents, made the
// active configuration of the settings file of `exeDir`; gives its folder.
std::filesystem::path installActiveProject(const std::filesystem::path& exeDir,
                                           const std::string& name = "Plant A");

// The main-window tests' fixture: a temporary program folder, the dialog service scripted, the
// shared state and the texts reset around every test.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A main window on `dir`, as at a program start.
    std::unique_ptr<MainWindow> start() { return startMainWindow(dir.path()); }

    TempDir dir;
    ScopedDialogs boxes;
};

} // namespace fabricor::test
