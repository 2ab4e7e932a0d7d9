#include "infrastructure/KZipExtractor.h"
#include "infrastructure/KFolderDiscard.h"
#include "infrastructure/KZipLayout.h"
#include "infrastructure/KZipLibrary.h"
#include "infrastructure/Kovra.Utils.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int cMaxLinkHops = 40;
constexpr qint64 cReadBufferSize = 256 * 1024;
constexpr qint64 cProgressStep = 1024 * 1024;
// Below this much data a second thread costs more than it saves.
constexpr qint64 cParallelThreshold = 4 * 1024 * 1024;
// Sizes beyond this are no real entry's and would overflow the sums.
constexpr zip_uint64_t cMaxEntrySize = zip_uint64_t(1) << 60;
constexpr qint64 cMaxTotal = qint64(1) << 62;

enum class TEntryKind { File, Dir, Link };

struct TEntry {
    zip_uint64_t Index = 0;
    QString Name;        // as stored, for messages and progress
    QByteArray RelPath;  // cleaned path below the target, file-system bytes
    TEntryKind Kind = TEntryKind::File;
    qint64 Size = 0;
    qint64 CompSize = 0;
    bool HasMode = false;
    mode_t Mode = 0;
    bool HasTime = false;
    time_t MTime = 0;
};

QString SysError(int aErrno) { return QString::fromLocal8Bit(strerror(aErrno)); }

bool IsDosFamily(zip_uint8_t aOpsys)
{
    return aOpsys == ZIP_OPSYS_DOS || aOpsys == ZIP_OPSYS_WINDOWS_NTFS || aOpsys == ZIP_OPSYS_VFAT
        || aOpsys == ZIP_OPSYS_OS_2;
}

QList<QByteArray> SplitPath(const QByteArray &aPath)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : aPath.split('/'))
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    return parts;
}

QByteArray JoinPath(const QList<QByteArray> &aParts) { return aParts.isEmpty() ? QByteArray() : aParts.join('/'); }

// Follows the link text component by component through what is on disk below
// aRoot (links included) and tells whether it ever leaves aRoot.
bool LinkStaysInside(const QByteArray &aRoot, const QList<QByteArray> &aLinkDir, const QByteArray &aTarget)
{
    if (aTarget.isEmpty() || aTarget.startsWith('/'))
        return false;
    QList<QByteArray> current = aLinkDir;
    QList<QByteArray> todo = aTarget.split('/');
    int hops = 0;
    while (!todo.isEmpty()) {
        const QByteArray part = todo.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (current.isEmpty())
                return false;
            current.removeLast();
            continue;
        }
        QList<QByteArray> candidate = current;
        candidate.append(part);
        const QByteArray path = aRoot + '/' + JoinPath(candidate);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (++hops > cMaxLinkHops)
                return false;
            QByteArray buffer(4096, '\0');
            const ssize_t n = ::readlink(path.constData(), buffer.data(), buffer.size());
            if (n <= 0 || n >= buffer.size())
                return false;
            buffer.truncate(n);
            if (buffer.startsWith('/'))
                return false;
            todo = buffer.split('/') + todo;
            continue;
        }
        current.append(part);
    }
    return true;
}

// Removes a folder tree of ours by its full path.
void RemoveTree(const QByteArray &aPath)
{
    const QFileInfo info(QFile::decodeName(aPath));
    KDiscardFolder(info.absolutePath(), info.fileName());
}

struct TZipHandle {
    zip_t *Zip = nullptr;
    ~TZipHandle()
    {
        if (Zip)
            KZip().Discard(Zip);
    }
};

QString OpenArchive(const QString &aFile, TZipHandle &aHandle)
{
    int code = 0;
    aHandle.Zip = KZip().Open(QFile::encodeName(aFile).constData(), ZIP_RDONLY, &code);
    if (aHandle.Zip)
        return {};
    zip_error_t error;
    KZip().ErrorInitWithCode(&error, code);
    const QString text = QString::fromUtf8(KZip().ErrorStrerror(&error));
    KZip().ErrorFini(&error);
    return QStringLiteral("Cannot open archive \"%1\": %2").arg(aFile, text);
}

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

