// Wildcard masks and the folder listing beneath discovery.

#include "catalogue/Kovra.Launcher.DirectoryScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The slots ending in _data fill a table, and the slot of the same name without _data runs once
// for each row of it. The slots that need files build them in a QTemporaryDir of their own, so
// none depends on what another one left behind or on the order in which they run.
class TestFileMask : public QObject {
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void listingOrderAndKinds();
    void numbersInNamesCompareAsNumbers_data();
    void numbersInNamesCompareAsNumbers();
    void listingOfBuildsInVersionOrder();
    void listingLeavesOutWhatCannotBeUsed();
    void listingOfWhatIsNoReadableFolder();
    void maskWithFolderPart();
};

void TestFileMask::matches_data()
{
    // matches() finds these columns by name and type at run time. A column renamed or retyped here
    // without the same change there still compiles and then fails when the test runs.
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");

    QTest::newRow("star: anything") << "*" << "a.b.c" << true;
    // "*.*" also accepts a name without a dot, so the dot in this mask must not be required
    // literally.
    QTest::newRow("star dot star: no dot needed") << "*.*" << "README" << true;
    QTest::newRow("star dot star: several dots") << "*.*" << "a.b.c" << true;
    QTest::newRow("extension ignores case") << "*.pdf" << "MANUAL.PDF" << true;
    QTest::newRow("extension must end the name") << "*.pdf" << "a.pdf.txt" << false;
    QTest::newRow("extension after inner dots") << "*.pdf" << "x.y.pdf" << true;
    QTest::newRow("extension longer than mask") << "*.doc" << "a.docx" << false;
    // A mask ending in a dot asks for a name without an extension: "readme" passes although it has
    // no dot, "a.b" does not.
    QTest::newRow("star dot: names without extension") << "*." << "readme" << true;
    QTest::newRow("star dot: not with an extension") << "*." << "a.b" << false;
    QTest::newRow("question mark: one character") << "a?.txt" << "ab.txt" << true;
    // A question mark may stand for nothing when a dot or the end of the name follows. "a?.txt"
    // therefore takes "ab.txt" and "a.txt", but "abc.txt" has one character too many.
    QTest::newRow("question mark: none before a dot") << "a?.txt" << "a.txt" << true;
    QTest::newRow("question mark: not two") << "a?.txt" << "abc.txt" << false;
    QTest::newRow("question marks: fewer at the end") << "???" << "ab" << true;
    QTest::newRow("question marks: not more") << "???" << "abcd" << false;
    // Here the question mark may match nothing before the dot, but the "b" of the mask then meets
    // the dot and fails.
    QTest::newRow("question mark never eats a dot") << "a?b" << "a.b" << false;
    // The ".*" at the end may match nothing at all, so "abc" passes. "abcd" fails because the
    // character after "abc" is neither a dot nor the end.
    QTest::newRow("name dot star: bare name") << "abc.*" << "abc" << true;
    QTest::newRow("name dot star: with extension") << "abc.*" << "ABC.def" << true;
    QTest::newRow("name dot star: longer name") << "abc.*" << "abcd" << false;
    QTest::newRow("leading blank is part of the mask") << " *.doc" << "x.doc" << false;
    QTest::newRow("leading blank matches leading blank") << " *.doc" << " x.doc" << true;
    QTest::newRow("exact name ignores case") << "setup.exe" << "SETUP.EXE" << true;
    QTest::newRow("non-ASCII letters ignore case") << QStringLiteral("É*.zip") << QStringLiteral("éclair.zip") << true;
    // This row and the next belong together: a shell-style set would refuse "[ab]x" and accept
    // "ax", the reverse of what is expected here.
    QTest::newRow("brackets are plain characters") << "[ab]*" << "[ab]x" << true;
    QTest::newRow("brackets are no set") << "[ab]*" << "ax" << false;
    QTest::newRow("star in the middle") << "Setup_*_x86.zip" << "setup_5.2.17.1_X86.zip" << true;
    QTest::newRow("star in the middle, wrong end") << "Setup_*_x86.zip" << "Setup_5.2_x64.zip" << false;
    QTest::newRow("empty mask matches nothing") << "" << "a" << false;
}

