// Restore from an archive: the files come back and the replaced ones stay
// as "Old_..."; an archive that is damaged, holds other names, links, or
// more data than is sane changes nothing; a restore killed at any moment
// leaves every settings file old or restored.

#include "BackupFixture.h"

#include "maintenance/Kovra.Launcher.Backup.h"
#include "maintenance/Kovra.Launcher.Restore.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// The four names that a full backup in these tests is expected to bring back. The second list
// leaves out ClpBrd.kdat, because a restore replaces that file without leaving an "Old_" copy.
const QStringList cAll{"Config.ini", "Group.kini", "Params.kini", "ClpBrd.kdat"};
const QStringList cWithOld{"Config.ini", "Group.kini", "Params.kini"};

// Each line carries the version, the file name and a counter, such as "saved Group.kini 0", so
// bytes from another version or from another file never compare equal. The same arguments give the
// same bytes, which lets a test rebuild the expected content instead of keeping it.
QByteArray Content(const QString &aName, const QByteArray &aVersion, int aRepeat = 20)
{
    QByteArray text;
    for (int i = 0; i < aRepeat; ++i)
        text += aVersion + " " + aName.toUtf8() + " " + QByteArray::number(i) + "\r\n";
    return text;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and again for each row of a
// "_data" function, so no test sees the folders of another. A "_data" slot is tied to its test by
// name alone; rename both together.
class TestRestore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void restoresAndKeepsOldCopies();
    void secondRestoreReplacesOldCopies();
    void fileMissingFromTheArchiveIsKeptAsOld();
    void permissionsOfTheCurrentFileStay();
    void refusedArchives_data();
    void refusedArchives();
    void damagedArchives_data();
    void damagedArchives();
    void largeBackupRestoresOverSmallSettings();
    void zipBombStopsBeforeWriting_data();
    void zipBombStopsBeforeWriting();
    void readOnlyProgramFolderChangesNothing();
    void killedRestoreLeavesOldOrNew();

private:
    void WriteVersion(const QByteArray &aVersion, const QStringList &aNames = cAll);
    QString BackupOf(const QByteArray &aVersion);
    void ExpectVersion(const QByteArray &aVersion);
    void ExpectRefusedAndUnchanged(const QString &aArchive);
    QTemporaryDir *FDir = nullptr;
    // Ends with a slash, so file names are appended to it directly.
    QString FFolder;
    QTemporaryDir *FArchives = nullptr;
};

void TestRestore::init()
{
    FDir = new QTemporaryDir;
    FArchives = new QTemporaryDir;
    QVERIFY(FDir->isValid() && FArchives->isValid());
    // QTemporaryDir makes a folder that only its owner can enter. Others get the right to list and
    // enter it here, while writing stays with the owner.
    QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    FFolder = FDir->path() + QStringLiteral("/");
}

void TestRestore::cleanup()
{
    delete FDir;
    delete FArchives;
    FDir = FArchives = nullptr;
}

// Files not named in aNames stay as they are, so a test can mix versions in one folder.
void TestRestore::WriteVersion(const QByteArray &aVersion, const QStringList &aNames)
{
    for (const QString &name : aNames)
        WriteAll(FFolder + name, Content(name, aVersion));
}

// A backup of the files as version aVersion, kept outside the folder.
QString TestRestore::BackupOf(const QByteArray &aVersion)
{
    // Overwrites the settings in the folder, which hold aVersion afterwards. Callers therefore
    // write another version before restoring; otherwise a restore that did nothing would look like
    // a success.
    WriteVersion(aVersion);
    const QString archive = KTakeBackup(FFolder).Archive;
    const QString kept = FArchives->path() + QLatin1Char('/') + QFileInfo(archive).fileName();
    QFile::rename(archive, kept);
    return kept;
}

void TestRestore::ExpectVersion(const QByteArray &aVersion)
{
    for (const QString &name : cAll)
        QCOMPARE(ReadAll(FFolder + name), Content(name, aVersion));
}

