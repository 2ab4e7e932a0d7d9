// The program's entry: one main window, the tray and the message loop.

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "shell/UnitMDIMain.h"

#include "shell/Kovra.Launcher.EndRequests.h"
#include "shell/Kovra.Launcher.StartCommand.h"
#include "platform/KApplicationIcon.h"
#include "platform/KInstanceHandover.h"
#include "platform/KPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

// How long a start with a request waits for a launcher that holds the lock
// but has not opened its door yet (it is starting too).
constexpr int cHandoverPatienceMs = 15000;

QStringList ArgumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // The help needs no display; other options wait for the toolkit to take
    // its own ("-platform", "-style") out of the list.
    if (const TKStartCommand early = KParseStartCommand(ArgumentsOf(argc, argv));
        early.Outcome == TKStartCommand::TOutcome::Help) {
        std::fputs(qPrintable(early.Text), stdout);
        return 0;
    }
    TKLauncherApplication app(argc, argv);
    const TKStartCommand command = KParseStartCommand(QCoreApplication::arguments());
    if (command.Outcome != TKStartCommand::TOutcome::Run) {
        std::fputs(qPrintable(command.Text), command.Outcome == TKStartCommand::TOutcome::Help ? stdout : stderr);
        return command.ExitCode;
    }
    if (command.Request != TKStartRequest::None) {
        // Handed to the launcher of this session, this start ends; with none
        // running it becomes the launcher, and never says that one runs.
        const auto &platform = kplatform::Platform();
        QString error;
        const auto request = command.Request == TKStartRequest::Find ? kplatform::InstanceRequest::ShowFind
                                                                     : kplatform::InstanceRequest::ShowMenu;
        if (platform.instanceBus) {
            switch (kplatform::HandOverRequest(*platform.instanceBus, platform.singleInstance.get(),
                                               QString::fromLatin1(cKovraLauncher), request, cHandoverPatienceMs,
                                               &error)) {
            case kplatform::HandoverResult::Delivered:
                return 0;
            case kplatform::HandoverResult::NoAnswer: {
                // Run from a key bound in the desktop, nobody reads the
                // terminal: the user is told in a box too.
                const QString text = QStringLiteral("The running launcher did not answer: %1").arg(error);
                std::fprintf(stderr, "%s\n", qPrintable(text));
                QMessageBox::warning(nullptr, QStringLiteral("Launcher"), text);
                return 1;
            }
            case kplatform::HandoverResult::StartHere:
                break;
            }
        }
    }
    QApplication::setApplicationName(QStringLiteral("Launcher"));
    // Every window carries the launcher's icon; the desktop entry's name lets
    // a Wayland compositor and the taskbar find the same icon and name.
    QApplication::setWindowIcon(KApplicationIcon());
    QGuiApplication::setDesktopFileName(KApplicationId());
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
    QTimer::singleShot(0, form, [form, request = command.Request] {
        if (!form->ApplicationEventsActivate()) {
            QCoreApplication::exit(0); // another instance runs
            return;
        }
        form->ServeStartRequests();
        form->RunStartRequest(request);
    });
    const int result = QApplication::exec();
    delete form; // FormDestroy: workers stopped, hot key released, stores saved
    return result;
}
