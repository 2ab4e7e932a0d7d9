// Starts real small scripts that write what they were given to a file.

#include "platform/KPlatform.h"
#include "platform/linux/KLinuxProcessStarter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace kplatform;

namespace {

// Writes "<script>.out" (atomically, so a half-written record is never read):
// working folder, parent pid, own pid, one line per argument.
const char *const cRecorderBody = R"SH(#!/bin/sh
out="$0.out"
{ echo "pwd=$(pwd)"; echo "ppid=$PPID"; echo "pid=$$"; for a in "$@"; do echo "arg=$a"; done; } > "$out.part"
mv "$out.part" "$out"
)SH";

struct Record {
    QString pwd;
    qint64 ppid = 0;
    qint64 pid = 0;
    QStringList args;
};

Record ReadRecord(const QString &aFile)
{
    QFile file(aFile);
    Record record;
    if (!file.open(QIODevice::ReadOnly))
        return record;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("pwd=")))
            record.pwd = line.mid(4);
        else if (line.startsWith(QStringLiteral("ppid=")))
            record.ppid = line.mid(5).toLongLong();
        else if (line.startsWith(QStringLiteral("pid=")))
            record.pid = line.mid(4).toLongLong();
        else if (line.startsWith(QStringLiteral("arg=")))
            record.args << line.mid(4);
    }
    return record;
}

bool ProcessGone(qint64 aPid)
{
    // A zombie keeps its /proc entry until it is reaped.
    return aPid > 0 && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(aPid));
}

} // namespace

class TestProcessStarter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsAProgramWithItsWords_data();
    void startsAProgramWithItsWords();
    void findsARelativeProgramInTheWorkingFolder();
    void refusesWhatCannotStart_data();
    void refusesWhatCannotStart();
    void handsOtherTargetsToTheOpener_data();
    void handsOtherTargetsToTheOpener();
    void elevatesThroughTheElevationCommand();
    void reportsARefusedElevationLater_data();
    void reportsARefusedElevationLater();
    void refusesElevationAtOnceWithoutTheCommand();

private:
    QString WriteScript(const QString &aName, const QByteArray &aBody, bool aExecutable = true);
    std::unique_ptr<QTemporaryDir> FDir;
    LinuxProcessStarter FStarter;
};

void TestProcessStarter::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    SetOpenerCommand({});
    SetElevationCommand({});
}

void TestProcessStarter::cleanup()
{
    SetOpenerCommand({});
    SetElevationCommand({});
}

QString TestProcessStarter::WriteScript(const QString &aName, const QByteArray &aBody, bool aExecutable)
{
    const QString path = FDir->filePath(aName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(aBody);
    file.close();
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (aExecutable)
        perms |= QFile::ExeOwner;
    file.setPermissions(perms);
    return path;
}

void TestProcessStarter::startsAProgramWithItsWords_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no parameter") << QString() << QStringList();
    QTest::newRow("quoted words") << QStringLiteral("-v \"two words\" 'single quoted' a\\ b")
                                  << QStringList{"-v", "two words", "single quoted", "a b"};
    QTest::newRow("shell syntax passed literally") << QStringLiteral("$HOME `id` \"$(id)\" ; rm | x && y *")
                                                   << QStringList{"$HOME", "`id`", "$(id)", ";", "rm", "|", "x",
                                                                  "&&", "y", "*"};
    QTest::newRow("empty word kept") << QStringLiteral("a '' b") << QStringList{"a", "", "b"};
}

void TestProcessStarter::startsAProgramWithItsWords()
{
    QFETCH(QString, parameter);
    QFETCH(QStringList, expected);
    const QString script = WriteScript(QStringLiteral("rec.sh"), cRecorderBody);
    const QString work = FDir->filePath(QStringLiteral("work folder"));
    QVERIFY(QDir().mkpath(work));

    const StartResult result = FStarter.Start(script, parameter, work, false);
    QCOMPARE(result.status, StartStatus::Started);
    QTRY_VERIFY(QFileInfo::exists(script + ".out"));
    const Record record = ReadRecord(script + ".out");
    QCOMPARE(record.args, expected);
    QCOMPARE(record.pwd, work);
    // Started detached: the program is not our child, so it cannot become
    // our zombie.
    QVERIFY(record.ppid != QCoreApplication::applicationPid());
}