// Shared check for archives that must be refused. It sets up its own starting state, so a caller
// may leave anything in the settings files beforehand.
void TestRestore::ExpectRefusedAndUnchanged(const QString &aArchive)
{
    WriteVersion("current");
    // Taken after the write, so the four settings files are in the listing and any entry added or
    // lost by the restore shows up as a difference.
    const QStringList before = FolderEntries(FFolder);
    try {
        KRestoreBackup(FFolder, aArchive);
        QFAIL("the archive was restored");
    } catch (const KRestoreError &error) {
        // The sentence is part of what is tested: the user has to be told that nothing changed,
        // and the checks after the catch block then hold the restore to it.
        QVERIFY2(error.Message().contains(QStringLiteral("No settings file was changed.")), qPrintable(error.Message()));
        // Logs what follows the first colon of the message, so "a: b: c" gives " b: c". The reason
        // for a refusal is only logged for reading, not compared.
        qInfo("%s", qPrintable(error.Message().section(QLatin1Char(':'), 1)));
    }
    ExpectVersion("current");
    // No "Old_" copy, no unpack folder, nothing else.
    QCOMPARE(FolderEntries(FFolder), before);
}

void TestRestore::restoresAndKeepsOldCopies()
{
    const QString archive = BackupOf("saved");
    WriteVersion("changed");
    KRestoreBackup(FFolder, archive);
    ExpectVersion("saved");
    for (const QString &name : cWithOld)
        QCOMPARE(ReadAll(FFolder + QStringLiteral("Old_") + name), Content(name, "changed"));
    QVERIFY(!QFileInfo::exists(FFolder + QStringLiteral("Old_ClpBrd.kdat")));
    // Builds the complete listing: four restored files, three "Old_" copies and the Backups
    // folder, eight names in all. Comparing the whole list also catches leftover working files.
    // List comparison depends on order, hence the sort.
    QStringList expected = cAll;
    for (const QString &name : cWithOld)
        expected << QStringLiteral("Old_") + name;
    expected << QStringLiteral("Backups");
    expected.sort();
    QCOMPARE(FolderEntries(FFolder), expected);
}

// After the first restore the "Old_" copies hold "first". The second has to replace them with
// "second", the version it displaces, and it must find the archive still usable.
void TestRestore::secondRestoreReplacesOldCopies()
{
    const QString archive = BackupOf("saved");
    WriteVersion("first");
    KRestoreBackup(FFolder, archive);
    WriteVersion("second");
    KRestoreBackup(FFolder, archive);
    ExpectVersion("saved");
    for (const QString &name : cWithOld)
        QCOMPARE(ReadAll(FFolder + QStringLiteral("Old_") + name), Content(name, "second"));
}

// With only Group.kini in the archive, the other two settings files must not linger beside it:
// they move to their "Old_" names, and no file is left under the plain name.
void TestRestore::fileMissingFromTheArchiveIsKeptAsOld()
{
    const QString archive = FArchives->path() + QStringLiteral("/groups-only.zip");
    QVERIFY(WriteZip(archive, {{"Group.kini", Content("Group.kini", "saved")}}));
    WriteVersion("current");
    KRestoreBackup(FFolder, archive);
    QCOMPARE(ReadAll(FFolder + QStringLiteral("Group.kini")), Content("Group.kini", "saved"));
    for (const char *name : {"Config.ini", "Params.kini"}) {
        QVERIFY2(!QFileInfo::exists(FFolder + QLatin1String(name)), name);
        QCOMPARE(ReadAll(FFolder + QStringLiteral("Old_") + QLatin1String(name)), Content(QLatin1String(name), "current"));
    }
    // The notes stay when the archive has none.
    QCOMPARE(ReadAll(FFolder + QStringLiteral("ClpBrd.kdat")), Content("ClpBrd.kdat", "current"));
}

void TestRestore::permissionsOfTheCurrentFileStay()
{
    const QString archive = BackupOf("saved");
    WriteVersion("changed");
    // 0600 is stricter than the mode a newly created file usually gets, so a restore that put a
    // fresh file in place without copying the mode would be noticed.
    QVERIFY(::chmod(QFile::encodeName(FFolder + QStringLiteral("Config.ini")).constData(), 0600) == 0);
    KRestoreBackup(FFolder, archive);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(FFolder + QStringLiteral("Config.ini")).constData(), &st) == 0);
    // The mask drops the file type bits: a regular file with st_mode 0100600 compares as 0600.
    QCOMPARE(int(st.st_mode & 0777), 0600);
}

