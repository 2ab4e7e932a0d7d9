// The partial files a killed transfer left beside its target, and the free
// space of the target's folder.

#include "Kovra.Launcher.Transfer.TempTarget.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// ".<target>.<8 hex digits>.part", the temporary name of one transfer.
bool IsPartialName(const QString &aEntry, const QString &aTarget)
{
    const int digits = 8;
    const QString suffix = QStringLiteral(".part");
    if (aEntry.size() != aTarget.size() + 2 + digits + suffix.size() || !aEntry.startsWith(QLatin1Char('.')) ||
        !aEntry.endsWith(suffix) || QStringView(aEntry).mid(1, aTarget.size()) != aTarget ||
        aEntry.at(aTarget.size() + 1) != QLatin1Char('.'))
        return false;
    for (QChar c : QStringView(aEntry).mid(aTarget.size() + 2, digits))
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}
} // namespace

namespace ktransfer {

// Partial files of the same target that no running transfer holds (each
// transfer keeps a lock on its own until it ends): a killed run leaves them
// behind, and every retry would add one more. Only plain files of this user
// go, and only the very file that was looked at.
void RemoveLeftovers(const QString &aFolder, const QString &aTarget)
{
    const int folder = ::open(QFile::encodeName(aFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    const QStringList entries = QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (!IsPartialName(entry, aTarget))
            continue;
        const QByteArray name = QFile::encodeName(entry);
        const int file = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(file, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(file, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(folder, name.constData(), 0);
        ::close(file);
    }
    ::close(folder);
}

// Bytes the user may still write in a folder; -1 when unknown.
qint64 FreeSpace(const QString &aFolder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(aFolder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

} // namespace ktransfer
