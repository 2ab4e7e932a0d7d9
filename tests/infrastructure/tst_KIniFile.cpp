// The ini layer: private-profile reading rules, in-place writing, encodings,
// damaged files and the atomic replacement of the file.

#include "infrastructure/KIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks an ini reader and writer against real files in a temporary folder, comparing both the
// values it returns and the exact bytes it leaves on disk. A test usually puts raw bytes in a
// fresh file, opens it by path, edits in memory, saves with UpdateFile and then looks at the file
// again as bytes or through a second KIniFile. Qt Test calls a slot ending in _data first and then
// runs the slot of the same name once per row. The tests share only the folder and a counter that
// hands out file names, so none depends on files left by another.
class TestKIniFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    int FCounter = 0;

    // Counts up before building the name, so the first path is f1.ini and no two calls give the
    // same one. It only makes a path: tests of a file that does not exist yet rely on nothing
    // being created here.
    QString NewPath() { return FDir.filePath(QStringLiteral("f%1.ini").arg(++FCounter)); }

    // The bytes go out untranslated because the file is opened without text mode, which matters
    // for fixtures that test line ends. The QFile closes when the function returns, so the content
    // is on disk before a KIniFile opens the path.
    QString WriteBytes(const QByteArray &aBytes)
    {
        const QString lPath = NewPath();
        QFile f(lPath);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot create fixture");
        f.write(aBytes);
        return lPath;
    }

    // An unreadable file gives a marker instead of an empty array, so a comparison fails visibly
    // and a missing file cannot pass for an empty one.
    static QByteArray ReadBytes(const QString &aPath)
    {
        QFile f(aPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private slots:
    // Qt Test runs this slot before the others and skips them when it fails, so the later tests
    // can count on the folder being there.
    void initTestCase() { QVERIFY(FDir.isValid()); }

    void readRules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<none>" = key not seen

        const QByteArray base = "[Main]\r\nName=Value\r\n";
        QTest::newRow("exact") << base << "Main" << "Name" << "Value";
        QTest::newRow("section case") << base << "MAIN" << "Name" << "Value";
        QTest::newRow("key case") << base << "main" << "nAME" << "Value";
        // Only ASCII letters are matched without regard to case. The header bytes decode to a name
        // starting with capital É, the lookup starts with small é, and so the section is not
        // found.
        QTest::newRow("non-ASCII letters keep case")
            << QByteArray("[\xC9t\xE9]\r\nk=1\r\n") << QString::fromUtf8("été") << "k" << "<none>";
        // Blanks and tabs go from both ends of key and value, while the blank inside "v w" stays.
        QTest::newRow("blanks trimmed") << QByteArray("[S]\r\n  k \t=  \tv w \t\r\n") << "S" << "k" << "v w";
        QTest::newRow("blanks around section name") << QByteArray("[ S ]\r\nk=v\r\n") << "S" << "k" << "v";
        // Trimming comes before the quotes are removed, and nothing is trimmed afterwards. The
        // blanks outside the quotes vanish and the two inside them survive, giving " v ".
        QTest::newRow("double quotes removed") << QByteArray("[S]\r\nk= \" v \" \r\n") << "S" << "k" << " v ";
        QTest::newRow("single quotes removed") << QByteArray("[S]\r\nk='v'\r\n") << "S" << "k" << "v";
        // The value ""v"" loses its outer pair and reads as "v", still quoted. The writer depends
        // on this to store values that carry quotes of their own.
        QTest::newRow("only one pair removed") << QByteArray("[S]\r\nk=\"\"v\"\"\r\n") << "S" << "k" << "\"v\"";
        QTest::newRow("mixed quotes stay") << QByteArray("[S]\r\nk=\"v'\r\n") << "S" << "k" << "\"v'";
        // A single quote character cannot be both ends of a pair, so it must be kept and not
        // stripped down to nothing.
        QTest::newRow("lone quote stays") << QByteArray("[S]\r\nk=\"\r\n") << "S" << "k" << "\"";
        QTest::newRow("equals in value") << QByteArray("[S]\r\nk=a=b\r\n") << "S" << "k" << "a=b";
        QTest::newRow("empty value") << QByteArray("[S]\r\nk=\r\n") << "S" << "k" << "";
        QTest::newRow("first duplicate key wins")
            << QByteArray("[S]\r\nk=1\r\nK=2\r\n") << "S" << "k" << "1";
        QTest::newRow("first duplicate section wins")
            << QByteArray("[S]\r\nk=1\r\n[s]\r\nk=2\r\nonly=x\r\n") << "S" << "k" << "1";
        // Lookups stop at the first section of a name. A later one is not merged in, so its keys
        // stay hidden even when the first section lacks them.
        QTest::newRow("keys of a later duplicate section unseen")
            << QByteArray("[S]\r\nk=1\r\n[s]\r\nonly=x\r\n") << "S" << "only" << "<none>";
        QTest::newRow("LF only") << QByteArray("[A]\nk=1\n[B]\nk=2\n") << "B" << "k" << "2";
        QTest::newRow("CR only") << QByteArray("[A]\rk=1\r[B]\rk=2\r") << "B" << "k" << "2";
        QTest::newRow("mixed line ends") << QByteArray("[A]\r\nk=1\r[B]\nk=2") << "B" << "k" << "2";
        QTest::newRow("comment line") << QByteArray("[S]\r\n;k=1\r\nk=2\r\n") << "S" << "k" << "2";
        QTest::newRow("commented key unseen") << QByteArray("[S]\r\n ;k=1\r\n") << "S" << "k" << "<none>";
        QTest::newRow("line without equals ignored")
            << QByteArray("[S]\r\njunk line\r\nk=2\r\n") << "S" << "junk line" << "<none>";
        QTest::newRow("key before any section ignored")
            << QByteArray("k=0\r\n[S]\r\nk=2\r\n") << "S" << "k" << "2";
        QTest::newRow("key before any section unseen")
            << QByteArray("lost=0\r\n[S]\r\nk=2\r\n") << "S" << "lost" << "<none>";
        QTest::newRow("unclosed header is no section")
            << QByteArray("[S]\r\nk=1\r\n[T\r\nk=2\r\n") << "S" << "k" << "1";
        // The name runs to the last bracket of this line, not the first, which gives a]b.
        QTest::newRow("bracket inside section name")
            << QByteArray("[a]b]\r\nk=1\r\n") << "a]b" << "k" << "1";
        QTest::newRow("truncated last line") << QByteArray("[S]\r\nk=1\r\nj=tr") << "S" << "j" << "tr";
        QTest::newRow("missing section") << base << "Other" << "Name" << "<none>";
    }

    void readRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        KIniFile ini(WriteBytes(content));
        QVERIFY(ini.LoadedWhole());
        if (expected == QLatin1String("<none>")) {
            // Both ways of asking must agree that the key is absent: ValueExists says no and
            // ReadString falls back to the caller's default. In the other branch an empty value
            // has to come back as "" and not as the default.
            QVERIFY(!ini.ValueExists(section, key));
            QCOMPARE(ini.ReadString(section, key, QStringLiteral("dflt")), QStringLiteral("dflt"));
        } else {
            QVERIFY(ini.ValueExists(section, key));
            QCOMPARE(ini.ReadString(section, key, QStringLiteral("dflt")), expected);
        }
    }

    void readNumbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("integer"); // with default 77
        QTest::addColumn<bool>("boolTrueDefault");
        QTest::addColumn<bool>("boolFalseDefault");

        // Any integer other than 0 counts as true. Text that does not parse as a whole integer
        // gives the caller's default, which is why the two boolean columns differ only in the rows
        // where the integer is 77.
        QTest::newRow("zero") << "0" << 0 << false << false;
        QTest::newRow("one") << "1" << 1 << true << true;
        QTest::newRow("other integer is true") << "2" << 2 << true << true;
        QTest::newRow("negative") << "-5" << -5 << true << true;
        QTest::newRow("plus sign") << "+7" << 7 << true << true;
        QTest::newRow("quoted number") << "\"12\"" << 12 << true << true;
        QTest::newRow("hex dollar") << "$1F" << 31 << true << true;
        QTest::newRow("hex 0x") << "0x10" << 16 << true << true;
        QTest::newRow("text") << "yes" << 77 << true << false;
        QTest::newRow("empty") << "" << 77 << true << false;
        QTest::newRow("decimal fraction") << "1.5" << 77 << true << false;
        QTest::newRow("trailing garbage") << "12a" << 77 << true << false;
        // The number does not fit a 32-bit int, and the default is expected instead of a wrapped
        // or clamped value.
        QTest::newRow("overflow") << "99999999999" << 77 << true << false;
        QTest::newRow("largest") << "2147483647" << 2147483647 << true << true;
        // The lowest int is written as a subtraction because 2147483648 alone does not fit an int,
        // and the minus sign would only be applied to it afterwards.
        QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1) << true << true;
    }

    void readNumbers()
    {
        QFETCH(QString, value);
        QFETCH(int, integer);
        QFETCH(bool, boolTrueDefault);
        QFETCH(bool, boolFalseDefault);
        KIniFile ini(WriteBytes("[S]\r\nk=" + value.toLatin1() + "\r\n"));
        QCOMPARE(ini.ReadInteger("S", "k", 77), integer);
        // Reading with both defaults tells a parsed value from a fallback: a parsed one gives the
        // same answer twice, a fallback follows the default.
        QCOMPARE(ini.ReadBool("S", "k", true), boolTrueDefault);
        QCOMPARE(ini.ReadBool("S", "k", false), boolFalseDefault);
    }

    void missingKeysGiveDefaults()
    {
        KIniFile ini(FDir.filePath("does-not-exist.ini"));
        // A missing file counts as wholly loaded, since there was nothing that failed to be read.
        // FileExisted is what tells it apart from an empty file.
        QVERIFY(ini.LoadedWhole());
        QVERIFY(!ini.FileExisted());
        QCOMPARE(ini.ReadString("S", "k", "d"), QStringLiteral("d"));
        QCOMPARE(ini.ReadInteger("S", "k", -1), -1);
        QCOMPARE(ini.ReadBool("S", "k", true), true);
        QVERIFY(ini.ReadSections().isEmpty());
    }

    void sectionsAndKeysLists()
    {
        KIniFile ini(WriteBytes("x=0\r\n[B]\r\nb=1\r\nB=2\r\nc=3\r\n[a]\r\n[b]\r\nz=9\r\n[]\r\n"));
        // Section names are listed in file order and spelling, with repeats and empty names
        // included. The key list below is stricter: it covers the first [B] only and drops B=2 as
        // a duplicate of b, so z from the later [b] is missing.
        QCOMPARE(ini.ReadSections(), QStringList({"B", "a", "b", ""}));
        QCOMPARE(ini.ReadSection("b"), QStringList({"b", "c"}));
        QVERIFY(ini.SectionExists("B"));
        QVERIFY(!ini.SectionExists("a")); // a header without keys holds nothing
        QVERIFY(!ini.SectionExists("none"));
    }

    void writeInPlaceAndAppend()
    {
        const QString lPath = WriteBytes("; head\n[One]\nA=1\n; note\nB=2\n\n[Two]\nC=3\n");
        KIniFile ini(lPath);
        ini.WriteString("one", "b", "20");    // replaced in place, file's spelling kept
        ini.WriteInteger("ONE", "New", 5);    // after the last non-blank line of its section
        ini.WriteBool("Three", "Flag", true); // new section at the end, no blank line before
        ini.WriteBool("Three", "Off", false);
        QVERIFY(ini.UpdateFile());
        // Saving writes CR LF throughout, so the lines that were not edited change their LF ends
        // too. Comments, blank lines and the order of the lines are kept.
        QCOMPARE(ReadBytes(lPath), QByteArray("; head\r\n[One]\r\nA=1\r\n; note\r\nB=20\r\nNew=5\r\n\r\n"
                                              "[Two]\r\nC=3\r\n[Three]\r\nFlag=1\r\nOff=0\r\n"));
    }

    void writeToEmptySectionAndFile()
    {
        const QString lPath = NewPath();
        KIniFile ini(lPath);
        ini.WriteString("S", "k", "v");
        QVERIFY(ini.UpdateFile());
        QCOMPARE(ReadBytes(lPath), QByteArray("[S]\r\nk=v\r\n"));

        // The blank line after the header belongs to the empty section, and the new key must land
        // above it, directly under the header. The last line has no line end in the fixture and
        // gains one on saving.
        const QString lPath2 = WriteBytes("[Empty]\r\n\r\n[Next]\r\nx=1");
        KIniFile ini2(lPath2);
        ini2.WriteString("empty", "k", "v");
        QVERIFY(ini2.UpdateFile());
        QCOMPARE(ReadBytes(lPath2), QByteArray("[Empty]\r\nk=v\r\n\r\n[Next]\r\nx=1\r\n"));
    }

    void namesAreTakenAsTheyReadBack()
    {
        const QString lPath = NewPath();
        KIniFile ini(lPath);
        // The second pass has to find what the first one wrote. If names were stored in one form
        // and looked up in another, each pass would add its own copy and the byte comparison would
        // show duplicates.
        for (int i = 0; i < 2; ++i) {
            ini.WriteString(" Padded ", " k ", "v");
            ini.WriteString("Line\nBreak", "a\r\nb", "w");
        }
        // These four names could not be read back as given: an empty key, a header, a comment, and
        // a=b, which would read as key a. Such writes are dropped without even creating [S].
        ini.WriteString("S", "", "lost");
        ini.WriteString("S", "[x]", "lost");
        ini.WriteString("S", ";x", "lost");
        ini.WriteString("S", "a=b", "lost");
        QVERIFY(ini.UpdateFile());
        QCOMPARE(ReadBytes(lPath), QByteArray("[Padded]\r\nk=v\r\n[Line Break]\r\na b=w\r\n"));
        QCOMPARE(ini.ReadString("padded", "  K\t"), QStringLiteral("v"));
    }

    void deleteKeyAndEraseSection()
    {
        const QString lPath = WriteBytes("[A]\r\nk=1\r\nj=2\r\nK=3\r\n[B]\r\nk=4\r\n[a]\r\nk=5\r\n");
        KIniFile ini(lPath);
        // Both k=1 and K=3 leave the first [A], otherwise the second would show up once the first
        // was gone. The later [a] is not touched, so its k=5 is still in the file afterwards.
        ini.DeleteKey("a", "K");
        QVERIFY(!ini.ValueExists("A", "k")); // no older duplicate surfaces
        QCOMPARE(ini.ReadString("B", "k"), QStringLiteral("4"));
        ini.EraseSection("b");
        QVERIFY(ini.UpdateFile());
        QCOMPARE(ReadBytes(lPath), QByteArray("[A]\r\nj=2\r\n[a]\r\nk=5\r\n"));
        ini.EraseSection("A"); // every section of that name
        QVERIFY(ini.ReadSections().isEmpty());
    }

    void damagedFilesLoadWhatCanBeRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected"); // value of [S] k, or "<none>"

        QByteArray binary;
        // 7919 is odd, so each run of 256 steps yields every byte value once, and the 2048 bytes
        // hold eight such runs. The first two are 0x0D and 0xFC, which is no byte order mark, so
        // the data is read as ANSI text and still loads whole.
        for (int i = 0; i < 2048; ++i)
            binary.append(char((i * 7919 + 13) % 256));
        QTest::newRow("empty") << QByteArray() << "<none>";
        QTest::newRow("binary") << binary << "<none>";
        QTest::newRow("binary then a section") << binary + "\r\n[S]\r\nk=ok\r\n" << "ok";
        // The length of 12 is given because the array would otherwise end at the zero byte. The
        // same goes for the expected text of 3 characters.
        QTest::newRow("nul bytes inside") << QByteArray("[S]\r\nk=a\0b\r\n", 12) << QString::fromLatin1("a\0b", 3);
        QTest::newRow("only lines without equals") << QByteArray("hello\r\nworld") << "<none>";
        QTest::newRow("truncated header") << QByteArray("[S]\r\nk=v\r\n[T") << "v";
        QTest::newRow("cut inside a key") << QByteArray("[S]\r\nk") << "<none>";
        QTest::newRow("lone CR LF") << QByteArray("\r\n\r\n\n\r") << "<none>";
    }

    void damagedFilesLoadWhatCanBeRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        KIniFile ini(WriteBytes(content));
        QVERIFY(ini.LoadedWhole());
        QCOMPARE(ini.ReadString("S", "k", "<none>"), expected);
    }

    void unreadableFileIsNotLoadedWhole()
    {
        // A folder where the file should be cannot be read as a file.
        const QString lPath = NewPath();
        QVERIFY(QDir().mkdir(lPath));
        KIniFile ini(lPath);
        // Something does exist at the path, so this is not the missing file case: the load fails,
        // and saving must be refused afterwards.
        QVERIFY(ini.FileExisted());
        QVERIFY(!ini.LoadedWhole());
        QVERIFY(!ini.ErrorString().isEmpty());
        ini.WriteString("S", "k", "v");
        QVERIFY(!ini.UpdateFile());
        QVERIFY(QFileInfo(lPath).isDir());
        QVERIFY(!KIniFile::WriteStringTo(lPath, "S", "k", "v"));
    }

    void undecodableFileIsNeverWrittenOver_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Builds UTF-16 by hand, low byte first after the mark FF FE. Working on single code units
        // lets a lone surrogate through unchanged, which an encoder might replace.
        auto le = [](const QString &aText) {
            QByteArray lBytes("\xFF\xFE");
            for (QChar c : aText)
                lBytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            return lBytes;
        };
        auto be = [](const QString &aText) {
            QByteArray lBytes("\xFE\xFF");
            for (QChar c : aText)
                lBytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
            return lBytes;
        };
        const QString lHigh(QChar(0xD800));
        const QString lLow(QChar(0xDC00));
        // The mark promises UTF-8, but the bytes FF and FE never occur in it, so the text cannot
        // be decoded without loss.
        QTest::newRow("utf-8, bytes that are no UTF-8") << QByteArray("\xEF\xBB\xBF[S]\r\nk=\xFF\xFE bad\r\n");
        QTest::newRow("utf-16 le, lone high surrogate") << le("[S]\r\nk=1\r\n[A" + lHigh + "B]\r\nk=2\r\n");
        QTest::newRow("utf-16 le, lone low surrogate") << le("[S]\r\nk=" + lLow + "x\r\n");
        QTest::newRow("utf-16 le, high surrogate at the end") << le("[S]\r\nk=1\r\n" + lHigh);
        // The second high surrogate pairs with the low one, which leaves the first without a
        // partner. A check that merely counts highs and lows by presence would miss it.
        QTest::newRow("utf-16 le, two high surrogates") << le("[S]\r\nk=" + lHigh + lHigh + lLow + "\r\n");
        // UTF-16 units take two bytes, so a single byte left at the end means the file was cut or
        // damaged.
        QTest::newRow("utf-16 le, odd last byte") << le("[S]\r\nk=1\r\n") + QByteArray("x");
        QTest::newRow("utf-16 be, lone high surrogate") << be("[S]\r\nk=A" + lHigh + "B\r\n");
        QTest::newRow("utf-16 be, odd last byte") << be("[S]\r\nk=1\r\n") + QByteArray("\0", 1);
    }

    void undecodableFileIsNeverWrittenOver()
    {
        QFETCH(QByteArray, bytes);
        const QByteArray lBytes = bytes;
        const QString lPath = WriteBytes(lBytes);
        KIniFile ini(lPath);
        QVERIFY(!ini.LoadedWhole());
        QVERIFY(!ini.ErrorString().isEmpty());
        ini.WriteString("S", "j", "1");
        // Saving would replace bytes that were never understood, so it fails although a change is
        // pending. The static writer refuses as well, and the file must stay identical byte for
        // byte.
        QVERIFY(!ini.UpdateFile());
        QVERIFY(!KIniFile::WriteStringTo(lPath, "S", "j", "1"));
        QCOMPARE(ReadBytes(lPath), lBytes);
        // Unless the caller means to replace everything.
        ini.Clear();
        ini.WriteString("S", "j", "1");
        // Clear lifts the refusal, because no unreadable content is left in the document that a
        // save could lose.
        QVERIFY(ini.UpdateFile());
        QCOMPARE(KIniFile(lPath).ReadString("S", "j"), QStringLiteral("1"));
    }

    void ansiCodec()
    {
        QByteArray lAll;
        // The array starts at 0x20, so byte b sits at index b - 0x20; the euro sign, byte 0x80, is
        // found at index 96. The checks below use the same offset.
        for (int b = 0x20; b <= 0xFF; ++b)
            lAll.append(char(b));
        const QString lText = KIniFile::DecodeAnsi(lAll);
        QCOMPARE(lText.at(0x80 - 0x20), QChar(0x20AC)); // euro sign
        QCOMPARE(lText.at(0x8A - 0x20), QChar(0x0160)); // S caron
        QCOMPARE(lText.at(0x9F - 0x20), QChar(0x0178)); // Y diaeresis
        QCOMPARE(lText.at(0x81 - 0x20), QChar(0x0081)); // undefined byte kept
        QCOMPARE(lText.at(0xE9 - 0x20), QChar(0x00E9));
        bool lComplete = false;
        QCOMPARE(KIniFile::EncodeAnsi(lText, &lComplete), lAll);
        QVERIFY(lComplete);
        // Byte 0x80 already stands for the euro sign, so U+0080 has no byte of its own and would
        // read back as another character. U+0081 differs, since its byte is undefined in the code
        // page and maps to itself.
        QVERIFY(!KIniFile::IsAnsiRepresentable(QString(QChar(0x0080))));
        QVERIFY(!KIniFile::IsAnsiRepresentable(QStringLiteral("\u65E5")));
        KIniFile::EncodeAnsi(QStringLiteral("a\u65E5"), &lComplete);
        QVERIFY(!lComplete);
    }

    void ansiRoundTrip()
    {
        const QString lValue = QString::fromUtf8("Caf\u00E9 \u20AC5 \u0160\u0153\u0178 \u2013 \u00FC");
        const QString lPath = NewPath();
        QVERIFY(KIniFile::WriteStringTo(lPath, QString::fromUtf8("Gr\u00FCn"), "k", lValue));
        const QByteArray lBytes = ReadBytes(lPath);
        // The literal is split after \x80 because a hex escape takes in all hex digits that
        // follow, and the 5 would become part of it.
        QCOMPARE(lBytes, QByteArray("[Gr\xFCn]\r\nk=Caf\xE9 \x80" "5 \x8A\x9C\x9F \x96 \xFC\r\n"));
        KIniFile ini(lPath);
        QCOMPARE(ini.Encoding(), KIniFile::encAnsi);
        // Only the ASCII letters change case here and the ü stays small, since a capital Ü would
        // not match.
        QCOMPARE(ini.ReadString(QString::fromUtf8("GR\u00FCN"), "K"), lValue);
    }

    void untouchedBytesSurviveARewrite()
    {
        // Bytes the code page leaves undefined still come back as they were.
        const QString lPath = WriteBytes("[S]\r\nraw=\x81\x8D\x8F\x90\x9D\r\n");
        QVERIFY(KIniFile::WriteStringTo(lPath, "S", "k", "1"));
        QCOMPARE(ReadBytes(lPath), QByteArray("[S]\r\nraw=\x81\x8D\x8F\x90\x9D\r\nk=1\r\n"));
    }

    void nonAnsiTextSwitchesTheFileToUtf8()
    {
        const QString lPath = WriteBytes("[S]\r\nold=caf\xE9\r\n");
        const QString lValue = QString::fromUtf8("\u65E5\u672C \U0001F600 \u20AC");
        QVERIFY(KIniFile::WriteStringTo(lPath, "S", "new", lValue));
        const QByteArray lBytes = ReadBytes(lPath);
        // One character outside the code page converts the whole file, not just its line. The old
        // byte E9 is therefore stored as a UTF-8 sequence, and the value of old has to read the
        // same as before.
        QVERIFY(lBytes.startsWith("\xEF\xBB\xBF[S]\r\n"));
        KIniFile ini(lPath);
        QVERIFY(ini.LoadedWhole());
        QCOMPARE(ini.Encoding(), KIniFile::encUtf8);
        QCOMPARE(ini.ReadString("S", "new"), lValue);
        QCOMPARE(ini.ReadString("S", "old"), QString::fromUtf8("caf\u00E9"));
        // Once in UTF-8 the file stays so, even when all its text would fit
        // the code page again.
        ini.DeleteKey("S", "new");
        QVERIFY(ini.UpdateFile());
        QVERIFY(ReadBytes(lPath).startsWith("\xEF\xBB\xBF"));
    }

    void byteOrderMarkSelectsEncoding_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("encoding");
        // A character beyond the first plane (a surrogate pair in UTF-16) is whole text.
        const QString lText = QString::fromUtf8("[S\u00E9]\r\nk=\u65E5 \u00E9\r\npair=\U0001F600\r\n");
        QTest::newRow("utf-8") << QByteArray("\xEF\xBB\xBF") + lText.toUtf8() << int(KIniFile::encUtf8);
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        // The loop goes over UTF-16 code units, so the character beyond the first plane is written
        // as its two surrogates, high one first in both byte orders.
        for (QChar c : lText) {
            le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        }
        QTest::newRow("utf-16 le") << le << int(KIniFile::encUtf16LE);
        QTest::newRow("utf-16 be") << be << int(KIniFile::encUtf16BE);
    }

    void byteOrderMarkSelectsEncoding()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, encoding);
        const QString lPath = WriteBytes(content);
        {
            KIniFile ini(lPath);
            QVERIFY(ini.LoadedWhole());
            QCOMPARE(int(ini.Encoding()), encoding);
            QCOMPARE(ini.ReadString(QString::fromUtf8("s\u00E9"), "K"), QString::fromUtf8("\u65E5 \u00E9"));
            ini.WriteString(QString::fromUtf8("S\u00E9"), "k", QString::fromUtf8("\u672C"));
            QVERIFY(ini.UpdateFile());
        }
        // A second object reads from disk, which proves that the encoding was written and not just
        // remembered by the first.
        KIniFile again(lPath);
        QCOMPARE(int(again.Encoding()), encoding);
        QCOMPARE(again.ReadString(QString::fromUtf8("S\u00E9"), "k"), QString::fromUtf8("\u672C"));
        // Two bytes are the complete mark for UTF-16 and the first two of three for UTF-8.
        QCOMPARE(ReadBytes(lPath).left(2), content.left(2));
    }

    void writtenValuesReadBackWhole_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "abc" << "abc";
        QTest::newRow("empty") << "" << "";
        // The reader trims bare values, so outer blanks survive only if the writer puts quotes
        // around them. A value that is already quoted needs a further pair for the same reason, as
        // reading takes one pair off.
        QTest::newRow("leading and trailing blanks") << "  padded\t " << "  padded\t ";
        QTest::newRow("enclosed in double quotes") << "\"quoted\"" << "\"quoted\"";
        QTest::newRow("enclosed in single quotes") << "'x'" << "'x'";
        QTest::newRow("two quotes") << "\"\"" << "\"\"";
        QTest::newRow("inner quotes") << "a \"b\" c" << "a \"b\" c";
        QTest::newRow("equals and semicolon") << ";a=b" << ";a=b";
        QTest::newRow("over 2047 characters") << QString(5000, QLatin1Char('x')) + "end"
                                              << QString(5000, QLatin1Char('x')) + "end";
        // A line break would start a line of its own (a forged key or section).
        QTest::newRow("line breaks become blanks") << "a\r\n[Evil]\nb\rc" << "a [Evil] b c";
    }

    void writtenValuesReadBackWhole()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QString lPath = NewPath();
        QVERIFY(KIniFile::WriteStringTo(lPath, "S", "k", value));
        // The second write loads and saves the file again, so the first value must survive a full
        // round trip. The section and key lists then show that no value spilled over into lines of
        // its own.
        QVERIFY(KIniFile::WriteStringTo(lPath, "S", "after", "1"));
        KIniFile ini(lPath);
        QCOMPARE(ini.ReadString("S", "k"), expected);
        QCOMPARE(ini.ReadSections(), QStringList({"S"}));
        QCOMPARE(ini.ReadSection("S"), QStringList({"k", "after"}));
    }

    void atomicReplaceLeavesNoTemporaryFile()
    {
        // A folder of its own is needed because the listing below must contain this one file and
        // nothing from other tests. Hidden entries are listed too, so a leftover with a hidden
        // name would be noticed.
        QTemporaryDir lDir;
        const QString lPath = lDir.filePath("Group.kini");
        QVERIFY(KIniFile::WriteStringTo(lPath, "S", "k", "1"));
        KIniFile ini(lPath);
        for (int i = 0; i < 20; ++i)
            ini.WriteInteger("S", QStringLiteral("k%1").arg(i), i);
        QVERIFY(ini.UpdateFile());
        QVERIFY(!ini.IsModified());
        QCOMPARE(QDir(lDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"Group.kini"}));
        QCOMPARE(KIniFile(lPath).ReadInteger("S", "k19", -1), 19);
    }

    void failedWriteKeepsTheOldFile()
    {
        KIniFile ini(FDir.filePath("no-such-folder/x.ini"));
        ini.WriteString("S", "k", "v");
        // Editing works in memory, so the missing folder shows up only on saving. The save does
        // not create the folder, and the error text has to name the path.
        QVERIFY(!ini.UpdateFile());
        QVERIFY(ini.ErrorString().contains(QStringLiteral("no-such-folder")));
        QVERIFY(!QFileInfo::exists(FDir.filePath("no-such-folder")));
    }

    void staticOneKeyWriters()
    {
        const QString lPath = WriteBytes("[S]\r\na=1\r\nb=2\r\n[T]\r\nc=3\r\n");
        QVERIFY(KIniFile::WriteIntegerTo(lPath, "s", "A", 10));
        QVERIFY(KIniFile::WriteBoolTo(lPath, "T", "d", false));
        QVERIFY(KIniFile::DeleteKeyFrom(lPath, "S", "b"));
        // Deleting a key that is not there counts as success, because the wanted state already
        // holds.
        QVERIFY(KIniFile::DeleteKeyFrom(lPath, "S", "absent"));
        QCOMPARE(ReadBytes(lPath), QByteArray("[S]\r\na=10\r\n[T]\r\nc=3\r\nd=0\r\n"));
        QVERIFY(KIniFile::EraseSectionFrom(lPath, "t"));
        QCOMPARE(ReadBytes(lPath), QByteArray("[S]\r\na=10\r\n"));
        // Erasing from a missing file succeeds as well, and must not create an empty file on the
        // way.
        QVERIFY(KIniFile::EraseSectionFrom(FDir.filePath("missing.ini"), "S"));
        QVERIFY(!QFileInfo::exists(FDir.filePath("missing.ini")));
    }

    void clearEmptiesTheDocument()
    {
        // The fixture carries a UTF-8 mark so that the end of the test can show Clear dropping the
        // encoding too: é is then written as the single ANSI byte E9, without a mark.
        const QString lPath = WriteBytes("\xEF\xBB\xBF[S]\r\na=1\r\n");
        KIniFile ini(lPath);
        ini.Clear();
        QVERIFY(ini.ReadSections().isEmpty());
        QCOMPARE(ReadBytes(lPath), QByteArray("\xEF\xBB\xBF[S]\r\na=1\r\n")); // until UpdateFile
        ini.WriteString("N", "x", QString::fromUtf8("\u00E9"));
        QVERIFY(ini.UpdateFile());
        QCOMPARE(ReadBytes(lPath), QByteArray("[N]\r\nx=\xE9\r\n")); // written as a new file
    }
};

// Supplies a main function without a GUI application, so the tests run without a display. The moc
// file has to be included below because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestKIniFile)
#include "tst_KIniFile.moc"
