/*
 * Tests a background worker by running real worker threads and checking what its handlers see on
 * the main thread. Handlers are attached, Execute starts the run, and the test then serves the
 * event loop until IsWorking turns false, because reports and completion are delivered through the
 * main thread. Events are recorded as text lines in one shared list, so order, values and state
 * can be compared in a single step. Variables captured by the work lambdas are read either after a
 * waiting call has returned or after the run has ended, while plain cross-thread signals such as
 * "started" are atomics.
 */
#include "infrastructure/BackgroundWorker.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Collects what reaches the user-interface thread, in order.
struct TLog {
    // Not locked: entries are expected to be added on the main thread, and the flag below records
    // any call that breaks this.
    QStringList fEntries;
    // Latches to false on the first entry from another thread and is not set back, so one check at
    // the end covers the whole run.
    bool fAllOnMainThread = true;

    void Add(const QString &aEntry)
    {
        fEntries << aEntry;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            fAllOnMainThread = false;
    }
};

// Both arguments are captured or used by reference, so the log must outlive the handler calls.
// Each handler writes a fixed text format that the expected lists repeat literally; a bool prints
// as 0 or 1, so a normal end reads "complete 0 working=0".
void Attach(TBackgroundWorker &aWorker, TLog &aLog)
{
    aWorker.SetOnWorkProgress([&aLog](TBackgroundWorker *, int aPercent) { aLog.Add(QStringLiteral("progress %1").arg(aPercent)); });
    aWorker.SetOnWorkFeedback([&aLog](TBackgroundWorker *, int aId, int aValue) {
        aLog.Add(QStringLiteral("feedback %1 %2").arg(aId).arg(aValue));
    });
    aWorker.SetOnWorkComplete([&aLog](TBackgroundWorker *aW, bool aCancelled) {
        // IsWorking is sampled inside the handler to pin down that the worker already counts as
        // idle when completion is announced.
        aLog.Add(QStringLiteral("complete %1 working=%2").arg(aCancelled).arg(aW->IsWorking()));
    });
}

