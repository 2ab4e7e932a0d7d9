// Installing a downloaded package in a scratch program folder: the new
// executable in place and runnable, the old one as "Old_...", and on every
// failure the old one back under its own name.

#include "UpdateFixture.h"

#include "maintenance/Kovra.Launcher.Update.h"
#include "maintenance/Kovra.Launcher.UpdateInstall.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Calls KInstallUpdate() and the set-aside steps directly, without window, server or signature.
// Each test builds a TProgram as the installed state, makes packages with MakePackage() and hands
// over the parts, numbered ones first and the .zip last. It then runs the program under its own
// name and its "Old_" name to see which version each holds. A damaged package is answered with
// eirFailed and a text, while a set-aside file that cannot be deleted raises EKUpdateError.
class TestUpdateInstall : public QObject {
    Q_OBJECT
private:
    // A program folder holding version 1.0.1.32 and a file of its own.
    struct TProgram {
        // Removes the whole program folder when the test ends, including packages built in
        // subfolders of it.
        QTemporaryDir Dir;
        QString Exe;
        TProgram()
        {
            Exe = Dir.filePath(QStringLiteral("Kovra_Launcher"));
            KWriteFile(Exe, KVersionProgram("1.0.1.32"), true);
            // No package here contains this file, so it must come through an update unchanged.
            KWriteFile(Dir.filePath(QStringLiteral("Config.ini")), "[Basic]\n");
            // The packages bring a file of the same name, so its text tells whether anything was
            // unpacked into the program folder.
            KWriteFile(Dir.filePath(QStringLiteral("lib/helper.txt")), "old helper\n");
        }
    };

