// Archive names and the retention rule: time stamps under fixed locales and
// a fixed moment, month names of other locales read back, and which files
// a backup deletes.

#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.BackupNames.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Registers QLocale so that the data rows can carry it as a column: addColumn<QLocale> and
// QFETCH(QLocale, ...) pass the value by its meta type.
Q_DECLARE_METATYPE(QLocale)

namespace {

// The hour lies past noon and the minute is below ten, so a 12-hour clock or a missing zero would
// show: under US English the stamp is 2017_Oct_12-14_05_33.
const QDateTime cMoment(QDate(2017, 10, 12), QTime(14, 5, 33));

QLocale L(QLocale::Language aLanguage, QLocale::Territory aTerritory) { return QLocale(aLanguage, aTerritory); }

// Leaves a one-byte file at the path; the content plays no part in the retention rule. QVERIFY2
// returns from this helper only, so after a failed open the failure is recorded but the calling
// test runs on.
void Touch(const QString &aPath)
{
    QFile file(aPath);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(aPath));
    file.write("x");
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the test
// of the same name. The rows are read with QFETCH by column name and type, so both must agree with
// addColumn.
class TestBackupNames : public QObject {
    Q_OBJECT
private slots:
    void timeStamp_data();
    void timeStamp();
    void uniqueNameReadsBack();
    void stampDigitsAreAscii_data();
    void stampDigitsAreAscii();
    void everyLocaleWritesAsciiDigitsThatReadBack();
    void dateOfName_data();
    void dateOfName();
    void retention_data();
    void retention();
    void retentionInAFolderOfThousands();
};

// The expected stamps spell out month names as Qt's locale data gives them, including the dot in
// "Dez." and "févr.". A Qt version with other locale data can fail these rows although the stamp
// code is unchanged.
void TestBackupNames::timeStamp_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("English") << L(QLocale::English, QLocale::UnitedStates) << cMoment
                             << QStringLiteral("2017_Oct_12-14_05_33");
    QTest::newRow("afternoon is 24-hour, small day padded")
        << L(QLocale::English, QLocale::UnitedKingdom) << QDateTime(QDate(2018, 1, 2), QTime(23, 0, 9))
        << QStringLiteral("2018_Jan_02-23_00_09");
    QTest::newRow("German December carries a dot")
        << L(QLocale::German, QLocale::Germany) << QDateTime(QDate(2017, 12, 24), QTime(8, 0, 0))
        << QStringLiteral("2017_Dez._24-08_00_00");
    QTest::newRow("French February") << L(QLocale::French, QLocale::France)
                                     << QDateTime(QDate(2019, 2, 3), QTime(7, 7, 7))
                                     << QStringLiteral("2019_févr._03-07_07_07");
}

void TestBackupNames::timeStamp()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, moment);
    QFETCH(QString, stamp);
    // Moment and locale are both passed in, so the result depends neither on the clock nor on the
    // default locale.
    QCOMPARE(KUniqueFileStamp(moment, locale), stamp);
    // And the name made from it reads back as that day.
    QCOMPARE(KBackupDate(QStringLiteral("Kovra_Launcher_") + stamp + QStringLiteral(".zip"), locale), moment.date());
}

void TestBackupNames::uniqueNameReadsBack()
{
    // The name GetUniqueFilename really gives, under the locale as the
    // system has it, dates today.
    QTemporaryDir dir;
    const QString name = QFileInfo(GetUniqueFilename(dir.path() + QLatin1Char('/'), QStringLiteral("zip"),
                                                     QStringLiteral("Kovra_Launcher_")))
                             .fileName();
    QVERIFY2(name.startsWith(QStringLiteral("Kovra_Launcher_")) && name.endsWith(QStringLiteral(".zip")),
             qPrintable(name));
    // GetUniqueFilename takes no locale, so the name is read back under the default one, which
    // QLocale() returns.
    const QDate date = KBackupDate(name, QLocale());
    // Yesterday is accepted too, because midnight can pass between making the name and this check:
    // a name made at 23:59:59 on the 12th may be compared on the 13th.
    QVERIFY2(date == QDate::currentDate() || date == QDate::currentDate().addDays(-1), qPrintable(name));
}

void TestBackupNames::stampDigitsAreAscii_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("nativeMonth"); // the locale's month name is not in Latin letters
    QTest::newRow("ar_EG") << QLocale(QStringLiteral("ar_EG")) << true;
    QTest::newRow("fa_IR") << QLocale(QStringLiteral("fa_IR")) << true;
    QTest::newRow("my_MM") << QLocale(QStringLiteral("my_MM")) << true;
    QTest::newRow("ne_NP") << QLocale(QStringLiteral("ne_NP")) << true;
    QTest::newRow("de_DE") << QLocale(QStringLiteral("de_DE")) << false;
    QTest::newRow("en_US") << QLocale(QStringLiteral("en_US")) << false;
}

