// Application groups and the group file: defaults, legacy keys, case rules,
// the collection's load/save guard, and what a group start hands on.

#include "catalogue/Kovra.Launcher.Application.h"
#include "infrastructure/KIniFile.h"
#include "maintenance/Kovra.Launcher.DownloadManager.h"

#include "common/KExceptionText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <stdexcept>

namespace {

// Exercises the groups and their collection through real files in one temporary folder. Most tests
// write a small group file byte by byte, load it into a TKApplicationGroups or a single group,
// change something and then compare the fields, or the exact bytes after a save. A collection has
// to be loaded before it may save, so even tests about saving begin with a load. Starting a group
// ends at a launch host, and a recording one is installed for the whole run; its list of calls is
// cleared before each test and each data row.
struct TRunCall {
    QString Name, Executable, Parameter, SourcePath;
    bool SkipFromRecent = false;
    TCheckBoxState RunAsAdmin = cbUnchecked;
};

// Stands in for the program that would start applications. Starts are recorded and nothing is run;
// the remaining methods give fixed answers: no, nothing or null.
class TFakeHost final : public IKLaunchHost {
public:
    QVector<TRunCall> Calls;
    void RunApplication(const QString &aName, const QString &aExecutableName, const QString &aParameter,
                        const QString &aSourcePath, bool aSkipFromRecent, TCheckBoxState aRunAsAdmin) override
    {
        // Filled by position, and the first four fields are all strings, so the order has to match
        // TRunCall: a swap would still compile.
        Calls.append({aName, aExecutableName, aParameter, aSourcePath, aSkipFromRecent, aRunAsAdmin});
    }
    bool IsRunAsAdmin() const override { return false; }
    bool AskYesNo(const QString &) override { return false; }
    void ShowError(const QString &) override {}
    std::unique_ptr<IKDownloadManager> CreateDownloadManager() override { return nullptr; }
    IKUnzipProgress *UnzipProgress() override { return nullptr; }
};

// An unreadable file gives a marker text instead of nothing, so it cannot be mistaken for an empty
// file in a compare.
QByteArray ReadBytes(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Ends the whole run when a fixture cannot be written, since later results would mean nothing. The
// file is closed on return, so the bytes can be read back at once.
void WriteBytes(const QString &aPath, const QByteArray &aBytes)
{
    QFile f(aPath);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
    f.write(aBytes);
}

// Every field of a group as text, so a whole group compares in one go.
QString Describe(const TKApplicationGroup &g)
{
    // The 23 fields stand in the order of the keys in a saved file. A new field shifts the texts
    // in the tests below, which count on these positions.
    return QStringList({g.FixedParameter(), QString::number(g.ISFixedParameter()), g.ExecutableName(),
                        g.FileMask(), g.SourceFolder(), g.SourceFolderPrefix(), g.SourceFolderCopyTo(),
                        g.DestFolder(), QString::number(g.CreateFolder()), QString::number(g.SkipFromRecent()),
                        QString::number(int(g.RunAsAdmin())), QString::number(g.GroupType()), g.DisplayLabel(),
                        QString::number(g.IsMajorBranching()), QString::number(g.IsMinorBranching()),
                        QString::number(g.IsReleaseBranching()), g.BranchingPrefix(), g.BranchingSufix(),
                        QString::number(g.MainBranch()), QString::number(g.NoOfBuilds()),
                        QString::number(g.CurrentBranch()), QString::number(g.CreateBranchFolder()),
                        g.LastUsedParamName()})
        .join(QLatin1Char('|'));
}

} // namespace

class TestApplicationGroups : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    // Gives every fixture its own file name, so what one test or data row leaves behind cannot
    // reach the next.
    int FCounter = 0;
    TFakeHost FHost;

    QString NewPath() { return FDir.filePath(QStringLiteral("Group%1.kini").arg(++FCounter)); }
    QString FileWith(const QByteArray &aBytes)
    {
        const QString lPath = NewPath();
        WriteBytes(lPath, aBytes);
        return lPath;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // The host is set as a plain pointer to a member of this object, so it is taken away again
        // in cleanupTestCase before the object goes.
        KSetLaunchHost(&FHost);
    }
    void cleanupTestCase() { KSetLaunchHost(nullptr); }
    // Runs before every data row too; without it the tests that expect exactly one call would see
    // those of earlier rows.
    void init() { FHost.Calls.clear(); }

    // ---- defaults ----

