#pragma once
// What the unpacking code's source files share: an archive's entries as the
// unpack sees them, the archive's libzip handle, and the unpack itself with
// its steps. For KZipExtractor only.

#include "infrastructure/KZipExtractor.h"
#include "infrastructure/KZipLibrary.h"
#include "infrastructure/Kovra.Utils.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace kzipextractor {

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

QString SysError(int aErrno);
QByteArray JoinPath(const QList<QByteArray> &aParts);

struct TZipHandle {
    zip_t *Zip = nullptr;
    ~TZipHandle()
    {
        if (Zip)
            KZip().Discard(Zip);
    }
};

QString OpenArchive(const QString &aFile, TZipHandle &aHandle);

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

} // namespace kzipextractor
