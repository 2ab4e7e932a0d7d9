/*
 * Replaces the installed program with the contents of a package and keeps a way back while doing
 * so. KInstallUpdate drives the work: it renews the set-aside name, joins the parts if there are
 * several, and passes one archive to KUnpackUpdate. That function fills a hidden staging folder,
 * checks it, and only then renames its files into the program folder. The state between steps
 * lives on disk, in the set-aside name and the temporary names. These are made beside their
 * targets, because rename works only within one file system.
 */
#include "maintenance/Kovra.Launcher.UpdateInstall.h"

#include "infrastructure/KFolderDiscard.h"
#include "infrastructure/KProgramFile.h"
#include "infrastructure/KZipExtractor.h"
#include "maintenance/Kovra.Launcher.SplitZip.h"
#include "maintenance/Kovra.Launcher.Update.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it has to run before another system call can overwrite the reason.
QString SystemError() { return QString::fromLocal8Bit(strerror(errno)); }

// Uses lstat, so a link whose target is gone still counts as existing.
bool Exists(const QString &aPath)
{
    struct stat st;
    return lstat(QFile::encodeName(aPath).constData(), &st) == 0;
}

// Device and inode together identify a file, which tells a hard link from a copy with the same
// bytes.
bool SameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return lstat(QFile::encodeName(a).constData(), &sa) == 0 && lstat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RenameOver(const QString &aFrom, const QString &aTo)
{
    return ::rename(QFile::encodeName(aFrom).constData(), QFile::encodeName(aTo).constData()) == 0;
}

// The random number is padded to eight hex digits: "update" with 0x2a gives "/.update.0000002a".
QString HiddenName(const QString &aFolder, const QString &aWhat)
{
    return aFolder + QStringLiteral("/.%1.%2").arg(aWhat).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                QLatin1Char('0'));
}

