// The rebuild on a real background worker: progress, cancellation, a failing
// discovery, and that every change reaches the model on this thread.

#include "MenuFixture.h"
#include "infrastructure/BackgroundWorker.h"
#include "shell/Kovra.Launcher.AppListWorker.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace menutest;

// Runs whole list rebuilds on a background worker and checks what its handlers saw or what the
// menu holds afterwards. Each test fills a group list and hands it, with a new model and a fresh
// Run, to RunRebuild, which ties the handlers to the Run, starts the worker and waits for its end.
// A group is announced through the progress handler before it is placed, so a test can cancel or
// look at the half-built menu from there.
class TestMenuRebuild : public QObject {
    Q_OBJECT

    struct Run {
        QList<int> counters;
        QStringList messages;
        QStringList errors;
        bool completed = false;
        // A failing discovery sets this as well, together with an entry in errors.
        bool cancelled = false;
        // Stays set once a single change came from another thread.
        bool changesOffThread = false;
        int changes = 0;
    };

    // Runs one rebuild on a worker; aOnProgress runs in the progress handler.
    static void RunRebuild(TKAppListModel &aModel, TKApplicationGroups &aGroups, Run &aRun,
                           std::function<void(TBackgroundWorker *, int)> aOnProgress = {})
    {
        TBackgroundWorker worker;
        worker.SetName("bkGndUpdateAppList");
        aModel.SetPauses(0, 0);
        QThread *uiThread = QThread::currentThread();
        aModel.SetOnChanged([&] {
            ++aRun.changes;
            if (QThread::currentThread() != uiThread)
                aRun.changesOffThread = true;
        });
        KAssignAppListRebuild(&worker, &aModel, [&] { return &aGroups; });
        worker.SetOnWorkProgress([&](TBackgroundWorker *aW, int aCounter) {
            aRun.counters << aCounter;
            aRun.messages << aModel.CurrentProgressMessage();
            if (aOnProgress)
                aOnProgress(aW, aCounter);
        });
        worker.SetOnWorkComplete([&](TBackgroundWorker *, bool aCancelled) {
            aRun.completed = true;
            aRun.cancelled = aCancelled;
        });
        // This handler belongs to the class, not to the one worker, and refers to aRun, so it has
        // to be cleared again below.
        TBackgroundWorker::SetWorkErrorHandler(
            [&](TBackgroundWorker *, const QString &aMessage) { aRun.errors << aMessage; });
        worker.Execute();
        // This thread is busy here until the worker ends, so changes handed over to it have to run
        // inside the wait. The handlers refer to locals and to aRun, which must live until then.
        worker.WaitFor();
        TBackgroundWorker::SetWorkErrorHandler({});
        // The model outlives this call, but its handler refers to the local uiThread.
        aModel.SetOnChanged({});
    }

private slots:
    void progressReportsEachGroupInOrder();
    void cancellationKeepsWhatWasBuilt();
    void sameSubFolderTwiceEndsRebuildAndKeepsMenu();
    void entriesBuiltSoFarAreVisibleDuringRebuild();
};

void TestMenuRebuild::progressReportsEachGroupInOrder()
{
    TKApplicationGroups groups;
    AddAppGroup(groups, "beta");
    AddAppGroup(groups, "Alpha", "Cat");
    AddAppGroup(groups, "Gamma");
    TKAppListModel model;
    Run run;
    RunRebuild(model, groups, run);

    QVERIFY(run.completed);
    QVERIFY(!run.cancelled);
    QVERIFY(run.errors.isEmpty());
    QCOMPARE(run.counters, (QList<int>{1, 2, 3}));
    // Character-code order, whatever the order of adding: "Gamma" (G is 0x47) comes before "beta"
    // (b is 0x62).
    QCOMPARE(run.messages, (QStringList{"Loading application group Alpha", "Loading application group Gamma",
                                        "Loading application group beta"}));
    QVERIFY(run.changes > 0);
    QVERIFY2(!run.changesOffThread, "the menu was changed outside the user-interface thread");
    // Alpha has a category, so it is not at the top level; its category follows the separator.
    QCOMPARE(TopEntries(model), (QStringList{"Gamma", "beta", "-", "Cat"}));
}