void TestProcessStarter::findsARelativeProgramInTheWorkingFolder()
{
    const QString work = FDir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QFile::rename(WriteScript(QStringLiteral("tool.sh"), cRecorderBody), work + "/tool.sh"));

    QCOMPARE(FStarter.Start(QStringLiteral("tool.sh"), QStringLiteral("x"), work, false).status,
             StartStatus::Started);
    QTRY_VERIFY(QFileInfo::exists(work + "/tool.sh.out"));
    const Record record = ReadRecord(work + "/tool.sh.out");
    QCOMPARE(record.args, QStringList{"x"});
    QCOMPARE(record.pwd, work);
}

void TestProcessStarter::refusesWhatCannotStart_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("missing program") << QStringLiteral("nope/missing.sh") << QString() << QString()
                                     << QStringLiteral("Cannot find");
    QTest::newRow("missing working folder") << QStringLiteral("rec.sh") << QString()
                                            << QStringLiteral("no-such-folder") << QStringLiteral("working folder");
    QTest::newRow("open quote in parameter") << QStringLiteral("rec.sh") << QStringLiteral("\"half open")
                                             << QString() << QStringLiteral("quote");
    QTest::newRow("nothing to start") << QStringLiteral("  ") << QString() << QString()
                                      << QStringLiteral("nothing");
}

void TestProcessStarter::refusesWhatCannotStart()
{
    QFETCH(QString, executable);
    QFETCH(QString, parameter);
    QFETCH(QString, folder);
    QFETCH(QString, errorPart);
    const QString script = WriteScript(QStringLiteral("rec.sh"), cRecorderBody);
    if (executable == QStringLiteral("rec.sh"))
        executable = script;
    if (!folder.isEmpty())
        folder = FDir->filePath(folder);

    const StartResult result = FStarter.Start(executable, parameter, folder, false);
    QCOMPARE(result.status, StartStatus::Failed);
    QVERIFY2(result.errorText.contains(errorPart), qPrintable(result.errorText));
    QVERIFY(!QFileInfo::exists(script + ".out"));
}

void TestProcessStarter::handsOtherTargetsToTheOpener_data()
{
    QTest::addColumn<QString>("target");   // relative names are made in the temporary folder
    QTest::addColumn<QString>("expected"); // what the opener gets; "@" is the temporary folder
    QTest::newRow("document") << QStringLiteral("notes.txt") << QStringLiteral("@/notes.txt");
    QTest::newRow("script without execute bit") << QStringLiteral("plain.sh") << QStringLiteral("@/plain.sh");
    QTest::newRow("folder") << QStringLiteral("a folder/") << QStringLiteral("@/a folder");
    QTest::newRow("web address") << QStringLiteral("https://example.invalid/a?b=1&c=$HOME")
                                 << QStringLiteral("https://example.invalid/a?b=1&c=$HOME");
    QTest::newRow("file address") << QStringLiteral("file://@/notes.txt") << QStringLiteral("@/notes.txt");
}

void TestProcessStarter::handsOtherTargetsToTheOpener()
{
    QFETCH(QString, target);
    QFETCH(QString, expected);
    const QString root = FDir->path();
    const QString opener = WriteScript(QStringLiteral("opener.sh"), cRecorderBody);
    SetOpenerCommand(opener);
    WriteScript(QStringLiteral("notes.txt"), "text", false);
    WriteScript(QStringLiteral("plain.sh"), cRecorderBody, false);
    QVERIFY(QDir().mkpath(FDir->filePath(QStringLiteral("a folder"))));
    target.replace(u'@', root);
    expected.replace(u'@', root);

    // The handler takes one target; a parameter has no place there.
    const StartResult result = FStarter.Start(target, QStringLiteral("--ignored 'x y'"), root, false);
    QCOMPARE(result.status, StartStatus::Started);
    QTRY_VERIFY(QFileInfo::exists(opener + ".out"));
    QCOMPARE(ReadRecord(opener + ".out").args, QStringList{expected});
    QVERIFY(!QFileInfo::exists(root + "/plain.sh.out"));
}