// Only the month name follows the locale: year, day and time are written
// with the digits 0-9 whatever digits the locale uses, both by the stamp
// and by the name a backup really gets under that locale.
void TestBackupNames::stampDigitsAreAscii()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, nativeMonth);
    const QString month = locale.monthName(10, QLocale::ShortFormat);
    // Needed before the next check: an empty name would not match the Latin pattern and would pass
    // there as a native month.
    QVERIFY(!month.isEmpty());
    // Confirms that the row tests what it claims. "Oct" consists of Latin letters, so the match is
    // true and nativeMonth must be false. If Qt had no data for ar_EG and fell back to English
    // names, the row would fail here instead of passing without a native month.
    QCOMPARE(month.contains(QRegularExpression(QStringLiteral("^[A-Za-z.]+$"))), !nativeMonth);
    QCOMPARE(KUniqueFileStamp(cMoment, locale), QStringLiteral("2017_") + month + QStringLiteral("_12-14_05_33"));
    QCOMPARE(KBackupDate(QStringLiteral("Kovra_Launcher_") + KUniqueFileStamp(cMoment, locale) + QStringLiteral(".zip"),
                         locale),
             cMoment.date());

    // GetUniqueFilename can only be steered through the default locale, so it is switched for this
    // one call. It is put back before the next check, because a failing QVERIFY2 returns at once
    // and would leave the foreign locale set for the tests that follow.
    const QLocale before;
    QLocale::setDefault(locale);
    QTemporaryDir dir;
    const QString name = QFileInfo(GetUniqueFilename(dir.path() + QLatin1Char('/'), QStringLiteral("zip"),
                                                     QStringLiteral("Kovra_Launcher_")))
                             .fileName();
    QLocale::setDefault(before);
    // The month is captured loosely with (.+), while the digits around it must be 0-9. A year or
    // day in Arabic digits would therefore not match.
    const QRegularExpression shape(
        QStringLiteral("^Kovra_Launcher_[0-9]{4}_(.+)_[0-9]{2}-[0-9]{2}_[0-9]{2}_[0-9]{2}\\.zip$"));
    const QRegularExpressionMatch match = shape.match(name);
    QVERIFY2(match.hasMatch(), qPrintable(name));
    // With UseUnicodePropertiesOption \d matches the decimal digits of all scripts, not just 0-9.
    // This catches native digits that the loose (.+) would have let through as part of the month.
    QVERIFY2(!match.captured(1).contains(QRegularExpression(QStringLiteral("\\d"),
                                                            QRegularExpression::UseUnicodePropertiesOption)),
             qPrintable(name));
    const QDate date = KBackupDate(name, locale);
    QVERIFY2(date == QDate::currentDate() || date == QDate::currentDate().addDays(-1), qPrintable(name));
}

// Every locale Qt knows, every month: outside the month name only 0-9 and
// the separators, and the name reads back as its day under that locale.
void TestBackupNames::everyLocaleWritesAsciiDigitsThatReadBack()
{
    // Group 2 is the month name and may hold dots, spaces or even underscores; the fixed tail
    // after it still finds the day and time. Groups 1 and 3 to 6 are the year, day, hour, minute
    // and second.
    const QRegularExpression shape(QStringLiteral("^([0-9]{4})_(.+)_([0-9]{2})-([0-9]{2})_([0-9]{2})_([0-9]{2})$"));
    int checked = 0;
    // Three "Any" values select all locales Qt has data for, not only those installed on the
    // system.
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        for (int month = 1; month <= 12; ++month) {
            // Day, hour, minute and second are all below ten, so each of them needs its leading
            // zero.
            const QDateTime moment(QDate(2031, month, 9), QTime(7, 8, 9));
            const QString stamp = KUniqueFileStamp(moment, locale);
            const QRegularExpressionMatch match = shape.match(stamp);
            QVERIFY2(match.hasMatch(), qPrintable(locale.name() + QLatin1Char(' ') + stamp));
            // The month is left out of the joined text, so one constant serves all twelve months:
            // 2031, 09, 07, 08, 09 gives 203109070809.
            QCOMPARE(match.captured(1) + match.captured(3) + match.captured(4) + match.captured(5) + match.captured(6),
                     QStringLiteral("203109070809"));
            // This also requires the short month names of one locale to differ from each other:
            // two months with the same name would give the same stamp, and one of them would read
            // back as the wrong date.
            QVERIFY2(KBackupDate(QStringLiteral("Kovra_Launcher_") + stamp + QStringLiteral(".zip"), locale)
                         == moment.date(),
                     qPrintable(locale.name() + QLatin1Char(' ') + stamp));
            ++checked;
        }
    }
    // Guards against a loop that checked little or nothing: more than 1200 stamps means more than
    // 100 locales at twelve months each.
    QVERIFY(checked > 12 * 100);
}