// A copy under a temporary name, renamed to its final name when complete.
bool CopyInOneStep(const QString &aFrom, const QString &aTo, QString *aError)
{
    const QFileInfo to(aTo);
    const QString temporary = HiddenName(to.path(), to.fileName());
    if (!QFile::copy(aFrom, temporary)) {
        if (aError)
            *aError = QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(aFrom, aTo);
        return false;
    }
    QFile::setPermissions(temporary, QFile::permissions(aFrom));
    if (!RenameOver(temporary, aTo)) {
        if (aError)
            *aError = SystemError();
        // The error text was taken above, before this removal can change errno.
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// The files (and links) of the unpacked tree, relative to it; the
// executable's name last.
QStringList StagedFiles(const QString &aStage, const QString &aExecutableName)
{
    QStringList files;
    QDirIterator it(aStage, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Folders are not listed themselves, so an empty one in the package is not created in the
    // program folder.
    while (it.hasNext()) {
        const QString relative = QDir(aStage).relativeFilePath(it.next());
        if (relative != aExecutableName)
            files << relative;
    }
    files.sort();
    // Added without looking for it in the stage; KUnpackUpdate has already checked that it is
    // there.
    files << aExecutableName;
    return files;
}

// Stops at the first failure. As the executable comes last in aFiles, a failure on an earlier file
// leaves the installed executable untouched.
bool MoveIntoPlace(const QString &aStage, const QString &aFolder, const QStringList &aFiles, QString *aError)
{
    for (const QString &relative : aFiles) {
        const QString target = aFolder + QLatin1Char('/') + relative;
        const QString parent = QFileInfo(target).path();
        if (!QDir().mkpath(parent)) {
            if (aError)
                *aError = QStringLiteral("Cannot create the folder \"%1\"").arg(parent);
            return false;
        }
        // A rename cannot put a file over a folder. A link to a folder may pass, since the rename
        // replaces the link and not what it points to.
        if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink()) {
            if (aError)
                *aError = QStringLiteral("A folder is in the way of \"%1\"").arg(target);
            return false;
        }
        if (!RenameOver(aStage + QLatin1Char('/') + relative, target)) {
            if (aError)
                *aError = QStringLiteral("Cannot replace \"%1\": %2").arg(target, SystemError());
            return false;
        }
    }
    return true;
}

} // namespace

void KRemoveSetAside(const QString &aExecutable)
{
    const QString old = KSetAsideFile(aExecutable);
    if (Exists(old) && ::unlink(QFile::encodeName(old).constData()) != 0)
        throw EKUpdateError(QStringLiteral("Cannot delete the file."));
}

bool KSetAsideExecutable(const QString &aExecutable, QString *aError)
{
    const QString old = KSetAsideFile(aExecutable);
    // The link fails if the name is already taken or links are not supported; the copy then serves
    // both cases, as its final rename replaces an existing file.
    if (::link(QFile::encodeName(aExecutable).constData(), QFile::encodeName(old).constData()) == 0)
        return true;
    return CopyInOneStep(aExecutable, old, aError);
}

void KPutBackExecutable(const QString &aExecutable)
{
    const QString old = KSetAsideFile(aExecutable);
    if (!Exists(old))
        return;
    // Two names of one file: the second simply goes. Otherwise the old file
    // takes its name back in one step, over whatever stands there.
    if (SameFile(old, aExecutable))
        ::unlink(QFile::encodeName(old).constData());
    else
        RenameOver(old, aExecutable);
}

bool KUnpackUpdate(const QString &aArchive, const QString &aExecutable, QString *aError)
{
    const QFileInfo exe(aExecutable);
    const QString folder = exe.absolutePath();
    const QString stage = HiddenName(folder, QStringLiteral("update"));
    // Reads the archive's or the check's reason into aError and drops the stage; up to the move
    // nothing in the program folder itself has been replaced.
    const auto fail = [&](const QString &aText) {
        if (aError)
            *aError = aText;
        KDiscardFolder(folder, QFileInfo(stage).fileName());
        return false;
    };
    KZipExtractor extractor(aArchive);
    if (!extractor.Extract(stage))
        return fail(extractor.ErrorText());
    const QString stagedExe = stage + QLatin1Char('/') + exe.fileName();
    const QFileInfo staged(stagedExe);
    // isFile follows links, so a link to a regular file needs the second test to be refused.
    if (!staged.isFile() || staged.isSymLink())
        return fail(QStringLiteral("The package does not hold \"%1\"").arg(exe.fileName()));
    QString reason;
    if (!KMakeProgramExecutable(stagedExe, &reason))
        return fail(QStringLiteral("\"%1\" in the package is not a program: %2").arg(exe.fileName(), reason));
    // MoveIntoPlace has already filled aError, so this path cleans up without going through fail.
    if (!MoveIntoPlace(stage, folder, StagedFiles(stage, exe.fileName()), aError)) {
        KDiscardFolder(folder, QFileInfo(stage).fileName());
        return false;
    }
    KDiscardFolder(folder, QFileInfo(stage).fileName());
    return true;
}

eTInstallResult KInstallUpdate(const QStringList &aPackageFiles, const QString &aExecutable, QString *aError)
{
    // Raises before anything else is changed, so a set-aside file that cannot be deleted ends the
    // update here.
    KRemoveSetAside(aExecutable);
    // Without a set-aside copy the update still goes on: the executable's
    // path is only ever replaced in one step.
    KSetAsideExecutable(aExecutable);

    QString archive = aPackageFiles.value(aPackageFiles.size() - 1);
    QString joined;
    bool ok = true;
    // With App.z01 and App.zip, both are joined into a hidden archive. A single App.zip is
    // unpacked directly, and joined stays empty so that the download is not removed below.
    if (aPackageFiles.size() > 1) {
        joined = HiddenName(QFileInfo(aExecutable).absolutePath(), QStringLiteral("package")) + QStringLiteral(".zip");
        ok = KJoinSplitArchive(aPackageFiles, joined, aError);
        archive = joined;
    }
    // A failed join skips the unpacking and keeps the reason the join gave.
    ok = ok && KUnpackUpdate(archive, aExecutable, aError);
    if (!joined.isEmpty())
        QFile::remove(joined);
    if (!ok) {
        KPutBackExecutable(aExecutable);
        return eTInstallResult::eirFailed;
    }
    return eTInstallResult::eirUpdated;
}
