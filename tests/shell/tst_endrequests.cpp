// End requests from outside the program: the signals a desktop, a terminal
// or `kill` send, and the session manager's quit request. Real signals are
// raised in this process; each must reach the handler through the event
// loop, which goes on running until the handler ends it.

#include "shell/Kovra.Launcher.EndRequests.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <csignal>

class TestEndRequests : public QObject {
    Q_OBJECT
private slots:
    void endsTheLoopOnce_data();
    void endsTheLoopOnce();
    void previousHandlersComeBack();
};

void TestEndRequests::endsTheLoopOnce_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: the session manager's quit request
    QTest::addColumn<int>("repeat");
    QTest::newRow("SIGTERM") << int(SIGTERM) << 1;
    QTest::newRow("SIGINT") << int(SIGINT) << 1;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 1;
    QTest::newRow("SIGTERM three times at once") << int(SIGTERM) << 3;
    QTest::newRow("quit request") << 0 << 1;
}

void TestEndRequests::endsTheLoopOnce()
{
    QFETCH(int, signalNumber);
    QFETCH(int, repeat);
    int calls = 0;
    TKEndRequests requests([&] {
        ++calls;
        QCoreApplication::exit(0);
    });
    QVERIFY(requests.CatchesSignals());
    // Inside a nested loop, as when a modal window is open.
    QTimer::singleShot(0, this, [&] {
        QEventLoop modal;
        QTimer::singleShot(0, &modal, [&] {
            for (int i = 0; i < repeat; ++i) {
                if (signalNumber)
                    ::raise(signalNumber);
                else
                    QCoreApplication::quit(); // the quit event a session manager sends
            }
        });
        QTimer::singleShot(5000, &modal, [&] { modal.exit(1); });
        modal.exec();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(calls, 1);
    // The process is still here: the signal's default action (ending it
    // without saving) never ran.
}

void TestEndRequests::previousHandlersComeBack()
{
    static int seen = 0;
    struct sigaction mine = {};
    mine.sa_handler = [](int) { ++seen; };
    sigemptyset(&mine.sa_mask);
    struct sigaction before = {};
    QCOMPARE(::sigaction(SIGHUP, &mine, &before), 0);
    {
        int calls = 0;
        TKEndRequests requests([&] { ++calls; });
        ::raise(SIGHUP);
        QTRY_COMPARE(calls, 1);
        QCOMPARE(seen, 0);
    }
    ::raise(SIGHUP);
    QCOMPARE(seen, 1);
    ::sigaction(SIGHUP, &before, nullptr);
}

QTEST_GUILESS_MAIN(TestEndRequests)
#include "tst_endrequests.moc"
