// A StatusNotifierWatcher with a host, as a panel that shows tray icons
// owns it, for the end-to-end tests: it takes "org.kde.StatusNotifierWatcher"
// on the session bus, says a host is registered, and prints
// "registered <service> <path>" for every item that registers (its object
// path: the one given, or "/StatusNotifierItem" when only a bus name was).
// Ends when standard input closes.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

class TKWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
public:
    bool HostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList Items() const { return FItems; }

public slots:
    void RegisterStatusNotifierItem(const QString &aServiceOrPath)
    {
        // An item names its bus name, or only its object path (then the
        // sender is the bus name).
        QString service = aServiceOrPath;
        QString path = QStringLiteral("/StatusNotifierItem");
        if (aServiceOrPath.startsWith(QLatin1Char('/'))) {
            service = message().service();
            path = aServiceOrPath;
        }
        FItems << service + path;
        std::printf("registered %s %s\n", qPrintable(service), qPrintable(path));
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(service + path);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &aItem);
    void StatusNotifierItemUnregistered(const QString &aItem);
    void StatusNotifierHostRegistered();

private:
    QStringList FItems;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    TKWatcher watcher;
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::printf("failed: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

#include "kovra_sni_watcher.moc"
