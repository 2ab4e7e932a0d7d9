// The version values a discovery keeps for each file must always be the ones
// the group's current settings give: a setting changed after the discovery
// (through a setter or by reading the group file again) shows at once.

#include "catalogue/Kovra.Launcher.Application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using TKChange = std::function<void(TKApplicationGroup &, const QString &aFolder)>;

// The worked-example group: prefix Setup_, suffix _x86, all three levels,
// main branch 17, current 18, builds gathered by 3, create folder and branch
// folders on. The group lives in a collection, as every group of the
// program does: its applications hold the group, and the collection breaks
// that cycle when it lets the group go.
TKApplicationGroupPtr MakeGroup(TKApplicationGroups &aOwner, const QString &aFolder)
{
    // The name given here is also the section name of the group file that one of the data rows
    // writes.
    TKApplicationGroupPtr group = aOwner.AddItem(QStringLiteral("Builds"));
    group->SetGroupType(cGroupType_ZipFiles);
    group->SetSourceFolder(aFolder);
    // Two masks separated by a semicolon; without the second one "Readme.txt" would not be
    // discovered and the file count would be wrong.
    group->SetFileMask(QStringLiteral("*.zip;*.txt"));
    group->SetDestFolder(QStringLiteral("/builds/"));
    group->SetBranchingPrefix(QStringLiteral("Setup_"));
    group->SetBranchingSufix(QStringLiteral("_x86"));
    group->SetIsMajorBranching(true);
    group->SetIsMinorBranching(true);
    group->SetIsReleaseBranching(true);
    // The third part of a file name is held against these two values: 17 gives "Main Release", 18
    // gives "Current Release", and another part such as 19 gives "Release 19".
    group->SetMainBranch(17);
    group->SetCurrentBranch(18);
    group->SetNoOfBuilds(3);
    group->SetCreateFolder(true);
    group->SetCreateBranchFolder(true);
    return group;
}

// The names cover different paths through the parser: prefix in other case, suffix missing or in
// other case, two builds of one branch, blanks and a leading zero, no prefix, and nothing between
// prefix and extension. init() creates them and the tests count them, so a name added here is
// covered without further changes.
const QStringList cFiles{"Setup_5.2.17.1234_x86.zip", "setup_5.3.18.77.zip", "Setup_6.0.2_X86.zip",
                         "Setup_5.2.17.1235_x86.zip", "Setup_ 7 . 1 .017.5_x86.zip", "Readme.txt",
                         "Setup_.zip"};

// A snapshot of what a file derives from its name and group, so that kept and freshly derived
// values can be compared in one step.
struct TKValues {
    QStringList parts;
    QString major, minor, release, branchPath, target;
    int build;
    // QCOMPARE needs this operator. A field added to the struct goes unchecked until it is
    // compared here and filled in ValuesOf().
    bool operator==(const TKValues &o) const
    {
        return parts == o.parts && major == o.major && minor == o.minor && release == o.release &&
               branchPath == o.branchPath && target == o.target && build == o.build;
    }
};

TKValues ValuesOf(const TKApplication &aApp)
{
    // The values are assigned by position, so their order must follow the declaration in TKValues.
    // Most fields are strings, and two of them swapped would still compile.
    return {aApp.VersionName(),      aApp.MajorVersionName(), aApp.MinorVersionName(),
            aApp.ReleaseVersionName(), aApp.TargetBranchPath(), aApp.TargetFolder(),
            aApp.BuildNumber()};
}

char *ToText(const TKValues &v)
{
    return QTest::toString(QStringLiteral("[%1] %2 | %3 | %4 | %5 | %6 | %7")
                               .arg(v.parts.join(QLatin1Char(',')), v.major, v.minor, v.release)
                               .arg(v.build)
                               .arg(v.branchPath, v.target));
}

// What a file of that name gives when nothing was kept for it: a file added
// by hand to a group is derived on every call.
TKValues DerivedValues(const TKApplicationGroupPtr &aGroup, const QString &aFileName)
{
    // This object is never inserted into the group, so the group's list and count stay as they
    // were while it borrows the group's settings.
    TKApplication app(aGroup);
    app.SetFileName(aFileName);
    return ValuesOf(app);
}

