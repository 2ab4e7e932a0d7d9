#include "Kovra.Launcher.Transfer.h"

#include "infrastructure/BackgroundWorker.h"
#include "infrastructure/Kovra.Utils.h"
#include "maintenance/KCurlLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

EKAssertionFailed::EKAssertionFailed(const QString &aText, const char *aUnit, int aLine)
    : std::logic_error(QStringLiteral("%1 (%2, line %3)").arg(aText, QString::fromLatin1(aUnit)).arg(aLine).toStdString())
{
}

// --- progress arithmetic ---

int KPacketCount(qint64 aFileSize)
{
    if (aFileSize <= 0)
        return 0;
    qint64 count = aFileSize / cPacketSize;
    const qint64 rest = aFileSize % cPacketSize;
    if (2 * rest > cPacketSize || (2 * rest == cPacketSize && (count % 2) != 0))
        ++count;
    return count > INT_MAX ? INT_MAX : int(count);
}

int KPercentDone(qint64 aPackets, int aMaximum)
{
    if (aMaximum <= 0 || aPackets <= 0)
        return 0;
    const qint64 percent = aPackets * 100 / aMaximum;
    return percent > 100 ? 100 : int(percent);
}

QString KPercentLine(qint64 aPackets, int aMaximum, const QLocale &aLocale)
{
    const qint64 packets = aPackets < 0 ? 0 : aPackets;
    // The bar keeps its position within its maximum; with no maximum there is
    // no bar to speak of, and the amount read is the useful figure.
    const qint64 position = aMaximum > 0 ? qMin<qint64>(packets, aMaximum) : packets;
    const int maximum = aMaximum > 0 ? aMaximum : 0;
    const int unit = (cPacketSize + 500) / 1000; // 51
    // The locale decides the decimal separator only: "1,992.16MB" reads as
    // two numbers in a line this short.
    QLocale locale = aLocale;
    locale.setNumberOptions(aLocale.numberOptions() | QLocale::OmitGroupSeparator);
    return QStringLiteral("%1 percent downloaded [%2MB/%3MB]")
        .arg(KPercentDone(packets, aMaximum))
        .arg(locale.toString(double(position) / 1000.0 * unit, 'f', 2))
        .arg(locale.toString(double(maximum) / 1000.0 * unit, 'f', 2));
}

// --- addresses ---

namespace {
const QString cFilePrefix = QStringLiteral("file://");

void CurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { KCurl().GlobalInit(CURL_GLOBAL_DEFAULT); });
}

using TClock = std::chrono::steady_clock;

// Progress reports are at least this far apart (the last one always comes).
constexpr int cReportIntervalMs = 20;
// An in-kernel copy starts with steps of this much and doubles them while a
// step takes less than cQuickStep, up to the largest; a slower step halves
// it again. Pause and cancel are looked at every few milliseconds whatever
// the file system's speed (a share on a slow network as a local disk), with
// few system calls where copying is fast.
constexpr size_t cKernelCopyStep = 16 * cPacketSize;
constexpr size_t cKernelCopyStepMost = 64 * 1024 * 1024;
constexpr auto cQuickStep = std::chrono::milliseconds(4);

