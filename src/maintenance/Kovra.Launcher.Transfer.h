#pragma once
// The worker side of the download manager: fetches URL-to-file pairs one
// after the other, counting 51200-byte packets, honouring a pause flag and the
// worker's cancellation. HTTP(S) goes through libcurl; "file://" addresses and
// plain local paths are copied directly. A target is written under a hidden
// temporary name beside it and renamed into place only when complete, so a
// failed or cancelled item never leaves a partial file under the target name.

#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

class TBackgroundWorker;

constexpr int cPacketSize = 51200;
constexpr int cConnectTimeoutMs = 3000;

// Progress values the work reports besides packet counts.
constexpr int cProgressNewFile = -2;
constexpr int cProgressFileDone = -1;

// A programming error caught by an assertion ("Owner cannot be nil",
// "Assertion failure"); the text names the unit and the line.
class EKAssertionFailed : public std::logic_error {
public:
    EKAssertionFailed(const QString &aText, const char *aUnit, int aLine);
    QString Message() const { return QString::fromUtf8(what()); }
};
#define KASSERT_UNIT(aCondition, aText, aUnit)                                                                         \
    do {                                                                                                               \
        if (!(aCondition))                                                                                             \
            throw EKAssertionFailed(QStringLiteral(aText), aUnit, __LINE__);                                           \
    } while (false)

// An error of the size request (HTTP client error).
class EKHttpError : public std::runtime_error {
public:
    explicit EKHttpError(const QString &aMessage) : std::runtime_error(aMessage.toStdString()) {}
};

// A target that cannot be created or written: ends the run as an error.
class EKDownloadError : public std::runtime_error {
public:
    explicit EKDownloadError(const QString &aMessage) : std::runtime_error(aMessage.toStdString()) {}
};

// --- progress arithmetic (user-interface side) ---
// Expected packets of a file: its size / 51200 rounded to the nearest integer,
// halves to even; 0 for an unknown (negative) size.
int KPacketCount(qint64 aFileSize);
// Packets read as a percentage of the expected count: 0..100, and 0 when the
// expected count is 0 (unknown size, or a file under half a packet).
int KPercentDone(qint64 aPackets, int aMaximum);
// "%d percent downloaded [%2fMB/%2fMB]": the bar's position and maximum in
// packets, shown as packets / 1000 * 51 with two decimals (the locale's
// decimal separator, never a group separator). With no expected count the
// position shown is the packets read, so the amount still moves.
QString KPercentLine(qint64 aPackets, int aMaximum, const QLocale &aLocale = QLocale());

// --- addresses ---
// "file://..." (prefix compared ignoring case) or a path without a scheme.
bool KIsLocalUrl(const QString &aUrl);
// The local path of such an address: the first "file://" removed.
QString KLocalPath(const QString &aUrl);
// Size of a local file, -1 when it cannot be read.
qint64 KLocalFileSize(const QString &aUrl);
// The address as a request carries it: blanks, control and non-ASCII
// characters and the others a URL may not hold are percent-encoded (UTF-8)
// after the host; an escape already there ("%20") is kept as it is. "#" counts
// as part of a file name: a download has no use for a fragment.
QByteArray KRequestUrl(const QString &aUrl);
// Sets the limit of a transfer handle to http and https, also for redirects.
// aSet sets one option: the text form (aList) where the library has it, else
// the bit mask (aMask). False when a limit could not be set: such a handle
// must not be used.
enum class eTProtocolOption { epoProtocols, epoRedirProtocols };
bool KLimitProtocols(const std::function<bool(eTProtocolOption aOption, const char *aList, long aMask)> &aSet);
// HEAD request, 3000 ms connect time-out, no cache. The content length, or -1
// when the response gives none. Raises EKHttpError when the request fails.
qint64 KRemoteFileSize(const QString &aUrl, const QString &aAgent, int aTimeoutMs,
                       const std::function<bool()> &aCancelled = {});

// HEAD request for the status alone (same limits as the size request):
// statuses below 400 are returned, anything else raises EKHttpError.
long KHttpHeadStatus(const QString &aUrl, const QString &aAgent, int aTimeoutMs,
                     const std::function<bool()> &aCancelled = {});
