// Finding tray-menu entries by typing: which entries a query finds, in which
// order, and what a snapshot still answers once the menu was rebuilt.

#include "shell/Kovra.Launcher.Config.h"
#include "shell/Kovra.Launcher.FindIndex.h"

#include <QTemporaryDir>
#include <QtTest>

#include "menu/MenuFixture.h"

using namespace menutest;

namespace {

// A menu built by hand, so each caption and path is exactly what a case needs.
struct TKHandMenu {
    // Holds the groups the leaves launch, so a test can look one up by name and ask the index for
    // it.
    TKApplicationGroups Groups;
    TKMenuNodePtr Root = TKMenuNode::Create(QString());
    // Numbers the group names from g1 in the order of the Leaf calls. In FillHandMenu the fourth
    // leaf is Calculator, so "g4" is its group.
    int Serial = 0;

    // Returns the new branch so that calls can be nested to build a deep path.
    TKMenuNodePtr Menu(const TKMenuNodePtr &aParent, const QString &aCaption)
    {
        auto node = TKMenuNode::Create(aCaption, cIMG_BRANCH);
        aParent->Add(node);
        return node;
    }
    // Every leaf gets a group of its own, so two leaves never share a launch target, even with
    // equal captions.
    TKMenuNodePtr Leaf(const TKMenuNodePtr &aParent, const QString &aCaption)
    {
        auto group = Groups.AddItem(QStringLiteral("g%1").arg(++Serial));
        auto node = TKMenuNode::Create(aCaption, cIMG_APPLICATION);
        node->SetLaunch(group, group);
        aParent->Add(node);
        return node;
    }
};

// Docs: Budget 2026.xlsx, Travel budget.pdf, Nobudget.txt, Open Folder
// Tools: Calculator, Budgetizer, Calc Budget
// Product > Version 5 > Version 5.2 > Main Release > Builds [13-17]: Setup_5.2.17.13_x86, Setup_5.2.17.14_x86
// Budget Planner, Ärger.txt (top level)
// Applications (design-time): Mail
void FillHandMenu(TKHandMenu &m)
{
    // The order of these calls fixes the item numbers the tests use: launchable entries count from
    // 0 in menu order. A leaf added in the middle shifts the numbers after it, and the group names
    // as well.
    auto docs = m.Menu(m.Root, "Docs");
    m.Leaf(docs, "Budget 2026.xlsx");
    m.Leaf(docs, "Travel budget.pdf");
    m.Leaf(docs, "Nobudget.txt");
    // Given an open-folder target instead of a launch target, and put first in the menu. The index
    // has to skip it, so "Budget 2026.xlsx" is still item 0.
    auto openFolder = TKMenuNode::Create("Open Folder", cIMG_FILE_LINK);
    openFolder->SetOpenFolder(m.Groups.AddItem("folder"));
    docs->Insert(0, openFolder);
    auto tools = m.Menu(m.Root, "Tools");
    m.Leaf(tools, "Calculator");
    m.Leaf(tools, "Budgetizer");
    m.Leaf(tools, "Calc Budget");
    // Reads from the inside out: Product is made first, and each call returns the parent for the
    // next caption.
    auto range = m.Menu(m.Menu(m.Menu(m.Menu(m.Menu(m.Root, "Product"), "Version 5"), "Version 5.2"), "Main Release"),
                        "Builds [13-17]");
    m.Leaf(range, "Setup_5.2.17.13_x86");
    m.Leaf(range, "Setup_5.2.17.14_x86");
    m.Root->Add(TKMenuNode::CreateSeparator());
    m.Leaf(m.Root, "Budget Planner");
    m.Leaf(m.Root, QString::fromUtf8("Ärger.txt"));
    // Marked as a fixed design-time item, which keeps its caption out of its entries' paths: Mail
    // is found with an empty path.
    auto applications = TKMenuNode::Create("Applications", cIMG_APPLICATION);
    applications->SetFixed(QString::fromLatin1(cPMItemApplications));
    m.Root->Add(applications);
    m.Leaf(applications, "Mail");
}

// Keeps the order of the results, so one comparison checks both what was found and how it was
// sorted.
QStringList Captions(const TKFindIndex &aIndex, const TKFindResults &aResults)
{
    QStringList captions;
    for (int item : aResults.Items)
        captions << aIndex.Caption(item);
    return captions;
}

} // namespace

