// The instance lock, held by this process and by a helper process (this same
// executable started with --hold) that is killed as a crash would end it.

#include "platform/linux/KLinuxSingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace kplatform;

namespace {

// Helper mode: take the lock, say whether it was got, keep it until killed
// or until standard input closes.
int HoldLock(const char *aFolder, const char *aName, const char *aDisplay)
{
    // Lives on the stack of this function, so the lock is held until the reading loop below ends
    // or the process is killed.
    LinuxSingleInstance instance(QString::fromLocal8Bit(aFolder), QString::fromLocal8Bit(aDisplay));
    const bool got = instance.TryAcquire(QString::fromLocal8Bit(aName));
    std::printf(got ? "held\n" : "busy\n");
    // Standard output is a pipe here and therefore buffered. Without the flush the parent would
    // wait for a line that only appears when the helper ends.
    std::fflush(stdout);
    char buffer[16];
    // Blocks until the parent closes the write channel; whatever is sent before that is discarded.
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    // The exit code repeats the printed answer, so a parent can check 1 for a refused claim.
    return got ? 0 : 1;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondClaimFailsWhileTheFirstHolds();
    void releasedWhenTheHolderIsDestroyed();
    void namesAndDisplaysAreSeparate();
    void otherProcessHoldsUntilItDies();
    void lockFileIsPerUserAndDisplay();
    void everySpellingOfOneServerGivesOneKey_data();
    void everySpellingOfOneServerGivesOneKey();
    void anotherSpellingInAnotherProcessIsTurnedAway();
    void noPlaceForALockDoesNotStopTheStart();
    void oneLauncherPerWaylandSession_data();
    void oneLauncherPerWaylandSession();

private:
    // One folder serves the whole run, so lock files from earlier tests stay in it. Tests that
    // take a lock here use a lock name of their own to keep out of each other's way.
    QTemporaryDir FDir;
};

// Two objects in one process stand for two launchers. A lock that belonged to the process as a
// whole would let the second claim through.
void TestSingleInstance::secondClaimFailsWhileTheFirstHolds()
{
    LinuxSingleInstance first(FDir.path(), QStringLiteral(":0"));
    LinuxSingleInstance second(FDir.path(), QStringLiteral(":0"));
    QVERIFY(first.TryAcquire(QStringLiteral("Kovra_Launcher")));
    QVERIFY(!second.TryAcquire(QStringLiteral("Kovra_Launcher")));
    QVERIFY(first.TryAcquire(QStringLiteral("Kovra_Launcher"))); // the holder asking again keeps it
}

void TestSingleInstance::releasedWhenTheHolderIsDestroyed()
{
    auto first = std::make_unique<LinuxSingleInstance>(FDir.path(), QStringLiteral(":0"));
    QVERIFY(first->TryAcquire(QStringLiteral("Released")));
    LinuxSingleInstance second(FDir.path(), QStringLiteral(":0"));
    QVERIFY(!second.TryAcquire(QStringLiteral("Released")));
    // Destroying the object is the release; no separate call is made. The second object, refused a
    // moment ago, must then succeed, so a failed claim does not spoil it.
    first.reset();
    QVERIFY(second.TryAcquire(QStringLiteral("Released")));
}

// All three locks are held at the same time, and each of the others differs from the first in just
// one part: the display or the name.
void TestSingleInstance::namesAndDisplaysAreSeparate()
{
    LinuxSingleInstance a(FDir.path(), QStringLiteral(":0"));
    LinuxSingleInstance otherDisplay(FDir.path(), QStringLiteral(":1"));
    LinuxSingleInstance otherName(FDir.path(), QStringLiteral(":0"));
    QVERIFY(a.TryAcquire(QStringLiteral("Separate")));
    QVERIFY(otherDisplay.TryAcquire(QStringLiteral("Separate")));
    QVERIFY(otherName.TryAcquire(QStringLiteral("Separate_Other")));
}

void TestSingleInstance::otherProcessHoldsUntilItDies()
{
    QProcess holder;
    // Without a display argument main() gives the helper ":9", so the object below has to use ":9"
    // too.
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--hold"), FDir.path(), QStringLiteral("Crashy")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead());
    // Reading the answer also fixes the order: the helper has the lock before this process tries
    // for it.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    LinuxSingleInstance mine(FDir.path(), QStringLiteral(":9"));
    QVERIFY(!mine.TryAcquire(QStringLiteral("Crashy")));

    // A crashed holder leaves its lock file behind; the lock itself goes.
    holder.kill();
    // The kernel drops the lock when the process ends, so the claim below must wait for that end.
    QVERIFY(holder.waitForFinished());
    QVERIFY(QFileInfo::exists(mine.LockFilePath(QStringLiteral("Crashy"))));
    QVERIFY(mine.TryAcquire(QStringLiteral("Crashy")));

    // And now the other way round: we hold, a new process is turned away.
    QProcess late;
    late.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--hold"), FDir.path(), QStringLiteral("Crashy")});
    QVERIFY(late.waitForStarted());
    QVERIFY(late.waitForReadyRead());
    QCOMPARE(late.readLine().trimmed(), QByteArray("busy"));
    // Closing its input ends the helper's reading loop, so it exits by itself and needs no kill.
    late.closeWriteChannel();
    QVERIFY(late.waitForFinished());
}

void TestSingleInstance::lockFileIsPerUserAndDisplay()
{
    // qgetenv() returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The isNull() check below restores either state correctly.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    // With no folder given, the path comes from the environment.
    const QString inTemp = LinuxSingleInstance({}, QStringLiteral("host:10.0")).LockFilePath(QStringLiteral("Kovra_Launcher"));
    qputenv("XDG_RUNTIME_DIR", FDir.path().toLocal8Bit());
    const QString inRuntime = LinuxSingleInstance({}, QStringLiteral(":0")).LockFilePath(QStringLiteral("Kovra_Launcher"));
    // Put back before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the changed variable to the tests that follow.
    if (runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtime);

    // The temporary folder is shared between users, so the user id is part of the name.
    // "host:10.0" loses its screen and turns the colon into an underscore, giving "host_10".
    QCOMPARE(inTemp, QStringLiteral("%1/Kovra_Launcher-%2-host_10.lock").arg(QDir::tempPath()).arg(::getuid()));
    // The runtime folder already belongs to one user, so the name needs no user id there.
    QCOMPARE(inRuntime, FDir.path() + QStringLiteral("/Kovra_Launcher-_0.lock"));
}

void TestSingleInstance::everySpellingOfOneServerGivesOneKey_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("key");
    const QString own = QSysInfo::machineHostName();
    // An empty host name would turn the rows built from it into plain ":0" and test nothing new.
    QVERIFY(!own.isEmpty());
    const QString shortOwn = own.section(QLatin1Char('.'), 0, 0);

