/*
 * Judges by a file's first bytes whether it is a program, and can give it the execute bit. The
 * check for a runnable program and the permission change both rely on that content test, after a
 * stat() that follows links.
 */
#include "infrastructure/KProgramFile.h"

#include "infrastructure/Kovra.Utils.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &aPath) { return QFile::encodeName(aPath); }

} // namespace

bool KHasProgramContent(const QString &aPath)
{
    // O_NONBLOCK: a FIFO under a program's name must not hang the launcher.
    const int fd = ::open(Native(aPath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    char head[4] = {};
    ssize_t got = 0;
    // For a folder, device or FIFO nothing is read, so got stays 0 and both tests below fail.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do
            got = ::read(fd, head, sizeof head);
        while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0)
        return true;
    return got >= 2 && head[0] == '#' && head[1] == '!';
}

bool KIsProgramFile(const QString &aPath)
{
    struct stat st {};
    const QByteArray path = Native(aPath);
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0
        && KHasProgramContent(aPath);
}

bool KMakeProgramExecutable(const QString &aPath, QString *aError)
{
    const QByteArray path = Native(aPath);
    auto fail = [aError](int aErrno) {
        if (aError)
            *aError = QString::fromLocal8Bit(std::strerror(aErrno));
        return false;
    };
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode) || !KHasProgramContent(aPath))
        return fail(ENOEXEC);
    if (::access(path.constData(), X_OK) == 0)
        return true;
    // Execute where reading is allowed, never where the umask forbids it.
    const mode_t readable = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    // Each read bit moves two places down onto its execute bit, less the umask: 0644 becomes 0755
    // under umask 022, but 0744 under 077.
    const mode_t wanted = st.st_mode | ((readable >> 2) & ~static_cast<mode_t>(KCurrentUmask()));
    if ((wanted & S_IXUSR) == 0)
        return fail(EACCES);
    if (::chmod(path.constData(), wanted & 07777 & ~(S_ISUID | S_ISGID)) != 0)
        return fail(errno);
    // chmod() can succeed without making the file executable, for instance on a noexec mount, so
    // the system is asked again.
    return ::access(path.constData(), X_OK) == 0 || fail(errno);
}
