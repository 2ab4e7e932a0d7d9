/*
 * Turns end signals into ordinary event-loop calls. The signal handler writes one byte to a socket
 * pair, a notifier on the other end wakes the loop, and SignalArrived drains the socket and runs
 * FOnEnd. Quit events reach the same callback through an event filter on the application object.
 * The sockets and previous handlers are globals because a signal handler receives no object.
 */
#include "shell/Kovra.Launcher.EndRequests.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int cEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may only write to a descriptor; the notifier reads the
// byte in the event loop.
int gSignalSocket[2] = {-1, -1};
struct sigaction gPrevious[sizeof(cEndSignals) / sizeof(cEndSignals[0])];

void OnEndSignal(int)
{
    // write may change errno under the code the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    (void)!::write(gSignalSocket[1], &byte, 1);
    errno = saved;
}

} // namespace

TKEndRequests::TKEndRequests(std::function<void()> aOnEnd, QObject *aParent)
    : QObject(aParent), FOnEnd(std::move(aOnEnd))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0)
        return;
    // A burst of signals must never block the handler on a full socket.
    ::fcntl(gSignalSocket[1], F_SETFL, ::fcntl(gSignalSocket[1], F_GETFL) | O_NONBLOCK);
    FNotifier = new QSocketNotifier(gSignalSocket[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { SignalArrived(); });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(cEndSignals); ++i)
        ::sigaction(cEndSignals[i], &action, &gPrevious[i]);
}

TKEndRequests::~TKEndRequests()
{
    // Without a notifier the constructor stopped before installing any handler, so there is
    // nothing to restore.
    if (!FNotifier)
        return;
    // Handlers go back first; otherwise a late signal could write to a closed or reused
    // descriptor.
    for (size_t i = 0; i < std::size(cEndSignals); ++i)
        ::sigaction(cEndSignals[i], &gPrevious[i], nullptr);
    delete FNotifier;
    FNotifier = nullptr;
    for (int &fd : gSignalSocket) {
        ::close(fd);
        fd = -1;
    }
}

void TKEndRequests::SignalArrived()
{
    char bytes[16];
    // Several signals in a row are one request.
    while (::recv(gSignalSocket[0], bytes, sizeof(bytes), MSG_DONTWAIT) > 0) {
    }
    if (FOnEnd)
        FOnEnd();
}

bool TKEndRequests::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aEvent->type() == QEvent::Quit && aWatched == QCoreApplication::instance()) {
        aEvent->accept();
        if (FOnEnd)
            FOnEnd();
        // Returning true keeps the event from Qt's own quit handling.
        return true;
    }
    return QObject::eventFilter(aWatched, aEvent);
}
