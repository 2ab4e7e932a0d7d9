// Starts real small scripts that write what they were given to a file.

#include "platform/KPlatform.h"
#include "platform/linux/KLinuxProcessStarter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include "common/KElevationStandIn.h"

using namespace kplatform;

namespace {

// Writes "<script>.out" (atomically, so a half-written record is never read):
// working folder, parent pid, own pid, standard input, one line per argument.
const char *const cRecorderBody = R"SH(#!/bin/sh
out="$0.out"
{ echo "pwd=$(pwd)"; echo "ppid=$PPID"; echo "pid=$$"; echo "in=$(readlink /proc/$$/fd/0)"
  for a in "$@"; do echo "arg=$a"; done; } > "$out.part"
mv "$out.part" "$out"
)SH";

// The expected text comes from the same strerror() table the system uses, so the rows compare
// correctly whatever language the messages are in.
QString SystemText(int aErrno) { return QString::fromLocal8Bit(std::strerror(aErrno)); }

// A pid left at 0 means the file could not be read or the line was absent. A check that a pid
// merely differs from another therefore only counts beside a check on args or pwd.
struct Record {
    QString pwd;
    QString in;
    qint64 ppid = 0;
    qint64 pid = 0;
    QStringList args;
};

// Callers first wait until the file exists. The recorder renames a finished file into place, so a
// single read then sees the whole record. A file that cannot be opened gives a default Record.
Record ReadRecord(const QString &aFile)
{
    QFile file(aFile);
    Record record;
    if (!file.open(QIODevice::ReadOnly))
        return record;
    // Each recorded line has a prefix, so an empty argument arrives as "arg=" and survives
    // SkipEmptyParts, which only drops the piece after the last newline. Arguments used in these
    // tests must not contain a newline, as it would split them.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // Prefixes are matched at the start of the line, so "ppid=12" is not taken for "pid=12",
        // and an argument "pid=3" arrives as "arg=pid=3". Each mid() count is the length of its
        // prefix.
        if (line.startsWith(QStringLiteral("pwd=")))
            record.pwd = line.mid(4);
        else if (line.startsWith(QStringLiteral("ppid=")))
            record.ppid = line.mid(5).toLongLong();
        else if (line.startsWith(QStringLiteral("pid=")))
            record.pid = line.mid(4).toLongLong();
        else if (line.startsWith(QStringLiteral("in=")))
            record.in = line.mid(3);
        else if (line.startsWith(QStringLiteral("arg=")))
            record.args << line.mid(4);
    }
    return record;
}

} // namespace

// Start() returns before the started program has done its work, so the tests look at its status
// first and then wait for files that the scripts leave in the temporary folder. The opener and
// elevation commands are set through free functions, not on FStarter, so they outlast a test
// unless they are reset.
class TestProcessStarter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsAProgramWithItsWords_data();
    void startsAProgramWithItsWords();
    void findsARelativeProgramInTheWorkingFolder();
    void runsAnElfProgram();
    void refusesWhatCannotStart_data();
    void refusesWhatCannotStart();
    void handsOtherTargetsToTheOpener_data();
    void handsOtherTargetsToTheOpener();
    void elevatesThroughTheElevationCommand();
    void refusalIsToldFromTheProgramsOwnStatus_data();
    void refusalIsToldFromTheProgramsOwnStatus();
    void documentsAreNeverElevated();
    void refusesElevationAtOnceWithoutTheCommand();

private:
    // The name is taken relative to the test's folder. Tests pass the returned path to Start() and
    // append ".out" to it to find the recorder's output.
    QString WriteScript(const QString &aName, const QByteArray &aBody, bool aExecutable = true)
    {
        return KWriteScript(FDir->filePath(aName), aBody, aExecutable);
    }
    QString WriteElevator(const QString &aMode) { return KWriteElevator(FDir->path(), aMode); }
    // Held by pointer so that init() can replace it; the assignment destroys the previous folder
    // together with its files.
    std::unique_ptr<QTemporaryDir> FDir;
    LinuxProcessStarter FStarter;
};

// Qt Test calls this before each test function and each data row. The new folder matters because a
// "rec.sh.out" left by an earlier row would satisfy the next wait at once.
void TestProcessStarter::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    SetOpenerCommand({});
    SetElevationCommand({});
}

// Runs even when a failed check has returned early from the test, so resetting the commands does
// not depend on a test reaching its end.
void TestProcessStarter::cleanup()
{
    SetOpenerCommand({});
    SetElevationCommand({});
}

