// The parameter store and "Params.kini": the text's hexadecimal form and its
// fallback, key order, the two exceptions, and files the store must never
// rewrite because it could not read them whole.

#include "parameters/Kovra.Launcher.ParamTextCodec.h"
#include "parameters/Kovra.Launcher.Parameter.h"

#include "common/KExceptionText.h"
#include "common/KTestFiles.h"
#include "infrastructure/KIniFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// A typical test saves from one store and reads with another, so that nothing can come from
// memory. FDir is shared by the whole class, so a test takes its path from NewPath() or FileWith()
// and keeps clear of the files of others.
class TestParameters : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Counted up before use, so the first file is Params1.kini; each data row of a test calls
    // again and gets a number of its own.
    int FCount = 0;
    QString NewPath() { return FDir.filePath(QStringLiteral("Params%1.kini").arg(++FCount)); }
    QString FileWith(const QByteArray &aBytes)
    {
        const QString lPath = NewPath();
        WriteAll(lPath, aBytes);
        return lPath;
    }

private slots:
    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        // Blanks at the ends are lost in a plain ini value; as hexadecimal digits they survive.
        QTest::newRow("blanks, quotes, = and ;") << QStringLiteral("  -x \"a b\" 'c' = d; e=f;  ");
        QTest::newRow("enclosing double quotes") << QStringLiteral("\"quoted whole\"");
        QTest::newRow("enclosing single quotes") << QStringLiteral("'quoted whole'");
        QTest::newRow("only blanks") << QStringLiteral("   ");
        QTest::newRow("tab and line break") << QStringLiteral("a\tb\r\nc");
        // All of these have a byte in Windows-1252, so the digits carry no prefix.
        QTest::newRow("Windows-1252 letters") << QStringLiteral("caf\u00e9 \u20ac 5 \u2013 \u00fc");
        QTest::newRow("byte Windows-1252 leaves undefined") << QStringLiteral("x\u0081y");
        QTest::newRow("Greek and Cyrillic") << QStringLiteral("\u03a9 \u0416 -a ok");
        QTest::newRow("outside the BMP") << QStringLiteral("run \U0001F600 now");
        // Stored as 5554462D383A3431, the digits of its own characters. Taken for the UTF-8 form
        // it would come back as A.
        QTest::newRow("looks like the UTF-8 form") << QStringLiteral("UTF-8:41");
        // 5004 one-byte characters, so 10008 digits on one line.
        QTest::newRow("long") << QString(5000, QLatin1Char('x')) + QStringLiteral(" =;\"");
    }
    // Runs each text through both classes, P and S, as both store it under the same key. The
    // braces end the writing store before the file is read.
    void textRoundTrip()
    {
        QFETCH(QString, text);
        const QString lPath = NewPath();
        {
            TKParameters lStore;
            // A path with no file gives an empty, loaded store, which may then be saved to that
            // path.
            lStore.LoadData(lPath);
            lStore.AddItem(QStringLiteral("P"), cParamType_Connection)->SetParameter(text);
            lStore.AddItem(QStringLiteral("S"), cParamType_Additional)->SetParameter(text);
            QVERIFY(lStore.SaveData(lPath));
        }
        TKParameters lStore;
        lStore.LoadData(lPath);
        QVERIFY(lStore.IsLoaded());
        QCOMPARE(lStore.Find(QStringLiteral("P"))->Parameter(), text);
        QCOMPARE(lStore.Find(QStringLiteral("S"))->Parameter(), text);
        // The stored form is hexadecimal whatever the text holds.
        const QString lStrm = KIniFile(lPath).ReadString(QStringLiteral("P"), QString::fromLatin1(cParamTextStrm));
        QVERIFY2(QRegularExpression(QStringLiteral("^(UTF-8:)?([0-9A-F]{2})*$")).match(lStrm).hasMatch(),
                 qPrintable(lStrm));
        // The prefix appears exactly when KIniFile cannot represent the text in ANSI; otherwise
        // the digits are the ANSI bytes.
        QCOMPARE(lStrm.startsWith(QLatin1String("UTF-8:")), !KIniFile::IsAnsiRepresentable(text));
    }

    void storedValueDecoding_data()
    {
        QTest::addColumn<QString>("strm"); // "<none>": no such key
        QTest::addColumn<QString>("expected");
        // "old" is the section's Param_Text, the fallback.
        QTest::newRow("upper-case digits") << "413B" << "A;";
        QTest::newRow("lower-case digits") << "413b" << "A;";
        // Byte 80 is the euro sign in Windows-1252, the code page for values without the prefix.
        QTest::newRow("Windows-1252 byte") << "80" << QStringLiteral("\u20ac");
        QTest::newRow("odd length: last digit dropped") << "41424" << "AB";
        // Reading ends at ZZ, and 42 behind it is ignored. One decoded character is enough to keep
        // the fallback out.
        QTest::newRow("stops at a non-hex pair") << "41ZZ42" << "A";
        // The first pair already fails, so nothing is decoded, and the valid 41 after it does not
        // count.
        QTest::newRow("nothing decodes: fallback") << "ZZ41" << "old";
        QTest::newRow("one digit: fallback") << "4" << "old";
        QTest::newRow("empty: fallback") << "" << "old";
        QTest::newRow("no key: fallback") << "<none>" << "old";
        QTest::newRow("UTF-8 form") << "UTF-8:CEA9" << QStringLiteral("\u03a9");
        QTest::newRow("UTF-8 form, empty: fallback") << "UTF-8:" << "old";
        QTest::newRow("blanks around are the ini's") << "  4142  " << "AB";
    }
    // Builds the file by hand to reach values that SaveData does not write, such as an odd number
    // of digits. A missing key and an empty one both end at Param_Text.
    void storedValueDecoding()
    {
        QFETCH(QString, strm);
        QFETCH(QString, expected);
        QByteArray lBytes("[P]\r\nParam_Type=0\r\nParam_Text=old\r\n");
        if (strm != QLatin1String("<none>"))
            lBytes += "Param_Text_Strm=" + strm.toLatin1() + "\r\n";
        TKParameters lStore;
        lStore.LoadData(FileWith(lBytes));
        QVERIFY(lStore.IsLoaded());
        QCOMPARE(lStore.Find(QStringLiteral("P"))->Parameter(), expected);
    }

    // The file is searched for whole blocks, so a changed order, an extra key between them or
    // another line ending fails the test.
    void keysWrittenInOrder()
    {
        const QString lPath = NewPath();
        TKParameters lStore;
        lStore.LoadData(lPath);
        auto *lConnection = static_cast<TKConnectionParameter *>(lStore.AddItem(QStringLiteral("C"), 0));
        lConnection->SetParameter(QStringLiteral("A;"));
        lConnection->SetParamCategory(QStringLiteral("Tools"));
        lConnection->SetConnection(QStringLiteral("DB1"));
        lConnection->SetExcludeAdditionalParams(true);
        auto *lSwitch = static_cast<TKAdditionalParameter *>(lStore.AddItem(QStringLiteral("S"), 1));
        // An empty text is written as an empty Param_Text_Strm. It reads back as empty because the
        // section has no Param_Text to fall back on.
        lSwitch->SetParameter(QString());
        lSwitch->SetDefaultInclude(true);
        lSwitch->SetParamType(7); // the class decides what is written
        QVERIFY(lStore.SaveData(lPath));
        const QByteArray lFile = ReadAll(lPath);
        QVERIFY2(lFile.contains("[C]\r\nParam_Text_Strm=413B\r\nParam_Type=0\r\nParam_Category=Tools\r\n"
                                "Param_Connection=DB1\r\nParam_Exclude_Additional=1\r\n"),
                 lFile.constData());
        QVERIFY2(lFile.contains("[S]\r\nParam_Text_Strm=\r\nParam_Type=1\r\nParam_Category=\r\n"
                                "Param_Default_Include=1\r\n"),
                 lFile.constData());
        TKParameters lAgain;
        lAgain.LoadData(lPath);
        // Param_Type decides which class is built on loading; a wrong one makes the cast give
        // null, which the check below stops at.
        auto *c = dynamic_cast<TKConnectionParameter *>(lAgain.Find(QStringLiteral("C")));
        auto *s = dynamic_cast<TKAdditionalParameter *>(lAgain.Find(QStringLiteral("S")));
        QVERIFY(c && s);
        QCOMPARE(c->ParamCategory(), QStringLiteral("Tools"));
        QCOMPARE(c->Connection(), QStringLiteral("DB1"));
        QVERIFY(c->ExcludeAdditionalParams());
        QCOMPARE(s->Parameter(), QString());
        QVERIFY(s->DefaultInclude());
        QCOMPARE(s->ParamType(), 1);
    }

    void olderPlainTextIsConvertedByTheNextFullSave()
    {
        const QString lPath = FileWith("[Old]\r\nParam_Text=-user x -pw y\r\nParam_Type=0\r\n");
        TKParameters lStore;
        lStore.LoadData(lPath);
        QCOMPARE(lStore.Find(QStringLiteral("Old"))->Parameter(), QStringLiteral("-user x -pw y"));
        QVERIFY(lStore.SaveData(lPath));
        const KIniFile lIni(lPath);
        // The old key has to go: an empty Param_Text_Strm falls back to Param_Text, so a text
        // cleared later would come back as "-user x -pw y".
        QVERIFY(!lIni.ValueExists(QStringLiteral("Old"), QStringLiteral("Param_Text")));
        QCOMPARE(lIni.ReadString(QStringLiteral("Old"), QStringLiteral("Param_Text_Strm")),
                 QString::fromLatin1(QByteArray("-user x -pw y").toHex().toUpper()));
    }

    void addItemChecksNameBeforeType()
    {
        TKParameters lStore;
        QVERIFY(lStore.AddItem(QStringLiteral("Name"), 0)->IsConnectionParameter());
        QVERIFY(lStore.AddItem(QStringLiteral("Switch"), 1)->IsAdditionalParameter());
        const QString lDuplicate = QStringLiteral("Parameter with same name already exist");
        const QString lInvalid = QStringLiteral("Invalid type [Value 0 - 1 expected]");
        QCOMPARE(ExceptionText([&] { lStore.AddItem(QStringLiteral("Name"), 0); }), lDuplicate);
        // Both the name and the type are wrong here, and the message about the name wins.
        QCOMPARE(ExceptionText([&] { lStore.AddItem(QStringLiteral("Name"), 2); }), lDuplicate);
        // Another letter case would share the section in the file.
        QCOMPARE(ExceptionText([&] { lStore.AddItem(QStringLiteral("NAME"), 0); }), lDuplicate);
        QCOMPARE(ExceptionText([&] { lStore.AddItem(QStringLiteral("Other"), 2); }), lInvalid);
        QCOMPARE(ExceptionText([&] { lStore.AddItem(QStringLiteral("Other"), -1); }), lInvalid);
        // 65536 cut to 16 bits would be 0, a valid type, so the whole number has to be checked.
        QCOMPARE(ExceptionText([&] { lStore.AddItem(QStringLiteral("Other"), 65536); }), lInvalid);
        QCOMPARE(lStore.Count(), 2);
        // Look-up is exact; a removed name can be added again.
        QVERIFY(!lStore.Find(QStringLiteral("name")));
        QVERIFY(lStore.Remove(QStringLiteral("Name")));
        // Possible only now: with Name gone, no held name differs from NAME by case alone.
        QVERIFY(lStore.AddItem(QStringLiteral("NAME"), 1));
        QCOMPARE(lStore.Names(), QStringList({QStringLiteral("NAME"), QStringLiteral("Switch")}));
    }

    // A name is the parameter's section: what the store takes must come back
    // from the file as that very name, and two names never share a section.
    void addItemNameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");    // the key in the store
        QTest::addColumn<QString>("exception"); // "" when added
        const QString lDuplicate = QStringLiteral("Parameter with same name already exist");
        // The store already holds "Alpha".
        QTest::newRow("plain") << "Beta" << "Beta" << "";
        QTest::newRow("dots, blanks inside") << "My beta.2" << "My beta.2" << "";
        // Trimming comes before the comparison; otherwise " Alpha" would be held beside "Alpha"
        // and read back from its section as the same name.
        QTest::newRow("blank in front of a held name") << " Alpha" << "" << lDuplicate;
        QTest::newRow("blanks around a held name") << "\tAlpha  " << "" << lDuplicate;
        QTest::newRow("blanks around a new name") << "  Beta " << "Beta" << "";
        QTest::newRow("line break") << "P1\nQ" << "" << "A name cannot hold a line break.";
        // Breaks two rules; the bracket is reported.
        QTest::newRow("bracket, then a line break") << "P]1\nQ" << "" << "A name cannot hold \"]\".";
        QTest::newRow("carriage return") << "P\rQ" << "" << "A name cannot hold a line break.";
        QTest::newRow("closing bracket") << "P]1" << "" << "A name cannot hold \"]\".";
        QTest::newRow("control character") << QStringLiteral("P\x01") << "" << "A name cannot hold control characters.";
        QTest::newRow("empty") << "" << "" << "Name cannot be empty";
        QTest::newRow("blanks only") << "   " << "" << "Name cannot be empty";
    }
    // Each name meets a store holding Alpha, which must be unharmed after a save and a reload,
    // whether the name was taken or refused.
    void addItemNameRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, exception);
        const QString lPath = NewPath();
        TKParameters lStore;
        lStore.LoadData(lPath);
        lStore.AddItem(QStringLiteral("Alpha"), 0)->SetParameter(QStringLiteral("-a"));
        TKParameterBase *lAdded = nullptr;
        // The name check comes before the type check, as for a duplicate.
        const QString lThrown = ExceptionText([&] { lAdded = lStore.AddItem(name, exception.isEmpty() ? 1 : 2); });
        // Refused names were offered with the invalid type 2, so a type check made first would
        // show here as the wrong message.
        QCOMPARE(lThrown, exception.isEmpty() ? QStringLiteral("<no exception>") : exception);
        QStringList lExpected{QStringLiteral("Alpha")};
        if (exception.isEmpty()) {
            QVERIFY(lAdded);
            QCOMPARE(lAdded->Name(), stored);
            QCOMPARE(lStore.Find(stored), lAdded);
            lAdded->SetParameter(QStringLiteral("-b"));
            // Appending keeps the ordinal order, since the names taken here sort after Alpha.
            lExpected << stored;
        }
        QCOMPARE(lStore.Names(), lExpected);
        // Every parameter survives a full save with its own text.
        QVERIFY(lStore.SaveData(lPath));
        TKParameters lReread;
        lReread.LoadData(lPath);
        QVERIFY(lReread.IsLoaded());
        QCOMPARE(lReread.Names(), lExpected);
        QCOMPARE(lReread.Find(QStringLiteral("Alpha"))->Parameter(), QStringLiteral("-a"));
        if (exception.isEmpty())
            QCOMPARE(lReread.Find(stored)->Parameter(), QStringLiteral("-b"));
    }

    // The order is by character code: capitals (A is 41 hex), then _ (5F), then small letters (61
    // on).
    void namesInOrdinalOrder()
    {
        TKParameters lStore;
        for (const char *n : {"beta", "Alpha", "_x", "alpha2", "Zed"})
            lStore.AddItem(QString::fromLatin1(n), 0);
        QCOMPARE(lStore.Names(),
                 QStringList({QStringLiteral("Alpha"), QStringLiteral("Zed"), QStringLiteral("_x"),
                              QStringLiteral("alpha2"), QStringLiteral("beta")}));
    }

    // Two kinds of trouble: a bad type throws, while a repeated section or damaged text is only
    // noted in the load error. Both leave the store not loaded.
    void badFileIsNeverRewritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("loaded"); // the names in the store afterwards
        QTest::addColumn<QString>("exception");  // "<no exception>" when the load does not throw
        const QString lInvalid = QStringLiteral("Invalid type [Value 0 - 1 expected]");
        // A was added before B failed and stays; C is not reached.
        QTest::newRow("type 2 stops the load")
            << QByteArray("[A]\r\nParam_Type=0\r\n[B]\r\nParam_Type=2\r\n[C]\r\nParam_Type=0\r\n")
            << QStringList{QStringLiteral("A")} << lInvalid;
        // A missing Param_Type is an error and does not count as 0.
        QTest::newRow("missing type") << QByteArray("[A]\r\nParam_Type=1\r\n[B]\r\nParam_Text_Strm=41\r\n")
                                      << QStringList{QStringLiteral("A")} << lInvalid;
        QTest::newRow("type not a number") << QByteArray("[A]\r\nParam_Type=zero\r\n") << QStringList() << lInvalid;
        QTest::newRow("same section in other case")
            << QByteArray("[Prod]\r\nParam_Type=0\r\nParam_Text_Strm=41\r\n[PROD]\r\nParam_Type=0\r\n"
                          "Param_Text_Strm=42\r\n")
            << QStringList{QStringLiteral("Prod")} << QStringLiteral("<no exception>");
        // P is held once, so rewriting the file from the store could lose the second section.
        QTest::newRow("same section twice")
            << QByteArray("[P]\r\nParam_Type=0\r\n[Q]\r\nParam_Type=1\r\n[P]\r\nParam_Type=0\r\n")
            << QStringList{QStringLiteral("P"), QStringLiteral("Q")} << QStringLiteral("<no exception>");
        // The first three bytes mark the file as UTF-8. C3 opens a two-byte character, and the
        // line end after it cannot complete one.
        QTest::newRow("damaged UTF-8")
            << QByteArray("\xEF\xBB\xBF[P]\r\nParam_Type=0\r\nParam_Category=\xC3\r\n")
            << QStringList{QStringLiteral("P")} << QStringLiteral("<no exception>");
    }
    void badFileIsNeverRewritten()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, loaded);
        QFETCH(QString, exception);
        const QString lPath = FileWith(bytes);
        TKParameters lStore;
        QCOMPARE(ExceptionText([&] { lStore.LoadData(lPath); }), exception);
        QCOMPARE(lStore.Names(), loaded);
        QVERIFY(!lStore.IsLoaded());
        QVERIFY(!lStore.LoadError().isEmpty());
        QVERIFY(lStore.LoadError().contains(QLatin1String("Params")));
        // Changes in memory, then the shutdown save: the file stays as it was.
        lStore.AddItem(QStringLiteral("New"), 0);
        // value(0) gives an empty string when nothing was loaded, where at(0) would be out of
        // range.
        lStore.Remove(loaded.value(0));
        // Returns true although nothing is written, so the result cannot tell whether the file was
        // rewritten; only the bytes below can show that.
        QVERIFY(lStore.SaveData(lPath));
        QCOMPARE(ReadAll(lPath), bytes);
    }

    // A failed load must not stick to the store: loading the same path again replaces both the
    // state and the error text.
    void goodFileAfterABadOneLoadsAgain()
    {
        const QString lPath = FileWith("[B]\r\nParam_Type=2\r\n");
        TKParameters lStore;
        QVERIFY(ExceptionText([&] { lStore.LoadData(lPath); }) != QStringLiteral("<no exception>"));
        WriteAll(lPath, "[B]\r\nParam_Type=1\r\n");
        lStore.LoadData(lPath);
        QVERIFY(lStore.IsLoaded());
        QVERIFY(lStore.LoadError().isEmpty());
        QVERIFY(lStore.Find(QStringLiteral("B"))->IsAdditionalParameter());
    }

    void veryLongValues()
    {
        const QString lPath = NewPath();
        // The omega puts the whole text into the UTF-8 form: 100003 bytes, so 200006 digits after
        // the prefix.
        const QString lText = QString(100000, QLatin1Char('t')) + QStringLiteral(" \u03a9");
        const QString lCategory(20000, QLatin1Char('c'));
        const QString lName = QStringLiteral("N") + QString(3000, QLatin1Char('n'));
        {
            TKParameters lStore;
            lStore.LoadData(lPath);
            auto *p = static_cast<TKConnectionParameter *>(lStore.AddItem(lName, 0));
            p->SetParameter(lText);
            p->SetParamCategory(lCategory);
            p->SetConnection(lCategory);
            QVERIFY(lStore.SaveData(lPath));
        }
        TKParameters lStore;
        lStore.LoadData(lPath);
        QVERIFY(lStore.IsLoaded());
        auto *p = static_cast<TKConnectionParameter *>(lStore.Find(lName));
        // A cast of null stays null, so a name that was not found is caught here.
        QVERIFY(p);
        QCOMPARE(p->Parameter(), lText);
        QCOMPARE(p->ParamCategory(), lCategory);
        QCOMPARE(p->Connection(), lCategory);
    }

    // Name and category are written as themselves, without a hexadecimal form, so the file's own
    // encoding has to carry Ж and Ω.
    void namesAndCategoriesOutsideWindows1252()
    {
        const QString lPath = NewPath();
        const QString lName = QStringLiteral("\u0416urnal");
        {
            TKParameters lStore;
            lStore.LoadData(lPath);
            auto *p = lStore.AddItem(lName, 0);
            p->SetParamCategory(QStringLiteral("\u03a9 tools"));
            QVERIFY(lStore.SaveData(lPath));
        }
        TKParameters lStore;
        lStore.LoadData(lPath);
        QVERIFY(lStore.IsLoaded());
        QVERIFY(lStore.Find(lName));
        QCOMPARE(lStore.Find(lName)->ParamCategory(), QStringLiteral("\u03a9 tools"));
    }

    // An absent file is not a failed load: the store counts as loaded and may create the file
    // later, but not while it holds no parameter.
    void missingFileIsAnEmptyLoadedStore()
    {
        const QString lPath = NewPath();
        TKParameters lStore;
        lStore.LoadData(lPath);
        QVERIFY(lStore.IsLoaded());
        QCOMPARE(lStore.Count(), 0);
        QVERIFY(lStore.SaveData(lPath));
        QVERIFY(!QFile::exists(lPath)); // nothing to keep, nothing written
        lStore.AddItem(QStringLiteral("P"), 0);
        QVERIFY(lStore.SaveData(lPath));
        QVERIFY(QFile::exists(lPath));
        // Deleting the last parameter and saving leaves no parameter behind.
        lStore.Remove(QStringLiteral("P"));
        QVERIFY(lStore.SaveData(lPath));
        TKParameters lAgain;
        lAgain.LoadData(lPath);
        QCOMPARE(lAgain.Count(), 0);
    }

    // A parameter can save itself without a store. Its name picks the section, so SetName has to
    // come before SaveData and LoadData.
    void oneParameterWritesOnlyItsSection()
    {
        // Param_Type=2 would end the loading of a store, and the odd line is no key. Saving one
        // parameter must still leave these bytes alone.
        const QByteArray lOther("; kept comment\r\n[Other]\r\nParam_Type=2\r\nOdd line\r\n");
        const QString lPath = FileWith(lOther + "[Mine]\r\nParam_Type=0\r\nParam_Connection=old\r\n");
        TKConnectionParameter p;
        p.SetName(QStringLiteral("Mine"));
        p.SetParameter(QStringLiteral("x"));
        p.SetConnection(QStringLiteral("new"));
        p.SaveData(lPath);
        const QByteArray lFile = ReadAll(lPath);
        QVERIFY2(lFile.startsWith(lOther), lFile.constData());
        TKConnectionParameter q;
        q.SetName(QStringLiteral("Mine"));
        q.LoadData(lPath);
        QCOMPARE(q.Parameter(), QStringLiteral("x"));
        QCOMPARE(q.Connection(), QStringLiteral("new"));
        // A new parameter's section goes at the end.
        TKAdditionalParameter s;
        s.SetName(QStringLiteral("Added"));
        s.SaveData(lPath);
        // Param_Default_Include is the last key of a switch, so it ends the file when the section
        // was put last; 0 is the value of a new switch.
        QVERIFY(ReadAll(lPath).trimmed().endsWith("Param_Default_Include=0"));
    }

    // SaveData of a single parameter reports failure by an exception; the folder in the way must
    // still be there afterwards.
    void writeFailureIsReported()
    {
        // A folder where the file should be cannot be replaced.
        const QString lPath = NewPath();
        QVERIFY(QDir().mkdir(lPath));
        TKConnectionParameter p;
        p.SetName(QStringLiteral("P"));
        QVERIFY(ExceptionText([&] { p.SaveData(lPath); }) != QStringLiteral("<no exception>"));
        QVERIFY(QFileInfo(lPath).isDir());
    }
};

QTEST_APPLESS_MAIN(TestParameters)
#include "tst_Parameters.moc"
