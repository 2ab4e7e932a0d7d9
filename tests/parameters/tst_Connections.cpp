// The connections list: which sections count, their order, when the file is
// read again, the default path, and files that are not connection files.

#include "parameters/Kovra.Launcher.Connections.h"

#include "common/KTestFiles.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TestConnections : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // The scratch folder is shared by the whole class, so the number gives each file its own name.
    // That matters to the list too, which does not read a name again when it is already set.
    int FCount = 0;
    QString FileWith(const QByteArray &aBytes)
    {
        const QString lPath = FDir.filePath(QStringLiteral("R7ConnectionIds%1.ini").arg(++FCount));
        WriteAll(lPath, aBytes);
        return lPath;
    }

private slots:
    void activeSectionsSortedIgnoringCase_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        // B stands before A in the file but after it in the result. C has another state and D has
        // none, so both are left out.
        QTest::newRow("state 2 only")
            << QByteArray("[B]\r\nCONNECTION_STATE=2\r\n[A]\r\nCONNECTION_STATE=2\r\n[C]\r\nCONNECTION_STATE=1\r\n"
                          "[D]\r\nHOST=x\r\n")
            << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        // The key is matched without regard to case as well, and a lone LF ends a line just as CR
        // LF does.
        QTest::newRow("order ignores case")
            << QByteArray("[gamma]\ncONNECTION_state=2\n[Alpha]\nCONNECTION_STATE=2\n[beta]\nCONNECTION_STATE=2\n")
            << QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
        // The spelling that comes first in the file is the one kept.
        QTest::newRow("same name in other case kept once")
            << QByteArray("[Prod]\r\nCONNECTION_STATE=2\r\n[PROD]\r\nCONNECTION_STATE=2\r\n")
            << QStringList{QStringLiteral("Prod")};
        // Blanks around the value and a pair of quotes are dropped, and what remains must be
        // exactly 2. So 2x, 20 and an empty value do not count.
        QTest::newRow("values as the ini reads them")
            << QByteArray("[Blank]\r\nCONNECTION_STATE= 2 \r\n[Quoted]\r\nCONNECTION_STATE=\"2\"\r\n"
                          "[Text]\r\nCONNECTION_STATE=2x\r\n[Empty]\r\nCONNECTION_STATE=\r\n[Twenty]\r\n"
                          "CONNECTION_STATE=20\r\n")
            << QStringList{QStringLiteral("Blank"), QStringLiteral("Quoted")};
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }
    void activeSectionsSortedIgnoringCase()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        TKConnections lList;
        lList.SetFileName(FileWith(bytes));
        QCOMPARE(lList.Connections(), expected);
        QCOMPARE(lList.Count(), expected.size());
        // An empty list has no first item to ask for.
        if (!expected.isEmpty())
            QCOMPARE(lList.GetItems(0), expected.first());
    }

    void readAgainOnlyWhenTheNameChanges()
    {
        const QString lPath = FileWith("[A]\r\nCONNECTION_STATE=2\r\n");
        TKConnections lList;
        QVERIFY(lList.Connections().isEmpty()); // nothing read at creation
        lList.SetFileName(lPath);
        QCOMPARE(lList.Connections(), QStringList{QStringLiteral("A")});
        WriteAll(lPath, "[A]\r\nCONNECTION_STATE=2\r\n[B]\r\nCONNECTION_STATE=2\r\n");
        // The file now has two active sections, but setting the same name reads nothing, so the
        // old list stays. LoadConnections() reads it in any case.
        lList.SetFileName(lPath);
        QCOMPARE(lList.Connections(), QStringList{QStringLiteral("A")});
        lList.LoadConnections();
        QCOMPARE(lList.Connections(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
        // Another name, even one that only differs in case or blanks, is a change.
        lList.SetFileName(FileWith("[C]\r\nCONNECTION_STATE=2\r\n"));
        QCOMPARE(lList.Connections(), QStringList{QStringLiteral("C")});
    }

    void defaultPathFromTheMachineWideConfigFolder_data()
    {
        QTest::addColumn<QByteArray>("xdg"); // "<unset>" for no variable
        QTest::addColumn<QString>("expected");
        // An unset variable and an empty one are different states of the environment, and both
        // must lead to /etc/xdg.
        QTest::newRow("unset") << QByteArray("<unset>") << "/etc/xdg/Halvorth/R7/R7ConnectionIds.ini";
        QTest::newRow("empty") << QByteArray("") << "/etc/xdg/Halvorth/R7/R7ConnectionIds.ini";
        // The variable is a list parted by colons, and the first usable folder wins.
        QTest::newRow("first of several") << QByteArray("/opt/conf:/etc/xdg")
                                          << "/opt/conf/Halvorth/R7/R7ConnectionIds.ini";
        QTest::newRow("trailing slash") << QByteArray("/opt/conf/") << "/opt/conf/Halvorth/R7/R7ConnectionIds.ini";
        // conf is not absolute and the entry between the two colons is empty, so the third one is
        // taken.
        QTest::newRow("relative entry skipped") << QByteArray("conf::/srv/xdg")
                                                << "/srv/xdg/Halvorth/R7/R7ConnectionIds.ini";
    }
    void defaultPathFromTheMachineWideConfigFolder()
    {
        QFETCH(QByteArray, xdg);
        QFETCH(QString, expected);
        const QByteArray lSaved = qgetenv("XDG_CONFIG_DIRS");
        // qgetenv() returns an empty array both for an unset variable and for an empty one, so
        // this flag is needed to put back the right state.
        const bool lHadIt = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
        if (xdg == "<unset>")
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", xdg);
        // The three paths are collected while the changed variable is in force and compared only
        // later.
        const QString lDefault = KDefaultConnectionsFile();
        TKConnections lList;
        const QString lUnset = lList.FileName();
        lList.SetFileName(QStringLiteral("   "));
        const QString lBlank = lList.FileName();
        // Restored before the first comparison, because a failing QCOMPARE leaves the function at
        // once and would pass the changed variable on to later tests.
        if (lHadIt)
            qputenv("XDG_CONFIG_DIRS", lSaved);
        else
            qunsetenv("XDG_CONFIG_DIRS");
        QCOMPARE(lDefault, expected);
        QCOMPARE(lUnset, expected);
        QCOMPARE(lBlank, expected);
        // The blanks are kept as they were given; only FileName() puts the default in their place.
        QCOMPARE(lList.StoredFileName(), QStringLiteral("   "));
    }

    void blankNameReadsTheDefaultFile()
    {
        QTemporaryDir lConf;
        // Writing a file does not create its folders, so they have to exist first.
        QVERIFY(QDir(lConf.path()).mkpath(QStringLiteral("Halvorth/R7")));
        WriteAll(lConf.filePath(QStringLiteral("Halvorth/R7/R7ConnectionIds.ini")), "[Main]\r\nCONNECTION_STATE=2\r\n");
        const QByteArray lSaved = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", lConf.path().toLocal8Bit());
        TKConnections lList;
        lList.SetFileName(QStringLiteral(" "));
        // The variable can be put back before the list is asked, because SetFileName() has already
        // read the file.
        qputenv("XDG_CONFIG_DIRS", lSaved);
        QCOMPARE(lList.Connections(), QStringList{QStringLiteral("Main")});
    }

    // Files that cannot or should not be read give an empty list and no error, while odd bytes
    // around a real section do not hide it.
    void notAConnectionsFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("missing") << "missing" << QStringList();
        QTest::newRow("folder") << "folder" << QStringList();
        QTest::newRow("binary around a section") << "binary" << QStringList{QStringLiteral("X")};
        QTest::newRow("50 MB") << "huge" << QStringList();
        // /dev/zero never comes to an end, so reading until the end of the file would not return.
        QTest::newRow("device") << "device" << QStringList();
    }
    void notAConnectionsFile()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        QString lPath = FDir.filePath(QStringLiteral("odd-") + kind);
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(lPath));
        } else if (kind == QLatin1String("binary")) {
            // Bytes of every kind, NUL included, but none that makes a line,
            // a section or a key, so the one real section must be found.
            QByteArray lGarbage;
            // The fixed seed yields the same bytes in each run, so a failure can be repeated.
            QRandomGenerator lRandom(7);
            while (lGarbage.size() < 4096) {
                const char c = char(lRandom.bounded(256));
                if (c != '\r' && c != '\n' && c != '[' && c != ']' && c != '=')
                    lGarbage.append(c);
            }
            // The break before the section ends the garbage line, since a section has to begin a
            // line of its own.
            WriteAll(lPath, lGarbage + "\r\n[X]\r\nCONNECTION_STATE=2\r\n" + lGarbage);
        } else if (kind == QLatin1String("huge")) {
            QFile lFile(lPath);
            QVERIFY(lFile.open(QIODevice::WriteOnly));
            // A valid active section at the very start: were the file read at all, X would be in
            // the list. The empty result therefore comes from the size.
            QVERIFY(lFile.write("[X]\r\nCONNECTION_STATE=2\r\n") > 0);
            // Extends the file to 52,428,800 bytes without having to build them in memory.
            QVERIFY(lFile.resize(50LL * 1024 * 1024));
        } else if (kind == QLatin1String("device")) {
            lPath = QStringLiteral("/dev/zero");
        }
        TKConnections lList;
        lList.SetFileName(lPath);
        QCOMPARE(lList.Connections(), expected);
    }
};

// No application object is created, so what is tested here has to work without one.
QTEST_APPLESS_MAIN(TestConnections)
#include "tst_Connections.moc"
