#include "Kovra.Launcher.Transfer.h"

#include "infrastructure/BackgroundWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <curl/curl.h>

#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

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
    return QStringLiteral("%1 percent downloaded [%2MB/%3MB]")
        .arg(KPercentDone(packets, aMaximum))
        .arg(aLocale.toString(double(position) / 1000.0 * unit, 'f', 2))
        .arg(aLocale.toString(double(maximum) / 1000.0 * unit, 'f', 2));
}

// --- addresses ---

namespace {
const QString cFilePrefix = QStringLiteral("file://");

void CurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using TClock = std::chrono::steady_clock;

// Progress reports are at least this far apart (the last one always comes).
constexpr int cReportIntervalMs = 20;
// An in-kernel copy moves this much per step: pause and cancel are still
// looked at every few milliseconds, with far fewer system calls than packets.
constexpr size_t cKernelCopyStep = 16 * cPacketSize;

struct TCurlEasy {
    CURL *Handle = nullptr;
    curl_slist *Headers = nullptr;
    char Error[CURL_ERROR_SIZE] = {0};

    TCurlEasy(const QString &aUrl, const QString &aAgent)
    {
        CurlGlobalInit();
        Handle = curl_easy_init();
        if (!Handle)
            return;
        // Always from the origin, never from a cache on the way.
        Headers = curl_slist_append(Headers, "Cache-Control: no-cache");
        Headers = curl_slist_append(Headers, "Pragma: no-cache");
        curl_easy_setopt(Handle, CURLOPT_URL, aUrl.toUtf8().constData());
        curl_easy_setopt(Handle, CURLOPT_USERAGENT, aAgent.toUtf8().constData());
        curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, Headers);
        curl_easy_setopt(Handle, CURLOPT_ERRORBUFFER, Error);
        curl_easy_setopt(Handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(Handle, CURLOPT_CONNECTTIMEOUT_MS, long(cConnectTimeoutMs));
        curl_easy_setopt(Handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(Handle, CURLOPT_MAXREDIRS, 10L);
        // An address handed in from outside never reaches another protocol,
        // also not through a redirect.
        curl_easy_setopt(Handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(Handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(Handle, CURLOPT_FORBID_REUSE, 1L);
    }
    ~TCurlEasy()
    {
        if (Handle)
            curl_easy_cleanup(Handle);
        curl_slist_free_all(Headers);
    }
    QString ErrorText(CURLcode aCode) const
    {
        return Error[0] ? QString::fromUtf8(Error) : QString::fromUtf8(curl_easy_strerror(aCode));
    }
    long ResponseCode() const
    {
        long code = 0;
        curl_easy_getinfo(Handle, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
};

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

    bool Open(QString *aError)
    {
        const QFileInfo target(FFileName);
        if (target.isDir()) {
            *aError = CreateError(QStringLiteral("Is a directory"));
            return false;
        }
        const QString folder = target.absolutePath();
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString name = QStringLiteral("%1/.%2.%3.part")
                                     .arg(folder, target.fileName())
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            FFile.setFileName(name);
            if (FFile.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
                return true;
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

eTTransferResult LocalTransfer(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl)
{
    const QString path = KLocalPath(aUrl);
    QFile source(path);
    if (path.isEmpty() || QFileInfo(path).isDir() || !source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return eTTransferResult::etrCannotOpen;
    TTempTarget target(aFileName);
    QString error;
    if (!target.Open(&error))
        throw EKDownloadError(error);
    QByteArray buffer(cPacketSize, Qt::Uninitialized);
    const int in = source.handle();
    const int out = target.Handle();
    bool inKernel = true; // copy_file_range where the file systems allow it
    qint64 total = 0;
    for (;;) {
        if (!WaitWhilePaused(aControl))
            return eTTransferResult::etrCancelled;
        ssize_t copied = -1;
        if (inKernel) {
            copied = ::copy_file_range(in, nullptr, out, nullptr, cKernelCopyStep, 0);
            if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                               errno == EBADF || errno == EPERM)) {
                inKernel = false; // both offsets are the descriptors' own, so plain copying carries on
            } else if (copied < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
                throw EKDownloadError(target.WriteError(QString::fromLocal8Bit(strerror(errno))));
            } else if (copied < 0) {
                return eTTransferResult::etrFailed;
            }
        }
        if (!inKernel) {
            copied = ::read(in, buffer.data(), cPacketSize);
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied < 0)
                return eTTransferResult::etrFailed;
            if (!WriteAll(out, buffer.constData(), copied))
                throw EKDownloadError(target.WriteError(QString::fromLocal8Bit(strerror(errno))));
        }
        if (copied == 0)
            break;
        total += copied;
        if (aControl.Packets)
            aControl.Packets(int((total + cPacketSize - 1) / cPacketSize));
    }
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
        if (!state->Target->Open(&state->WriteError))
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

eTTransferResult HttpTransfer(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl)
{
    TCurlEasy curl(aUrl, aControl.Agent);
    if (!curl.Handle)
        return eTTransferResult::etrCannotOpen;
    TTempTarget target(aFileName);
    TGetState state;
    state.Control = &aControl;
    state.Curl = &curl;
    state.Target = &target;
    curl_easy_setopt(curl.Handle, CURLOPT_WRITEFUNCTION, OnGetData);
    curl_easy_setopt(curl.Handle, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl.Handle, CURLOPT_XFERINFOFUNCTION, OnGetProgress);
    curl_easy_setopt(curl.Handle, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(curl.Handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.Handle, CURLOPT_BUFFERSIZE, long(4 * cPacketSize));
    const CURLcode code = curl_easy_perform(curl.Handle);
    if (state.Cancelled)
        return eTTransferResult::etrCancelled;
    if (!state.WriteError.isEmpty())
        throw EKDownloadError(state.WriteError);
    if (state.HttpError || (code == CURLE_OK && curl.ResponseCode() >= 400))
        return eTTransferResult::etrCannotOpen;
    if (code != CURLE_OK)
        return state.Opened ? eTTransferResult::etrFailed : eTTransferResult::etrCannotOpen;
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

qint64 KRemoteFileSize(const QString &aUrl, const QString &aAgent, int aTimeoutMs, const std::function<bool()> &aCancelled)
{
    TCurlEasy curl(aUrl, aAgent);
    if (!curl.Handle)
        throw EKHttpError(QStringLiteral("Cannot start the HTTP client"));
    curl_easy_setopt(curl.Handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl.Handle, CURLOPT_TIMEOUT_MS, long(aTimeoutMs > 0 ? aTimeoutMs : 0));
    curl_easy_setopt(curl.Handle, CURLOPT_XFERINFOFUNCTION, OnHeadProgress);
    curl_easy_setopt(curl.Handle, CURLOPT_XFERINFODATA, const_cast<std::function<bool()> *>(&aCancelled));
    curl_easy_setopt(curl.Handle, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(curl.Handle);
    if (code != CURLE_OK)
        throw EKHttpError(curl.ErrorText(code));
    const long status = curl.ResponseCode();
    if (status >= 400)
        throw EKHttpError(QStringLiteral("HTTP error %1 for %2").arg(status).arg(aUrl));
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl.Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        length = -1;
    return length < 0 ? -1 : qint64(length);
}

eTTransferResult KTransferOne(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl)
{
    return KIsLocalUrl(aUrl) ? LocalTransfer(aUrl, aFileName, aControl) : HttpTransfer(aUrl, aFileName, aControl);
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
        item.Result = KTransferOne(item.Url, item.FileName, control);
        if (counted != reported)
            aWorker->ReportProgress(counted); // the last count is always shown
        if (aWorker->CancellationPending()) {
            aWorker->AcceptCancellation();
            return;
        }
        if (item.Result == eTTransferResult::etrComplete)
            aWorker->ReportProgress(cProgressFileDone);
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