void TestProcessStarter::startsAProgramWithItsWords_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no parameter") << QString() << QStringList();
    QTest::newRow("quoted words") << QStringLiteral("-v \"two words\" 'single quoted' a\\ b")
                                  << QStringList{"-v", "two words", "single quoted", "a b"};
    // A shell in between would expand $HOME, run id and replace * with file names. Ten literal
    // words coming back show that the parameter is only split and unquoted.
    QTest::newRow("shell syntax passed literally") << QStringLiteral("$HOME `id` \"$(id)\" ; rm | x && y *")
                                                   << QStringList{"$HOME", "`id`", "$(id)", ";", "rm", "|", "x",
                                                                  "&&", "y", "*"};
    // Dropping the empty word would move "b" from the third place to the second, which a program
    // reading its arguments by position would notice.
    QTest::newRow("empty word kept") << QStringLiteral("a '' b") << QStringList{"a", "", "b"};
}

void TestProcessStarter::startsAProgramWithItsWords()
{
    QFETCH(QString, parameter);
    QFETCH(QStringList, expected);
    const QString script = WriteScript(QStringLiteral("rec.sh"), cRecorderBody);
    const QString work = FDir->filePath(QStringLiteral("work folder"));
    QVERIFY(QDir().mkpath(work));

    // The script path is absolute, so the folder only decides the recorded pwd. Its name contains
    // a space to show that it is passed on whole.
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
    // Moving the script, not copying it, leaves no second tool.sh in the folder above that could
    // be started by mistake.
    QVERIFY(QFile::rename(WriteScript(QStringLiteral("tool.sh"), cRecorderBody), work + "/tool.sh"));

    QCOMPARE(FStarter.Start(QStringLiteral("tool.sh"), QStringLiteral("x"), work, false).status,
             StartStatus::Started);
    // The recorder names its output after $0. Whether that is a full path or a name relative to
    // the working folder, the file ends up in bin.
    QTRY_VERIFY(QFileInfo::exists(work + "/tool.sh.out"));
    const Record record = ReadRecord(work + "/tool.sh.out");
    QCOMPARE(record.args, QStringList{"x"});
    QCOMPARE(record.pwd, work);
}

void TestProcessStarter::runsAnElfProgram()
{
    // A copy of touch(1) under a name without extension, as a build holds it.
    const QString tool = FDir->filePath(QStringLiteral("tool"));
    // findExecutable() returns an empty string when touch is not on the PATH; the copy then fails
    // and the test stops here.
    QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("touch")), tool));
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The quoted parameter must arrive as one argument. Split into words, it would make touch
    // create "made", "by" and "elf", and the file awaited below would not appear.
    QCOMPARE(FStarter.Start(tool, QStringLiteral("'made by elf'"), FDir->path(), false).status,
             StartStatus::Started);
    QTRY_VERIFY(QFileInfo::exists(FDir->filePath(QStringLiteral("made by elf"))));
}

// errorPart need only occur somewhere in the message. Executable and folder names are completed to
// full paths in the test body.
void TestProcessStarter::refusesWhatCannotStart_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("errorPart");
    // The reason is the system's own text where there is one.
    QTest::newRow("missing program") << QStringLiteral("nope/missing.sh") << QString() << QString()
                                     << SystemText(ENOENT);
    // rec.sh does exist, so the "no such file" text can only be about the folder.
    QTest::newRow("missing working folder") << QStringLiteral("rec.sh") << QString()
                                            << QStringLiteral("no-such-folder") << SystemText(ENOENT);
    // The script itself serves as the folder. It exists, so the reason must be ENOTDIR and not
    // ENOENT.
    QTest::newRow("working folder is a file") << QStringLiteral("rec.sh") << QString()
                                              << QStringLiteral("rec.sh") << SystemText(ENOTDIR);
    QTest::newRow("open quote in parameter") << QStringLiteral("rec.sh") << QStringLiteral("\"half open")
                                             << QString() << QStringLiteral("quote");
    QTest::newRow("nothing to start") << QStringLiteral("  ") << QString() << QString()
                                      << QStringLiteral("nothing");
    // Program content with the execute bit that execve() still refuses.
    QTest::newRow("damaged program") << QStringLiteral("broken") << QString() << QString()
                                     << SystemText(ENOEXEC);
    // The script exists and is executable, but execve() reports ENOENT when the interpreter named
    // in the #! line is missing.
    QTest::newRow("interpreter missing") << QStringLiteral("orphan.sh") << QString() << QString()
                                         << SystemText(ENOENT);
}

