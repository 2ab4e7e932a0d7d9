#pragma once
// One instance per user and desktop session: an flock(2) on a lock file in
// the user's runtime folder. The session is the X server, or in a Wayland
// session the compositor's socket, whatever DISPLAY its Xwayland gives. The
// kernel drops the lock when the holder ends, however it ends, so a crashed
// instance never blocks the next start.

#include "platform/KPlatform.h"

#include <QProcessEnvironment>

namespace kplatform {

class LinuxSingleInstance : public ISingleInstance {
public:
    // aLockFolder: where the lock file goes; empty picks $XDG_RUNTIME_DIR,
    // else the shared temporary folder (the file name then holds the uid).
    // aDisplay: the session's X display; empty takes the session of the
    // environment (SessionKey).
    explicit LinuxSingleInstance(const QString &aLockFolder = {}, const QString &aDisplay = {});
    ~LinuxSingleInstance() override;
    LinuxSingleInstance(const LinuxSingleInstance &) = delete;
    LinuxSingleInstance &operator=(const LinuxSingleInstance &) = delete;

    // Held until this object is destroyed or the process ends.
    bool TryAcquire(const QString &aName) override;

    // The lock file TryAcquire uses for aName.
    QString LockFilePath(const QString &aName) const;

    // The X server a DISPLAY text names, one spelling per server: the screen
    // is dropped and every way of naming this machine ("", "unix",
    // "localhost", a loopback address, the host name) becomes ":<number>", so
    // ":0", ":0.1", "localhost:0" and "unix:0" give ":0". Another host keeps
    // its name ("far:10"); text that is no X display (a Wayland socket name)
    // is kept as it is.
    static QString DisplayKey(const QString &aDisplay);

    // The session an environment belongs to, as a file-name part. A Wayland
    // session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland") is its
    // compositor's socket: WAYLAND_DISPLAY ("wayland-0" when unset) in
    // XDG_RUNTIME_DIR, or the path WAYLAND_DISPLAY gives; DISPLAY then names
    // Xwayland, which a launcher started without it would not see. Otherwise
    // the X server DISPLAY names (DisplayKey); "nodisplay" without either.
    static QString SessionKey(const QProcessEnvironment &aEnvironment);

private:
    QString FLockFolder;
    QString FDisplay;
    int FFd = -1;
};

} // namespace kplatform