// GET of a small answer into memory within aTimeoutMs (0: no limit beyond the
// connect time-out). Raises EKHttpError when the request fails, the status is
// 400 or above, or the answer exceeds aMaxBytes.
QByteArray KHttpGet(const QString &aUrl, const QString &aAgent, int aTimeoutMs, qint64 aMaxBytes);

enum class eTTransferResult {
    etrPending,
    etrComplete,   // the target holds the whole file
    etrCannotOpen, // URL cannot be opened (also an HTTP status of 400 and above): no file
    etrFailed,     // the transfer broke off (read error, stalled or too slow server, fewer
                   // bytes than announced): no file
    etrCancelled,  // cancelled while this item was loading: no file
};

struct TKTransferItem {
    QString Url;
    QString FileName;
    qint64 FileSize = -1;  // learned by the work before it reports the item's start
    QString SizeError;     // the size request's error, if it failed
    QString Error;         // why the item left no file
    eTTransferResult Result = eTTransferResult::etrPending;
};

// What one transfer looks at while it runs.
struct TKTransferControl {
    std::function<bool()> Cancelled;            // polled between packets
    std::function<bool()> Paused;               // no reads while true
    std::function<void(int aPackets)> Packets;  // packets written so far
    QString Agent = QStringLiteral("Download Manager");
    int StallTimeoutMs = 30000;                 // no data for this long ends the item
    // Slower than this many bytes a second for this many seconds ends the item.
    int LowSpeedBytes = 1024;
    int LowSpeedSeconds = 60;
    qint64 AnnouncedSize = -1;                  // what the size request learned, -1 unknown
};

// Transfers one item; raises EKDownloadError when the target cannot be
// created, written or put in place, or when its announced size exceeds the
// free space of the target's folder. Never leaves a partial target behind,
// and removes the partial files a killed earlier run left for the same target.
// A file copied from a local source keeps the source's permission bits
// (without set-id and sticky bits, with the umask applied). aReason, when
// given, receives why an item that is not complete left no file.
eTTransferResult KTransferOne(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl,
                              QString *aReason = nullptr);

// A whole run, as the work of a TBackgroundWorker. The item list is set on the
// user-interface thread before the run; each item's record is written by the
// work before it reports the item's start (progress -2) and not touched after
// its result, so the progress handler may read Item(n - 1) on the n-th -2
// report, and every record after the completion notice.
class TKTransfer {
public:
    void SetItems(const QVector<QPair<QString, QString>> &aItems);
    int Count() const { return int(FItems.size()); }
    const TKTransferItem &Item(int aIndex) const { return FItems.at(aIndex); }
    // URLs whose item ended without a complete file (after the run).
    QStringList FailedItems() const;

    void SetAgent(const QString &aAgent) { FAgent = aAgent; }
    void SetStallTimeout(int aMs) { FStallTimeoutMs = aMs; }
    void SetLowSpeedLimit(int aBytesPerSecond, int aSeconds)
    {
        FLowSpeedBytes = aBytesPerSecond;
        FLowSpeedSeconds = aSeconds;
    }
    void SetItemPause(int aMs) { FItemPauseMs = aMs; }
    // Items whose failure ends the run at once; the items after it are not
    // fetched and count as failed. Set before the run.
    void SetRequired(const QStringList &aUrls) { FRequired = aUrls; }

    bool Paused() const { return FPaused.load(); }
    void SetPaused(bool aValue) { FPaused.store(aValue); }

    // The OnWork body: reports -2 per item, the count of packets read so far
    // (at most every 20 ms, and always the last count), -1 when an item is
    // complete and -1 after the last item.
    void Work(TBackgroundWorker *aWorker);

private:
    std::vector<TKTransferItem> FItems; // never resized during a run
    QString FAgent = QStringLiteral("Download Manager");
    int FStallTimeoutMs = 30000;
    int FLowSpeedBytes = 1024;
    int FLowSpeedSeconds = 60;
    int FItemPauseMs = 500;
    QStringList FRequired;
    std::atomic<bool> FPaused{false};
};
