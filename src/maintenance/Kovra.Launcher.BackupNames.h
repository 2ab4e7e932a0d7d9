#pragma once
// Names of the backup archives and how long they are kept.
//
// An archive is "Kovra_Launcher_" + time stamp + ".zip", the time stamp being
// the local time as year_month_day-hour_minutes_seconds with the locale's
// short month name ("2017_Oct_12-14_05_33"). The month name is whatever the
// locale of the moment wrote ("Dez.", "févr.", "окт."), so a name is read back
// against the current locale first, then English, then every locale Qt knows:
// archives stay recognised after the user changed the language. A name whose
// date cannot be read is never deleted, and never stops a backup. The time
// stamp itself is KUniqueFileStamp's (infrastructure/Kovra.Utils.h).

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

inline const char *const cBackupFilePrefix = "Kovra_Launcher_"; // with the trailing "_"
inline const char *const cBackupFileExtension = ".zip";
// Archives dated this many days before today are kept; older ones go.
constexpr int cBackupKeepDays = 15;

// 1..12 for a short month name written by aLocale, by English, or by any
// other locale (compared ignoring letter case); 0 when no locale writes it or
// other locales give it different months.
int KBackupMonth(const QString &aName, const QLocale &aLocale);

// The date in an archive's file name (without folder), or an invalid date
// when the name does not break down into year, month and day.
QDate KBackupDate(const QString &aFileName, const QLocale &aLocale);

// The archives of the folder, by name: ordinary files (no folders, links or
// hidden files) named "Kovra_Launcher_*.zip", letter case counted.
QStringList KBackupArchives(const QString &aBackupFolder);

struct TKRetentionResult {
    QStringList Deleted;    // removed
    QStringList Unreadable; // named like an archive, date unreadable: left alone
    QStringList Failed;     // too old, but the removal failed
};

// Removes the archives of aBackupFolder dated more than cBackupKeepDays
// before aToday (the time in the name does not count). Other files are
// never touched.
TKRetentionResult KDeleteOldBackups(const QString &aBackupFolder, const QDate &aToday, const QLocale &aLocale);
