#include "KLinuxSingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kplatform {

namespace {

// ":0", "localhost:10.0" and "wayland-0" become safe file-name parts.
QString DisplayPart(const QString &aDisplay)
{
    QString display = aDisplay;
    if (display.isEmpty())
        display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    if (display.isEmpty())
        display = QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
    if (display.isEmpty())
        return QStringLiteral("nodisplay");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return display.replace(unsafe, QStringLiteral("_"));
}

} // namespace

LinuxSingleInstance::LinuxSingleInstance(const QString &aLockFolder, const QString &aDisplay)
    : FLockFolder(aLockFolder), FDisplay(DisplayPart(aDisplay))
{
}

LinuxSingleInstance::~LinuxSingleInstance()
{
    if (FFd >= 0)
        ::close(FFd);
}

QString LinuxSingleInstance::LockFilePath(const QString &aName) const
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = aName;
    name.replace(unsafe, QStringLiteral("_"));
    if (!FLockFolder.isEmpty())
        return QDir(FLockFolder).filePath(QStringLiteral("%1-%2.lock").arg(name, FDisplay));
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("%1-%2.lock").arg(name, FDisplay));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2-%3.lock").arg(name).arg(::getuid()).arg(FDisplay));
}

bool LinuxSingleInstance::TryAcquire(const QString &aName)
{
    if (FFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(LockFilePath(aName));
    // O_NOFOLLOW: in the shared temporary folder another user could plant a
    // link in our place.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // no lock can be made here: better one start too many than none
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    FFd = fd;
    return true;
}

} // namespace kplatform
