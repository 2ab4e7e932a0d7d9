// The group editor's rules without a window: what each group type does to
// the boxes, the remembered texts, the name box's key filter, the names the
// group file can keep, groups made from dropped paths.

#include "shell/Kovra.Launcher.GroupEditorRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each rule is a free function, so the slots call it directly and share no state. The slots come
// in pairs: the one ending in _data fills a table, Qt Test runs its partner once per row, and the
// partner reads the columns back by name. The rows hold plain numbers and texts, so a changed rule
// shows up as a named failing row. The last slot differs in that it needs real files and folders,
// which it makes in a temporary folder.
class TestGroupEditorRules : public QObject {
    Q_OBJECT
private slots:
    void typeRules_data();
    void typeRules();
    void rememberedTextsKeepTheLastNonBlankText();
    void keyFilter_data();
    void keyFilter();
    void runAsAdminCaptions();
    void names_data();
    void names();
    void groupFromPath_data();
    void groupFromPath();
    void droppedAddresses();
};

void TestGroupEditorRules::typeRules_data()
{
    // Values are streamed into a row in the order of these calls, so a new column goes at the same
    // place in every row.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("createFolder");
    QTest::addColumn<bool>("branching");
    QTest::addColumn<bool>("fileMask");
    QTest::addColumn<bool>("dest");
    QTest::addColumn<bool>("copyTo");
    QTest::addColumn<bool>("exe");
    QTest::newRow("Application") << 0 << false << false << false << false << false << true;
    // For type 1 the mask and copy-to boxes are usable, while folder creation, branching,
    // destination and program are switched off.
    QTest::newRow("Folder") << 1 << false << false << true << false << true << false;
    QTest::newRow("Zip Files") << 2 << true << true << true << true << true << true;
    // A type the file should never hold enables everything rather than hide a setting.
    QTest::newRow("unknown") << 7 << true << true << true << true << true << true;
}

void TestGroupEditorRules::typeRules()
{
    QFETCH(int, type);
    const TKGroupTypeRules r = KGroupTypeRules(type);
    // QTEST compares with the named column of the current row, so the text has to match an
    // addColumn name exactly.
    QTEST(r.CreateFolderEnabled, "createFolder");
    QTEST(r.BranchingEnabled, "branching");
    QTEST(r.FileMask.Enabled, "fileMask");
    QTEST(r.DestFolder.Enabled, "dest");
    QTEST(r.SourceFolderCopyTo.Enabled, "copyTo");
    QTEST(r.Executable.Enabled, "exe");
}

void TestGroupEditorRules::rememberedTextsKeepTheLastNonBlankText()
{
    // Starts from a text that is not blank, so both replacing it and keeping it can be seen in the
    // same variable.
    QString field = QStringLiteral("*.*");
    KRememberText(field, QStringLiteral("*.zip"));
    QCOMPARE(field, QStringLiteral("*.zip"));
    KRememberText(field, QString());
    QCOMPARE(field, QStringLiteral("*.zip"));
    // Three blanks are not an empty string, yet they count as blank and leave *.zip in place.
    KRememberText(field, QStringLiteral("   "));
    QCOMPARE(field, QStringLiteral("*.zip"));
    // Kept as typed, blanks and all: only the test for blankness trims.
    KRememberText(field, QStringLiteral(" a "));
    QCOMPARE(field, QStringLiteral(" a "));
}

void TestGroupEditorRules::keyFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Backspace is in the accepted set; a filter that refused it would also stop the user from
    // deleting.
    QTest::newRow("allowed") << QStringLiteral("Az09 ._\b") << QStringLiteral("Az09 ._\b");
    // Accented letters are refused although they are letters, and so are the tab and the hyphen.
    QTest::newRow("refused") << QStringLiteral("-/\\]*[é€\t:;,\"'")
                             << QString();
    // Refused characters drop out one by one and the rest closes up: the hyphen and the
    // exclamation mark go, the blank and the dot stay.
    QTest::newRow("mixed") << QStringLiteral("my-tool v2.0!") << QStringLiteral("mytool v2.0");
}

void TestGroupEditorRules::keyFilter()
{
    QFETCH(QString, typed);
    QString kept;
    for (const QChar c : typed)
        if (KGroupNameKeyAccepted(c))
            kept += c;
    QTEST(kept, "kept");
}

void TestGroupEditorRules::runAsAdminCaptions()
{
    QCOMPARE(KRunAsAdminCaption(cbUnchecked), QStringLiteral(" Run as Admin [Never]"));
    QCOMPARE(KRunAsAdminCaption(cbChecked), QStringLiteral(" Run as Admin [Always]"));
    // The grayed state is a real third choice with its own caption, and the leading blank belongs
    // to the compared text.
    QCOMPARE(KRunAsAdminCaption(cbGrayed), QStringLiteral(" Run as Admin [Inherited]"));
}