// Most tests build a menu, take a TKFindIndex of it and query that. Find returns item numbers, a
// rank for each and the total number of matches; captions, paths, keys and nodes are then asked of
// the index by item number. The numbers hold only for the index that gave them.
class TestFindIndex : public QObject {
    Q_OBJECT
private slots:
    void indexesOnlyLaunchableEntries();
    void queries_data();
    void queries();
    void recentEntriesComeFirstAmongEquals();
    void atMostTheLimitAndTheCountOfAll();
    void everyEntryHoldingAWordIsFound();
    void snapshotOutlivesARebuild();
    void containingFolder();
    void findHotKeySetting_data();
    void findHotKeySetting();
};

// Compares the whole list, so an entry too many, such as a branch, the separator or Open Folder,
// fails as surely as a missing one.
void TestFindIndex::indexesOnlyLaunchableEntries()
{
    TKHandMenu m;
    FillHandMenu(m);
    TKFindIndex index(m.Root);
    QStringList all;
    for (int i = 0; i < index.Count(); ++i)
        all << index.Caption(i);
    QCOMPARE(all, (QStringList{"Budget 2026.xlsx", "Travel budget.pdf", "Nobudget.txt", "Calculator", "Budgetizer",
                               "Calc Budget", "Setup_5.2.17.13_x86", "Setup_5.2.17.14_x86", "Budget Planner",
                               QString::fromUtf8("Ärger.txt"), "Mail"}));
    QCOMPARE(index.Path(6), (QStringList{"Product", "Version 5", "Version 5.2", "Main Release", "Builds [13-17]"}));
    QCOMPARE(index.PathText(0), QStringLiteral("Docs"));
    // A design-time sub-menu is a container, not a part of the path.
    QCOMPARE(index.Path(10), QStringList());
    // g4 belongs to the fourth leaf, hence item 3. The folder's group is known to the menu but not
    // indexed, hence -1.
    QCOMPARE(index.IndexOf(m.Groups.Find("g4").get()), 3);
    QCOMPARE(index.IndexOf(m.Groups.Find("folder").get()), -1);
}

