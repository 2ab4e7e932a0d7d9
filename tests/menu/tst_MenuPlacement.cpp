// Placement of build archives into version branches and build ranges when a
// menu holds many entries, and when the group's settings changed between the
// discovery and the placing.

#include "MenuFixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace menutest;

namespace {

// Every entry below aMenu as "caption(count)" lines, depth first.
QStringList Layout(const TKMenuNodePtr &aMenu, const QString &aIndent = QString())
{
    QStringList lines;
    for (const auto &item : aMenu->Items()) {
        lines << aIndent + CaptionOf(item) + QStringLiteral("(%1)").arg(item->Count());
        lines += Layout(item, aIndent + QStringLiteral("  "));
    }
    return lines;
}

// The menu of one group, placed from what its last discovery found.
TKMenuNodePtr Place(const TKApplicationGroupPtr &aGroup)
{
    TKAppListModel model;
    TKDirectRebuildContext context;
    const TKMenuNodePtr entry = TKMenuNode::Create(aGroup->Name(), cIMG_GROUP);
    const int fixedCount = model.AddFolders(aGroup, entry, context);
    model.AddApplications(aGroup, entry, fixedCount, context);
    return entry;
}

} // namespace

class TestMenuPlacement : public QObject {
    Q_OBJECT

private slots:
    void manyBuildRanges_data();
    void manyBuildRanges();
    void placementFollowsSettingsChangedAfterDiscovery_data();
    void placementFollowsSettingsChangedAfterDiscovery();
    void manySubFolders();
    void archiveEntriesMadeWhenFirstRead();
};

void TestMenuPlacement::manyBuildRanges_data()
{
    QTest::addColumn<bool>("keptValues");
    QTest::newRow("values kept by the discovery") << true;
    QTest::newRow("values derived anew") << false;
}

// One range per two builds: far more ranges than a menu is searched through
// one by one. Three archives of build 100 come last ("0100" and "00100" and
// "000100" read as 100): the first opens a range, the second joins it, and
// the third finds that full range again by its caption and joins it too.
void TestMenuPlacement::manyBuildRanges()
{
    QFETCH(bool, keptValues);
    QTemporaryDir dir;
    for (int build = 101; build <= 120; ++build)
        Touch(dir.filePath(QStringLiteral("Setup_5.2.17.%1_x86.zip").arg(build)));
    for (const char *build : {"0100", "00100", "000100"})
        Touch(dir.filePath(QStringLiteral("Setup_5.2.17.%1_x86.zip").arg(QLatin1String(build))));
    TKApplicationGroups groups;
    const TKApplicationGroupPtr group = AddZipGroup(groups, "Builds", dir.path(), 1);
    group->LoadApplications();
    if (!keptValues)
        group->SetCurrentBranch(19); // no file is on it: the same names, derived on each call
    QCOMPARE(group->Applications().first()->CachedVersion() != nullptr, keptValues);

    const TKMenuNodePtr entry = Place(group);
    QStringList expected{"Version 5(1)", "  Version 5.2(1)", "    Main Release(11)"};
    for (int build = 120; build > 100; build -= 2) {
        expected << QStringLiteral("      Builds [%1-%2](2)").arg(build - 1).arg(build);
        for (int b : {build, build - 1})
            expected << QStringLiteral("        Setup_5.2.17.%1_x86(0)").arg(b);
    }
    expected << "      Builds [100-100](3)"
             << "        Setup_5.2.17.0100_x86(0)"
             << "        Setup_5.2.17.00100_x86(0)"
             << "        Setup_5.2.17.000100_x86(0)";
    QCOMPARE(Layout(entry), expected);
}