void TestProcessStarter::elevatesThroughTheElevationCommand()
{
    // A stand-in for pkexec: notes its arguments, then runs them as pkexec would.
    const QString elevator = WriteScript(QStringLiteral("elevate.sh"),
                                         "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexec \"$@\"\n");
    SetElevationCommand(elevator);
    const QString script = WriteScript(QStringLiteral("rec.sh"), cRecorderBody);
    const QString work = FDir->filePath(QStringLiteral("w"));
    QVERIFY(QDir().mkpath(work));
    int refusals = 0;

    const StartResult result =
        FStarter.Start(script, QStringLiteral("'a b' $HOME"), work, true, [&refusals] { ++refusals; });
    QCOMPARE(result.status, StartStatus::Started);
    QTRY_VERIFY(QFileInfo::exists(script + ".out"));
    const Record record = ReadRecord(script + ".out");
    QCOMPARE(record.args, (QStringList{"a b", "$HOME"}));
    QCOMPARE(record.pwd, work); // the folder survives the elevation command

    QFile argsFile(elevator + ".args");
    QVERIFY(argsFile.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(argsFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(args.first().endsWith(QStringLiteral("/env")));
    QVERIFY(args.contains(QStringLiteral("--chdir=") + work));
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        QVERIFY(args.contains(QStringLiteral("DISPLAY=") + qEnvironmentVariable("DISPLAY")));
    QCOMPARE(args.mid(args.size() - 3), (QStringList{script, "a b", "$HOME"}));

    // The watcher of the elevation command is reaped, and a normal end is no refusal.
    QTRY_VERIFY(ProcessGone(record.pid));
    QCoreApplication::processEvents();
    QCOMPARE(refusals, 0);
}

void TestProcessStarter::reportsARefusedElevationLater_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("expectedRefusals");
    QTest::newRow("prompt dismissed") << 126 << 1;
    QTest::newRow("not authorised") << 127 << 1;
    QTest::newRow("program failed on its own") << 1 << 0;
}

void TestProcessStarter::reportsARefusedElevationLater()
{
    QFETCH(int, exitCode);
    QFETCH(int, expectedRefusals);
    const QString elevator = WriteScript(
        QStringLiteral("elevate.sh"),
        QStringLiteral("#!/bin/sh\necho $$ > \"$0.pid.part\"; mv \"$0.pid.part\" \"$0.pid\"\nexit %1\n")
            .arg(exitCode)
            .toUtf8());
    SetElevationCommand(elevator);
    const QString script = WriteScript(QStringLiteral("rec.sh"), cRecorderBody);
    int refusals = 0;

    const StartResult result = FStarter.Start(script, {}, FDir->path(), true, [&refusals] { ++refusals; });
    QCOMPARE(result.status, StartStatus::Started);
    QTRY_VERIFY(QFileInfo::exists(elevator + ".pid"));
    QFile pidFile(elevator + ".pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QTRY_VERIFY(ProcessGone(pid)); // reaped, no zombie
    QTRY_COMPARE(refusals, expectedRefusals);
    QCoreApplication::processEvents();
    QCOMPARE(refusals, expectedRefusals);
    QVERIFY(!QFileInfo::exists(script + ".out"));
}

void TestProcessStarter::refusesElevationAtOnceWithoutTheCommand()
{
    SetElevationCommand(FDir->filePath(QStringLiteral("no-pkexec-here")));
    const QString script = WriteScript(QStringLiteral("rec.sh"), cRecorderBody);
    int refusals = 0;
    const StartResult result = FStarter.Start(script, {}, FDir->path(), true, [&refusals] { ++refusals; });
    QCOMPARE(result.status, StartStatus::ElevationRefused);
    QVERIFY(result.errorText.contains(QStringLiteral("not installed")));
    QCoreApplication::processEvents();
    QCOMPARE(refusals, 0);
    QVERIFY(!QFileInfo::exists(script + ".out"));
}

QTEST_GUILESS_MAIN(TestProcessStarter)
#include "tst_processstarter.moc"