// Each row is one archive. The optional third value of an entry is its Unix mode in octal: 0100755
// is an executable regular file, 040755 a folder and 0120777 a symbolic link, whose data is the
// link target.
void TestRestore::refusedArchives_data()
{
    QTest::addColumn<QList<TKZipEntryWrite>>("entries");
    const QByteArray data = Content("Group.kini", "evil");
    QTest::newRow("absolute name") << QList<TKZipEntryWrite>{{"/tmp/Config.ini", data}};
    QTest::newRow("climbing out") << QList<TKZipEntryWrite>{{"../Config.ini", data}};
    // The path resolves to plain Config.ini, yet it must be refused: the name has to match as
    // written, not after the dots are worked out.
    QTest::newRow("climbing out and back") << QList<TKZipEntryWrite>{{"x/../Config.ini", data}};
    QTest::newRow("in a folder") << QList<TKZipEntryWrite>{{"Backups/Config.ini", data}};
    // The first entry is a good one. A single unexpected name must refuse the whole archive, not
    // just be skipped.
    QTest::newRow("the program itself") << QList<TKZipEntryWrite>{{"Group.kini", data}, {"Kovra_Launcher", data, 0100755}};
    QTest::newRow("templates are not backed up") << QList<TKZipEntryWrite>{{"TemplateGroup.kini", data}};
    QTest::newRow("name in another case") << QList<TKZipEntryWrite>{{"config.ini", data}};
    // libzip writes no name twice: "~" becomes "i" in the file afterwards.
    QTest::newRow("twice") << QList<TKZipEntryWrite>{{"Group.kini", data}, {"Group.kin~", "second"}};
    QTest::newRow("folder entry") << QList<TKZipEntryWrite>{{"Config.ini/", QByteArray(), 040755}};
    QTest::newRow("link out") << QList<TKZipEntryWrite>{{"Config.ini", "/etc/passwd", 0120777}};
    QTest::newRow("link inside") << QList<TKZipEntryWrite>{{"Group.kini", data}, {"Config.ini", "Group.kini", 0120777}};
    // No entries at all; refusedArchives() takes this as the sign to build the file by hand.
    QTest::newRow("empty") << QList<TKZipEntryWrite>{};
}

void TestRestore::refusedArchives()
{
    QFETCH(QList<TKZipEntryWrite>, entries);
    const QString archive = FArchives->path() + QStringLiteral("/odd.zip");
    if (entries.isEmpty()) {
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A ZIP file without entries is just its end record: the 4-byte signature and 18 zero
        // bytes, 22 in all. It is written directly because libzip leaves no file behind for an
        // archive with no entries.
        file.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    } else {
        QVERIFY(WriteZip(archive, entries));
        // Gives the "twice" row its duplicate name. Both names have the same length, so the
        // offsets in the archive stay right, and the checksum covers the data and not the name.
        // Rows without the placeholder pass through unchanged.
        WriteAll(archive, ReadAll(archive).replace("Group.kin~", "Group.kini"));
    }
    ExpectRefusedAndUnchanged(archive);
}

void TestRestore::damagedArchives_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut in half") << "cut";
    QTest::newRow("a byte of data changed") << "flip";
    QTest::newRow("not an archive") << "text";
    QTest::newRow("empty file") << "zero";
}

void TestRestore::damagedArchives()
{
    QFETCH(QString, damage);
    // Big enough that the data lies well inside the file.
    WriteVersion("saved");
    // Replaces the short notes just written with 20000 lines, so the middle of the archive falls
    // into packed data and not into a header.
    WriteAll(FFolder + QStringLiteral("ClpBrd.kdat"), Content("ClpBrd.kdat", "saved", 20000));
    const QString source = KTakeBackup(FFolder).Archive;
    QByteArray bytes = ReadAll(source);
    // Removed so that only the damaged copy, placed outside the folder, can be restored from.
    QFile::remove(source);
    // Cutting loses the directory that a ZIP file keeps at its end. XOR with a nonzero value is
    // sure to change the byte, so "flip" never yields the original archive.
    if (damage == QLatin1String("cut"))
        bytes.truncate(bytes.size() / 2);
    else if (damage == QLatin1String("flip"))
        bytes[bytes.size() / 2] = static_cast<char>(bytes.at(bytes.size() / 2) ^ 0x55);
    else if (damage == QLatin1String("text"))
        bytes = "[Basic]\r\nStartMinimized=0\r\n";
    else
        bytes.clear();
    const QString archive = FArchives->path() + QStringLiteral("/damaged.zip");
    WriteAll(archive, bytes);
    ExpectRefusedAndUnchanged(archive);
}