// The comparison respects case, which matters because the test files mix "Setup_" and "setup_".
// The result is null when no file has the name, so callers check it before use.
TKApplicationPtr FindFile(const TKApplicationGroup &aGroup, const QString &aFileName)
{
    for (const auto &app : aGroup.Applications())
        if (app->FileName() == aFileName)
            return app;
    return nullptr;
}

// Replaces the file completely. The text must fit Latin-1, and the data is on disk when the
// function returns because the QFile is closed on leaving, so the caller can load it right away.
void WriteGroupFile(const QString &aPath, const QString &aSection)
{
    QFile file(aPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(aSection.toLatin1());
}

} // namespace

// Every test here discovers the same files with the settings of MakeGroup(), changes a setting or
// a file name, and then looks at the files already discovered. CachedVersion() tells whether the
// kept values still apply, and the ordinary getters must give right answers either way.
class TestVersionCache : public QObject {
    Q_OBJECT

private slots:
    void init();
    void namesFollowSettingsChangedAfterDiscovery_data();
    void namesFollowSettingsChangedAfterDiscovery();
    void prefixChangeRenamesBranches();
    void keptValuesAreUsedOnlyWhileTheyHold();
    void newFileNameDropsKeptValues();

private:
    // Shared by all tests of the class and removed with the test object. It should hold just the
    // files of cFiles, because the number of discovered files is compared with that list.
    QTemporaryDir FDir;
};

// Qt Test calls this before each test function and again before each data row, so the files exist
// for every run. A failure here keeps the test function from running.
void TestVersionCache::init()
{
    QVERIFY(FDir.isValid());
    for (const QString &name : cFiles) {
        QFile file(FDir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestVersionCache::namesFollowSettingsChangedAfterDiscovery_data()
{
    QTest::addColumn<TKChange>("change");
    // Tells whether CachedVersion() is still expected to return something after the change,
    // without a new discovery.
    QTest::addColumn<bool>("keptValuesHold");

    QTest::newRow("nothing") << TKChange([](TKApplicationGroup &, const QString &) {}) << true;
    // The text is equal but built at run time in a buffer of its own, so the settings have to be
    // compared by content and not by identity.
    QTest::newRow("same prefix, new string")
        << TKChange([](TKApplicationGroup &g, const QString &) {
               g.SetBranchingPrefix(QString::fromLatin1("Setup") + QLatin1Char('_'));
           })
        << true;
    // This prefix takes the major number with it: "Setup_5.2.17.1234_x86.zip" now yields 2, 17 and
    // 1234, so each part moves up one place.
    QTest::newRow("prefix") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetBranchingPrefix(QStringLiteral("SETUP_5."));
    }) << false;
    // The suffix is compared with case, so now "Setup_6.0.2_X86.zip" loses its ending while the
    // "_x86" files keep theirs.
    QTest::newRow("suffix") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetBranchingSufix(QStringLiteral("_X86"));
    }) << false;
    QTest::newRow("major off") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetIsMajorBranching(false);
    }) << false;
    QTest::newRow("minor off") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetIsMinorBranching(false);
    }) << false;
    QTest::newRow("release off") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetIsReleaseBranching(false);
    }) << false;
    // Main and current branch are now both 18, and main is checked first, so a file of branch 18
    // changes from "Current Release" to "Main Release".
    QTest::newRow("main branch") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetMainBranch(18);
    }) << false;
    QTest::newRow("current branch") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetCurrentBranch(2);
    }) << false;
    // With the levels off and no grouping of builds there is nothing to derive: the parts become
    // empty and the build number -1.
    QTest::newRow("branching off entirely") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetIsMajorBranching(false);
        g.SetIsMinorBranching(false);
        g.SetIsReleaseBranching(false);
        g.SetNoOfBuilds(0);
    }) << false;
    // The group still gathers builds by 3, which is enough to keep parts and build number; only
    // the three names become empty.
    QTest::newRow("builds alone keep branching on") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetIsMajorBranching(false);
        g.SetIsMinorBranching(false);
        g.SetIsReleaseBranching(false);
    }) << false;
    // This row and the next change folders but no version value. The kept values stay valid, yet
    // the target folder has to follow at once, which the comparison with DerivedValues() checks.
    QTest::newRow("branch folders off") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetCreateBranchFolder(false);
    }) << true;
    QTest::newRow("destination folder") << TKChange([](TKApplicationGroup &g, const QString &) {
        g.SetDestFolder(QStringLiteral("/elsewhere"));
    }) << true;
    // Reading the group file sets the fields without the setters.
    QTest::newRow("group file read again") << TKChange([](TKApplicationGroup &g, const QString &aFolder) {
        // The file goes into the second temporary folder, so the discovery folder keeps nothing
        // but the test files.
        const QString path = aFolder + QStringLiteral("/Group.kini");
        // The new settings empty the suffix, switch the minor level off and swap main and current
        // branch. Mask and source folder stay the same, so the second discovery finds the same
        // files.
        WriteGroupFile(path, QStringLiteral("[Builds]\nGroup_Type=2\nBranchingPrefix=setup_\n"
                                            "BranchingSufix=\nIs_MajorBranching=1\nIs_MinorBranching=0\n"
                                            "Is_ReleaseBranching=1\nBranchingMainBranch=18\n"
                                            "BranchingCurrentBranch=17\nBranchingNoOfBuilds=0\n"
                                            "BranchingCreateFolder=1\nTarget_Folder=/builds/\n"
                                            "Create_Folder=1\nFile_Mask=*.zip;*.txt\n"
                                            "Source_Folder=") +
                                 g.SourceFolder() + QLatin1Char('\n'));
        g.LoadData(path);
    }) << false;
}

