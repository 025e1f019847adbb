// The configurator: the main window runs the start sequence with the executable's folder as the
// program's folder (its data beside it, or in the user's data folder when installed) and creates
// every other window; closing it saves the settings and ends the run.
#include "app/ui/MainWindow.h"
#include "app/ui/StartupProbeQt.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The user's data folder of an installed copy is named after the application: "fabricor".
    QCoreApplication::setApplicationName(QStringLiteral("fabricor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FABRICOR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.fabricor.Fabricor"));
    // From UTF-16, so a folder name with accents survives on Windows too.
    fabricor::MainWindow window(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()));
    fabricor::probeFirstPaint(window);
    window.show();
    // The icon is decoded once the loop runs: it needs the image plug-ins, which the window does not.
    QTimer::singleShot(0, &app, [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/logo.png"))); });
    return QApplication::exec();
}