// Sets one protocol limit on a handle: the text form where the library has
// it, the bit mask where it has only that.
bool SetProtocolOption(CURL *aHandle, eTProtocolOption aOption, const char *aList, long aMask)
{
    const bool redirect = aOption == eTProtocolOption::epoRedirProtocols;
    if (aList) {
#if LIBCURL_VERSION_NUM >= 0x075500
        return KCurl().EasySetopt(aHandle, redirect ? CURLOPT_REDIR_PROTOCOLS_STR : CURLOPT_PROTOCOLS_STR, aList) ==
               CURLE_OK;
#else
        return false;
#endif
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return KCurl().EasySetopt(aHandle, redirect ? CURLOPT_REDIR_PROTOCOLS : CURLOPT_PROTOCOLS, aMask) == CURLE_OK;
#pragma GCC diagnostic pop
}

struct TCurlEasy {
    CURL *Handle = nullptr;
    curl_slist *Headers = nullptr;
    char Error[CURL_ERROR_SIZE] = {0};
    QString StartError; // why there is no handle

    TCurlEasy(const QString &aUrl, const QString &aAgent)
    {
        CurlGlobalInit();
        Handle = KCurl().EasyInit();
        if (!Handle) {
            StartError = QStringLiteral("Cannot start the HTTP client");
            return;
        }
        // An address handed in from outside never reaches another protocol,
        // also not through a redirect; a library that cannot promise that
        // is not used at all.
        if (!KLimitProtocols([this](eTProtocolOption aOption, const char *aList, long aMask) {
                return SetProtocolOption(Handle, aOption, aList, aMask);
            })) {
            KCurl().EasyCleanup(Handle);
            Handle = nullptr;
            StartError = QStringLiteral("The HTTP client cannot be limited to http and https");
            return;
        }
        // Always from the origin, never from a cache on the way.
        Headers = KCurl().SlistAppend(Headers, "Cache-Control: no-cache");
        Headers = KCurl().SlistAppend(Headers, "Pragma: no-cache");
        KCurl().EasySetopt(Handle, CURLOPT_URL, KRequestUrl(aUrl).constData());
        KCurl().EasySetopt(Handle, CURLOPT_USERAGENT, aAgent.toUtf8().constData());
        KCurl().EasySetopt(Handle, CURLOPT_HTTPHEADER, Headers);
        KCurl().EasySetopt(Handle, CURLOPT_ERRORBUFFER, Error);
        KCurl().EasySetopt(Handle, CURLOPT_NOSIGNAL, 1L);
        KCurl().EasySetopt(Handle, CURLOPT_CONNECTTIMEOUT_MS, long(cConnectTimeoutMs));
        KCurl().EasySetopt(Handle, CURLOPT_FOLLOWLOCATION, 1L);
        KCurl().EasySetopt(Handle, CURLOPT_MAXREDIRS, 10L);
        KCurl().EasySetopt(Handle, CURLOPT_FORBID_REUSE, 1L);
    }
    ~TCurlEasy()
    {
        if (Handle)
            KCurl().EasyCleanup(Handle);
        KCurl().SlistFreeAll(Headers);
    }
    QString ErrorText(CURLcode aCode) const
    {
        return Error[0] ? QString::fromUtf8(Error) : QString::fromUtf8(KCurl().EasyStrerror(aCode));
    }
    long ResponseCode() const
    {
        long code = 0;
        KCurl().EasyGetinfo(Handle, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
    // The response's Content-Length, -1 when it gave none.
    qint64 ContentLength() const
    {
        curl_off_t length = -1;
        if (KCurl().EasyGetinfo(Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        return length < 0 ? -1 : qint64(length);
    }
};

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

// The target under a hidden temporary name in its own folder; renamed over
// the target when complete, removed otherwise.
class TTempTarget {
public:
    explicit TTempTarget(const QString &aFileName) : FFileName(aFileName) {}
    ~TTempTarget()
    {
        if (FFile.isOpen())
            FFile.close();
        if (!FCommitted && !FFile.fileName().isEmpty())
            QFile::remove(FFile.fileName());
    }

    // aNeeded: the size the file will have, -1 when not known; more than
    // the folder has free is refused before anything is written.
    bool Open(QString *aError, qint64 aNeeded = -1)
    {
        const QFileInfo target(FFileName);
        if (target.isDir()) {
            *aError = CreateError(QStringLiteral("Is a directory"));
            return false;
        }
        const QString folder = target.absolutePath();
        RemoveLeftovers(folder, target.fileName());
        const qint64 free = aNeeded > 0 ? FreeSpace(folder) : -1;
        if (free >= 0 && aNeeded > free) {
            *aError = QStringLiteral("Not enough free space for \"%1\": %2 bytes needed, %3 bytes free.")
                          .arg(QDir::toNativeSeparators(FFileName))
                          .arg(aNeeded)
                          .arg(free);
            return false;
        }
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString name = QStringLiteral("%1/.%2.%3.part")
                                     .arg(folder, target.fileName())
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            FFile.setFileName(name);
            if (FFile.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                // Held until the file is closed: tells a later run that this one is alive.
                ::flock(FFile.handle(), LOCK_EX | LOCK_NB);
                return true;
            }
            if (FFile.exists())
                continue;
            break;
        }
        *aError = CreateError(FFile.errorString());
        FFile.setFileName(QString());
        return false;
    }

    bool Write(const char *aData, qint64 aSize, QString *aError)
    {
        while (aSize > 0) {
            const qint64 written = FFile.write(aData, aSize);
            if (written <= 0) {
                *aError = QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FFile.errorString());
                return false;
            }
            aData += written;
            aSize -= written;
        }
        return true;
    }

    int Handle() const { return FFile.handle(); }
    QString WriteError(const QString &aReason) const
    {
        return QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, aReason);
    }

    void Commit()
    {
        FFile.close();
        if (FFile.error() != QFileDevice::NoError)
            throw EKDownloadError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, FFile.errorString()));
        // rename(2) replaces an existing target in one step.
        if (std::rename(QFile::encodeName(FFile.fileName()).constData(), QFile::encodeName(FFileName).constData()) != 0)
            throw EKDownloadError(CreateError(QString::fromLocal8Bit(strerror(errno))));
        FCommitted = true;
    }

private:
    QString CreateError(const QString &aReason) const
    {
        return QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(FFileName), aReason);
    }

    QString FFileName;
    QFile FFile;
    bool FCommitted = false;
};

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

