// The program's entry: one main window, the tray and the message loop.

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "shell/UnitMDIMain.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalSocket[2] = {-1, -1};

void OnTerminateSignal(int)
{
    const char byte = 1;
    (void)!::write(gSignalSocket[1], &byte, 1);
}

// The desktop ends a session (and `kill` ends a process) with SIGTERM. It is
// turned into a normal end of the message loop, so the main window is
// destroyed as on Exit and the groups the user edited are saved; only
// "Config.ini" stays as it was, as for any end other than Exit.
void EndLoopOnTerminateSignals(QCoreApplication &aApp)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalSocket[0], QSocketNotifier::Read, &aApp);
    QObject::connect(notifier, &QSocketNotifier::activated, &aApp, [] {
        char byte = 0;
        (void)!::read(gSignalSocket[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    TKLauncherApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Launcher"));
    QApplication::setApplicationDisplayName(QStringLiteral("Launcher"));
    // Closing the window hides it; the program ends through Exit only.
    QApplication::setQuitOnLastWindowClosed(false);
    EndLoopOnTerminateSignals(app);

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
