// Desktop entry files: the Exec line's quoting and field codes, the keys
// that decide what starting an entry means, and real starts of entries
// through the process starter (a small script records what it was given).

#include "platform/KPlatform.h"
#include "platform/linux/KDesktopEntry.h"
#include "platform/linux/KLinuxProcessStarter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kplatform;

namespace {

// Writes "<script>.out": its working folder, then one line per argument.
const char *const cRecorder = "#!/bin/sh\n"
                              "{ echo \"pwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done; } > \"$0.out.part\"\n"
                              "mv \"$0.out.part\" \"$0.out\"\n";

// QVERIFY in a helper returns from the helper alone: a failure here is recorded against the
// running test, but the caller carries on, so later checks may fail as a consequence.
void Write(const QString &aFile, const QByteArray &aBytes, bool aExecutable = false)
{
    QFile f(aFile);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(aBytes);
    // Closed before the file is used: this flushes the buffered bytes, and Linux refuses to
    // execute a file that is still open for writing.
    f.close();
    if (aExecutable)
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
}

// Sets an environment variable (or unsets it for a null value) for the
// life of the object.
class TEnvSetting {
public:
    // FHad is set in the initializer list, before the body changes the variable. The name is kept
    // as a bare pointer, so it must outlive the object; the callers pass string literals.
    TEnvSetting(const char *aName, const QByteArray &aValue) : FName(aName), FHad(qEnvironmentVariableIsSet(aName))
    {
        FOld = qgetenv(aName);
        // Null and empty differ here: QByteArray() removes the variable, while QByteArray("")
        // would set it to an empty text.
        if (aValue.isNull())
            qunsetenv(aName);
        else
            qputenv(aName, aValue);
    }
    // Restoring by FHad rather than by the old value keeps "was unset" apart from "was set but
    // empty". It also runs when a failing QVERIFY or QCOMPARE returns early, so no setting leaks
    // into the next row.
    ~TEnvSetting()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    bool FHad;
    QByteArray FOld;
};

// Reads back what cRecorder wrote, one list item per line. An empty argument still shows, as
// "arg=", since only lines without any text are skipped; an unreadable file gives an empty list,
// which then fails the caller's comparison.
QStringList Record(const QString &aFile)
{
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Qt Test finds the private slots by name: a slot ending in _data fills the table for its
// namesake, which then runs once per row. init() and cleanup() surround each of these runs, so
// rows share no files.
class TestDesktopEntry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void execWords_data();
    void execWords();
    void execErrors_data();
    void execErrors();
    void valueEscapes();
    void entryReadAsTheDesktopReadsIt_data();
    void entryReadAsTheDesktopReadsIt();
    void localeVariants_data();
    void localeVariants();
    void terminalForTerminalEntries_data();
    void terminalForTerminalEntries();
    void entryKinds();
    void startsTheProgramTheEntryNames();
    void linkEntryOpensItsAddress();
    void brokenEntryIsRefusedWithItsReason();

private:
    // Held by pointer so that each run can get a new folder. It is null outside init() to
    // cleanup(), and Path() dereferences it unchecked.
    std::unique_ptr<QTemporaryDir> FDir;
    QString Path(const QString &aName) const { return FDir->filePath(aName); }
};

void TestDesktopEntry::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestDesktopEntry::cleanup()
{
    // linkEntryOpensItsAddress() points the opener at a script inside FDir. The setting outlives
    // that test, so it is reset here before the folder with the script is deleted.
    SetOpenerCommand(QString());
    FDir.reset();
}

// These texts go straight to KSplitDesktopExec, so they stand for an Exec value whose file-level
// escapes are already decoded. Only the C++ literal's own escaping has to be taken off when
// reading them.
void TestDesktopEntry::execWords_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("plain") << "firefox" << QStringList{"firefox"};
    // A word made up of nothing but a removed code disappears; it does not become an empty
    // argument.
    QTest::newRow("file codes removed") << "gimp-2.10 %U" << QStringList{"gimp-2.10"};
    QTest::newRow("all file codes") << "app %f %F %u %U %d %D %n %N %v %m" << QStringList{"app"};
    // Here the code is cut out of a longer word, and the rest of that word stays an argument.
    QTest::newRow("code inside a word") << "app --file=%f x" << QStringList{"app", "--file=", "x"};
    // "%%" is taken as a pair first, so "%%u" gives "%" followed by a plain "u" and is not read as
    // the code %u.
    QTest::newRow("percent") << "app 100%% %%u" << QStringList{"app", "100%", "%u"};
    QTest::newRow("quoted blanks") << "\"/opt/My App/run\" \"a b\"" << QStringList{"/opt/My App/run", "a b"};
    QTest::newRow("escapes in quotes") << "sh -c \"echo \\\"\\$HOME\\\" \\\\ \\`x\\`\""
                                       << QStringList{"sh", "-c", "echo \"$HOME\" \\ `x`"};
    // Codes are not allowed inside quotes; such text is kept as it stands.
    QTest::newRow("code in quotes stays text") << "app \"%f\"" << QStringList{"app", "%f"};
    // One code gives two words: the option, then the icon name that execWords() passes in.
    QTest::newRow("icon") << "app %i" << QStringList{"app", "--icon", "app-icon"};
    // The name put in for %c contains a blank, yet the word stays whole: text that replaces a code
    // is not split again.
    QTest::newRow("name and entry") << "app --title=%c %k" << QStringList{"app", "--title=My App", "/e/app.desktop"};
    QTest::newRow("shell text stays text") << "app ; rm -rf ~ $(x) *" << QStringList{"app", ";", "rm", "-rf", "~", "$(x)", "*"};
    // As the desktop's own launcher (GLib) splits them:
    QTest::newRow("backslash escapes a blank") << "my\\ rec" << QStringList{"my rec"};
    QTest::newRow("backslash escapes a backslash") << "app C:\\\\windows\\\\x.exe"
                                                   << QStringList{"app", "C:\\windows\\x.exe"};
    QTest::newRow("backslash escapes a quote") << "app a\\\"b" << QStringList{"app", "a\"b"};
    QTest::newRow("backslash before a letter drops") << "app \\a\\b" << QStringList{"app", "ab"};
    // The backslash and the line break vanish together. The blank before them has already ended
    // "app", so "x" is a word of its own.
    QTest::newRow("backslash joins lines") << "app \\\nx" << QStringList{"app", "x"};
    // Unlike %f, which stays text inside quotes, "%%" is still reduced to one percent sign there.
    QTest::newRow("percent in quotes") << "app \"100%%\" \"a%%b\"" << QStringList{"app", "100%", "a%b"};
    // Inside single quotes a backslash is an ordinary character, so x'\'y gives x\y: the quoted
    // piece closes at the second quote and joins its neighbours.
    QTest::newRow("single quotes") << "app 'a b' '%f' x'\\'y" << QStringList{"app", "a b", "%f", "x\\y"};
}