    QTest::newRow("plain") << ":0" << ":0";
    QTest::newRow("screen") << ":0.0" << ":0";
    QTest::newRow("other screen") << ":0.1" << ":0";
    // The display number is compared as a number, so ":007" and ":7" are one server.
    QTest::newRow("leading zeros") << ":007.0" << ":7";
    QTest::newRow("unix") << "unix:0" << ":0";
    QTest::newRow("unix protocol") << "unix/:0.0" << ":0";
    QTest::newRow("localhost") << "localhost:0" << ":0";
    QTest::newRow("localhost any case, screen") << "LocalHost:0.0" << ":0";
    QTest::newRow("tcp to localhost") << "tcp/localhost:0" << ":0";
    QTest::newRow("loopback v4") << "127.0.0.1:0" << ":0";
    QTest::newRow("loopback v6") << "[::1]:0.0" << ":0";
    // Without brackets only the last colon separates the display number; those before it belong to
    // the address.
    QTest::newRow("loopback v6 bare") << "::1:0" << ":0";
    QTest::newRow("own host name") << own + ":0" << ":0";
    QTest::newRow("own host name upper case, screen") << own.toUpper() + ":0.1" << ":0";
    QTest::newRow("own short name") << shortOwn + ":0" << ":0";
    QTest::newRow("socket path") << "/tmp/.X11-unix/X0" << ":0";
    QTest::newRow("socket path, screen") << "/tmp/.X11-unix/X3.1" << ":3";
    // Other servers stay apart.
    QTest::newRow("display 1") << ":1" << ":1";
    QTest::newRow("localhost display 10") << "localhost:10.0" << ":10";
    QTest::newRow("display 10 is not 1") << ":10" << ":10";
    QTest::newRow("far host") << "far.example.org:0" << "far.example.org:0";
    QTest::newRow("far host, screen, case") << "FAR.example.org:0.2" << "far.example.org:0";
    QTest::newRow("far host in tcp") << "tcp/far.example.org:3" << "far.example.org:3";
    QTest::newRow("far v6 host") << "[fe80::1]:2" << "fe80::1:2";
    // No X display at all: kept as it is.
    QTest::newRow("wayland socket") << "wayland-0" << "wayland-0";
    QTest::newRow("no number") << "host:abc" << "host:abc";
    QTest::newRow("screen without digits") << "host:0." << "host:0.";
    QTest::newRow("socket path without number") << "/tmp/.X11-unix/X" << "/tmp/.X11-unix/X";
}