    void defaultsInMemoryAndFromFile()
    {
        TKApplicationGroups lGroups;
        const auto lNew = lGroups.AddItem("New");
        // Type Application, CreateFolder on, RunAsAdmin never, the rest empty.
        QCOMPARE(Describe(*lNew), QStringLiteral("|0|||||||1|0|0|0||0|0|0|||0|0|0|0|"));
        QVERIFY(!lNew->HasSubItems());
        QCOMPARE(lNew->Count(), 0);

        // A section holding none of the keys: Is_Fixed_Param true, inherited elevation.
        const QString lPath = FileWith("[Bare]\r\nUnknown=1\r\n");
        TKApplicationGroups lLoaded;
        lLoaded.LoadData(lPath);
        QVERIFY(lLoaded.IsLoaded());
        // Two fields differ from a group made in memory: the second is 1 instead of 0 (fixed
        // parameter) and the eleventh 2 instead of 0 (run as admin).
        QCOMPARE(Describe(*lLoaded.Find("Bare")), QStringLiteral("|1|||||||1|0|2|0||0|0|0|||0|0|0|0|"));
    }

    void everyKeyIsRead()
    {
        const QString lPath = FileWith("[Full]\r\nFixed_Param=-x\r\nIs_Fixed_Param=0\r\nExecutable_Name=run.sh\r\n"
                                       "File_Mask=*.zip;*.7z\r\nSource_Folder=/src\r\nSource_Folder_Prefix=file://\r\n"
                                       "Source_Folder_CopyTo=/copy\r\nTarget_Folder=/dest/\r\nCreate_Folder=0\r\n"
                                       "Skip_From_Recent=5\r\nRun_As_Admin=1\r\nGroup_Type=2\r\nDisplay_Label=Tools\r\n"
                                       "Is_MajorBranching=1\r\nIs_MinorBranching=1\r\nIs_ReleaseBranching=-1\r\n"
                                       "BranchingPrefix=App_\r\nBranchingSufix=_x64\r\nBranchingMainBranch=7\r\n"
                                       "BranchingNoOfBuilds=25\r\nBranchingCurrentBranch=8\r\n"
                                       "BranchingCreateFolder=1\r\nLast_Used_Param=P1\r\n");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        // The values are not all returned as written: 5 and -1 both become a true flag, shown as
        // 1, and /src and /copy gain a slash while /dest/ stays. The group is found although the
        // case of its name differs.
        QCOMPARE(Describe(*lGroups.Find("full")),
                 QStringLiteral("-x|0|run.sh|*.zip;*.7z|/src/|file://|/copy/|/dest/|0|1|1|2|Tools|1|1|1|App_|_x64|"
                                "7|25|8|1|P1"));
    }

    void unusualNumbersTakeDefaults()
    {
        const QString lPath = FileWith("[G]\r\nRun_As_Admin=7\r\nCreate_Folder=yes\r\nBranchingNoOfBuilds=x\r\n"
                                       "Group_Type=abc\r\n");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        const auto g = lGroups.Find("G");
        QCOMPARE(g->RunAsAdmin(), cbGrayed); // no such state: inherited, as when missing
        // The text "yes" is not understood as true; it is no number, so the default applies, and
        // that happens to be on.
        QCOMPARE(g->CreateFolder(), true);
        QCOMPARE(g->NoOfBuilds(), 0);
        QCOMPARE(g->GroupType(), cGroupType_Application);
    }

