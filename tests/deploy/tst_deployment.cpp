/*
 * Takes one build through its whole life with TKApplication: copying it from the source folder,
 * unpacking it into the destination folder, and starting it. Before each test, init() makes a new
 * temporary tree and installs a fake launch host for the whole process. The tests get a group from
 * MakeGroup(), name a file, and call CopyFromSourceFolder(), UnZip() or RunExecutable(). They then
 * compare the files on disk with what the fake host recorded as downloads, questions, errors and
 * runs. The group stays shared with the application object, so a setting changed later still takes
 * effect.
 */
#include "catalogue/Kovra.Launcher.Application.h"
#include "infrastructure/KZipExtractor.h"
#include "DeployFakes.h"
#include "ZipFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "common/KTestFiles.h"

namespace {

// Missing parent folders are made first, so callers may name a file in a folder that does not
// exist yet. Without aExtra the file just gets the mode the umask gives it, which means no execute
// bit.
bool WriteFile(const QString &aPath, const QByteArray &aData, QFile::Permissions aExtra = {})
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(aData);
    f.close();
    // The extra bits are added to the present ones, not put in their place: under umask 022 a new
    // file is 0644, and ExeOwner turns it into 0744.
    return !aExtra || f.setPermissions(f.permissions() | aExtra);
}

} // namespace

