// Backup archive names. Any file name gives a date or none, never a crash;
// the name a backup gets under any locale reads back, under that locale, as
// the day it was made (so retention can tell its age).

#include "fuzz_common.h"

#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.BackupNames.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    static const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    FuzzInput in(aData, aSize);
    const QLocale locale = locales.at((in.Byte() | in.Byte() << 8) % locales.size());
    const int year = 1 + (in.Byte() | in.Byte() << 8) % 9999;
    const int month = 1 + in.Byte() % 12;
    const int day = 1 + in.Byte() % 31;
    const QTime time(in.Byte() % 24, in.Byte() % 60, in.Byte() % 60);
    const QString name = QString::fromUtf8(in.Rest());

    const QDate read = KBackupDate(name, locale);
    if (read.isValid())
        FUZZ_CHECK(name.contains(QLatin1String(cBackupFilePrefix)));
    KBackupMonth(name, locale);

    const QDate date(year, month, day);
    if (!date.isValid())
        return 0;
    const QString made = QLatin1String(cBackupFilePrefix) + KUniqueFileStamp(QDateTime(date, time), locale) +
                         QLatin1String(cBackupFileExtension);
    if (KBackupDate(made, locale) != date) {
        std::fprintf(stderr, "%s reads as %s under %s\n", qPrintable(made),
                     qPrintable(KBackupDate(made, locale).toString(Qt::ISODate)), qPrintable(locale.name()));
        std::abort();
    }
    return 0;
}
