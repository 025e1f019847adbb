// The about box, offscreen.
#include "app/ui/AboutBox.h"
#include "common/SharedState.h"
#include "lang/StringTable.h"
#include "support/MainWindowStartQt.h"

#include <QLineEdit>
#include <utility>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace fabricor {
namespace {

// Finds a label of the box by its object name; every check below goes by the object names the box
// gives its widgets.
QLabel* label(const AboutBox& about, const char* name) {
    return test::child<QLabel>(about, name);
}
QLineEdit* dataFolder(const AboutBox& about) {
    return test::child<QLineEdit>(about, "E_Data_Folder");
}

TEST(About, ShowsTheProgramsIdentityAndTheEmbeddedLogo) {
    resetShared();
    AboutBox about;
    QStringList opened;
    // The opener is replaced by one that collects the links, so each click lands in `opened` and
    // the two links can be compared.
    about.setUrlOpener([&](const QString& url) { opened << url; });
    about.show();

    // Size and geometry are checked as exact numbers, so any change to the layout of the box must
    // be matched here.
    EXPECT_EQ(about.size(), QSize(425, 190));
    EXPECT_EQ(about.windowTitle(), "About...");
    EXPECT_EQ(label(about, "Label1")->text(), "Software Fabricor ");
    EXPECT_TRUE(label(about, "Label1")->font().bold());
    EXPECT_EQ(label(about, "Label2")->text(), "KNX / LoRaWAN Gateway - Converter");
    EXPECT_EQ(label(about, "Label9")->text(), "CFZ4R09");
    EXPECT_EQ(label(about, "Label10")->text(), "1.001");
    EXPECT_EQ(label(about, "Label12")->text(), "DCZ4R09");
    // The logo is read back from the label itself; a null pixmap means the picture resource was
    // not found at run time.
    const QPixmap logo = label(about, "Image2")->pixmap();
    ASSERT_FALSE(logo.isNull()) << "the logo resource is part of the program";
    EXPECT_EQ(logo.size(), QSize(81, 81));
    EXPECT_EQ(label(about, "Image2")->geometry(), QRect(32, 24, 81, 81));

    // Logo and web address open the maker's home page with the program code.
    QTest::mouseClick(label(about, "Image2"), Qt::LeftButton);
    // Label4 holds the web address; both clicks must give the same home page link, which also
    // carries the program code.
    QTest::mouseClick(label(about, "Label4"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].endsWith("/HOME/default.asp?frompg=CFZ4R09")) << opened[0].toStdString();
    EXPECT_EQ(opened[0], opened[1]);

    // LbButton1 must close the box with the Accepted result, not merely hide it.
    QTest::mouseClick(about.findChild<QPushButton*>("LbButton1"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(About, ShowsTheSameVersionAsTheCommandLine) {
    // Clears the shared state first, so that values left over by an earlier test cannot reach this
    // box.
    resetShared();
    QProcess cli;
    // Runs the command-line program from the build tree; FABRICOR_BINARY_DIR is a string literal
    // joined to the path when the code is compiled.
    cli.start(QStringLiteral(FABRICOR_BINARY_DIR "/bin/fabricor-cli"), {QStringLiteral("--version")});
    // Waits at most 30 seconds; if the program fails to start or hangs, the test stops and reports
    // the process's error text.
    ASSERT_TRUE(cli.waitForFinished(30000)) << cli.errorString().toStdString();
    const QString printed = QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
    AboutBox about;
    about.show();
    // The command line prints its name, a blank and the version, so the box, the command line and
    // kSwVersion must all agree.
    EXPECT_EQ(printed, "fabricor-cli " + label(about, "Label10")->text());
    EXPECT_EQ(label(about, "Label10")->text().toStdString(), kSwVersion);
    about.hide();
}

TEST(About, EachShowingTakesTheCurrentValues) {
    resetShared();
    AboutBox about;
    // The version is changed after construction but before showing, so the box must read the
    // shared state each time it is shown.
    shared().SW_Version = "1.002";
    about.show();
    EXPECT_EQ(label(about, "Label10")->text(), "1.002");
    about.hide();
    // Resets again so the changed version does not leak into later tests.
    resetShared();
}

// The box says where the data are: the user's data folder of an installed copy, the program's own
// folder of a portable one, in a read-only field that can be selected and copied.
TEST(About, ShowsWhereTheDataAreSelectable) {
    resetShared();
    // The built-in strings are loaded so that langText gives the captions the box is expected to
    // show.
    Load_Default_Strings();
    const struct {
        const char* exeDir;
        const char* dataDir;
        // String-table number of the caption: 5962 for the first case, where program and data
        // share one folder, and 5961 for the second.
        int caption;
        const char* shown;
    } cases[] = {
        {"/opt/fabricor", "/opt/fabricor", 5962, "/opt/fabricor"},
        {"/usr/bin", "/home/user/.local/share/fabricor", 5961, "/home/user/.local/share/fabricor"},
    };
    // One box is shown once per case, so each showing must redo both the caption and the path.
    AboutBox about;
    for (const auto& c : cases) {
        shared().Exe_Dir = c.exeDir;
        shared().Data_Dir = c.dataDir;
        about.show();
        EXPECT_EQ(label(about, "L_Data_Folder")->text().toStdString(), langText(c.caption));
        EXPECT_EQ(dataFolder(about)->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(dataFolder(about)->isReadOnly());
        // Selecting all and reading the selection back shows that the read-only field still lets
        // the text be selected.
        dataFolder(about)->selectAll();
        EXPECT_EQ(dataFolder(about)->selectedText(), QString::fromLatin1(c.shown));
        // The field must end inside the width of the box, even for the longer path of the second
        // case.
        EXPECT_LE(dataFolder(about)->geometry().right(), about.width());
        // Each caption label must end left of its value label, so that captions and values never
        // overlap.
        for (const auto& [caption, value] : {std::pair{label(about, "Label6"), label(about, "Label9")},
                                             std::pair{label(about, "Label3"), label(about, "Label10")},
                                             std::pair{label(about, "Label8"), label(about, "Label12")}}) {
            EXPECT_LT(caption->geometry().right(), value->x()) << caption->text().toStdString();
        }
        about.hide();
    }
    // Restores the default shared state for the tests that follow.
    resetShared();
}

} // namespace
} // namespace fabricor
