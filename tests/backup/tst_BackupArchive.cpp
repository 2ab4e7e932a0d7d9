// The backup as written on disk: which files, in which order, how
// compressed, where; what happens when the folder or the disk refuses.

#include "BackupFixture.h"

#include "maintenance/Kovra.Launcher.Backup.h"
#include "maintenance/Kovra.Launcher.ZipWriter.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>

namespace {

// The names stand in the order the archive must hold them: tests compare entry lists with this one
// directly or build their expectation by walking it, so a reordering here changes what they
// demand.
const QStringList cAll{"Config.ini", "Group.kini", "Params.kini", "ClpBrd.kdat"};

QByteArray Content(const QString &aName, int aRepeat = 50)
{
    QByteArray text;
    for (int i = 0; i < aRepeat; ++i)
        text += aName.toUtf8() + " line " + QByteArray::number(i) + "\r\n";
    return text;
}

// For RunLimited: 0 when the backup fails with a message that holds
// aExpected, 1 when it goes through, 2 when it fails for another reason.
int BackupFails(const QString &aFolder, const QString &aExpected = QString())
{
    // The outcome has to be a number because RunLimited hands it back as the child's exit code.
    // Without aExpected every KBackupError counts as the expected failure.
    try {
        KTakeBackup(aFolder);
        return 1;
    } catch (const KBackupError &error) {
        return error.Message().contains(aExpected) ? 0 : 2;
    }
}

} // namespace

// Qt Test calls init and cleanup around each test and also around each row of a _data slot, so
// every run has a settings folder of its own. Tests about refused access or a full disk run the
// backup in a child through RunLimited and look at the folder afterwards from the parent, since
// rights and limits given up in the child cannot be taken back there.
class TestBackupArchive : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void holdsTheSettingsFilesInOrder();
    void holdsOnlyTheFilesThatExist_data();
    void holdsOnlyTheFilesThatExist();
    void emptyArchiveWhenNoFileExists();
    void standardToolsReadIt();
    void largeFileIsStreamed();
    void createsTheBackupFolder();
    void backupFolderThatIsAFile();
    void readOnlyBackupFolderLeavesNothing();
    void fullDiskLeavesNothing();
    void unreadableSettingsFileStopsTheBackup();
    void unreadableArchiveNameDoesNotStopTheBackup();
    void oldArchivesGoNewOneComes();
    void twoBackupsInOneSecond();
    void temporariesOfAKilledBackupGo();
    void onlyTheWritersTemporariesGo_data();
    void onlyTheWritersTemporariesGo();

private:
    void WriteSettings(const QStringList &aNames);
    QString Only(const QString &aFolder);
    // Owned by the running test: made in init, deleted in cleanup.
    QTemporaryDir *FDir = nullptr;
    // Ends with a slash, because file names are appended to it directly.
    QString FFolder;
};

void TestBackupArchive::init()
{
    FDir = new QTemporaryDir;
    QVERIFY(FDir->isValid());
    // Others must get through the folder when a test runs as "nobody".
    QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    FFolder = FDir->path() + QStringLiteral("/");
}

void TestBackupArchive::cleanup()
{
    // Deleting the object removes the folder with all that the test left in it.
    delete FDir;
    FDir = nullptr;
}

void TestBackupArchive::WriteSettings(const QStringList &aNames)
{
    for (const QString &name : aNames)
        WriteAll(FFolder + name, Content(name));
}

// The one archive of a folder.
QString TestBackupArchive::Only(const QString &aFolder)
{
    // None and several both give an empty string, so a non-empty result proves there is exactly
    // one. aFolder needs its closing slash, as the name is appended to it.
    const QStringList archives = KBackupArchives(aFolder);
    return archives.size() == 1 ? aFolder + archives.first() : QString();
}

