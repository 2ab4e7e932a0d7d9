// Name parts, version parts, branch names, build numbers and derived folders
// of a discovered file, and what it reads from and writes to its group.

#include "catalogue/Kovra.Launcher.Application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {

// Prefix and suffix of the worked-example rows, kept apart so that the rows built without the
// helper below use the same text.
const QString cWorkedPrefix = QStringLiteral("Setup_");
const QString cWorkedSuffix = QStringLiteral("_x86");

// Flags: M major, m minor, R release branching, F create folder,
// B create branch folders.
TKApplicationGroupPtr MakeZipGroup(const QString &aPrefix, const QString &aSuffix,
                                   const QString &aFlags, int aNoOfBuilds, int aMain,
                                   int aCurrent, const QString &aDest = QStringLiteral("/builds/"))
{
    // No collection owns this group, and the group and its files hold each other. A test that adds
    // files therefore calls ReleaseContents() at its end; otherwise neither side would be freed.
    auto group = std::make_shared<TKApplicationGroup>();
    group->SetName(QStringLiteral("Builds"));
    group->SetGroupType(cGroupType_ZipFiles);
    group->SetBranchingPrefix(aPrefix);
    group->SetBranchingSufix(aSuffix);
    // The search for a flag respects case, which is what tells "M" for major from "m" for minor.
    group->SetIsMajorBranching(aFlags.contains(QLatin1Char('M')));
    group->SetIsMinorBranching(aFlags.contains(QLatin1Char('m')));
    group->SetIsReleaseBranching(aFlags.contains(QLatin1Char('R')));
    group->SetCreateFolder(aFlags.contains(QLatin1Char('F')));
    group->SetCreateBranchFolder(aFlags.contains(QLatin1Char('B')));
    group->SetNoOfBuilds(aNoOfBuilds);
    group->SetMainBranch(aMain);
    group->SetCurrentBranch(aCurrent);
    group->SetDestFolder(aDest);
    return group;
}

TKApplicationPtr AddFile(const TKApplicationGroupPtr &aGroup, const QString &aFileName)
{
    // The index equal to the count is the position after the last item, so this appends.
    TKApplicationPtr app = aGroup->InsertItem(aGroup->Count());
    app->SetFileName(aFileName);
    return app;
}

} // namespace

// The groups are put together by hand and nothing is discovered, so the tests exercise the values
// as derived on each call. Most tests create a group, add files with AddFile(), compare, and
// finally break the cycle between group and files with ReleaseContents().
class TestVersionNaming : public QObject {
    Q_OBJECT

private slots:
    void fileNameParts_data();
    void fileNameParts();
    void versionNaming_data();
    void versionNaming();
    void targetFolderBase_data();
    void targetFolderBase();
    void nilOwnerIsRefused();
    void groupValuesPassThrough();
    void lastUsedParamName();
    void insertItemPlacesAndRefusesBadIndex();
    void iconFileOnlyForExistingFilesOfFolderGroups();
};

void TestVersionNaming::fileNameParts_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");

    QTest::newRow("plain") << "Setup.zip" << "Setup" << ".zip";
    // The extension begins at the last dot and includes it, so only ".gz" is split off.
    QTest::newRow("several dots") << "a.tar.gz" << "a.tar" << ".gz";
    QTest::newRow("no extension") << "README" << "README" << "";
    // A dot at the start is treated like any other: the name is empty and the whole text is the
    // extension.
    QTest::newRow("only extension") << ".zip" << "" << ".zip";
    // The extension consists of the dot alone, which is different from having none.
    QTest::newRow("trailing dot") << "name." << "name" << ".";
    QTest::newRow("spaces") << "My App 2.exe" << "My App 2" << ".exe";
    QTest::newRow("non-ASCII") << QStringLiteral("Установка ü.zip") << QStringLiteral("Установка ü")
                               << ".zip";
    QTest::newRow("empty") << "" << "" << "";
}