bool WaitWhilePaused(const TKTransferControl &aControl)
{
    while (aControl.Paused && aControl.Paused()) {
        if (aControl.Cancelled && aControl.Cancelled())
            return false;
        QThread::msleep(1);
    }
    return !(aControl.Cancelled && aControl.Cancelled());
}

QString SystemError() { return QString::fromLocal8Bit(strerror(errno)); }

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

struct TGetState {
    const TKTransferControl *Control = nullptr;
    TCurlEasy *Curl = nullptr;
    TTempTarget *Target = nullptr;
    qint64 Bytes = 0;
    int Packets = 0;
    bool Opened = false;
    bool HttpError = false;
    bool Cancelled = false;
    bool Stalled = false;
    QString WriteError;
    TClock::time_point LastData = TClock::now();
    curl_off_t LastNow = 0;
};

size_t OnGetData(char *aData, size_t aSize, size_t aCount, void *aState)
{
    auto *state = static_cast<TGetState *>(aState);
    const size_t length = aSize * aCount;
    if (!state->Opened) {
        if (state->Curl->ResponseCode() >= 400) {
            state->HttpError = true;
            return 0;
        }
        // The response's own length when it gives one, else the size request's.
        const qint64 length = state->Curl->ContentLength();
        if (!state->Target->Open(&state->WriteError, length >= 0 ? length : state->Control->AnnouncedSize))
            return 0;
        state->Opened = true;
    }
    if (!WaitWhilePaused(*state->Control)) {
        state->Cancelled = true;
        return 0;
    }
    if (!state->Target->Write(aData, qint64(length), &state->WriteError))
        return 0;
    state->Bytes += qint64(length);
    const int packets = int((state->Bytes + cPacketSize - 1) / cPacketSize);
    if (packets != state->Packets) {
        state->Packets = packets;
        if (state->Control->Packets)
            state->Control->Packets(packets);
    }
    state->LastData = TClock::now();
    return length;
}

int OnGetProgress(void *aState, curl_off_t, curl_off_t aNow, curl_off_t, curl_off_t)
{
    auto *state = static_cast<TGetState *>(aState);
    const TKTransferControl &control = *state->Control;
    if (control.Cancelled && control.Cancelled()) {
        state->Cancelled = true;
        return 1;
    }
    const auto now = TClock::now();
    if (aNow != state->LastNow) {
        state->LastNow = aNow;
        state->LastData = now;
    } else if (now - state->LastData > std::chrono::milliseconds(control.StallTimeoutMs)) {
        state->Stalled = true;
        return 1;
    }
    return 0;
}

