// The utility module: string functions, safe freeing, the autostart entry,
// unique file names and the case-insensitive string lists.

#include "infrastructure/Kovra.Utils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {

// Destroyed objects report whether their owner's variable was already empty.
struct TTracked {
    // The address of the owner's variable is kept, not its value, because the destructor has to
    // see what the variable holds at that later moment. Both targets must outlive the object.
    TTracked(TTracked **aVar, bool *aVarWasClear) : FVar(aVar), FVarWasClear(aVarWasClear) {}
    // A helper that deletes first and clears the pointer afterwards would still have the variable
    // pointing here, and the flag would become false.
    ~TTracked() { *FVarWasClear = (*FVar == nullptr); }
    TTracked **FVar;
    bool *FVarWasClear;
};

// The same probe for a variable that owns its object. The destructor looks at the owning
// unique_ptr itself, which reset() empties before it deletes the old object.
struct TTrackedUnique {
    TTrackedUnique(std::unique_ptr<TTrackedUnique> *aVar, bool *aVarWasClear) : FVar(aVar), FVarWasClear(aVarWasClear) {}
    ~TTrackedUnique() { *FVarWasClear = !*FVar; }
    std::unique_ptr<TTrackedUnique> *FVar;
    bool *FVarWasClear;
};

// An unreadable file and an empty one both give an empty array, so tests that care about the
// difference check QFileInfo::exists as well.
QByteArray ReadBytes(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly truncates a file that is already there but creates no folders, so callers
// make the autostart folder first. A failure aborts the whole run through qFatal, since checks on
// a fixture that was never written would mean nothing.
void WriteBytes(const QString &aPath, const QByteArray &aBytes)
{
    QFile f(aPath);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
    f.write(aBytes);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The string and list tests work on local values. The autostart tests share
// the configuration folder, the entry file and the startup executable set through
// KSetStartupExecutable, so they depend on initTestCase and on cleanup between rows.
class TestKovraUtils : public QObject {
    Q_OBJECT

private:
    // One temporary configuration folder serves the whole run and is deleted together with the
    // test object.
    QTemporaryDir FConfig;
    QString FEntry;

private slots:
    // Runs once before the other tests. Redirecting XDG_CONFIG_HOME keeps the autostart tests out
    // of the real configuration folder of whoever runs them.
    void initTestCase()
    {
        QVERIFY(FConfig.isValid());
        qputenv("XDG_CONFIG_HOME", FConfig.path().toLocal8Bit());
        FEntry = FConfig.filePath("autostart/Kovra_Launcher.desktop");
    }

    // Runs after every test and after every data row, also when one fails, so no entry or
    // executable path carries over to the next. Removing an entry that does not exist merely
    // returns false. The autostart folder itself stays.
    void cleanup()
    {
        QFile::remove(FEntry);
        KSetStartupExecutable(QString());
    }

    // ---- strings ----

    void strStartsWith_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("expected");
        QTest::newRow("lower start, ignoring case") << "Program" << "pro" << false << true;
        QTest::newRow("lower start, case-sensitive") << "Program" << "pro" << true << false;
        QTest::newRow("same case") << "Program" << "Pro" << true << true;
        // An empty start matches any content, even in case-sensitive mode.
        QTest::newRow("empty start") << "abc" << "" << true << true;
        QTest::newRow("empty both") << "" << "" << false << true;
        QTest::newRow("start longer than content") << "ab" << "abc" << false << false;
        QTest::newRow("whole text") << "http://" << "HTTP://" << false << true;
        // Only A to Z fold: capital and small e with acute stay different although case is
        // ignored. Qt::CaseInsensitive folds all of Unicode and would give true here.
        QTest::newRow("non-ASCII letters keep case") << QString::fromUtf8("\u00E9t\u00E9")
                                                     << QString::fromUtf8("\u00C9") << false << false;
        QTest::newRow("different text") << "abc" << "abd" << false << false;
    }

    void strStartsWith()
    {
        QFETCH(QString, content);
        QFETCH(QString, start);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, expected);
        QCOMPARE(StrStartsWith(content, start, caseSensitive), expected);
    }

    void strEndsWith_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty suffix") << "abc" << "" << true;
        QTest::newRow("suffix") << "file.zip" << ".zip" << true;
        // There is no case parameter for the end, and the comparison is exact.
        QTest::newRow("differs in case") << "file.zip" << ".ZIP" << false;
        QTest::newRow("longer than content") << "ip" << ".zip" << false;
        QTest::newRow("whole") << "abc" << "abc" << true;
        QTest::newRow("not at end") << "abcd" << "abc" << false;
    }

    void strEndsWith()
    {
        QFETCH(QString, content);
        QFETCH(QString, end);
        QFETCH(bool, expected);
        QCOMPARE(StrEndsWith(content, end), expected);
    }

    void strSubString_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("expected");
        // Positions count from 1 and the end is included: 2 to 4 of "abcdef" are b, c and d.
        QTest::newRow("middle") << "abcdef" << 2 << 4 << "bcd";
        QTest::newRow("one character") << "abcdef" << 3 << 3 << "c";
        // An end one below the start is an empty range, not an error.
        QTest::newRow("end below start") << "abcdef" << 4 << 3 << "";
        // An end beyond the text is cut back to its length, so 5 to 99 of six characters gives the
        // fifth and sixth.
        QTest::newRow("clipped at end") << "abcdef" << 5 << 99 << "ef";
        QTest::newRow("start past end") << "abc" << 5 << 9 << "";
        QTest::newRow("whole") << "abc" << 1 << 3 << "abc";
        QTest::newRow("empty text") << "" << 1 << 3 << "";
    }

    void strSubString()
    {
        QFETCH(QString, content);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, expected);
        QCOMPARE(StrSubString(content, start, end), expected);
    }

    // With the count first, StrSubString drops that many characters from the end instead of
    // selecting a range.
    void strSubStringReverse_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        // The trailing blank counts too: "abOr " has five characters, and taking off three leaves
        // "ab".
        QTest::newRow("cut trailing Or") << 3 << "abOr " << "ab";
        QTest::newRow("count equals length") << 5 << "abOr " << "";
        // A count above the length must give an empty text. Passing 5 - 9 = -4 to QString::left
        // would return the whole text instead.
        QTest::newRow("count above length") << 9 << "abOr " << "";
        QTest::newRow("zero") << 0 << "abc" << "abc";
        QTest::newRow("branch suffix") << 4 << "Setup_rel" << "Setup";
    }

    void strSubStringReverse()
    {
        QFETCH(int, count);
        QFETCH(QString, content);
        QFETCH(QString, expected);
        // The order of the arguments alone selects this overload: number before text cuts from the
        // end, text before two numbers takes a range.
        QCOMPARE(StrSubString(count, content), expected);
    }

    void ifThen()
    {
        // The two choices may have different types when both are wrapped in QVariant, and the
        // chosen one comes back with its own type.
        QCOMPARE(IfThen(true, QVariant(1), QVariant(QStringLiteral("x"))), QVariant(1));
        QCOMPARE(IfThen(false, QVariant(1), QVariant(QStringLiteral("x"))), QVariant(QStringLiteral("x")));
        QCOMPARE(IfThen(true, "yes", "no!"), QStringLiteral("yes"));
        QCOMPARE(IfThen(false, 3, 4), 4);
    }

    void asciiCaseHelpers()
    {
        // The accented letter, the underscore and the digit pass through unchanged; only a, b and
        // z are raised.
        QCOMPARE(KAsciiUpperCase(QString::fromUtf8("ab\u00E9z_1")), QString::fromUtf8("AB\u00E9Z_1"));
        QVERIFY(KSameText("Tools", "tOOLS"));
        QVERIFY(!KSameText(QString::fromUtf8("\u00E9"), QString::fromUtf8("\u00C9")));
        // Folding decides the sign here: c sorts before d, while comparing raw codes would put
        // small a (97) after capital A (65) and give a positive result.
        QVERIFY(KCompareText("abc", "ABD") < 0);
        QVERIFY(KCompareText("b", "A") > 0);
        QVERIFY(KCompareText("ab", "AB") == 0);
        // When one text is the beginning of the other, the shorter sorts first.
        QVERIFY(KCompareText("ab", "ABC") < 0);
    }

    // Checks the order inside KFreeAndNil, not just its outcome: the variable must already be
    // empty when the destructor runs, so code reached from there cannot find a half-destroyed
    // object through it.
    void kFreeAndNilClearsBeforeDestroying()
    {
        bool lWasClear = false;
        // Declared before the object is made because the constructor needs the variable's address.
        TTracked *lRaw = nullptr;
        lRaw = new TTracked(&lRaw, &lWasClear);
        KFreeAndNil(lRaw);
        QVERIFY(lRaw == nullptr);
        QVERIFY(lWasClear);
        KFreeAndNil(lRaw); // an empty variable is left alone

        // Declared before lOwned, so it is destroyed after it. If a check returns early, the
        // destructor can still write the flag.
        bool lUniqueWasClear = false;
        std::unique_ptr<TTrackedUnique> lOwned;
        lOwned = std::make_unique<TTrackedUnique>(&lOwned, &lUniqueWasClear);
        KFreeAndNil(lOwned);
        QVERIFY(!lOwned);
        QVERIFY(lUniqueWasClear);
    }

    // ---- autostart entry ----

    void autoStartReadOfMissingEntry()
    {
        KSetStartupExecutable("/opt/kovra/Kovra_Launcher");
        // No entry is present, so the read gives false.
        QVERIFY(!AddToStartup(cAutoStartCaption, REG_READ));
        // No earlier test makes this folder, so its presence shows that even a read creates it,
        // though without an entry in it.
        QVERIFY(QFileInfo(FConfig.filePath("autostart")).isDir());
        QVERIFY(!QFileInfo::exists(FEntry));
        QCOMPARE(KAutoStartFolder(), FConfig.path() + "/autostart/");
    }

    void autoStartAddReadDelete_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("execLine");
        QTest::newRow("plain path") << "/opt/kovra/Kovra_Launcher" << "Exec=/opt/kovra/Kovra_Launcher\n";
        // The blank forces quotes around the path, and the percent sign is doubled because a
        // single one starts a field code in an Exec line.
        QTest::newRow("blank and percent") << "/opt/my apps/100%/kovra"
                                           << "Exec=\"/opt/my apps/100%%/kovra\"\n";
        // Two layers of escaping add up. Quoting puts a backslash before the quote and the dollar,
        // and the string rules of desktop files double that backslash, so the file holds two
        // backslashes before each of them.
        QTest::newRow("quote and dollar") << "/opt/a\"$b/kovra" << "Exec=\"/opt/a\\\\\"\\\\$b/kovra\"\n";
    }

    // Takes one entry through add, read and delete for each path. Reading it back also proves that
    // the escaping written by the add is undone correctly by the read.
    void autoStartAddReadDelete()
    {
        QFETCH(QString, executable);
        QFETCH(QString, execLine);
        KSetStartupExecutable(executable);
        QVERIFY(AddToStartup(cAutoStartCaption, REG_ADD));
        const QByteArray lEntry = ReadBytes(FEntry);
        // The expected text ends with a newline, so anything added after the path would fail. The
        // whole entry is printed on failure.
        QVERIFY2(lEntry.contains(execLine.toUtf8()), lEntry.constData());
        QVERIFY(lEntry.startsWith("[Desktop Entry]\n"));
        QVERIFY(lEntry.contains("\nType=Application\n"));
        QVERIFY(lEntry.contains("\nX-GNOME-Autostart-Delay="));
        QVERIFY(AddToStartup(cAutoStartCaption, REG_READ));

        // Another copy of the program elsewhere does not count as this one.
        KSetStartupExecutable(executable + "2");
        QVERIFY(!AddToStartup(cAutoStartCaption, REG_READ));
        // The path must be put back first, because a delete leaves entries of other programs
        // alone.
        KSetStartupExecutable(executable);

        QVERIFY(!AddToStartup(cAutoStartCaption, REG_DELETE)); // a successful delete gives false
        // The result of a delete is false either way, so only the missing file shows that it
        // worked.
        QVERIFY(!QFileInfo::exists(FEntry));
        QVERIFY(!AddToStartup(cAutoStartCaption, REG_READ));
        QVERIFY(!AddToStartup(cAutoStartCaption, REG_DELETE));
    }

    // An active entry for this program counts as success and stays byte for byte as it is, which
    // preserves the user's own comment and name.
    void autoStartAddWritesNothingWhenPresent()
    {
        KSetStartupExecutable("/opt/kovra/Kovra_Launcher");
        const QByteArray lOwn = "[Desktop Entry]\n# kept by the user\nType=Application\nName=Mine\n"
                                "Exec=/opt/kovra/Kovra_Launcher\n";
        // On the first run of such a test the folder may not exist yet; when it does, mkpath
        // simply succeeds.
        QDir().mkpath(FConfig.filePath("autostart"));
        WriteBytes(FEntry, lOwn);
        QVERIFY(AddToStartup(cAutoStartCaption, REG_ADD));
        QCOMPARE(ReadBytes(FEntry), lOwn);
    }

    void autoStartForeignEntry_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("other program") << QByteArray("[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n");
        // The Exec value has to be the program path alone. With an argument behind it the entry
        // counts as foreign.
        QTest::newRow("this program with arguments")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=/opt/kovra/Kovra_Launcher --min\n");
    }

    void autoStartForeignEntry()
    {
        QFETCH(QByteArray, entry);
        KSetStartupExecutable("/opt/kovra/Kovra_Launcher");
        QDir().mkpath(FConfig.filePath("autostart"));
        WriteBytes(FEntry, entry);
        QVERIFY(!AddToStartup(cAutoStartCaption, REG_READ));
        QVERIFY(!AddToStartup(cAutoStartCaption, REG_DELETE));
        QVERIFY(!AddToStartup(cAutoStartCaption, REG_ADD));
        QCOMPARE(ReadBytes(FEntry), entry); // never touched
    }

    void autoStartEntryWithoutExecIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n");
        // The path is this program's own, so a parser that ignored group headers would take the
        // entry for an active one and the read would give true.
        QTest::newRow("Exec only in another group")
            << QByteArray("[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=/opt/kovra/Kovra_Launcher\n");
    }

    void autoStartEntryWithoutExecIsReplaced()
    {
        QFETCH(QByteArray, entry);
        KSetStartupExecutable("/opt/kovra/Kovra_Launcher");
        QDir().mkpath(FConfig.filePath("autostart"));
        WriteBytes(FEntry, entry);
        QVERIFY(!AddToStartup(cAutoStartCaption, REG_READ));
        QVERIFY(AddToStartup(cAutoStartCaption, REG_ADD));
        QVERIFY(ReadBytes(FEntry).contains("\nExec=/opt/kovra/Kovra_Launcher\n"));
    }

    // Hidden=true switches an entry off even though its Exec line matches. The read therefore
    // gives false, and an add writes a new entry instead of keeping the old one.
    void autoStartDisabledEntryIsNotActive()
    {
        KSetStartupExecutable("/opt/kovra/Kovra_Launcher");
        QDir().mkpath(FConfig.filePath("autostart"));
        WriteBytes(FEntry, "[Desktop Entry]\nExec=/opt/kovra/Kovra_Launcher\nHidden=true\n");
        QVERIFY(!AddToStartup(cAutoStartCaption, REG_READ));
        QVERIFY(AddToStartup(cAutoStartCaption, REG_ADD));
        QVERIFY(!ReadBytes(FEntry).contains("Hidden=true"));
    }

    void autoStartRefusesOddCaptionsAndFolders()
    {
        KSetStartupExecutable("/opt/kovra/Kovra_Launcher");
        // The caption becomes part of the file name. This one would lead out of the autostart
        // folder to escape.desktop one level up, which is the file looked for below.
        QVERIFY(!AddToStartup("../escape", REG_ADD));
        QVERIFY(!AddToStartup("", REG_ADD));
        QVERIFY(!QFileInfo::exists(FConfig.filePath("escape.desktop")));

        // A configuration "folder" that is a file cannot hold entries.
        QTemporaryDir lOther;
        WriteBytes(lOther.filePath("cfg"), "x");
        qputenv("XDG_CONFIG_HOME", lOther.filePath("cfg").toLocal8Bit());
        const bool lAdded = AddToStartup(cAutoStartCaption, REG_ADD);
        // Restored before the check, because a failing QVERIFY returns at once and would leave the
        // later tests with the wrong configuration folder.
        qputenv("XDG_CONFIG_HOME", FConfig.path().toLocal8Bit());
        QVERIFY(!lAdded);
    }

    // ---- unique file names ----

    void uniqueFilenameInvalidFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("missing") << "/no/such/folder/";
    }

    // Blank and missing folders raise the same error as an empty one. Reaching QFAIL means that
    // the call returned normally.
    void uniqueFilenameInvalidFolder()
    {
        QFETCH(QString, folder);
        try {
            GetUniqueFilename(folder, "zip", "p_");
            QFAIL("no exception");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid folder"));
        }
    }

    void uniqueFilenameShape_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("with dot") << ".zip" << ".zip";
        QTest::newRow("without dot") << "zip" << ".zip";
        QTest::newRow("empty") << "" << "";
    }

    void uniqueFilenameShape()
    {
        QFETCH(QString, extension);
        QFETCH(QString, suffix);
        QTemporaryDir lDir;
        const QString lFolder = lDir.path() + "/";
        // Taken before the call so that a month change during the test is tolerated: the month may
        // match the date before or after it.
        const QDate lBefore = QDate::currentDate();
        const QString lName = GetUniqueFilename(lFolder, extension, "Kovra_Launcher_");
        // A name such as Kovra_Launcher_2024_Jan_05-13_07_09.zip fits. The month is matched
        // loosely since its text depends on the locale, and the suffix is escaped so that its dot
        // matches only a dot.
        const QRegularExpression lShape("^Kovra_Launcher_(\\d{4})_(.+)_(\\d{2})-(\\d{2})_(\\d{2})_(\\d{2})" +
                                        QRegularExpression::escape(suffix) + "$");
        QVERIFY(lName.startsWith(lFolder));
        const auto lMatch = lShape.match(lName.mid(lFolder.size()));
        QVERIFY2(lMatch.hasMatch(), qPrintable(lName));
        const QString lMonth = lMatch.captured(2);
        const QLocale lLocale;
        QVERIFY2(lMonth == lLocale.monthName(lBefore.month(), QLocale::ShortFormat) ||
                     lMonth == lLocale.monthName(QDate::currentDate().month(), QLocale::ShortFormat),
                 qPrintable(lMonth));
        // The fourth group, the number after the hyphen, must be a possible hour.
        QVERIFY(lMatch.captured(4).toInt() < 24);
    }

    void uniqueFilenameUsesTheLocaleMonthNames()
    {
        const QLocale lSaved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QTemporaryDir lDir;
        const QString lName = GetUniqueFilename(lDir.path() + "/", ".zip", "");
        // The default locale is shared by the whole process, so it is put back before any check
        // can leave the function.
        QLocale::setDefault(lSaved);
        const QStringList lGerman = [] {
            QStringList l;
            for (int m = 1; m <= 12; ++m)
                l << QLocale(QLocale::German).monthName(m, QLocale::ShortFormat);
            return l;
        }();
        // With an empty prefix, 2024_Jan_05-13_07_09.zip has five fields. Field 1 from the front
        // and field -4 from the back are both the month. The full file name is used because
        // abbreviated months can contain a dot.
        const QString lMonth = QFileInfo(lName).fileName().section('_', 1, -4);
        QVERIFY2(lGerman.contains(lMonth), qPrintable(lName));
    }

    void uniqueFilenameTwiceInOneSecond()
    {
        QTemporaryDir lDir;
        const QString lFolder = lDir.path() + "/";
        const QString lFirst = GetUniqueFilename(lFolder, "zip", "K_");
        // The first name must really be taken on disk. Both calls normally fall within the same
        // second, so the time alone would not tell the names apart.
        WriteBytes(lFirst, "x");
        const QString lSecond = GetUniqueFilename(lFolder, "zip", "K_");
        QVERIFY(lFirst != lSecond);
        // The function only proposes a name; it does not create the file.
        QVERIFY(!QFileInfo::exists(lSecond));
    }

    // ---- string lists ----

    void sortedListIgnoresCaseAndDuplicates()
    {
        TKSortedStringList l;
        l.Add("beta");
        l.Add("Alpha");
        QCOMPARE(l.Add("ALPHA"), 0); // the entry already there
        l.Add("gamma");
        l.Add("Beta");
        // Both spellings stay as separate entries and sort after the ASCII words, the capital
        // (U+00C9) before the small letter (U+00E9).
        l.Add(QString::fromUtf8("\u00C9t\u00E9"));
        l.Add(QString::fromUtf8("\u00E9t\u00E9")); // only ASCII letters fold
        QCOMPARE(l.Items(), QStringList({"Alpha", "beta", "gamma", QString::fromUtf8("\u00C9t\u00E9"),
                                         QString::fromUtf8("\u00E9t\u00E9")}));
        QCOMPARE(l.IndexOf("GAMMA"), 2);
        QCOMPARE(l.IndexOf("delta"), -1);
        QVERIFY(l.Remove("BETA"));
        QCOMPARE(l.Count(), 4);
        // The constructor sorts and drops duplicates too: "B" gives way to the earlier "b", while
        // the empty text and the single blank are entries of their own.
        const TKSortedStringList l2(QStringList({"b", "B", "a", "", " "}));
        QCOMPARE(l2.Items(), QStringList({"", " ", "a", "b"}));
    }

    void addText_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("existing spelling wins") << QStringList({"Tools", "Games"}) << "tools" << "Tools"
                                                << QStringList({"Tools", "Games"});
        QTest::newRow("new text appended") << QStringList({"Tools"}) << "games" << "games"
                                           << QStringList({"Tools", "games"});
        // Equal entries already in a plain list are neither merged nor removed; the first match is
        // returned.
        QTest::newRow("first of equal entries") << QStringList({"a", "X", "x"}) << "X" << "X"
                                                << QStringList({"a", "X", "x"});
        QTest::newRow("empty list") << QStringList() << "One" << "One" << QStringList({"One"});
    }

    void addText()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, text);
        QFETCH(QString, returned);
        QFETCH(QStringList, after);
        QStringList l = list;
        QCOMPARE(hTStringList::AddText(l, text), returned);
        QCOMPARE(l, after);
        // The upper-cased text must still find the entry, so this lookup ignores case. For "games"
        // the search is for "GAMES" and the result is 1.
        QCOMPARE(hTStringList::InCaseSensitiveIndexOf(l, text.toUpper()), after.indexOf(returned));
    }

    void addTextOnSortedList()
    {
        TKSortedStringList l(QStringList({"Zip", "Apps"}));
        QCOMPARE(hTStringList::AddText(l, "apps"), QStringLiteral("Apps"));
        QCOMPARE(hTStringList::AddText(l, "docs"), QStringLiteral("docs"));
        // "docs" goes between the two by folded order. By raw codes it would come last, as capital
        // Z (90) is below small d (100).
        QCOMPARE(l.Items(), QStringList({"Apps", "docs", "Zip"}));
        QCOMPARE(hTStringList::InCaseSensitiveIndexOf(l, "ZIP"), 2);
        QCOMPARE(hTStringList::InCaseSensitiveIndexOf(l, "none"), -1);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestKovraUtils)
#include "tst_KovraUtils.moc"