void TestVersionNaming::fileNameParts()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    // No prefix, suffix or flag is set, because splitting name and extension must not depend on
    // the version settings.
    auto group = MakeZipGroup({}, {}, {}, 0, 0, 0);
    const TKApplicationPtr app = AddFile(group, fileName);
    QCOMPARE(app->GetFileName(eafFileName), fileName);
    QCOMPARE(app->FileName(), fileName);
    QCOMPARE(app->GetFileName(eafName), name);
    QCOMPARE(app->Name(), name);
    QCOMPARE(app->GetFileName(eafExtension), extension);
    QCOMPARE(app->Extension(), extension);
    QCOMPARE(app->GetActualName(), name);
    group->ReleaseContents();
}

void TestVersionNaming::versionNaming_data()
{
    // The rows must supply their values in exactly this order and with these types. A plain string
    // literal is accepted for a QString column, but a number or list in the wrong place is
    // reported only at run time.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("noOfBuilds");
    QTest::addColumn<int>("mainBranch");
    QTest::addColumn<int>("currentBranch");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("major");
    QTest::addColumn<QString>("minor");
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("branchPath");
    QTest::addColumn<QString>("targetFolder");

    // The group of the worked examples: prefix Setup_, suffix _x86, all three
    // branching levels, main branch 17, current 18, create folder and branch
    // folders on, destination /builds/.
    const auto worked = [](const char *aTag, const QString &aFile, const QStringList &aParts,
                           const QString &aMajor, const QString &aMinor, const QString &aRelease,
                           int aBuild, const QString &aPath, const QString &aTarget) {
        // The fixed values are the flags, 0 for the builds, 17 for the main and 18 for the current
        // branch. With all levels on, the branch path has three delimiters even where a name is
        // empty.
        QTest::newRow(aTag) << aFile << cWorkedPrefix << cWorkedSuffix << "MmRFB" << 0 << 17 << 18
                            << aParts << aMajor << aMinor << aRelease << aBuild << aPath
                            << aTarget;
    };

    // Extension, prefix and suffix are removed first, leaving "5.2.17.1234". 17 equals the main
    // branch, and 1234 is the build. The last folder is the file name without its extension,
    // prefix and suffix included.
    worked("worked: four parts, main release", "Setup_5.2.17.1234_x86.zip",
           {"5", "2", "17", "1234"}, "Version 5", "Version 5.2", "Main Release", 1234,
           "Version 5.x/Version 5.2/Main Release/",
           "/builds/Version 5.x/Version 5.2/Main Release/Setup_5.2.17.1234_x86");
    // A missing suffix is no obstacle, the rest is parsed all the same. The folder at the end
    // keeps the spelling of the file, "setup_" in lower case.
    worked("worked: prefix in other case, no suffix", "setup_5.3.18.77.zip",
           {"5", "3", "18", "77"}, "Version 5", "Version 5.3", "Current Release", 77,
           "Version 5.x/Version 5.3/Current Release/",
           "/builds/Version 5.x/Version 5.3/Current Release/setup_5.3.18.77");
    // Unlike the prefix, the suffix must match in case. "_X86" stays on the last part, and "2_X86"
    // is not a number, so the build is -1.
    worked("worked: suffix in other case stays", "Setup_6.0.2_X86.zip", {"6", "0", "2_X86"},
           "Version 6", "Version 6.0", "Release 2_X86", -1,
           "Version 6.x/Version 6.0/Release 2_X86/",
           "/builds/Version 6.x/Version 6.0/Release 2_X86/Setup_6.0.2_X86");
    // A name without the prefix is still split, here into one part. The minor and release names
    // are empty, but their delimiters remain, hence the three in a row.
    worked("worked: no prefix, one part", "Readme.txt", {"Readme"}, "Version Readme", "", "", -1,
           "Version Readme.x///", "/builds/Version Readme.x///Readme");
    // An empty name gives no parts and the build number 0, while a part that is not a number gives
    // -1. The major folder shrinks to ".x".
    worked("only an extension", ".zip", {}, "", "", "", 0, ".x///", "/builds/.x///");
    // A single part serves twice, as the major version and as the build number.
    worked("one numeric part", "Setup_42_x86.zip", {"42"}, "Version 42", "", "", 42,
           "Version 42.x///", "/builds/Version 42.x///Setup_42_x86");
    worked("two parts: build is the second", "Setup_5.7_x86.zip", {"5", "7"}, "Version 5",
           "Version 5.7", "", 7, "Version 5.x/Version 5.7//", "/builds/Version 5.x/Version 5.7//Setup_5.7_x86");
    worked("three parts: build is the third", "Setup_5.7.9_x86.zip", {"5", "7", "9"}, "Version 5",
           "Version 5.7", "Release 9", 9, "Version 5.x/Version 5.7/Release 9/",
           "/builds/Version 5.x/Version 5.7/Release 9/Setup_5.7.9_x86");
    // The build is the last part but never beyond the fourth, so 4 is taken and 5 appears in the
    // list of parts only.
    worked("five parts: build is the fourth", "Setup_1.2.3.4.5_x86.zip", {"1", "2", "3", "4", "5"},
           "Version 1", "Version 1.2", "Release 3", 4, "Version 1.x/Version 1.2/Release 3/",
           "/builds/Version 1.x/Version 1.2/Release 3/Setup_1.2.3.4.5_x86");
    // The release part is compared as text, and "017" differs from "17". The build is converted to
    // a number, so "0099" becomes 99.
    worked("release compared as text: 017 is not 17", "Setup_5.2.017.0099_x86.zip",
           {"5", "2", "017", "0099"}, "Version 5", "Version 5.2", "Release 017", 99,
           "Version 5.x/Version 5.2/Release 017/",
           "/builds/Version 5.x/Version 5.2/Release 017/Setup_5.2.017.0099_x86");
    // 2147483647 is the largest 32-bit signed value; the next row adds one, which no longer
    // converts and gives -1. The part itself is kept as text in both.
    worked("largest build number", "Setup_1.2.3.2147483647_x86.zip",
           {"1", "2", "3", "2147483647"}, "Version 1", "Version 1.2", "Release 3", 2147483647,
           "Version 1.x/Version 1.2/Release 3/",
           "/builds/Version 1.x/Version 1.2/Release 3/Setup_1.2.3.2147483647_x86");
    worked("build number one past the largest", "Setup_1.2.3.2147483648_x86.zip",
           {"1", "2", "3", "2147483648"}, "Version 1", "Version 1.2", "Release 3", -1,
           "Version 1.x/Version 1.2/Release 3/",
           "/builds/Version 1.x/Version 1.2/Release 3/Setup_1.2.3.2147483648_x86");
    // The same part serves as release and build. As a release it is text and stays whole, as a
    // build it is too large and gives -1.
    worked("build number far too large", "Setup_9.9.99999999999999999999_x86.zip",
           {"9", "9", "99999999999999999999"}, "Version 9", "Version 9.9",
           "Release 99999999999999999999", -1,
           "Version 9.x/Version 9.9/Release 99999999999999999999/",
           "/builds/Version 9.x/Version 9.9/Release 99999999999999999999/Setup_9.9.99999999999999999999_x86");
    // The list of parts keeps the blanks, while names, branch comparison and build number ignore
    // them: " 17 " counts as 17 and " 99" as 99.
    worked("blanks around parts are trimmed for names", "Setup_ 5 . 2 . 17 . 99_x86.zip",
           {" 5 ", " 2 ", " 17 ", " 99"}, "Version 5", "Version 5.2", "Main Release", 99,
           "Version 5.x/Version 5.2/Main Release/",
           "/builds/Version 5.x/Version 5.2/Main Release/Setup_ 5 . 2 . 17 . 99_x86");
    // Dropping the empty piece would move 17 from third to second place and make it the minor
    // version. It stays, so the minor name ends in a dot.
    worked("empty pieces are kept", "Setup_5..17_x86.zip", {"5", "", "17"}, "Version 5",
           "Version 5.", "Main Release", 17, "Version 5.x/Version 5./Main Release/",
           "/builds/Version 5.x/Version 5./Main Release/Setup_5..17_x86");
    // The last dot splits off ".1234_x86" as the extension. What remains is "Setup_5.2.17", so the
    // build is the third part, 17, and the folder name is cut as well.
    worked("no extension: the last dot starts one", "Setup_5.2.17.1234_x86",
           {"5", "2", "17"}, "Version 5", "Version 5.2", "Main Release", 17,
           "Version 5.x/Version 5.2/Main Release/",
           "/builds/Version 5.x/Version 5.2/Main Release/Setup_5.2.17");
    // The prefix occurs inside the name but not at its start, so it is left alone and ends up in
    // the first part.
    worked("prefix only at the start", "MySetup_5.2_x86.zip", {"MySetup_5", "2"},
           "Version MySetup_5", "Version MySetup_5.2", "", 2,
           "Version MySetup_5.x/Version MySetup_5.2//",
           "/builds/Version MySetup_5.x/Version MySetup_5.2//MySetup_5.2_x86");
    worked("prefix removed once", "Setup_Setup_1.2_x86.zip", {"Setup_1", "2"}, "Version Setup_1",
           "Version Setup_1.2", "", 2, "Version Setup_1.x/Version Setup_1.2//",
           "/builds/Version Setup_1.x/Version Setup_1.2//Setup_Setup_1.2_x86");
    // The name has 9 characters, the prefix 6 and the suffix 4; both match and share the
    // underscore. The expected result is the same as for an empty name, so the length left over
    // must not go below zero.
    worked("prefix and suffix overlap", "Setup_x86.zip", {}, "", "", "", 0, ".x///",
           "/builds/.x///Setup_x86");
    // The prefix is still found in other case because its letters are ASCII. The letters after it
    // pass through unchanged.
    worked("non-ASCII letters never match in other case", QStringLiteral("setup_Ünï.2.17.5_x86.zip"),
           {QStringLiteral("Ünï"), "2", "17", "5"}, QStringLiteral("Version Ünï"),
           QStringLiteral("Version Ünï.2"), "Main Release", 5,
           QStringLiteral("Version Ünï.x/Version Ünï.2/Main Release/"),
           QStringLiteral("/builds/Version Ünï.x/Version Ünï.2/Main Release/setup_Ünï.2.17.5_x86"));

    // Case is ignored for ASCII letters only: "ü" does not match "Ü", so the prefix stays in the
    // first part. Without the flags F and B the branch path is empty and the target is the bare
    // destination.
    QTest::newRow("non-ASCII prefix: case of Ü matters")
        << QStringLiteral("üBER_1.2.zip") << QStringLiteral("ÜBER_") << "" << "MmR" << 0 << 0 << 0
        << QStringList{QStringLiteral("üBER_1"), "2"} << QStringLiteral("Version üBER_1")
        << QStringLiteral("Version üBER_1.2") << "" << 2 << "" << "/builds/";
    QTest::newRow("spaces in prefix and suffix")
        << "My App 5.2.17.33 x86.zip" << "my app " << " x86" << "MmRFB" << 0 << 17 << 18
        << QStringList{"5", "2", "17", "33"} << "Version 5" << "Version 5.2" << "Main Release" << 33
        << "Version 5.x/Version 5.2/Main Release/"
        << "/builds/Version 5.x/Version 5.2/Main Release/My App 5.2.17.33 x86";
    // Zero is an ordinary branch number and does not mean that none is set. The next row shows
    // that "00" differs from it, since the comparison is by text.
    QTest::newRow("main 0 and current 0: part 0")
        << "App_1.0.0.5.zip" << "App_" << "" << "MmR" << 0 << 0 << 0
        << QStringList{"1", "0", "0", "5"} << "Version 1" << "Version 1.0" << "Main Release" << 5
        << "" << "/builds/";
    QTest::newRow("main 0 and current 0: part 00")
        << "App_1.0.00.5.zip" << "App_" << "" << "MmR" << 0 << 0 << 0
        << QStringList{"1", "0", "00", "5"} << "Version 1" << "Version 1.0" << "Release 00" << 5
        << "" << "/builds/";
    // Both settings fit the part "7", and the main branch is checked first.
    QTest::newRow("main and current equal: main wins")
        << "App_1.0.7.5.zip" << "App_" << "" << "R" << 0 << 7 << 7
        << QStringList{"1", "0", "7", "5"} << "" << "" << "Main Release" << 5 << "" << "/builds/";
    // The setting is turned into text, "-1", and compared with the part, so the sign needs no
    // special case.
    QTest::newRow("negative main branch compared as text")
        << "App_1.0.-1.5.zip" << "App_" << "" << "R" << 0 << -1 << 2147483647
        << QStringList{"1", "0", "-1", "5"} << "" << "" << "Main Release" << 5 << "" << "/builds/";
    QTest::newRow("largest current branch compared as text")
        << "App_1.0.2147483647.5.zip" << "App_" << "" << "R" << 0 << -1 << 2147483647
        << QStringList{"1", "0", "2147483647", "5"} << "" << "" << "Current Release" << 5 << ""
        << "/builds/";
    // A level that is off adds neither a name nor a delimiter to the path, unlike a level that is
    // on with an empty name. The release name is empty too, although 7 is the main branch.
    QTest::newRow("branch folders only for the levels switched on")
        << "App_1.0.7.5.zip" << "App_" << "" << "mFB" << 0 << 7 << 8
        << QStringList{"1", "0", "7", "5"} << "" << "Version 1.0" << "" << 5 << "Version 1.0/"
        << "/builds/Version 1.0/App_1.0.7.5";
    // No level is on and no builds are gathered, so the name is not split at all. The target
    // folder still receives the file name because create folder is on.
    QTest::newRow("branching off: no parts, build -1")
        << "Setup_5.2.17.1234_x86.zip" << cWorkedPrefix << cWorkedSuffix << "FB" << 0 << 17 << 18
        << QStringList{} << "" << "" << "" << -1 << "" << "/builds/Setup_5.2.17.1234_x86";
    QTest::newRow("branching off, only extension")
        << ".zip" << "" << "" << "F" << 0 << 0 << 0 << QStringList{} << "" << "" << "" << -1 << ""
        << "/builds/";
    // Gathering builds needs the build number, so a count of 3 is enough to have the name split.
    // The three names stay empty because their levels are off.
    QTest::newRow("build grouping alone enables parts")
        << "Setup_5.2.17.1234_x86.zip" << cWorkedPrefix << cWorkedSuffix << "FB" << 3 << 17 << 18
        << QStringList{"5", "2", "17", "1234"} << "" << "" << "" << 1234 << ""
        << "/builds/Setup_5.2.17.1234_x86";
    // A sign is accepted in the conversion, so a negative build number can be a real value and
    // does not by itself mean that the part was unreadable.
    QTest::newRow("signed build number")
        << "b_1.2.3.-12.zip" << "b_" << "" << "" << 1 << 0 << 0
        << QStringList{"1", "2", "3", "-12"} << "" << "" << "" << -12 << "" << "/builds/";
    // The branch path is still derived in full, but without create folder it does not enter the
    // target folder.
    QTest::newRow("create folder off: destination only")
        << "Setup_5.2.17.1234_x86.zip" << cWorkedPrefix << cWorkedSuffix << "MmRB" << 0 << 17 << 18
        << QStringList{"5", "2", "17", "1234"} << "Version 5" << "Version 5.2" << "Main Release"
        << 1234 << "Version 5.x/Version 5.2/Main Release/" << "/builds/";
}

