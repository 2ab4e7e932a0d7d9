// The files' data: shared out among worker threads, each with its own
// libzip handle, while the calling thread reports their progress and
// decides about cancelling.

#include "infrastructure/KZipExtractor.Internal.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kzipextractor {

namespace {
constexpr qint64 cReadBufferSize = 256 * 1024;
constexpr qint64 cProgressStep = 1024 * 1024;
// Below this much data a second thread costs more than it saves.
constexpr qint64 cParallelThreshold = 4 * 1024 * 1024;

// The shared state of one unpack: workers write files and queue progress;
// the calling thread reports it and decides about cancelling.
class TUnpackRun {
public:
    TUnpackRun(const QString &aArchive, const QByteArray &aRoot, const std::vector<TEntry> &aEntries)
        : FArchive(aArchive), FRoot(aRoot), FEntries(aEntries) {}

    struct TEvent {
        int Entry;
        qint64 Done;
    };

    // aZip is this worker's own handle: libzip handles are not shared
    // between threads.
    void Work(zip_t *aZip, const std::vector<int> &aFiles)
    {
        // Not zero-filled: every byte used is first written by zip_fread.
        const std::unique_ptr<char[]> buffer(new char[cReadBufferSize]);
        for (int entry : aFiles) {
            if (FStop.load())
                break;
            const QString error = WriteFile(aZip, FEntries[entry], entry, buffer.get());
            if (!error.isEmpty()) {
                // Once stopped, a broken-off file is expected, not a fault.
                if (!FStop.load())
                    Fail(error);
                break;
            }
        }
        Finish();
    }

    void Stop() { FStop.store(true); }
    bool Stopped() const { return FStop.load(); }

    // Waits for queued progress or for the workers to end; false once all
    // workers ended and the queue is drained.
    bool NextEvents(std::vector<TEvent> &aEvents, int aWorkers)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FWake.wait_for(lock, std::chrono::milliseconds(50),
                       [&] { return !FEvents.empty() || FFinished == aWorkers; });
        aEvents.clear();
        aEvents.swap(FEvents);
        return !(aEvents.empty() && FFinished == aWorkers);
    }

    QString Error()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FError;
    }

private:
    QString WriteFile(zip_t *aZip, const TEntry &aEntry, int aEntryNo, char *aBuffer)
    {
        Post(aEntryNo, 0);
        const QByteArray path = FRoot + '/' + aEntry.RelPath;
        zip_file_t *zf = KZip().FopenIndex(aZip, aEntry.Index, 0);
        if (!zf)
            return Damaged(aEntry, QString::fromUtf8(KZip().Strerror(aZip)));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            KZip().Fclose(zf);
            return QStringLiteral("Cannot create file \"%1\": %2").arg(QFile::decodeName(path), SysError(err));
        }
        QString error;
        qint64 done = 0;
        qint64 lastPosted = 0;
        while (error.isEmpty()) {
            if (FStop.load()) {
                error = QStringLiteral("stopped");
                break;
            }
            const zip_int64_t n = KZip().Fread(zf, aBuffer, cReadBufferSize);
            if (n < 0) {
                error = Damaged(aEntry, QString::fromUtf8(KZip().FileStrerror(zf)));
                break;
            }
            if (n == 0)
                break;
            // The announced sizes were checked against the free space; an
            // entry never writes more than its own.
            if (n > aEntry.Size - done) {
                error = Damaged(aEntry, QStringLiteral("more data than its size says"));
                break;
            }
            const char *p = aBuffer;
            zip_int64_t left = n;
            while (left > 0) {
                const ssize_t w = ::write(fd, p, static_cast<size_t>(left));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    error = QStringLiteral("Cannot write file \"%1\": %2").arg(QFile::decodeName(path), SysError(errno));
                    break;
                }
                p += w;
                left -= w;
            }
            done += n;
            if (done - lastPosted >= cProgressStep) {
                Post(aEntryNo, done);
                lastPosted = done;
            }
        }
        KZip().Fclose(zf);
        if (error.isEmpty() && done != aEntry.Size)
            error = Damaged(aEntry, QStringLiteral("unexpected end of data"));
        if (error.isEmpty()) {
            ::fchmod(fd, aEntry.Mode);
            if (aEntry.HasTime) {
                struct timespec times[2];
                times[0].tv_sec = times[1].tv_sec = aEntry.MTime;
                times[0].tv_nsec = times[1].tv_nsec = 0;
                ::futimens(fd, times);
            }
        }
        if (::close(fd) != 0 && error.isEmpty())
            error = QStringLiteral("Cannot write file \"%1\": %2").arg(QFile::decodeName(path), SysError(errno));
        if (error.isEmpty())
            Post(aEntryNo, done);
        return error;
    }

    QString Damaged(const TEntry &aEntry, const QString &aWhy) const
    {
        return QStringLiteral("Archive \"%1\" is damaged: entry \"%2\": %3").arg(FArchive, aEntry.Name, aWhy);
    }

    void Post(int aEntry, qint64 aDone)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FEvents.push_back({aEntry, aDone});
        }
        FWake.notify_one();
    }

    void Fail(const QString &aError)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (FError.isEmpty())
                FError = aError;
        }
        FStop.store(true);
    }

    void Finish()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            ++FFinished;
        }
        FWake.notify_one();
    }

    const QString FArchive;
    const QByteArray FRoot;
    const std::vector<TEntry> &FEntries;
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<TEvent> FEvents;
    int FFinished = 0;
    QString FError;
};
} // namespace

