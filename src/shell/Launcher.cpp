// The program's entry: one main window, the tray and the message loop.

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "shell/UnitMDIMain.h"

#include "shell/Kovra.Launcher.EndRequests.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    TKLauncherApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Launcher"));
    // No display name: on X11 Qt would append it to every window caption
    // ("Quarnel [Launcher] — Launcher"); captions are shown as they are set.
    // Closing the window hides it; the program ends through Exit or an end
    // request.
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop ends a session with SIGTERM (or the session manager's quit
    // request): the program ends as on Exit, whatever window is open, with
    // the automatic backup, "Config.ini" and the stores saved.
    TKEndRequests endRequests([] {
        if (FormMDIMain)
            FormMDIMain->EndSession();
        else
            QCoreApplication::exit(0);
    });

    auto *form = new TFormMDIMain;
    // An error shown while the launcher sits in the tray brings the window
    // up for the dialog's time; "Terminate" ends as any other end request.
    KSetErrorMainForm(form);
    KSetErrorTerminateHandler([form] { form->EndProgram(); });
    // exit, not quit: quit asks every window to close, and the main window
    // refuses (its close box only hides it).
    QObject::connect(form, &TFormMDIMain::EndRequested, &app, [] { QCoreApplication::exit(0); });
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
