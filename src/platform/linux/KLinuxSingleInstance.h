#pragma once
// One instance per user and display: an flock(2) on a lock file in the
// user's runtime folder. The kernel drops the lock when the holder ends,
// however it ends, so a crashed instance never blocks the next start.

#include "platform/KPlatform.h"

namespace kplatform {

class LinuxSingleInstance : public ISingleInstance {
public:
    // aLockFolder: where the lock file goes; empty picks $XDG_RUNTIME_DIR,
    // else the shared temporary folder (the file name then holds the uid).
    // aDisplay: the session's display; empty takes $DISPLAY (or
    // $WAYLAND_DISPLAY).
    explicit LinuxSingleInstance(const QString &aLockFolder = {}, const QString &aDisplay = {});
    ~LinuxSingleInstance() override;
    LinuxSingleInstance(const LinuxSingleInstance &) = delete;
    LinuxSingleInstance &operator=(const LinuxSingleInstance &) = delete;

    // Held until this object is destroyed or the process ends.
    bool TryAcquire(const QString &aName) override;

    // The lock file TryAcquire uses for aName.
    QString LockFilePath(const QString &aName) const;

private:
    QString FLockFolder;
    QString FDisplay;
    int FFd = -1;
};

} // namespace kplatform
