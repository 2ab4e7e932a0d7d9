// The order of version sub-menus and build ranges when version parts and
// build numbers have different numbers of digits (9, 10, 1234; 1.9, 1.10):
// newest first, each range captioned with exactly the builds it holds.

#include "MenuFixture.h"
#include "shell/Kovra.Launcher.AppListWorker.h"
#include "shell/Kovra.Launcher.MenuModel.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <climits>

using namespace menutest;

namespace {

// With the direct context and zero pauses the rebuild has finished when this returns, so a test
// may read the menu on its next line.
void Rebuild(TKAppListModel &aModel, TKApplicationGroups &aGroups)
{
    aModel.SetPauses(0, 0);
    TKDirectRebuildContext context;
    aModel.UpdateApplicationListInBackGround(aGroups, context);
}

} // namespace

class TestMenuBuildOrder : public QObject {
    Q_OBJECT

private slots:
    void versionMenusNewestFirst()
    {
        QTemporaryDir dir;
        // As text, "9" sorts above "10" and "1.9" above "1.10", so comparing the version parts as
        // strings would put these menus in a different order. The names are listed unsorted, so
        // creation order cannot pass for sorting.
        for (const char *name : {"Setup_9.0.17.40_x86.zip", "Setup_5.2.17.3_x86.zip", "Setup_10.0.17.1_x86.zip",
                                 "Setup_1.9.17.5_x86.zip", "Setup_1.10.17.2_x86.zip", "Setup_1.10.18.1_x86.zip"})
            Touch(dir.filePath(QLatin1String(name)));
        TKApplicationGroups groups;
        // A build count of 0 asks for no range menus. The files then hang directly below the
        // release level.
        AddZipGroup(groups, "Builds", dir.path(), 0);
        TKAppListModel model;
        Rebuild(model, groups);

        const TKMenuNodePtr group = Child(model.TrayMenu(), "Builds");
        QVERIFY(group);
        QCOMPARE(Captions(group), (QStringList{"Version 10", "Version 9", "Version 5", "Version 1"}));
        const TKMenuNodePtr one = Child(group, "Version 1");
        QCOMPARE(Captions(one), (QStringList{"Version 1.10", "Version 1.9"}));
        QCOMPARE(Captions(Child(one, "Version 1.10")), (QStringList{"Current Release", "Main Release"}));
    }

    void buildRangesSpanTheirOwnBuilds_data()
    {
        QTest::addColumn<int>("noOfBuilds");
        QTest::addColumn<QStringList>("ranges");
        // A range takes one build more than the count. Newest first the builds are 1234, 100, 99,
        // 10, 9, 8, 7, so a count of 1 gives pairs and leaves 7 alone, whose caption then names it
        // twice.
        QTest::newRow("1") << 1 << QStringList{"Builds [100-1234]", "Builds [10-99]", "Builds [8-9]", "Builds [7-7]"};
        QTest::newRow("2") << 2 << QStringList{"Builds [99-1234]", "Builds [8-10]", "Builds [7-7]"};
        QTest::newRow("3") << 3 << QStringList{"Builds [10-1234]", "Builds [7-9]"};
    }

    void buildRangesSpanTheirOwnBuilds()
    {
        QFETCH(int, noOfBuilds);
        QFETCH(QStringList, ranges);
        QTemporaryDir dir;
        for (int build : {9, 10, 1234, 7, 99, 100, 8})
            Touch(dir.filePath(QStringLiteral("Setup_5.2.17.%1_x86.zip").arg(build)));
        TKApplicationGroups groups;
        AddZipGroup(groups, "Builds", dir.path(), noOfBuilds);
        TKAppListModel model;
        Rebuild(model, groups);

        TKMenuNodePtr release = Child(model.TrayMenu(), "Builds");
        // Each level is checked before it is entered, so a gap fails the test instead of
        // dereferencing null. The message names the level wanted next, which means the missing
        // node is its parent.
        for (const char *level : {"Version 5", "Version 5.2", "Main Release"}) {
            QVERIFY2(release, level);
            release = Child(release, QLatin1String(level));
        }
        QVERIFY(release);
        QCOMPARE(Captions(release), ranges);

        // Each caption names the lowest and highest build of its range, and
        // every range lies wholly below the one before it.
        const QRegularExpression caption(QStringLiteral("^Builds \\[(\\d+)-(\\d+)\\]$"));
        // The first range has nothing above it, so the limit starts where its highest build will
        // pass.
        int below = INT_MAX;
        QList<int> all;
        for (const TKMenuNodePtr &range : release->Items()) {
            const QRegularExpressionMatch m = caption.match(range->Caption());
            QVERIFY2(m.hasMatch(), qPrintable(range->Caption()));
            QList<int> builds;
            for (const TKMenuNodePtr &file : range->Items())
                builds << TKAppListModel::ApplicationFromMenuItem(file)->BuildNumber();
            // Read from the back the builds must ascend, which means newest first from the front.
            // The next two checks rely on this: last() is the lowest build and first() the
            // highest.
            QVERIFY(std::is_sorted(builds.rbegin(), builds.rend()));
            QCOMPARE(m.captured(1).toInt(), builds.last());
            QCOMPARE(m.captured(2).toInt(), builds.first());
            // Strictly less, so neighbouring ranges cannot share a build. With a count of 2 the
            // first range ends at 99 and the next starts at 10.
            QVERIFY(builds.first() < below);
            below = builds.last();
            all << builds;
        }
        // Joined together, the ranges must hold each of the seven builds once, so none is lost or
        // doubled at a range border.
        QCOMPARE(all, (QList<int>{1234, 100, 99, 10, 9, 8, 7}));
    }
};

QTEST_GUILESS_MAIN(TestMenuBuildOrder)
#include "tst_MenuBuildOrder.moc"
