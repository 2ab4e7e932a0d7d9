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

void Write(const QString &aFile, const QByteArray &aBytes, bool aExecutable = false)
{
    QFile f(aFile);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(aBytes);
    f.close();
    if (aExecutable)
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
}

QStringList Record(const QString &aFile)
{
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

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
    void entryKinds();
    void startsTheProgramTheEntryNames();
    void linkEntryOpensItsAddress();
    void brokenEntryIsRefusedWithItsReason();

private:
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
    SetOpenerCommand(QString());
    FDir.reset();
}

void TestDesktopEntry::execWords_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("plain") << "firefox" << QStringList{"firefox"};
    QTest::newRow("file codes removed") << "gimp-2.10 %U" << QStringList{"gimp-2.10"};
    QTest::newRow("all file codes") << "app %f %F %u %U %d %D %n %N %v %m" << QStringList{"app"};
    QTest::newRow("code inside a word") << "app --file=%f x" << QStringList{"app", "--file=", "x"};
    QTest::newRow("percent") << "app 100%% %%u" << QStringList{"app", "100%", "%u"};
    QTest::newRow("quoted blanks") << "\"/opt/My App/run\" \"a b\"" << QStringList{"/opt/My App/run", "a b"};
    QTest::newRow("escapes in quotes") << "sh -c \"echo \\\"\\$HOME\\\" \\\\ \\`x\\`\""
                                       << QStringList{"sh", "-c", "echo \"$HOME\" \\ `x`"};
    // Codes are not allowed inside quotes; such text is kept as it stands.
    QTest::newRow("code in quotes stays text") << "app \"%f\"" << QStringList{"app", "%f"};
    QTest::newRow("icon") << "app %i" << QStringList{"app", "--icon", "app-icon"};
    QTest::newRow("name and entry") << "app --title=%c %k" << QStringList{"app", "--title=My App", "/e/app.desktop"};
    QTest::newRow("shell text stays text") << "app ; rm -rf ~ $(x) *" << QStringList{"app", ";", "rm", "-rf", "~", "$(x)", "*"};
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

void TestDesktopEntry::execErrors_data()
{
    QTest::addColumn<QString>("exec");
    QTest::newRow("open quote") << "app \"a b";
    QTest::newRow("only codes") << "%U %f";
    QTest::newRow("blank") << "   ";
}

void TestDesktopEntry::execErrors()
{
    QFETCH(QString, exec);
    QStringList words;
    QString error;
    QVERIFY(!KSplitDesktopExec(exec, {}, {}, {}, words, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(error.contains(exec));
}

void TestDesktopEntry::valueEscapes()
{
    QCOMPARE(KUnescapeDesktopValue(QStringLiteral("a\\sb\\tc\\nd\\re\\\\f\\\"")),
             QStringLiteral("a b\tc\nd\re\\f\\\""));
}

void TestDesktopEntry::entryKinds()
{
    const QString app = Path(QStringLiteral("app.desktop"));
    Write(app, "# comment\n[Other Group]\nExec=wrong\n[Desktop Entry]\nType=Application\nName=Shell\n"
               "Name[de]=Schale\nExec = sh -c true %U\nExec=second\nPath=/tmp\n[Desktop Action new]\nExec=later\n");
    TKDesktopLaunch l = KDesktopEntryLaunch(app);
    QCOMPARE(l.Kind, TKDesktopLaunch::Program);
    QVERIFY(l.Command.first().endsWith(QStringLiteral("/sh")));
    QCOMPARE(l.Command.mid(1), (QStringList{"-c", "true"}));
    QCOMPARE(l.Folder, QStringLiteral("/tmp"));

    const QString link = Path(QStringLiteral("site.DESKTOP"));
    Write(link, "[Desktop Entry]\nType=Link\nURL=https://example.com/a\\sb\n");
    l = KDesktopEntryLaunch(link);
    QCOMPARE(l.Kind, TKDesktopLaunch::Link);
    QCOMPARE(l.Url, QStringLiteral("https://example.com/a b"));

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
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(script + QStringLiteral(".out")), 10000);
    QCOMPARE(Record(script + QStringLiteral(".out")),
             (QStringList{"pwd=" + work, "arg=--entry", "arg=p1", "arg=p 2", "arg=$HOME"}));

    // Without a Path the entry runs in the folder it was started from.
    QFile::remove(script + QStringLiteral(".out"));
    Write(apps + QStringLiteral("/rec2.desktop"),
          QStringLiteral("[Desktop Entry]\nType=Application\nExec=\"%1\"\n").arg(script).toUtf8());
    QCOMPARE(int(starter.Start(apps + QStringLiteral("/rec2.desktop"), QString(), apps, false).status),
             int(StartStatus::Started));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(script + QStringLiteral(".out")), 10000);
    QCOMPARE(Record(script + QStringLiteral(".out")), QStringList{"pwd=" + apps});
}

void TestDesktopEntry::linkEntryOpensItsAddress()
{
    const QString opener = Path(QStringLiteral("opener.sh"));
    Write(opener, cRecorder, true);
    SetOpenerCommand(opener);
    Write(Path(QStringLiteral("site.desktop")), "[Desktop Entry]\nType=Link\nURL=https://example.com/x?a=1\n");
    LinuxProcessStarter starter;
    QCOMPARE(int(starter.Start(Path(QStringLiteral("site.desktop")), QString(), FDir->path(), false).status),
             int(StartStatus::Started));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opener + QStringLiteral(".out")), 10000);
    QCOMPARE(Record(opener + QStringLiteral(".out")).mid(1), QStringList{"arg=https://example.com/x?a=1"});
}

void TestDesktopEntry::brokenEntryIsRefusedWithItsReason()
{
    LinuxProcessStarter starter;
    Write(Path(QStringLiteral("open.desktop")), "[Desktop Entry]\nType=Application\nExec=sh \"-c\n");
    StartResult r = starter.Start(Path(QStringLiteral("open.desktop")), QString(), FDir->path(), false);
    QCOMPARE(int(r.status), int(StartStatus::Failed));
    QVERIFY2(r.errorText.contains(QStringLiteral("quote")), qPrintable(r.errorText));

    Write(Path(QStringLiteral("gone.desktop")), "[Desktop Entry]\nType=Application\nExec=sh\nPath=/no/such/folder\n");
    r = starter.Start(Path(QStringLiteral("gone.desktop")), QString(), FDir->path(), false);
    QCOMPARE(int(r.status), int(StartStatus::Failed));
    QVERIFY2(r.errorText.contains(QStringLiteral("/no/such/folder")), qPrintable(r.errorText));

    // A parameter with an open quote is refused as for any program.
    Write(Path(QStringLiteral("ok.desktop")), "[Desktop Entry]\nType=Application\nExec=sh -c true\n");
    r = starter.Start(Path(QStringLiteral("ok.desktop")), QStringLiteral("'open"), FDir->path(), false);
    QCOMPARE(int(r.status), int(StartStatus::Failed));
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
