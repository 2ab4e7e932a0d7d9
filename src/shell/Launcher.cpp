// The program's entry: one main window, the tray and the message loop.

#include "shell/UnitMDIMain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Launcher"));
    QApplication::setApplicationDisplayName(QStringLiteral("Launcher"));
    // Closing the window hides it; the program ends through Exit only.
    QApplication::setQuitOnLastWindowClosed(false);

    auto *form = new TFormMDIMain;
    // The first activation runs once the message loop is up, so a second
    // instance can show its message and end through the loop.
    QTimer::singleShot(0, form, [form] {
        if (!form->ApplicationEventsActivate())
            QCoreApplication::exit(0); // another instance runs
    });
    const int result = QApplication::exec();
    delete form; // FormDestroy: workers stopped, hot key released, stores saved
    return result;
}
