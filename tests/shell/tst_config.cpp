// "Config.ini": defaults, round trip, the written file byte for byte, the
// connections-file rule, the "Advanced" section and damaged files.

#include "shell/Kovra.Launcher.Config.h"

#include <QtTest>

#include "DefaultConfig.h"
#include "common/KTestFiles.h"

// Each test works on its own "Config.ini" in a fresh temporary folder. Most write bytes or save a
// TKBasicConfig, load the file again with KLoadConfig, and compare either the values or the raw
// bytes. The file does not exist until a test creates it, and some tests depend on that.
class TestConfig : public QObject {
    Q_OBJECT
private slots:
    void init();
    void defaultsWithoutFile();
    void savedDefaultsAreTheKeysInOrder();
    void roundTrip();
    void hotKeyIsNormalisedOnSave();
    void fileNameRule_data();
    void fileNameRule();
    void advancedIsReadAndNeverWritten();
    void otherLinesSurviveASave();
    void damagedFiles_data();
    void damagedFiles();
    void outOfRangeValuesTakeTheControlsRange_data();
    void outOfRangeValuesTakeTheControlsRange();
    void unwritableFolderReportsAndKeepsNothingHalfWritten();
    void parentFolder();

private:
    QString ConfigFile() const { return FDir->filePath(QStringLiteral("Config.ini")); }
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestConfig::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder with all
    // files in it.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestConfig::defaultsWithoutFile()
{
    const TKConfig config = KLoadConfig(ConfigFile());
    const TKBasicConfig &b = config.Basic;
    QCOMPARE(b.AutoBackUpOnExit, false);
    QCOMPARE(b.StartMinimized, true);
    QCOMPARE(b.ImediateUpdate, true);
    QCOMPARE(b.RunAsAdmin, false);
    // 32849 is 0x8051: 0x8000 for Alt plus 0x51, the code of Q. It is the same key that
    // cDefaultsFile spells as "Alt+Q".
    QCOMPARE(b.HotKey, 32849);
    QCOMPARE(b.RecentItemsCount, 5);
    QCOMPARE(b.GroupItems, cGroupVisible_None);
    QCOMPARE(b.FileName, QString());
    // An empty FileName stands for the default connections file; the real path is worked out only
    // when it is asked for.
    QCOMPARE(KEffectiveConnectionsFile(b.FileName), KDefaultConnectionsFile());
    QCOMPARE(config.Advanced.ElevationCommand, QStringLiteral("pkexec"));
    QVERIFY(!config.Advanced.CreditText.isEmpty());
    QVERIFY(!config.Advanced.UpdateServerURL.isEmpty());
    QVERIFY(!QFile::exists(ConfigFile())); // reading never creates the file
}

void TestConfig::savedDefaultsAreTheKeysInOrder()
{
    QString error;
    QVERIFY2(KSaveConfig(ConfigFile(), TKBasicConfig(), &error), qPrintable(error));
    QCOMPARE(ReadAll(ConfigFile()), cDefaultsFile);
    // No temporary file is left beside it.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.ini"});
}

// Every setting gets a value other than its default, so one that is lost in saving or loading
// comes back as the default and fails the comparison. A setting added to TKBasicConfig should be
// added here in the same way.
void TestConfig::roundTrip()
{
    TKBasicConfig b;
    b.AutoBackUpOnExit = true;
    b.StartMinimized = false;
    b.ImediateUpdate = false;
    b.RunAsAdmin = true;
    b.HotKey = KTextToShortCut(QStringLiteral("Shift+Ctrl+F9"));
    b.RecentItemsCount = 15;
    b.GroupItems = cGroupVisible_CategoryOnly;
    b.FileName = QStringLiteral("/home/user/R7 Connections/ids.ini");
    QVERIFY(KSaveConfig(ConfigFile(), b));
    QCOMPARE(KLoadConfig(ConfigFile()).Basic, b);
    QVERIFY(ReadAll(ConfigFile()).contains("HotKey=Shift+Ctrl+F9\r\n"));

    // Saving again over the file keeps the same bytes.
    const QByteArray first = ReadAll(ConfigFile());
    // Loading and saving without a change must be stable, so that repeated saves do not reorder
    // keys or add lines.
    QVERIFY(KSaveConfig(ConfigFile(), KLoadConfig(ConfigFile()).Basic));
    QCOMPARE(ReadAll(ConfigFile()), first);

    // No hot key is written as an empty text and read back as none.
    b.HotKey = 0;
    QVERIFY(KSaveConfig(ConfigFile(), b));
    QVERIFY(ReadAll(ConfigFile()).contains("HotKey=\r\n"));
    // An empty HotKey differs from a missing one: the empty text gives 0, no hot key, while a
    // missing key gives the default 32849.
    QCOMPARE(KLoadConfig(ConfigFile()).Basic.HotKey, 0);
}

// Modifiers are read in any order and case, but written as Shift, Ctrl, Alt and then the key.
// "alt+ctrl+shift+k" loads as 0xE000 | 0x4B and is saved as "Shift+Ctrl+Alt+K".
void TestConfig::hotKeyIsNormalisedOnSave()
{
    WriteAll(ConfigFile(), "[Basic]\r\nHotKey=alt+ctrl+shift+k\r\n");
    const TKBasicConfig b = KLoadConfig(ConfigFile()).Basic;
    QCOMPARE(b.HotKey, 0xE000 | 0x4B);
    QVERIFY(KSaveConfig(ConfigFile(), b));
    QVERIFY(ReadAll(ConfigFile()).contains("HotKey=Shift+Ctrl+Alt+K\r\n"));
}

void TestConfig::fileNameRule_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("written");
    // Storing the default as empty means the file does not pin a path; the default is worked out
    // afresh at each load.
    QTest::newRow("default path is not stored") << KDefaultConnectionsFile() << QByteArray("FileName=\r\n");
    QTest::newRow("empty") << QString() << QByteArray("FileName=\r\n");
    QTest::newRow("own path") << QStringLiteral("/srv/r7/ids.ini") << QByteArray("FileName=/srv/r7/ids.ini\r\n");
    // Only the exact default is dropped: another spelling is the user's path.
    QTest::newRow("other case") << KDefaultConnectionsFile().toUpper()
                                << QByteArray("FileName=" + KDefaultConnectionsFile().toUpper().toUtf8() + "\r\n");
}