void TestDesktopEntry::execWords()
{
    QFETCH(QString, exec);
    QStringList words;
    QString error;
    QVERIFY2(KSplitDesktopExec(exec, QStringLiteral("app-icon"), QStringLiteral("My App"),
                               QStringLiteral("/e/app.desktop"), words, error),
             qPrintable(error));
    QTEST(words, "words");
}

// Two kinds of failure: something left open at the end of the line, or no word left to serve as
// the program. "%U %f" is of the second kind, since both codes are removed.
void TestDesktopEntry::execErrors_data()
{
    QTest::addColumn<QString>("exec");
    QTest::newRow("open quote") << "app \"a b";
    QTest::newRow("only codes") << "%U %f";
    QTest::newRow("blank") << "   ";
    QTest::newRow("final backslash") << "app x\\";
    QTest::newRow("open single quote") << "app 'a b";
}

void TestDesktopEntry::execErrors()
{
    QFETCH(QString, exec);
    QStringList words;
    QString error;
    QVERIFY(!KSplitDesktopExec(exec, {}, {}, {}, words, error));
    QVERIFY(!error.isEmpty());
    // The message must repeat the whole Exec text, so a reader can find the faulty line.
    QVERIFY(error.contains(exec));
}

void TestDesktopEntry::valueEscapes()
{
    QCOMPARE(KUnescapeDesktopValue(QStringLiteral("a\\sb\\tc\\nd\\re\\\\f\\\"")),
             QStringLiteral("a b\tc\nd\re\\f\\\""));
}