void TestBackupArchive::holdsTheSettingsFilesInOrder()
{
    // The three extra files must stay out: two resemble settings names and one is unrelated. The
    // exact comparison of names at the end would catch any of them.
    WriteSettings(cAll + QStringList{"TemplateGroup.kini", "Old_Config.ini", "other.txt"});
    const TKBackupResult result = KTakeBackup(FFolder);
    QCOMPARE(QFileInfo(result.Archive).absolutePath(), FDir->path() + QStringLiteral("/Backups"));
    QCOMPARE(KBackupArchives(FFolder + QStringLiteral("Backups/")), QStringList{QFileInfo(result.Archive).fileName()});
    // The date is read back from the file name, which shows that the name the backup gives can be
    // understood by the code that later judges an archive's age.
    QCOMPARE(KBackupDate(QFileInfo(result.Archive).fileName(), QLocale()), QDate::currentDate());

    QString error;
    const QList<TKZipEntryRead> entries = ReadZip(result.Archive, &error);
    // ReadZip returns an empty list when the archive cannot be opened, so without this check the
    // loop below would pass over nothing and hide the cause.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList names;
    for (const TKZipEntryRead &entry : entries) {
        names << entry.Name;
        QCOMPARE(entry.Method, quint16(ZIP_CM_DEFLATE));
        QVERIFY2(entry.ReadOk, qPrintable(entry.Name));
        QCOMPARE(entry.Data, Content(entry.Name));
    }
    QCOMPARE(names, cAll);
    // Nothing else (no temporary file) in the folder.
    QCOMPARE(FolderEntries(FFolder + QStringLiteral("Backups")), QStringList{QFileInfo(result.Archive).fileName()});
}

void TestBackupArchive::holdsOnlyTheFilesThatExist_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::newRow("groups only") << QStringList{"Group.kini"};
    // Listed against the archive order on purpose of the check: the entries must still come out as
    // "Config.ini", then "ClpBrd.kdat".
    QTest::newRow("notes and settings") << QStringList{"ClpBrd.kdat", "Config.ini"};
    QTest::newRow("all but the parameters") << QStringList{"Params.kini", "Config.ini", "Group.kini"};
}

void TestBackupArchive::holdsOnlyTheFilesThatExist()
{
    QFETCH(QStringList, present);
    WriteSettings(present);
    // A folder under a settings file's name is no file to back up.
    if (!present.contains(QStringLiteral("ClpBrd.kdat")))
        QVERIFY(QDir(FFolder).mkdir(QStringLiteral("ClpBrd.kdat")));
    const QString archive = KTakeBackup(FFolder).Archive;
    QStringList names;
    for (const TKZipEntryRead &entry : ReadZip(archive))
        names << entry.Name;
    // Walking cAll instead of present puts the expected names in archive order, whatever order the
    // row lists them in.
    QStringList expected;
    for (const QString &name : cAll)
        if (present.contains(name))
            expected << name;
    QCOMPARE(names, expected);
}

