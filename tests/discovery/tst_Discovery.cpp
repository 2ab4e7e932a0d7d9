// Discovery on real folders: masks, order, sub-folder groups, bad sources,
// hidden entries, links that lead back up, and the duplicate sub-folder error.

#include "catalogue/Kovra.Launcher.Application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <thread>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Opening for writing creates an empty file, and the QFile closes it when it goes out of scope. It
// does not create missing folders, so a test must call mkpath first or this returns false.
bool MakeFile(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly);
}

// aFolder and each name are joined as they are, so aFolder must end with a slash. A name may
// itself hold a path, such as "deep/d.txt", if that folder already exists. Stops at the first file
// that cannot be made.
bool MakeFiles(const QString &aFolder, const QStringList &aNames)
{
    for (const QString &name : aNames)
        if (!MakeFile(aFolder + name))
            return false;
    return true;
}

// Sets up the group but does not search; a test adds further settings and then calls
// LoadApplications, which fills the group from aSource.
TKApplicationGroupPtr MakeGroup(int aType, const QString &aSource, const QString &aMask)
{
    auto group = std::make_shared<TKApplicationGroup>();
    group->SetName(QStringLiteral("Top"));
    group->SetGroupType(aType);
    group->SetSourceFolder(aSource);
    group->SetFileMask(aMask);
    return group;
}

// Keeps the list's own order, so a comparison with the result checks the sorting as well as which
// files were found.
QStringList FileNames(const TKApplicationGroup &aGroup)
{
    QStringList names;
    for (const TKApplicationPtr &app : aGroup.Applications())
        names << app->FileName();
    return names;
}

// Asks HasSubItems first, so a group without sub-folders gives an empty list and SubItems is not
// touched for it. The names come back in the case used on disk.
QStringList SubNames(TKApplicationGroup &aGroup)
{
    return aGroup.HasSubItems() ? aGroup.SubItems().Keys() : QStringList();
}

// Root can read any folder, so an unreadable folder can only be shown to a
// process that has given up root. Runs aCheck in such a child; its result is
// the child's exit code (or -1 when the child could not be run).
int RunWithoutRoot(const std::function<int()> &aCheck)
{
    // The child works on a copy of this process's memory. Whatever aCheck builds or changes there
    // is lost to the parent, and only the exit code comes back.
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The group has to go first: once the user ID is no longer root, the process may not
        // change its group. Exit code 200 keeps a failed switch apart from the small numbers a
        // check returns.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(200);
        // _exit ends the child at once, without exit handlers or a flush of output buffers copied
        // from the parent, which could otherwise print twice. Only the low 8 bits survive, so
        // aCheck must return 0 to 255.
        _exit(aCheck());
    }
    int status = 0;
    // A child ended by a signal has no exit code, so it counts as -1 and cannot be mistaken for
    // result 0.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without it then runs once per row. init and cleanup surround each of these runs,
// so files made for one row are not seen by the next.
class TestDiscovery : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void folderGroupMasks_data();
    void folderGroupMasks();
    void subFolderGroupsTakeValuesOfANewGroup();
    void zipGroupListsFilesOnly_data();
    void zipGroupListsFilesOnly();
    void orderIgnoresCaseLikeTheOriginalFileSystem();
    void newestVersionAndBuildFirst();
    void badSourceGivesNothing_data();
    void badSourceGivesNothing();
    void unreadableFolderGivesNothing();
    void linkBackToAnAncestorEnds();
    void sameSubFolderFromTwoMasksStops();
    void foldersDifferingOnlyInCaseGiveOneGroup();
    void rediscoveryReplacesButHeldFilesStayValid();
    void groupsDiscoveredOnTwoThreadsAtOnce();

private:
    // Created in init and deleted in cleanup; a pointer, so that each run can have a new folder.
    QTemporaryDir *FDir = nullptr;
    // Path of the test folder with a slash at the end, so names can be appended directly.
    QString FRoot;
};

void TestDiscovery::init()
{
    FDir = new QTemporaryDir();
    QVERIFY(FDir->isValid());
    FRoot = FDir->path() + QLatin1Char('/');
}

void TestDiscovery::cleanup()
{
    // Deleting the object also removes the folder and what the test put in it. This runs after a
    // failed check too, which is why the tests do not tidy up their files themselves.
    delete FDir;
    FDir = nullptr;
}