// Whole entries, the file's own escapes included; the expected words are
// those GLib's launcher passes for the same lines.
void TestDesktopEntry::entryReadAsTheDesktopReadsIt_data()
{
    QTest::addColumn<QByteArray>("exec"); // after the program, as written in the file
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("escaped blank") << QByteArray("my\\\\ rec") << QByteArray() << QStringList{"my rec"};
    // Eight backslashes in this literal are four in the file, two after the value decoding and one
    // in the argument.
    QTest::newRow("Wine path") << QByteArray("C:\\\\\\\\windows\\\\\\\\system32\\\\\\\\x.exe") << QByteArray()
                               << QStringList{"C:\\windows\\system32\\x.exe"};
    QTest::newRow("quoted backslash and dollar") << QByteArray("\"a\\\\\\\\b\" \"\\\\$HOME\"") << QByteArray()
                                                 << QStringList{"a\\b", "$HOME"};
    QTest::newRow("percent in quotes") << QByteArray("\"100%%\"") << QByteArray() << QStringList{"100%"};
    QTest::newRow("name, language and country") << QByteArray("--title=%c") << QByteArray("de_AT.UTF-8")
                                                 << QStringList{"--title=Servus App"};
    // There is no Name[de_CH], so the lookup falls back from the country to Name[de].
    QTest::newRow("name, language only") << QByteArray("--title=%c") << QByteArray("de_CH.UTF-8")
                                         << QStringList{"--title=Meine App"};
    // The list is tried in order: "fr" has no name in the entry, so "de" supplies it.
    QTest::newRow("name, language list") << QByteArray("--title=%c") << QByteArray("fr:de")
                                         << QStringList{"--title=Meine App"};
    QTest::newRow("name, no translation") << QByteArray("--title=%c") << QByteArray("fr_FR.UTF-8")
                                          << QStringList{"--title=My App"};
    QTest::newRow("name, C locale") << QByteArray("--title=%c") << QByteArray("C") << QStringList{"--title=My App"};
}

void TestDesktopEntry::entryReadAsTheDesktopReadsIt()
{
    QFETCH(QByteArray, exec);
    QFETCH(QByteArray, language);
    QFETCH(QStringList, arguments);
    // LANGUAGE alone carries the row's locale. The three variables below are unset so that the
    // locale of the machine running the test cannot decide the name. The objects must live until
    // the entry has been read.
    const TEnvSetting languageList("LANGUAGE", language);
    const TEnvSetting all("LC_ALL", QByteArray());
    const TEnvSetting messages("LC_MESSAGES", QByteArray());
    const TEnvSetting lang("LANG", QByteArray());
    const QString script = Path(QStringLiteral("rec.sh"));
    Write(script, cRecorder, true);
    const QString entry = Path(QStringLiteral("app.desktop"));
    Write(entry, "[Desktop Entry]\nType=Application\nName=My App\nName[de]=Meine App\nName[de_AT]=Servus App\n"
                 "Exec=" + QFile::encodeName(script) + ' ' + exec + '\n');
    const TKDesktopLaunch l = KDesktopEntryLaunch(entry);
    QVERIFY2(l.Kind == TKDesktopLaunch::Program, qPrintable(l.Error));
    QCOMPARE(l.Command, QStringList{script} + arguments);
}

// Variants come most specific first, and the codeset is dropped. With all parts present, the
// country outranks the modifier: sr_RS comes before sr@latin. C and POSIX mean untranslated text,
// so their lists are empty.
void TestDesktopEntry::localeVariants_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("variants");
    QTest::newRow("all parts") << "sr_RS.UTF-8@latin" << QStringList{"sr_RS@latin", "sr_RS", "sr@latin", "sr"};
    QTest::newRow("language and country") << "de_AT" << QStringList{"de_AT", "de"};
    QTest::newRow("codeset dropped") << "pt_BR.utf8" << QStringList{"pt_BR", "pt"};
    QTest::newRow("language and modifier") << "ca@valencia" << QStringList{"ca@valencia", "ca"};
    QTest::newRow("language") << "fr" << QStringList{"fr"};
    QTest::newRow("C") << "C" << QStringList{};
    QTest::newRow("C.UTF-8") << "C.UTF-8" << QStringList{};
    QTest::newRow("POSIX") << "POSIX" << QStringList{};
}

