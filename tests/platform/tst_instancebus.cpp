// The launcher command's door on a private session bus: a request sent by
// another process reaches the serving one, nobody serving is said at once,
// a second launcher cannot take the name, and without a bus the local socket
// carries the request. This same executable is the other process, started
// with --send or --serve.

#include "platform/KInstanceHandover.h"
#include "platform/linux/KInstanceBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <signal.h>
#include <unistd.h>

using namespace kplatform;

Q_DECLARE_METATYPE(std::optional<uint>)
Q_DECLARE_METATYPE(kplatform::HandoverResult)

namespace {

const char *RequestWord(InstanceRequest aRequest)
{
    return aRequest == InstanceRequest::ShowFind ? "ShowFind" : "ShowMenu";
}

// --send menu|find SOCKET: exit 0 when the request was taken, else 1 and why.
int SendMode(const char *aWhat, const char *aSocket)
{
    InstanceBus bus(QString::fromLocal8Bit(aSocket));
    QString error;
    const bool sent = bus.Send(std::strcmp(aWhat, "find") == 0 ? InstanceRequest::ShowFind : InstanceRequest::ShowMenu,
                               &error);
    if (!sent)
        std::printf("not sent: %s\n", qPrintable(error));
    return sent ? 0 : 1;
}

// --serve SOCKET: says "serving" or "refused", then each request's name,
// until standard input closes.
int ServeMode(const char *aSocket)
{
    InstanceBus bus(QString::fromLocal8Bit(aSocket));
    QString error;
    const bool served = bus.Serve(
        [](InstanceRequest aRequest) {
            std::printf("%s\n", RequestWord(aRequest));
            std::fflush(stdout);
        },
        &error);
    std::printf(served ? "serving\n" : "refused: %s\n", qPrintable(error));
    std::fflush(stdout);
    if (!served)
        return 1;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

// A door that takes requests only from its aTakesFrom-th on (-1: never).
class CountingDoor : public IInstanceBus {
public:
    explicit CountingDoor(int aTakesFrom) : FTakesFrom(aTakesFrom) {}
    bool Serve(std::function<void(InstanceRequest)>, QString *) override { return true; }
    bool Send(InstanceRequest, QString *aError) override
    {
        ++Sent;
        if (FTakesFrom >= 0 && Sent >= FTakesFrom)
            return true;
        *aError = QStringLiteral("nobody there");
        return false;
    }
    int Sent = 0;

private:
    int FTakesFrom;
};

// A lock that frees from its aFreeFrom-th claim on (-1: never).
class CountingLock : public ISingleInstance {
public:
    explicit CountingLock(int aFreeFrom) : FFreeFrom(aFreeFrom) {}
    bool TryAcquire(const QString &) override
    {
        ++Tries;
        return FFreeFrom >= 0 && Tries >= FFreeFrom;
    }
    int Tries = 0;

private:
    int FFreeFrom;
};

} // namespace

class TestInstanceBus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void nobodyServingIsSaidAtOnce();
    void requestsReachTheServingLauncher();
    void anotherSessionKeepsItsOwnLauncher();
    void withoutABusTheSocketCarriesTheRequest();
    void handOver_data();
    void handOver();
    void onlyTheSameUserMayAsk_data();
    void onlyTheSameUserMayAsk();

private:
    // This executable as the other process; aBus: with the private bus.
    int RunChild(const QStringList &aArguments, bool aBus, QByteArray *aOutput = nullptr);
    QProcessEnvironment ChildEnvironment(bool aBus) const;

    QTemporaryDir FDir;
    QString FSocket;
    qint64 FBusPid = 0;
};

void TestInstanceBus::initTestCase()
{
    QVERIFY(FDir.isValid());
    FSocket = FDir.filePath(QStringLiteral("door.socket"));
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1"),
                  QStringLiteral("--fork")});
    if (!daemon.waitForStarted())
        QSKIP("dbus-daemon is not installed (scripts/setup.sh)");
    QVERIFY(daemon.waitForFinished());
    const QList<QByteArray> lines = daemon.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    FBusPid = lines.at(1).trimmed().toLongLong();
    // Before anything asks for the session bus: it connects on first use.
    qputenv("DBUS_SESSION_BUS_ADDRESS", lines.at(0).trimmed());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestInstanceBus::cleanupTestCase()
{
    if (FBusPid > 0)
        ::kill(pid_t(FBusPid), SIGTERM);
}

