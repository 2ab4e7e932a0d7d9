// Settings files survive a kill at any moment of a save: the saver
// (kovra_save_loop, the program's own save code) writes one file over and over,
// alternating two versions, and is killed with SIGKILL a random time after a
// save began. Each time the file must be one of the two versions, whole, and
// the newest one a save finished; the next saver must write it again.

#include "common/KTestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int cKillsPerFile = 200;

// What one round of the saver did before it was killed.
struct TRun {
    int Started = 0;  // saves begun
    int Finished = 0; // saves returned
    bool Failed = false;
    bool Killed = false; // ended by our SIGKILL, not on its own
    QString Trouble;     // why the round is unusable
};

// kovra_save_loop as a server: it builds both versions once and forks a
// saving process per round, which the test kills.
class TSaver {
public:
    TSaver(const QString &aKind, const QString &aFile) : FKind(aKind.toLocal8Bit()), FFile(aFile.toLocal8Bit()) {}
    ~TSaver()
    {
        if (FServer <= 0)
            return;
        ::close(FToServer);
        ::close(FFromServer);
        int status = 0;
        waitpid(FServer, &status, 0);
    }
    TSaver(const TSaver &) = delete;
    TSaver &operator=(const TSaver &) = delete;

    // Writes version aVersion once in a process of its own; false when the
    // save failed.
    bool Once(int aVersion) const
    {
        const char version[2] = {char('0' + aVersion), 0};
        const char *argv[] = {KOVRA_SAVE_LOOP, FKind.constData(), FFile.constData(), "once", version, nullptr};
        pid_t pid = -1;
        int status = -1;
        return posix_spawn(&pid, KOVRA_SAVE_LOOP, nullptr, nullptr, const_cast<char **>(argv), environ) == 0 &&
               waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // One round: a saving process that starts with version aFirst and
    // alternates. Once its first save has begun, aBeforeKill decides when
    // to kill it (it may read further marks through its second argument).
    TRun Round(int aFirst, const std::function<void(TRun &, const std::function<bool()> &)> &aBeforeKill)
    {
        TRun run;
        if (FServer <= 0 && !Start()) {
            run.Trouble = QStringLiteral("cannot start %1").arg(QString::fromLatin1(KOVRA_SAVE_LOOP));
            return run;
        }
        const char command = char('0' + aFirst);
        QByteArray pidLine;
        char c = 0;
        if (::write(FToServer, &command, 1) != 1 || !ReadLine(pidLine) || !pidLine.startsWith('P')) {
            run.Trouble = QStringLiteral("the saver did not start a round");
            return run;
        }
        const pid_t pid = pidLine.mid(1).toInt();
        bool ended = false; // the server already told the end
        // One mark at a time, so the kill follows the mark without delay.
        const auto readMark = [&]() {
            if (ended || ::read(FFromServer, &c, 1) != 1)
                return false;
            if (c == 'K' || c == 'X') {
                ended = true;
                return false;
            }
            Count(run, c);
            return true;
        };
        if (readMark() && run.Started == 1 && !run.Failed)
            aBeforeKill(run, readMark);
        ::kill(pid, SIGKILL);
        while (readMark()) {
        }
        QByteArray end;
        if (!ended || !ReadLine(end)) {
            run.Trouble = QStringLiteral("the saver server went away");
            return run;
        }
        run.Killed = c == 'K';
        if (run.Failed || !run.Killed)
            run.Trouble = QStringLiteral("the saving process ended on its own (wait status %1, %2 saves begun, "
                                         "%3 finished)")
                              .arg(QString::fromLatin1(end)).arg(run.Started).arg(run.Finished);
        return run;
    }

private:
    bool Start()
    {
        int in[2], out[2];
        if (pipe(in) != 0)
            return false;
        if (pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char *argv[] = {KOVRA_SAVE_LOOP, FKind.constData(), FFile.constData(), "serve", nullptr};
        const int rc = posix_spawn(&FServer, KOVRA_SAVE_LOOP, &actions, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        FToServer = in[1];
        FFromServer = out[0];
        if (rc != 0)
            FServer = -1;
        return rc == 0;
    }

    // The rest of a line, without its line feed.
    bool ReadLine(QByteArray &aLine) const
    {
        for (char c; ::read(FFromServer, &c, 1) == 1;) {
            if (c == '\n')
                return true;
            aLine += c;
        }
        return false;
    }

    static void Count(TRun &aRun, char aMark)
    {
        aRun.Started += aMark == 'S';
        aRun.Finished += aMark == 'E';
        aRun.Failed = aRun.Failed || aMark == 'F';
    }

    QByteArray FKind, FFile;
    pid_t FServer = -1;
    int FToServer = -1, FFromServer = -1;
};

void Wait(qint64 aMicroseconds)
{
    // A short spin: sleeping would round tiny waits up to the timer slack
    // and never hit the first moments of a save.
    QElapsedTimer timer;
    timer.start();
    if (aMicroseconds > 2000)
        std::this_thread::sleep_for(std::chrono::microseconds(aMicroseconds - 1000));
    while (timer.nsecsElapsed() < aMicroseconds * 1000) {
    }
}

QStringList Others(const QString &aFolder, const QString &aFile)
{
    QStringList names = QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(aFile);
    return names;
}

} // namespace

class TestKillDuringSave : public QObject {
    Q_OBJECT

private slots:
    // A saver gone away must fail the test, not end it.
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }

    void killedSaveLeavesOldOrNew_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("existing"); // what the folder held before the launcher wrote
        QTest::newRow("groups") << "groups" << "Group.kini" << QByteArray();
        QTest::newRow("parameters") << "params" << "Params.kini" << QByteArray();
        QTest::newRow("notes") << "notes" << "ClpBrd.kdat" << QByteArray();
        // Exit rewrites "Basic" and keeps what an administrator wrote.
        QTest::newRow("config") << "config" << "Config.ini"
                                << QByteArray("; set by the IT department\r\n[Advanced]\r\n"
                                              "UpdateServerURL=https://updates.example.org/launcher/\r\n"
                                              "CreditText=Kovra Launcher - IT department build\r\n"
                                              "ElevationCommand=sudo -A\r\n");
    }