void TestSingleInstance::everySpellingOfOneServerGivesOneKey()
{
    QFETCH(QString, display);
    QFETCH(QString, key);
    // DisplayKey() is static, so the spelling rules are checked here without taking any lock.
    QCOMPARE(LinuxSingleInstance::DisplayKey(display), key);
}

// The running instance was started with one spelling, the next start with
// another: it must find the first.
void TestSingleInstance::anotherSpellingInAnotherProcessIsTurnedAway()
{
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--hold"), FDir.path(), QStringLiteral("Spelled"), QStringLiteral(":5")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead());
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    // Each of these must reduce to the holder's ":5": the screen is dropped, and the local host
    // names and "unix" mean this machine.
    const QStringList spellings{QStringLiteral(":5.0"), QStringLiteral("localhost:5"), QStringLiteral("unix:5"),
                                QSysInfo::machineHostName() + QStringLiteral(":5.1")};
    for (const QString &spelling : spellings) {
        QProcess late;
        late.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--hold"), FDir.path(), QStringLiteral("Spelled"), spelling});
        QVERIFY(late.waitForStarted());
        QVERIFY(late.waitForReadyRead());
        QVERIFY2(late.readLine().trimmed() == "busy", qPrintable(spelling));
        late.closeWriteChannel();
        QVERIFY(late.waitForFinished());
        QCOMPARE(late.exitCode(), 1);
    }
    // Another server is another session.
    LinuxSingleInstance otherServer(FDir.path(), QStringLiteral("localhost:6"));
    // Succeeds while the helper still holds ":5", so the refusals above were about the server and
    // not the name.
    QVERIFY(otherServer.TryAcquire(QStringLiteral("Spelled")));

    // This holder ends normally, where the crash test kills it; the lock must be free afterwards
    // in both cases.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
    LinuxSingleInstance after(FDir.path(), QStringLiteral("unix:5.0"));
    QVERIFY(after.TryAcquire(QStringLiteral("Spelled")));
}

// Refusing to start because no lock file can be made would lock the user
// out for good; one instance too many is the lesser harm.
void TestSingleInstance::noPlaceForALockDoesNotStopTheStart()
{
    LinuxSingleInstance nowhere(FDir.filePath(QStringLiteral("missing/folder")), QStringLiteral(":0"));
    QVERIFY(nowhere.TryAcquire(QStringLiteral("Kovra_Launcher")));
    // The missing folder must not be created on the way either; the claim above is granted without
    // any file behind it.
    QVERIFY(!QFileInfo::exists(nowhere.LockFilePath(QStringLiteral("Kovra_Launcher"))));
}

namespace {

// DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR and XDG_SESSION_TYPE, "-" for unset.
using SessionVariables = QStringList;
// The order must match the positions in SessionVariables, since both loops pair the two lists by
// index. A fifth variable would also need the loop bounds changed.
const char *const cSessionVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE"};

// Sets the variables for its lifetime, then puts back what was there.
class SessionEnvironment {
public:
    // The list must hold four entries, because at() does not accept an index beyond the end.
    explicit SessionEnvironment(const SessionVariables &aValues)
    {
        for (int i = 0; i < 4; ++i) {
            FSaved << (qEnvironmentVariableIsSet(cSessionVariables[i]) ? qgetenv(cSessionVariables[i]) : QByteArray());
            // Kept apart from the value, so that a variable set to nothing is not unset
            // afterwards.
            FWasSet << qEnvironmentVariableIsSet(cSessionVariables[i]);
            if (aValues.at(i) == QLatin1String("-"))
                qunsetenv(cSessionVariables[i]);
            else
                qputenv(cSessionVariables[i], aValues.at(i).toLocal8Bit());
        }
    }
    // Runs on early returns from a failed check as well, so the variables are put back in that
    // case too.
    ~SessionEnvironment()
    {
        for (int i = 0; i < 4; ++i) {
            if (FWasSet.at(i))
                qputenv(cSessionVariables[i], FSaved.at(i));
            else
                qunsetenv(cSessionVariables[i]);
        }
    }

private:
    QList<QByteArray> FSaved;
    QList<bool> FWasSet;
};

} // namespace