class TExtraction {
public:
    TExtraction(const QString &aArchive, const KZipExtractor::ArchiveProgressFn &aOnArchive,
                const KZipExtractor::EntryProgressFn &aOnEntry, const KZipExtractor::CancelFn &aIsCancelled,
                int aThreads, qint64 aSizeLimit)
        : FArchive(aArchive), FOnArchive(aOnArchive), FOnEntry(aOnEntry), FIsCancelled(aIsCancelled),
          FThreads(aThreads), FSizeLimit(aSizeLimit), FUmask(static_cast<mode_t>(KCurrentUmask()))
    {
    }

    QString Run(const QString &aTarget);

private:
    QString ReadEntries();
    QString CheckLayout();
    QString CheckFreeSpace(const QString &aFolder);
    QString CreateFolders();
    QString WriteFiles();
    QString CreateLinks();
    QString FinishFolders();
    void ReportEntry(int aEntry, qint64 aDone);
    bool Cancelled() { return FIsCancelled && FIsCancelled(); }
    QString CancelledText() const { return QStringLiteral("Unpacking of \"%1\" was cancelled.").arg(FArchive); }

    const QString FArchive;
    const KZipExtractor::ArchiveProgressFn &FOnArchive;
    const KZipExtractor::EntryProgressFn &FOnEntry;
    const KZipExtractor::CancelFn &FIsCancelled;
    const int FThreads;
    const qint64 FSizeLimit;
    const mode_t FUmask;
    TZipHandle FZip;
    QByteArray FRoot; // the temporary folder, file-system bytes
    std::vector<TEntry> FEntries;
    std::vector<qint64> FReported;
    qint64 FTotal = 0;
    qint64 FDone = 0;
};