// The tree every mask below runs on:
//   " lead.doc"  A.pdf  b.pdf  B.DOC  c.doc  readme  x.txt  .hidden.pdf  .cache/
//   Sub1/ (inner.pdf, deep/ (d.txt))    sub2/ (empty)
void TestDiscovery::folderGroupMasks_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("subs");

    // Sub-folder names are expected in ascending order regardless of case, while the file lists
    // below run in descending order.
    const QStringList bothSubs{"Sub1", "sub2"};
    // In a folder group "*" gives no files at all, not even "readme". The zip group rows further
    // down expect the same mask to list files.
    QTest::newRow("star lists sub-folders only") << "*" << QStringList{} << bothSubs;
    // "*.*" also takes names without a dot, such as "readme" and "Sub1". B.DOC and b.pdf have the
    // same name apart from case, so the extension decides: DOC sorts before PDF, and the reversed
    // list shows b.pdf first. The hidden file and folder are in no row.
    QTest::newRow("star dot star lists files and sub-folders")
        << "*.*" << QStringList{"x.txt", "readme", "c.doc", "b.pdf", "B.DOC", "A.pdf", " lead.doc"}
        << bothSubs;
    // The whole find order is reversed, not each mask's part. "*.pdf" finds A, b and "*.doc" then
    // finds " lead", B, c; read backwards that is c, B, " lead", b, A.
    QTest::newRow("two masks: last mask's files first")
        << "*.pdf;*.doc" << QStringList{"c.doc", "B.DOC", " lead.doc", "b.pdf", "A.pdf"}
        << QStringList{};
    // The second mask is " *.doc" with its blank, so of the .doc files only " lead.doc" fits.
    QTest::newRow("blank after separator belongs to the next mask")
        << "*.pdf; *.doc" << QStringList{" lead.doc", "b.pdf", "A.pdf"} << QStringList{};
    // An empty mask means nothing is searched, not that everything matches.
    QTest::newRow("empty mask") << "" << QStringList{} << QStringList{};
    QTest::newRow("only a separator") << ";" << QStringList{} << QStringList{};
    QTest::newRow("only separators") << ";;;" << QStringList{} << QStringList{};
    QTest::newRow("empty masks between others")
        << ";*.txt;;" << QStringList{"x.txt"} << QStringList{};
    // "*." stands for names without a dot, which is why both folders match along with "readme".
    QTest::newRow("names without extension, folders too")
        << "*." << QStringList{"readme"} << bothSubs;
    QTest::newRow("exact name in other case") << "README" << QStringList{"readme"} << QStringList{};
    QTest::newRow("question mark") << "?.pdf" << QStringList{"b.pdf", "A.pdf"} << QStringList{};
    QTest::newRow("folders by name") << "s*" << QStringList{} << bothSubs;
    QTest::newRow("a mask that finds nothing, then one that does")
        << "*.none;*.txt" << QStringList{"x.txt"} << QStringList{};
}

void TestDiscovery::folderGroupMasks()
{
    QFETCH(QString, mask);
    QVERIFY(MakeFiles(FRoot, {" lead.doc", "A.pdf", "b.pdf", "B.DOC", "c.doc", "readme", "x.txt",
                              ".hidden.pdf"}));
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral(".cache")));
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("Sub1/deep")));
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("sub2")));
    QVERIFY(MakeFiles(FRoot + QStringLiteral("Sub1/"), {"inner.pdf", "deep/d.txt"}));

    auto group = MakeGroup(cGroupType_Folder, FRoot, mask);
    group->LoadApplications();
    // Compares with the "files" column of the current row, order included.
    QTEST(FileNames(*group), "files");
    QTEST(SubNames(*group), "subs");

    // Sub-folders are searched at once with the same masks.
    if (const TKApplicationGroupPtr sub1 = group->HasSubItems() ? group->SubItems().Find("sub1") : nullptr) {
        // Rows whose mask matches no folder have no Sub1 and skip this part. Finding it as "sub1"
        // also shows that the lookup ignores case.
        QCOMPARE(sub1->FileMask(), mask);
        if (mask == QLatin1String("*.*")) {
            // Two levels are checked, Sub1 and then deep inside it, to show that the search goes
            // on below the first sub-folder.
            QCOMPARE(FileNames(*sub1), QStringList{"inner.pdf"});
            QCOMPARE(SubNames(*sub1), QStringList{"deep"});
            QCOMPARE(FileNames(*sub1->SubItems().Find("deep")), QStringList{"d.txt"});
        }
    }
    group->ReleaseContents();
}