void TestBackupNames::dateOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDate>("date"); // invalid: not readable
    const QLocale english = L(QLocale::English, QLocale::UnitedStates);
    const QLocale german = L(QLocale::German, QLocale::Germany);
    QTest::newRow("plain") << "Kovra_Launcher_2017_Oct_12-14_05_33.zip" << english << QDate(2017, 10, 12);
    // Month names are compared without regard to case, unlike the file prefix in the retention
    // rows.
    QTest::newRow("month in another case") << "Kovra_Launcher_2017_OCT_12-14_05_33.zip" << english
                                           << QDate(2017, 10, 12);
    QTest::newRow("German name, German locale") << "Kovra_Launcher_2017_Dez._24-08_00_00.zip" << german
                                                << QDate(2017, 12, 24);
    // The locale passed in is not the only one searched, so archives written before a change of
    // language still have a date and can still expire.
    QTest::newRow("German name after a switch to English") << "Kovra_Launcher_2017_Dez._24-08_00_00.zip" << english
                                                           << QDate(2017, 12, 24);
    QTest::newRow("French name under German") << "Kovra_Launcher_2019_févr._03-07_07_07.zip" << german
                                              << QDate(2019, 2, 3);
    QTest::newRow("English name under German") << "Kovra_Launcher_2017_Oct_12-14_05_33.zip" << german
                                               << QDate(2017, 10, 12);
    QTest::newRow("Russian name under English") << QString::fromUtf8("Kovra_Launcher_2020_окт._01-00_00_00.zip")
                                                << english << QDate(2020, 10, 1);
    // "lis" is October in Croatian and November in Polish: the locale of the
    // moment decides; with neither, the month is not guessed.
    QTest::newRow("lis under Polish") << "Kovra_Launcher_2020_lis_05-00_00_00.zip" << L(QLocale::Polish, QLocale::Poland)
                                      << QDate(2020, 11, 5);
    QTest::newRow("lis under Croatian") << "Kovra_Launcher_2020_lis_05-00_00_00.zip"
                                        << L(QLocale::Croatian, QLocale::Croatia) << QDate(2020, 10, 5);
    // The invalid date matters for retention: a backup whose month is ambiguous counts as
    // unreadable and is kept, not deleted on a guess.
    QTest::newRow("lis under English") << "Kovra_Launcher_2020_lis_05-00_00_00.zip" << english << QDate();
    QTest::newRow("a word instead of a date") << "Kovra_Launcher_monday.zip" << english << QDate();
    QTest::newRow("month no locale knows") << "Kovra_Launcher_2017_Foo_12-14_05_33.zip" << english << QDate();
    // All parts can be read here, but the calendar has no such day, so the result is invalid and
    // does not roll over to 2 March.
    QTest::newRow("30 February") << "Kovra_Launcher_2017_Feb_30-14_05_33.zip" << english << QDate();
    // The part before the hyphen has only a year and a month, and the 14 after it must not be
    // taken for the day.
    QTest::newRow("day missing") << "Kovra_Launcher_2017_Oct-14_05_33.zip" << english << QDate();
    QTest::newRow("year not a number") << "Kovra_Launcher_20x7_Oct_12-14_05_33.zip" << english << QDate();
    QTest::newRow("no time half") << "Kovra_Launcher_2017_Oct_12.zip" << english << QDate();
}

void TestBackupNames::dateOfName()
{
    QFETCH(QString, name);
    QFETCH(QLocale, locale);
    QFETCH(QDate, date);
    // Two invalid dates compare equal, so the rows with QDate() pass only if the name was
    // rejected.
    QCOMPARE(KBackupDate(name, locale), date);
}

