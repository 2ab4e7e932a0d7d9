/*
 * Writes small archives, unpacks them with KZipExtractor and inspects the resulting tree, modes,
 * messages and progress reports. Nearly all tests share one path: a fixture writes FArchive,
 * Extract() is given FTarget, and then the target and its parent folder are listed. The rule
 * behind them is that the target appears complete or not at all. Unpacking goes on in a hidden
 * sibling named ".target.partial-" plus a suffix, which a failed run removes and a killed run
 * leaves for the next one to clear. Other tests cover hostile entry names, links, permissions, and
 * clean-up that must not touch foreign data.
 */
#include "infrastructure/KZipExtractor.h"
#include "ZipFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "common/KTestFiles.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Needed so that a QVector of entries can be a test data column; Qt derives the vector's type from
// that of its element. It has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(ZipFixtureEntry)

namespace {

// Uses lstat, so a link is reported as a link and not as what it points to. A result of 0 means
// the path is missing, as an existing one has at least its type bits set; callers mask with 07777
// to get the permissions.
mode_t ModeOf(const QString &aPath)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(aPath).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

// Everything below aFolder, relative, sorted.
QStringList Listing(const QString &aFolder)
{
    QStringList out;
    // Hidden is needed to see the partial folders, whose names start with a dot, and System to see
    // links that lead nowhere. Links to folders are listed but not entered.
    QDirIterator it(aFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(aFolder).relativeFilePath(it.next());
    // The file system returns names in no fixed order; sorting lets two listings be compared. A
    // folder that does not exist gives an empty list.
    out.sort();
    return out;
}

} // namespace

class TestZipExtractor : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and data row. Neither FTarget nor its parents are created, so
    // Extract() has to make "out/deep" itself.
    void init()
    {
        // Replacing the old object also deletes its folder, and with it whatever the last test
        // left there.
        FTmp.reset(new QTemporaryDir);
        QVERIFY(FTmp->isValid());
        FArchive = FTmp->filePath("a.zip");
        // The target sits two levels down so an escape has somewhere to land.
        FTarget = FTmp->filePath("out/deep/target");
    }