void TestGroupEditorRules::names_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    // An empty problem text means the name is accepted.
    QTest::addColumn<QString>("problem");
    QTest::newRow("plain") << "Docs" << "Docs" << "";
    QTest::newRow("blanks around") << "  Docs \t" << "Docs" << "";
    QTest::newRow("blank inside") << "My Docs" << "My Docs" << "";
    QTest::newRow("empty") << "" << "" << "Name cannot be empty";
    // Trimming comes first, so a name of blanks alone is reported as empty.
    QTest::newRow("only blanks") << "   " << "" << "Name cannot be empty";
    // A line break is a control character too, but it gets its own message, so that test has to
    // win over the general one.
    QTest::newRow("line break") << "Do\ncs" << "Do\ncs" << "A name cannot hold a line break.";
    QTest::newRow("carriage return") << "Do\rcs" << "Do\rcs" << "A name cannot hold a line break.";
    // The name becomes a section header in the group file, and a closing bracket inside it would
    // end the header early.
    QTest::newRow("closing bracket") << "a]b" << "a]b" << "A name cannot hold \"]\".";
    QTest::newRow("control") << QStringLiteral("a\x01") << QStringLiteral("a\x01")
                             << "A name cannot hold control characters.";
    // The hyphen is refused while typing but valid in a name, so the key filter and this check are
    // not interchangeable.
    QTest::newRow("dropped file name") << "tool-1.2 (copy).tar.gz" << "tool-1.2 (copy).tar.gz" << "";
}

void TestGroupEditorRules::names()
{
    QFETCH(QString, typed);
    const QString name = KGroupNameOnEntry(typed);
    QTEST(name, "name");
    QTEST(KGroupNameProblem(name), "problem");
}

void TestGroupEditorRules::groupFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("exe");
    QTest::newRow("folder") << "/data/Docs" << true << "Docs" << 1 << "/data/Docs" << "";
    // The closing slash is ignored for the name but stays in the source folder, which is the path
    // as given.
    QTest::newRow("folder with closing slash") << "/data/Docs/" << true << "Docs" << 1 << "/data/Docs/" << "";
    QTest::newRow("file") << "/tools/tool.exe" << false << "tool.exe" << 0 << "/tools/" << "tool.exe";
    QTest::newRow("file at the root") << "/run.sh" << false << "run.sh" << 0 << "/" << "run.sh";
    // The root has no last part, so the name comes out empty, which the name check above would
    // report.
    QTest::newRow("root folder") << "/" << true << "" << 1 << "/" << "";
    // The name keeps its closing bracket here: splitting the path does not judge whether the group
    // file can hold the name.
    QTest::newRow("blanks and brackets") << "/a b/[x] y.desktop" << false << "[x] y.desktop" << 0 << "/a b/"
                                         << "[x] y.desktop";
}

void TestGroupEditorRules::groupFromPath()
{
    QFETCH(QString, path);
    QFETCH(bool, folder);
    // The caller says whether the path is a folder, so the paths in the table need not exist on
    // the disk.
    const TKGroupFromPath g = KGroupFromPath(path, folder);
    QTEST(g.Name, "name");
    QCOMPARE(g.IsFolder, folder);
    QTEST(g.GroupType, "type");
    QTEST(g.SourceFolder, "source");
    QTEST(g.Executable, "exe");
}

void TestGroupEditorRules::droppedAddresses()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Any character and any length arrive whole.
    const QString odd = dir.filePath(QStringLiteral("a b%20c #1 ü ") + QString(200, u'x'));
    QVERIFY(QDir().mkpath(odd));
    const QString file = dir.filePath(QStringLiteral("tool.sh"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString closed = dir.filePath(QStringLiteral("closed"));
    QVERIFY(QDir().mkpath(closed));
    QVERIFY(QFile::setPermissions(closed, QFileDevice::WriteOwner));
    const bool root = QFileInfo(closed).isReadable(); // root reads every folder

    // The name holds a literal %20, which travels as %2520; decoding it twice would give a blank
    // and a different path.
    const QUrl oddUrl = QUrl::fromLocalFile(odd);
    QVERIFY(oddUrl.toEncoded().contains("%20")); // it travels percent-encoded
    // Good and bad entries are mixed on purpose: paths and problems each have to come back in the
    // order of this list.
    const QList<QUrl> urls{oddUrl,
                           QUrl(QStringLiteral("https://example.com/tool.exe")),
                           QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone"))),
                           QUrl::fromLocalFile(file),
                           QUrl::fromLocalFile(closed)};
    const TKDroppedPaths r = KDroppedPaths(urls);
    // Rights are given back before the first compare, because a failing compare leaves the
    // function and the temporary folder still has to be removed.
    QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStringList expected{odd, file};
    if (root)
        expected << closed;
    QCOMPARE(r.Paths, expected);
    // Five addresses go in: two paths and three problems normally, three paths and two problems
    // when the closed folder can be read.
    QCOMPARE(r.Problems.size(), root ? 2 : 3);
    QVERIFY(r.Problems.at(0).contains(QStringLiteral("https://example.com/tool.exe")));
    QVERIFY(r.Problems.at(0).contains(QStringLiteral("not a file on this computer")));
    QCOMPARE(r.Problems.at(1), QStringLiteral("\"%1\" no longer exists.").arg(dir.filePath(QStringLiteral("gone"))));
    if (!root)
        QCOMPARE(r.Problems.at(2), QStringLiteral("The folder \"%1\" cannot be read.").arg(closed));
}

QTEST_GUILESS_MAIN(TestGroupEditorRules)
#include "tst_groupeditorrules.moc"
