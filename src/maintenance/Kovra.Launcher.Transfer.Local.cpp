// One item copied from a local file or a "file://" address: in the kernel
// where the file systems allow it, packet by packet otherwise.

#include "Kovra.Launcher.Transfer.Internal.h"
#include "Kovra.Launcher.Transfer.TempTarget.h"

#include "infrastructure/Kovra.Utils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace ktransfer;

namespace {
// An in-kernel copy starts with steps of this much and doubles them while a
// step takes less than cQuickStep, up to the largest; a slower step halves
// it again. Pause and cancel are looked at every few milliseconds whatever
// the file system's speed (a share on a slow network as a local disk), with
// few system calls where copying is fast.
constexpr size_t cKernelCopyStep = 16 * cPacketSize;
constexpr size_t cKernelCopyStepMost = 64 * 1024 * 1024;
constexpr auto cQuickStep = std::chrono::milliseconds(4);

bool WriteAll(int aFile, const char *aData, ssize_t aSize)
{
    while (aSize > 0) {
        const ssize_t written = ::write(aFile, aData, size_t(aSize));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        aData += written;
        aSize -= written;
    }
    return true;
}

QString SystemError() { return QString::fromLocal8Bit(strerror(errno)); }
} // namespace

namespace ktransfer {

eTTransferResult LocalTransfer(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl,
                               QString &aReason)
{
    const QString path = KLocalPath(aUrl);
    QFile source(path);
    if (path.isEmpty() || QFileInfo(path).isDir() || !source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        aReason = QStringLiteral("Cannot open \"%1\". %2")
                      .arg(path, source.error() != QFileDevice::NoError ? source.errorString()
                                                                        : QStringLiteral("Not a file"));
        return eTTransferResult::etrCannotOpen;
    }
    const int in = source.handle();
    struct stat from {};
    if (::fstat(in, &from) != 0) {
        aReason = QStringLiteral("Cannot open \"%1\". %2").arg(path, SystemError());
        return eTTransferResult::etrCannotOpen;
    }
    TTempTarget target(aFileName);
    QString error;
    if (!target.Open(&error, S_ISREG(from.st_mode) ? qint64(from.st_size) : -1))
        throw EKDownloadError(error);
    QByteArray buffer(cPacketSize, Qt::Uninitialized);
    const int out = target.Handle();
    bool inKernel = true; // copy_file_range where the file systems allow it
    size_t step = cKernelCopyStep;
    qint64 total = 0;
    for (;;) {
        if (!WaitWhilePaused(aControl))
            return eTTransferResult::etrCancelled;
        ssize_t copied = -1;
        if (inKernel) {
            const TClock::time_point started = TClock::now();
            copied = ::copy_file_range(in, nullptr, out, nullptr, step, 0);
            if (copied == ssize_t(step)) {
                const auto took = TClock::now() - started;
                if (took < cQuickStep)
                    step = std::min(step * 2, cKernelCopyStepMost);
                else if (took > 4 * cQuickStep)
                    step = std::max(step / 2, size_t(cPacketSize));
            }
            if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                               errno == EBADF || errno == EPERM)) {
                inKernel = false; // both offsets are the descriptors' own, so plain copying carries on
            } else if (copied < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
                throw EKDownloadError(target.WriteError(QString::fromLocal8Bit(strerror(errno))));
            } else if (copied < 0) {
                aReason = QStringLiteral("Cannot read \"%1\". %2").arg(path, SystemError());
                return eTTransferResult::etrFailed;
            }
        }
        if (!inKernel) {
            copied = ::read(in, buffer.data(), cPacketSize);
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied < 0) {
                aReason = QStringLiteral("Cannot read \"%1\". %2").arg(path, SystemError());
                return eTTransferResult::etrFailed;
            }
            if (!WriteAll(out, buffer.constData(), copied))
                throw EKDownloadError(target.WriteError(QString::fromLocal8Bit(strerror(errno))));
        }
        if (copied == 0)
            break;
        total += copied;
        if (aControl.Packets)
            aControl.Packets(int((total + cPacketSize - 1) / cPacketSize));
    }
    // A copied program must stay a program: the source's permission bits,
    // never set-id or sticky, no more than the user's umask allows. A file
    // system without Unix modes refuses, and the copy is good as it is.
    ::fchmod(out, (from.st_mode & 0777) & ~KCurrentUmask());
    target.Commit();
    return eTTransferResult::etrComplete;
}

} // namespace ktransfer