    void killedSaveLeavesOldOrNew()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, existing);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(fileName);
        if (!existing.isEmpty())
            WriteAll(file, existing);
        TSaver saver(kind, file);

        // The two versions as the save code writes them; a second save of a
        // version must give the same bytes, or no comparison would hold.
        QByteArray version[2];
        QVERIFY(saver.Once(0));
        version[0] = ReadAll(file);
        QVERIFY(saver.Once(1));
        version[1] = ReadAll(file);
        QVERIFY(saver.Once(0));
        QCOMPARE(ReadAll(file), version[0]);
        QVERIFY(version[0] != version[1]);
        QVERIFY(version[0].size() > 8000 || kind == QLatin1String("config"));
        QCOMPARE(Others(dir.path(), fileName), QStringList());

        // How long the first save of a round takes, so the kills spread
        // over all of it (the median of a few, the machine may be busy).
        QList<qint64> firstSave;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            const TRun run = saver.Round(i % 2, [&](TRun &aRun, const std::function<bool()> &aRead) {
                timer.start();
                while (aRun.Finished < 1 && aRead()) {
                }
                firstSave.append(timer.nsecsElapsed() / 1000);
            });
            QVERIFY2(run.Trouble.isEmpty(), qPrintable(run.Trouble));
        }
        std::sort(firstSave.begin(), firstSave.end());
        const qint64 saveMicroseconds = qMax<qint64>(firstSave.at(2), 1);
        int current = ReadAll(file) == version[0] ? 0 : 1;
        QVERIFY(ReadAll(file) == version[current]);

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int midSave = 0, changed = 0, kept = 0;
        QStringList leftovers;
        // Up to one and a half saves: the whole first save, the moment after
        // it and the start of the next. A save's time on a busy machine
        // (a disk flush most of all) drifts from the one measured above, so
        // the span follows what the kills meet: widened while nearly all of
        // them come before the file is replaced, narrowed while nearly all
        // come after. Kills go on past the minimum until both were seen.
        qint64 span = saveMicroseconds * 3 / 2;
        int windowChanged = 0, windowKept = 0;
        for (int k = 0; k < cKillsPerFile || (k < 3 * cKillsPerFile && (changed < 10 || kept < 10)); ++k) {
            if (windowChanged + windowKept == 20) {
                if (windowChanged < 4)
                    span = qMin(span * 3 / 2, saveMicroseconds * 40);
                else if (windowKept < 4)
                    span = qMax(span * 2 / 3, saveMicroseconds / 2);
                windowChanged = windowKept = 0;
            }
            const qint64 delay = random.bounded(span + 1);
            const int first = 1 - current;
            const TRun run = saver.Round(first, [&](TRun &, const std::function<bool()> &) { Wait(delay); });
            const QString where = QStringLiteral("%1, kill %2 after %3 us of a %4 us save (seed %5)")
                                      .arg(fileName).arg(k).arg(delay).arg(saveMicroseconds).arg(seed);
            QVERIFY2(run.Trouble.isEmpty(), qPrintable(run.Trouble + QStringLiteral(": ") + where));

            // Save i writes version (first + i) % 2: after n finished saves
            // the file holds the last of them, and one begun but not
            // finished may have replaced it too.
            const int done = run.Finished == 0 ? current : (first + run.Finished - 1) % 2;
            const int inFlight = (first + run.Finished) % 2;
            const QByteArray now = ReadAll(file);
            const bool asDone = now == version[done];
            const bool asInFlight = run.Started > run.Finished && now == version[inFlight];
            QVERIFY2(asDone || asInFlight,
                     qPrintable(QStringLiteral("%1 is neither the last saved version (%2 bytes) nor the one being "
                                               "saved (%3 bytes) but %4 bytes: %5")
                                    .arg(fileName).arg(version[done].size()).arg(version[inFlight].size())
                                    .arg(now.size()).arg(where)));
            const int next = asDone ? done : inFlight;
            midSave += run.Started > run.Finished;
            (next == current ? kept : changed) += 1;
            (next == current ? windowKept : windowChanged) += 1;
            current = next;

            leftovers = Others(dir.path(), fileName);
        }
        const int kills = changed + kept;
        qInfo("%s: %d kills, %d during a save, file changed by %d and kept by %d, save %lld us, last span %lld us, "
              "left beside it: %s",
              qPrintable(fileName), kills, midSave, changed, kept, saveMicroseconds, span,
              qPrintable(leftovers.join(QLatin1Char(' '))));
        // The kills must have met the save itself, both before and after
        // the file was replaced, or the loop proved nothing.
        QVERIFY2(midSave >= kills / 2, qPrintable(QString::number(midSave)));
        QVERIFY2(changed >= 10 && kept >= 10, qPrintable(QStringLiteral("changed %1, kept %2 (seed %3)")
                                                             .arg(changed).arg(kept).arg(seed)));

        // Whatever killed saves left behind, the next save still replaces
        // the file, and nothing of them is taken for it.
        QVERIFY(saver.Once(1 - current));
        QCOMPARE(ReadAll(file), version[1 - current]);
        QVERIFY2(leftovers.size() <= kills / 20, qPrintable(leftovers.join(QLatin1Char(' '))));
    }
};

QTEST_GUILESS_MAIN(TestKillDuringSave)
#include "tst_KillDuringSave.moc"
