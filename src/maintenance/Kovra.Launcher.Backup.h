#pragma once
// The backup of the settings files: "Config.ini", "Group.kini", "Params.kini"
// and "ClpBrd.kdat" (those that exist, in that order) deflated into a dated
// archive in "Backups/" beside them; archives older than cBackupKeepDays go
// at the same time (Kovra.Launcher.BackupNames).

#include "maintenance/Kovra.Launcher.BackupNames.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <stdexcept>

inline const char *const cBackupFolderError = "Access denied. Cannot create backup folder.";

// Raised for anything that stops a backup; the message is for the user.
class KBackupError : public std::runtime_error {
public:
    explicit KBackupError(const QString &aMessage)
        : std::runtime_error(aMessage.toStdString()), FMessage(aMessage) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// aParentFolder (ending with "/") + "Backups/".
QString KBackupFolder(const QString &aParentFolder);
// The files a backup holds, in the archive's order.
QStringList KBackupFileNames();

struct TKBackupResult {
    QString Archive; // full path of the new archive
    TKRetentionResult Retention;
};

// Creates the backup folder when missing (cBackupFolderError when it cannot
// be), applies the retention rule for aToday, and writes the new archive,
// named by GetUniqueFilename under the locale of the moment. KBackupError on
// failure: no archive is then left, and the settings files are only read.
TKBackupResult KTakeBackup(const QString &aParentFolder, const QDate &aToday = QDate::currentDate(),
                           const QLocale &aLocale = QLocale());