void TestFileMask::matches()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    // QTEST compares with the "expected" column of the current row itself, which is why that
    // column is not fetched above.
    QTEST(TKFileMask(mask).Matches(name), "expected");
}

namespace {

// Creates an empty file, or empties one that exists, and closes it when f goes out of scope. The
// result is false when the file cannot be opened, so callers wrap the call in QVERIFY.
bool MakeFile(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly);
}

// Keeps the order of the entries, so the result can be used to check sorting as well as content.
// Each call picks one kind, either folders or files.
QStringList Names(const QVector<TKFolderEntry> &aEntries, bool aFolders)
{
    QStringList names;
    for (const TKFolderEntry &e : aEntries)
        if (e.IsFolder == aFolders)
            names << e.Name;
    return names;
}

} // namespace

void TestFileMask::listingOrderAndKinds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The trailing delimiter lets names be appended directly, and the same string serves as the
    // folder argument of KFindEntries.
    const QString root = dir.path() + QLatin1Char('/');
    // Upper-case ordering puts "_" after the letters and "." before "_";
    // ordering by lower case would not.
    for (const char *n : {"b.zip", "A.zip", "C.zip", "a_.zip", "_x.zip"})
        QVERIFY(MakeFile(root + QLatin1String(n)));
    // "Ä" is U+00C4 and "_" is U+005F, so by code point this name belongs after "_x.zip", at the
    // very end.
    QVERIFY(MakeFile(root + QStringLiteral("Äpfel.zip")));
    QVERIFY(QDir(root).mkdir(QStringLiteral("Bin")));
    // A folder named like an archive: its kind must come from the file system, and the files-only
    // search below has to drop it although its name fits the mask.
    QVERIFY(QDir(root).mkdir(QStringLiteral("zzz.zip")));

    const QVector<TKFolderEntry> all = KFindEntries(root, QStringLiteral("*"), TKSearchKind::FilesAndFolders);
    QStringList order;
    for (const TKFolderEntry &e : all)
        order << e.Name;
    // Folders are sorted in among the files, not ahead of them. "A.zip" precedes "a_.zip" because
    // "." (46) is below "_" (95), and "zzz.zip" precedes "_x.zip" because "Z" (90) is below 95.
    QCOMPARE(order, (QStringList{"A.zip", "a_.zip", "b.zip", "Bin", "C.zip", "zzz.zip", "_x.zip",
                                 QStringLiteral("Äpfel.zip")}));
    QCOMPARE(Names(all, true), (QStringList{"Bin", "zzz.zip"}));

    const QVector<TKFolderEntry> files = KFindEntries(root, QStringLiteral("*.ZIP"), TKSearchKind::FilesOnly);
    QCOMPARE(Names(files, false), (QStringList{"A.zip", "a_.zip", "b.zip", "C.zip", "_x.zip",
                                               QStringLiteral("Äpfel.zip")}));
    QVERIFY(Names(files, true).isEmpty());
}