void TestFindIndex::queries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Runs parallel to the expected captions: 0 where the caption starts with the query, 1 where
    // the words stand at word starts, 2 where one is only found inside a word. Lower ranks come
    // first.
    QTest::addColumn<QList<int>>("ranks");
    QTest::addColumn<int>("total");

    // Caption prefixes in menu order, then word starts, then the rest.
    QTest::newRow("one word, three ranks")
        << "budget"
        << QStringList{"Budget 2026.xlsx", "Budgetizer", "Budget Planner", "Travel budget.pdf", "Calc Budget",
                       "Nobudget.txt"}
        << QList<int>{0, 0, 0, 1, 1, 2} << 6;
    QTest::newRow("letter case of the query") << "BUDGET PL" << QStringList{"Budget Planner"} << QList<int>{0} << 1;
    QTest::newRow("blanks around and between") << "  budget    pl " << QStringList{"Budget Planner"} << QList<int>{0}
                                               << 1;
    // Words may stand in either order; one may name the group.
    QTest::newRow("group and file") << "docs budget" << QStringList{"Budget 2026.xlsx", "Travel budget.pdf", "Nobudget.txt"}
                                    << QList<int>{1, 1, 2} << 3;
    QTest::newRow("file then group") << "travel DOCS" << QStringList{"Travel budget.pdf"} << QList<int>{1} << 1;
    QTest::newRow("every word must occur") << "docs calc" << QStringList{} << QList<int>{} << 0;
    // A build found by its version, which its branches only hold in part.
    QTest::newRow("version") << "5.2.17" << QStringList{"Setup_5.2.17.13_x86", "Setup_5.2.17.14_x86"} << QList<int>{1, 1}
                             << 2;
    QTest::newRow("version and build") << "5.2.17.14" << QStringList{"Setup_5.2.17.14_x86"} << QList<int>{1} << 1;
    // "3_" occurs only in the build ending in 13, and in the middle of a number, so the rank is 2
    // although both other words are word starts.
    QTest::newRow("branch and build") << "main release 3_" << QStringList{"Setup_5.2.17.13_x86"} << QList<int>{2} << 1;
    QTest::newRow("range caption") << "builds [13" << QStringList{"Setup_5.2.17.13_x86", "Setup_5.2.17.14_x86"}
                                   << QList<int>{1, 1} << 2;
    QTest::newRow("caption prefix beats word start") << "calc"
                                                     << QStringList{"Calculator", "Calc Budget"} << QList<int>{0, 0} << 2;
    QTest::newRow("inside a word") << "ulator" << QStringList{"Calculator"} << QList<int>{2} << 1;
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("ärg") << QStringList{QString::fromUtf8("Ärger.txt")}
                                       << QList<int>{0} << 1;
    QTest::newRow("design-time caption is no path") << "applications mail" << QStringList{} << QList<int>{} << 0;
    QTest::newRow("Open Folder is left out") << "open folder" << QStringList{} << QList<int>{} << 0;
    QTest::newRow("blank query") << "   " << QStringList{} << QList<int>{} << 0;
    // Words only meet inside one caption or one menu caption, never across.
    QTest::newRow("not across captions") << "docs budget 2026.xlsx travel" << QStringList{} << QList<int>{} << 0;
    // Separate words may be met in different places: "release" in the path, "setup" in the
    // caption. What must not happen is one word matching across the border between the two.
    QTest::newRow("not across path and caption") << "release setup" << QStringList{"Setup_5.2.17.13_x86",
                                                                                    "Setup_5.2.17.14_x86"}
                                                 << QList<int>{1, 1} << 2;
    QTest::newRow("not across two menus") << "5 version" << QStringList{"Setup_5.2.17.13_x86", "Setup_5.2.17.14_x86"}
                                          << QList<int>{1, 1} << 2;
    QTest::newRow("not across a boundary") << "release builds" << QStringList{"Setup_5.2.17.13_x86",
                                                                              "Setup_5.2.17.14_x86"}
                                           << QList<int>{1, 1} << 2;
    // "Main Release" and "Builds [13-17]" are neighbours in the path; with no boundary between
    // them this word would match.
    QTest::newRow("release builds joined") << "releasebuilds" << QStringList{} << QList<int>{} << 0;
}

void TestFindIndex::queries()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, ranks);
    QFETCH(int, total);
    TKHandMenu m;
    FillHandMenu(m);
    const TKFindIndex index(m.Root);
    const TKFindResults results = index.Find(query);
    QCOMPARE(Captions(index, results), expected);
    // Copied into a QList so that it compares with the column's type.
    QCOMPARE(QList<int>(results.Ranks.begin(), results.Ranks.end()), ranks);
    QCOMPARE(results.Total, total);
}