void TestDiscovery::subFolderGroupsTakeValuesOfANewGroup()
{
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("Sub1")));
    auto group = MakeGroup(cGroupType_Folder, FRoot, QStringLiteral("*.*"));
    // These three settings must reach the sub-folder group. They are set to true or to a text so
    // that a group left at its initial values would fail the checks below.
    group->SetSkipFromRecent(true);
    group->SetISFixedParameter(true);
    group->SetFixedParameter(QStringLiteral("-p"));
    // From here on the parent's values must stay with the parent. Each checked one differs from
    // what a new group holds, for example CreateFolder is false here and expected true in the
    // sub-group, so an accidental copy shows up.
    group->SetDisplayLabel(QStringLiteral("Docs"));
    group->SetRunAsAdmin(cbChecked);
    group->SetCreateFolder(false);
    group->SetCreateBranchFolder(true);
    group->SetExecutableName(QStringLiteral("viewer"));
    group->SetSourceFolderPrefix(QStringLiteral("file://"));
    group->SetSourceFolderCopyTo(QStringLiteral("/copy/"));
    group->SetDestFolder(QStringLiteral("/dest/"));
    group->SetIsMajorBranching(true);
    group->SetIsMinorBranching(true);
    group->SetIsReleaseBranching(true);
    group->SetBranchingPrefix(QStringLiteral("Setup_"));
    group->SetBranchingSufix(QStringLiteral("_x86"));
    group->SetMainBranch(17);
    group->SetCurrentBranch(18);
    group->SetNoOfBuilds(3);
    group->SetLastUsedParamName(QStringLiteral("P1"));
    group->LoadApplications();

    const TKApplicationGroupPtr sub = group->SubItems().Find(QStringLiteral("Sub1"));
    QVERIFY(sub);
    // Taken from the parent
    QCOMPARE(sub->Name(), QStringLiteral("Sub1"));
    QCOMPARE(sub->GroupType(), cGroupType_Folder);
    QCOMPARE(sub->FileMask(), QStringLiteral("*.*"));
    // The sub-folder's path is the parent's path plus the name and a closing slash, so file names
    // can follow it directly.
    QCOMPARE(sub->SourceFolder(), FRoot + QStringLiteral("Sub1/"));
    QVERIFY(sub->SkipFromRecent());
    QVERIFY(sub->ISFixedParameter());
    QCOMPARE(sub->FixedParameter(), QStringLiteral("-p"));
    // The values of a new group
    QCOMPARE(sub->DisplayLabel(), QString());
    QCOMPARE(sub->RunAsAdmin(), cbUnchecked);
    QVERIFY(sub->CreateFolder());
    QVERIFY(!sub->CreateBranchFolder());
    QCOMPARE(sub->ExecutableName(), QString());
    QCOMPARE(sub->SourceFolderPrefix(), QString());
    QCOMPARE(sub->SourceFolderCopyTo(), QString());
    QCOMPARE(sub->DestFolder(), QString());
    QVERIFY(!sub->IsBranchingEnabled());
    QCOMPARE(sub->BranchingPrefix(), QString());
    QCOMPARE(sub->BranchingSufix(), QString());
    QCOMPARE(sub->MainBranch(), 0);
    QCOMPARE(sub->CurrentBranch(), 0);
    QCOMPARE(sub->LastUsedParamName(), QString());
    group->ReleaseContents();
}

void TestDiscovery::zipGroupListsFilesOnly_data()
{
    QTest::addColumn<int>("groupType");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("files");

    // Newest build first: 10 before 2.
    const QStringList all{"Setup_5.2.17.10_x86.zip", "Setup_5.2.17.2_x86.zip", "notes.txt"};
    // Sorting by name alone would put build 2 ahead of 10 in the descending list, because the
    // character 2 is greater than 1. The expected order therefore needs the builds compared as
    // numbers.
    QTest::newRow("zip files, star dot star") << cGroupType_ZipFiles << "*.*" << all;
    QTest::newRow("zip files, star lists files") << cGroupType_ZipFiles << "*" << all;
    QTest::newRow("zip files, one kind")
        << cGroupType_ZipFiles << "*.zip"
        << QStringList{"Setup_5.2.17.10_x86.zip", "Setup_5.2.17.2_x86.zip"};
    QTest::newRow("application group is searched like any other") << cGroupType_Application << "*" << all;
}