void TestBackupArchive::emptyArchiveWhenNoFileExists()
{
    const QString archive = KTakeBackup(FFolder).Archive;
    // libzip by default leaves no file behind for an archive without entries, so the existence of
    // the file is a result of its own here.
    QVERIFY(QFileInfo(archive).isFile());
    QString error;
    QVERIFY(ReadZip(archive, &error).isEmpty());
    // An unreadable archive would also give an empty list; only the missing error text proves that
    // it opened and really has no entries.
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestBackupArchive::standardToolsReadIt()
{
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        QSKIP("unzip is not installed");
    WriteSettings(cAll);
    // Replaces the notes with a file of zero bytes, so that an empty entry among filled ones goes
    // through unzip as well.
    WriteAll(FFolder + QStringLiteral("ClpBrd.kdat"), QByteArray());
    const QString archive = KTakeBackup(FFolder).Archive;
    QProcess test;
    test.start(unzip, {QStringLiteral("-t"), archive});
    QVERIFY(test.waitForFinished(30000));
    QCOMPARE(test.exitCode(), 0);
    QVERIFY2(test.readAllStandardOutput().contains("No errors detected"), "unzip -t");
    QTemporaryDir nothing;
    const QString empty = KTakeBackup(nothing.path() + QStringLiteral("/")).Archive;
    // An empty archive is a warning (1) to unzip, never an error.
    QProcess list;
    // Merged, so the text is found whether unzip writes it to standard output or to standard
    // error.
    list.setProcessChannelMode(QProcess::MergedChannels);
    list.start(unzip, {QStringLiteral("-l"), empty});
    QVERIFY(list.waitForFinished(30000));
    QCOMPARE(list.exitCode(), 1);
    QVERIFY(list.readAll().contains("zipfile is empty"));
}

void TestBackupArchive::largeFileIsStreamed()
{
    // Beyond the in-memory size libzip streams the file itself.
    QByteArray big;
    const QByteArray line = "[Group]\r\nSource_Folder=/srv/builds/product/\r\n";
    big.reserve(KZipWriter::cInMemoryLimit + 1024 * 1024);
    // The loop runs while the size is still equal to the limit, so the file ends strictly above
    // it, by at most one 45-byte line. Stopping at the limit would not surely reach the streaming
    // path.
    while (big.size() <= KZipWriter::cInMemoryLimit)
        big += line;
    WriteAll(FFolder + QStringLiteral("Group.kini"), big);
    WriteSettings({"Config.ini"});
    const QList<TKZipEntryRead> entries = ReadZip(KTakeBackup(FFolder).Archive);
    QCOMPARE(entries.size(), 2);
    // "Config.ini" comes first although it was written to disk later; the archive order does not
    // follow the order of creation.
    QCOMPARE(entries.at(1).Name, QStringLiteral("Group.kini"));
    QCOMPARE(entries.at(1).Method, quint16(ZIP_CM_DEFLATE));
    QVERIFY(entries.at(1).ReadOk);
    QVERIFY(entries.at(1).Data == big);
}

void TestBackupArchive::createsTheBackupFolder()
{
    WriteSettings({"Config.ini"});
    QVERIFY(!QFileInfo::exists(FFolder + QStringLiteral("Backups")));
    KTakeBackup(FFolder);
    QVERIFY(QFileInfo(FFolder + QStringLiteral("Backups")).isDir());
    QVERIFY(!Only(FFolder + QStringLiteral("Backups/")).isEmpty());
}

void TestBackupArchive::backupFolderThatIsAFile()
{
    WriteSettings(cAll);
    WriteAll(FFolder + QStringLiteral("Backups"), "not a folder");
    try {
        // mkpath-like creation cannot succeed while a plain file holds the name. The checks after
        // the catch make sure that neither this file nor the settings were touched by the attempt.
        KTakeBackup(FFolder);
        QFAIL("the backup went through");
    } catch (const KBackupError &error) {
        QCOMPARE(error.Message(), QStringLiteral("Access denied. Cannot create backup folder."));
    }
    QCOMPARE(ReadAll(FFolder + QStringLiteral("Backups")), QByteArray("not a folder"));
    for (const QString &name : cAll)
        QCOMPARE(ReadAll(FFolder + name), Content(name));
}

void TestBackupArchive::readOnlyBackupFolderLeavesNothing()
{
    WriteSettings(cAll);
    const QString backups = FFolder + QStringLiteral("Backups/");
    QVERIFY(QDir().mkpath(backups));
    QFile::setPermissions(backups, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString folder = FFolder;
    // Root ignores permission bits, hence the child that becomes "nobody". The expected text
    // matters: a failure for another reason gives 2, and a failed change of user gives 200, so
    // neither passes for the refusal looked for.
    const int result = RunLimited(
        [folder] { return BackupFails(folder, QStringLiteral("Cannot write the archive")); },
        true);
    QCOMPARE(result, 0);
    QCOMPARE(FolderEntries(backups), QStringList());
}

void TestBackupArchive::fullDiskLeavesNothing()
{
    WriteSettings({"Config.ini", "Params.kini"});
    // Text that deflates poorly, so the archive outgrows the limit.
    QByteArray noise(512 * 1024, '\0');
    quint32 x = 12345;
    // Takes the top byte of each step of a linear congruential generator, because its low bits
    // repeat after short periods and would compress well. The first step turns 12345 into
    // 3554416254, whose top byte is 211. The fixed seed makes each run the same.
    for (char &c : noise)
        c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    WriteAll(FFolder + QStringLiteral("Group.kini"), noise);
    QVERIFY(QDir().mkpath(FFolder + QStringLiteral("Backups")));
    const QString folder = FFolder;
    // The child ignores SIGXFSZ, so passing the limit makes the write fail instead of killing the
    // process, and the backup gets the chance to clean up. The limit ends with the child.
    const int result = RunLimited(
        [folder] { return BackupFails(folder); },
        false, 64 * 1024);
    QCOMPARE(result, 0);
    QCOMPARE(FolderEntries(FFolder + QStringLiteral("Backups")), QStringList());
    QCOMPARE(ReadAll(FFolder + QStringLiteral("Group.kini")), noise);
}

void TestBackupArchive::unreadableSettingsFileStopsTheBackup()
{
    WriteSettings(cAll);
    QVERIFY(QDir().mkpath(FFolder + QStringLiteral("Backups")));
    // Others may write here, unlike in the read-only test, so that the folder is not what refuses.
    // The name "Params.kini" in the message then ties the failure to the unreadable file.
    QFile::setPermissions(FFolder + QStringLiteral("Backups"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                              | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::WriteOther
                              | QFileDevice::ExeOther);
    QFile::setPermissions(FFolder + QStringLiteral("Params.kini"), QFileDevice::WriteOwner);
    const QString folder = FFolder;
    const int result = RunLimited(
        [folder] { return BackupFails(folder, QStringLiteral("Params.kini")); },
        true);
    QCOMPARE(result, 0);
    // One unreadable file means no archive at all, not one with the other three files.
    QCOMPARE(FolderEntries(FFolder + QStringLiteral("Backups")), QStringList());
}

void TestBackupArchive::unreadableArchiveNameDoesNotStopTheBackup()
{
    WriteSettings(cAll);
    const QString backups = FFolder + QStringLiteral("Backups/");
    QVERIFY(QDir().mkpath(backups));
    // Has the usual beginning and ending but no date between them. Its age cannot be told, so it
    // must be reported as unreadable and kept.
    const QString odd = QStringLiteral("Kovra_Launcher_backup-of-monday.zip");
    WriteAll(backups + odd, "kept");
    const TKBackupResult result = KTakeBackup(FFolder);
    QVERIFY(QFileInfo(result.Archive).isFile());
    QCOMPARE(result.Retention.Unreadable, QStringList{odd});
    QCOMPARE(ReadAll(backups + odd), QByteArray("kept"));
}

void TestBackupArchive::oldArchivesGoNewOneComes()
{
    WriteSettings(cAll);
    const QString backups = FFolder + QStringLiteral("Backups/");
    QVERIFY(QDir().mkpath(backups));
    // Fixing the day and the locale makes the edge exact: 12 October is 15 days back and stays, 11
    // October is 16 days back and goes. The locale is needed to read "Oct".
    const QDate today(2017, 10, 27);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString kept = QStringLiteral("Kovra_Launcher_2017_Oct_12-09_00_00.zip");
    const QString gone = QStringLiteral("Kovra_Launcher_2017_Oct_11-09_00_00.zip");
    // Both files are new on disk and are no real archives, so the date in the name is what decides
    // between them.
    WriteAll(backups + kept, "a");
    WriteAll(backups + gone, "b");
    const TKBackupResult result = KTakeBackup(FFolder, today, english);
    QCOMPARE(result.Retention.Deleted, QStringList{gone});
    QVERIFY(QFileInfo::exists(backups + kept));
    QVERIFY(QFileInfo(result.Archive).isFile());
    QCOMPARE(KBackupArchives(backups).size(), 2);
}

void TestBackupArchive::twoBackupsInOneSecond()
{
    WriteSettings(cAll);
    const QString first = KTakeBackup(FFolder).Archive;
    const QString second = KTakeBackup(FFolder).Archive;
    // The time in a name goes down to seconds only, so two quick backups could claim the same one.
    // Both archives must survive complete, with four entries each.
    QVERIFY(first != second);
    QCOMPARE(ReadZip(first).size(), 4);
    QCOMPARE(ReadZip(second).size(), 4);
}

void TestBackupArchive::temporariesOfAKilledBackupGo()
{
    WriteSettings(cAll);
    const QString backups = FFolder + QStringLiteral("Backups/");
    QVERIFY(QDir().mkpath(backups));
    // A temporary is the archive's name with a dot before it and six characters after it; libzip
    // adds six more to that for its own.
    const QString ours = QStringLiteral(".Kovra_Launcher_2017_Oct_12-14_05_33.zip.AbCdEf");
    const QString libzips = QStringLiteral(".Kovra_Launcher_2017_Oct_12-14_05_33.zip.AbCdEf.GhIjKl");
    const QString running = QStringLiteral(".Kovra_Launcher_2017_Oct_12-14_05_34.zip.MnOpQr");
    const QString foreign = QStringLiteral(".other.zip.AbCdEf");
    for (const QString &name : {ours, libzips, running, foreign})
        WriteAll(backups + name, "partial");
    // Two hours old, while the one called running keeps its fresh time. The foreign file is aged
    // too, so that its name is what saves it.
    for (const QString &name : {ours, libzips, foreign}) {
        QFile file(backups + name);
        // setFileTime works only on an open file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    }
    KTakeBackup(FFolder);
    QVERIFY(!QFileInfo::exists(backups + ours));
    QVERIFY(!QFileInfo::exists(backups + libzips));
    QVERIFY(QFileInfo::exists(backups + running)); // young: may be another backup's
    QVERIFY(QFileInfo::exists(backups + foreign));
}

void TestBackupArchive::onlyTheWritersTemporariesGo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, dir, link, foreign (a file of another user)
    QTest::addColumn<bool>("removed");
    const QString stamp = QStringLiteral(".Kovra_Launcher_2017_Oct_12-14_05_33.zip");
    QTest::newRow("the writer's") << stamp + ".AbCd09" << "file" << true;
    QTest::newRow("libzip's beside it") << stamp + ".AbCd09.Zz11yY" << "file" << true;
    // The month comes from the locale and can hold a dot itself, so the name cannot simply be
    // split at its dots.
    QTest::newRow("German month") << ".Kovra_Launcher_2017_Dez._24-08_00_00.zip.q1W2e3" << "file" << true;
    QTest::newRow("user's copy, other suffix") << ".Kovra_Launcher_x.zip.bak" << "file" << false;
    QTest::newRow("stamp, user's suffix") << stamp + ".bak" << "file" << false;
    QTest::newRow("stamp, long suffix") << stamp + ".notes.txt" << "file" << false;
    QTest::newRow("stamp, seven letters") << stamp + ".AbCdEfG" << "file" << false;
    QTest::newRow("stamp, not letters") << stamp + ".Ab-dE~" << "file" << false;
    // The six-letter suffix is right in this row and the next; only the missing date or time keeps
    // the file.
    QTest::newRow("no stamp") << ".Kovra_Launcher_mine.zip.AbCdEf" << "file" << false;
    QTest::newRow("no time half") << ".Kovra_Launcher_2017_Oct_12.zip.AbCdEf" << "file" << false;
    QTest::newRow("not hidden") << "Kovra_Launcher_2017_Oct_12-14_05_33.zip.AbCdEf" << "file" << false;
    QTest::newRow("a folder") << stamp + ".AbCdEf" << "dir" << false;
    QTest::newRow("a link") << stamp + ".AbCdEf" << "link" << false;
    QTest::newRow("another user's") << stamp + ".AbCdEf" << "foreign" << false;
}

// Old files of the backup folder named like a temporary: only the exact
// names the writer (and libzip under it) gives, as plain files of this user,
// are removed; whatever else the user keeps there stays.
void TestBackupArchive::onlyTheWritersTemporariesGo()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    if (kind == QLatin1String("foreign") && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    WriteSettings(cAll);
    const QString backups = FFolder + QStringLiteral("Backups/");
    QVERIFY(QDir().mkpath(backups));
    const QString path = backups + name;
    const QString target = backups + QStringLiteral("target.txt");
    WriteAll(target, "the user's");
    if (kind == QLatin1String("dir")) {
        QVERIFY(QDir().mkpath(path));
        WriteAll(path + QStringLiteral("/inside.txt"), "the user's");
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(target, path));
    } else {
        WriteAll(path, "the user's");
        if (kind == QLatin1String("foreign"))
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    // Aged last, since writing into the folder would renew its time. All kinds become two hours
    // old, so whatever stays does so for its name, type or owner and not for being young.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-7200);
    struct timespec times[2] = {{old.toSecsSinceEpoch(), 0}, {old.toSecsSinceEpoch(), 0}};
    // Without AT_SYMLINK_NOFOLLOW the link's target would be aged and the link itself would stay
    // young, which would spoil that row.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);

    KTakeBackup(FFolder);
    // exists() follows links and is false for one whose target is gone, so the link is asked for
    // separately; otherwise a dangling link would count as removed.
    QCOMPARE(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), removed);
    QCOMPARE(ReadAll(target), QByteArray("the user's"));
    if (kind == QLatin1String("dir"))
        QCOMPARE(ReadAll(path + QStringLiteral("/inside.txt")), QByteArray("the user's"));
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestBackupArchive)
#include "tst_BackupArchive.moc"