void TestSingleInstance::oneLauncherPerWaylandSession_data()
{
    QTest::addColumn<SessionVariables>("first");
    QTest::addColumn<SessionVariables>("second");
    QTest::addColumn<bool>("sameSession"); // the second start is refused

    // These paths serve only as values for XDG_RUNTIME_DIR and WAYLAND_DISPLAY; the locks
    // themselves are made in FDir.
    const QString a = QStringLiteral("/run/user/1000");
    const QString b = QStringLiteral("/run/user/1000/nested");
    // One Wayland session, the launchers started with and without
    // Xwayland's DISPLAY (a terminal has it, a user service may not).
    QTest::newRow("native, then with Xwayland's DISPLAY")
        << SessionVariables{"-", "wayland-0", a, "wayland"} << SessionVariables{":0", "wayland-0", a, "wayland"}
        << true;
    QTest::newRow("Xwayland numbered differently, one compositor")
        << SessionVariables{":0", "wayland-1", a, "-"} << SessionVariables{":1", "wayland-1", a, "-"} << true;
    // A relative socket name belongs to the runtime folder, so "wayland-1" and
    // "/run/user/1000/wayland-1" are the same socket.
    QTest::newRow("socket named by its path and by its name")
        << SessionVariables{"-", a + "/wayland-1", a, "-"} << SessionVariables{"-", "wayland-1", a, "-"} << true;
    // With no WAYLAND_DISPLAY the session type still says Wayland, and the socket is taken to be
    // "wayland-0".
    QTest::newRow("session type only: the default socket")
        << SessionVariables{":0", "-", a, "wayland"} << SessionVariables{"-", "wayland-0", a, "wayland"} << true;
    // Two sessions.
    QTest::newRow("two compositors of one user")
        << SessionVariables{"-", "wayland-0", a, "wayland"} << SessionVariables{"-", "wayland-1", a, "wayland"}
        << false;
    QTest::newRow("same socket name in another runtime folder")
        << SessionVariables{":0", "wayland-0", a, "-"} << SessionVariables{":0", "wayland-0", b, "-"} << false;
    QTest::newRow("a Wayland session and an X server")
        << SessionVariables{":1", "wayland-0", a, "wayland"} << SessionVariables{":0", "-", a, "x11"} << false;
    // X11 as it always was: per X server.
    QTest::newRow("X11, one server") << SessionVariables{":0", "-", a, "x11"}
                                     << SessionVariables{"unix:0.0", "-", a, "-"} << true;
    QTest::newRow("X11, two servers") << SessionVariables{":0", "-", a, "x11"}
                                      << SessionVariables{":1", "-", a, "x11"} << false;
}

void TestSingleInstance::oneLauncherPerWaylandSession()
{
    QFETCH(SessionVariables, first);
    QFETCH(SessionVariables, second);
    QFETCH(bool, sameSession);

    // The lock files go into the test's folder whatever XDG_RUNTIME_DIR says.
    const QString name = QStringLiteral("Session_%1").arg(qHash(QLatin1String(QTest::currentDataTag())));
    // Declared outside the block so that the first launcher keeps its lock after its environment
    // has been put back.
    std::unique_ptr<LinuxSingleInstance> running;
    {
        SessionEnvironment environment(first);
        // Built without a display argument, so the session is worked out from the variables set
        // just above.
        running = std::make_unique<LinuxSingleInstance>(FDir.path());
        QVERIFY(running->TryAcquire(name));
    }
    SessionEnvironment environment(second);
    LinuxSingleInstance next(FDir.path());
    // A refused claim is what marks the two starts as one session, hence the negation.
    QCOMPARE(!next.TryAcquire(name), sameSession);
}

// Written out in place of the usual test macro because the executable is also its own helper. The
// --hold forms are handled before Qt Test sees the arguments, as it would not know that option.
int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--hold") == 0)
        return HoldLock(argv[2], argv[3], ":9");
    // The longer form names the display, which the spelling test needs to start helpers under
    // different names for one server.
    if (argc == 5 && std::strcmp(argv[1], "--hold") == 0)
        return HoldLock(argv[2], argv[3], argv[4]);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