QProcessEnvironment TestInstanceBus::ChildEnvironment(bool aBus) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!aBus) {
        // Nothing where Qt looks for a bus: no address, a runtime folder
        // without "bus", no X display to start one on.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
    }
    return environment;
}

int TestInstanceBus::RunChild(const QStringList &aArguments, bool aBus, QByteArray *aOutput)
{
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment(aBus));
    child.start(QCoreApplication::applicationFilePath(), aArguments);
    if (!child.waitForStarted())
        return -1;
    // This process may be the one serving: it answers while it waits.
    QDeadlineTimer deadline(20000);
    while (!child.waitForFinished(10)) {
        if (deadline.hasExpired())
            return -1;
        QCoreApplication::processEvents();
    }
    if (aOutput)
        *aOutput = child.readAllStandardOutput();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

void TestInstanceBus::nobodyServingIsSaidAtOnce()
{
    QByteArray output;
    QCOMPARE(RunChild({QStringLiteral("--send"), QStringLiteral("menu"), FSocket}, true, &output), 1);
    QVERIFY2(output.startsWith("not sent: "), output.constData());
}

void TestInstanceBus::requestsReachTheServingLauncher()
{
    QList<InstanceRequest> received;
    {
        InstanceBus bus(FSocket);
        QString error;
        QVERIFY2(bus.Serve([&received](InstanceRequest aRequest) { received << aRequest; }, &error),
                 qPrintable(error));
        // The caller is answered before the request is carried out, so a
        // blocking call never waits on a window of the launcher.
        QCOMPARE(RunChild({QStringLiteral("--send"), QStringLiteral("menu"), FSocket}, true), 0);
        QCOMPARE(RunChild({QStringLiteral("--send"), QStringLiteral("find"), FSocket}, true), 0);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received, (QList<InstanceRequest>{InstanceRequest::ShowMenu, InstanceRequest::ShowFind}));

        // What a key binding in the desktop's settings may run instead of
        // the launcher itself.
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.kovra.Launcher"), QStringLiteral("/org/kovra/Launcher"),
                    QStringLiteral("org.kovra.Launcher.ShowMenu")});
        if (send.waitForStarted()) {
            while (!send.waitForFinished(10))
                QCoreApplication::processEvents();
            QCOMPARE(send.exitCode(), 0);
            QTRY_COMPARE(received.size(), 3);
            QCOMPARE(received.last(), InstanceRequest::ShowMenu);
        }
    }
    // The name goes with the launcher.
    QCOMPARE(RunChild({QStringLiteral("--send"), QStringLiteral("menu"), FSocket}, true), 1);
}

// One bus per user may span several sessions: the launcher of another
// session cannot take the name, serves its own session through its socket,
// and neither takes the other's requests.
void TestInstanceBus::anotherSessionKeepsItsOwnLauncher()
{
    QList<InstanceRequest> received;
    InstanceBus bus(FSocket);
    QString error;
    QVERIFY2(bus.Serve([&received](InstanceRequest aRequest) { received << aRequest; }, &error), qPrintable(error));

    const QString otherSocket = FDir.filePath(QStringLiteral("other.socket"));
    QProcessEnvironment otherSession = ChildEnvironment(true);
    otherSession.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
    otherSession.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess server;
    server.setProcessEnvironment(otherSession);
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), otherSocket});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY(server.canReadLine());
    QCOMPARE(server.readLine().trimmed(), QByteArray("serving"));

    QProcess sender;
    sender.setProcessEnvironment(otherSession);
    sender.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--send"), QStringLiteral("find"), otherSocket});
    QVERIFY(sender.waitForStarted());
    QTRY_COMPARE(sender.state(), QProcess::NotRunning); // this process answers its question meanwhile
    QCOMPARE(sender.exitCode(), 0);
    QTRY_VERIFY(server.canReadLine());
    QCOMPARE(server.readLine().trimmed(), QByteArray("ShowFind"));
    QCOMPARE(received, QList<InstanceRequest>());

    server.closeWriteChannel();
    QVERIFY(server.waitForFinished(10000));
}

