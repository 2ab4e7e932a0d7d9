#include "shell/Kovra.Launcher.UI.TrayHostWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

const char *const cWatcherService = "org.kde.StatusNotifierWatcher";
const char *const cWatcherPath = "/StatusNotifierWatcher";
// A panel answers at once; a hung one must not hold the launcher up.
constexpr int cCallTimeoutMs = 2000;

// Qt's own test before it registers an icon: a watcher without a host
// (a panel still starting) would show nothing.
bool HostRegisteredOn(const QDBusConnection &aBus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(cWatcherService),
                                                       QString::fromLatin1(cWatcherPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QString::fromLatin1(cWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = aBus.call(call, QDBus::Block, cCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

} // namespace

TKTrayHostWatch::TKTrayHostWatch(QObject *aParent)
    : QObject(aParent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return; // no session bus: no panel can reach the launcher either
    FWatcher = new QDBusServiceWatcher(QString::fromLatin1(cWatcherService), bus,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &aNewOwner) { Check(!aNewOwner.isEmpty()); });
    // A watcher whose host registers after the watcher itself came up.
    bus.connect(QString::fromLatin1(cWatcherService), QString::fromLatin1(cWatcherPath),
                QString::fromLatin1(cWatcherService), QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(HostRegistered()));
    Check(false);
}

void TKTrayHostWatch::HostRegistered() { Check(false); }

void TKTrayHostWatch::Check(bool aOwnerChanged)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const bool registered = bus.isConnected() && bus.interface() &&
                            bus.interface()->isServiceRegistered(QString::fromLatin1(cWatcherService)).value();
    const bool present = registered && HostRegisteredOn(bus);
    if (present == FPresent && !(present && aOwnerChanged))
        return;
    FPresent = present;
    emit Changed(present);
}