// Serves the event loop until the run has been completed.
bool RunToEnd(TBackgroundWorker &aWorker)
{
    // Sixty seconds bound the wait, so a worker that never completes gives false and fails the
    // caller's QVERIFY instead of looping forever.
    QDeadlineTimer deadline(60000);
    // Handlers run inside processEvents. The call returns once no events are pending, so the loop
    // polls IsWorking rather than sleeping until something arrives.
    while (aWorker.IsWorking() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !aWorker.IsWorking();
}

// Runs the call on the current thread and turns a worker exception into its message. An empty
// result means nothing was raised; exceptions of other types pass through to the caller.
QString ErrorOf(const std::function<void()> &aCall)
{
    try {
        aCall();
    } catch (const EBackgroundWorker &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name.
class TestBackgroundWorker : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row. The two error handlers are static
    // and capture locals of the test that set them, so leaving them installed would let a later
    // test call into destroyed variables.
    void cleanup()
    {
        TBackgroundWorker::SetWorkErrorHandler(nullptr);
        TBackgroundWorker::SetEventErrorHandler(nullptr);
    }

    void messagesArriveInOrderOnTheCallingThread()
    {
        TBackgroundWorker worker;
        worker.SetName(QStringLiteral("bkGndWorker"));
        TLog log;
        Attach(worker, log);
        // Written on the main thread inside Synchronize and read by the worker afterwards; the
        // blocking call orders the two accesses.
        int seenBySync = 0;
        quintptr idInWork = 0;
        // Mixes queued and waiting reports on purpose: a waiting report must not overtake the
        // queued ones sent before it.
        worker.SetOnWork([&](TBackgroundWorker *aW) {
            idInWork = aW->ThreadID();
            aW->ReportProgress(1);
            aW->ReportFeedback(2, 3);
            aW->ReportProgressWait(4);
            aW->ReportFeedbackWait(5, 6);
            aW->Synchronize([&] {
                log.Add(QStringLiteral("sync"));
                seenBySync = 7;
            });
            // The synchronised method has run before Synchronize returns.
            aW->ReportProgress(seenBySync == 7 ? -2 : -99);
            aW->ReportFeedback(-1, 0);
        });
        worker.Execute();
        // The work blocks in waiting reports that need the main thread, so it cannot have finished
        // before the event loop is served.
        QVERIFY(worker.IsWorking());
        QVERIFY(RunToEnd(worker));
        const QStringList expected{"progress 1", "feedback 2 3", "progress 4", "feedback 5 6", "sync",
                                   "progress -2",  "feedback -1 0", "complete 0 working=0"};
        QCOMPARE(log.fEntries, expected);
        QVERIFY(log.fAllOnMainThread);
        QVERIFY(idInWork != 0);
        QVERIFY(idInWork != reinterpret_cast<quintptr>(QThread::currentThreadId()));
        // The thread id is valid during a run only; it reads zero again once the run has
        // completed.
        QCOMPARE(worker.ThreadID(), quintptr(0));
        QVERIFY(!worker.IsCancelled());
    }

    void waitingReportsReturnAfterTheHandlerRan_data()
    {
        // Selects which blocking call the work method uses; the numbers match the branches in the
        // test below.
        QTest::addColumn<int>("kind");
        QTest::newRow("ReportProgressWait") << 0;
        QTest::newRow("ReportFeedbackWait") << 1;
        QTest::newRow("Synchronize") << 2;
    }
    void waitingReportsReturnAfterTheHandlerRan()
    {
        QFETCH(int, kind);
        TBackgroundWorker worker;
        int handled = 0; // written on the user-interface thread only before the worker reads it
        QList<int> seenByWorker;
        worker.SetOnWorkProgress([&](TBackgroundWorker *, int aValue) { handled = aValue; });
        worker.SetOnWorkFeedback([&](TBackgroundWorker *, int, int aValue) { handled = aValue; });
        worker.SetOnWork([&](TBackgroundWorker *aW) {
            // Repeating makes an early return likely to show: if round 7 came back before its
            // handler ran, the worker would record 6 instead of 7.
            for (int i = 1; i <= 50; ++i) {
                if (kind == 0)
                    aW->ReportProgressWait(i);
                else if (kind == 1)
                    aW->ReportFeedbackWait(0, i);
                else
                    aW->Synchronize([&handled, i] { handled = i; });
                seenByWorker << handled;
            }
        });
        worker.Execute();
        QVERIFY(RunToEnd(worker));
        QCOMPARE(seenByWorker.size(), 50);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(seenByWorker.at(i), i + 1);
    }

    void cancellation_data()
    {
        // Whether the work method acknowledges the cancel request or merely returns because of it.
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("returns early without accepting") << false;
    }
    void cancellation()
    {
        QFETCH(bool, accept);
        TBackgroundWorker worker;
        TLog log;
        Attach(worker, log);
        std::atomic<bool> started{false};
        worker.SetOnWork([&](TBackgroundWorker *aW) {
            started = true;
            // Cancel only raises a flag, so the work method has to poll for it; without this loop
            // the run would not react.
            while (!aW->CancellationPending())
                QThread::yieldCurrentThread();
            if (accept)
                aW->AcceptCancellation();
        });
        worker.Cancel(); // idle: nothing happens
        QVERIFY(!worker.CancellationPending());
        worker.Execute();
        // Waits until the work is really under way, so the Cancel below hits a running worker
        // rather than one still starting.
        QTRY_VERIFY(started.load());
        QVERIFY(!worker.CancellationPending());
        worker.Cancel();
        QVERIFY(worker.CancellationPending());
        QVERIFY(RunToEnd(worker));
        // The completion argument follows the acceptance, not the request: "complete 1 working=0"
        // when accepted, "complete 0 working=0" when the work just returned.
        QCOMPARE(log.fEntries, QStringList{QStringLiteral("complete %1 working=0").arg(accept)});
        QCOMPARE(worker.IsCancelled(), accept);
        // AcceptCancellation clears the pending flag; an early return leaves it.
        QCOMPARE(worker.CancellationPending(), !accept);

        // Both flags are cleared by the next run, not by the completion.
        worker.SetOnWork([](TBackgroundWorker *) {});
        worker.Execute();
        QVERIFY(!worker.CancellationPending());
        QVERIFY(!worker.IsCancelled());
        QVERIFY(RunToEnd(worker));
    }

    void executeWhileWorkingRaisesAndLeavesTheRunAlone()
    {
        TBackgroundWorker worker;
        worker.SetName(QStringLiteral("bkGndWorker"));
        TLog log;
        Attach(worker, log);
        // Gate that holds the first run open, so the second Execute is certain to meet a working
        // worker.
        std::atomic<bool> release{false};
        worker.SetOnWork([&](TBackgroundWorker *aW) {
            while (!release.load())
                QThread::yieldCurrentThread();
            // Sent after the rejected Execute, so its arrival shows that the first run kept its
            // handlers and finished normally.
            aW->ReportProgress(100);
        });
        worker.Execute();
        QCOMPARE(ErrorOf([&] { worker.Execute(); }),
                 QStringLiteral("The background worker named 'bkGndWorker' is already running"));
        QVERIFY(worker.IsWorking());
        release = true;
        QVERIFY(RunToEnd(worker));
        QCOMPARE(log.fEntries, (QStringList{"progress 100", "complete 0 working=0"}));
    }

    void workerOnlyCallsRaiseElsewhere_data()
    {
        QTest::addColumn<QString>("method");
        // The row name doubles as the method name that the expected error message must contain.
        for (const char *m : {"ReportProgress", "ReportProgressWait", "ReportFeedback", "ReportFeedbackWait",
                              "Synchronize", "AcceptCancellation"})
            QTest::newRow(m) << QString::fromLatin1(m);
    }
    void workerOnlyCallsRaiseElsewhere()
    {
        QFETCH(QString, method);
        TBackgroundWorker worker;
        worker.SetName(QStringLiteral("bkGndWorker"));
        // Captures by reference and is reused from three different threads or states; each must
        // raise the same message.
        auto call = [&] {
            if (method == "ReportProgress")
                worker.ReportProgress(1);
            else if (method == "ReportProgressWait")
                worker.ReportProgressWait(1);
            else if (method == "ReportFeedback")
                worker.ReportFeedback(1, 2);
            else if (method == "ReportFeedbackWait")
                worker.ReportFeedbackWait(1, 2);
            else if (method == "Synchronize")
                worker.Synchronize([] {});
            else
                worker.AcceptCancellation();
        };
        const QString expected =
            QStringLiteral("You must call 'bkGndWorker.%1' only inside the OnWork event handler").arg(method);
        // Idle worker, called from the user-interface thread.
        QCOMPARE(ErrorOf(call), expected);
        // Matters for the AcceptCancellation row: the rejected call must not have marked the
        // worker as cancelled.
        QVERIFY(!worker.IsCancelled());

        // Working, but called from the user-interface thread inside a handler.
        QString raisedInHandler;
        // The worker is blocked in ReportProgressWait while this handler runs, so the worker is
        // working but the caller is the wrong thread. The waiting calls must raise before they
        // block, or the main thread would wait for itself.
        worker.SetOnWorkProgress([&](TBackgroundWorker *, int) { raisedInHandler = ErrorOf(call); });
        worker.SetOnWork([](TBackgroundWorker *aW) { aW->ReportProgressWait(0); });
        worker.Execute();
        QVERIFY(RunToEnd(worker));
        QCOMPARE(raisedInHandler, expected);
        QVERIFY(!worker.IsCancelled());

        // From a third thread while the worker runs.
        QString raisedElsewhere;
        worker.SetOnWork([&](TBackgroundWorker *) {
            // ErrorOf catches the exception inside the new thread, since one escaping a
            // std::thread ends the program. Joining before the work returns makes the result
            // visible to the test.
            std::thread other([&] { raisedElsewhere = ErrorOf(call); });
            other.join();
        });
        worker.Execute();
        QVERIFY(RunToEnd(worker));
        QCOMPARE(raisedElsewhere, expected);
    }

    void waitForKeepsServingTheWorker()
    {
        TBackgroundWorker worker;
        TLog log;
        Attach(worker, log);
        worker.SetOnWorkComplete([&](TBackgroundWorker *aW, bool aCancelled) {
            log.Add(QStringLiteral("complete %1 working=%2").arg(aCancelled).arg(aW->IsWorking()));
        });
        std::atomic<bool> started{false};
        int synchronised = 0;
        worker.SetOnWork([&](TBackgroundWorker *aW) {
            started = true;
            int i = 0;
            // Blocks in waiting reports until the user-interface thread serves them.
            while (!aW->CancellationPending() || i < 20) {
                // Each round adds one log entry here and one count through Synchronize, which the
                // checks at the end rely on.
                aW->ReportProgressWait(i);
                aW->Synchronize([&] { ++synchronised; });
                ++i;
            }
            aW->AcceptCancellation();
        });
        worker.WaitFor(); // idle: returns at once
        QVERIFY(log.fEntries.isEmpty());
        worker.Execute();
        // Spins without processing events, so no report is delivered before WaitFor is called.
        while (!started.load())
            QThread::yieldCurrentThread();
        // The request alone does not end the loop: the work still completes at least 20 rounds,
        // which forces WaitFor to serve many blocking calls after cancellation.
        worker.Cancel();
        worker.WaitFor(); // no event loop: WaitFor alone must serve every report
        QVERIFY(!worker.IsWorking());
        // At least 20 progress entries plus the completion line.
        QVERIFY(log.fEntries.size() >= 21);
        QCOMPARE(log.fEntries.last(), QStringLiteral("complete 1 working=0"));
        // The completion line is the one entry without a matching synchronised call, hence the
        // minus one.
        QCOMPARE(synchronised, log.fEntries.size() - 1);
        for (int i = 0; i < log.fEntries.size() - 1; ++i)
            QCOMPARE(log.fEntries.at(i), QStringLiteral("progress %1").arg(i));
    }

    void exceptionInWorkIsShownAndEndsTheRunCancelled()
    {
        TBackgroundWorker worker;
        worker.SetName(QStringLiteral("bkGndWorker"));
        TLog log;
        Attach(worker, log);
        TBackgroundWorker::SetWorkErrorHandler([&](TBackgroundWorker *aW, const QString &aMessage) {
            log.Add(QStringLiteral("shown %1: %2 working=%3").arg(aW->Name(), aMessage).arg(aW->IsWorking()));
        });
        worker.SetOnWork([](TBackgroundWorker *aW) {
            aW->ReportProgress(10);
            throw std::runtime_error("Disk full");
        });
        worker.Execute();
        QVERIFY(RunToEnd(worker));
        // The error is shown while the run still counts as working, and completion follows with
        // cancelled set although nobody called Cancel.
        const QStringList expected{"progress 10", "shown bkGndWorker: Disk full working=1", "complete 1 working=0"};
        QCOMPARE(log.fEntries, expected);
        QVERIFY(log.fAllOnMainThread);
        QVERIFY(worker.IsCancelled());
    }

    void exceptionInHandlerReleasesTheWaitingWorker()
    {
        TBackgroundWorker worker;
        QStringList reported;
        TBackgroundWorker::SetEventErrorHandler([&](TBackgroundWorker *, std::exception_ptr aError) {
            reported << TBackgroundWorker::ExceptionMessage(aError);
        });
        worker.SetOnWorkProgress([](TBackgroundWorker *, int) { throw std::runtime_error("progress failed"); });
        // An int carries no message text, so it must be reported as "Unknown exception".
        worker.SetOnWorkFeedback([](TBackgroundWorker *, int, int) { throw 42; });
        bool returned = false;
        worker.SetOnWork([&](TBackgroundWorker *aW) {
            aW->ReportProgressWait(1);
            aW->ReportFeedbackWait(1, 1);
            aW->Synchronize([] { throw std::logic_error("sync failed"); });
            // Reached only if all three waiting calls came back normally, meaning a throwing
            // handler neither blocks the worker nor passes its exception to it.
            returned = true;
        });
        worker.Execute();
        QVERIFY(RunToEnd(worker));
        QVERIFY(returned);
        QCOMPARE(reported, (QStringList{"progress failed", "Unknown exception", "sync failed"}));
        // Unlike an exception in the work method, one in a handler leaves the run uncancelled.
        QVERIFY(!worker.IsCancelled());
    }

    void executeFromTheCompletionHandlerStartsTheNextRun()
    {
        TBackgroundWorker worker;
        int runs = 0;
        QStringList errors;
        worker.SetOnWork([](TBackgroundWorker *aW) { aW->ReportProgress(0); });
        worker.SetOnWorkProgress([&](TBackgroundWorker *, int) { ++runs; });
        worker.SetOnWorkComplete([&](TBackgroundWorker *aW, bool) {
            // Completions of runs 1 and 2 see counts 1 and 2 and start another run; the third sees
            // 3 and stops. That gives two Execute calls and two empty error strings.
            if (runs < 3)
                errors << ErrorOf([aW] { aW->Execute(); });
        });
        worker.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(runs, 3, 30000);
        // The count reaches 3 in the progress handler, before the third completion, so the last
        // run still has to be finished.
        QVERIFY(RunToEnd(worker));
        QCOMPARE(errors, (QStringList{QString(), QString()}));
    }

    void destroyingAWorkingWorkerStopsItAndReports()
    {
        QStringList reported;
        TBackgroundWorker::SetEventErrorHandler([&](TBackgroundWorker *, std::exception_ptr aError) {
            reported << TBackgroundWorker::ExceptionMessage(aError);
        });
        std::atomic<bool> started{false};
        bool progressHandled = false;
        {
            // The inner scope destroys the worker while its work method is still looping, which is
            // the situation under test.
            TBackgroundWorker worker;
            worker.SetName(QStringLiteral("bkGndUpdateAppList"));
            worker.SetOnWorkProgress([&](TBackgroundWorker *, int) { progressHandled = true; });
            worker.SetOnWork([&](TBackgroundWorker *aW) {
                started = true;
                while (!aW->CancellationPending())
                    aW->ReportProgressWait(1); // must be released, not served
            });
            worker.Execute();
            // Events are deliberately not processed here, so the first waiting report stays
            // undelivered until the destructor runs.
            while (!started.load())
                QThread::yieldCurrentThread();
        }
        // The destructor reports through the event error handler instead of throwing, and exactly
        // once.
        QCOMPARE(reported, QStringList{"Before closing the application, 'bkGndUpdateAppList' must be stopped"});
        QVERIFY(!progressHandled);
        QCoreApplication::processEvents(); // stale wake-ups of the gone worker do nothing
    }
};

// Generates main with a QCoreApplication, which supplies the event loop without needing a display.
// The moc output is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestBackgroundWorker)
#include "tst_BackgroundWorker.moc"
