#include "maintenance/Kovra.Launcher.Restore.h"

#include "infrastructure/KFolderDiscard.h"
#include "infrastructure/KZipExtractor.h"
#include "infrastructure/KZipLibrary.h"
#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.Backup.h"
#include "shell/Kovra.Launcher.Config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deflate spends at least two bits on a match of at most 258 bytes: no
// deflated data unpacks to more than 1032 times its size (stored data to
// exactly its size).
constexpr qint64 cDeflateMaxRatio = 1032;
// Hidden, beside the settings: the same file system, so files move in by rename.
const char *const cStagingFolder = ".Kovra_Launcher_restore";

QString SysError(int aErrno) { return QString::fromLocal8Bit(strerror(aErrno)); }
QByteArray Path(const QString &aPath) { return QFile::encodeName(aPath); }

[[noreturn]] void Refuse(const QString &aArchive, const QString &aWhy)
{
    throw KRestoreError(
        QStringLiteral("The backup \"%1\" cannot be restored: %2\nNo settings file was changed.").arg(aArchive, aWhy));
}

bool LExists(const QString &aPath, struct stat *aStat = nullptr)
{
    struct stat st {};
    const bool exists = ::lstat(Path(aPath).constData(), &st) == 0;
    if (aStat)
        *aStat = st;
    return exists;
}

bool IsFolder(const QString &aPath)
{
    struct stat st {};
    return LExists(aPath, &st) && S_ISDIR(st.st_mode);
}

QString Megabytes(qint64 aBytes) { return QString::number(double(aBytes) / (1024.0 * 1024.0), 'f', 2); }

// Only the settings files, each once, at the archive's root: anything else
// (a path, a name of another file, the program itself) never reaches the
// program folder. Sizes no compressed data of the archive can produce are a
// bomb or damage.
void CheckEntries(const QString &aArchive)
{
    int code = 0;
    zip_t *zip = KZip().Open(Path(aArchive).constData(), ZIP_RDONLY, &code);
    if (!zip) {
        zip_error_t error;
        KZip().ErrorInitWithCode(&error, code);
        const QString text = QString::fromUtf8(KZip().ErrorStrerror(&error));
        KZip().ErrorFini(&error);
        Refuse(aArchive, QStringLiteral("it is damaged or not a zip archive (%1).").arg(text));
    }
    const QStringList allowed = KBackupFileNames();
    QSet<QString> seen;
    QString problem;
    qint64 announced = 0;
    const zip_int64_t count = KZip().GetNumEntries(zip, 0);
    for (zip_int64_t i = 0; i < count && problem.isEmpty(); ++i) {
        const char *raw = KZip().GetName(zip, static_cast<zip_uint64_t>(i), 0);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!allowed.contains(name))
            problem = QStringLiteral("it holds \"%1\", which is not one of the settings files.").arg(name);
        else if (seen.contains(name))
            problem = QStringLiteral("it holds \"%1\" twice.").arg(name);
        seen.insert(name);
        zip_stat_t st;
        if (KZip().StatIndex(zip, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            announced += static_cast<qint64>(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 62));
    }
    KZip().Discard(zip);
    const qint64 limit = KRestoreSizeLimit(aArchive);
    if (problem.isEmpty() && announced > limit)
        problem = QStringLiteral("it announces %1 MB, more than its %2 MB of compressed data can hold.")
                      .arg(Megabytes(announced), Megabytes(QFileInfo(aArchive).size()));
    if (count <= 0 && problem.isEmpty())
        problem = QStringLiteral("it holds no settings file.");
    if (!problem.isEmpty())
        Refuse(aArchive, problem);
}

// A second name for the current file (a copy where the file system has no
// hard links), made before anything is replaced.
QString KeepAside(const QString &aFile, const QString &aAside)
{
    ::unlink(Path(aAside).constData());
    if (::link(Path(aFile).constData(), Path(aAside).constData()) == 0)
        return {};
    const int linkError = errno;
    if (linkError == ENOENT || linkError == EACCES || linkError == EROFS || linkError == ENOSPC)
        return SysError(linkError);
    if (!QFile::copy(aFile, aAside))
        return QStringLiteral("cannot copy it");
    if (!KSyncFile(aAside)) {
        const int err = errno;
        ::unlink(Path(aAside).constData());
        return SysError(err);
    }
    return {};
}

// The hidden unpack folder goes however the restore ends.
struct TStaging {
    QString Parent;
    QString Name;
    ~TStaging() { Discard(); }
    void Discard()
    {
        if (IsFolder(Parent + QLatin1Char('/') + Name))
            KDiscardFolder(Parent, Name);
    }
    // Also what a killed unpack or discard left: the extractor's partial
    // folder and the folders a discard moves aside, all named after ours.
    void DiscardStale()
    {
        Discard();
        const QStringList stale = QDir(Parent).entryList(
            {Name + QStringLiteral(".discard-*"), QLatin1Char('.') + Name + QStringLiteral(".partial-*")},
            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QString &name : stale)
            KDiscardFolder(Parent, name);
    }
};

} // namespace

qint64 KRestoreSizeLimit(const QString &aArchive)
{
    return std::max<qint64>(0, QFileInfo(aArchive).size()) * cDeflateMaxRatio;
}