void TestFindIndex::recentEntriesComeFirstAmongEquals()
{
    TKHandMenu m;
    FillHandMenu(m);
    TKFindIndex index(m.Root);
    // Positions in FillHandMenu's order, counted from 0; the check below catches a menu that has
    // changed.
    const int planner = 8;
    const int calcBudget = 5;
    QCOMPARE(index.Caption(planner), QStringLiteral("Budget Planner"));
    // Most recent first; a key this snapshot lacks is ignored.
    index.SetRecent({index.Key(calcBudget), QStringLiteral("Gone\x1F" "Budget Planner"), index.Key(planner)});
    // Calc Budget is the more recent of the two but has rank 1, so it only moves ahead of "Travel
    // budget.pdf". Budget Planner has rank 0 and goes to the very top.
    QCOMPARE(Captions(index, index.Find("budget")),
             (QStringList{"Budget Planner", "Budget 2026.xlsx", "Budgetizer", "Calc Budget", "Travel budget.pdf",
                          "Nobudget.txt"}));
    // A recent entry never jumps over a better rank.
    QCOMPARE(Captions(index, index.Find("budg")).first(), QStringLiteral("Budget Planner"));
    QCOMPARE(Captions(index, index.Find("budget")).indexOf("Calc Budget"), 3);
    // An empty list clears the recent entries and brings back plain menu order within a rank.
    index.SetRecent({});
    QCOMPARE(Captions(index, index.Find("budget")).first(), QStringLiteral("Budget 2026.xlsx"));
    // The key holds the path: a same caption elsewhere is another entry.
    QCOMPARE(index.Key(0), QStringLiteral("Docs\x1F" "Budget 2026.xlsx"));
}