void TestVersionCache::namesFollowSettingsChangedAfterDiscovery()
{
    QFETCH(TKChange, change);
    QFETCH(bool, keptValuesHold);

    // Declared before the group pointer and therefore destroyed after it. The collection releases
    // the group even when a failed check leaves the function early.
    TKApplicationGroups groups;
    const TKApplicationGroupPtr group = MakeGroup(groups, FDir.path());
    group->LoadApplications();
    QCOMPARE(group->Count(), cFiles.size());
    QTemporaryDir other;
    change(*group, other.path());

    for (const QString &name : cFiles) {
        const TKApplicationPtr app = FindFile(*group, name);
        QVERIFY2(app, qPrintable(name));
        // Checked before a value is asked for, so the getters cannot influence the answer.
        QCOMPARE(app->CachedVersion() != nullptr, keptValuesHold);
        // The reference is derived under the settings in force now, so one loop serves all rows
        // and no expected names need to be written into the table.
        const TKValues expected = DerivedValues(group, name);
        QCOMPARE(ValuesOf(*app), expected);
        QCOMPARE(ValuesOf(*app), expected); // asked again: still the same
    }

    // A new discovery keeps values under the new settings.
    group->LoadApplications();
    for (const QString &name : cFiles) {
        const TKApplicationPtr app = FindFile(*group, name);
        QVERIFY2(app, qPrintable(name));
        // After a new discovery values are kept again in every row, including those whose change
        // had made the earlier ones useless.
        QVERIFY(app->CachedVersion());
        QCOMPARE(ValuesOf(*app), DerivedValues(group, name));
    }
}

void TestVersionCache::prefixChangeRenamesBranches()
{
    TKApplicationGroups groups;
    const TKApplicationGroupPtr group = MakeGroup(groups, FDir.path());
    group->LoadApplications();
    const TKApplicationPtr app = FindFile(*group, QStringLiteral("Setup_5.2.17.1234_x86.zip"));
    QVERIFY(app);
    QCOMPARE(app->MajorVersionName(), QStringLiteral("Version 5"));
    QCOMPARE(app->BuildNumber(), 1234);

    group->SetBranchingPrefix(QString());
    // With an empty prefix nothing is cut from the front, so "Setup_" sticks to the first part.
    // The suffix "_x86" is still removed, which leaves 1234 as a number.
    QCOMPARE(app->VersionName(), (QStringList{"Setup_5", "2", "17", "1234"}));
    QCOMPARE(app->MajorVersionName(), QStringLiteral("Version Setup_5"));
    QCOMPARE(app->MinorVersionName(), QStringLiteral("Version Setup_5.2"));
    // The first part changed, but 17 is still the third one and still the main branch.
    QCOMPARE(app->ReleaseVersionName(), QStringLiteral("Main Release"));
    QCOMPARE(app->TargetBranchPath(),
             QStringLiteral("Version Setup_5.x/Version Setup_5.2/Main Release/"));

    group->SetBranchingPrefix(QStringLiteral("Setup_5.2."));
    // The longer prefix leaves only "17.1234". The old release number becomes the major and the
    // old build number the minor part.
    QCOMPARE(app->VersionName(), (QStringList{"17", "1234"}));
    QCOMPARE(app->MajorVersionName(), QStringLiteral("Version 17"));
    QCOMPARE(app->MinorVersionName(), QStringLiteral("Version 17.1234"));
    // With two parts there is no third one to name a release after, so the name is empty. The
    // build number comes from the last part and remains 1234.
    QCOMPARE(app->ReleaseVersionName(), QString());
    QCOMPARE(app->BuildNumber(), 1234);

    // Written in lower case, the prefix still matches "Setup_", so the names return to what they
    // were at the start.
    group->SetBranchingPrefix(QStringLiteral("setup_"));
    QCOMPARE(app->MajorVersionName(), QStringLiteral("Version 5"));
    QCOMPARE(app->VersionName(), (QStringList{"5", "2", "17", "1234"}));
}