    void unpacksEveryEntryWithItsStoredPath()
    {
        ZipFixture zip;
        // The last two names contain dot parts that stay inside the target. They are folded, not
        // refused: "./dot/./name.txt" becomes "dot/name.txt", and "a/x/../folded.txt" becomes
        // "a/folded.txt".
        zip.File("top.txt", "top")
            .Dir("emptydir")
            .File("a/b/c/deep.txt", FixtureData(70000, 1))
            .File("a/empty.bin", QByteArray())
            .File("./dot/./name.txt", "dots")
            .File("a/x/../folded.txt", "folded");
        QCOMPARE(zip.Write(FArchive), QString());

        KZipExtractor extractor(FArchive);
        QVERIFY2(extractor.Extract(FTarget), qPrintable(extractor.ErrorText()));
        QCOMPARE(ReadAll(FTarget + "/top.txt"), QByteArray("top"));
        QCOMPARE(ReadAll(FTarget + "/a/b/c/deep.txt"), FixtureData(70000, 1));
        QCOMPARE(ReadAll(FTarget + "/a/empty.bin"), QByteArray());
        QCOMPARE(ReadAll(FTarget + "/dot/name.txt"), QByteArray("dots"));
        QCOMPARE(ReadAll(FTarget + "/a/folded.txt"), QByteArray("folded"));
        QVERIFY(QFileInfo(FTarget + "/emptydir").isDir());
        // Nothing but the finished target beside it.
        QCOMPARE(QDir(FTmp->filePath("out/deep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"target"});
    }

    void aNameGivenTwiceIsWrittenOnceWithTheLaterEntry()
    {
        ZipFixture zip;
        for (int i = 0; i < 6; ++i)
            zip.File(QStringLiteral("f%1.dat").arg(i), FixtureData(200000, i));
        // The two names differ as stored but lead to the same path once "./" is dropped, so
        // duplicates have to be found on the cleaned path.
        zip.Raw({"dup.txt", FixtureData(300000, 50), 0100644})
            .File("g.dat", FixtureData(200000, 60))
            .Raw({"./dup.txt", FixtureData(100000, 51), 0100755});
        QCOMPARE(zip.Write(FArchive), QString());
        KZipExtractor extractor(FArchive);
        // With two threads, writing both entries would let chance decide which content stays.
        extractor.SetThreadCount(2);
        qint64 total = -1;
        extractor.SetOnArchiveProgress([&](qint64, qint64 aTotal) { total = aTotal; });
        QVERIFY2(extractor.Extract(FTarget), qPrintable(extractor.ErrorText()));
        QCOMPARE(ReadAll(FTarget + "/dup.txt"), FixtureData(100000, 51));
        QVERIFY(QFileInfo(FTarget + "/dup.txt").isExecutable());
        // The replaced entry of 300000 bytes is left out of the total: 1200000 + 200000 + 100000 =
        // 1500000.
        QCOMPARE(total, qint64(6 * 200000 + 200000 + 100000));
    }

    void aTargetThatCannotBeCreatedGivesAClearError()
    {
        QCOMPARE(ZipFixture().File("f.txt", "x").Write(FArchive), QString());
        // A plain file where a parent folder is needed stops folder creation for every user, root
        // included, which a missing write permission would not.
        QFile blocker(FTmp->filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        KZipExtractor extractor(FArchive);
        QVERIFY(!extractor.Extract(FTmp->filePath("blocker/target")));
        QVERIFY2(extractor.ErrorText().contains("Cannot create folder"), qPrintable(extractor.ErrorText()));
        QVERIFY(QFileInfo(FTmp->filePath("blocker")).isFile());
    }

    void refusesAnExistingTarget()
    {
        QCOMPARE(ZipFixture().File("f.txt", "new").Write(FArchive), QString());
        QVERIFY(QDir().mkpath(FTarget));
        QFile keep(FTarget + "/mine.txt");
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("mine");
        keep.close();
        KZipExtractor extractor(FArchive);
        QVERIFY(!extractor.Extract(FTarget));
        QVERIFY(extractor.ErrorText().contains("already exists"));
        // The refusal comes before any change: the user's file is still there and f.txt was not
        // added.
        QCOMPARE(Listing(FTarget), QStringList{"mine.txt"});
    }

    void reportsProgressPerArchiveAndEntryOnTheCallingThread_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
    }
    void reportsProgressPerArchiveAndEntryOnTheCallingThread()
    {
        QFETCH(int, threads);
        ZipFixture zip;
        qint64 total = 0;
        QMap<QString, qint64> sizes;
        for (int i = 0; i < 12; ++i) {
            // The remainder runs through 0 to 3, so the sizes are 17, 400017, 800017 and 1200017
            // bytes, each three times; the total comes to 7200204.
            const int size = (i % 4) * 400000 + 17; // several above the report step
            const QString name = QStringLiteral("d%1/f%2.dat").arg(i % 3).arg(i);
            zip.File(name, FixtureData(size, i));
            sizes[name] = size;
            total += size;
        }
        zip.Dir("only-a-folder");
        QCOMPARE(zip.Write(FArchive), QString());

        QThread *const caller = QThread::currentThread();
        // Once set it stays set, so a single report from another thread is enough to fail the
        // test.
        bool offThread = false;
        QMap<QString, qint64> lastDone;
        QMap<QString, qint64> lastTotal;
        QVector<qint64> archiveDone;
        qint64 archiveTotal = -1;
        KZipExtractor extractor(FArchive);
        extractor.SetThreadCount(threads);
        // The callbacks write to local variables without a lock. That is sound only because
        // reports arrive on the thread that called Extract(), which is what this test checks.
        extractor.SetOnEntryProgress([&](const QString &aName, qint64 aDone, qint64 aTotal) {
            offThread |= QThread::currentThread() != caller;
            lastDone[aName] = aDone;
            lastTotal[aName] = aTotal;
        });
        extractor.SetOnArchiveProgress([&](qint64 aDone, qint64 aTotal) {
            offThread |= QThread::currentThread() != caller;
            archiveDone.append(aDone);
            archiveTotal = aTotal;
        });
        QVERIFY2(extractor.Extract(FTarget), qPrintable(extractor.ErrorText()));

        QVERIFY(!offThread);
        QCOMPARE(archiveTotal, total);
        QVERIFY(!archiveDone.isEmpty());
        QCOMPARE(archiveDone.last(), total);
        // Equal neighbours are allowed, but the number of bytes done must never go back, even with
        // two threads finishing files in mixed order.
        QVERIFY(std::is_sorted(archiveDone.begin(), archiveDone.end()));
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
            QVERIFY2(lastDone.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(lastDone[it.key()], it.value());
            QCOMPARE(lastTotal[it.key()], it.value());
        }
        // A folder entry is reported as well, under its stored name with the trailing slash. It
        // adds no bytes to the total.
        QVERIFY(lastDone.contains("only-a-folder/"));
        // Each file's bytes arrived intact whichever thread wrote it.
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("d%1/f%2.dat").arg(i % 3).arg(i);
            QCOMPARE(ReadAll(FTarget + '/' + name), FixtureData((i % 4) * 400000 + 17, i));
        }
    }

    void refusesEntriesThatLeaveTheTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("opsys");
        QTest::addColumn<QString>("landing"); // where the escape would have written, relative to the temp dir
        QTest::newRow("parent") << "../evil.txt" << int(ZIP_OPSYS_UNIX) << "out/deep/evil.txt";
        // "a/.." is back at the target, and the two further steps lead over "deep" to "out", hence
        // the landing place. Looking only at the start of the name would miss this one.
        QTest::newRow("climbs after a folder") << "a/../../../evil.txt" << int(ZIP_OPSYS_UNIX) << "out/evil.txt";
        const QString absolute = QDir::tempPath() + "/kovra-zip-absolute-evil.txt";
        QTest::newRow("absolute") << absolute << int(ZIP_OPSYS_UNIX) << absolute;
        // For an entry marked as made under DOS the backslash separates folders, so this climbs
        // two levels just as "../../evil.txt" would.
        QTest::newRow("dos backslashes") << "..\\..\\evil.txt" << int(ZIP_OPSYS_DOS) << "out/evil.txt";
        // A drive has no matching place in this file system, so the landing is empty and the check
        // for it is skipped.
        QTest::newRow("dos drive") << "C:\\evil.txt" << int(ZIP_OPSYS_DOS) << "";
    }
    void refusesEntriesThatLeaveTheTarget()
    {
        QFETCH(QString, name);
        QFETCH(int, opsys);
        QFETCH(QString, landing);
        ZipFixture zip;
        // Good entries stand before and after the bad one; neither may be unpacked, so the names
        // have to be checked before the first file is written.
        zip.File("good-first.txt", "fine");
        ZipFixtureEntry bad;
        bad.Name = name;
        bad.Data = "evil";
        bad.Opsys = zip_uint8_t(opsys);
        zip.Raw(bad).File("good-last.txt", "fine");
        QCOMPARE(zip.Write(FArchive), QString());
        // Taken after the archive is written, so that a.zip is in both listings. It covers the
        // whole temporary folder, which also shows a left-over "out".
        const QStringList before = Listing(FTmp->path());

        KZipExtractor extractor(FArchive);
        QVERIFY(!extractor.Extract(FTarget));
        // The message carries the name as stored in the archive, so the user can find the entry.
        QVERIFY2(extractor.ErrorText().contains(name), qPrintable(extractor.ErrorText()));
        QVERIFY(extractor.ErrorText().contains("Nothing was unpacked"));
        QVERIFY(!QFileInfo::exists(FTarget));
        // An absolute landing lies outside the temporary folder, where the listing below would not
        // show it.
        if (!landing.isEmpty())
            QVERIFY(!QFileInfo::exists(landing.startsWith('/') ? landing : FTmp->filePath(landing)));
        // Not even the good entries, and no half-made folders.
        QCOMPARE(Listing(FTmp->path()), before);
    }

    void createsLinksThatStayInsideOnly_data()
    {
        QTest::addColumn<QVector<ZipFixtureEntry>>("extra");
        QTest::addColumn<bool>("accepted");
        // 0120000 marks a symbolic link. Its target is stored as the data of the entry, which is
        // why the second argument goes there.
        auto link = [](const QString &aName, const QByteArray &aTarget) {
            return ZipFixtureEntry{aName, aTarget, 0120777};
        };
        auto file = [](const QString &aName) { return ZipFixtureEntry{aName, "data", 0100644}; };
        QTest::newRow("to a sibling file") << QVector<ZipFixtureEntry>{link("bin/run", "../lib/real")} << true;
        QTest::newRow("to a folder inside") << QVector<ZipFixtureEntry>{link("libdir", "lib")} << true;
        // A link may point to something that does not exist; what counts is where it would lead.
        QTest::newRow("dangling but inside") << QVector<ZipFixtureEntry>{link("later", "lib/not-yet")} << true;
        QTest::newRow("to the parent of the target")
            << QVector<ZipFixtureEntry>{link("bin/up", "../../x")} << false;
        QTest::newRow("absolute") << QVector<ZipFixtureEntry>{link("passwd", "/etc/passwd")} << false;
        // As text, "sub/back/../x" folds to "sub/x" and looks harmless. Followed on disk,
        // "sub/back" is the target folder itself and ".." then leaves it, so links have to be
        // resolved step by step through other links.
        QTest::newRow("through a link that climbs")
            << QVector<ZipFixtureEntry>{link("sub/back", ".."), link("trick", "sub/back/../x")} << false;
        // The same pair the other way round. When "trick" is read, "sub/back" is not known yet, so
        // a decision made entry by entry would let it pass.
        QTest::newRow("order trick: earlier link redirected by a later one")
            << QVector<ZipFixtureEntry>{link("trick", "sub/back/../x"), link("sub/back", "..")} << false;
        // The link itself stays inside, but the file would be written through it and end up in
        // "lib", so no entry may use a link as its parent folder.
        QTest::newRow("entry written below a link")
            << QVector<ZipFixtureEntry>{link("lnk", "lib"), file("lnk/planted.txt")} << false;
    }
    void createsLinksThatStayInsideOnly()
    {
        QFETCH(QVector<ZipFixtureEntry>, extra);
        QFETCH(bool, accepted);
        ZipFixture zip;
        zip.File("lib/real", "real").Dir("bin").Dir("sub");
        for (const auto &e : extra)
            zip.Raw(e);
        QCOMPARE(zip.Write(FArchive), QString());

        KZipExtractor extractor(FArchive);
        const bool ok = extractor.Extract(FTarget);
        QCOMPARE(ok, accepted);
        if (accepted) {
            for (const auto &e : extra) {
                // isSymLink() looks at the link and not at its target, so the dangling one counts
                // too.
                const QFileInfo info(FTarget + '/' + e.Name);
                QVERIFY(info.isSymLink());
                QCOMPARE(QFile::encodeName(info.symLinkTarget()).isEmpty(), false);
            }
            // Only the sibling row creates bin/run. Reading through it proves that the relative
            // target is resolved from "bin".
            if (QFileInfo(FTarget + "/bin/run").isSymLink())
                QCOMPARE(ReadAll(FTarget + "/bin/run"), QByteArray("real"));
        } else {
            QVERIFY(extractor.ErrorText().contains("outside the target folder")
                    || extractor.ErrorText().contains("below a symbolic link"));
            QVERIFY(!QFileInfo::exists(FTarget));
            QCOMPARE(Listing(FTmp->filePath("out/deep")), QStringList());
        }
    }

    void keepsPermissionBitsButNeverSetIdOrSticky_data()
    {
        // Modes are written as the archive stores them, with the file type in front: 0100000 for a
        // file, 040000 for a folder. The expected value has no type.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("folder");
        QTest::newRow("program stays executable") << 0100755 << 022 << 0755 << false;
        QTest::newRow("private file") << 0100600 << 022 << 0600 << false;
        QTest::newRow("read-only file") << 0100444 << 022 << 0444 << false;
        // 04755 carries the set-user-ID bit 04000, which must go, while 0755 stays and passes
        // umask 022 unchanged.
        QTest::newRow("set-user-ID stripped") << 0104755 << 022 << 0755 << false;
        QTest::newRow("set-group-ID stripped") << 0102755 << 022 << 0755 << false;
        QTest::newRow("read-only folder") << 040555 << 022 << 0555 << true;
        // The umask holds as for anything the user makes.
        QTest::newRow("0777 program, umask 022") << 0100777 << 022 << 0755 << false;
        QTest::newRow("0777 program, umask 077") << 0100777 << 077 << 0700 << false;
        QTest::newRow("0666 file, umask 077") << 0100666 << 077 << 0600 << false;
        QTest::newRow("0777 folder, umask 022") << 040777 << 022 << 0755 << true;
        QTest::newRow("0777 folder, umask 077") << 040777 << 077 << 0700 << true;
        // From 01777 the sticky bit is dropped, leaving 0777, and umask 022 then takes away the
        // write bits of group and others: 0755.
        QTest::newRow("sticky 0777 folder, umask 022") << 041777 << 022 << 0755 << true;
        QTest::newRow("set-user-ID 0777, umask 077") << 0104777 << 077 << 0700 << false;
        // 0640 has no bit in common with 002, so it comes out as stored; the mask can only remove.
        QTest::newRow("umask adds no bits") << 0100640 << 002 << 0640 << false;
        QTest::newRow("group-writable kept under umask 002") << 0100775 << 002 << 0775 << false;
    }
    void keepsPermissionBitsButNeverSetIdOrSticky()
    {
        QFETCH(int, stored);
        QFETCH(int, mask);
        QFETCH(int, expected);
        QFETCH(bool, folder);
        ZipFixture zip;
        // In the 0555 row the inner file lies in a folder without write permission, so the
        // folder's final mode can only be set after its content is written.
        if (folder)
            zip.Dir("item", stored).File("item/inner.txt", "inner", 0100777);
        else
            zip.File("item", "#!/bin/sh\n", stored);
        // No entry describes "implied" or "implied/parent". They are made on the way and must get
        // the plain 0777 less the umask.
        zip.File("implied/parent/file.txt", "x", 0100777);
        QCOMPARE(zip.Write(FArchive), QString());
        // The mask holds for the whole process, so it is restored before the first check that
        // could leave the function.
        const mode_t old = ::umask(mode_t(mask));
        KZipExtractor extractor(FArchive);
        const bool done = extractor.Extract(FTarget);
        ::umask(old);
        QVERIFY2(done, qPrintable(extractor.ErrorText()));
        const mode_t mode = ModeOf(FTarget + "/item");
        // Masking with 07777 and not 0777 keeps the set-ID and sticky bits in view, so a surviving
        // one fails the comparison.
        QCOMPARE(int(mode & 07777), expected);
        QCOMPARE(bool(S_ISDIR(mode)), folder);
        // Folders no entry describes, the target itself and other entries
        // follow the same umask.
        QCOMPARE(int(ModeOf(FTarget) & 07777), 0777 & ~mask);
        QCOMPARE(int(ModeOf(FTarget + "/implied/parent") & 07777), 0777 & ~mask);
        QCOMPARE(int(ModeOf(FTarget + "/implied/parent/file.txt") & 07777), 0777 & ~mask);
        if (folder) {
            QCOMPARE(ReadAll(FTarget + "/item/inner.txt"), QByteArray("inner"));
            QCOMPARE(int(ModeOf(FTarget + "/item/inner.txt") & 07777), 0777 & ~mask);
            // Gives the owner write permission back; otherwise the temporary folder could not
            // delete the file inside the read-only one.
            QFile::setPermissions(FTarget + "/item", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    void entriesWithoutUnixBitsGetTheUsualDefaults()
    {
        // The mode is 0 and the system is DOS, so the entry says nothing about Unix permissions.
        // Taking the 0 literally would make a file nobody can read.
        ZipFixtureEntry dos{"dos.txt", "dos", 0, ZIP_OPSYS_DOS};
        QCOMPARE(ZipFixture().Raw(dos).Write(FArchive), QString());
        KZipExtractor extractor(FArchive);
        QVERIFY2(extractor.Extract(FTarget), qPrintable(extractor.ErrorText()));
        // The umask can only be read by setting it, so it is set to some value and put back at
        // once.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        QCOMPARE(int(ModeOf(FTarget + "/dos.txt") & 07777), int(0666 & ~mask));
        QCOMPARE(int(ModeOf(FTarget) & 07777), int(0777 & ~mask));
    }

    void damagedArchivesGiveAClearErrorAndNoTarget_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expected");
        // Cutting off the second half loses the directory at the end of the archive, so opening it
        // already fails. Corrupted data leaves that directory whole, and the damage shows only
        // while unpacking.
        QTest::newRow("truncated") << "truncate" << "Cannot open archive";
        QTest::newRow("corrupted data") << "corrupt" << "is damaged";
        QTest::newRow("not a zip") << "text" << "Cannot open archive";
        QTest::newRow("missing") << "missing" << "Cannot open archive";
    }
    void damagedArchivesGiveAClearErrorAndNoTarget()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        ZipFixture zip;
        zip.File("small.txt", "small");
        for (int i = 0; i < 4; ++i)
            zip.File(QStringLiteral("big%1.dat").arg(i), FixtureData(300000, 100 + i));
        QCOMPARE(zip.Write(FArchive), QString());
        QByteArray bytes = ReadAll(FArchive);
        QFile out(FArchive);
        if (damage == "missing") {
            QVERIFY(QFile::remove(FArchive));
        } else {
            if (damage == "truncate")
                bytes.truncate(bytes.size() / 2);
            else if (damage == "corrupt")
                for (int i = bytes.size() / 2; i < bytes.size() / 2 + 4000; i += 7)
                    bytes[i] = char(bytes[i] ^ 0x5a);
            else
                bytes = "this is not an archive\n";
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            out.close();
        }
        KZipExtractor extractor(FArchive);
        extractor.SetThreadCount(2);
        QVERIFY(!extractor.Extract(FTarget));
        QVERIFY2(extractor.ErrorText().contains(expected), qPrintable(extractor.ErrorText()));
        // The message names the archive whatever the damage, so the user knows which file to fetch
        // again.
        QVERIFY(extractor.ErrorText().contains(FArchive));
        QVERIFY(!QFileInfo::exists(FTarget));
        // Neither the target nor a partial folder may remain. The list is also empty if "out/deep"
        // was never made, as with an archive that cannot be opened.
        QCOMPARE(Listing(FTmp->filePath("out/deep")), QStringList());
        bool thrown = false;
        try {
            // The throwing form reports the same failure as an exception with the same text. It
            // runs on the extractor that has just failed, so a failure must not spoil the object
            // for another call.
            extractor.ExtractOrThrow(FTarget);
        } catch (const KZipError &e) {
            thrown = QString::fromUtf8(e.what()).contains(expected);
        }
        QVERIFY(thrown);
    }

    void interruptedUnpackLeavesNothingThatLooksUnpacked()
    {
        ZipFixture zip;
        // Odd parts have 1200000 bytes and even ones 2000, so the cancellation falls among both
        // large and small files.
        for (int i = 0; i < 12; ++i)
            zip.File(QStringLiteral("part%1.dat").arg(i), FixtureData(i % 2 ? 1200000 : 2000, i));
        QCOMPARE(zip.Write(FArchive), QString());

        int reports = 0;
        KZipExtractor extractor(FArchive);
        extractor.SetThreadCount(2);
        extractor.SetOnEntryProgress([&](const QString &, qint64, qint64) { ++reports; });
        // Answers yes from the third entry report on, when part of the work is done but most of it
        // is not.
        extractor.SetCancelCheck([&] { return reports >= 3; });
        QVERIFY(!extractor.Extract(FTarget));
        QVERIFY2(extractor.ErrorText().contains("cancelled"), qPrintable(extractor.ErrorText()));
        QVERIFY(!QFileInfo::exists(FTarget));
        // An empty parent folder shows that the cancelled run removed its partial folder as well,
        // not just that it never renamed it to the target.
        QCOMPARE(Listing(FTmp->filePath("out/deep")), QStringList());

        // The next attempt unpacks everything.
        KZipExtractor again(FArchive);
        QVERIFY2(again.Extract(FTarget), qPrintable(again.ErrorText()));
        QCOMPARE(Listing(FTarget).size(), 12);
        // Part 11 is the last entry and a large one, so the second run went through to the end.
        QCOMPARE(ReadAll(FTarget + "/part11.dat"), FixtureData(1200000, 11));
    }

    void aKilledUnpackLeavesNoTargetAndTheNextOneCompletes()
    {
        ZipFixture zip;
        for (int i = 0; i < 10; ++i)
            zip.File(QStringLiteral("bin/part%1.dat").arg(i), FixtureData(1100000, i));
        QCOMPARE(zip.Write(FArchive), QString());
        // The child is killed outright in the middle of writing: no cleanup runs.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Created in the child after the fork, so its worker threads belong to the process
            // that is going to be killed.
            KZipExtractor extractor(FArchive);
            extractor.SetThreadCount(2);
            int reports = 0;
            extractor.SetOnEntryProgress([&](const QString &, qint64, qint64) {
                // SIGKILL cannot be caught and ends all threads at once. No destructor runs, so
                // the partial folder stays as it is at that moment.
                if (++reports == 6)
                    ::raise(SIGKILL);
            });
            // Should Extract() return, the child leaves at once by _exit. Going on would run the
            // remaining tests a second time and delete the temporary folder the parent still uses.
            extractor.Extract(FTarget);
            ::_exit(3); // not reached unless the kill failed
        }
        int status = 0;
        // Waits until the child is gone, so nothing changes any more while the leftovers are
        // examined.
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Makes sure the child died from the signal; an exit with code 3 would mean that no
        // interruption was tested.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QVERIFY(!QFileInfo::exists(FTarget));
        const QStringList leftovers = QDir(FTmp->filePath("out/deep"))
                                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Exactly one entry is left, the partial folder. The target gets its name only when
        // everything is written.
        QCOMPARE(leftovers.size(), 1);
        QVERIFY(leftovers.first().startsWith(".target.partial-"));

        KZipExtractor again(FArchive);
        QVERIFY2(again.Extract(FTarget), qPrintable(again.ErrorText()));
        QCOMPARE(Listing(FTarget + "/bin").size(), 10);
        QCOMPARE(ReadAll(FTarget + "/bin/part9.dat"), FixtureData(1100000, 9));
        // The second run has also removed the folder of the killed one.
        QCOMPARE(QDir(FTmp->filePath("out/deep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"target"});
    }

    void leftoversOfAKilledUnpackAreClearedNotUsed()
    {
        // What a killed run leaves: a hidden partial folder, read-only parts included.
        const QString stale = FTmp->filePath("out/deep/.target.partial-Ab12Cd");
        QVERIFY(QDir().mkpath(stale + "/ro"));
        QFile half(stale + "/ro/half.dat");
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write("half");
        half.close();
        // Without write permission on the folder its file cannot be deleted, so the clean-up has
        // to change the mode first.
        QFile::setPermissions(stale + "/ro", QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(ZipFixture().File("whole.txt", "whole").Write(FArchive), QString());

        KZipExtractor extractor(FArchive);
        QVERIFY2(extractor.Extract(FTarget), qPrintable(extractor.ErrorText()));
        QCOMPARE(Listing(FTarget), QStringList{"whole.txt"});
        QCOMPARE(QDir(FTmp->filePath("out/deep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"target"});
    }

    // Something else under a leftover's name (in a folder others can write
    // to) is not ours to delete.
    void aPartialLookingNameThatIsNotOurFolderIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a folder") << "link";
        // The row needs root, as only root may give a folder away; for other users it is skipped.
        QTest::newRow("another user's folder") << "foreign";
        QTest::newRow("plain file") << "file";
    }
    void aPartialLookingNameThatIsNotOurFolderIsLeftAlone()
    {
        QFETCH(QString, kind);
        const QString victim = MakeVictim();
        // The name fits the pattern of a leftover of this very target, so only type and owner can
        // tell that it is something else.
        const QString name = FTmp->filePath("out/deep/.target.partial-Ab12Cd");
        QVERIFY(QDir().mkpath(FTmp->filePath("out/deep")));
        if (kind == "link") {
            QVERIFY(QFile::link(victim, name));
        } else if (kind == "foreign") {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            // The victim folder itself is moved to the leftover's name, which is why it is checked
            // under that name further down.
            QVERIFY(QDir().rename(victim, name));
            QVERIFY(::lchown(QFile::encodeName(name).constData(), 65534, 65534) == 0);
        } else {
            WriteAll(name, "not a folder");
        }
        // Holds the file type along with the permissions, so the later comparison also notices a
        // link that was replaced by a folder.
        const mode_t before = ModeOf(name);
        QCOMPARE(ZipFixture().File("whole.txt", "whole").Write(FArchive), QString());

        KZipExtractor extractor(FArchive);
        // A leftover that has to stay is no reason to fail: the new run works beside it under a
        // name of its own.
        QVERIFY2(extractor.Extract(FTarget), qPrintable(extractor.ErrorText()));
        QCOMPARE(Listing(FTarget), QStringList{"whole.txt"});
        QCOMPARE(ModeOf(name), before);
        if (kind == "link")
            QCOMPARE(QFileInfo(name).symLinkTarget(), victim);
        if (kind == "file")
            QCOMPARE(ReadAll(name), QByteArray("not a folder"));
        else
            CheckVictim(kind == "link" ? victim : name);
        QCOMPARE(QDir(FTmp->filePath("out/deep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{".target.partial-Ab12Cd", "target"}));
    }

    void aStaleFolderHoldingLinksToOutsideDataGoesWithoutTheData()
    {
        const QString victim = MakeVictim();
        const QString stale = FTmp->filePath("out/deep/.target.partial-Zz99Yy");
        QVERIFY(QDir().mkpath(stale + "/sub/closed"));
        // Links to the victim are placed at several depths, on a folder and on a file. The
        // clean-up must remove the links and never go through them.
        QVERIFY(QFile::link(victim, stale + "/to-folder"));
        QVERIFY(QFile::link(victim + "/file0.txt", stale + "/sub/to-file"));
        QVERIFY(QFile::link(victim, stale + "/sub/closed/again"));
        WriteAll(stale + "/sub/half.dat", "half");
        // A closed folder deep inside, and a read-only one above it.
        QVERIFY(::chmod(QFile::encodeName(stale + "/sub/closed").constData(), 0) == 0);
        // The modes are set after the content is made, since an ordinary user could add nothing to
        // these folders afterwards.
        QVERIFY(::chmod(QFile::encodeName(stale + "/sub").constData(), 0500) == 0);
        // Deeper than one descriptor per level would allow, and than a path can say.
        int level = ::open(QFile::encodeName(stale).constData(), O_RDONLY | O_DIRECTORY);
        // 3000 levels of "/d" make a path of 6000 characters, more than the 4096 that Linux
        // accepts. So each level is made relative to the descriptor of the one above, which is
        // then closed.
        for (int i = 0; level >= 0 && i < 3000; ++i) {
            const int next = ::mkdirat(level, "d", 0700) == 0 ? ::openat(level, "d", O_RDONLY | O_DIRECTORY) : -1;
            ::close(level);
            level = next;
        }
        // Any failed step sets the descriptor to -1 and ends the loop, so a valid one here means
        // that all levels exist.
        QVERIFY(level >= 0);
        // The link at the very bottom shows that the clean-up treats links correctly at that depth
        // too.
        QVERIFY(::symlinkat(QFile::encodeName(victim).constData(), level, "bottom") == 0);
        ::close(level);
        QCOMPARE(ZipFixture().File("whole.txt", "whole").Write(FArchive), QString());

        KZipExtractor extractor(FArchive);
        QVERIFY2(extractor.Extract(FTarget), qPrintable(extractor.ErrorText()));
        QCOMPARE(QDir(FTmp->filePath("out/deep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"target"});
        CheckVictim(victim);
    }

    // The moment the clean-up first touches the stale folder, its name is
    // swapped for a link to other data: whatever the clean-up does next, the
    // other data stays whole.
    void aLeftoverSwappedForALinkDuringTheCleanUpDeletesNothingElse()
    {
        const QString victim = MakeVictim();
        const QString deep = FTmp->filePath("out/deep");
        QVERIFY(QDir().mkpath(deep));
        const QByteArray name = QFile::encodeName(deep + "/.target.partial-Ab12Cd");
        // Holds a link to the victim, ready to change places with the stale folder.
        const QByteArray spare = QFile::encodeName(deep + "/spare");
        QCOMPARE(ZipFixture().File("whole.txt", "whole").Write(FArchive), QString());

        int attacks = 0;
        for (int round = 0; round < 40; ++round) {
            // Fails if the name is still taken, so every round has to end with both names cleared.
            QVERIFY(::mkdir(name.constData(), 0700) == 0);
            for (int i = 0; i < 20; ++i)
                WriteAll(QFile::decodeName(name) + QStringLiteral("/f%1").arg(i), "stale");
            QVERIFY(::symlink(QFile::encodeName(victim).constData(), spare.constData()) == 0);
            const int watch = ::inotify_init1(IN_CLOEXEC);
            QVERIFY(watch >= 0);
            // The watch starts after the folder is filled, so the preparation does not trigger it,
            // and before the extractor runs, so the first touch is not missed.
            QVERIFY(::inotify_add_watch(watch, name.constData(), IN_ATTRIB | IN_OPEN | IN_ACCESS | IN_MOVE_SELF) >= 0);
            // Once the folder is moved away first, the swap finds no name.
            std::atomic<bool> attacked{false};
            // Waits for the first event, then exchanges the two names in one step, so there is no
            // moment at which the name is missing. After 5000 ms without an event it gives up, and
            // the count at the end falls short.
            std::thread attacker([&] {
                struct pollfd ready {watch, POLLIN, 0};
                if (::poll(&ready, 1, 5000) == 1) {
                    ::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, spare.constData(), RENAME_EXCHANGE);
                    attacked.store(true);
                }
            });
            KZipExtractor extractor(FArchive);
            const bool done = extractor.Extract(FTarget);
            // Joined before any check can leave the function, as destroying a running std::thread
            // ends the program. The watch is closed only afterwards, because the thread is polling
            // it.
            attacker.join();
            ::close(watch);
            attacks += attacked.load() ? 1 : 0;
            QVERIFY2(done, qPrintable(extractor.ErrorText()));
            // The target must be gone before the next round, or Extract() would refuse it as
            // already existing.
            QDir(FTarget).removeRecursively();
            // Whatever is left under the two names goes, links as links.
            for (const QByteArray &left : {name, spare}) {
                struct stat st {};
                if (::lstat(left.constData(), &st) != 0)
                    continue;
                if (S_ISLNK(st.st_mode))
                    ::unlink(left.constData());
                else
                    QDir(QFile::decodeName(left)).removeRecursively();
            }
            CheckVictim(victim);
            // A failed comparison inside CheckVictim() leaves only that helper, so the failure has
            // to be asked for here to stop the loop.
            if (QTest::currentTestFailed())
                return;
        }
        // Each round must have seen its event; otherwise the test could pass without the names
        // ever being exchanged during a clean-up.
        QCOMPARE(attacks, 40);
    }

    void aHandMadeSoundArchiveUnpacks()
    {
        RawZip zip;
        // Stream() stores the data and returns its number, and Record() lists an entry that uses
        // it. Here each entry has a stream of its own, which shows that archives built this way
        // are accepted when they are sound.
        for (int i = 0; i < 5; ++i)
            zip.Record("f" + QByteArray::number(i), zip.Stream("f" + QByteArray::number(i), FixtureData(1000 + i, i)));
        QVERIFY(zip.Write(FArchive));
        KZipExtractor extractor(FArchive);
        QVERIFY2(extractor.Extract(FTarget), qPrintable(extractor.ErrorText()));
        QCOMPARE(Listing(FTarget).size(), 5);
        QCOMPARE(ReadAll(FTarget + "/f4"), FixtureData(1004, 4));
    }

    // Small archives that would write far more than they hold are refused
    // before anything is written.
    void refusesArchivesThatExpandBeyondWhatTheyHold_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ten records, one stream") << "ten" << "share their data in the file";
        QTest::newRow("two of five records on one stream") << "two" << "share their data in the file";
        QTest::newRow("more announced than the disk holds") << "huge" << "are free in";
        QTest::newRow("an entry with more data than announced") << "lying" << "more data than its size says";
    }
    void refusesArchivesThatExpandBeyondWhatTheyHold()
    {
        QFETCH(QString, layout);
        QFETCH(QString, expected);
        RawZip zip;
        if (layout == "ten") {
            // One stream of 1 MiB listed ten times would be written out as 10 MiB.
            const int stream = zip.Stream("f0", FixtureData(1 << 20, 7));
            for (int i = 0; i < 10; ++i)
                zip.Record("f" + QByteArray::number(i), stream);
        } else if (layout == "two") {
            for (int i = 0; i < 4; ++i)
                zip.Record("f" + QByteArray::number(i), zip.Stream("f" + QByteArray::number(i), FixtureData(5000, i)));
            // The first four entries are sound; the fifth is a second record on stream 2. One
            // shared stream is enough for the refusal.
            zip.Record("again", 2);
        } else if (layout == "huge") {
            // 300 entries of almost 4 GiB each, from a few bytes each.
            const qint64 announced = 0xFFFFFFF0LL;
            for (int i = 0; i < 300; ++i)
                zip.Record("f" + QByteArray::number(i), zip.Stream("f" + QByteArray::number(i), "x"), announced);
            // The folder has to exist before its file system can be asked for free space.
            QDir().mkpath(FTmp->filePath("out/deep"));
            const qint64 available = QStorageInfo(FTmp->filePath("out/deep")).bytesAvailable();
            // A negative value means the free space is unknown. If there is room for everything
            // announced, the extractor has no reason to refuse, so the row is skipped.
            if (available < 0 || available >= 300 * announced)
                QSKIP("this file system has more room than the archive announces");
        } else {
            // The stream unpacks to 3 MiB while the record announces 1000 bytes, so the announced
            // size cannot be relied on while writing.
            zip.Record("small", zip.Stream("small", FixtureData(3 << 20, 3)), 1000);
        }
        QVERIFY(zip.Write(FArchive));

        KZipExtractor extractor(FArchive);
        extractor.SetThreadCount(1);
        qint64 written = 0;
        extractor.SetOnArchiveProgress([&](qint64 aDone, qint64) { written = std::max(written, aDone); });
        QVERIFY(!extractor.Extract(FTarget));
        QVERIFY2(extractor.ErrorText().contains(expected), qPrintable(extractor.ErrorText()));
        QVERIFY(extractor.ErrorText().contains(FArchive));
        QVERIFY(!QFileInfo::exists(FTarget));
        QCOMPARE(Listing(FTmp->filePath("out/deep")), QStringList());
        // Progress may not pass the 1000 bytes that the last layout announces; in the other rows a
        // much larger number would show that unpacking had begun in earnest.
        QVERIFY(written <= 1000);
    }

    void aFailingProgressCallbackStillCleansUp()
    {
        ZipFixture zip;
        for (int i = 0; i < 4; ++i)
            zip.File(QStringLiteral("f%1").arg(i), FixtureData(100000, i));
        QCOMPARE(zip.Write(FArchive), QString());
        KZipExtractor extractor(FArchive);
        extractor.SetThreadCount(2);
        extractor.SetOnArchiveProgress([](qint64 aDone, qint64) {
            // Throws only after some bytes are done, so there is already a partial folder to clear
            // and perhaps a second thread still writing.
            if (aDone > 0)
                throw std::runtime_error("progress window gone");
        });
        QVERIFY(!extractor.Extract(FTarget));
        // The exception does not leave Extract(); it comes back as false, with its text as the
        // error.
        QVERIFY(extractor.ErrorText().contains("progress window gone"));
        QVERIFY(!QFileInfo::exists(FTarget));
        QCOMPARE(Listing(FTmp->filePath("out/deep")), QStringList());
    }

private:
    static constexpr int cVictimFiles = 50;

    // Somebody else's data beside the destination folder.
    QString MakeVictim()
    {
        // Lies outside "out/deep", so listings of that folder do not show it.
        const QString victim = FTmp->filePath("victim");
        // The QVERIFY macros return without a value and cannot be used in a function that returns
        // one. The path is returned all the same, and CheckVictim() then fails on the missing
        // files.
        if (!QDir().mkpath(victim))
            return victim;
        for (int i = 0; i < cVictimFiles; ++i)
            WriteAll(victim + QStringLiteral("/file%1.txt").arg(i), QByteArray::number(i));
        ::chmod(QFile::encodeName(victim).constData(), 0751);
        return victim;
    }
    void CheckVictim(const QString &aVictim)
    {
        // Counting first catches missing and added files; the loop then compares the content of
        // each one.
        QCOMPARE(QDir(aVictim).entryList(QDir::Files).size(), cVictimFiles);
        for (int i = 0; i < cVictimFiles; ++i)
            QCOMPARE(ReadAll(aVictim + QStringLiteral("/file%1.txt").arg(i)), QByteArray::number(i));
        // MakeVictim() sets 0751, which common umasks do not produce, so a clean-up that changed
        // the mode of the folder would be noticed.
        QCOMPARE(int(ModeOf(aVictim) & 07777), 0751);
    }

    // Held by pointer so that init() can replace it; the last folder is deleted together with the
    // test object.
    std::unique_ptr<QTemporaryDir> FTmp;
    QString FArchive;
    QString FTarget;
};

QTEST_GUILESS_MAIN(TestZipExtractor)
#include "tst_zipextractor.moc"