void TestFileMask::numbersInNamesCompareAsNumbers_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("expected"); // -1: left first, 0: same, 1: right first
    // As plain text "9" would sort after "1", so the digits have to be read as whole numbers: 9 is
    // less than 10.
    QTest::newRow("build 9 before 10") << "Setup_5.2.17.9_x86.zip" << "Setup_5.2.17.10_x86.zip" << -1;
    QTest::newRow("build 1234 after 99") << "Setup_5.2.17.1234_x86.zip" << "Setup_5.2.17.99_x86.zip" << 1;
    QTest::newRow("version 1.9 before 1.10") << "Setup_1.9.17.5.zip" << "Setup_1.10.17.2.zip" << -1;
    QTest::newRow("major 9 before 10") << "Setup_10.0.zip" << "Setup_9.0.zip" << 1;
    QTest::newRow("case ignored around numbers") << "setup_10.zip" << "SETUP_9.zip" << 1;
    // Both runs of digits have the value 7, yet the result must not be 0. That result is expected
    // for names that differ in letter case alone.
    QTest::newRow("leading zeros: same value") << "b007.zip" << "b7.zip" << -1;
    // The value decides before the leading zero does: 10 is greater than 9, although "0" sorts
    // before "9" as text.
    QTest::newRow("leading zeros: value first") << "b010.zip" << "b9.zip" << 1;
    // These 21 digits do not fit a 64-bit integer and differ only in the last one, so a comparison
    // by conversion would overflow.
    QTest::newRow("longer than any integer") << "b123456789012345678901.zip" << "b123456789012345678902.zip" << -1;
    // Without the extension "Tool-2.1" is the beginning of "Tool-2.1.1" and comes first. Compared
    // with it, "1" (49) would meet "Z" (90) and turn the order round.
    QTest::newRow("extension counts last") << "Tool-2.1.zip" << "Tool-2.1.1.zip" << -1;
    QTest::newRow("two extensions") << "src-1.2.tar.gz" << "src-1.2.1.tar.gz" << -1;
    // If ".10" and ".9" were set aside as extensions, the numbers that matter would be lost; they
    // count as part of the name, and 10 is greater than 9.
    QTest::newRow("digits are no extension") << "Tool-2.10" << "Tool-2.9" << 1;
    QTest::newRow("text without numbers as before") << "A.zip" << "a_.zip" << -1;
    QTest::newRow("equal ignoring case") << "ABC.zip" << "abc.zip" << 0;
    // After the common "Setup_5.2.17" a dot meets an underscore, and 46 is below 95. A name with a
    // build number thus precedes the one without.
    QTest::newRow("dot before underscore") << "Setup_5.2.17.9_x86.zip" << "Setup_5.2.17_x86.zip" << -1;
}

void TestFileMask::numbersInNamesCompareAsNumbers()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, expected);
    const int forward = KCompareFileNames(left, right);
    // Only the sign of the comparison is part of the expectation, so it is reduced to -1, 0 or 1
    // first.
    QCOMPARE((forward > 0) - (forward < 0), expected);
    // Swapping the arguments must swap the sign. Sorting relies on that, since a comparison that
    // contradicts itself gives no defined order.
    const int backward = KCompareFileNames(right, left);
    QCOMPARE((backward > 0) - (backward < 0), -expected);
}

// Build folders as they are found in practice. The expected order is that
// of "sort -V" (GNU coreutils) on the same names.
void TestFileMask::listingOfBuildsInVersionOrder()
{
    // The list is both the set of files to create and the expected result, so a missing or
    // additional name fails as well as a misplaced one. "Setup_5.2.17_x86.zip" stands after the
    // builds of 5.2.17 because the dot sorts before the underscore.
    const QStringList versionOrder{
        "Readme.txt",
        "Setup_1.9.17.5_x86.zip",
        "Setup_1.10.17.2_x86.zip",
        "Setup_5.2.17.9_x86.zip",
        "Setup_5.2.17.10_x86.zip",
        "Setup_5.2.17.99_x86.zip",
        "Setup_5.2.17.100_x86.zip",
        "Setup_5.2.17.1234_x86.zip",
        "Setup_5.2.17_x86.zip",
        "Setup_5.2.18.7_x86.zip",
        "Setup_5.2_x86.zip",
        "Setup_5.9.17.12_x86.zip",
        "Setup_5.10.17.3_x86.zip",
        "Setup_9.0.17.40_x86.zip",
        "Setup_10.0.17.1_x86.zip",
        "Tool-2.1.zip",
        "Tool-2.1.1.zip",
        "Tool-2.9.zip",
        "Tool-2.10.zip",
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    // Created in an order of their own, so the folder's order proves nothing.
    for (int i = versionOrder.size() - 1; i >= 0; i -= 2)
        QVERIFY(MakeFile(root + versionOrder.at(i)));
    // With 19 names the first loop takes indexes 18, 16 down to 0 and this one 17, 15 down to 1,
    // so each file is created exactly once.
    for (int i = versionOrder.size() - 2; i >= 0; i -= 2)
        QVERIFY(MakeFile(root + versionOrder.at(i)));
    QCOMPARE(Names(KFindEntries(root, QStringLiteral("*"), TKSearchKind::FilesOnly), false), versionOrder);
}

void TestFileMask::listingLeavesOutWhatCannotBeUsed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(MakeFile(root + QStringLiteral("visible.zip")));
    // The mask "*" matches names with a leading dot too, so it is the listing that has to leave
    // out this file and the folder ".git".
    QVERIFY(MakeFile(root + QStringLiteral(".hidden.zip")));
    QVERIFY(QDir(root).mkdir(QStringLiteral(".git")));
    QVERIFY(QDir(root).mkdir(QStringLiteral("real")));
    // Links count as what they point to: "linked.zip" is expected among the files and "linkdir"
    // among the folders, while a link to nothing appears in neither.
    QVERIFY(QFile::link(root + QStringLiteral("visible.zip"), root + QStringLiteral("linked.zip")));
    QVERIFY(QFile::link(root + QStringLiteral("real"), root + QStringLiteral("linkdir")));
    QVERIFY(QFile::link(root + QStringLiteral("nowhere"), root + QStringLiteral("dangling.zip")));
    // A named pipe is neither a regular file nor a folder and must not be listed, whatever its
    // extension says. Reading from it could block until somebody writes.
    QCOMPARE(mkfifo(QFile::encodeName(root + QStringLiteral("pipe.zip")).constData(), 0600), 0);
    // A name that is not valid in the file-name encoding cannot be passed on.
    const QByteArray badName = QFile::encodeName(root) + QByteArray("bad\xff.zip");
    {
        // The byte 0xff never occurs in valid UTF-8. The C function takes the raw bytes, which a
        // path held in a QString could not carry faithfully.
        FILE *f = fopen(badName.constData(), "w");
        QVERIFY(f);
        fclose(f);
    }

    const QVector<TKFolderEntry> all = KFindEntries(root, QStringLiteral("*"), TKSearchKind::FilesAndFolders);
    QCOMPARE(Names(all, false), (QStringList{"linked.zip", "visible.zip"}));
    QCOMPARE(Names(all, true), (QStringList{"linkdir", "real"}));
    // The temporary folder cannot remove a name it cannot decode.
    QCOMPARE(unlink(badName.constData()), 0);
}