void TestVersionCache::keptValuesAreUsedOnlyWhileTheyHold()
{
    TKApplicationGroups groups;
    const TKApplicationGroupPtr group = MakeGroup(groups, FDir.path());
    group->LoadApplications();
    const TKApplicationPtr app = FindFile(*group, QStringLiteral("setup_5.3.18.77.zip"));
    QVERIFY(app);
    // The pointer is read only before the first change of a setting below; afterwards
    // CachedVersion() is asked anew.
    const TKApplication::TKVersionCache *kept = app->CachedVersion();
    QVERIFY(kept);
    QCOMPARE(kept->MajorName, QStringLiteral("Version 5"));
    QCOMPARE(kept->MinorName, QStringLiteral("Version 5.3"));
    QCOMPARE(kept->ReleaseName, QStringLiteral("Current Release"));
    QCOMPARE(app->KeptBuildNumber(), 77);

    // Changed and changed back: the kept values hold again.
    group->SetCurrentBranch(19);
    QVERIFY(!app->CachedVersion());
    // 18 is now neither the main branch 17 nor the current branch 19, so the getter must give the
    // plain release name although kept values exist for the old setting.
    QCOMPARE(app->ReleaseVersionName(), QStringLiteral("Release 18"));
    group->SetCurrentBranch(18);
    // No discovery lies between the two changes, so the values must have survived the time in
    // which they did not apply.
    QVERIFY(app->CachedVersion());
    QCOMPARE(app->ReleaseVersionName(), QStringLiteral("Current Release"));

    // Files of one branch share the kept names.
    const TKApplicationPtr a = FindFile(*group, QStringLiteral("Setup_5.2.17.1234_x86.zip"));
    const TKApplicationPtr b = FindFile(*group, QStringLiteral("Setup_5.2.17.1235_x86.zip"));
    QVERIFY(a && b && a->CachedVersion() && b->CachedVersion());
    // This compares addresses: both files must point to one shared object, not to two objects with
    // equal names.
    QCOMPARE(a->CachedVersion(), b->CachedVersion());
    // The build number differs within a branch, 1234 and 1235 here, so it is held for each file
    // and not in the shared object.
    QCOMPARE(a->KeptBuildNumber() + 1, b->KeptBuildNumber());
}

void TestVersionCache::newFileNameDropsKeptValues()
{
    TKApplicationGroups groups;
    const TKApplicationGroupPtr group = MakeGroup(groups, FDir.path());
    group->LoadApplications();
    const TKApplicationPtr app = FindFile(*group, QStringLiteral("Setup_5.2.17.1234_x86.zip"));
    QVERIFY(app && app->CachedVersion());
    app->SetFileName(QStringLiteral("Setup_6.1.18.9_x86.zip"));
    // The settings did not change, so a check of the settings alone would still accept the values
    // of the old name; setting a file name has to drop them.
    QVERIFY(!app->CachedVersion());
    QCOMPARE(app->VersionName(), (QStringList{"6", "1", "18", "9"}));
    QCOMPARE(app->MajorVersionName(), QStringLiteral("Version 6"));
    QCOMPARE(app->ReleaseVersionName(), QStringLiteral("Current Release"));
    QCOMPARE(app->BuildNumber(), 9);
}

QTEST_GUILESS_MAIN(TestVersionCache)
#include "tst_VersionCache.moc"