void TestConfig::fileNameRule()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, written);
    TKBasicConfig b;
    b.FileName = fileName;
    QVERIFY(KSaveConfig(ConfigFile(), b));
    const QByteArray bytes = ReadAll(ConfigFile());
    // FileName is the last key written to a new file, so the end of the bytes is exactly its line.
    QVERIFY2(bytes.endsWith(written), bytes.constData());
    // For the row with the default path the file holds an empty name, yet the effective path comes
    // out equal to what was set.
    QCOMPARE(KEffectiveConnectionsFile(KLoadConfig(ConfigFile()).Basic.FileName),
             fileName.isEmpty() ? KDefaultConnectionsFile() : fileName);
}

// KSaveConfig takes only the basic settings, so it has no values for "Advanced" to write. An
// existing section still has to survive, because its lines are carried over from the old file.
void TestConfig::advancedIsReadAndNeverWritten()
{
    const QByteArray advanced = "[Advanced]\r\n"
                                "UpdateServerURL=https://updates.example.org/kl/\r\n"
                                "UpdatePublicKey=\"abc123\"\r\n"
                                "DeveloperContact=dev@example.org\r\n"
                                "CreditText=Made by us\r\n"
                                "ElevationCommand=sudo -A\r\n";
    WriteAll(ConfigFile(), advanced);
    const TKConfig config = KLoadConfig(ConfigFile());
    QCOMPARE(config.Advanced.UpdateServerURL, QStringLiteral("https://updates.example.org/kl/"));
    // The quotes around the value in the file are removed on reading.
    QCOMPARE(config.Advanced.UpdatePublicKey, QStringLiteral("abc123"));
    QCOMPARE(config.Advanced.DeveloperContact, QStringLiteral("dev@example.org"));
    QCOMPARE(config.Advanced.CreditText, QStringLiteral("Made by us"));
    QCOMPARE(config.Advanced.ElevationCommand, QStringLiteral("sudo -A"));

    QVERIFY(KSaveConfig(ConfigFile(), config.Basic));
    // The old bytes come first, unchanged and with their quotes, and the missing "[Basic]" section
    // is added after them.
    QCOMPARE(ReadAll(ConfigFile()), advanced + cDefaultsFile);

    // Without the section nothing of it appears in the written file.
    QVERIFY(QFile::remove(ConfigFile()));
    QVERIFY(KSaveConfig(ConfigFile(), TKBasicConfig()));
    QVERIFY(!ReadAll(ConfigFile()).contains("Advanced"));

    // A blank elevation command would start nothing: the default applies.
    WriteAll(ConfigFile(), "[Advanced]\r\nElevationCommand=  \r\n");
    QCOMPARE(KLoadConfig(ConfigFile()).Advanced.ElevationCommand, QStringLiteral("pkexec"));
}