void TestDiscovery::zipGroupListsFilesOnly()
{
    QFETCH(int, groupType);
    QFETCH(QString, mask);
    QVERIFY(MakeFiles(FRoot, {"Setup_5.2.17.10_x86.zip", "Setup_5.2.17.2_x86.zip", "notes.txt"}));
    // The folder name fits both "*" and "*.*", and it holds a zip file of its own. A search that
    // made sub-groups or went into folders would show up in one of the two checks below.
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("Old builds")));
    QVERIFY(MakeFile(FRoot + QStringLiteral("Old builds/Setup_4.0.1.1_x86.zip")));

    auto group = MakeGroup(groupType, FRoot, mask);
    group->SetIsMajorBranching(true);
    group->LoadApplications();
    QTEST(FileNames(*group), "files");
    QVERIFY(SubNames(*group).isEmpty());
    group->ReleaseContents();
}

void TestDiscovery::orderIgnoresCaseLikeTheOriginalFileSystem()
{
    // The names are chosen to tell sorting rules apart. Underscore (0x5F) lies after the capitals
    // and before the small letters, so _x follows C only when comparing in upper case. With the
    // extension included, "B 1.zip" would come before "b.zip", because a blank (0x20) is less than
    // a dot (0x2E). Ä (U+00C4) comes after all of these, not next to A as in a dictionary.
    const QStringList names{"b.zip", "A.zip", "C.zip", "a_.zip", "_x.zip", QStringLiteral("Äpfel 2.zip"),
                            QStringLiteral("Ärger.zip"), "B 1.zip"};
    QVERIFY(MakeFiles(FRoot, names));
    auto group = MakeGroup(cGroupType_ZipFiles, FRoot, QStringLiteral("*.zip"));
    group->LoadApplications();
    // Search order A, a_, b, B 1, C, _x, Äpfel 2, Ärger (upper case, code
    // unit by code unit, the extension only after the rest of the name); the
    // list holds it reversed.
    QCOMPARE(FileNames(*group),
             (QStringList{QStringLiteral("Ärger.zip"), QStringLiteral("Äpfel 2.zip"), "_x.zip",
                          "C.zip", "B 1.zip", "b.zip", "a_.zip", "A.zip"}));
    group->ReleaseContents();
}

void TestDiscovery::newestVersionAndBuildFirst()
{
    // Compared as text, 9 would beat 10 and 1234 in the build, 1.9 would beat 1.10, and 9.0 would
    // beat 10.0. Notes.txt is left out by the mask.
    QVERIFY(MakeFiles(FRoot, {"Setup_5.2.17.9_x86.zip", "Setup_5.2.17.10_x86.zip", "Setup_5.2.17.1234_x86.zip",
                              "Setup_1.9.17.5_x86.zip", "Setup_1.10.17.2_x86.zip", "Setup_10.0.17.1_x86.zip",
                              "Setup_9.0.17.40_x86.zip", "Notes.txt"}));
    auto group = MakeGroup(cGroupType_ZipFiles, FRoot, QStringLiteral("*.zip"));
    // Prefix and suffix frame the version in the file name: "Setup_5.2.17.1234_x86" leaves
    // 5.2.17.1234, whose last number is the build.
    group->SetBranchingPrefix(QStringLiteral("Setup_"));
    group->SetBranchingSufix(QStringLiteral("_x86"));
    group->SetIsMajorBranching(true);
    group->LoadApplications();
    QCOMPARE(FileNames(*group),
             (QStringList{"Setup_10.0.17.1_x86.zip", "Setup_9.0.17.40_x86.zip", "Setup_5.2.17.1234_x86.zip",
                          "Setup_5.2.17.10_x86.zip", "Setup_5.2.17.9_x86.zip", "Setup_1.10.17.2_x86.zip",
                          "Setup_1.9.17.5_x86.zip"}));
    QStringList builds;
    for (const TKApplicationPtr &app : group->Applications())
        builds << QString::number(app->BuildNumber());
    // The builds are not in descending order overall, because the version counts first: 10.0 with
    // build 1 leads 9.0 with build 40. Only within 5.2 do they fall, 1234, 10, 9.
    QCOMPARE(builds.join(u','), QStringLiteral("1,40,1234,10,9,2,5"));
    group->ReleaseContents();
}

