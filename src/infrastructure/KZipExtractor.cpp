// The unpack as a whole: the archive opened, checked and written into a
// hidden folder beside the target, which is renamed into place when complete
// and removed otherwise; the progress it reports; and KZipExtractor itself.

#include "infrastructure/KZipExtractor.h"
#include "infrastructure/KZipExtractor.Internal.h"
#include "infrastructure/KFolderDiscard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <stdlib.h>

namespace kzipextractor {

QString SysError(int aErrno) { return QString::fromLocal8Bit(strerror(aErrno)); }

namespace {
// Removes a folder tree of ours by its full path.
void RemoveTree(const QByteArray &aPath)
{
    // KDiscardFolder takes the parent folder and the name separately.
    const QFileInfo info(QFile::decodeName(aPath));
    KDiscardFolder(info.absolutePath(), info.fileName());
}
} // namespace

// Returns an empty text on success, and aHandle then closes the archive in its destructor. Pass an
// empty handle: a pointer already in it would be overwritten and never discarded.
QString OpenArchive(const QString &aFile, TZipHandle &aHandle)
{
    int code = 0;
    aHandle.Zip = KZip().Open(QFile::encodeName(aFile).constData(), ZIP_RDONLY, &code);
    if (aHandle.Zip)
        return {};
    // No handle exists after a failed open, so a temporary error object turns the bare code into
    // text; the text is copied before ErrorFini releases it.
    zip_error_t error;
    KZip().ErrorInitWithCode(&error, code);
    const QString text = QString::fromUtf8(KZip().ErrorStrerror(&error));
    KZip().ErrorFini(&error);
    return QStringLiteral("Cannot open archive \"%1\": %2").arg(aFile, text);
}

// aDone is the entry's running total, not an increment, so only the growth since its last report
// is added to FDone. Reports of 0, 1048576 and 1500000 add 0, 1048576 and 451424. There is no
// lock, so call it only on the thread running the unpack. The callbacks may throw.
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

// Steps return an error text, empty for success, and each runs only if those before it succeeded.
// Nothing is created on disk until the archive has been opened, read and checked.
QString TExtraction::Run(const QString &aTarget)
{
    const QString target = QDir::cleanPath(QFileInfo(aTarget).absoluteFilePath());
    const QFileInfo targetInfo(target);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to refuse
    // that too.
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
    // The six question marks match the six characters mkdtemp fills in: for the target "out", a
    // leftover is named like ".out.partial-a1B2c3". Hidden is needed because of the leading dot.
    const QStringList stale = QDir(parent).entryList(
        {partialPrefix + QStringLiteral("??????"), partialPrefix + QStringLiteral("??????.discard-??????")},
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : stale)
        KDiscardFolder(parent, name);
    // Comes after the leftovers are cleared, so the space they held counts as free.
    error = CheckFreeSpace(parent);
    if (!error.isEmpty())
        return error;

    // The temporary folder shares the target's parent, which lets the final rename move it as a
    // whole instead of copying. mkdtemp writes the chosen name into tmpl, so FRoot can be set only
    // afterwards.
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
        // Last poll before the result is put in place; CreateLinks polls only when it meets a
        // link.
        if (error.isEmpty() && Cancelled())
            error = CancelledText();
        if (error.isEmpty())
            error = FinishFolders();
    } catch (...) {
        // Callbacks can throw out of any step. WriteFiles joins its workers before passing an
        // exception on, so nothing is still writing into the tree removed here.
        RemoveTree(FRoot);
        throw;
    }
    // If a folder with contents has appeared at the target meanwhile, rename fails and the
    // unpacked tree is removed.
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

} // namespace kzipextractor

using kzipextractor::TExtraction;

KZipExtractor::KZipExtractor(const QString &aArchiveFile) : FArchiveFile(aArchiveFile) {}

// Each call runs a fresh TExtraction, whose references to the callbacks stay valid because this
// object outlives it. An empty FErrorText means success. Exceptions not derived from
// std::exception pass through to the caller.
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

// A std::exception thrown by a callback also arrives as KZipError, since Extract has already
// turned it into text.
void KZipExtractor::ExtractOrThrow(const QString &aTargetFolder)
{
    if (!Extract(aTargetFolder))
        throw KZipError(FErrorText);
}