void TestMenuPlacement::placementFollowsSettingsChangedAfterDiscovery_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("layout");

    // The list holds the files in reverse name order: 18.9, 17.13, 17.12, 17.11.
    const auto branches = [](const QString &aMajor, const QString &aMinor, const QString &aOther,
                             const QString &aMain) {
        QStringList lines;
        QString indent;
        if (!aMajor.isEmpty()) {
            lines << aMajor + QStringLiteral("(1)");
            indent += QStringLiteral("  ");
        }
        if (!aMinor.isEmpty()) {
            lines << indent + aMinor + QStringLiteral("(2)");
            indent += QStringLiteral("  ");
        } else {
            lines.last().replace(QStringLiteral("(1)"), QStringLiteral("(2)"));
        }
        lines << indent + aOther + QStringLiteral("(1)") << indent + QStringLiteral("  Builds [9-9](1)")
              << indent + QStringLiteral("    Setup_5.2.18.9_x86(0)") << indent + aMain + QStringLiteral("(2)")
              << indent + QStringLiteral("  Builds [12-13](2)") << indent + QStringLiteral("    Setup_5.2.17.13_x86(0)")
              << indent + QStringLiteral("    Setup_5.2.17.12_x86(0)") << indent + QStringLiteral("  Builds [11-11](1)")
              << indent + QStringLiteral("    Setup_5.2.17.11_x86(0)");
        return lines;
    };
    QTest::newRow("prefix removed")
        << "prefix" << branches("Version Setup_5", "Version Setup_5.2", "Current Release", "Main Release");
    QTest::newRow("minor level off") << "minor" << branches("Version 5", QString(), "Current Release", "Main Release");
    QTest::newRow("main branch moved") << "main" << branches("Version 5", "Version 5.2", "Main Release", "Release 17");
    QTest::newRow("builds no longer gathered")
        << "builds"
        << QStringList{"Version 5(1)", "  Version 5.2(2)", "    Current Release(1)", "      Setup_5.2.18.9_x86(0)",
                       "    Main Release(3)", "      Setup_5.2.17.13_x86(0)", "      Setup_5.2.17.12_x86(0)",
                       "      Setup_5.2.17.11_x86(0)"};
}

void TestMenuPlacement::placementFollowsSettingsChangedAfterDiscovery()
{
    QFETCH(QString, change);
    QFETCH(QStringList, layout);
    QTemporaryDir dir;
    for (const char *name : {"Setup_5.2.17.11_x86.zip", "Setup_5.2.17.12_x86.zip", "Setup_5.2.17.13_x86.zip",
                             "Setup_5.2.18.9_x86.zip"})
        Touch(dir.filePath(QLatin1String(name)));
    TKApplicationGroups groups;
    const TKApplicationGroupPtr group = AddZipGroup(groups, "Builds", dir.path(), 1);
    group->LoadApplications();
    if (change == QLatin1String("prefix"))
        group->SetBranchingPrefix(QString());
    else if (change == QLatin1String("minor"))
        group->SetIsMinorBranching(false);
    else if (change == QLatin1String("main"))
        group->SetMainBranch(18);
    else if (change == QLatin1String("builds"))
        group->SetNoOfBuilds(0);
    QCOMPARE(Layout(Place(group)), layout);

    // Discovered again under the new settings: the same menu.
    group->LoadApplications();
    QCOMPARE(Layout(Place(group)), layout);
}

// A folder with more sub-folders than a menu is searched through one by one,
// one of them named like the "Open Folder" entry (which it merges into).
void TestMenuPlacement::manySubFolders()
{
    QTemporaryDir dir;
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("Folder %1").arg(i, 2, 10, QLatin1Char('0'));
        Touch(dir.filePath(name + QStringLiteral("/a.txt")));
    }
    Touch(dir.filePath(QStringLiteral("open folder/b.txt")));
    Touch(dir.filePath(QStringLiteral("top.txt")));
    TKApplicationGroups groups;
    const TKApplicationGroupPtr group = AddFolderGroup(groups, "Docs", dir.path());
    group->LoadApplications();
    const TKMenuNodePtr entry = Place(group);

    const QStringList top = Captions(entry);
    // "open folder" comes last in character-code order, so the separator
    // after the last sub-folder entry follows "Open Folder".
    QStringList expected{"Open Folder", "-", "-"};
    for (int i = 0; i < 30; ++i)
        expected << QStringLiteral("Folder %1").arg(i, 2, 10, QLatin1Char('0'));
    expected << "top";
    QCOMPARE(top, expected);
    // The sub-folder "open folder" went into the "Open Folder" entry.
    const TKMenuNodePtr open = entry->Item(0);
    QCOMPARE(open->Action(), TKMenuAction::OpenFolder);
    QVERIFY(Captions(open).contains(QStringLiteral("b")));
}