    // The package in aFolder/src (split when aSplit), its parts in order.
    static QStringList MakePackage(const QString &aFolder, const QByteArray &aVersion, bool aSplit,
                                   bool aWithExecutable = true)
    {
        // The helper's text carries the version, so a test can tell which package it came from.
        // The noise file gives the archive enough bulk to come out in three parts when split.
        return KMakePackage(aFolder + QStringLiteral("/src"),
                            {{QStringLiteral("lib/helper.txt"), "new helper " + aVersion + "\n"},
                             {QStringLiteral("lib/big.bin"), KNoise(150000, 7)}},
                            aVersion, aSplit, aWithExecutable);
    }

private slots:
    void installs_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("one archive") << false;
        QTest::newRow("split in three parts by zip -s") << true;
    }
    void installs()
    {
        // Both forms must lead to the same result, so all checks but the part count are shared by
        // the rows.
        QFETCH(bool, split);
        TProgram program;
        // The package lies in a visible subfolder of the program folder, so the search for hidden
        // leftovers below does not count it.
        const QStringList parts = MakePackage(program.Dir.filePath(QStringLiteral("server")), "1.0.1.33", split);
        QCOMPARE(parts.size(), split ? 3 : 1);
        QString error;
        QCOMPARE(KInstallUpdate(parts, program.Exe, &error), eTInstallResult::eirUpdated);
        QCOMPARE(KRunVersionProgram(program.Exe), QStringLiteral("1.0.1.33"));
        QCOMPARE(KRunVersionProgram(KSetAsideFile(program.Exe)), QStringLiteral("1.0.1.32"));
        // A file that was there before is overwritten by the one from the package.
        QCOMPARE(KReadFile(program.Dir.filePath(QStringLiteral("lib/helper.txt"))), QByteArray("new helper 1.0.1.33\n"));
        QCOMPARE(KReadFile(program.Dir.filePath(QStringLiteral("Config.ini"))), QByteArray("[Basic]\n"));
        // Nothing of the work stays behind but what the package brought.
        const QStringList hidden = QDir(program.Dir.path()).entryList(QDir::Hidden | QDir::NoDotAndDotDot | QDir::AllEntries)
                                       .filter(QRegularExpression(QStringLiteral("^\\.")));
        // Only names that start with a dot count; the set-aside program and the "server" folder
        // are meant to be there.
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char(' '))));
    }

    void secondUpdateReplacesTheFirstSetAside()
    {
        TProgram program;
        // Separate folders keep the two packages apart. The first is one archive and the second is
        // split, so a change of form between updates is covered as well.
        const QStringList first = MakePackage(program.Dir.filePath(QStringLiteral("s1")), "1.0.1.33", false);
        const QStringList second = MakePackage(program.Dir.filePath(QStringLiteral("s2")), "1.0.1.34", true);
        QString error;
        QCOMPARE(KInstallUpdate(first, program.Exe, &error), eTInstallResult::eirUpdated);
        QCOMPARE(KInstallUpdate(second, program.Exe, &error), eTInstallResult::eirUpdated);
        QCOMPARE(KRunVersionProgram(program.Exe), QStringLiteral("1.0.1.34"));
        QCOMPARE(KRunVersionProgram(KSetAsideFile(program.Exe)), QStringLiteral("1.0.1.33"));
    }

    void failedInstallLeavesTheOldProgram_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("package without the executable") << "no exe";
        QTest::newRow("executable is not a program") << "not a program";
        QTest::newRow("part missing in the middle") << "gap";
        QTest::newRow("last part cut short") << "truncated";
        QTest::newRow("entry outside the folder") << "escape";
        QTest::newRow("not an archive") << "garbage";
    }
    void failedInstallLeavesTheOldProgram()
    {
        QFETCH(QString, damage);
        TProgram program;
        const QString server = program.Dir.filePath(QStringLiteral("server"));
        // The "garbage" and "escape" cases overwrite the last file with something of their own, so
        // they ask for a single archive; the others start from three parts.
        QStringList parts = MakePackage(server, "1.0.1.33", damage != QLatin1String("garbage") && damage != QLatin1String("escape"),
                                        damage != QLatin1String("no exe"));
        if (damage == QLatin1String("not a program")) {
            // Puts plain text under the executable's name and packs that alone, so the archive
            // itself is sound and only its content is wrong.
            KWriteFile(server + QStringLiteral("/src/Kovra_Launcher"), "just text\n");
            // The old archive and its parts go first, because zip adds to an archive that already
            // exists instead of starting a new one.
            QFile::remove(server + QStringLiteral("/src/Launcher.zip"));
            for (const QString &p : KSplitParts(server + QStringLiteral("/src"), QStringLiteral("Launcher")))
                QFile::remove(p);
            QVERIFY(KRunZip(server + QStringLiteral("/src"), {QStringLiteral("-q"), QStringLiteral("Launcher.zip"),
                                                              QStringLiteral("Kovra_Launcher")}));
            parts = QStringList{server + QStringLiteral("/src/Launcher.zip")};
        } else if (damage == QLatin1String("gap")) {
            QCOMPARE(parts.size(), 3);
            // The order is .z01, .z02, .zip, so index 1 takes out .z02 and leaves both ends.
            parts.removeAt(1);
        } else if (damage == QLatin1String("truncated")) {
            // The last file is the .zip, whose end holds the archive's directory, so cutting it in
            // half takes that away.
            QFile f(parts.last());
            QVERIFY(f.resize(f.size() / 2));
        } else if (damage == QLatin1String("garbage")) {
            KWriteFile(parts.last(), KNoise(5000, 9));
        } else if (damage == QLatin1String("escape")) {
            // zip itself will not store "..", so the archive is written by hand.
            QProcess py;
            // Mode 'w' replaces the archive made above. The archive has a runnable executable too,
            // so the entry that points outside is the only reason to refuse it.
            py.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                     "z.writestr('Kovra_Launcher','#!/bin/sh\\necho 1.0.1.33\\n')\n"
                                     "z.writestr('../outside.txt','x')\nz.close()"),
                      parts.last()});
            QVERIFY(py.waitForFinished(30000));
            QCOMPARE(py.exitCode(), 0);
        }
        QString error;
        // These faults are returned together with an error text; none of them may escape as an
        // exception.
        QCOMPARE(KInstallUpdate(parts, program.Exe, &error), eTInstallResult::eirFailed);
        QVERIFY(!error.isEmpty());
        QCOMPARE(KRunVersionProgram(program.Exe), QStringLiteral("1.0.1.32"));
        QVERIFY(!QFileInfo::exists(KSetAsideFile(program.Exe)));
        // Not only the executable but the other files too are as before: a failed install leaves
        // no mixture of old and new.
        QCOMPARE(KReadFile(program.Dir.filePath(QStringLiteral("lib/helper.txt"))), QByteArray("old helper\n"));
        // "../outside.txt" seen from the program folder is a file in its parent, so this is where
        // it would have landed.
        QVERIFY(!QFileInfo::exists(QFileInfo(program.Dir.path()).path() + QStringLiteral("/outside.txt")));
    }

    void setAsideThatCannotBeDeletedStopsFirst()
    {
        TProgram program;
        const QStringList parts = MakePackage(program.Dir.filePath(QStringLiteral("server")), "1.0.1.33", false);
        // A folder with a file in it takes the set-aside name, and it cannot be deleted as a file.
        KWriteFile(KSetAsideFile(program.Exe) + QStringLiteral("/keep"), "a folder in the way");
        try {
            QString error;
            KInstallUpdate(parts, program.Exe, &error);
            // Reached only if nothing was thrown; QFAIL marks the test as failed and returns.
            QFAIL("no error raised");
        } catch (const EKUpdateError &error) {
            QCOMPARE(error.Message(), QStringLiteral("Cannot delete the file."));
        }
        // The old set-aside is cleared before the program is touched, so a stop at this point
        // leaves the program as it was.
        QCOMPARE(KRunVersionProgram(program.Exe), QStringLiteral("1.0.1.32"));
    }

    void setAsideKeepsARunnableProgramUnderBothNames()
    {
        TProgram program;
        QVERIFY(KSetAsideExecutable(program.Exe));
        // Between the set-aside and the replacement a crash leaves both.
        QCOMPARE(KRunVersionProgram(program.Exe), QStringLiteral("1.0.1.32"));
        QCOMPARE(KRunVersionProgram(KSetAsideFile(program.Exe)), QStringLiteral("1.0.1.32"));
        // Nothing has replaced the program yet, so putting it back just has to leave one runnable
        // file under its own name.
        KPutBackExecutable(program.Exe);
        QVERIFY(!QFileInfo::exists(KSetAsideFile(program.Exe)));
        QCOMPARE(KRunVersionProgram(program.Exe), QStringLiteral("1.0.1.32"));

        // Put back after a replacement: the old program takes its name back.
        QVERIFY(KSetAsideExecutable(program.Exe));
        // Written in the program's own folder, so the rename below stays within one file system.
        const QString fresh = program.Dir.filePath(QStringLiteral("fresh"));
        KWriteFile(fresh, KVersionProgram("9.9.9.99"), true);
        // The system's rename replaces an existing target in one step, whereas QFile::rename
        // refuses when the target exists.
        QVERIFY(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(program.Exe).constData()) == 0);
        KPutBackExecutable(program.Exe);
        QCOMPARE(KRunVersionProgram(program.Exe), QStringLiteral("1.0.1.32"));
        QVERIFY(!QFileInfo::exists(KSetAsideFile(program.Exe)));
    }
};

// No widgets are used, so the tests run without a display.
QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "tst_UpdateInstall.moc"