// A user who lost a large note file gets it back from the program's own
// backup, however small the settings are now.
void TestRestore::largeBackupRestoresOverSmallSettings()
{
    QByteArray notes;
    notes.reserve(80 * 1024 * 1024);
    // Very repetitive text, so it packs far better than ordinary notes. The size limit must still
    // let such a genuine backup through. The last append may run slightly past 80 MB.
    for (int i = 0; notes.size() < 80 * 1024 * 1024; ++i)
        notes += "[{\"Name\":\"note " + QByteArray::number(i) + "\",\"Text\":\"the same long text again\"},\r\n";
    WriteVersion("saved", {"Config.ini", "Group.kini", "Params.kini"});
    WriteAll(FFolder + QStringLiteral("ClpBrd.kdat"), notes);
    const QString archive = FArchives->path() + QStringLiteral("/large.zip");
    QVERIFY(QFile::rename(KTakeBackup(FFolder).Archive, archive));
    // Only a tiny Config.ini remains in place of the settings, so a limit derived from the current
    // files alone would refuse this archive.
    WriteVersion("small", {"Config.ini"});
    for (const char *name : {"Group.kini", "Params.kini", "ClpBrd.kdat"})
        QFile::remove(FFolder + QLatin1String(name));

    KRestoreBackup(FFolder, archive);
    QVERIFY(ReadAll(FFolder + QStringLiteral("ClpBrd.kdat")) == notes);
    QCOMPARE(ReadAll(FFolder + QStringLiteral("Group.kini")), Content("Group.kini", "saved"));
    QCOMPARE(ReadAll(FFolder + QStringLiteral("Old_Config.ini")), Content("Config.ini", "small"));
}

void TestRestore::zipBombStopsBeforeWriting_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("announced"); // 0: the true size
    // 200 MB of zeros deflate to a few hundred kilobytes: more than a
    // thousand times that, no deflated data can be.
    QTest::newRow("zeros announced as 4 GB") << QByteArray(200 * 1024 * 1024, '\0') << quint32(0xFFFFFFF0);
    // The data is 4,290 bytes long while the headers will claim 3,221,225,472, so the refusal
    // cannot depend on the archive itself being big.
    QTest::newRow("a few notes announced as 3 GB") << Content("ClpBrd.kdat", "bomb", 200) << quint32(0xC0000000);
}

// Sizes patched into a real archive: refused before anything is written.
void TestRestore::zipBombStopsBeforeWriting()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, announced);
    const QString archive = FArchives->path() + QStringLiteral("/bomb.zip");
    QVERIFY(WriteZip(archive, {{"ClpBrd.kdat", data}}));
    QByteArray bytes = ReadAll(archive);
    // The archive has one entry, so the first match of each signature is that entry's local header
    // and its record in the central directory.
    const qsizetype local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    QVERIFY(local == 0 && central > 0);
    for (int i = 0; i < 4; ++i) {
        // The unpacked size is a little-endian 32-bit field, at offset 22 of the local header and
        // 24 of the central record. 0xC0000000 is stored as the bytes 00 00 00 C0. Both places are
        // patched so that they agree and the size itself has to cause the refusal.
        bytes[local + 22 + i] = char((announced >> (8 * i)) & 0xFF);
        bytes[central + 24 + i] = char((announced >> (8 * i)) & 0xFF);
    }
    WriteAll(archive, bytes);
    QVERIFY(KRestoreSizeLimit(archive) < qint64(announced));
    ExpectRefusedAndUnchanged(archive);
}

