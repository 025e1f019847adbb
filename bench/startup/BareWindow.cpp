// The yardstick of bench/startup.sh: a bare Qt Widgets window with a few buttons, reporting its
// first paint the same way the configurator does.
#include "app/ui/StartupProbeQt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A bare Qt Widgets window")));
    auto* buttons = new QHBoxLayout;
    for (const char* text : {"Open", "Save", "Options", "Quit"}) {
        buttons->addWidget(new QPushButton(QString::fromLatin1(text)));
    }
    layout->addLayout(buttons);
    fabricor::probeFirstPaint(window);
    window.show();
    return QApplication::exec();
}