QString TExtraction::ReadEntries()
{
    const zip_int64_t count = KZip().GetNumEntries(FZip.Zip, 0);
    if (count < 0)
        return QStringLiteral("Cannot read archive \"%1\".").arg(FArchive);
    QSet<QByteArray> links;
    QHash<QByteArray, int> byPath;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        KZip().StatInit(&st);
        if (KZip().StatIndex(FZip.Zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return QStringLiteral("Archive \"%1\" is damaged: %2").arg(FArchive, QString::fromUtf8(KZip().Strerror(FZip.Zip)));
        zip_uint8_t opsys = ZIP_OPSYS_UNIX;
        zip_uint32_t attributes = 0;
        KZip().FileGetExternalAttributes(FZip.Zip, i, 0, &opsys, &attributes);

        TEntry entry;
        entry.Index = static_cast<zip_uint64_t>(i);
        entry.Name = QString::fromUtf8(st.name);
        QString name = entry.Name;
        if (IsDosFamily(opsys))
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool absolute = name.startsWith(QLatin1Char('/'))
            || (IsDosFamily(opsys) && name.size() >= 2 && name.at(1) == QLatin1Char(':'));
        if (name.isEmpty() || absolute)
            return QStringLiteral("Archive \"%1\" holds an entry with an absolute path: \"%2\". Nothing was unpacked.")
                .arg(FArchive, entry.Name);

        QList<QByteArray> parts;
        for (const QByteArray &part : SplitPath(QFile::encodeName(name))) {
            if (part == "..") {
                if (parts.isEmpty())
                    return QStringLiteral("Archive \"%1\" holds an entry that points outside the target folder: \"%2\". "
                                          "Nothing was unpacked.")
                        .arg(FArchive, entry.Name);
                parts.removeLast();
            } else {
                parts.append(part);
            }
        }
        if (parts.isEmpty())
            continue; // names the target folder itself
        entry.RelPath = JoinPath(parts);

        const mode_t unixMode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
        if (S_ISLNK(unixMode))
            entry.Kind = TEntryKind::Link;
        else if (name.endsWith(QLatin1Char('/')) || S_ISDIR(unixMode))
            entry.Kind = TEntryKind::Dir;
        // Permission bits only: set-user-ID, set-group-ID and sticky never
        // survive, and the user's umask holds as for any file the user makes
        // (a 0777 program must not become writable by everybody).
        entry.HasMode = (unixMode & 0777) != 0;
        entry.Mode = (entry.HasMode ? (unixMode & 0777) : (entry.Kind == TEntryKind::Dir ? 0777 : 0666)) & ~FUmask;
        if ((st.valid & ZIP_STAT_SIZE) && st.size > cMaxEntrySize)
            return QStringLiteral("Archive \"%1\" is damaged: entry \"%2\" has an impossible size. Nothing was unpacked.")
                .arg(FArchive, entry.Name);
        entry.Size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
        entry.CompSize = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<qint64>(st.comp_size) : 0;
        entry.HasTime = (st.valid & ZIP_STAT_MTIME) != 0;
        entry.MTime = st.mtime;
        if (entry.Kind == TEntryKind::Link)
            links.insert(entry.RelPath);
        // A name given twice is written once, with the later entry, so two
        // threads never write the same file.
        const auto seen = byPath.constFind(entry.RelPath);
        if (seen != byPath.constEnd()) {
            FEntries[static_cast<size_t>(*seen)] = entry;
            continue;
        }
        byPath.insert(entry.RelPath, static_cast<int>(FEntries.size()));
        FEntries.push_back(entry);
    }
    for (const TEntry &entry : FEntries)
        if (entry.Kind == TEntryKind::File)
            FTotal = std::min(FTotal + entry.Size, cMaxTotal);
    // Nothing is ever written through a link of the archive itself.
    for (const TEntry &entry : FEntries) {
        QList<QByteArray> parts = entry.RelPath.split('/');
        parts.removeLast();
        while (!parts.isEmpty()) {
            if (links.contains(JoinPath(parts)))
                return QStringLiteral("Archive \"%1\" holds an entry below a symbolic link: \"%2\". Nothing was unpacked.")
                    .arg(FArchive, entry.Name);
            parts.removeLast();
        }
    }
    FReported.assign(FEntries.size(), 0);
    return {};
}

QString TExtraction::CheckLayout()
{
    KZipLayout layout;
    if (!layout.Read(FArchive, FZip.Zip))
        return QStringLiteral("Archive \"%1\" is damaged: %2. Nothing was unpacked.").arg(FArchive, layout.Error());
    QByteArray first;
    QByteArray second;
    if (layout.FindOverlap(first, second))
        return QStringLiteral("Archive \"%1\" holds entries that share their data in the file: \"%2\" and \"%3\". "
                              "Nothing was unpacked.")
            .arg(FArchive, QString::fromUtf8(first), QString::fromUtf8(second));
    return {};
}

QString TExtraction::CheckFreeSpace(const QString &aFolder)
{
    auto megabytes = [](qint64 aBytes) { return QString::number(double(aBytes) / (1024.0 * 1024.0), 'f', 2); };
    if (FSizeLimit > 0 && FTotal > FSizeLimit)
        return QStringLiteral("Archive \"%1\" unpacks to %2 MB, more than the %3 MB allowed here. Nothing was unpacked.")
            .arg(FArchive, megabytes(FTotal), megabytes(FSizeLimit));
    const qint64 available = QStorageInfo(aFolder).bytesAvailable();
    if (available < 0 || FTotal <= available)
        return {};
    return QStringLiteral("Archive \"%1\" unpacks to %2 MB, but only %3 MB are free in \"%4\". Nothing was unpacked.")
        .arg(FArchive, megabytes(FTotal), megabytes(available), aFolder);
}

void TExtraction::ReportEntry(int aEntry, qint64 aDone)
{
    const TEntry &entry = FEntries[static_cast<size_t>(aEntry)];
    if (entry.Kind == TEntryKind::File) {
        FDone += aDone - FReported[static_cast<size_t>(aEntry)];
        FReported[static_cast<size_t>(aEntry)] = aDone;
    }
    if (FOnEntry)
        FOnEntry(entry.Name, aDone, entry.Kind == TEntryKind::File ? entry.Size : 0);
    if (FOnArchive)
        FOnArchive(FDone, FTotal);
}

QString TExtraction::CreateFolders()
{
    // Every folder an entry needs, parents first; no links exist yet, so
    // nothing here can be redirected.
    QSet<QByteArray> made;
    auto makeDir = [&](const QByteArray &aRel) -> QString {
        if (made.contains(aRel))
            return {};
        const QByteArray path = FRoot + '/' + aRel;
        if (::mkdir(path.constData(), 0700) != 0) {
            const int err = errno;
            struct stat st {};
            if (!(err == EEXIST && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)))
                return QStringLiteral("Cannot create folder \"%1\": %2").arg(QFile::decodeName(path), SysError(err));
        }
        made.insert(aRel);
        return {};
    };
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry &entry = FEntries[i];
        const QList<QByteArray> parts = entry.RelPath.split('/');
        const int parents = entry.Kind == TEntryKind::Dir ? parts.size() : parts.size() - 1;
        for (int n = 1; n <= parents; ++n) {
            const QString error = makeDir(JoinPath(parts.mid(0, n)));
            if (!error.isEmpty())
                return error;
        }
        if (entry.Kind == TEntryKind::Dir)
            ReportEntry(static_cast<int>(i), 0);
    }
    return {};
}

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

