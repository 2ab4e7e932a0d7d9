// The transfer's progress arithmetic, one item sent the local or the HTTP
// way, and a whole run as the work of a background worker.

#include "Kovra.Launcher.Transfer.h"
#include "Kovra.Launcher.Transfer.Internal.h"

#include "infrastructure/BackgroundWorker.h"

#include <QThread>

#include <chrono>
#include <climits>

using namespace ktransfer;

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

// --- one item ---

namespace ktransfer {

bool WaitWhilePaused(const TKTransferControl &aControl)
{
    while (aControl.Paused && aControl.Paused()) {
        if (aControl.Cancelled && aControl.Cancelled())
            return false;
        QThread::msleep(1);
    }
    return !(aControl.Cancelled && aControl.Cancelled());
}

} // namespace ktransfer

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

namespace {
// Progress reports are at least this far apart (the last one always comes).
constexpr int cReportIntervalMs = 20;
} // namespace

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