void TestVersionNaming::versionNaming()
{
    QFETCH(QString, fileName);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, flags);
    QFETCH(int, noOfBuilds);
    QFETCH(int, mainBranch);
    QFETCH(int, currentBranch);

    auto group = MakeZipGroup(prefix, suffix, flags, noOfBuilds, mainBranch, currentBranch);
    const TKApplicationPtr app = AddFile(group, fileName);

    // QTEST reads the seven expected columns itself; only the values needed to build the group and
    // the file are fetched above.
    QTEST(app->VersionName(), "parts");
    QTEST(app->MajorVersionName(), "major");
    QTEST(app->MinorVersionName(), "minor");
    QTEST(app->ReleaseVersionName(), "release");
    QTEST(app->BuildNumber(), "build");
    QTEST(app->TargetBranchPath(), "branchPath");
    QTEST(app->TargetFolder(), "targetFolder");
    // Derived anew on each call: asking twice gives the same.
    QTEST(app->VersionName(), "parts");
    group->ReleaseContents();
}

void TestVersionNaming::targetFolderBase_data()
{
    QTest::addColumn<int>("groupType");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("createFolder");
    QTest::addColumn<QString>("targetFolder");

    // A folder group stays where its files are: the destination is ignored, and the source folder
    // gets the delimiter it lacks.
    QTest::newRow("folder group uses the source folder")
        << cGroupType_Folder << "/data/docs" << "/builds/" << false << "/data/docs/";
    // The source already ends in a delimiter and must not get a second one. The folder added is
    // the file name without ".pdf".
    QTest::newRow("folder group with create folder")
        << cGroupType_Folder << "/data/docs/" << "/builds/" << true << "/data/docs/Report 1";
    QTest::newRow("zip group uses the destination")
        << cGroupType_ZipFiles << "/data/docs/" << "/builds" << false << "/builds/";
    // The delimiter is added even to an empty destination, so the result is "/" and not an empty
    // string.
    QTest::newRow("empty destination becomes a lone delimiter")
        << cGroupType_ZipFiles << "/data/docs/" << "" << false << "/";
    QTest::newRow("empty destination with create folder")
        << cGroupType_ZipFiles << "/data/docs/" << "" << true << "/Report 1";
}