class TestDeployment : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before each data row, so no row sees
    // files or recorded runs of the one before.
    void init()
    {
        // Assigning a new object destroys the old one, which removes the previous tree from disk.
        FTmp = std::make_unique<QTemporaryDir>();
        QVERIFY(FTmp->isValid());
        FHost = std::make_unique<FakeLaunchHost>();
        // The host is handed over as a raw pointer and stays owned by FHost, so it must be taken
        // out again before FHost is replaced; cleanup() does that.
        KSetLaunchHost(FHost.get());
        FSource = FTmp->filePath("share") + "/";
        // Only the path is set. The folder is not created here, because some rows need it to be
        // missing.
        FCopyTo = FTmp->filePath("local") + "/";
        FDest = FTmp->filePath("builds") + "/";
        QVERIFY(QDir().mkpath(FSource));
        QVERIFY(QDir().mkpath(FDest));
    }
    // Runs after failed tests too, so the global pointer is cleared before the next init()
    // destroys the host behind it.
    void cleanup() { KSetLaunchHost(nullptr); }

    // ---- Copy ----

    void copiesOnlyWhenTheCopyToFolderIsSetAndPresent_data()
    {
        QTest::addColumn<QString>("copyTo");
        QTest::addColumn<bool>("createIt");
        QTest::addColumn<bool>("expectDownload");
        QTest::newRow("no copy-to folder") << "" << false << false;
        QTest::newRow("blank copy-to folder") << "   " << false << false;
        // The _data function runs before the init() of its rows, when the temporary path is not
        // known yet. "local" is a marker that the test body swaps for FCopyTo.
        QTest::newRow("copy-to folder missing on disk") << "local" << false << false;
        QTest::newRow("copy-to folder present") << "local" << true << true;
    }
    void copiesOnlyWhenTheCopyToFolderIsSetAndPresent()
    {
        QFETCH(QString, copyTo);
        QFETCH(bool, createIt);
        QFETCH(bool, expectDownload);
        QVERIFY(WriteFile(FSource + "report.pdf", "pdf"));
        if (createIt)
            QVERIFY(QDir().mkpath(FCopyTo));
        auto group = MakeGroup(cGroupType_Folder);
        if (copyTo == "local")
            group->SetSourceFolderCopyTo(FCopyTo);
        else
            group->SetSourceFolderCopyTo(copyTo);
        group->SetSourceFolderPrefix("file://");
        TKApplication app(group);
        app.SetFileName("report.pdf");

        // Having nothing to copy counts as success: the call returns true in all four rows, and
        // only the download count tells them apart.
        QVERIFY(app.CopyFromSourceFolder());
        QCOMPARE(FHost->Download.Downloads, expectDownload ? 1 : 0);
        if (expectDownload) {
            QCOMPARE(FHost->Download.Added.size(), 1);
            // The prefix goes in front of the source address only; the destination on the next
            // line stays a plain path.
            QCOMPARE(FHost->Download.Added.first().first, "file://" + FSource + "report.pdf");
            QCOMPARE(FHost->Download.Added.first().second, FCopyTo + "report.pdf");
            QCOMPARE(ReadAll(FCopyTo + "report.pdf"), QByteArray("pdf"));
        }
        // The file is then started where it now lies.
        app.RunExecutable(QString());
        QCOMPARE(FHost->Runs.size(), 1);
        // The start folder follows the copy. With the copy-to folder missing on disk, the file is
        // started from the source folder instead.
        QCOMPARE(FHost->Runs.first().Folder, expectDownload ? FCopyTo : FSource);
        QCOMPARE(FHost->Runs.first().Executable, QString("report.pdf"));
        QVERIFY(FHost->Questions.isEmpty());
    }

    void anExistingCopyIsKeptUnlessTheUserAsksForANewOne_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("No: use the copy") << false;
        QTest::newRow("Yes: download again") << true;
    }
    void anExistingCopyIsKeptUnlessTheUserAsksForANewOne()
    {
        QFETCH(bool, answer);
        // Source and copy differ in content, so reading the copy afterwards shows whether it was
        // replaced.
        QVERIFY(WriteFile(FSource + "tool.zip", "new"));
        QVERIFY(WriteFile(FCopyTo + "tool.zip", "old"));
        auto group = MakeGroup(cGroupType_ZipFiles);
        group->SetSourceFolderCopyTo(FCopyTo);
        TKApplication app(group);
        app.SetFileName("tool.zip");
        FHost->Answer = answer;

        QVERIFY(app.CopyFromSourceFolder());
        // The whole list is compared: the question must come exactly once and with this wording,
        // so a changed text in the application has to be changed here too.
        QCOMPARE(FHost->Questions, QStringList{"The file already exsit, do you want to download again ?"});
        // Answering No must not even create a download manager, while Yes creates exactly one.
        QCOMPARE(FHost->ManagersCreated, answer ? 1 : 0);
        QCOMPARE(ReadAll(FCopyTo + "tool.zip"), answer ? QByteArray("new") : QByteArray("old"));
        if (answer) // plain path when no prefix is set
            QCOMPARE(FHost->Download.Added.first().first, FSource + "tool.zip");
    }

    void aFailedCopyIsReported_data()
    {
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QString>("raise");
        QTest::addColumn<bool>("oldCopy");
        QTest::addColumn<bool>("expectError");
        // A cancelled download returns false but shows no error, since the user already knows; the
        // other three rows must report one.
        QTest::newRow("cancelled") << false << false << "" << false << false;
        QTest::newRow("raised") << true << false << "Server unreachable" << false << true;
        QTest::newRow("success reported, no file") << true << false << "" << false << true;
        // Here gone.zip exists after the download, but with its old content. The mere presence of
        // the file is therefore no proof that the download worked.
        QTest::newRow("success reported, old copy untouched") << true << false << "" << true << true;
    }
    void aFailedCopyIsReported()
    {
        QFETCH(bool, result);
        QFETCH(bool, copies);
        QFETCH(QString, raise);
        QFETCH(bool, oldCopy);
        QFETCH(bool, expectError);
        QVERIFY(QDir().mkpath(FCopyTo));
        if (oldCopy)
            QVERIFY(WriteFile(FCopyTo + "gone.zip", "old"));
        auto group = MakeGroup(cGroupType_ZipFiles);
        group->SetSourceFolderCopyTo(FCopyTo);
        TKApplication app(group);
        app.SetFileName("gone.zip");
        // Matters only in the row with an old copy, where the question comes first: a No would
        // keep that copy and Downloads would stay 0.
        FHost->Answer = true;
        FHost->Download.Result = result;
        FHost->Download.CopyFile = copies;
        FHost->Download.Throw = raise;

        QVERIFY(!app.CopyFromSourceFolder());
        QCOMPARE(FHost->Download.Downloads, 1);
        QCOMPARE(FHost->Errors.isEmpty(), !expectError);
        // The text of a raised error reaches the user unchanged. A download that claims success
        // without a new file gets a message that names the file.
        if (!raise.isEmpty())
            QCOMPARE(FHost->Errors, QStringList{raise});
        else if (expectError)
            QVERIFY(FHost->Errors.first().contains("gone.zip"));
    }

    // ---- Unzip ----

    void unpacksABuildOnceIntoItsTargetFolder()
    {
        // Write() returns an error text, so an empty string means success. In 0100755 the leading
        // 0100000 marks a regular file and 0755 is its permission part.
        QCOMPARE(ZipFixture().File("bin/run.sh", "#!/bin/sh\necho hi\n", 0100755).File("readme.txt", "v1")
                     .Write(FSource + "Product_1.2.3.45.zip"),
                 QString());
        auto group = MakeGroup(cGroupType_ZipFiles);
        // The name is relative to the unpacked folder, and RunExecutable() below passes it on in
        // this form, with the target as folder.
        group->SetExecutableName("bin/run.sh");
        TKApplication app(group);
        app.SetFileName("Product_1.2.3.45.zip");
        FakeUnzipProgress progress;
        FHost->Progress = &progress;

        const QString target = app.TargetFolder();
        // The folder is named after the archive, and only the ".zip" ending is dropped; the dots
        // in the version stay.
        QCOMPARE(target, FDest + "Product_1.2.3.45");
        QVERIFY(app.UnZip());
        QVERIFY(QFileInfo(target + "/bin/run.sh").isExecutable());
        QCOMPARE(ReadAll(target + "/readme.txt"), QByteArray("v1"));
        QVERIFY(progress.EntriesDone.contains("bin/run.sh"));
        QVERIFY(progress.EntriesDone.contains("readme.txt"));
        QVERIFY(!progress.Archive.isEmpty());
        // The last report pairs equal values for done and total, so a progress bar ends full.
        QCOMPARE(progress.Archive.last().first, progress.Archive.last().second);

        // A newer archive under the same name is not unpacked over it.
        QCOMPARE(ZipFixture().File("readme.txt", "v2").Write(FSource + "Product_1.2.3.45.zip"), QString());
        // False means "nothing unpacked", not an error: the existing target folder is enough to
        // stop the second run, whatever the archive now holds.
        QVERIFY(!app.UnZip());
        QCOMPARE(ReadAll(target + "/readme.txt"), QByteArray("v1"));

        app.RunExecutable(QString());
        QCOMPARE(FHost->Runs.first().Executable, QString("bin/run.sh"));
        QCOMPARE(FHost->Runs.first().Folder, target);
    }

    void unpacksOnlyZipFilesOfZipGroups_data()
    {
        QTest::addColumn<int>("groupType");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("expected");
        QTest::newRow("zip group, .zip") << cGroupType_ZipFiles << "b_1.0.0.1.zip" << true;
        // The ending is compared without regard to case, and it is cut from the folder name in the
        // same way: both spellings unpack into b_1.0.0.1.
        QTest::newRow("zip group, .ZIP") << cGroupType_ZipFiles << "b_1.0.0.1.ZIP" << true;
        // The body writes a real zip archive under this name too, so the refusal rests on the
        // ending and not on the content.
        QTest::newRow("zip group, other file") << cGroupType_ZipFiles << "b_1.0.0.1.7z" << false;
        QTest::newRow("folder group, .zip") << cGroupType_Folder << "b_1.0.0.1.zip" << false;
    }
    void unpacksOnlyZipFilesOfZipGroups()
    {
        QFETCH(int, groupType);
        QFETCH(QString, fileName);
        QFETCH(bool, expected);
        QCOMPARE(ZipFixture().File("x.txt", "x").Write(FSource + fileName), QString());
        auto group = MakeGroup(groupType);
        group->SetDestFolder(FDest);
        TKApplication app(group);
        app.SetFileName(fileName);
        QCOMPARE(app.UnZip(), expected);
        QCOMPARE(QFileInfo::exists(FDest + "b_1.0.0.1/x.txt"), expected);
    }

    void withCreateFolderOffTheDestinationItselfIsTheTarget()
    {
        QCOMPARE(ZipFixture().File("app.sh", "a", 0100755).Write(FSource + "App_2.0.0.1.zip"), QString());
        auto group = MakeGroup(cGroupType_ZipFiles);
        // Without a folder of its own the target is FDest itself, which init() has already
        // created.
        group->SetCreateFolder(false);
        TKApplication app(group);
        app.SetFileName("App_2.0.0.1.zip");
        // The destination exists already: counts as unpacked.
        QVERIFY(!app.UnZip());
        QVERIFY(!QFileInfo::exists(FDest + "app.sh"));

        // A destination that does not exist yet is made and filled once.
        group->SetDestFolder(FTmp->filePath("fresh"));
        // The application was built before the group got its new folder, so the target is worked
        // out at each call and not kept from the start.
        QVERIFY(app.UnZip());
        QVERIFY(QFileInfo(FTmp->filePath("fresh/app.sh")).isExecutable());
        QVERIFY(!app.UnZip());
    }

    void aDamagedArchiveRaisesAndLeavesNoTarget()
    {
        QVERIFY(WriteFile(FSource + "Broken_1.0.0.1.zip", "PK\x03\x04 not really"));
        auto group = MakeGroup(cGroupType_ZipFiles);
        TKApplication app(group);
        app.SetFileName("Broken_1.0.0.1.zip");
        // UnZip() has three outcomes: true for unpacked, false for nothing to do, and a KZipError
        // for an archive that cannot be read. Callers must handle the last one apart from false.
        QVERIFY_THROWS_EXCEPTION(KZipError, app.UnZip());
        QVERIFY(!QFileInfo::exists(app.TargetFolder()));
        // Next time is a real attempt again, not "already unpacked".
        QCOMPARE(ZipFixture().File("ok.txt", "ok").Write(FSource + "Broken_1.0.0.1.zip"), QString());
        QVERIFY(app.UnZip());
    }

    // ---- Run ----

    void fixedParameterIsAppendedAfterABlank_data()
    {
        QTest::addColumn<bool>("isFixed");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fixed, none given") << true << "-x" << "" << " -x";
        // The blank depends on the flag alone, not on the text: "" + " " + "" still gives one
        // blank.
        QTest::newRow("fixed and empty, none given") << true << "" << "" << " ";
        QTest::newRow("fixed, one given") << true << "-x" << "db1" << "db1 -x";
        QTest::newRow("not fixed") << false << "-x" << "db1" << "db1";
    }
    void fixedParameterIsAppendedAfterABlank()
    {
        QFETCH(bool, isFixed);
        QFETCH(QString, fixed);
        QFETCH(QString, given);
        QFETCH(QString, expected);
        auto group = MakeGroup(cGroupType_ZipFiles);
        group->SetISFixedParameter(isFixed);
        group->SetFixedParameter(fixed);
        group->SetExecutableName("run.sh");
        group->SetSkipFromRecent(true);
        TKApplication app(group);
        app.SetFileName("P_1.0.0.1.zip");
        app.RunExecutable(given);

        // The application group itself follows the same rule.
        auto appGroup = MakeGroup(cGroupType_Application);
        appGroup->SetName("Editor");
        appGroup->SetISFixedParameter(isFixed);
        appGroup->SetFixedParameter(fixed);
        appGroup->SetExecutableName("/usr/bin/editor");
        appGroup->RunExecutable(given);

        // Runs are recorded in call order: index 0 is the build inside the zip group, index 1 the
        // application group.
        QCOMPARE(FHost->Runs.size(), 2);
        QCOMPARE(FHost->Runs[0].Parameter, expected);
        // A build runs under its file name without ".zip", whereas the application group runs
        // under its own name.
        QCOMPARE(FHost->Runs[0].Name, QString("P_1.0.0.1"));
        QCOMPARE(FHost->Runs[0].Skip, true);
        QCOMPARE(FHost->Runs[1].Parameter, expected);
        QCOMPARE(FHost->Runs[1].Name, QString("Editor"));
    }

    void folderGroupsElevateOnlyPrograms_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("expected");
        QTest::newRow("always, program") << int(cbChecked) << "setup.run" << int(cbChecked);
        QTest::newRow("always, document") << int(cbChecked) << "manual.pdf" << int(cbUnchecked);
        // Neither the ending nor the content makes a program here: without the execute bit the
        // file is started without elevation, like a document.
        QTest::newRow("always, .EXE without execute bit") << int(cbChecked) << "SETUP.EXE" << int(cbUnchecked);
        // On shares and FAT/NTFS mounts every file has the execute bit.
        QTest::newRow("always, document with execute bit") << int(cbChecked) << "share.pdf" << int(cbUnchecked);
        QTest::newRow("always, script without execute bit") << int(cbChecked) << "plain.run" << int(cbUnchecked);
        QTest::newRow("always, ELF program") << int(cbChecked) << "tool" << int(cbChecked);
        QTest::newRow("always, folder") << int(cbChecked) << "subdir" << int(cbUnchecked);
        // The grayed state is passed on as it is for a program, but for a document it becomes
        // unchecked, just like a checked one.
        QTest::newRow("inherited, program") << int(cbGrayed) << "setup.run" << int(cbGrayed);
        QTest::newRow("inherited, document") << int(cbGrayed) << "manual.pdf" << int(cbUnchecked);
        QTest::newRow("never, program") << int(cbUnchecked) << "setup.run" << int(cbUnchecked);
    }
    void folderGroupsElevateOnlyPrograms()
    {
        QFETCH(int, state);
        QFETCH(QString, file);
        QFETCH(int, expected);
        QVERIFY(WriteFile(FSource + "setup.run", "#!/bin/sh\n", QFile::ExeOwner));
        QVERIFY(WriteFile(FSource + "manual.pdf", "%PDF"));
        QVERIFY(WriteFile(FSource + "SETUP.EXE", "MZ"));
        QVERIFY(WriteFile(FSource + "share.pdf", "%PDF-1.4\n", QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        QVERIFY(WriteFile(FSource + "plain.run", "#!/bin/sh\n"));
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x7f escape.
        QVERIFY(WriteFile(FSource + "tool", QByteArray("\x7f" "ELF\x02\x01\x01", 7), QFile::ExeOwner));
        QVERIFY(QDir().mkpath(FSource + "subdir"));
        auto group = MakeGroup(cGroupType_Folder);
        group->SetRunAsAdmin(TCheckBoxState(state));
        TKApplication app(group);
        app.SetFileName(file);
        app.RunExecutable(QString());
        QCOMPARE(FHost->Runs.size(), 1);
        QCOMPARE(int(FHost->Runs.first().RunAsAdmin), expected);
        QCOMPARE(FHost->Runs.first().Folder, FSource);
        QCOMPARE(FHost->Runs.first().Executable, file);
    }

    // An archive made on Windows stores no Unix modes: the build's program
    // arrives without the execute bit and gets it when its content is a
    // program, as far as the umask allows; nothing else is touched.
    void aBuildFromWindowsGetsItsProgramExecutable_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("program");
        QTest::newRow("script") << "bin/run.sh" << true;
        QTest::newRow("ELF image") << "tool" << true;
        QTest::newRow("document named as the program") << "manual.pdf" << false;
        QTest::newRow("name leading out of the build") << "../outside.sh" << false;
        // The "@" is replaced by FDest in the test body, as the real path is not known when the
        // rows are made.
        QTest::newRow("absolute path outside the build") << "@/outside.sh" << false;
    }
    void aBuildFromWindowsGetsItsProgramExecutable()
    {
        QFETCH(QString, executable);
        QFETCH(bool, program);
        auto windows = [](const QString &aName, const QByteArray &aData) {
            ZipFixtureEntry entry;
            entry.Name = aName;
            entry.Data = aData;
            entry.Opsys = ZIP_OPSYS_WINDOWS_NTFS;
            return entry;
        };
        // The length 8 is given for the tool entry because building the array from a plain C
        // string would stop at its zero byte.
        QCOMPARE(ZipFixture()
                     .Raw(windows("bin/run.sh", "#!/bin/sh\nexit 0\n"))
                     .Raw(windows("tool", QByteArray("\x7f" "ELF\x02\x01\x01\x00", 8)))
                     .Raw(windows("manual.pdf", "%PDF-1.4\n"))
                     .Write(FSource + "Win_1.0.0.1.zip"),
                 QString());
        // This file is a script by content and lies beside the target, where "../outside.sh"
        // leads. Only its place keeps it from getting the execute bit.
        QVERIFY(WriteFile(FDest + "outside.sh", "#!/bin/sh\n"));
        executable.replace("@", FDest);
        auto group = MakeGroup(cGroupType_ZipFiles);
        group->SetExecutableName(executable);
        TKApplication app(group);
        app.SetFileName("Win_1.0.0.1.zip");
        // The umask belongs to the whole process. It is put back before any check, since a failing
        // check returns at once and would leave 027 set for the tests that follow.
        const mode_t oldMask = ::umask(027);
        const bool unzipped = app.UnZip();
        app.RunExecutable(QString());
        ::umask(oldMask);
        QVERIFY(unzipped);

        const QString target = app.TargetFolder();
        QCOMPARE(FHost->Runs.size(), 1);
        QCOMPARE(FHost->Runs.first().Folder, target);
        // filePath() joins a relative name to the target but returns an absolute one unchanged, so
        // this line serves all rows.
        const QString file = QDir(target).filePath(executable);
        struct stat st {};
        // The default 0666 under umask 027 gives 0640. Owner and group may read, so they also get
        // execute, which makes 0750; others get nothing.
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Unpacked as 0640 under umask 027; execute only where reading is allowed.
        if (program)
            QCOMPARE(st.st_mode & 0777, 0750u);
        else
            QCOMPARE(st.st_mode & 0111, 0u);
        QCOMPARE(QFileInfo(FDest + "outside.sh").isExecutable(), false);
        QCOMPARE(QFileInfo(target + "/manual.pdf").permissions() & QFile::ExeOwner, QFile::Permissions());
    }

    void zipGroupWithoutExecutableOpensTheArchiveWhereItLies()
    {
        QVERIFY(QDir().mkpath(FCopyTo));
        auto group = MakeGroup(cGroupType_ZipFiles);
        group->SetSourceFolderCopyTo(FCopyTo);
        group->SetRunAsAdmin(cbChecked);
        TKApplication app(group);
        app.SetFileName("Doc_1.0.0.1.zip");
        app.RunExecutable(QString());
        QCOMPARE(FHost->Runs.first().Executable, QString("Doc_1.0.0.1.zip"));
        // The archive is in neither folder in this test. The copy-to folder is chosen because it
        // is set and exists, not because the file was found there.
        QCOMPARE(FHost->Runs.first().Folder, FCopyTo);
        QCOMPARE(FHost->Runs.first().RunAsAdmin, cbChecked); // the program rule is for folder groups only
    }

private:
    // Qt Test runs private slots only, so this plain private method is not taken for a test. No
    // copy-to folder and no executable name are set; tests that need them add them.
    TKApplicationGroupPtr MakeGroup(int aType)
    {
        auto group = std::make_shared<TKApplicationGroup>();
        group->SetName("G");
        group->SetGroupType(aType);
        group->SetSourceFolder(FSource);
        group->SetDestFolder(FDest);
        return group;
    }

    std::unique_ptr<QTemporaryDir> FTmp;
    std::unique_ptr<FakeLaunchHost> FHost;
    // All three end in a slash, so tests can append a file name directly.
    QString FSource, FCopyTo, FDest;
};

QTEST_GUILESS_MAIN(TestDeployment)
#include "tst_deployment.moc"