QString TExtraction::CreateLinks()
{
    std::vector<size_t> made;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry &entry = FEntries[i];
        if (entry.Kind != TEntryKind::Link)
            continue;
        if (Cancelled())
            return CancelledText();
        zip_file_t *zf = KZip().FopenIndex(FZip.Zip, entry.Index, 0);
        if (!zf)
            return QStringLiteral("Archive \"%1\" is damaged: entry \"%2\": %3")
                .arg(FArchive, entry.Name, QString::fromUtf8(KZip().Strerror(FZip.Zip)));
        QByteArray target(static_cast<int>(std::min<qint64>(entry.Size, 4096)), '\0');
        const zip_int64_t n = target.isEmpty() ? 0 : KZip().Fread(zf, target.data(), target.size());
        const QString readError = n < 0 ? QString::fromUtf8(KZip().FileStrerror(zf)) : QString();
        KZip().Fclose(zf);
        if (n < 0 || n != entry.Size)
            return QStringLiteral("Archive \"%1\" is damaged: entry \"%2\": %3")
                .arg(FArchive, entry.Name, readError.isEmpty() ? QStringLiteral("bad link") : readError);
        QList<QByteArray> linkDir = entry.RelPath.split('/');
        linkDir.removeLast();
        if (!LinkStaysInside(FRoot, linkDir, target))
            return QStringLiteral("Archive \"%1\" holds a symbolic link that points outside the target folder: "
                                  "\"%2\" -> \"%3\". Nothing was unpacked.")
                .arg(FArchive, entry.Name, QFile::decodeName(target));
        const QByteArray path = FRoot + '/' + entry.RelPath;
        if (::symlink(target.constData(), path.constData()) != 0)
            return QStringLiteral("Cannot create symbolic link \"%1\": %2").arg(QFile::decodeName(path), SysError(errno));
        made.push_back(i);
        ReportEntry(static_cast<int>(i), 0);
    }
    // A later link can change where an earlier one leads; check the finished set.
    for (size_t i : made) {
        const TEntry &entry = FEntries[i];
        QList<QByteArray> linkDir = entry.RelPath.split('/');
        linkDir.removeLast();
        QByteArray buffer(4096, '\0');
        const QByteArray path = FRoot + '/' + entry.RelPath;
        const ssize_t n = ::readlink(path.constData(), buffer.data(), buffer.size());
        buffer.truncate(std::max<ssize_t>(n, 0));
        if (n <= 0 || !LinkStaysInside(FRoot, linkDir, buffer))
            return QStringLiteral("Archive \"%1\" holds a symbolic link that points outside the target folder: "
                                  "\"%2\". Nothing was unpacked.")
                .arg(FArchive, entry.Name);
    }
    return {};
}

