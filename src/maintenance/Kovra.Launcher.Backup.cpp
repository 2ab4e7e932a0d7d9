/*
 * Packs the settings files that exist into one new archive and clears expired archives and
 * abandoned temporaries from the backup folder first. KTakeBackup runs that sequence; the file
 * list and folder name it uses also stand on their own for other callers. A missing folder or a
 * failed write ends in KBackupError, while an old archive that cannot be deleted is only reported
 * in the result.
 */
#include "maintenance/Kovra.Launcher.Backup.h"

#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.ZipWriter.h"
#include "shell/Kovra.Launcher.Config.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary archives of a backup that was killed (ours, and libzip's own
// beside them); a running backup's are much younger. Only the exact names
// the writer gives an archive's name go, and only plain files of this user:
// whatever else the user keeps in the folder stays.
bool IsStaleTemporary(const QFileInfo &aInfo, const QDateTime &aBefore)
{
    // Matches a whole name such as "Kovra_Launcher_2017_Oct_12-14_05_33.zip"; the Unicode option
    // lets \d take digits of other scripts too.
    static const QRegularExpression archiveName(
        QStringLiteral("^%1.+-\\d{2}_\\d{2}_\\d{2}%2$")
            .arg(QRegularExpression::escape(QString::fromLatin1(cBackupFilePrefix)),
                 QRegularExpression::escape(QString::fromLatin1(cBackupFileExtension))),
        QRegularExpression::UseUnicodePropertiesOption);
    // The pattern checks only the shape and the time; KBackupDate also rejects a date such as 30
    // February.
    const QString archive = KZipWriterTemporaryOf(aInfo.fileName());
    if (!archiveName.match(archive).hasMatch() || !KBackupDate(archive, QLocale()).isValid())
        return false;
    // lstat looks at the link itself, so a symbolic link fails S_ISREG.
    struct stat st {};
    return ::lstat(QFile::encodeName(aInfo.absoluteFilePath()).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && st.st_uid == ::geteuid() && aInfo.lastModified() < aBefore;
}

void RemoveStaleTemporaries(const QString &aFolder)
{
    const QString mask = QLatin1Char('.') + QString::fromLatin1(cBackupFilePrefix) + QStringLiteral("*");
    // One hour: at 14:00, a temporary last modified at 12:59 goes and one from 13:30 stays.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
    for (const QFileInfo &info : QDir(aFolder).entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::NoSymLinks
                                                                       | QDir::CaseSensitive))
        if (IsStaleTemporary(info, before))
            QFile::remove(info.absoluteFilePath());
}

} // namespace

QString KBackupFolder(const QString &aParentFolder) { return aParentFolder + QString::fromLatin1(cBackups); }

QStringList KBackupFileNames()
{
    // Order matters: the restore keeps an "Old_" copy of the first three names only, and refuses
    // an archive holding any other name.
    return {QString::fromLatin1(cConfig_INI), QString::fromLatin1(cGroup_INI), QString::fromLatin1(cParam_INI),
            QString::fromLatin1(cClipbord_Data)};
}

TKBackupResult KTakeBackup(const QString &aParentFolder, const QDate &aToday, const QLocale &aLocale)
{
    const QString folder = KBackupFolder(aParentFolder);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw KBackupError(QString::fromLatin1(cBackupFolderError));
    if (!QFileInfo(folder).isDir())
        throw KBackupError(QString::fromLatin1(cBackupFolderError));

    TKBackupResult result;
    // With aToday 20 March, archives dated 5 March or later stay.
    result.Retention = KDeleteOldBackups(folder, aToday, aLocale);
    RemoveStaleTemporaries(folder);

    QList<TKZipWriterEntry> entries;
    for (const QString &name : KBackupFileNames()) {
        // The entry carries the bare name, without a folder, as the restore expects.
        const QString file = aParentFolder + name;
        if (QFileInfo(file).isFile())
            entries.append({name, file});
    }
    KZipWriter writer(entries);
    // The files are compressed while the unique name is chosen (that waits
    // for the clock).
    writer.Start();
    try {
        result.Archive = GetUniqueFilename(folder, QString::fromLatin1(cBackupFileExtension),
                                           QString::fromLatin1(cBackupFilePrefix));
        writer.Write(result.Archive);
    } catch (const KZipWriteError &error) {
        throw KBackupError(error.Message());
    } catch (const std::runtime_error &error) {
        throw KBackupError(QString::fromUtf8(error.what()));
    }
    return result;
}