    void pickMarker_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<bool>("isFixed");
        // The marker alone turns the fixed parameter off, and just in this exact spelling: the row
        // in capitals stays fixed. An explicit Is_Fixed_Param decides over the marker.
        QTest::newRow("<kPick> without Is_Fixed_Param") << QByteArray("Fixed_Param=<kPick>") << false;
        QTest::newRow("empty fixed parameter") << QByteArray("Fixed_Param=") << true;
        QTest::newRow("no fixed parameter") << QByteArray("X=1") << true;
        QTest::newRow("other fixed parameter") << QByteArray("Fixed_Param=-debug") << true;
        QTest::newRow("marker in other case") << QByteArray("Fixed_Param=<KPICK>") << true;
        QTest::newRow("<kPick> with Is_Fixed_Param=1") << QByteArray("Fixed_Param=<kPick>\r\nIs_Fixed_Param=1") << true;
        QTest::newRow("Is_Fixed_Param=0") << QByteArray("Fixed_Param=a\r\nIs_Fixed_Param=0") << false;
    }

    void pickMarker()
    {
        QFETCH(QByteArray, section);
        QFETCH(bool, isFixed);
        const QString lPath = FileWith("[G]\r\n" + section + "\r\n");
        auto g = std::make_shared<TKApplicationGroup>();
        // The name differs in case from the section [G], which has to be found all the same.
        g->SetName("g");
        g->LoadData(lPath);
        QCOMPARE(g->ISFixedParameter(), isFixed);
        // Both accessors have to agree, whichever one a caller uses.
        QCOMPARE(g->GetISFixedParameter(), isFixed);
    }

    // ---- the legacy Is_Application key ----

    void legacyIsApplication_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("removed");
        // The old key knew two kinds: 0 stands for Zip Files and other numbers for Application.
        // Text and -1 count as if the key were missing, so Group_Type or its default decides and
        // the old key stays in the file.
        QTest::newRow("0 is Zip Files") << QByteArray("Is_Application=0") << cGroupType_ZipFiles << true;
        QTest::newRow("1 is Application") << QByteArray("Is_Application=1") << cGroupType_Application << true;
        QTest::newRow("any other number") << QByteArray("Is_Application=9") << cGroupType_Application << true;
        QTest::newRow("wins over Group_Type") << QByteArray("Group_Type=1\r\nIs_Application=0")
                                             << cGroupType_ZipFiles << true;
        QTest::newRow("not a number counts as absent") << QByteArray("Is_Application=yes\r\nGroup_Type=1")
                                                       << cGroupType_Folder << false;
        QTest::newRow("-1 counts as absent") << QByteArray("Is_Application=-1") << cGroupType_Application
                                             << false;
    }

    void legacyIsApplication()
    {
        QFETCH(QByteArray, keys);
        QFETCH(int, type);
        QFETCH(bool, removed);
        // A group can be loaded through its collection or on its own, and the old key has to be
        // handled alike on both ways. Each round gets a new file, because loading may change it.
        for (const bool lThroughCollection : {false, true}) {
            const QString lPath = FileWith("[Old]\r\nExecutable_Name=a.exe\r\n" + keys + "\r\n[Other]\r\nx=1\r\n");
            TKApplicationGroups lGroups;
            TKApplicationGroupPtr g;
            if (lThroughCollection) {
                lGroups.LoadData(lPath);
                g = lGroups.Find("old");
            } else {
                g = lGroups.AddItem("Old");
                g->LoadData(lPath);
            }
            QCOMPARE(g->GroupType(), type);
            // Opened afresh, so it shows what is on the disk after the load.
            const KIniFile lAfterLoad(lPath);
            // Loading already writes to the file here: the old key is removed at once when it was
            // used.
            QCOMPARE(lAfterLoad.ValueExists("Old", "Is_Application"), !removed);
            // Removing one key must leave the neighbouring section and the other keys of the group
            // alone.
            QCOMPARE(lAfterLoad.ReadString("Other", "x"), QStringLiteral("1"));
            QCOMPARE(lAfterLoad.ReadString("Old", "Executable_Name"), QStringLiteral("a.exe"));
            if (removed) // Group_Type is written by the next save, not by the load
                QCOMPARE(lAfterLoad.ValueExists("Old", "Group_Type"), keys.contains("Group_Type"));
            g->SaveData(lPath);
            const KIniFile lAfterSave(lPath);
            // After the save the type is stored under the new key, whether it came from the old
            // key, from Group_Type or from the default.
            QCOMPARE(lAfterSave.ReadInteger("Old", "Group_Type", -1), type);
        }
    }

    // ---- folder setters ----

    void folderSetters_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("delimiter appended") << "/data/builds" << "/data/builds/";
        QTest::newRow("kept") << "/data/builds/" << "/data/builds/";
        QTest::newRow("empty stays empty") << "" << "";
        // Only the forward slash counts as a delimiter, so a path that ends in a backslash still
        // gets one.
        QTest::newRow("backslash is no delimiter") << "C:\\Builds\\" << "C:\\Builds\\/";
        QTest::newRow("root") << "/" << "/";
    }

    void folderSetters()
    {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        TKApplicationGroup g;
        g.SetSourceFolder(value);
        g.SetSourceFolderCopyTo(value);
        g.SetDestFolder(value);
        // The mask goes through no such step; it gets the same values to show that they come back
        // unchanged.
        g.SetFileMask(value);
        QCOMPARE(g.SourceFolder(), stored);
        QCOMPARE(g.SourceFolderCopyTo(), stored);
        QCOMPARE(g.DestFolder(), stored);
        QCOMPARE(g.FileMask(), value);
    }

    // ---- names ----

    void namesIgnoreAsciiCase()
    {
        TKApplicationGroups lGroups;
        lGroups.AddItem("Tools");
        QCOMPARE(ExceptionText([&] { lGroups.AddItem("tOOLS"); }),
                 QStringLiteral("Group with same name already exist"));
        // The refused name must not leave a half-added group behind.
        QCOMPARE(lGroups.Count(), 1);
        QVERIFY(lGroups.Contains("TOOLS"));
        // Any case finds the group, but the spelling of the first add is kept.
        QCOMPARE(lGroups.Find("tools")->Name(), QStringLiteral("Tools"));
        lGroups.AddItem(QString::fromUtf8("\u00C9diteurs"));
        lGroups.AddItem(QString::fromUtf8("\u00E9diteurs")); // only ASCII letters fold
        lGroups.AddItem("apps");
        // Keys come sorted without regard to ASCII case: apps was added last and stands first. The
        // two accented names differ by code alone and follow in that order.
        QCOMPARE(lGroups.Keys(), QStringList({"apps", "Tools", QString::fromUtf8("\u00C9diteurs"),
                                              QString::fromUtf8("\u00E9diteurs")}));
        QVERIFY(lGroups.Find("none") == nullptr);
        lGroups.Remove("APPS");
        QCOMPARE(lGroups.Count(), 3);
        lGroups.Clear();
        QCOMPARE(lGroups.Count(), 0);
    }

    void duplicateAndBlankSections()
    {
        // The second section repeats the first in other case, and two headers hold no name or just
        // blanks.
        const QString lPath = FileWith("[Zip]\r\nFile_Mask=*.zip\r\n[ZIP]\r\nFile_Mask=*.7z\r\n[]\r\nx=1\r\n[  ]\r\n"
                                       "y=2\r\n[beta]\r\nGroup_Type=1\r\n");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        QVERIFY(lGroups.IsLoaded());
        // Two of the five sections remain. The names are sorted, so beta comes before Zip although
        // it stands last in the file.
        QCOMPARE(lGroups.Keys(), QStringList({"beta", "Zip"}));
        // Of two sections with the same name the first one wins.
        QCOMPARE(lGroups.Find("zip")->FileMask(), QStringLiteral("*.zip"));
    }

    // ---- loading and saving the collection ----

    void missingFileIsAnEmptyLoadedCollection()
    {
        const QString lPath = FDir.filePath("absent.kini");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        // A missing file counts as loaded, so a first start can save its groups later; an
        // unreadable file does not.
        QVERIFY(lGroups.IsLoaded());
        QCOMPARE(lGroups.Count(), 0);
        lGroups.SaveData(lPath);
        // Saving no groups does not create an empty file.
        QVERIFY(!QFileInfo::exists(lPath));
    }

    void failedSaveIsReported()
    {
        const QString lPath = FDir.filePath("gone-folder/Group.kini");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        // The folder is missing too, which for loading is the same as a missing file, so the save
        // below is really tried.
        QVERIFY(lGroups.IsLoaded());
        lGroups.AddItem("A");
        QVERIFY(!lGroups.SaveData(lPath));
        // The error text names the place, so it can be shown to the user as it is.
        QVERIFY(lGroups.SaveError().contains(QStringLiteral("gone-folder")));
        // A failing save does not create the missing folder either.
        QVERIFY(!QFileInfo::exists(FDir.filePath("gone-folder")));
    }

    void neverLoadedCollectionNeverSaves()
    {
        const QByteArray lBytes("[Keep]\r\nx=1\r\n");
        const QString lPath = FileWith(lBytes);
        TKApplicationGroups lGroups;
        // Adding a group does not make the collection loaded. If this save went through, [Keep]
        // would be lost, as the collection never read it.
        lGroups.AddItem("New");
        lGroups.SaveData(lPath);
        QCOMPARE(ReadBytes(lPath), lBytes);
    }

    void unreadableFileIsNeverOverwritten_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: a folder stands where the file should be
        QTest::newRow("folder in the way") << QByteArray();
        // The byte \xC3 opens a two-byte character, but a carriage return follows it, so the text
        // cannot be decoded without loss.
        QTest::newRow("damaged UTF-8") << QByteArray("\xEF\xBB\xBF[A]\r\nFile_Mask=\xC3\r\n[B]\r\nx=1\r\n");
        // A section "A\uD800B" would come back as "A?B" after a save.
        QTest::newRow("UTF-16 with a lone surrogate")
            << QByteArray("\xFF\xFE[\0A\0\x00\xD8\x42\0]\0\r\0\n\0x\0=\0" "1\0\r\0\n\0", 26);
        // The length is given because the text holds zero bytes, at which a plain literal would
        // end. Of the 23 bytes 22 form whole pairs, and the last one is left over.
        QTest::newRow("UTF-16 with an odd last byte")
            << QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0x\0=\0" "1\0\r\0\n\0Z", 23);
    }

    void unreadableFileIsNeverOverwritten()
    {
        QFETCH(QByteArray, bytes);
        const QString lPath = NewPath();
        if (bytes.isEmpty())
            QVERIFY(QDir().mkdir(lPath));
        else
            WriteBytes(lPath, bytes);
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        // Nothing may count as loaded after a failed read, since that flag is what keeps a later
        // save away from the file.
        QVERIFY(!lGroups.IsLoaded());
        QVERIFY(!lGroups.LoadError().isEmpty());
        lGroups.SaveData(lPath); // does nothing
        if (bytes.isEmpty()) {
            QVERIFY(QFileInfo(lPath).isDir());
        } else {
            QCOMPARE(ReadBytes(lPath), bytes);
            // A single group's write would lose the rest as well: refused loudly.
            TKApplicationGroup g;
            g.SetName("A");
            // The collection skips its save silently, but a single group has to throw, so that the
            // caller learns that its change was not stored.
            QVERIFY(ExceptionText([&] { g.SaveData(lPath); }) != QStringLiteral("<no exception>"));
            QCOMPARE(ReadBytes(lPath), bytes);
        }
    }

    void damagedFilesLoadWhatCanBeRead()
    {
        QByteArray lBinary;
        // A fixed formula gives the same bytes on every run: 7, 138, 13 and so on. As 131 is odd,
        // each run of 256 steps covers every byte value.
        for (int i = 0; i < 1000; ++i)
            lBinary.append(char((i * 131 + 7) % 256));
        // Also damaged in other ways: a key before the first section, a line without an equals
        // sign and a file that ends inside a key.
        const QString lPath = FileWith("Group_Type=1\r\n" + lBinary + "\r\n[Good]\r\nno equals here\r\n"
                                       "Group_Type=2\r\nFile_Mask=*.zip\r\n[Cut]\r\nFile_Ma");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        // Stray bytes without a byte order mark do not block loading, unlike the marked files in
        // the table above.
        QVERIFY(lGroups.IsLoaded());
        QVERIFY(lGroups.Contains("Good"));
        QCOMPARE(lGroups.Find("Good")->GroupType(), cGroupType_ZipFiles);
        // The cut key is not taken for File_Mask, but its section still becomes a group.
        QCOMPARE(lGroups.Find("Cut")->FileMask(), QString());
    }

    void savedFileHoldsTheKeysInOrder()
    {
        // A collection saves only after a load, so a file is loaded first and its one group
        // removed to leave room for the new one.
        const QString lPath = FileWith("[Old]\r\nx=1\r\n");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        lGroups.Remove("Old");
        const auto g = lGroups.AddItem("Builds");
        g->SetFixedParameter("<kPick>");
        g->SetISFixedParameter(false);
        g->SetExecutableName("bin/app");
        g->SetFileMask("*.zip");
        g->SetSourceFolder("/srv/builds");
        g->SetSourceFolderPrefix("file://");
        g->SetSourceFolderCopyTo("/tmp/copy");
        g->SetDestFolder("/opt/dest");
        g->SetCreateFolder(false);
        g->SetSkipFromRecent(true);
        g->SetRunAsAdmin(cbGrayed);
        g->SetGroupType(cGroupType_ZipFiles);
        g->SetDisplayLabel("Daily");
        g->SetIsMajorBranching(true);
        g->SetIsReleaseBranching(true);
        g->SetBranchingPrefix("App_");
        g->SetBranchingSufix("_x64");
        g->SetMainBranch(3);
        g->SetNoOfBuilds(10);
        g->SetCurrentBranch(4);
        g->SetCreateBranchFolder(true);
        g->SetLastUsedParamName("P7");
        lGroups.SaveData(lPath);
        // Compared byte by byte, which fixes the order of the keys, the CR LF line ends and the
        // form of the values: flags as 0 or 1, the grayed state as 2, folders with their closing
        // slash.
        QCOMPARE(ReadBytes(lPath),
                 QByteArray("[Builds]\r\nFixed_Param=<kPick>\r\nIs_Fixed_Param=0\r\nExecutable_Name=bin/app\r\n"
                            "File_Mask=*.zip\r\nSource_Folder=/srv/builds/\r\nSource_Folder_Prefix=file://\r\n"
                            "Source_Folder_CopyTo=/tmp/copy/\r\nTarget_Folder=/opt/dest/\r\nCreate_Folder=0\r\n"
                            "Skip_From_Recent=1\r\nRun_As_Admin=2\r\nGroup_Type=2\r\nDisplay_Label=Daily\r\n"
                            "Is_MajorBranching=1\r\nIs_MinorBranching=0\r\nIs_ReleaseBranching=1\r\n"
                            "BranchingPrefix=App_\r\nBranchingSufix=_x64\r\nBranchingMainBranch=3\r\n"
                            "BranchingNoOfBuilds=10\r\nBranchingCurrentBranch=4\r\nBranchingCreateFolder=1\r\n"
                            "Last_Used_Param=P7\r\n"));

        TKApplicationGroups lAgain;
        lAgain.LoadData(lPath);
        // Loading the saved file gives the same 23 fields back, so nothing is lost or changed on
        // the way.
        QCOMPARE(Describe(*lAgain.Find("builds")), Describe(*g));
    }

    void collectionSaveKeepsOnlyItsGroups()
    {
        // Holds things the collection does not know, a comment and the key Stray, as well as the
        // old type key.
        const QString lPath = FileWith("; notes\r\n[A]\r\nIs_Application=1\r\nStray=1\r\n[B]\r\nGroup_Type=1\r\n"
                                       "[C]\r\nGroup_Type=2\r\n");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        lGroups.Remove("b");
        lGroups.AddItem("D");
        lGroups.SaveData(lPath);
        const KIniFile lIni(lPath);
        QStringList lSections = lIni.ReadSections();
        // Sorted because the test is about which sections remain, not about their order.
        lSections.sort();
        QCOMPARE(lSections, QStringList({"A", "C", "D"}));
        // Exactly the 23 known keys: the section is written anew, so both the old type key and the
        // stray key are gone.
        QCOMPARE(lIni.ReadSection("A").size(), 23);
        QVERIFY(!lIni.ValueExists("A", "Stray"));
        QVERIFY(!ReadBytes(lPath).contains("; notes"));
        QCOMPARE(lIni.ReadInteger("C", "Group_Type", -1), cGroupType_ZipFiles);

        lGroups.Clear();
        QVERIFY(lGroups.SaveData(lPath)); // an empty collection leaves no file
        QVERIFY(!QFileInfo::exists(lPath));
    }

    void groupSaveReplacesInPlace()
    {
        // The group stands between two other sections and has a key of its own, so any loss around
        // it would show.
        const QString lPath = FileWith("[Other]\r\nx=1\r\n[Mine]\r\nCustom=keep\r\nFile_Mask=old\r\n[Tail]\r\ny=2\r\n");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        const auto g = lGroups.Find("mine");
        g->SetFileMask("*.new");
        // Saving one group changes its section alone, while a collection save rewrites the whole
        // file.
        g->SaveData(lPath);
        const QByteArray lBytes = ReadBytes(lPath);
        // A key that is already there keeps its line and gets the new value; the missing ones
        // follow behind it in the usual order, starting with Fixed_Param.
        QVERIFY(lBytes.startsWith("[Other]\r\nx=1\r\n[Mine]\r\nCustom=keep\r\nFile_Mask=*.new\r\nFixed_Param=\r\n"));
        QVERIFY(lBytes.endsWith("Last_Used_Param=\r\n[Tail]\r\ny=2\r\n"));
        // The 23 known keys and Custom.
        QCOMPARE(KIniFile(lPath).ReadSection("Mine").size(), 24);
    }

    void deleteGroup()
    {
        // Two sections share the name in different case, and one header has no keys.
        const QString lPath = FileWith("[Keep]\r\nx=1\r\n[Gone]\r\nGroup_Type=1\r\n[gone]\r\nGroup_Type=2\r\n[Empty]\r\n");
        TKApplicationGroups lGroups;
        lGroups.LoadData(lPath);
        lGroups.AddItem("Unsaved");
        // The group exists in memory but not in the file, so the call reports false and leaves the
        // memory as it is.
        QVERIFY(!lGroups.DeleteGroup(lPath, "Unsaved"));
        QVERIFY(lGroups.Contains("Unsaved"));
        QVERIFY(!lGroups.DeleteGroup(lPath, "Empty")); // a header without keys holds nothing
        QVERIFY(lGroups.DeleteGroup(lPath, "GONE"));
        QVERIFY(!lGroups.Contains("Gone"));
        // Both spellings are gone after one call. The file is written by DeleteGroup itself; no
        // SaveData is needed.
        QCOMPARE(ReadBytes(lPath), QByteArray("[Keep]\r\nx=1\r\n[Empty]\r\n"));
    }

    // ---- derived values ----

    void branching_data()
    {
        // The bits 1, 2 and 4 set the three flags, so 4 with no builds means release branching
        // alone.
        QTest::addColumn<int>("flags"); // major, minor, release bits
        QTest::addColumn<int>("builds");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << 0 << 0 << false;
        QTest::newRow("major") << 1 << 0 << true;
        QTest::newRow("minor") << 2 << 0 << true;
        QTest::newRow("release") << 4 << 0 << true;
        QTest::newRow("builds") << 0 << 1 << true;
        // The number of builds has to be above zero to count; being different from zero is not
        // enough.
        QTest::newRow("negative builds") << 0 << -3 << false;
    }

    void branching()
    {
        QFETCH(int, flags);
        QFETCH(int, builds);
        QFETCH(bool, enabled);
        TKApplicationGroup g;
        g.SetIsMajorBranching(flags & 1);
        g.SetIsMinorBranching(flags & 2);
        g.SetIsReleaseBranching(flags & 4);
        g.SetNoOfBuilds(builds);
        QCOMPARE(g.IsBranchingEnabled(), enabled);
    }

    void copyFolderAndTargets()
    {
        TKApplicationGroup g;
        g.SetSourceFolder("/srv/src");
        g.SetDestFolder("/opt/dest");
        // Source and destination alone do not ask for a copy; the copy-to folder does.
        QVERIFY(!g.NeedToCopy());
        QCOMPARE(g.FinalSourceFolder(), QStringLiteral("/srv/src/"));
        g.SetSourceFolderCopyTo(FDir.filePath("missing-copy"));
        QVERIFY(!g.NeedToCopy()); // a missing copy-to folder switches copying off
        g.SetSourceFolderCopyTo(FDir.path());
        QVERIFY(g.NeedToCopy());
        // Once copying is on, programs are taken from the copy and no longer from the source
        // folder.
        QCOMPARE(g.FinalSourceFolder(), FDir.path() + "/");
        g.SetGroupType(cGroupType_Folder);
        QVERIFY(g.IsFolder());
        // A folder group points at the original source folder, even though copying is on at this
        // moment.
        QCOMPARE(g.TargetFolder(), QStringLiteral("/srv/src/"));
        g.SetGroupType(cGroupType_ZipFiles);
        QCOMPARE(g.TargetFolder(), QStringLiteral("/opt/dest/"));
        QVERIFY(!g.IsApplication());
        QVERIFY(!g.HasSubItems());
        g.SubItems().AddItem("sub");
        QVERIFY(g.HasSubItems());
        QCOMPARE(g.SubItems().Count(), 1);
        // Empties the group without destroying it; the lifetime tests further down show why groups
        // have to let go of their contents.
        g.ReleaseContents();
        QVERIFY(!g.HasSubItems());
    }

    void iconFile()
    {
        const QString lFolder = FDir.path() + "/";
        WriteBytes(lFolder + "tool.sh", "#!/bin/sh\n");
        WriteBytes(lFolder + "noext", "x");
        TKApplicationGroup g;
        // Set without a closing slash; the setter adds it, so folder and program name can simply
        // be joined.
        g.SetSourceFolder(FDir.path());
        g.SetExecutableName("tool.sh");
        QCOMPARE(g.GetIconFile(), lFolder + "tool.sh");
        g.SetExecutableName("noext");
        // The file exists, so the empty result comes from its missing extension.
        QCOMPARE(g.GetIconFile(), QString());
        g.SetExecutableName("absent.sh");
        // Here the extension is fine and the file is missing, which gives an empty result too.
        QCOMPARE(g.GetIconFile(), QString());
        // Other group types take the program from the target folder.
        g.SetExecutableName("tool.sh");
        g.SetGroupType(cGroupType_ZipFiles);
        // The program still lies in the source folder, but a Zip Files group does not look there,
        // and its target folder is empty.
        QCOMPARE(g.GetIconFile(), QString());
        g.SetDestFolder(FDir.path());
        QCOMPARE(g.GetIconFile(), lFolder + "tool.sh");
    }

    // ---- starting a group ----

    void runExecutable_data()
    {
        QTest::addColumn<bool>("isFixed");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("passed");
        // The fixed text is joined to the given one with a blank that is always put in: "-a" and
        // "-b" give "-a -b", and two empty texts give the blank alone.
        QTest::newRow("fixed, both empty gives one blank") << true << "" << "" << " ";
        QTest::newRow("fixed appended") << true << "-b" << "-a" << "-a -b";
        QTest::newRow("fixed after empty parameter") << true << "-b" << "" << " -b";
        // When the parameter is not fixed, the stored text is not passed on at all; Category stays
        // out of the call.
        QTest::newRow("not fixed: parameter as given") << false << "Category" << "-a" << "-a";
        QTest::newRow("not fixed, empty") << false << "Category" << "" << "";
    }

    void runExecutable()
    {
        QFETCH(bool, isFixed);
        QFETCH(QString, fixed);
        QFETCH(QString, given);
        QFETCH(QString, passed);
        TKApplicationGroups lGroups;
        const auto g = lGroups.AddItem("Editor");
        g->SetExecutableName("edit.sh");
        g->SetSourceFolder("/srv/tools");
        g->SetISFixedParameter(isFixed);
        g->SetFixedParameter(fixed);
        g->SetSkipFromRecent(true);
        g->SetRunAsAdmin(cbChecked);
        QVERIFY(g->RunExecutable(given));
        // Exactly one start, and it has gone through the host by the time RunExecutable returns.
        QCOMPARE(FHost.Calls.size(), 1);
        const TRunCall c = FHost.Calls.first();
        QCOMPARE(c.Name, QStringLiteral("Editor"));
        QCOMPARE(c.Executable, QStringLiteral("edit.sh"));
        QCOMPARE(c.Parameter, passed);
        // The host gets the folder as stored, with the slash the setter added.
        QCOMPARE(c.SourcePath, QStringLiteral("/srv/tools/"));
        QCOMPARE(c.SkipFromRecent, true);
        QCOMPARE(c.RunAsAdmin, cbChecked);
    }

    void runExecutableUsesTheCopyFolder()
    {
        TKApplicationGroup g;
        g.SetSourceFolder("/srv/tools");
        // The folder has to exist, otherwise copying is off and the source folder would be handed
        // on.
        g.SetSourceFolderCopyTo(FDir.path());
        g.RunExecutable(QString());
        QCOMPARE(FHost.Calls.size(), 1);
        QCOMPARE(FHost.Calls.first().SourcePath, FDir.path() + "/");
    }

    void runExecutableOfOtherTypesFails_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("folder") << cGroupType_Folder;
        QTest::newRow("zip files") << cGroupType_ZipFiles;
    }

    void runExecutableOfOtherTypesFails()
    {
        QFETCH(int, type);
        TKApplicationGroup g;
        g.SetGroupType(type);
        QCOMPARE(ExceptionText([&] { g.RunExecutable("x"); }),
                 QStringLiteral("Execution failed. Group is not created as application."));
        // The refusal comes before the host is asked, so nothing is started.
        QVERIFY(FHost.Calls.isEmpty());
    }

    // ---- lifetime ----

    void droppedGroupsFreeTheirApplications_data()
    {
        QTest::addColumn<bool>("byRemove");
        QTest::newRow("removed from the collection") << true;
        QTest::newRow("collection destroyed") << false;
    }

    void droppedGroupsFreeTheirApplications()
    {
        QFETCH(bool, byRemove);
        // Weak pointers watch the objects without keeping them alive, so they can tell after the
        // block whether anything was left over.
        std::weak_ptr<TKApplicationGroup> lGroup, lSub;
        std::weak_ptr<TKApplication> lApp;
        {
            TKApplicationGroups lGroups;
            const auto g = lGroups.AddItem("G");
            g->SetGroupType(cGroupType_Folder);
            lApp = g->InsertItem(0);
            const auto sub = g->SubItems().AddItem("Sub");
            // The sub-group gets an application too, so the release has to reach down through the
            // levels and not stop at the outer group.
            sub->InsertItem(0);
            lGroup = g;
            lSub = sub;
            if (byRemove)
                lGroups.Remove("g");
        }
        // Applications hold their group: without the release both would live on.
        QVERIFY(lApp.expired());
        QVERIFY(lSub.expired());
        QVERIFY(lGroup.expired());
    }

    void aHeldApplicationKeepsItsGroupUsable()
    {
        TKApplicationPtr lHeld;
        std::weak_ptr<TKApplicationGroup> lGroup;
        {
            TKApplicationGroups lGroups;
            const auto g = lGroups.AddItem("Kept");
            // Held outside the block, as a caller might do while its group is being removed.
            lHeld = g->InsertItem(0);
            lGroup = g;
            lGroups.Clear();
        }
        // Clearing lets go of the group, but the held application still owns a share in it, so its
        // owner can be asked for its name.
        QVERIFY(!lGroup.expired());
        QCOMPARE(lHeld->Owner()->Name(), QStringLiteral("Kept"));
        lHeld.reset();
        // With the last application gone the group goes too, so holding one only delays the
        // release.
        QVERIFY(lGroup.expired());
    }

    void interfaceAccessors()
    {
        TKApplicationGroup g;
        // Values are set through the interface and read back from the group, which shows that both
        // work on the same fields.
        IKApplication &i = g;
        g.SetName("N");
        i.SetRunAsAdmin(cbGrayed);
        i.SetLastUsedParamName("P");
        QCOMPARE(i.GetActualName(), QStringLiteral("N"));
        QCOMPARE(g.RunAsAdmin(), cbGrayed);
        QCOMPARE(g.LastUsedParamName(), QStringLiteral("P"));
        // This group has nothing set up to unpack or to copy, and both calls report success rather
        // than failure.
        QVERIFY(i.UnZip());
        QVERIFY(i.CopyFromSourceFolder());
    }
};

// No widgets are used, so the tests run without a display.
QTEST_GUILESS_MAIN(TestApplicationGroups)
#include "tst_ApplicationGroups.moc"
