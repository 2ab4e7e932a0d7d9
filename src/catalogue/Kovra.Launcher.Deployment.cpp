// Bringing a discovered file to where it runs: copy from the source folder,
// unpack a build archive once, and hand the start to the main window.

#include "catalogue/Kovra.Launcher.Application.h"
#include "infrastructure/KProgramFile.h"
#include "infrastructure/KZipExtractor.h"
#include "maintenance/Kovra.Launcher.DownloadManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <sys/stat.h>

namespace {

const char *const cDownloadAgainQuestion = "The file already exsit, do you want to download again ?";

bool IsZipFile(const QString &aFileName)
{
    return aFileName.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}

// An archive made on Windows stores no Unix modes, so the build's program
// arrives without the execute bit. The group names it as the program to
// run; when its content is one, it gets the bit (within the umask). Only a
// file inside the unpacked build is touched, never one a link or ".." leads
// to elsewhere.
void MakeBuildProgramExecutable(const QString &aTargetFolder, const QString &aExecutable)
{
    if (aExecutable.isEmpty() || QDir::isAbsolutePath(aExecutable))
        return;
    const QString root = QFileInfo(aTargetFolder).canonicalFilePath();
    const QString file = QFileInfo(QDir(aTargetFolder).filePath(aExecutable)).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + QLatin1Char('/')))
        return;
    if (!KIsProgramFile(file))
        KMakeProgramExecutable(file); // when it cannot, the start says why
}

// Enough to tell whether a download put a new file in place (it renames a
// finished file over the old one).
struct TFileStamp {
    bool Exists = false;
    ino_t Inode = 0;
    struct timespec Changed {};
    bool operator==(const TFileStamp &a) const
    {
        return Exists == a.Exists && Inode == a.Inode && Changed.tv_sec == a.Changed.tv_sec
            && Changed.tv_nsec == a.Changed.tv_nsec;
    }
};

TFileStamp StampOf(const QString &aPath)
{
    TFileStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(aPath).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        stamp.Exists = true;
        stamp.Inode = st.st_ino;
        stamp.Changed = st.st_ctim;
    }
    return stamp;
}

} // namespace

bool TKApplication::CopyFromSourceFolder()
{
    if (!FOwner->NeedToCopy())
        return true;
    IKLaunchHost *host = KLaunchHost();
    const QString destination = FOwner->SourceFolderCopyTo() + FFileName;
    if (QFileInfo::exists(destination) && !host->AskYesNo(QString::fromUtf8(cDownloadAgainQuestion)))
        return true; // the copy from before is used
    const QString source = FOwner->SourceFolderPrefix() + FOwner->SourceFolder() + FFileName;
    const TFileStamp before = StampOf(destination);
    try {
        std::unique_ptr<IKDownloadManager> manager = host->CreateDownloadManager();
        if (!manager)
            return false;
        manager->Add(source, destination);
        if (!manager->Download())
            return false;
        // A download that skipped its only item (missing source, an HTTP
        // error) still ends "not cancelled"; without a new file it failed.
        const TFileStamp after = StampOf(destination);
        if (!after.Exists || (before.Exists && after == before)) {
            // One box per failed copy: the download may have named the
            // cause already (a server that refused the address).
            const IKDownloadManager::TFailure failure = manager->Failure(source);
            if (!failure.Shown)
                host->ShowError(QStringLiteral("Cannot copy \"%1\" to \"%2\".").arg(source, destination) +
                                (failure.Reason.isEmpty() ? QString() : QLatin1Char('\n') + failure.Reason));
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        host->ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TKApplication::UnZip()
{
    if (FOwner->GroupType() != cGroupType_ZipFiles || !IsZipFile(FFileName))
        return false;
    const QString target = TargetFolder();
    // An existing folder counts as unpacked; the unpack below only ever
    // leaves a complete one.
    if (QFileInfo::exists(target))
        return false;
    KZipExtractor extractor(FOwner->FinalSourceFolder() + FFileName);
    if (IKUnzipProgress *progress = KLaunchHost()->UnzipProgress()) {
        extractor.SetOnArchiveProgress([progress](qint64 aDone, qint64 aTotal) { progress->ArchiveProgress(aDone, aTotal); });
        extractor.SetOnEntryProgress([progress](const QString &aName, qint64 aDone, qint64 aTotal) {
            progress->EntryProgress(aName, aDone, aTotal);
        });
    }
    extractor.ExtractOrThrow(target); // errors go to the caller's error reporting
    return true;
}

bool TKApplication::StartsAsProgram() const
{
    if (!FOwner->IsFolder())
        return true;
    QString file = FOwner->FinalSourceFolder() + FFileName;
    if (!QFileInfo::exists(file))
        file = FOwner->SourceFolder() + FFileName;
    return KIsProgramFile(file);
}

bool TKApplication::RunExecutable(const QString &aParameter)
{
    const QString parameter =
        FOwner->ISFixedParameter() ? aParameter + QLatin1Char(' ') + FOwner->FixedParameter() : aParameter;
    QString executable = FOwner->ExecutableName();
    QString workingFolder = TargetFolder();
    if (executable.isEmpty()) {
        executable = FFileName;
        workingFolder = FOwner->FinalSourceFolder();
    } else if (FOwner->GroupType() == cGroupType_ZipFiles) {
        MakeBuildProgramExecutable(workingFolder, executable);
    }
    TCheckBoxState runAsAdmin = FOwner->RunAsAdmin();
    if (runAsAdmin != cbUnchecked && !StartsAsProgram())
        runAsAdmin = cbUnchecked; // only programs are elevated
    KLaunchHost()->RunApplication(Name(), executable, parameter, workingFolder, FOwner->SkipFromRecent(), runAsAdmin);
    return true;
}