void TestFindIndex::atMostTheLimitAndTheCountOfAll()
{
    TKHandMenu m;
    // The numbers are padded to three digits, Item 000 to Item 119, so that menu order and caption
    // order agree.
    auto menu = m.Menu(m.Root, "Many");
    for (int i = 0; i < 120; ++i)
        m.Leaf(menu, QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')));
    const TKFindIndex index(m.Root);
    TKFindResults results = index.Find("item");
    QCOMPARE(results.Total, 120);
    // The list is cut at the limit while Total still counts every match. The last caption, Item
    // 049, shows that the first fifty in menu order are kept.
    QCOMPARE(results.Items.size(), cFindMaxResults);
    QCOMPARE(index.Caption(results.Items.first()), QStringLiteral("Item 000"));
    QCOMPARE(index.Caption(results.Items.last()), QStringLiteral("Item 049"));
    // A limit passed by the caller replaces the default and again leaves Total alone. Item 111
    // holds "11" twice but counts once.
    results = index.Find("item 11", 5); // 011 and 110..119
    QCOMPARE(results.Total, 11);
    QCOMPARE(results.Items.size(), 5);
    // The word stands only in the parent's caption, yet it finds each entry below it.
    QCOMPARE(index.Find("many").Total, 120);
}

// Entries holding the word near and far apart (neighbours, gaps of every
// size up to most of the list, the first and the last entry, twice in one
// caption): each one is found, no other.
void TestFindIndex::everyEntryHoldingAWordIsFound()
{
    // Ascending, because equal ranks come back in menu order and the lists are compared directly.
    // There are 17 holders, fewer than the fifty results Find returns by default; a longer list
    // would be cut off.
    const QList<int> holders{0, 1, 2, 4, 7, 8, 9, 16, 31, 32, 100, 511, 512, 513, 900, 1022, 1023};
    TKHandMenu m;
    auto menu = m.Menu(m.Root, "List");
    // The other entries hold both letters, but apart, so a search that only looks for the letters
    // would find too many.
    for (int i = 0; i < 1024; ++i)
        m.Leaf(menu, holders.contains(i) ? QStringLiteral("e%1 qz qz").arg(i) : QStringLiteral("e%1 q z").arg(i));
    const TKFindIndex index(m.Root);
    const TKFindResults results = index.Find("QZ");
    QCOMPARE(results.Total, holders.size());
    // Gets the number back out of the caption: "e100 qz qz" gives "e100", then "100", then 100.
    QList<int> found;
    for (int item : results.Items)
        found.append(index.Caption(item).section(' ', 0, 0).mid(1).toInt());
    QCOMPARE(found, holders);
}

void TestFindIndex::snapshotOutlivesARebuild()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Seven builds, 10 to 16, which the menu splits into the ranges [13-16] and [10-12]. The
    // checks on shared files below need both.
    for (int build = 10; build <= 16; ++build)
        Touch(dir.filePath(QStringLiteral("Setup_5.2.17.%1_x86.zip").arg(build)));
    Touch(dir.filePath("docs/budget.pdf"));
    TKApplicationGroups groups;
    AddZipGroup(groups, "Product", dir.path(), 3);
    AddFolderGroup(groups, "Papers", dir.filePath("docs"));
    AddAppGroup(groups, "Editor", "Tools");
    TKAppListModel model;
    model.SetPauses(0, 0);
    TKDirectRebuildContext context;
    // The menu is read right after this call, so the update must be finished when it returns.
    model.UpdateApplicationListInBackGround(groups, context);

    TKFindIndex index(model.TrayMenu());
    // Seven archives, one paper and the editor.
    QCOMPARE(index.Count(), 7 + 1 + 1);
    // The archives' entries are read for the index, not made: only the
    // group's list holds the files (the list is shared with this copy).
    const TKApplications files = groups.Find("Product")->Applications();
    QCOMPARE(files.size(), 7);
    // Taken by reference, since a copy of the pointer would raise the very count that is checked.
    // A count of 1 means that only the list holds the file and no menu entry has been made for it.
    for (const TKApplicationPtr &file : files)
        QCOMPARE(file.use_count(), 1L);
    TKFindResults results = index.Find("5.2.17.13");
    QCOMPARE(results.Total, 1);
    const int build = results.Items.first();
    QCOMPARE(index.Path(build), (QStringList{"Product", "Version 5", "Version 5.2", "Main Release", "Builds [13-16]"}));
    QCOMPARE(index.Find("tools edit").Total, 1);
    QCOMPARE(index.Find("papers budget").Total, 1);

    // The next rebuild clears the menu first; the snapshot still answers and
    // its entries still carry their files.
    model.ClearMenuItems();
    // Drops the group's contents as well, so the answers below can come neither from the menu nor
    // from the group.
    groups.Find("Product")->ReleaseContents();
    results = index.Find("5.2.17.13");
    QCOMPARE(results.Total, 1);
    // A miss gives -1 and fails the next check, where first() on an empty list would be invalid.
    const int oldest = index.Find("5.2.17.10").Items.value(0, -1);
    QVERIFY(oldest >= 0);
    QCOMPARE(index.Caption(oldest), QStringLiteral("Setup_5.2.17.10_x86"));
    // The files are listed newest first, so the last one is build 10.
    QCOMPARE(index.IndexOf(files.last().get()), oldest);
    QCOMPARE(index.Key(oldest), QStringLiteral("Product\x1F" "Version 5\x1F" "Version 5.2\x1F" "Main Release\x1F"
                                               "Builds [10-12]\x1F" "Setup_5.2.17.10_x86"));
    // All seven captions start with "setup" and tie on rank, so the recent key alone puts build 10
    // on top.
    index.SetRecent({index.Key(oldest)});
    QCOMPARE(index.Find("setup").Items.first(), oldest);
    // Searching, reading captions and setting recent entries have made no entry for this file.
    QCOMPARE(files.last().use_count(), 1L);
    // A result's entry is made when it is asked for, with its range's.
    auto application = std::dynamic_pointer_cast<TKApplication>(index.Application(results.Items.first()));
    QVERIFY(application);
    QCOMPARE(application->FileName(), QStringLiteral("Setup_5.2.17.13_x86.zip"));
    QCOMPARE(index.Node(results.Items.first())->Caption(), QStringLiteral("Setup_5.2.17.13_x86"));
    // Asking through the node gives the same object as before, not a second one.
    QCOMPARE(index.Node(results.Items.first())->Application(), application);
    // Asking for build 13 made the entries of its whole range, so build 16 now has a second holder
    // although nobody asked for it.
    QCOMPARE(files.first().use_count(), 2L); // build 16, in the same range
    QCOMPARE(files.last().use_count(), 1L);  // build 10, in the other
    QCOMPARE(index.PathText(results.Items.first()),
             QStringLiteral("Product > Version 5 > Version 5.2 > Main Release > Builds [13-16]"));
    // A fresh index of the cleared menu is empty, which shows that the old one answered from its
    // own data.
    QCOMPARE(TKFindIndex(model.TrayMenu()).Count(), 0);
}

