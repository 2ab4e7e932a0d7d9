#pragma once
// Watches the session bus for a StatusNotifierWatcher with a host, the
// panel that shows tray icons on Wayland desktops (see
// Kovra.Launcher.TrayHost for why the launcher must know when one appears).

#include <QObject>
#include <QString>

class QDBusServiceWatcher;

class TKTrayHostWatch : public QObject {
    Q_OBJECT
public:
    explicit TKTrayHostWatch(QObject *aParent = nullptr);

    // A watcher owns its name and reports a registered host.
    bool Present() const { return FPresent; }

signals:
    // A watcher with a host appeared (or a new one took the name over: a
    // panel restarted), or the last one went away.
    void Changed(bool aPresent);

private slots:
    void HostRegistered();

private:
    void Check(bool aOwnerChanged);

    QDBusServiceWatcher *FWatcher = nullptr;
    bool FPresent = false;
};