eTTransferResult HttpTransfer(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl,
                              QString &aReason)
{
    TCurlEasy curl(aUrl, aControl.Agent);
    if (!curl.Handle) {
        aReason = curl.StartError;
        return eTTransferResult::etrCannotOpen;
    }
    TTempTarget target(aFileName);
    TGetState state;
    state.Control = &aControl;
    state.Curl = &curl;
    state.Target = &target;
    KCurl().EasySetopt(curl.Handle, CURLOPT_WRITEFUNCTION, OnGetData);
    KCurl().EasySetopt(curl.Handle, CURLOPT_WRITEDATA, &state);
    KCurl().EasySetopt(curl.Handle, CURLOPT_XFERINFOFUNCTION, OnGetProgress);
    KCurl().EasySetopt(curl.Handle, CURLOPT_XFERINFODATA, &state);
    KCurl().EasySetopt(curl.Handle, CURLOPT_NOPROGRESS, 0L);
    KCurl().EasySetopt(curl.Handle, CURLOPT_BUFFERSIZE, long(4 * cPacketSize));
    // A server that trickles would otherwise hold the item for ever.
    if (aControl.LowSpeedBytes > 0 && aControl.LowSpeedSeconds > 0) {
        KCurl().EasySetopt(curl.Handle, CURLOPT_LOW_SPEED_LIMIT, long(aControl.LowSpeedBytes));
        KCurl().EasySetopt(curl.Handle, CURLOPT_LOW_SPEED_TIME, long(aControl.LowSpeedSeconds));
    }
    const CURLcode code = KCurl().EasyPerform(curl.Handle);
    if (state.Cancelled)
        return eTTransferResult::etrCancelled;
    if (!state.WriteError.isEmpty())
        throw EKDownloadError(state.WriteError);
    const long status = curl.ResponseCode();
    if (state.HttpError || (code == CURLE_OK && status >= 400)) {
        aReason = QStringLiteral("HTTP error %1").arg(status);
        return eTTransferResult::etrCannotOpen;
    }
    if (code != CURLE_OK) {
        aReason = state.Stalled ? QStringLiteral("The server sent nothing for %1 seconds.")
                                      .arg(QString::number(aControl.StallTimeoutMs / 1000.0))
                                : curl.ErrorText(code);
        return state.Opened ? eTTransferResult::etrFailed : eTTransferResult::etrCannotOpen;
    }
    // Without a length of its own a response ends when the server closes, and
    // a server that dies midway looks like one that is done: the size request
    // tells them apart. More than it announced is a file that grew meanwhile.
    const qint64 length = curl.ContentLength();
    const qint64 expected = length >= 0 ? length : aControl.AnnouncedSize;
    if (expected >= 0 && (length >= 0 ? state.Bytes != expected : state.Bytes < expected)) {
        aReason = QStringLiteral("The transfer ended after %1 of %2 bytes.").arg(state.Bytes).arg(expected);
        return eTTransferResult::etrFailed;
    }
    if (!state.Opened) { // an empty body is an empty file
        QString error;
        if (!target.Open(&error))
            throw EKDownloadError(error);
    }
    target.Commit();
    return eTTransferResult::etrComplete;
}

int OnHeadProgress(void *aCancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancelled = static_cast<const std::function<bool()> *>(aCancelled);
    return (*cancelled && (*cancelled)()) ? 1 : 0;
}

} // namespace

bool KIsLocalUrl(const QString &aUrl)
{
    return aUrl.startsWith(cFilePrefix, Qt::CaseInsensitive) || !aUrl.contains(QLatin1String("://"));
}

QString KLocalPath(const QString &aUrl)
{
    QString path = aUrl;
    if (path.startsWith(cFilePrefix, Qt::CaseInsensitive)) {
        const int at = path.indexOf(cFilePrefix); // the first exact occurrence
        path.remove(at >= 0 ? at : 0, cFilePrefix.size());
    }
    return path;
}

qint64 KLocalFileSize(const QString &aUrl)
{
    const QFileInfo info(KLocalPath(aUrl));
    return info.exists() && !info.isDir() ? info.size() : -1;
}