void TestDesktopEntry::localeVariants()
{
    QFETCH(QString, locale);
    QTEST(KLocaleVariants(locale), "variants");
}

void TestDesktopEntry::terminalForTerminalEntries_data()
{
    QTest::addColumn<QStringList>("installed"); // the only programs on PATH
    QTest::addColumn<QByteArray>("terminalVariable");
    QTest::addColumn<QStringList>("expected"); // the terminal and its option; empty: refused
    QTest::newRow("Debian's alternative") << QStringList{"x-terminal-emulator", "xterm"} << QByteArray()
                                          << QStringList{"x-terminal-emulator", "-e"};
    // This one takes the command directly, so no option stands between it and the program.
    QTest::newRow("xdg-terminal-exec") << QStringList{"xdg-terminal-exec", "gnome-terminal"} << QByteArray()
                                       << QStringList{"xdg-terminal-exec"};
    QTest::newRow("GNOME") << QStringList{"gnome-terminal", "xterm"} << QByteArray()
                           << QStringList{"gnome-terminal", "--"};
    QTest::newRow("KDE") << QStringList{"konsole", "xterm"} << QByteArray() << QStringList{"konsole", "-e"};
    QTest::newRow("Xfce") << QStringList{"xfce4-terminal"} << QByteArray() << QStringList{"xfce4-terminal", "-x"};
    QTest::newRow("xterm") << QStringList{"xterm"} << QByteArray() << QStringList{"xterm", "-e"};
    // The variable may carry options of its own: it is split into words, and a terminal that is
    // not among the known ones gets "-e" added.
    QTest::newRow("TERMINAL first") << QStringList{"myterm", "xterm"} << QByteArray("myterm --solo")
                                    << QStringList{"myterm", "--solo", "-e"};
    // A known terminal keeps its own option, "--", even when the variable names it.
    QTest::newRow("TERMINAL naming a known one") << QStringList{"gnome-terminal", "xterm"}
                                                 << QByteArray("gnome-terminal") << QStringList{"gnome-terminal", "--"};
    QTest::newRow("TERMINAL not installed") << QStringList{"xterm"} << QByteArray("nosuchterm")
                                            << QStringList{"xterm", "-e"};
    QTest::newRow("none") << QStringList{} << QByteArray() << QStringList{};
    QTest::newRow("none, TERMINAL not installed") << QStringList{} << QByteArray("nosuchterm") << QStringList{};
}