void TestInstanceBus::withoutABusTheSocketCarriesTheRequest()
{
    QProcess server;
    server.setProcessEnvironment(ChildEnvironment(false));
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), FSocket});
    QVERIFY(server.waitForStarted());
    QVERIFY(server.waitForReadyRead(10000));
    QCOMPARE(server.readLine().trimmed(), QByteArray("serving"));

    QCOMPARE(RunChild({QStringLiteral("--send"), QStringLiteral("find"), FSocket}, false), 0);
    // Read meanwhile, while this process waited for the sender.
    QVERIFY(server.canReadLine() || server.waitForReadyRead(10000));
    QCOMPARE(server.readLine().trimmed(), QByteArray("ShowFind"));

    server.closeWriteChannel();
    QVERIFY(server.waitForFinished(10000));
    QByteArray output;
    QCOMPARE(RunChild({QStringLiteral("--send"), QStringLiteral("menu"), FSocket}, false, &output), 1);
    QVERIFY2(output.contains("No launcher runs in this session."), output.constData());
}

void TestInstanceBus::handOver_data()
{
    QTest::addColumn<int>("takesFrom"); // the send the running launcher takes first
    QTest::addColumn<int>("freeFrom");  // the claim of the lock that succeeds first
    QTest::addColumn<HandoverResult>("result");
    QTest::addColumn<int>("sent");
    QTest::newRow("a launcher serves") << 1 << -1 << HandoverResult::Delivered << 1;
    QTest::newRow("none runs: this start is the launcher") << -1 << 1 << HandoverResult::StartHere << 1;
    QTest::newRow("one starting: its door opens a moment later") << 4 << -1 << HandoverResult::Delivered << 4;
    QTest::newRow("one ending meanwhile") << -1 << 3 << HandoverResult::StartHere << 3;
    QTest::newRow("one that never answers") << -1 << -1 << HandoverResult::NoAnswer << -1;
}

void TestInstanceBus::handOver()
{
    QFETCH(int, takesFrom);
    QFETCH(int, freeFrom);
    QFETCH(HandoverResult, result);
    QFETCH(int, sent);
    CountingDoor door(takesFrom);
    CountingLock lock(freeFrom);
    QString error;
    QCOMPARE(HandOverRequest(door, &lock, QStringLiteral("Kovra_Launcher"), InstanceRequest::ShowMenu, 1000, &error),
             result);
    if (sent > 0)
        QCOMPARE(door.Sent, sent);
    else
        QVERIFY(door.Sent > 1); // asked again while it waited
    if (result == HandoverResult::NoAnswer)
        QCOMPARE(error, QStringLiteral("nobody there"));
}

void TestInstanceBus::onlyTheSameUserMayAsk_data()
{
    QTest::addColumn<std::optional<uint>>("caller");
    QTest::addColumn<uint>("own");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("same user") << std::optional<uint>(1000) << 1000u << true;
    QTest::newRow("root, both") << std::optional<uint>(0) << 0u << true;
    QTest::newRow("another user") << std::optional<uint>(1001) << 1000u << false;
    QTest::newRow("root asking a user's launcher") << std::optional<uint>(0) << 1000u << false;
    QTest::newRow("a user asking root's launcher") << std::optional<uint>(1000) << 0u << false;
    QTest::newRow("user unknown to the bus") << std::optional<uint>() << 1000u << false;
}

void TestInstanceBus::onlyTheSameUserMayAsk()
{
    QFETCH(std::optional<uint>, caller);
    QFETCH(uint, own);
    QFETCH(bool, allowed);
    QCOMPARE(InstanceCallerAllowed(caller, uid_t(own)), allowed);
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--send") == 0) {
        QCoreApplication app(argc, argv);
        return SendMode(argv[2], argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return ServeMode(argv[2]);
    }
    QCoreApplication app(argc, argv);
    TestInstanceBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instancebus.moc"