void TestVersionNaming::targetFolderBase()
{
    QFETCH(int, groupType);
    QFETCH(QString, source);
    QFETCH(QString, dest);
    QFETCH(bool, createFolder);

    auto group = std::make_shared<TKApplicationGroup>();
    group->SetGroupType(groupType);
    group->SetSourceFolder(source);
    group->SetDestFolder(dest);
    group->SetCreateFolder(createFolder);
    group->SetCreateBranchFolder(true); // no branching level: adds nothing
    const TKApplicationPtr app = AddFile(group, QStringLiteral("Report 1.pdf"));
    QTEST(app->TargetFolder(), "targetFolder");
    group->ReleaseContents();
}

void TestVersionNaming::nilOwnerIsRefused()
{
    try {
        // The braces matter: with round brackets the line would declare a function, and nothing
        // would be constructed.
        TKApplication app{TKApplicationGroupPtr()};
        QFAIL("an application without a group was created");
    } catch (const std::logic_error &e) {
        // The message is compared too, which is why the exception is caught by hand and not with
        // QVERIFY_THROWS_EXCEPTION.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Owner cannot be nil"));
    }
}

void TestVersionNaming::groupValuesPassThrough()
{
    auto group = MakeZipGroup({}, {}, {}, 0, 0, 0);
    group->SetFixedParameter(QStringLiteral("-silent"));
    group->SetISFixedParameter(true);
    // The grayed state is neither on nor off, so it would be lost if the value passed through a
    // bool on its way to the file.
    group->SetRunAsAdmin(cbGrayed);
    const TKApplicationPtr app = AddFile(group, QStringLiteral("a.zip"));
    QCOMPARE(app->Owner(), group.get());
    QCOMPARE(app->GetFixedParameter(), QStringLiteral("-silent"));
    QVERIFY(app->GetISFixedParameter());
    QCOMPARE(app->GetRunAsAdmin(), cbGrayed);

    // The file has no state of its own: changing it changes nothing.
    app->SetRunAsAdmin(cbChecked);
    QCOMPARE(app->GetRunAsAdmin(), cbGrayed);
    QCOMPARE(group->RunAsAdmin(), cbGrayed);

    // The file was added before these changes and must show them, so it has to read from the group
    // on each call and not copy the values when it is created.
    group->SetISFixedParameter(false);
    group->SetRunAsAdmin(cbChecked);
    group->SetFixedParameter(QString());
    QVERIFY(!app->GetISFixedParameter());
    QCOMPARE(app->GetRunAsAdmin(), cbChecked);
    QCOMPARE(app->GetFixedParameter(), QString());
    group->ReleaseContents();
}