void TestMenuRebuild::cancellationKeepsWhatWasBuilt()
{
    QTemporaryDir dir;
    Touch(dir.filePath("file.pdf"));
    TKApplicationGroups groups;
    AddAppGroup(groups, "A1", "Cat");
    AddFolderGroup(groups, "B2", dir.path());
    AddAppGroup(groups, "C3");
    AddAppGroup(groups, "D4");
    TKAppListModel model;
    Run run;
    // Cancel when the third group is announced: the loop stops before it.
    RunRebuild(model, groups, run, [](TBackgroundWorker *aW, int aCounter) {
        if (aCounter == 3)
            aW->Cancel();
    });

    QVERIFY(run.completed);
    // The third announcement is recorded before the cancel takes effect; a 4 would mean that the
    // loop went on to D4.
    QCOMPARE(run.counters, (QList<int>{1, 2, 3}));
    QVERIFY(run.errors.isEmpty());
    // Groups processed so far, their category, and the mode-0 separator stay.
    QCOMPARE(TopEntries(model), (QStringList{"B2", "-", "Cat"}));
    QCOMPARE(Captions(Child(model.TrayMenu(), "Cat")), QStringList{"A1"});
    QCOMPARE(Captions(Child(model.TrayMenu(), "B2")), (QStringList{"Open Folder", "-", "file"}));
    QCOMPARE(TreeTexts(model.GroupsNode()), (QStringList{"B2", "Cat"}));
    // The tree is expanded even when the rebuild was cut short.
    QVERIFY(model.GroupsNode()->Expanded());
}

void TestMenuRebuild::sameSubFolderTwiceEndsRebuildAndKeepsMenu()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub");
    TKApplicationGroups groups;
    AddAppGroup(groups, "A", "Tools");
    AddAppGroup(groups, "B");
    AddFolderGroup(groups, "C", dir.path(), "sub*;s*"); // both masks find "sub"
    AddAppGroup(groups, "D");
    TKAppListModel model;
    Run run;
    RunRebuild(model, groups, run);

    QVERIFY(run.completed);
    // A failure still reaches the completion handler, flagged as cancelled.
    QVERIFY(run.cancelled);
    QCOMPARE(run.errors, QStringList{"Group with same name already exist"});
    QCOMPARE(run.counters, (QList<int>{1, 2, 3}));
    // What was built stays reachable, the labelled group included; D never came.
    QCOMPARE(TopEntries(model), (QStringList{"B", "C", "-", "Tools"}));
    QCOMPARE(Captions(Child(model.TrayMenu(), "Tools")), QStringList{"A"});
    QVERIFY(!Child(model.TrayMenu(), "D"));
    QCOMPARE(TreeTexts(model.GroupsNode()), (QStringList{"B", "C", "Tools"}));
}

void TestMenuRebuild::entriesBuiltSoFarAreVisibleDuringRebuild()
{
    TKApplicationGroups groups;
    AddAppGroup(groups, "G1");
    AddAppGroup(groups, "G2");
    AddAppGroup(groups, "G3");
    TKAppListModel model;
    Run run;
    QList<QStringList> seen;
    RunRebuild(model, groups, run, [&](TBackgroundWorker *, int) { seen << TopEntries(model); });
    // One list per announcement: nothing at 1, G1 at 2, G1 and G2 at 3. G3 cannot show up, as no
    // announcement follows it.
    QCOMPARE(seen, (QList<QStringList>{{}, {"G1"}, {"G1", "G2"}}));
}

QTEST_GUILESS_MAIN(TestMenuRebuild)
#include "tst_MenuRebuild.moc"