void KRestoreBackup(const QString &aParentFolder, const QString &aArchive)
{
    if (!QFileInfo(aArchive).isFile())
        Refuse(aArchive, QStringLiteral("the file does not exist."));
    CheckEntries(aArchive);

    const QString parent = QDir::cleanPath(QFileInfo(aParentFolder).absoluteFilePath());
    const QString folder = parent + QLatin1Char('/');
    TStaging staging{parent, QString::fromLatin1(cStagingFolder)};
    staging.DiscardStale(); // left by a restore that was killed
    const QString staged = folder + staging.Name + QLatin1Char('/');

    KZipExtractor extractor(aArchive);
    extractor.SetSizeLimit(KRestoreSizeLimit(aArchive));
    if (!extractor.Extract(staged))
        Refuse(aArchive, extractor.ErrorText());

    // What was unpacked must be plain files of the expected names (a
    // symbolic link named "Config.ini" would make the settings point
    // anywhere).
    const QStringList names = KBackupFileNames();
    for (const QFileInfo &info : QDir(staged).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                            | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (!names.contains(info.fileName()) || !LExists(info.absoluteFilePath(), &st) || !S_ISREG(st.st_mode))
            Refuse(aArchive, QStringLiteral("\"%1\" in it is not a plain settings file.").arg(info.fileName()));
    }

    // Everything that could stop the swap is checked before the first change.
    const QStringList withOldCopy = names.mid(0, 3); // not the notes
    for (const QString &name : names) {
        if (IsFolder(folder + name))
            Refuse(aArchive, QStringLiteral("\"%1\" is a folder.").arg(folder + name));
        if (withOldCopy.contains(name) && IsFolder(folder + QString::fromLatin1(cOldFilePrefix) + name))
            Refuse(aArchive, QStringLiteral("\"%1\" is a folder.").arg(folder + QString::fromLatin1(cOldFilePrefix) + name));
    }
    // Second names a killed restore left; never the only copy of a file.
    for (const QString &name : withOldCopy)
        ::unlink(Path(folder + QLatin1Char('.') + QString::fromLatin1(cOldFilePrefix) + name + QStringLiteral(".restore"))
                     .constData());
    QStringList asides;
    auto dropAsides = [&] {
        for (const QString &aside : asides)
            ::unlink(Path(aside).constData());
    };
    for (const QString &name : withOldCopy) {
        const QString current = folder + name;
        if (!LExists(current))
            continue;
        const QString aside = folder + QLatin1Char('.') + QString::fromLatin1(cOldFilePrefix) + name + QStringLiteral(".restore");
        const QString error = KeepAside(current, aside);
        if (!error.isEmpty()) {
            dropAsides();
            Refuse(aArchive, QStringLiteral("\"%1\" cannot be kept as \"%2%3\": %4")
                                 .arg(current, QString::fromLatin1(cOldFilePrefix), name, error));
        }
        asides.append(aside);
    }
    for (const QString &name : names) {
        const QString file = staged + name;
        if (!LExists(file))
            continue;
        struct stat current {};
        // The restored file keeps the permissions the user gave the current one.
        if (::stat(Path(folder + name).constData(), &current) == 0)
            ::chmod(Path(file).constData(), current.st_mode & 07777);
        if (!KSyncFile(file)) {
            const int err = errno;
            dropAsides();
            Refuse(aArchive, QStringLiteral("\"%1\" cannot be written: %2").arg(file, SysError(err)));
        }
    }

    // The swap: renames within one folder, one file at a time. The "Old_"
    // name is taken first, so the current file always has a second name
    // before it is replaced.
    auto fail = [&](const QString &aFile, int aErr) {
        throw KRestoreError(QStringLiteral("The restore stopped at \"%1\": %2").arg(aFile, SysError(aErr)));
    };
    for (const QString &name : names) {
        const QString current = folder + name;
        if (withOldCopy.contains(name)) {
            const QString old = folder + QString::fromLatin1(cOldFilePrefix) + name;
            const QString aside = folder + QLatin1Char('.') + QString::fromLatin1(cOldFilePrefix) + name + QStringLiteral(".restore");
            struct stat asideStat {};
            struct stat oldStat {};
            if (asides.contains(aside) && LExists(aside, &asideStat) && LExists(old, &oldStat)
                && asideStat.st_dev == oldStat.st_dev && asideStat.st_ino == oldStat.st_ino) {
                // A killed restore already gave the current file its "Old_"
                // name; rename would keep both names of the one file.
                ::unlink(Path(aside).constData());
            } else if (asides.contains(aside)) {
                if (::rename(Path(aside).constData(), Path(old).constData()) != 0)
                    fail(old, errno);
            } else if (::unlink(Path(old).constData()) != 0 && errno != ENOENT) {
                fail(old, errno);
            }
        }
        const QString file = staged + name;
        if (LExists(file)) {
            if (::rename(Path(file).constData(), Path(current).constData()) != 0)
                fail(current, errno);
        } else if (withOldCopy.contains(name) && ::unlink(Path(current).constData()) != 0 && errno != ENOENT) {
            fail(current, errno);
        }
    }
    KSyncFolder(parent);
}