void TestVersionNaming::lastUsedParamName()
{
    auto group = MakeZipGroup({}, {}, {}, 0, 0, 0);
    group->SetLastUsedParamName(QStringLiteral("GROUPPARAM"));
    const TKApplicationPtr first = AddFile(group, QStringLiteral("a.zip"));
    const TKApplicationPtr second = AddFile(group, QStringLiteral("b.zip"));
    QCOMPARE(first->GetLastUsedParamName(), QStringLiteral("GROUPPARAM"));

    // Setting the name on a file writes it to the group as well. The second file has none of its
    // own and therefore reads "MINE" from there.
    first->SetLastUsedParamName(QStringLiteral("MINE"));
    QCOMPARE(first->GetLastUsedParamName(), QStringLiteral("MINE"));
    QCOMPARE(group->LastUsedParamName(), QStringLiteral("MINE"));
    QCOMPARE(second->GetLastUsedParamName(), QStringLiteral("MINE"));

    // The way back is different: a change of the group does not replace the name a file already
    // has, so the first file keeps "MINE".
    group->SetLastUsedParamName(QStringLiteral("LATER"));
    QCOMPARE(first->GetLastUsedParamName(), QStringLiteral("MINE"));
    QCOMPARE(second->GetLastUsedParamName(), QStringLiteral("LATER"));

    // Only blanks counts as none of its own.
    first->SetLastUsedParamName(QStringLiteral("  \t "));
    // The blanks reach the group unchanged. They are disregarded only when the file is read, which
    // then falls back to the group's name.
    QCOMPARE(group->LastUsedParamName(), QStringLiteral("  \t "));
    group->SetLastUsedParamName(QStringLiteral("FROMGROUP"));
    QCOMPARE(first->GetLastUsedParamName(), QStringLiteral("FROMGROUP"));
    group->ReleaseContents();
}