void TestConfig::otherLinesSurviveASave()
{
    // Keys are replaced where they are; other keys and comments stay.
    WriteAll(ConfigFile(), "; my settings\r\n[Basic]\r\nGroupItems=2\r\nExtra=keep\r\nStartMinimized=0\r\n");
    TKBasicConfig b = KLoadConfig(ConfigFile()).Basic;
    QCOMPARE(b.GroupItems, 2);
    QCOMPARE(b.StartMinimized, false);
    b.GroupItems = 1;
    QVERIFY(KSaveConfig(ConfigFile(), b));
    // GroupItems and StartMinimized keep their places and the unknown key stays between them. The
    // six keys the file lacked follow at the end of the section, in the order of cDefaultsFile.
    QCOMPARE(ReadAll(ConfigFile()), QByteArray("; my settings\r\n[Basic]\r\nGroupItems=1\r\nExtra=keep\r\n"
                                               "StartMinimized=0\r\nAutoBackUpOnExit=0\r\nImediateUpdate=1\r\n"
                                               "RunAsAdmin=0\r\nHotKey=Alt+Q\r\nRecentItemsCount=5\r\nFileName=\r\n"));
}

void TestConfig::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("recentCount");
    QTest::addColumn<int>("hotKey");
    QTest::newRow("empty") << QByteArray() << 5 << 32849;
    // The length is given explicitly because the data begins with a zero byte, where a plain C
    // string would end.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe\x7f[\x00]=\x02", 11) << 5 << 32849;
    // The bare key without "=" is skipped and does not block the proper line further down, so 9 is
    // read.
    QTest::newRow("lines without =") << QByteArray("[Basic]\r\nRecentItemsCount\r\ngarbage\r\nRecentItemsCount=9\r\n")
                                     << 9 << 32849;
    // The count stands outside "[Basic]" and is ignored, leaving 5, while F2 inside the section is
    // read as 0x71.
    QTest::newRow("keys before any section") << QByteArray("RecentItemsCount=3\r\n[Basic]\r\nHotKey=F2\r\n") << 5
                                             << 0x71;
    // The lines end in LF only and the last has no end at all. 7 is still read, and the incomplete
    // "Ctrl+" gives no hot key.
    QTest::newRow("truncated last line") << QByteArray("[Basic]\nRecentItemsCount=7\nHotKey=Ctrl+") << 7 << 0;
    QTest::newRow("not a number") << QByteArray("[Basic]\r\nRecentItemsCount=seven\r\n") << 5 << 32849;
    // A hot key text that cannot be read gives 0, not the default; the number in the row above
    // falls back to its default, 5.
    QTest::newRow("unreadable hot key") << QByteArray("[Basic]\r\nHotKey=Hyper+Q\r\n") << 5 << 0;
}

void TestConfig::damagedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, recentCount);
    QFETCH(int, hotKey);
    WriteAll(ConfigFile(), content);
    const TKBasicConfig b = KLoadConfig(ConfigFile()).Basic;
    QCOMPARE(b.RecentItemsCount, recentCount);
    QCOMPARE(b.HotKey, hotKey);
    // None of the rows sets GroupItems, so damage elsewhere must leave it at 0.
    QCOMPARE(b.GroupItems, 0);
}

// The two settings treat bad values differently. The recent count is moved to the nearest end of 0
// to 15, so 99 becomes 15 and -4 becomes 0. A grouping outside 0 to 3 is dropped for 0, so 4 does
// not become 3.
void TestConfig::outOfRangeValuesTakeTheControlsRange_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("recentCount");
    QTest::addColumn<int>("groupItems");
    QTest::newRow("too many recent") << QByteArray("[Basic]\r\nRecentItemsCount=99\r\n") << 15 << 0;
    QTest::newRow("negative recent") << QByteArray("[Basic]\r\nRecentItemsCount=-4\r\n") << 0 << 0;
    QTest::newRow("unknown grouping") << QByteArray("[Basic]\r\nGroupItems=4\r\n") << 5 << 0;
    QTest::newRow("negative grouping") << QByteArray("[Basic]\r\nGroupItems=-1\r\n") << 5 << 0;
    QTest::newRow("highest grouping") << QByteArray("[Basic]\r\nGroupItems=3\r\n") << 5 << 3;
}