void TestDiscovery::badSourceGivesNothing_data()
{
    QTest::addColumn<int>("groupType");
    QTest::addColumn<QString>("source"); // relative to the test folder; "-" for no setting

    // Both group types get the same four sources, which makes eight rows.
    for (int type : {cGroupType_Folder, cGroupType_ZipFiles}) {
        const QByteArray kind = type == cGroupType_Folder ? "folder group: " : "zip group: ";
        QTest::newRow(kind + "no source folder") << type << "-";
        QTest::newRow(kind + "missing folder") << type << "missing";
        QTest::newRow(kind + "a file instead of a folder") << type << "file.zip";
        QTest::newRow(kind + "a link to nowhere") << type << "dangling";
    }
}

void TestDiscovery::badSourceGivesNothing()
{
    QFETCH(int, groupType);
    QFETCH(QString, source);
    QVERIFY(MakeFile(FRoot + QStringLiteral("file.zip")));
    // The first argument is the target, the second the link. "nowhere" is never created, so the
    // link exists but leads to nothing.
    QVERIFY(QFile::link(FRoot + QStringLiteral("nowhere"), FRoot + QStringLiteral("dangling")));

    // "-" becomes a null string instead of a path below the test folder, which would only repeat
    // the missing folder case.
    auto group = MakeGroup(groupType, source == QLatin1String("-") ? QString() : FRoot + source,
                           QStringLiteral("*.*"));
    // A bad source must end quietly with an empty group; an exception from here would fail the
    // row.
    group->LoadApplications();
    QCOMPARE(group->Count(), 0);
    QVERIFY(SubNames(*group).isEmpty());
}

void TestDiscovery::unreadableFolderGivesNothing()
{
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("locked")));
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("open")));
    // The files have to be in place before the next step, since without permissions on "locked" an
    // ordinary user can no longer create anything in it.
    QVERIFY(MakeFiles(FRoot, {"top.txt", "locked/secret.txt", "open/seen.txt"}));
    QVERIFY(chmod(QFile::encodeName(FRoot + QStringLiteral("locked")).constData(), 0) == 0);
    // Whoever runs the check must be able to reach the test folder itself.
    QVERIFY(chmod(QFile::encodeName(FDir->path()).constData(), 0755) == 0);
    // Set explicitly, because the umask of whoever runs the tests could otherwise keep the child's
    // other user out of "open".
    QVERIFY(chmod(QFile::encodeName(FRoot + QStringLiteral("open")).constData(), 0755) == 0);

    const QString root = FRoot;
    // 0: as expected; 1: the locked folder listed something; 2: the rest was
    // not found; 3: the locked folder alone listed something.
    const auto check = [root]() -> int {
        // The check reports by number instead of using QCOMPARE, because a failure recorded in the
        // child process would never reach the parent's test results.
        auto group = MakeGroup(cGroupType_Folder, root, QStringLiteral("*.*"));
        group->LoadApplications();
        const TKApplicationGroupPtr locked = group->SubItems().Find(QStringLiteral("locked"));
        const TKApplicationGroupPtr open = group->SubItems().Find(QStringLiteral("open"));
        if (!locked || !open || FileNames(*group) != QStringList{"top.txt"} ||
            FileNames(*open) != QStringList{"seen.txt"})
            return 2;
        // The locked folder is still expected as a sub-group: its name comes from reading the
        // parent folder, and only its contents are out of reach.
        if (locked->Count() != 0)
            return 1;
        // The same folder as a group's own source, so the case is covered at the top of a search
        // and not just below it.
        auto alone = MakeGroup(cGroupType_ZipFiles, root + QStringLiteral("locked"), QStringLiteral("*"));
        alone->LoadApplications();
        return alone->Count() == 0 ? 0 : 3;
    };
    // Permission bits do not hold root back, so under root the check would see the locked file. An
    // ordinary user can run it directly, without a child process.
    const int result = geteuid() == 0 ? RunWithoutRoot(check) : check();
    QCOMPARE(result, 0);
}

