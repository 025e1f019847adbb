// An installed copy's first start: the program sits in a package's layout, its user folders and
// settings go into the user's data folder, and the shipped Italian is found in the package.
#include "app/ui/MainWindow.h"
#include "common/SharedState.h"
#include "lang/StringTable.h"
#include "support/MainWindowStartQt.h"
#include "support/OptionsDialogDriver.h"
#include "support/ScriptedDialogsQt.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"

#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace fabricor;
using fabricor::test::child;
using fabricor::test::ScopedDialogs;
using fabricor::test::TempDir;
namespace fs = std::filesystem;

namespace {

class InstalledStart : public ::testing::Test {
protected:
    TempDir root;
    ScopedDialogs boxes;
    fs::path bin = root / "usr" / "bin";
    fs::path shippedLanguage = root / "usr" / "share" / "fabricor" / "LANGUAGE";
    fs::path data = root / "home" / "user" / ".local" / "share" / "fabricor";

    void SetUp() override {
        fs::create_directories(bin);
        fs::create_directories(shippedLanguage);
        fs::copy_file(test::shippedLanguageFile("Italiano.lng"), shippedLanguage / "Italiano.lng");
    }
    void TearDown() override {
        resetShared();
        Load_Default_Strings();
    }

    std::unique_ptr<MainWindow> start(WritableProbe writable = {}) {
        MainWindowServices services = test::quietServices();
        services.writableFolder = std::move(writable);
        services.userDataDir = data;
        return test::startMainWindow(bin, std::move(services));
    }
};

} // namespace

TEST_F(InstalledStart, FirstStartCreatesTheUserFoldersAndFindsTheShippedItalian) {
    ASSERT_FALSE(fs::exists(data));
    {
        auto window = start();
        const SharedState& state = shared();
        EXPECT_EQ(state.Exe_Dir, bin);
        EXPECT_EQ(state.Data_Dir, data);
        for (const char* folder : {"PROJECTS", "MASTER", "LANGUAGE"}) {
            EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
            EXPECT_FALSE(fs::exists(bin / folder)) << folder << " beside the installed program";
        }
        EXPECT_EQ(state.Projects_Dir, data / "PROJECTS");
        EXPECT_EQ(child<QPushButton>(window.get(), "Btn_New")->text(), "New Configuration");

        // The options offer the shipped language though the user's folder is empty.
        QDialog* options = window->windows().softOptions.dialog;
        options->show();
        EXPECT_EQ(test::OptionsDialogDriver(options).languagesShown(), (QStringList{"English", "Italiano"}));
        options->hide();

        shared().Language_Sel = "Italiano";
        ASSERT_TRUE(window->Save_Setting());
    }
    EXPECT_TRUE(fs::is_regular_file(data / "Fabricor.xml"));
    EXPECT_FALSE(fs::exists(bin / "Fabricor.xml"));
    EXPECT_TRUE(boxes->texts("error").isEmpty()) << boxes->texts().join(" | ").toStdString();

    // The next start reads the settings from the user's data folder and speaks Italian.
    auto again = start();
    EXPECT_EQ(shared().Language_Sel, "Italiano");
    EXPECT_EQ(child<QPushButton>(again.get(), "Btn_New")->text(), "Nuova configurazione");
}

TEST_F(InstalledStart, ReadOnlyPortableCopyUsesTheUserFolderAndItsOwnLanguageFiles) {
    // A copy outside any package, in a folder the user cannot write (the probe says so).
    const fs::path exe = root / "readonly-copy";
    fs::create_directories(exe / "LANGUAGE");
    fs::copy_file(test::shippedLanguageFile("Italiano.lng"), exe / "LANGUAGE" / "Italiano.lng");
    bin = exe;
    auto window = start([](const fs::path&) { return false; });
    EXPECT_EQ(shared().Data_Dir, data);
    EXPECT_TRUE(fs::is_directory(data / "PROJECTS"));
    EXPECT_EQ(findLanguageFile(languageFolders(shared()), "Italiano"), exe / "LANGUAGE" / "Italiano.lng");
}

TEST_F(InstalledStart, WritableFolderStaysPortable) {
    const fs::path exe = root / "portable";
    fs::create_directories(exe);
    bin = exe;
    auto window = start();
    EXPECT_EQ(shared().Data_Dir, exe);
    EXPECT_TRUE(fs::is_directory(exe / "PROJECTS"));
    EXPECT_FALSE(fs::exists(data));
}