void TestFindIndex::containingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Touch(dir.filePath("sub/tool.sh"));
    TKApplicationGroups groups;
    // Passed with a trailing slash, which the folder returned below must not have.
    auto zip = AddZipGroup(groups, "Product", dir.path() + "/", 0);
    // The archive is never written to disk; its folder follows from the group it belongs to.
    auto file = std::make_shared<TKApplication>(zip);
    file->SetFileName("Setup_1.2.3.4_x86.zip");
    QCOMPARE(KFindContainingFolder(file), dir.path());
    auto app = AddAppGroup(groups, "Tool", QString(), "sub/tool.sh");
    app->SetSourceFolder(dir.path() + "/");
    // The relative program path is resolved against the source folder, and then the file name is
    // dropped.
    QCOMPARE(KFindContainingFolder(app), dir.filePath("sub"));
    // A web address, a bare command name and a null entry have no folder to open; each gives an
    // empty string.
    auto url = AddAppGroup(groups, "Web", QString(), "https://example.org/x");
    QCOMPARE(KFindContainingFolder(url), QString());
    auto bare = AddAppGroup(groups, "Bare", QString(), "gedit");
    QCOMPARE(KFindContainingFolder(bare), QString());
    QCOMPARE(KFindContainingFolder(IKApplicationPtr()), QString());
}

void TestFindIndex::findHotKeySetting_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shortCut");
    // A null byte array means that no file is written at all. A missing file and a missing key
    // both give the default, Ctrl+Alt+Q.
    QTest::newRow("no file") << QByteArray() << "Ctrl+Alt+Q" << (cShortCutCtrl | cShortCutAlt | 'Q');
    QTest::newRow("no key") << QByteArray("[Advanced]\r\nCreditText=x\r\n") << "Ctrl+Alt+Q"
                            << (cShortCutCtrl | cShortCutAlt | 'Q');
    // A key that is present but empty is a choice, not a gap: the default does not step in, and
    // the shortcut 0 means none.
    QTest::newRow("empty turns it off") << QByteArray("[Advanced]\r\nFindHotKey=\r\n") << "" << 0;
    QTest::newRow("blanks around") << QByteArray("[Advanced]\r\nFindHotKey=  Shift+Ctrl+F \r\n") << "Shift+Ctrl+F"
                                   << (cShortCutShift | cShortCutCtrl | 'F');
    // The text is kept as written, and only turning it into a shortcut fails, with 0. The default
    // does not replace it.
    QTest::newRow("not a key") << QByteArray("[Advanced]\r\nFindHotKey=Hyper+\r\n") << "Hyper+" << 0;
}

void TestFindIndex::findHotKeySetting()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(int, shortCut);
    QTemporaryDir dir;
    const QString name = dir.filePath("Config.ini");
    // Asks for null, not empty, so that an empty array would still write an empty file.
    if (!file.isNull()) {
        // Closed and flushed when the block ends, before KLoadConfig reads the file.
        QFile out(name);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    const TKConfig config = KLoadConfig(name);
    QCOMPARE(config.Advanced.FindHotKey, text);
    // A shortcut is the key's code with the modifier flags added, so the order in which the text
    // names the modifiers does not matter.
    QCOMPARE(KTextToShortCut(config.Advanced.FindHotKey), shortCut);
}

// Runs on a QCoreApplication, so the tests here must not create widgets.
QTEST_GUILESS_MAIN(TestFindIndex)
#include "tst_FindIndex.moc"