void TestDiscovery::linkBackToAnAncestorEnds()
{
    // a/up leads to the top folder, a/self to a itself, b is a second way
    // into a (not a loop by itself).
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("a")));
    QVERIFY(MakeFile(FRoot + QStringLiteral("a/f.txt")));
    QVERIFY(QFile::link(FDir->path(), FRoot + QStringLiteral("a/up")));
    QVERIFY(QFile::link(FRoot + QStringLiteral("a"), FRoot + QStringLiteral("a/self")));
    // b leads to a, but a is not above b on the way down from the top folder. It must therefore be
    // entered, and a search that skipped every folder seen before would fail here.
    QVERIFY(QFile::link(FRoot + QStringLiteral("a"), FRoot + QStringLiteral("b")));

    auto group = MakeGroup(cGroupType_Folder, FRoot, QStringLiteral("*.*"));
    group->LoadApplications();
    QCOMPARE(SubNames(*group), (QStringList{"a", "b"}));
    for (const char *name : {"a", "b"}) {
        const TKApplicationGroupPtr sub = group->SubItems().Find(QLatin1String(name));
        QCOMPARE(FileNames(*sub), QStringList{"f.txt"});
        QCOMPARE(SubNames(*sub), (QStringList{"self", "up"}));
        // The links lead back up: they are listed but not entered.
        for (const char *link : {"self", "up"}) {
            const TKApplicationGroupPtr loop = sub->SubItems().Find(QLatin1String(link));
            // The path keeps the names by which the folder was reached, such as b/self/, and is
            // not replaced by the link's target. Entering the link would find the same links again
            // one level deeper, over and over.
            QCOMPARE(loop->SourceFolder(), FRoot + QLatin1String(name) + '/' + QLatin1String(link) + '/');
            QCOMPARE(loop->Count(), 0);
            QVERIFY(SubNames(*loop).isEmpty());
        }
    }
    group->ReleaseContents();
}

void TestDiscovery::sameSubFolderFromTwoMasksStops()
{
    QVERIFY(MakeFiles(FRoot, {"a.txt", "b.txt"}));
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("Sub1")));
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("Zed")));

    // "*.*" already finds Sub1 and Zed, so "sub*" meets Sub1 a second time, regardless of case.
    // The error leaves LoadApplications at that point.
    auto group = MakeGroup(cGroupType_Folder, FRoot, QStringLiteral("*.*;sub*;*.none"));
    try {
        group->LoadApplications();
        QFAIL("the second mask added the same sub-folder again");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Group with same name already exist"));
    }
    // What the first mask found stays.
    QCOMPARE(FileNames(*group), (QStringList{"b.txt", "a.txt"}));
    QCOMPARE(SubNames(*group), (QStringList{"Sub1", "Zed"}));
    group->ReleaseContents();
}

void TestDiscovery::foldersDifferingOnlyInCaseGiveOneGroup()
{
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("Docs")));
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("docs")));
    // Different file names in the two folders reveal later which one the group was made from.
    QVERIFY(MakeFiles(FRoot, {"Docs/upper.txt", "docs/lower.txt"}));

    auto group = MakeGroup(cGroupType_Folder, FRoot, QStringLiteral("*"));
    group->LoadApplications();
    // Docs comes first and docs is dropped without an error, although the names count as equal.
    // This differs from the test above, where the repeat comes from a second mask.
    QCOMPARE(SubNames(*group), QStringList{"Docs"});
    // "*" lists no files in a folder group, so a second search with "*.*" is needed to see the
    // contents.
    group->SetFileMask(QStringLiteral("*.*"));
    group->LoadApplications();
    QCOMPARE(SubNames(*group->SubItems().Find(QStringLiteral("docs"))), QStringList{});
    // Asking for "docs" returns the group for "Docs", and upper.txt proves that its files come
    // from that folder alone, not from both.
    QCOMPARE(FileNames(*group->SubItems().Find(QStringLiteral("docs"))), QStringList{"upper.txt"});
    group->ReleaseContents();
}