void TestVersionNaming::insertItemPlacesAndRefusesBadIndex()
{
    auto group = MakeZipGroup({}, {}, {}, 0, 0, 0);
    AddFile(group, QStringLiteral("b.zip"));
    // Inserting at 0 moves "b.zip" to 1, and inserting at 1 then puts "mid.zip" between the two.
    group->InsertItem(0)->SetFileName(QStringLiteral("a.zip"));
    group->InsertItem(1)->SetFileName(QStringLiteral("mid.zip"));
    QCOMPARE(group->Count(), 3);
    QCOMPARE(group->Applications().at(0)->FileName(), QStringLiteral("a.zip"));
    QCOMPARE(group->Applications().at(1)->FileName(), QStringLiteral("mid.zip"));
    QCOMPARE(group->Applications().at(2)->FileName(), QStringLiteral("b.zip"));
    for (const TKApplicationPtr &app : group->Applications())
        QCOMPARE(app->Owner(), group.get());
    // With three items the indexes 0 to 3 are accepted, 3 meaning append. 4 and -1 must throw and
    // leave the list as it is, as the count afterwards confirms.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, group->InsertItem(4));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, group->InsertItem(-1));
    QCOMPARE(group->Count(), 3);
    group->ReleaseContents();
}

void TestVersionNaming::iconFileOnlyForExistingFilesOfFolderGroups()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    for (const char *name : {"Manual.pdf", "Makefile"}) {
        QFile f(root + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    auto folder = std::make_shared<TKApplicationGroup>();
    folder->SetGroupType(cGroupType_Folder);
    folder->SetSourceFolder(root);
    folder->SetCreateFolder(false);
    // The order of these calls matters: "Manual.pdf" becomes item 0, which is looked up by index
    // further down.
    QCOMPARE(AddFile(folder, QStringLiteral("Manual.pdf"))->GetIconFile(), root + "Manual.pdf");
    // The file exists but has no extension, and the expected answer is an empty string, just as
    // for the missing file in the next line.
    QCOMPARE(AddFile(folder, QStringLiteral("Makefile"))->GetIconFile(), QString());
    QCOMPARE(AddFile(folder, QStringLiteral("Gone.pdf"))->GetIconFile(), QString());

    // With create folder on the path names the file inside its own folder,
    // which does not exist.
    folder->SetCreateFolder(true);
    QCOMPARE(folder->Applications().at(0)->GetIconFile(), QString());

    auto zip = std::make_shared<TKApplicationGroup>();
    zip->SetGroupType(cGroupType_ZipFiles);
    zip->SetSourceFolder(root);
    // Destination and source are the same folder here, so the file does exist at the target. That
    // leaves the group type as the reason for the empty result.
    zip->SetDestFolder(root);
    zip->SetCreateFolder(false);
    QCOMPARE(AddFile(zip, QStringLiteral("Manual.pdf"))->GetIconFile(), QString());
    // Both groups were made without a collection, so each has to let go of its files itself.
    folder->ReleaseContents();
    zip->ReleaseContents();
}

QTEST_GUILESS_MAIN(TestVersionNaming)
#include "tst_VersionNaming.moc"