void TestDesktopEntry::terminalForTerminalEntries()
{
    QFETCH(QStringList, installed);
    QFETCH(QByteArray, terminalVariable);
    QFETCH(QStringList, expected);
    const QString bin = Path(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    for (const QString &program : installed)
        Write(bin + u'/' + program, "#!/bin/sh\n", true);
    const QString tool = Path(QStringLiteral("tool.sh"));
    Write(tool, "#!/bin/sh\n", true);
    const QString entry = Path(QStringLiteral("tool.desktop"));
    Write(entry, "[Desktop Entry]\nType=Application\nName=My Tool\nTerminal=true\nExec=" + QFile::encodeName(tool) +
                     " -v\n");
    // Set only after the files are written. The tool itself lies outside this folder but is named
    // by its full path in Exec, so the narrowed PATH affects just the search for a terminal.
    const TEnvSetting path("PATH", QFile::encodeName(bin));
    const TEnvSetting terminal("TERMINAL", terminalVariable);

    const TKDesktopLaunch l = KDesktopEntryLaunch(entry);
    if (expected.isEmpty()) {
        QCOMPARE(l.Kind, TKDesktopLaunch::Invalid);
        QVERIFY2(l.Error.contains(QStringLiteral("\"My Tool\"")) && l.Error.contains(QStringLiteral("terminal")),
                 qPrintable(l.Error));
        // Starting it is refused with that message, nothing runs unseen.
        LinuxProcessStarter starter;
        const StartResult r = starter.Start(entry, QString(), FDir->path(), false);
        QCOMPARE(int(r.status), int(StartStatus::Failed));
        QCOMPARE(r.errorText, l.Error);
        return;
    }
    QVERIFY2(l.Kind == TKDesktopLaunch::Program, qPrintable(l.Error));
    QStringList prefix = expected;
    // The command names the terminal by its full path, as found on PATH. Indexing the first item
    // is valid because the empty case has returned above. The xterm row ends up as bin/xterm, -e,
    // the tool's path, -v.
    prefix[0] = bin + u'/' + prefix[0];
    QCOMPARE(l.Command, prefix + QStringList({tool, QStringLiteral("-v")}));
}

void TestDesktopEntry::entryKinds()
{
    const QString app = Path(QStringLiteral("app.desktop"));
    // Several rules in one entry: keys of other groups are ignored, both before and after the main
    // one, blanks around "=" do not count, and of two Exec lines the first wins.
    Write(app, "# comment\n[Other Group]\nExec=wrong\n[Desktop Entry]\nType=Application\nName=Shell\n"
               "Name[de]=Schale\nExec = sh -c true %U\nExec=second\nPath=/tmp\n[Desktop Action new]\nExec=later\n");
    TKDesktopLaunch l = KDesktopEntryLaunch(app);
    QCOMPARE(l.Kind, TKDesktopLaunch::Program);
    // Where sh lies depends on the system, so only the end of the resolved path is compared.
    QVERIFY(l.Command.first().endsWith(QStringLiteral("/sh")));
    QCOMPARE(l.Command.mid(1), (QStringList{"-c", "true"}));
    QCOMPARE(l.Folder, QStringLiteral("/tmp"));

    // The upper-case ending shows that the suffix is matched without regard to case.
    const QString link = Path(QStringLiteral("site.DESKTOP"));
    Write(link, "[Desktop Entry]\nType=Link\nURL=https://example.com/a\\sb\n");
    l = KDesktopEntryLaunch(link);
    QCOMPARE(l.Kind, TKDesktopLaunch::Link);
    QCOMPARE(l.Url, QStringLiteral("https://example.com/a b"));

    // A readable entry of a type that starts nothing is Invalid. NotAnEntry, further down, is for
    // a file that is absent or lacks the suffix, even if its content is a complete entry.
    const QString dir = Path(QStringLiteral("dir.desktop"));
    Write(dir, "[Desktop Entry]\nType=Directory\nName=Games\n");
    QCOMPARE(KDesktopEntryLaunch(dir).Kind, TKDesktopLaunch::Invalid);

    const QString missing = Path(QStringLiteral("missing.desktop"));
    Write(missing, "[Desktop Entry]\nType=Application\nTryExec=no-such-program-kovra\nExec=no-such-program-kovra\n");
    l = KDesktopEntryLaunch(missing);
    QCOMPARE(l.Kind, TKDesktopLaunch::Invalid);
    QVERIFY(l.Error.contains(QStringLiteral("no-such-program-kovra")));

    QCOMPARE(KDesktopEntryLaunch(Path(QStringLiteral("none.desktop"))).Kind, TKDesktopLaunch::NotAnEntry);
    const QString text = Path(QStringLiteral("notes.txt"));
    Write(text, "[Desktop Entry]\nType=Application\nExec=sh\n");
    QCOMPARE(KDesktopEntryLaunch(text).Kind, TKDesktopLaunch::NotAnEntry);
}

void TestDesktopEntry::startsTheProgramTheEntryNames()
{
    // The blanks in both folder names matter: Exec needs quotes around such a path, while Path
    // takes it as it stands.
    const QString bin = Path(QStringLiteral("my bin"));
    const QString work = Path(QStringLiteral("work dir"));
    const QString apps = Path(QStringLiteral("apps"));
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(work) && QDir().mkpath(apps));
    const QString script = bin + QStringLiteral("/rec.sh");
    Write(script, cRecorder, true);
    Write(apps + QStringLiteral("/rec.desktop"),
          QStringLiteral("[Desktop Entry]\nType=Application\nName=Rec\nExec=\"%1\" --entry %U\nPath=%2\n")
              .arg(script, work)
              .toUtf8());
    LinuxProcessStarter starter;
    // As a group made from the dropped entry starts it: the file name in its folder.
    const StartResult r = starter.Start(QStringLiteral("rec.desktop"), QStringLiteral("p1 'p 2' $HOME"), apps, false);
    QCOMPARE(int(r.status), int(StartStatus::Started));
    // Start returns without waiting for the script. The recorder renames its finished file into
    // place, so once the .out file exists it is complete.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(script + QStringLiteral(".out")), 10000);
    // The entry's Path wins over the folder given to Start, and the entry's own arguments come
    // before the caller's. The parameter text is split by its quotes, but $HOME arrives literally,
    // as no shell expands it.
    QCOMPARE(Record(script + QStringLiteral(".out")),
             (QStringList{"pwd=" + work, "arg=--entry", "arg=p1", "arg=p 2", "arg=$HOME"}));

    // Without a Path the entry runs in the folder it was started from.
    QFile::remove(script + QStringLiteral(".out"));
    Write(apps + QStringLiteral("/rec2.desktop"),
          QStringLiteral("[Desktop Entry]\nType=Application\nExec=\"%1\"\n").arg(script).toUtf8());
    QCOMPARE(int(starter.Start(apps + QStringLiteral("/rec2.desktop"), QString(), apps, false).status),
             int(StartStatus::Started));
    // This wait proves something only because the first start's record was removed above; with the
    // old file in place it would end at once.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(script + QStringLiteral(".out")), 10000);
    QCOMPARE(Record(script + QStringLiteral(".out")), QStringList{"pwd=" + apps});
}