void TestDiscovery::rediscoveryReplacesButHeldFilesStayValid()
{
    QVERIFY(MakeFiles(FRoot, {"one.zip", "two.zip"}));
    QVERIFY(QDir(FRoot).mkpath(QStringLiteral("Sub")));
    QVERIFY(MakeFile(FRoot + QStringLiteral("Sub/inner.zip")));
    // "S*" is there for the folder, which "*.zip" does not match. Inside Sub it is "*.zip" that
    // finds inner.zip.
    auto group = MakeGroup(cGroupType_Folder, FRoot, QStringLiteral("*.zip;S*"));
    group->LoadApplications();
    QCOMPARE(FileNames(*group), (QStringList{"two.zip", "one.zip"}));
    // Index 0 is two.zip, the file deleted below, so the second search has to drop an item that is
    // still held here.
    const TKApplicationPtr held = group->Applications().at(0);
    const TKApplicationPtr heldInner = group->SubItems().Find(QStringLiteral("Sub"))->Applications().at(0);

    QVERIFY(QFile::remove(FRoot + QStringLiteral("two.zip")));
    QVERIFY(MakeFile(FRoot + QStringLiteral("three.zip")));
    group->LoadApplications();
    QCOMPARE(FileNames(*group), (QStringList{"three.zip", "one.zip"}));
    QCOMPARE(SubNames(*group), QStringList{"Sub"});
    QVERIFY(!group->Applications().contains(held));

    // A holder from before the rebuild still has a whole item and its group.
    QCOMPARE(held->FileName(), QStringLiteral("two.zip"));
    QCOMPARE(held->Owner(), group.get());
    QCOMPARE(heldInner->FileName(), QStringLiteral("inner.zip"));
    // The test holds only the file, not the Sub group from the first search. The second search
    // builds the sub-groups again, so this works only if the old group outlives its removal from
    // the list.
    QCOMPARE(heldInner->Owner()->Name(), QStringLiteral("Sub"));
    QCOMPARE(heldInner->Owner()->SourceFolder(), FRoot + QStringLiteral("Sub/"));
    group->ReleaseContents();
}

// Discovery runs on the list update's worker thread: two groups searched at
// the same time share nothing and each gets the whole answer.
void TestDiscovery::groupsDiscoveredOnTwoThreadsAtOnce()
{
    QStringList expected;
    for (int f = 0; f < 20; ++f) {
        // Two digits with a leading zero give F00 to F19, so name order equals counting order;
        // without the zero, F10 would sort before F2. The closing slash serves the file paths and
        // is cut off again for the expected name.
        const QString sub = QStringLiteral("F%1/").arg(f, 2, 10, QLatin1Char('0'));
        QVERIFY(QDir(FRoot).mkpath(sub));
        QVERIFY(MakeFiles(FRoot + sub, {"a.zip", "b.zip", "c.txt"}));
        expected << sub.chopped(1);
    }
    auto first = MakeGroup(cGroupType_Folder, FRoot, QStringLiteral("*.*"));
    // Same folder but another mask, so results that leaked from one group to the other would show:
    // c.txt belongs only in the first. "F*" is needed to reach the sub-folders.
    auto second = MakeGroup(cGroupType_Folder, FRoot, QStringLiteral("*.zip;F*"));
    // Twenty rounds give the two searches many chances to overlap, and each round also replaces
    // the result of the one before. An exception leaving a thread's function would end the whole
    // program, not just this test.
    std::thread one([&] { for (int i = 0; i < 20; ++i) first->LoadApplications(); });
    std::thread two([&] { for (int i = 0; i < 20; ++i) second->LoadApplications(); });
    // Both threads use the groups by reference, so they must be finished before the groups are
    // read below or go out of scope.
    one.join();
    two.join();
    QCOMPARE(SubNames(*first), expected);
    QCOMPARE(SubNames(*second), expected);
    for (const QString &name : expected) {
        QCOMPARE(FileNames(*first->SubItems().Find(name)), (QStringList{"c.txt", "b.zip", "a.zip"}));
        QCOMPARE(FileNames(*second->SubItems().Find(name)), (QStringList{"b.zip", "a.zip"}));
    }
    first->ReleaseContents();
    second->ReleaseContents();
}

// Provides main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_Discovery.moc"
