// The configurator: for now an empty main window with the program's caption.
#include "common/SharedState.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromStdString(fabricor::shared().Main_Caption));
    window.resize(694, 440);
    window.show();
    return QApplication::exec();
}