void TestDesktopEntry::linkEntryOpensItsAddress()
{
    const QString opener = Path(QStringLiteral("opener.sh"));
    Write(opener, cRecorder, true);
    // Has to come before Start, which would otherwise hand the address to the system's own opener.
    SetOpenerCommand(opener);
    Write(Path(QStringLiteral("site.desktop")), "[Desktop Entry]\nType=Link\nURL=https://example.com/x?a=1\n");
    LinuxProcessStarter starter;
    QCOMPARE(int(starter.Start(Path(QStringLiteral("site.desktop")), QString(), FDir->path(), false).status),
             int(StartStatus::Started));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opener + QStringLiteral(".out")), 10000);
    // The first line, the opener's working folder, is skipped, as this test makes no demand on it.
    // The address must arrive as one unchanged argument.
    QCOMPARE(Record(opener + QStringLiteral(".out")).mid(1), QStringList{"arg=https://example.com/x?a=1"});
}

void TestDesktopEntry::brokenEntryIsRefusedWithItsReason()
{
    LinuxProcessStarter starter;
    Write(Path(QStringLiteral("open.desktop")), "[Desktop Entry]\nType=Application\nExec=sh \"-c\n");
    StartResult r = starter.Start(Path(QStringLiteral("open.desktop")), QString(), FDir->path(), false);
    QCOMPARE(int(r.status), int(StartStatus::Failed));
    QVERIFY2(r.errorText.contains(QStringLiteral("quote")), qPrintable(r.errorText));

    // The program exists, so the missing folder alone causes the refusal: the entry is not run in
    // some other folder instead.
    Write(Path(QStringLiteral("gone.desktop")), "[Desktop Entry]\nType=Application\nExec=sh\nPath=/no/such/folder\n");
    r = starter.Start(Path(QStringLiteral("gone.desktop")), QString(), FDir->path(), false);
    QCOMPARE(int(r.status), int(StartStatus::Failed));
    QVERIFY2(r.errorText.contains(QStringLiteral("/no/such/folder")), qPrintable(r.errorText));

    // A parameter with an open quote is refused as for any program.
    Write(Path(QStringLiteral("ok.desktop")), "[Desktop Entry]\nType=Application\nExec=sh -c true\n");
    // The entry itself would start, so the failure can come only from the parameter.
    r = starter.Start(Path(QStringLiteral("ok.desktop")), QStringLiteral("'open"), FDir->path(), false);
    QCOMPARE(int(r.status), int(StartStatus::Failed));
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
