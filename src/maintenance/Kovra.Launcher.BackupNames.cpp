#include "maintenance/Kovra.Launcher.BackupNames.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace {

// A short month name as the stamp carries it, for comparison.
QString MonthKey(QString aName)
{
    aName.replace(QLatin1Char('/'), QLatin1Char('_'));
    return aName.toCaseFolded();
}

// Both spellings a locale may use for the short name ("MMM" takes the
// format form; some languages inflect it).
void AddNames(QHash<QString, int> &aTable, const QLocale &aLocale)
{
    for (int m = 1; m <= 12; ++m)
        for (const QString &name : {aLocale.monthName(m, QLocale::ShortFormat),
                                    aLocale.standaloneMonthName(m, QLocale::ShortFormat)}) {
            if (name.isEmpty())
                continue;
            const QString key = MonthKey(name);
            const auto it = aTable.constFind(key);
            if (it == aTable.constEnd())
                aTable.insert(key, m);
            else if (*it != m)
                aTable[key] = 0; // "lis" is October in Croatian, November in Polish
        }
}

// Every locale's short month names; 0 for a name two locales read as
// different months. Built once: it takes every locale Qt knows.
const QHash<QString, int> &AllLocalesMonths()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> names;
        for (const QLocale &locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
            AddNames(names, locale);
        return names;
    }();
    return table;
}

int MonthIn(const QLocale &aLocale, const QString &aKey)
{
    QHash<QString, int> names;
    AddNames(names, aLocale);
    return names.value(aKey, 0);
}

// The value of a run of decimal digits of any script.
int DigitsValue(QStringView aDigits)
{
    int value = 0;
    for (const char32_t c : aDigits.toUcs4())
        value = value * 10 + QChar::digitValue(c);
    return value;
}

} // namespace

int KBackupMonth(const QString &aName, const QLocale &aLocale)
{
    if (aName.isEmpty())
        return 0;
    const QString key = MonthKey(aName);
    // The locale of the moment wins over the others, and English (which
    // many systems ran under) over the rest.
    if (const int m = MonthIn(aLocale, key))
        return m;
    if (const int m = MonthIn(QLocale(QLocale::English, QLocale::UnitedStates), key))
        return m;
    return AllLocalesMonths().value(key, 0);
}

QDate KBackupDate(const QString &aFileName, const QLocale &aLocale)
{
    const QString prefix = QString::fromLatin1(cBackupFilePrefix);
    const int at = aFileName.indexOf(prefix);
    if (at < 0)
        return {};
    const QString rest = aFileName.mid(at + prefix.size());
    // Year and day are digits; the month between them may itself hold "_"
    // or "-", so the day is the last number before a "-". Names are written
    // with 0-9, but archives of older builds carry the digits of an Arabic
    // or Persian locale, and are still read.
    static const QRegularExpression datePart(QStringLiteral("^(\\d{1,6})_(.+)_(\\d{1,2})-"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = datePart.match(rest);
    if (!match.hasMatch())
        return {};
    const int month = KBackupMonth(match.captured(2), aLocale);
    if (month == 0)
        return {};
    return QDate(DigitsValue(match.capturedView(1)), month, DigitsValue(match.capturedView(3))); // invalid for 30 February
}

QStringList KBackupArchives(const QString &aBackupFolder)
{
    const QString mask = QString::fromLatin1(cBackupFilePrefix) + QStringLiteral("*")
        + QString::fromLatin1(cBackupFileExtension);
    return QDir(aBackupFolder).entryList({mask}, QDir::Files | QDir::NoSymLinks | QDir::CaseSensitive, QDir::Name);
}

TKRetentionResult KDeleteOldBackups(const QString &aBackupFolder, const QDate &aToday, const QLocale &aLocale)
{
    TKRetentionResult result;
    const QDate oldestKept = aToday.addDays(-cBackupKeepDays);
    const QDir folder(aBackupFolder);
    for (const QString &name : KBackupArchives(aBackupFolder)) {
        const QDate date = KBackupDate(name, aLocale);
        if (!date.isValid()) {
            result.Unreadable.append(name);
            continue;
        }
        if (date >= oldestKept)
            continue;
        if (QFile::remove(folder.filePath(name)))
            result.Deleted.append(name);
        else
            result.Failed.append(name);
    }
    return result;
}