QString TExtraction::WriteFiles()
{
    std::vector<int> files;
    qint64 dataSize = 0;
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Kind == TEntryKind::File) {
            files.push_back(static_cast<int>(i));
            dataSize += FEntries[i].CompSize;
        }
    int threads = FThreads > 0 ? FThreads : std::min(2, std::max(1, QThread::idealThreadCount()));
    if (FThreads <= 0 && dataSize < cParallelThreshold)
        threads = 1;
    threads = std::min<int>(threads, static_cast<int>(files.size()));
    if (threads < 1)
        return {};

    // Largest first onto the lighter share keeps the threads finishing together.
    std::vector<int> bySize = files;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](int a, int b) { return FEntries[a].CompSize > FEntries[b].CompSize; });
    std::vector<std::vector<int>> shares(static_cast<size_t>(threads));
    std::vector<qint64> load(static_cast<size_t>(threads), 0);
    for (int entry : bySize) {
        const size_t lightest = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        shares[lightest].push_back(entry);
        load[lightest] += FEntries[entry].CompSize + 4096; // small files still cost a seek and a create
    }
    for (auto &share : shares) // archive order reads the archive front to back
        std::sort(share.begin(), share.end());

    // Handles are opened here, one after the other: opening reads the
    // central directory through libc time conversions best kept to one thread.
    std::vector<std::unique_ptr<TZipHandle>> handles;
    for (int i = 1; i < threads; ++i) {
        handles.push_back(std::make_unique<TZipHandle>());
        const QString openError = OpenArchive(FArchive, *handles.back());
        if (!openError.isEmpty())
            return openError;
    }
    TUnpackRun run(FArchive, FRoot, FEntries);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        zip_t *zip = i == 0 ? FZip.Zip : handles[static_cast<size_t>(i - 1)]->Zip;
        workers.emplace_back([&run, zip, share = shares[static_cast<size_t>(i)]] { run.Work(zip, share); });
    }

    bool cancelled = false;
    std::vector<TUnpackRun::TEvent> events;
    try {
        while (run.NextEvents(events, threads)) {
            for (const auto &event : events)
                ReportEntry(event.Entry, event.Done);
            if (!run.Stopped() && Cancelled()) {
                cancelled = true;
                run.Stop();
            }
        }
    } catch (...) {
        // A progress or cancel callback raised: the workers must end first.
        run.Stop();
        for (auto &worker : workers)
            worker.join();
        throw;
    }
    for (auto &worker : workers)
        worker.join();
    const QString error = run.Error();
    if (!error.isEmpty())
        return error;
    return cancelled ? CancelledText() : QString();
}

} // namespace kzipextractor
