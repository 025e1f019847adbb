// The configurator: the main window runs the start sequence with the executable's folder as the
// program's folder and creates every other window; closing it saves the settings and ends the run.
#include "app/UFabricoreFirmWare.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    fabricor::TFFabricoreFirmWare window(QCoreApplication::applicationDirPath().toStdString());
    window.show();
    return QApplication::exec();
}