void TestConfig::outOfRangeValuesTakeTheControlsRange()
{
    QFETCH(QByteArray, content);
    QFETCH(int, recentCount);
    QFETCH(int, groupItems);
    WriteAll(ConfigFile(), content);
    const TKBasicConfig b = KLoadConfig(ConfigFile()).Basic;
    QCOMPARE(b.RecentItemsCount, recentCount);
    QCOMPARE(b.GroupItems, groupItems);
}

// Covers two ways a save can fail: the folder is missing, and the file is there but cannot be
// opened. Both must return false and fill in the error text. Loading does not fail in the second
// case but gives the defaults.
void TestConfig::unwritableFolderReportsAndKeepsNothingHalfWritten()
{
    const QString missing = FDir->filePath(QStringLiteral("no-such-folder/Config.ini"));
    QString error;
    QVERIFY(!KSaveConfig(missing, TKBasicConfig(), &error));
    QVERIFY(!error.isEmpty());
    // The save does not create missing folders either.
    QVERIFY(!QFile::exists(missing));

    // A file that exists but cannot be read is not replaced by what little
    // was read from it.
    QVERIFY(QDir().mkpath(ConfigFile()));
    QCOMPARE(KLoadConfig(ConfigFile()).Basic, TKBasicConfig());
    // Emptied so that the text checked below can only come from the second save.
    error.clear();
    QVERIFY(!KSaveConfig(ConfigFile(), TKBasicConfig(), &error));
    QVERIFY(error.contains(QStringLiteral("Config.ini")));
    QVERIFY(QFileInfo(ConfigFile()).isDir());
}

// Walks through the choice of the folder for the program's data: beside the executable when that
// can be written and is no installed copy, otherwise the data folder. The result ends in exactly
// one slash either way.
void TestConfig::parentFolder()
{
    // A writable folder is used as it is, with a trailing delimiter.
    const QString exeFolder = FDir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(exeFolder));
    QCOMPARE(KResolveParentFolder(exeFolder), exeFolder + QLatin1Char('/'));
    QCOMPARE(KResolveParentFolder(exeFolder + QLatin1Char('/')), exeFolder + QLatin1Char('/'));
    // Finding out whether the folder can be written must leave nothing behind in it.
    QCOMPARE(QDir(exeFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // A folder that does not exist (or cannot be written) gives the data
    // folder, which is created.
    const QString data = FDir->filePath(QStringLiteral("data/kovra-launcher"));
    // Neither "data" nor the folder inside it exists yet, so the whole path has to be created.
    QCOMPARE(KResolveParentFolder(FDir->filePath(QStringLiteral("gone")), data), data + QLatin1Char('/'));
    QVERIFY(QFileInfo(data).isDir());

    // An installed copy (its prefix holds the desktop entry) uses the data
    // folder even where it could write beside itself, as root can in /usr/bin.
    const QString prefix = FDir->filePath(QStringLiteral("prefix"));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
    // The applications folder alone does not mark an installed copy. Without the desktop entry in
    // it, bin is still used; creating that file below is the only change before the result
    // switches.
    QCOMPARE(KResolveParentFolder(prefix + QStringLiteral("/bin"), data), prefix + QStringLiteral("/bin/"));
    QFile entry(prefix + QStringLiteral("/share/applications/org.kovra.Launcher.desktop"));
    // Opening for writing creates an empty file, which is enough: its presence counts, not its
    // content.
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.close();
    QVERIFY(KIsInstalledCopy(prefix + QStringLiteral("/bin")));
    QCOMPARE(KResolveParentFolder(prefix + QStringLiteral("/bin"), data), data + QLatin1Char('/'));
    // For an installed copy nothing may be written to bin, not even for a moment and left there.
    QVERIFY(QDir(prefix + QStringLiteral("/bin")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // The per-user folder follows XDG_DATA_HOME, else ~/.local/share.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(KUserDataFolder(), QDir::homePath() + QStringLiteral("/.local/share/kovra-launcher/"));
    qputenv("XDG_DATA_HOME", FDir->filePath(QStringLiteral("xdg-data")).toLocal8Bit());
    QCOMPARE(KUserDataFolder(), FDir->filePath(QStringLiteral("xdg-data")) + QStringLiteral("/kovra-launcher/"));
    // A null QByteArray means the variable was not set, while an empty one means it was set to
    // nothing; the two are restored differently.
    if (oldDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldDataHome);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
