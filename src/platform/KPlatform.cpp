/*
 * Assembles the Linux services and hands them out through Platform, which builds them on its first
 * call. Hot keys are made on demand instead: CreateHotKey looks at the session, the X connection
 * and the portal, and ChooseHotKeyWay turns these into the class to create. The opener and
 * elevation commands are separate shared state behind one mutex.
 */
#include "KPlatform.h"

#include "KHotKeyChoice.h"
#include "KPlatformDummy.h"
#include "KSessionKind.h"
#include "linux/KFreedesktopIconProvider.h"
#include "linux/KInstanceBus.h"
#include "linux/KLinuxProcessStarter.h"
#include "linux/KLinuxSingleInstance.h"
#include "linux/KPortalHotKey.h"
#include "linux/KPortalShortcuts.h"
#include "linux/KQtWindowAttention.h"
#include "linux/KX11HotKey.h"

#include <QGuiApplication>
#include <QMutex>

namespace kplatform {

namespace {

// The X connection when the application runs on X11; null elsewhere.
xcb_connection_t *X11Connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    // The interface is null when Qt runs on another platform plugin, such as Wayland.
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Asked once: the answer does not change while the session lasts, and the
// portal may first have to be started.
bool PortalOffersShortcuts()
{
    static const bool offered = PortalShortcuts::Offered(QDBusConnection::sessionBus(), 5000);
    return offered;
}

std::unique_ptr<IHotKey> CreateHotKey(QObject *aParent)
{
    const SessionKind session = KCurrentSessionKind();
    xcb_connection_t *connection = X11Connection();
    // Only a Wayland session asks the bus: an X11 start stays as fast as it was.
    const bool portal = KIsWaylandSession(session) && PortalOffersShortcuts();
    // ChooseHotKeyWay answers X11Grab only when told there is a connection, so X11HotKey is not
    // given a null one.
    switch (ChooseHotKeyWay(session, connection != nullptr, portal)) {
    case HotKeyWay::X11Grab:
        return std::make_unique<X11HotKey>(connection, aParent);
    case HotKeyWay::Portal:
        return std::make_unique<PortalHotKey>(PortalShortcuts::Shared(), aParent);
    case HotKeyWay::DesktopBinding:
        break;
    }
    // Callers get an object here too, and need no null check.
    return std::make_unique<UnavailableHotKey>(aParent);
}

Services LinuxServices()
{
    Services services;
    services.processStarter = std::make_shared<LinuxProcessStarter>();
    services.singleInstance = std::make_shared<LinuxSingleInstance>();
    services.iconProvider = std::make_shared<FreedesktopIconProvider>();
    services.windowAttention = std::make_shared<QtWindowAttention>();
    services.createHotKey = &CreateHotKey;
    services.instanceBus = std::make_shared<InstanceBus>();
    return services;
}

QMutex gCommandsLock;
QString gOpenerCommand;
QString gElevationCommand;

} // namespace

Services &Platform()
{
    // Returned by reference, so a service replaced by one caller is what later callers get.
    static Services services = LinuxServices();
    return services;
}

void SetOpenerCommand(const QString &aCommand)
{
    QMutexLocker lock(&gCommandsLock);
    // Trimming makes a text of blanks empty, which OpenerCommand reads as the default.
    gOpenerCommand = aCommand.trimmed();
}

QString OpenerCommand()
{
    QMutexLocker lock(&gCommandsLock);
    return gOpenerCommand.isEmpty() ? QStringLiteral("xdg-open") : gOpenerCommand;
}

void SetElevationCommand(const QString &aCommand)
{
    QMutexLocker lock(&gCommandsLock);
    gElevationCommand = aCommand.trimmed();
}

QString ElevationCommand()
{
    // The lock is held while the string is copied, so a setter on another thread cannot change it
    // midway.
    QMutexLocker lock(&gCommandsLock);
    return gElevationCommand.isEmpty() ? QStringLiteral("pkexec") : gElevationCommand;
}

} // namespace kplatform