void TestRestore::readOnlyProgramFolderChangesNothing()
{
    const QString archive = BackupOf("saved");
    // The archive and its folder stay readable to others, so that a failure comes from the program
    // folder and not from opening the archive.
    QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    QFile::setPermissions(FArchives->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther | QFileDevice::WriteOwner);
    WriteVersion("current");
    const QStringList before = FolderEntries(FFolder);
    const QString folder = FFolder;
    // The lambda reports through its return value: 0 for a refusal with the promised sentence, 1
    // for a restore that went through, 2 for a refusal with another message. It captures local
    // copies and so does not need the test object.
    const int result = RunLimited(
        [folder, archive] {
            try {
                KRestoreBackup(folder, archive);
                return 1;
            } catch (const KRestoreError &error) {
                return error.Message().contains(QStringLiteral("No settings file was changed.")) ? 0 : 2;
            }
        },
        true);
    QCOMPARE(result, 0);
    ExpectVersion("current");
    QCOMPARE(FolderEntries(FFolder), before);
}

void TestRestore::killedRestoreLeavesOldOrNew()
{
    // Files large enough that the swap takes a while; the restore is killed
    // at moments spread over its run, then run again to the end.
    const int lines = 40000;
    for (const QString &name : cAll)
        WriteAll(FFolder + name, Content(name, "saved", lines));
    const QString made = KTakeBackup(FFolder).Archive;
    const QString archive = FArchives->path() + QStringLiteral("/saved.zip");
    QVERIFY(QFile::rename(made, archive));
    QHash<QString, QByteArray> saved;
    QHash<QString, QByteArray> current;
    for (const QString &name : cAll) {
        saved[name] = Content(name, "saved", lines);
        current[name] = Content(name, "current", lines);
    }
    QElapsedTimer timer;
    for (const QString &name : cAll)
        WriteAll(FFolder + name, current[name]);
    // One undisturbed restore gives the time scale for the kills. The floor of 5 ms keeps the
    // delays from all becoming zero on a fast machine.
    timer.start();
    KRestoreBackup(FFolder, archive);
    const qint64 runMs = std::max<qint64>(timer.elapsed(), 5);

    int sawMix = 0;
    for (int round = 0; round < 24; ++round) {
        // An earlier round may have restored some files, so all four start as "current" again.
        // Whatever else a killed restore left in the folder stays, and the next round has to cope
        // with it.
        for (const QString &name : cAll)
            WriteAll(FFolder + name, current[name]);
        const QString folder = FFolder;
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        // The child must leave through _exit(): returning would continue the test run in a second
        // process, and exit() would run handlers inherited from the parent.
        if (pid == 0) {
            try {
                KRestoreBackup(folder, archive);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        // The delay grows by a twentieth of the measured time per round. With 200 ms, round 0
        // kills at once, round 10 after 100 ms and round 23 after 230 ms, past the expected end.
        QThread::usleep(static_cast<unsigned long>(runMs * 1000 * round / 20));
        ::kill(pid, SIGKILL);
        // Waiting for the child ensures that nothing writes to the folder any more when the files
        // are read.
        int status = 0;
        ::waitpid(pid, &status, 0);
        int restored = 0;
        for (const QString &name : cAll) {
            const QByteArray now = ReadAll(FFolder + name);
            // Each file is judged on its own, so a mix of old and restored files is allowed. A
            // missing file reads as "<missing>", matches neither version and fails, so there must
            // be no moment without the file.
            QVERIFY2(now == saved[name] || now == current[name],
                     qPrintable(QStringLiteral("round %1: %2 is neither old nor restored (%3 bytes)")
                                    .arg(round).arg(name).arg(now == "<missing>" ? -1 : now.size())));
            restored += now == saved[name];
        }
        // Counts the round when one to three of the four files were restored. Timing decides how
        // often that happens, so the number is only logged at the end, not checked.
        sawMix += restored > 0 && restored < cAll.size();
    }
    // A later restore clears what a killed one left and goes through.
    for (const QString &name : cAll)
        WriteAll(FFolder + name, current[name]);
    KRestoreBackup(FFolder, archive);
    for (const QString &name : cAll)
        QCOMPARE(ReadAll(FFolder + name), saved[name]);
    // No entry with a leading dot may remain after a completed restore, even though killed ones
    // came before it.
    for (const QString &name : FolderEntries(FFolder))
        QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
    qInfo("rounds killed between two files: %d", sawMix);
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestRestore)
#include "tst_Restore.moc"