void TestBackupNames::retention_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, dir, link
    QTest::addColumn<bool>("kept");
    // Today is 27 October 2017.
    QTest::newRow("15 days old") << "Kovra_Launcher_2017_Oct_12-00_00_00.zip" << "file" << true;
    // Age is counted in calendar days, not hours. The limit is 27 - 15 = 12 October: a stamp of 12
    // October 00:00:00 stays, while this one, a single second earlier, goes.
    QTest::newRow("16 days old") << "Kovra_Launcher_2017_Oct_11-23_59_59.zip" << "file" << false;
    // The test runs under US English, so the German "Okt." must be recognised through the other
    // locales for the file to be deleted.
    QTest::newRow("16 days old, other locale") << "Kovra_Launcher_2017_Okt._11-10_00_00.zip" << "file" << false;
    QTest::newRow("a year old") << "Kovra_Launcher_2016_Oct_27-10_00_00.zip" << "file" << false;
    QTest::newRow("today") << "Kovra_Launcher_2017_Oct_27-10_00_00.zip" << "file" << true;
    QTest::newRow("in the future") << "Kovra_Launcher_2018_Jan_01-10_00_00.zip" << "file" << true;
    QTest::newRow("other prefix") << "Other_2016_Oct_01-10_00_00.zip" << "file" << true;
    QTest::newRow("prefix in lower case") << "kovra_launcher_2016_Oct_01-10_00_00.zip" << "file" << true;
    QTest::newRow("other extension") << "Kovra_Launcher_2016_Oct_01-10_00_00.zip.txt" << "file" << true;
    QTest::newRow("date unreadable") << "Kovra_Launcher_backup-of-monday.zip" << "file" << true;
    // This name and the next are old enough to be deleted; only being a folder or a link keeps
    // them.
    QTest::newRow("a folder") << "Kovra_Launcher_2016_Oct_01-10_00_00.zip" << "dir" << true;
    QTest::newRow("a link") << "Kovra_Launcher_2016_Oct_02-10_00_00.zip" << "link" << true;
}

void TestBackupNames::retention()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // An archive the rule must delete shows the rule ran.
    const QString control = QStringLiteral("Kovra_Launcher_2017_Sep_01-12_00_00.zip");
    // 1 September is 56 days before the test's today, so this file has to go in each row. Without
    // it, a rule that did nothing would pass all the rows that expect "kept".
    Touch(folder + control);
    Touch(dir.path() + QStringLiteral("/target.zip"));
    if (kind == QLatin1String("file"))
        Touch(folder + name);
    else if (kind == QLatin1String("dir"))
        QVERIFY(QDir(folder).mkdir(name));
    else
        QVERIFY(QFile::link(folder + QStringLiteral("target.zip"), folder + name));

    const TKRetentionResult result =
        KDeleteOldBackups(folder, QDate(2017, 10, 27), L(QLocale::English, QLocale::UnitedStates));
    QVERIFY(!QFileInfo::exists(folder + control));
    // exists() follows a link to its target, while isSymLink() looks at the link itself, so a link
    // counts as present even if its target were gone.
    QCOMPARE(QFileInfo::exists(folder + name) || QFileInfo(folder + name).isSymLink(), kept);
    // Deleted holds bare file names without the folder.
    QCOMPARE(result.Deleted.contains(name), !kept);
    // In the link row this shows that the target was not deleted through the link.
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("target.zip")));
    // Files the rule passes over, such as a folder or a link, are not reported as failures.
    QVERIFY(result.Failed.isEmpty());
}

void TestBackupNames::retentionInAFolderOfThousands()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QLocale english = L(QLocale::English, QLocale::UnitedStates);
    const QDate today(2017, 10, 27);
    int old = 0;
    for (int i = 0; i < 3000; ++i) {
        // Ages run from 0 to 39 days, with 75 files for each age. Ages 16 to 39 are past the
        // limit, which makes 24 * 75 = 1800 files to delete.
        const QDate date = today.addDays(-(i % 40));
        // Minute and second together identify i, since i / 60 stays below 50, so no two files
        // share a name. For i = 61 the file is 21 days old with the time 13:01:01.
        const QDateTime moment(date, QTime(i % 24, i % 60, (i / 60) % 60));
        Touch(folder + QStringLiteral("Kovra_Launcher_") + KUniqueFileStamp(moment, english) + QStringLiteral(".zip"));
        Touch(folder + QStringLiteral("note-%1.txt").arg(i));
    }
    // Counted from the names on disk, and before the deletion, which would otherwise leave nothing
    // to count.
    for (const QString &name : QDir(folder).entryList({QStringLiteral("Kovra_Launcher_*")}, QDir::Files))
        if (KBackupDate(name, english) < today.addDays(-15))
            ++old;
    const TKRetentionResult result = KDeleteOldBackups(folder, today, english);
    QCOMPARE(result.Deleted.size(), old);
    QVERIFY(old > 0);
    const QStringList left = QDir(folder).entryList(QDir::Files);
    // The folder started with 3000 archives and 3000 notes, so this total also shows that no note
    // was deleted.
    QCOMPARE(left.size(), 6000 - old);
    for (const QString &name : QDir(folder).entryList({QStringLiteral("Kovra_Launcher_*")}, QDir::Files))
        QVERIFY2(KBackupDate(name, english) >= today.addDays(-15), qPrintable(name));
}

// The code under test needs no windows, so a QCoreApplication is enough and no display platform is
// loaded.
QTEST_GUILESS_MAIN(TestBackupNames)
#include "tst_BackupNames.moc"