// A build range counts its archives from the start, but their entries are
// made when the range is first read; they then carry what the discovery that
// placed them found, even after the group was discovered again without them,
// and stay the same entries on every later read.
void TestMenuPlacement::archiveEntriesMadeWhenFirstRead()
{
    QTemporaryDir dir;
    for (int build = 1; build <= 9; ++build)
        Touch(dir.filePath(QStringLiteral("Setup_5.2.17.%1_x86.zip").arg(build)));
    TKApplicationGroups groups;
    const TKApplicationGroupPtr group = AddZipGroup(groups, "Builds", dir.path(), 3);
    group->LoadApplications();
    QCOMPARE(group->Count(), 9);
    const TKApplications files = group->Applications();
    const TKMenuNodePtr entry = Place(group);
    const TKMenuNodePtr branch = entry->Item(0)->Item(0)->Item(0);
    QCOMPARE(branch->Caption(), QStringLiteral("Main Release"));
    QCOMPARE(branch->Count(), 3);
    const TKMenuNodePtr first = branch->Item(0), last = branch->Item(2);
    QCOMPARE(first->Caption(), QStringLiteral("Builds [6-9]"));
    QCOMPARE(last->Caption(), QStringLiteral("Builds [1-1]"));
    QCOMPARE(first->Count(), 4);
    QCOMPARE(last->Count(), 1);
    // No entry holds an archive yet: only the list (and our copy) does.
    for (const TKApplicationPtr &file : files)
        QCOMPARE(file.use_count(), 1L);

    // The folder emptied and discovered again before the menu opens.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        QVERIFY(QFile::remove(dir.filePath(name)));
    group->LoadApplications();
    QCOMPARE(group->Count(), 0);

    const QVector<TKMenuNodePtr> made = first->Items();
    QCOMPARE(made.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const int build = 9 - i;
        const TKMenuNodePtr &file = made.at(i);
        QCOMPARE(file->Caption(), QStringLiteral("Setup_5.2.17.%1_x86").arg(build));
        QCOMPARE(file->ImageIndex(), cIMG_FILE_ZIP);
        QCOMPARE(file->Action(), TKMenuAction::Launch);
        QCOMPARE(file->Group(), group);
        QCOMPARE(file->BuildTag(), build);
        const TKApplicationPtr application = TKAppListModel::ApplicationFromMenuItem(file);
        QVERIFY(application);
        QCOMPARE(application, files.at(9 - build)); // the list runs from the newest name
        QCOMPARE(application->FileName(), QStringLiteral("Setup_5.2.17.%1_x86.zip").arg(build));
    }
    QCOMPARE(first->Items(), made); // the same entries, not made again
    QCOMPARE(files.at(0).use_count(), 2L);
    QCOMPARE(files.at(8).use_count(), 1L); // the other ranges still wait

    // A change of a range makes its entries first, so they keep their place.
    last->Add(TKMenuNode::CreateSeparator());
    QCOMPARE(Captions(last), (QStringList{"Setup_5.2.17.1_x86", "-"}));
    branch->Item(1)->ClearItems();
    QCOMPARE(branch->Item(1)->Count(), 0);
    QVERIFY(branch->Item(1)->Items().isEmpty());
}

QTEST_GUILESS_MAIN(TestMenuPlacement)
#include "tst_MenuPlacement.moc"