namespace {
// A HEAD request that the caller may cancel; a transport error or an error
// status is thrown, any other status returned.
long PerformHead(TCurlEasy &aCurl, const QString &aUrl, int aTimeoutMs, const std::function<bool()> &aCancelled)
{
    if (!aCurl.Handle)
        throw EKHttpError(aCurl.StartError);
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_NOBODY, 1L);
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_TIMEOUT_MS, long(aTimeoutMs > 0 ? aTimeoutMs : 0));
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_XFERINFOFUNCTION, OnHeadProgress);
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_XFERINFODATA, const_cast<std::function<bool()> *>(&aCancelled));
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = KCurl().EasyPerform(aCurl.Handle);
    if (code != CURLE_OK)
        throw EKHttpError(aCurl.ErrorText(code));
    const long status = aCurl.ResponseCode();
    if (status >= 400)
        throw EKHttpError(QStringLiteral("HTTP error %1 for %2").arg(status).arg(aUrl));
    return status;
}
} // namespace

qint64 KRemoteFileSize(const QString &aUrl, const QString &aAgent, int aTimeoutMs, const std::function<bool()> &aCancelled)
{
    TCurlEasy curl(aUrl, aAgent);
    PerformHead(curl, aUrl, aTimeoutMs, aCancelled);
    curl_off_t length = -1;
    if (KCurl().EasyGetinfo(curl.Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        length = -1;
    return length < 0 ? -1 : qint64(length);
}

long KHttpHeadStatus(const QString &aUrl, const QString &aAgent, int aTimeoutMs,
                     const std::function<bool()> &aCancelled)
{
    TCurlEasy curl(aUrl, aAgent);
    return PerformHead(curl, aUrl, aTimeoutMs, aCancelled);
}

namespace {
struct TMemoryGet {
    QByteArray Data;
    qint64 MaxBytes = 0;
    bool TooLarge = false;
};

size_t OnMemoryData(char *aData, size_t aSize, size_t aCount, void *aState)
{
    auto *state = static_cast<TMemoryGet *>(aState);
    const size_t length = aSize * aCount;
    if (qint64(state->Data.size()) + qint64(length) > state->MaxBytes) {
        state->TooLarge = true;
        return 0;
    }
    state->Data.append(aData, qsizetype(length));
    return length;
}
} // namespace

QByteArray KHttpGet(const QString &aUrl, const QString &aAgent, int aTimeoutMs, qint64 aMaxBytes)
{
    TCurlEasy curl(aUrl, aAgent);
    if (!curl.Handle)
        throw EKHttpError(curl.StartError);
    TMemoryGet state;
    state.MaxBytes = aMaxBytes;
    KCurl().EasySetopt(curl.Handle, CURLOPT_TIMEOUT_MS, long(aTimeoutMs > 0 ? aTimeoutMs : 0));
    KCurl().EasySetopt(curl.Handle, CURLOPT_FAILONERROR, 1L);
    // A length announced beyond the limit is refused before any byte comes.
    KCurl().EasySetopt(curl.Handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(aMaxBytes));
    KCurl().EasySetopt(curl.Handle, CURLOPT_WRITEFUNCTION, OnMemoryData);
    KCurl().EasySetopt(curl.Handle, CURLOPT_WRITEDATA, &state);
    const CURLcode code = KCurl().EasyPerform(curl.Handle);
    if (state.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw EKHttpError(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(aUrl).arg(aMaxBytes));
    if (code != CURLE_OK)
        throw EKHttpError(curl.ErrorText(code));
    return state.Data;
}

QByteArray KRequestUrl(const QString &aUrl)
{
    const QByteArray raw = aUrl.toUtf8();
    // Scheme, user and host stay as they are; what follows names a file.
    const int scheme = raw.indexOf("://");
    const int start = scheme < 0 ? 0 : raw.indexOf('/', scheme + 3);
    if (start < 0)
        return raw;
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    static const char cHex[] = "0123456789ABCDEF";
    QByteArray out = raw.left(start);
    out.reserve(raw.size() + 16);
    for (int i = start; i < raw.size(); ++i) {
        const char c = raw.at(i);
        const auto u = static_cast<unsigned char>(c);
        const bool keep = (u < 0x80 && std::isalnum(u)) || (c != '\0' && std::strchr("-._~!$&'()*+,;=:@/?", c)) ||
                          (c == '%' && i + 2 < raw.size() && isHex(raw.at(i + 1)) && isHex(raw.at(i + 2)));
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += cHex[u >> 4];
            out += cHex[u & 0x0F];
        }
    }
    return out;
}

bool KLimitProtocols(const std::function<bool(eTProtocolOption aOption, const char *aList, long aMask)> &aSet)
{
    const long mask = CURLPROTO_HTTP | CURLPROTO_HTTPS;
    for (const eTProtocolOption option : {eTProtocolOption::epoProtocols, eTProtocolOption::epoRedirProtocols})
        if (!aSet(option, "http,https", 0) && !aSet(option, nullptr, mask))
            return false;
    return true;
}

eTTransferResult KTransferOne(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl,
                              QString *aReason)
{
    QString reason;
    const eTTransferResult result = KIsLocalUrl(aUrl) ? LocalTransfer(aUrl, aFileName, aControl, reason)
                                                      : HttpTransfer(aUrl, aFileName, aControl, reason);
    if (aReason)
        *aReason = result == eTTransferResult::etrComplete ? QString() : reason;
    return result;
}

// --- a whole run ---

void TKTransfer::SetItems(const QVector<QPair<QString, QString>> &aItems)
{
    FItems.clear();
    for (const auto &pair : aItems) {
        TKTransferItem item;
        item.Url = pair.first;
        item.FileName = pair.second;
        FItems.push_back(item);
    }
}

QStringList TKTransfer::FailedItems() const
{
    QStringList failed;
    for (const TKTransferItem &item : FItems)
        if (item.Result != eTTransferResult::etrComplete)
            failed << item.Url;
    return failed;
}

void TKTransfer::Work(TBackgroundWorker *aWorker)
{
    KASSERT_UNIT(!FItems.empty(), "Assertion failure", "Kovra.UI.Downloader");
    FPaused.store(false);
    TKTransferControl control;
    control.Cancelled = [aWorker] { return aWorker->CancellationPending(); };
    control.Paused = [this] { return FPaused.load(); };
    // A report per packet would be tens of thousands of window updates a
    // second on a fast line; the window cannot show more than a few dozen.
    int counted = 0;
    int reported = 0;
    TClock::time_point lastReport;
    control.Packets = [&](int aPackets) {
        counted = aPackets;
        const auto now = TClock::now();
        if (reported == 0 || now - lastReport >= std::chrono::milliseconds(cReportIntervalMs)) {
            aWorker->ReportProgress(aPackets);
            reported = aPackets;
            lastReport = now;
        }
    };
    control.Agent = FAgent;
    control.StallTimeoutMs = FStallTimeoutMs;
    control.LowSpeedBytes = FLowSpeedBytes;
    control.LowSpeedSeconds = FLowSpeedSeconds;
    for (size_t i = 0; i < FItems.size(); ++i) {
        TKTransferItem &item = FItems[i];
        // Learned here rather than on the user-interface thread, so a server
        // that does not answer never freezes the window.
        if (KIsLocalUrl(item.Url)) {
            item.FileSize = KLocalFileSize(item.Url);
        } else {
            try {
                item.FileSize = KRemoteFileSize(item.Url, FAgent, FStallTimeoutMs, control.Cancelled);
            } catch (const EKHttpError &e) {
                item.FileSize = -1;
                item.SizeError = QString::fromUtf8(e.what());
            }
        }
        aWorker->ReportProgress(cProgressNewFile);
        counted = reported = 0;
        control.AnnouncedSize = item.FileSize;
        item.Result = KTransferOne(item.Url, item.FileName, control, &item.Error);
        if (counted != reported)
            aWorker->ReportProgress(counted); // the last count is always shown
        if (aWorker->CancellationPending()) {
            aWorker->AcceptCancellation();
            return;
        }
        if (item.Result == eTTransferResult::etrComplete)
            aWorker->ReportProgress(cProgressFileDone);
        else if (FRequired.contains(item.Url))
            break; // the items after it are of no use without it
        if (i + 1 < FItems.size()) {
            // A short breath between items, given up at once on cancel.
            const auto until = TClock::now() + std::chrono::milliseconds(FItemPauseMs);
            while (TClock::now() < until && !aWorker->CancellationPending())
                QThread::msleep(5);
            if (aWorker->CancellationPending()) {
                aWorker->AcceptCancellation();
                return;
            }
        }
    }
    aWorker->ReportProgress(cProgressFileDone);
}