QString TExtraction::FinishFolders()
{
    // Deepest first, so a read-only folder is closed only after its contents.
    std::vector<const TEntry *> dirs;
    for (const TEntry &entry : FEntries)
        if (entry.Kind == TEntryKind::Dir)
            dirs.push_back(&entry);
    std::sort(dirs.begin(), dirs.end(),
              [](const TEntry *a, const TEntry *b) { return a->RelPath.count('/') > b->RelPath.count('/'); });
    for (const TEntry *entry : dirs) {
        const QByteArray path = FRoot + '/' + entry->RelPath;
        ::chmod(path.constData(), entry->Mode);
    }
    // Folders no entry describes get what a new folder would get.
    QDirIterator it(QFile::decodeName(FRoot), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QSet<QByteArray> described;
    for (const TEntry *entry : dirs)
        described.insert(FRoot + '/' + entry->RelPath);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        struct stat st {};
        if (!described.contains(path) && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            ::chmod(path.constData(), 0777 & ~FUmask);
    }
    ::chmod(FRoot.constData(), 0777 & ~FUmask);
    return {};
}

QString TExtraction::Run(const QString &aTarget)
{
    const QString target = QDir::cleanPath(QFileInfo(aTarget).absoluteFilePath());
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink())
        return QStringLiteral("Target folder \"%1\" already exists.").arg(target);
    if (Cancelled())
        return CancelledText();

    QString error = OpenArchive(FArchive, FZip);
    if (error.isEmpty())
        error = ReadEntries();
    if (error.isEmpty())
        error = CheckLayout();
    if (!error.isEmpty())
        return error;

    const QString parent = targetInfo.absolutePath();
    if (!QDir().mkpath(parent))
        return QStringLiteral("Cannot create folder \"%1\".").arg(parent);
    // Leftovers of an unpack (or of its clean-up) that was killed never count
    // as unpacked; clear them. Others may write to this folder: only our own
    // real folders go, and never by a path that could lead elsewhere.
    const QString partialPrefix = QLatin1Char('.') + targetInfo.fileName() + QStringLiteral(".partial-");
    const QStringList stale = QDir(parent).entryList(
        {partialPrefix + QStringLiteral("??????"), partialPrefix + QStringLiteral("??????.discard-??????")},
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : stale)
        KDiscardFolder(parent, name);
    error = CheckFreeSpace(parent);
    if (!error.isEmpty())
        return error;

    QByteArray tmpl = QFile::encodeName(parent + QLatin1Char('/') + partialPrefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(tmpl.data()))
        return QStringLiteral("Cannot create folder in \"%1\": %2").arg(parent, SysError(errno));
    FRoot = tmpl;

    try {
        error = CreateFolders();
        if (error.isEmpty())
            error = WriteFiles();
        if (error.isEmpty())
            error = CreateLinks();
        if (error.isEmpty() && Cancelled())
            error = CancelledText();
        if (error.isEmpty())
            error = FinishFolders();
    } catch (...) {
        RemoveTree(FRoot);
        throw;
    }
    if (error.isEmpty() && ::rename(FRoot.constData(), QFile::encodeName(target).constData()) != 0)
        error = QStringLiteral("Cannot move the unpacked files to \"%1\": %2").arg(target, SysError(errno));
    if (!error.isEmpty()) {
        RemoveTree(FRoot);
        return error;
    }
    if (FOnArchive)
        FOnArchive(FTotal, FTotal);
    return {};
}

} // namespace

KZipExtractor::KZipExtractor(const QString &aArchiveFile) : FArchiveFile(aArchiveFile) {}

bool KZipExtractor::Extract(const QString &aTargetFolder)
{
    FErrorText.clear();
    try {
        TExtraction extraction(FArchiveFile, FOnArchive, FOnEntry, FIsCancelled, FThreadCount, FSizeLimit);
        FErrorText = extraction.Run(aTargetFolder);
    } catch (const std::exception &e) {
        FErrorText = QStringLiteral("Unpacking of \"%1\" failed: %2").arg(FArchiveFile, QString::fromLocal8Bit(e.what()));
    }
    return FErrorText.isEmpty();
}

void KZipExtractor::ExtractOrThrow(const QString &aTargetFolder)
{
    if (!Extract(aTargetFolder))
        throw KZipError(FErrorText);
}