void TestProcessStarter::refusesWhatCannotStart()
{
    QFETCH(QString, executable);
    QFETCH(QString, parameter);
    QFETCH(QString, folder);
    QFETCH(QString, errorPart);
    const QString script = WriteScript(QStringLiteral("rec.sh"), cRecorderBody);
    // The literal is split because a hex escape takes every hex digit that follows: "\x7fELF"
    // would read the E as part of the number.
    WriteScript(QStringLiteral("broken"), QByteArray("\x7f" "ELF", 4) + QByteArray(60, '\x01'));
    WriteScript(QStringLiteral("orphan.sh"), "#!/nonexistent/interpreter\n");
    // Only names created above become full paths. The missing program and the blank name must
    // reach Start() exactly as the row gives them.
    if (executable == QStringLiteral("rec.sh") || executable == QStringLiteral("broken")
        || executable == QStringLiteral("orphan.sh"))
        executable = FDir->filePath(executable);
    // An empty folder stays empty; joining it would name the temporary folder, and the rows
    // without a folder would test something else.
    if (!folder.isEmpty())
        folder = FDir->filePath(folder);

    // These reasons are known before Start() returns, so the status and text are checked directly
    // without waiting.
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
    // On shares and FAT/NTFS mounts every file has the execute bit.
    QTest::newRow("document with execute bit") << QStringLiteral("report.pdf") << QStringLiteral("@/report.pdf");
    // The file has the execute bit but starts with neither #! nor the ELF mark, so the bit alone
    // does not make it a program.
    QTest::newRow("text with execute bit") << QStringLiteral("readme") << QStringLiteral("@/readme");
    // The reverse of the row above: a proper #! script, but without the execute bit it goes to the
    // opener as well.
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
    // The recorder plays the opener, so its arguments are exactly what a real handler would have
    // been asked to open.
    const QString opener = WriteScript(QStringLiteral("opener.sh"), cRecorderBody);
    SetOpenerCommand(opener);
    WriteScript(QStringLiteral("notes.txt"), "text", false);
    WriteScript(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    WriteScript(QStringLiteral("readme"), "plain words, not a script\n");
    WriteScript(QStringLiteral("plain.sh"), cRecorderBody, false);
    QVERIFY(QDir().mkpath(FDir->filePath(QStringLiteral("a folder"))));
    target.replace(u'@', root);
    expected.replace(u'@', root);

    // The handler takes one target; a parameter has no place there.
    const StartResult result = FStarter.Start(target, QStringLiteral("--ignored 'x y'"), root, false);
    QCOMPARE(result.status, StartStatus::Started);
    QTRY_VERIFY(QFileInfo::exists(opener + ".out"));
    // Comparing the whole list also proves that the two words of the parameter were left out.
    QCOMPARE(ReadRecord(opener + ".out").args, QStringList{expected});
    // Had plain.sh been executed instead of opened, it would have written this file.
    QVERIFY(!QFileInfo::exists(root + "/plain.sh.out"));
}

// Follows the whole chain: Start() runs the elevation command, which runs env, which sets the
// folder and variables and then runs the program. Both ends are checked, through the program's
// record and the arguments the elevation command was given.
void TestProcessStarter::elevatesThroughTheElevationCommand()
{
    const QString elevator = WriteElevator(QStringLiteral("grant"));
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
    // The channel the elevated side signs on is not the program's input.
    QCOMPARE(record.in, QStringLiteral("/dev/null"));

    QFile argsFile(elevator + ".args");
    QVERIFY(argsFile.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(argsFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // env must come first: it carries the folder and DISPLAY as arguments, which get through even
    // when the elevation command clears the environment.
    QVERIFY(args.first().endsWith(QStringLiteral("/env")));
    QVERIFY(args.contains(QStringLiteral("--chdir=") + work));
    // DISPLAY may be unset, for instance on a machine without a screen, and then there is nothing
    // to pass on.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        QVERIFY(args.contains(QStringLiteral("DISPLAY=") + qEnvironmentVariable("DISPLAY")));
    // env treats everything after the program name as that program's arguments, so the script and
    // its words must close the line.
    QCOMPARE(args.mid(args.size() - 3), (QStringList{script, "a b", "$HOME"}));

    // The watcher of the elevation command is reaped, and a normal end is no refusal.
    QTRY_VERIFY(KProcessGone(record.pid));
    // Gives a queued refusal callback the chance to run before the count is read.
    QCoreApplication::processEvents();
    QCOMPARE(refusals, 0);
}

// The statuses 1, 126 and 127 occur on both sides: from the tool before the program starts, and
// from the program itself. Only the first case is a refusal, so the exit status alone cannot
// decide. In each row exactly one of refusals and runs is 1.
void TestProcessStarter::refusalIsToldFromTheProgramsOwnStatus_data()
{
    QTest::addColumn<QString>("mode");      // what the elevation tool does
    QTest::addColumn<int>("programStatus"); // how the program ends once started
    QTest::addColumn<int>("refusals");
    QTest::addColumn<int>("runs");
    QTest::newRow("prompt dismissed (126)") << "dismiss" << 0 << 1 << 0;
    QTest::newRow("not authorised (127)") << "deny" << 0 << 1 << 0;
    QTest::newRow("tool fails before the program (1)") << "broken" << 0 << 1 << 0;
    QTest::newRow("program ends well") << "grant" << 0 << 0 << 1;
    QTest::newRow("program ends with 1") << "grant" << 1 << 0 << 1;
    QTest::newRow("program ends with 126") << "grant" << 126 << 0 << 1;
    QTest::newRow("program ends with 127") << "grant" << 127 << 0 << 1;
}

// Start() reports Started even in the refused rows because the elevation tool itself did start.
// The refusal follows later through the callback.
void TestProcessStarter::refusalIsToldFromTheProgramsOwnStatus()
{
    QFETCH(QString, mode);
    QFETCH(int, programStatus);
    QFETCH(int, refusals);
    QFETCH(int, runs);
    const QString elevator = WriteElevator(mode);
    SetElevationCommand(elevator);
    const QString program = WriteScript(QStringLiteral("ends.sh"), cEndsWithStatusBody);
    int reported = 0;

    const StartResult result = FStarter.Start(program, QString::number(programStatus), FDir->path(), true,
                                              [&reported] { ++reported; });
    QCOMPARE(result.status, StartStatus::Started);
    // The pid must be known first, so that the next wait is about the tool that really ran.
    QTRY_VERIFY(KElevatorPid(elevator) > 0);
    QTRY_VERIFY(KProcessGone(KElevatorPid(elevator))); // ended and reaped, no zombie
    QTRY_COMPARE(reported, refusals);
    // With 0 expected refusals the comparison above succeeds at once. This wait keeps the event
    // loop running, so a late or repeated callback still shows up in the second comparison.
    QTest::qWait(50);
    QCOMPARE(reported, refusals);
    QCOMPARE(KRunsOf(program), runs);
}

// Elevation is requested here, yet the target is a document: it must go to the opener under the
// ordinary user, and the elevation command must not run at all.
void TestProcessStarter::documentsAreNeverElevated()
{
    const QString elevator = WriteElevator(QStringLiteral("grant"));
    SetElevationCommand(elevator);
    const QString opener = WriteScript(QStringLiteral("opener.sh"), cRecorderBody);
    SetOpenerCommand(opener);
    const QString pdf = WriteScript(QStringLiteral("manual.pdf"), "%PDF-1.4\n"); // execute bit, as on a share
    int refusals = 0;

    QCOMPARE(FStarter.Start(pdf, QString(), FDir->path(), true, [&refusals] { ++refusals; }).status,
             StartStatus::Started);
    QTRY_VERIFY(QFileInfo::exists(opener + ".out"));
    const Record record = ReadRecord(opener + ".out");
    QCOMPARE(record.args, QStringList{pdf});
    QVERIFY(record.ppid != QCoreApplication::applicationPid());
    QVERIFY(!QFileInfo::exists(elevator + ".pid")); // no password asked for a document
    QCoreApplication::processEvents();
    QCOMPARE(refusals, 0);
}

void TestProcessStarter::refusesElevationAtOnceWithoutTheCommand()
{
    SetElevationCommand(FDir->filePath(QStringLiteral("no-pkexec-here")));
    const QString script = WriteScript(QStringLiteral("rec.sh"), cRecorderBody);
    int refusals = 0;
    const StartResult result = FStarter.Start(script, {}, FDir->path(), true, [&refusals] { ++refusals; });
    // The refusal is told by the return value alone. If the callback fired as well, the caller
    // would hear of the same refusal twice.
    QCOMPARE(result.status, StartStatus::ElevationRefused);
    QVERIFY(result.errorText.contains(QStringLiteral("not installed")));
    QCoreApplication::processEvents();
    QCOMPARE(refusals, 0);
    QVERIFY(!QFileInfo::exists(script + ".out"));
}

QTEST_GUILESS_MAIN(TestProcessStarter)
#include "tst_processstarter.moc"
