// The instance lock, held by this process and by a helper process (this same
// executable started with --hold) that is killed as a crash would end it.

#include "platform/linux/KLinuxSingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace kplatform;

namespace {

// Helper mode: take the lock, say whether it was got, keep it until killed
// or until standard input closes.
int HoldLock(const char *aFolder, const char *aName)
{
    LinuxSingleInstance instance(QString::fromLocal8Bit(aFolder), QStringLiteral(":9"));
    const bool got = instance.TryAcquire(QString::fromLocal8Bit(aName));
    std::printf(got ? "held\n" : "busy\n");
    std::fflush(stdout);
    char buffer[16];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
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
    void noPlaceForALockDoesNotStopTheStart();

private:
    QTemporaryDir FDir;
};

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
    first.reset();
    QVERIFY(second.TryAcquire(QStringLiteral("Released")));
}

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
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--hold"), FDir.path(), QStringLiteral("Crashy")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead());
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    LinuxSingleInstance mine(FDir.path(), QStringLiteral(":9"));
    QVERIFY(!mine.TryAcquire(QStringLiteral("Crashy")));

    // A crashed holder leaves its lock file behind; the lock itself goes.
    holder.kill();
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
    late.closeWriteChannel();
    QVERIFY(late.waitForFinished());
}

void TestSingleInstance::lockFileIsPerUserAndDisplay()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString inTemp = LinuxSingleInstance({}, QStringLiteral("host:10.0")).LockFilePath(QStringLiteral("Kovra_Launcher"));
    qputenv("XDG_RUNTIME_DIR", FDir.path().toLocal8Bit());
    const QString inRuntime = LinuxSingleInstance({}, QStringLiteral(":0")).LockFilePath(QStringLiteral("Kovra_Launcher"));
    if (runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtime);

    QCOMPARE(inTemp, QStringLiteral("%1/Kovra_Launcher-%2-host_10.0.lock").arg(QDir::tempPath()).arg(::getuid()));
    QCOMPARE(inRuntime, FDir.path() + QStringLiteral("/Kovra_Launcher-_0.lock"));
}

// Refusing to start because no lock file can be made would lock the user
// out for good; one instance too many is the lesser harm.
void TestSingleInstance::noPlaceForALockDoesNotStopTheStart()
{
    LinuxSingleInstance nowhere(FDir.filePath(QStringLiteral("missing/folder")), QStringLiteral(":0"));
    QVERIFY(nowhere.TryAcquire(QStringLiteral("Kovra_Launcher")));
    QVERIFY(!QFileInfo::exists(nowhere.LockFilePath(QStringLiteral("Kovra_Launcher"))));
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--hold") == 0)
        return HoldLock(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