void TestFileMask::listingOfWhatIsNoReadableFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(MakeFile(root + QStringLiteral("file.zip")));

    // A missing folder, a file used as a folder, an empty folder name and an empty mask are each
    // expected to give an empty list and no exception, so callers need no check beforehand.
    QVERIFY(KFindEntries(root + QStringLiteral("missing/"), QStringLiteral("*"), TKSearchKind::FilesAndFolders).isEmpty());
    QVERIFY(KFindEntries(root + QStringLiteral("file.zip/"), QStringLiteral("*"), TKSearchKind::FilesAndFolders).isEmpty());
    QVERIFY(KFindEntries(QString(), QStringLiteral("*"), TKSearchKind::FilesAndFolders).isEmpty());
    QVERIFY(KFindEntries(root, QString(), TKSearchKind::FilesAndFolders).isEmpty());

    TKFolderId id;
    QVERIFY(KFolderIdentity(root, id));
    // The path exists here but is a file, so existence alone is not enough for an identity.
    QVERIFY(!KFolderIdentity(root + QStringLiteral("file.zip"), id));
    QVERIFY(!KFolderIdentity(root + QStringLiteral("missing"), id));
}

void TestFileMask::maskWithFolderPart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(QDir(root).mkpath(QStringLiteral("sub")));
    QVERIFY(MakeFile(root + QStringLiteral("sub/inner.pdf")));
    QVERIFY(MakeFile(root + QStringLiteral("outer.pdf")));
    // The folder part of the mask is applied below the given folder: only "sub" is searched, so
    // "outer.pdf" is absent, and the name comes back without "sub/".
    QCOMPARE(Names(KFindEntries(root, QStringLiteral("sub/*.pdf"), TKSearchKind::FilesOnly), false),
             QStringList{"inner.pdf"});
    // Nothing remains after the delimiter, and an empty mask matches nothing, so this does not
    // list the whole of "sub".
    QVERIFY(KFindEntries(root, QStringLiteral("sub/"), TKSearchKind::FilesOnly).isEmpty());
}

// The generated main uses QCoreApplication, so the test needs no display. The moc file has to be
// included because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestFileMask)
#include "tst_FileMask.moc"
