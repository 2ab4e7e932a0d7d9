// Joining split archives that Info-ZIP made, and unpacking the result.

#include "UpdateFixture.h"

#include "infrastructure/KZipExtractor.h"
#include "maintenance/Kovra.Launcher.SplitZip.h"

#include <QTemporaryDir>
#include <QTest>

// Builds archives with the real zip program, puts their parts back together and compares what
// comes out with the bytes that went in. One test joins and unpacks intact archives, one hands
// over spoiled part lists or shortened files, and one asks the completeness check alone for its
// verdict and reason. Each test slot runs once per row of the _data slot of the same name. The
// rows share one temporary folder, so a row's key text also names its own subfolder.
class TestSplitZip : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FDir;
    QString Folder(const QString &aName)
    {
        const QString path = FDir.path() + QLatin1Char('/') + aName;
        QDir().mkpath(path);
        return path;
    }

private slots:
    void joinsWhatZipSplit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("partCount");
        // The kind picks the branches below and names the folders, so two rows must not share one.
        // "split" has no branch of its own and takes the ordinary route with -s.
        QTest::newRow("three parts") << "split" << 3;
        QTest::newRow("ZIP64 end records, from a stream") << "stream" << 3;
        QTest::newRow("ZIP64 offsets and disk numbers in the directory") << "zip64 directory" << 3;
        // Without -s there is no .z01, so KSplitParts returns just the .zip, and the join has to
        // cope with a list of one.
        QTest::newRow("not split") << "plain" << 1;
    }
    void joinsWhatZipSplit()
    {
        QFETCH(QString, kind);
        QFETCH(int, partCount);
        const QString src = Folder(kind + QStringLiteral("-src"));
        // The sizes decide the part count: 90000 + 50000 bytes of noise do not compress, which is
        // more than two parts of 65536 (131072) and less than three (196608). Smaller or
        // compressible data would break the count of 3.
        const QMap<QString, QByteArray> files{{QStringLiteral("Kovra_Launcher"), KNoise(90000, 1)},
                                              {QStringLiteral("lib/data.bin"), KNoise(50000, 2)},
                                              {QStringLiteral("readme.txt"), QByteArray("hello\n")}};
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            KWriteFile(src + QLatin1Char('/') + it.key(), it.value());
        QStringList args{QStringLiteral("-q")};
        if (kind != QLatin1String("plain"))
            args << QStringLiteral("-s") << QStringLiteral("64k");
        args << QStringLiteral("pkg.zip");
        // Also between two and three parts long. zip reads it from standard input, so it cannot
        // know the size when it starts writing the entry.
        const QByteArray streamed = KNoise(140000, 3);
        if (kind == QLatin1String("stream"))
            args << QStringLiteral("-");
        else
            args << QStringLiteral("-r") << files.keys();
        QVERIFY(KRunZip(src, args, kind == QLatin1String("stream") ? streamed : QByteArray()));
        const QStringList parts = KSplitParts(src, QStringLiteral("pkg"));
        QCOMPARE(parts.size(), partCount);
        // The script gets only the last part, after zip has finished and before the join reads it.
        if (kind == QLatin1String("zip64 directory")) {
            QProcess py;
            py.start(QStringLiteral("python3"), {QStringLiteral(KOVRA_TEST_DATA "/zip64_directory.py"), parts.last()});
            QVERIFY(py.waitForFinished(30000));
            QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
        }
        if (kind == QLatin1String("stream")) {
            // The case under test: the end records come in their ZIP64 form.
            const QByteArray last = KReadFile(parts.last());
            // Guards the row itself: if zip wrote only the ordinary end records, the test would
            // fail here instead of passing without having tried the ZIP64 ones.
            QVERIFY(last.contains(QByteArray("PK\x06\x06", 4)));
            QVERIFY(last.contains(QByteArray("PK\x06\x07", 4)));
        }

        const QString joined = FDir.path() + QLatin1Char('/') + kind + QStringLiteral("-joined.zip");
        QString error;
        QVERIFY2(KJoinSplitArchive(parts, joined, &error), qPrintable(error));
        const QString out = FDir.path() + QLatin1Char('/') + kind + QStringLiteral("-out");
        KZipExtractor extractor(joined);
        QVERIFY2(extractor.Extract(out), qPrintable(extractor.ErrorText()));
        if (kind == QLatin1String("stream")) {
            // zip names an entry read from standard input "-", so that is the file to look for.
            QCOMPARE(KReadFile(out + QStringLiteral("/-")), streamed);
        } else {
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                QCOMPARE(KReadFile(out + QLatin1Char('/') + it.key()), it.value());
        }
        // unzip reads the joined archive as an ordinary one too.
        QProcess unzip;
        // -t tests the entries' checksums without writing files, a second opinion that does not
        // depend on KZipExtractor.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), joined});
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.exitCode(), 0);
    }

    void refusesPartsThatDoNotMakeTheArchive_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("middle part missing") << "gap";
        QTest::newRow("first part missing") << "first";
        QTest::newRow("only the last part") << "last only";
        QTest::newRow("parts swapped") << "swap";
        QTest::newRow("last part cut short") << "truncate";
        QTest::newRow("first part cut short") << "truncate first";
        QTest::newRow("a part too many") << "extra";
    }
    void refusesPartsThatDoNotMakeTheArchive()
    {
        QFETCH(QString, damage);
        const QString src = Folder(QStringLiteral("damaged-") + damage);
        // 160000 bytes of noise again give three parts, so index 1 is a true middle part.
        KWriteFile(src + QStringLiteral("/a.bin"), KNoise(100000, 4));
        KWriteFile(src + QStringLiteral("/b.bin"), KNoise(60000, 5));
        QVERIFY(KRunZip(src, {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("64k"), QStringLiteral("pkg.zip"),
                              QStringLiteral("a.bin"), QStringLiteral("b.bin")}));
        QStringList parts = KSplitParts(src, QStringLiteral("pkg"));
        QCOMPARE(parts.size(), 3);
        // The first five cases change only the list and leave the files alone: "swap" gives .z02,
        // .z01, .zip and "extra" gives .z01, .z02, .z02, .zip. The two truncations keep the list
        // and shorten a file on disk.
        if (damage == QLatin1String("gap"))
            parts.removeAt(1);
        else if (damage == QLatin1String("first"))
            parts.removeAt(0);
        else if (damage == QLatin1String("last only"))
            parts = QStringList{parts.last()};
        else if (damage == QLatin1String("swap"))
            parts.swapItemsAt(0, 1);
        else if (damage == QLatin1String("extra"))
            parts.insert(1, parts.at(1));
        else {
            QFile f(damage == QLatin1String("truncate") ? parts.last() : parts.first());
            QVERIFY(f.resize(f.size() - 100));
        }
        const QString joined = src + QStringLiteral("/joined.zip");
        QString error;
        const bool joinedOk = KJoinSplitArchive(parts, joined, &error);
        // Two outcomes pass: the join refuses, gives a reason and leaves no output file, or it
        // succeeds and the extractor then rejects the result.
        if (joinedOk) {
            // A join that cannot tell must still never unpack wrong data.
            KZipExtractor extractor(joined);
            const QString out = src + QStringLiteral("/out");
            QVERIFY2(!extractor.Extract(out), "damaged parts unpacked");
        } else {
            QVERIFY(!error.isEmpty());
            QVERIFY(!QFile::exists(joined));
        }
    }

    // What the update checks before the signature: parts that do not make
    // the whole archive are told apart from a package that was changed.
    void completeParts_data()
    {
        QTest::addColumn<QString>("damage");
        // A fragment to look for in the reason, not the whole text.
        QTest::addColumn<QString>("error"); // empty: complete
        QTest::newRow("whole") << "" << "";
        // The list is down to two paths, yet the reason must still name three.
        QTest::newRow("middle part missing") << "gap" << "3 parts, but 2 were found";
        QTest::newRow("first part cut short") << "cut 0" << "damaged";
        QTest::newRow("middle part cut short") << "cut 1" << "damaged";
        QTest::newRow("middle part cut by one byte") << "cut 1 by 1" << "damaged";
        QTest::newRow("last part cut short") << "cut 2" << "damaged";
        QTest::newRow("no parts") << "none" << "No archive parts";
    }
    void completeParts()
    {
        QFETCH(QString, damage);
        QFETCH(QString, error);
        // replace() works in place, so it is given a copy; damage itself must keep its spaces for
        // the tests below. "cut 1 by 1" becomes the folder "complete-cut_1_by_1".
        const QString src = Folder(QStringLiteral("complete-") + QString(damage).replace(QLatin1Char(' '), QLatin1Char('_')));
        KWriteFile(src + QStringLiteral("/a.bin"), KNoise(100000, 4));
        KWriteFile(src + QStringLiteral("/b.bin"), KNoise(60000, 5));
        QVERIFY(KRunZip(src, {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("64k"), QStringLiteral("pkg.zip"),
                              QStringLiteral("a.bin"), QStringLiteral("b.bin")}));
        QStringList parts = KSplitParts(src, QStringLiteral("pkg"));
        QCOMPARE(parts.size(), 3);
        if (damage == QLatin1String("gap")) {
            parts.removeAt(1);
        } else if (damage == QLatin1String("none")) {
            parts.clear();
        } else if (damage.startsWith(QLatin1String("cut"))) {
            // The second word is the index of the part: "cut 1 by 1" takes parts.at(1) and drops 1
            // byte, while "cut 1" drops 100 from the same part.
            QFile f(parts.at(damage.section(QLatin1Char(' '), 1, 1).toInt()));
            QVERIFY(f.resize(f.size() - (damage.endsWith(QLatin1String("by 1")) ? 1 : 100)));
        }
        QString reason;
        QCOMPARE(KSplitArchiveComplete(parts, &reason), error.isEmpty());
        // Every string contains the empty one, so for the "whole" row this holds whatever the
        // reason says.
        QVERIFY2(reason.contains(error), qPrintable(reason));
    }
};

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestSplitZip)
#include "tst_SplitZip.moc"
