// The notes file's text: what the writer makes of names and texts, byte for
// byte, and what the reader makes of bytes (notes or an error).

#include "infrastructure/KIniFile.h"
#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.ClipboardFile.h"

#include <QtTest>

#include "NoteFixture.h"
#include "common/KTestFiles.h"

// Checks both directions of the notes file, mostly with tables that pair bytes with notes. The
// writing tests fill a TKClipboardItems, save it and compare the file's bytes, or load them into a
// second store. The reading tests put bytes on disk and call Load, which either replaces the notes
// in memory or throws, empties the list and leaves a ".bad" copy. Each file lives in a temporary
// folder of its own, while the nesting test hands its text straight to the parser.
class TestClipboardFile : public QObject {
    Q_OBJECT
private slots:
    void writesExactBytes_data();
    void writesExactBytes();
    void everyTextSurvivesSaveAndLoad_data();
    void everyTextSurvivesSaveAndLoad();
    void readsNotes_data();
    void readsNotes();
    void refusesWhatIsNotJson_data();
    void refusesWhatIsNotJson();
    void deepNestingIsNoCrash();
};

void TestClipboardFile::writesExactBytes_data()
{
    QTest::addColumn<TNotes>("notes");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty store") << TNotes{} << QByteArray("[]\r\n");
    // "b" stays ahead of "A", so nothing is sorted, and an empty text is still written as a
    // member.
    QTest::newRow("two notes in list order")
        << TNotes{{"b", "2"}, {"A", ""}} << QByteArray("[{\"CPL_NAME\":\"b\",\"CPL_DATA\":\"2\"},"
                                                      "{\"CPL_NAME\":\"A\",\"CPL_DATA\":\"\"}]\r\n");
    QTest::newRow("quote, backslash, solidus")
        << TNotes{{"q\"n", "a\\b/c"}} << QByteArray("[{\"CPL_NAME\":\"q\\\"n\",\"CPL_DATA\":\"a\\\\b/c\"}]\r\n");
    QTest::newRow("short escapes keep the one line")
        << TNotes{{"n", QStringLiteral("l1\r\nl2\tx\b\f")}}
        << QByteArray("[{\"CPL_NAME\":\"n\",\"CPL_DATA\":\"l1\\r\\nl2\\tx\\b\\f\"}]\r\n");
    // Only the characters below U+0020 are escaped here; U+007F goes out as its plain byte.
    QTest::newRow("other control characters as \\u00XX")
        << TNotes{{"n", QString(QChar(0)) + QChar(0x1F) + QChar(0x7F)}}
        << QByteArray("[{\"CPL_NAME\":\"n\",\"CPL_DATA\":\"\\u0000\\u001F\x7F\"}]\r\n");
    QTest::newRow("Windows-1252 letters as single bytes, no byte order mark")
        << TNotes{{QStringLiteral("caf\u00e9"), QStringLiteral("\u20ac \u0160 \u00ff \u2122")}}
        << QByteArray("[{\"CPL_NAME\":\"caf\xe9\",\"CPL_DATA\":\"\x80 \x8a \xff \x99\"}]\r\n");
    // A character beyond U+FFFF becomes two escapes, one for each half of its surrogate pair.
    QTest::newRow("characters Windows-1252 lacks as \\uXXXX")
        << TNotes{{QStringLiteral("\u0416"), QStringLiteral("\u4e2d") + QString::fromUtf8("\xF0\x9F\x98\x80")}}
        << QByteArray("[{\"CPL_NAME\":\"\\u0416\",\"CPL_DATA\":\"\\u4E2D\\uD83D\\uDE00\"}]\r\n");
    // Byte 0x80 already means the euro sign, so U+0080 needs an escape, while byte 0x81 has no
    // other meaning and can stand for U+0081.
    QTest::newRow("U+0081 has a byte of its own")
        << TNotes{{QString(QChar(0x81)), QString(QChar(0x80))}}
        << QByteArray("[{\"CPL_NAME\":\"\x81\",\"CPL_DATA\":\"\\u0080\"}]\r\n");
}

void TestClipboardFile::writesExactBytes()
{
    QFETCH(TNotes, notes);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ClpBrd.kdat"));
    TKClipboardItems items(file);
    for (const auto &note : notes)
        items.AddItem(note.first)->SetData(note.second);
    QCOMPARE(items.ToBytes(), bytes);
    items.Save();
    QFile saved(file);
    // Opened without the Text flag, so that CR LF is compared as it is on disk.
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
    if (!notes.isEmpty()) {
        // One note's object is the same text.
        const QByteArray object = bytes.mid(1, bytes.indexOf("}"));
        // The object starts at index 1, after the "[", so the index of its "}" is also its length:
        // for the note "b" the brace is at 31 and mid(1, 31) takes 1 to 31. This holds only while
        // no text in the table contains a "}". ToJSONString gives characters, hence the decoding.
        QCOMPARE(items.GetItem(0)->ToJSONString(), KIniFile::DecodeAnsi(object));
    }
}

void TestClipboardFile::everyTextSurvivesSaveAndLoad_data()
{
    QTest::addColumn<QString>("text");
    QString all;
    // Covers the control characters, the quote, the backslash and U+0080 to U+009F in one text.
    for (int c = 0; c < 0x3000; ++c)
        all += QChar(c);
    QTest::newRow("U+0000..U+2FFF") << all;
    // A lone surrogate has no valid UTF-8 form, so any detour through UTF-8 would lose it.
    QTest::newRow("emoji and a lone surrogate")
        << (QString::fromUtf8("\xF0\x9F\x98\x80 ") + QChar(0xD800) + QStringLiteral("x"));
    QTest::newRow("CR LF, lone CR, lone LF") << QStringLiteral("a\r\nb\rc\nd");
    QTest::newRow("long text") << QString(200000, QLatin1Char('x')) + QStringLiteral("\"end\"");
}

void TestClipboardFile::everyTextSurvivesSaveAndLoad()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ClpBrd.kdat"));
    TKClipboardItems items(file);
    // The name takes the same characters through the file: in the first row it is U+0000 to
    // U+012B, and a shorter text is used whole.
    items.AddItem(text.left(300))->SetData(text);
    items.Save();
    TKClipboardItems loaded(file);
    loaded.Load();
    QCOMPARE(loaded.Count(), 1);
    QCOMPARE(loaded.GetItem(0)->Name(), text.left(300));
    QCOMPARE(loaded.GetItem(0)->Data(), text);
}

void TestClipboardFile::readsNotes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TNotes>("notes");
    QTest::newRow("empty array") << QByteArray("[]\r\n") << TNotes{};
    QTest::newRow("blanks around every token")
        << QByteArray(" \t\r\n[ {\r\n \"CPL_NAME\" : \"a\" , \"CPL_DATA\"\t:\n\"x\" } ]\r\n \t")
        << TNotes{{"a", "x"}};
    // The reader is more lenient than JSON, which wants control characters escaped; the writer
    // does escape them.
    QTest::newRow("raw line breaks and control characters stay in the text")
        << QByteArray("[{\"CPL_NAME\":\"a\",\"CPL_DATA\":\"1\r\n2\t\x01\"}]") << TNotes{{"a", "1\r\n2\t\x01"}};
    QTest::newRow("every escape, solidus too")
        << QByteArray("[{\"CPL_NAME\":\"\\u00e9\\u00C9\",\"CPL_DATA\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\uD83D\\uDE00\"}]")
        << TNotes{{QStringLiteral("\u00e9\u00c9"), QStringLiteral("\"\\/\b\f\n\r\t") + QString::fromUtf8("\xF0\x9F\x98\x80")}};
    QTest::newRow("Windows-1252 bytes")
        << QByteArray("[{\"CPL_NAME\":\"\x80\",\"CPL_DATA\":\"\xe9\x9c\"}]") << TNotes{{QStringLiteral("\u20ac"), QStringLiteral("\u00e9\u0153")}};
    // The mark switches the decoding: E2 82 AC is one euro sign here, but would be three
    // characters in Windows-1252.
    QTest::newRow("UTF-8 byte order mark")
        << QByteArray("\xEF\xBB\xBF[{\"CPL_NAME\":\"\xE2\x82\xAC\",\"CPL_DATA\":\"\xD0\x96\"}]")
        << TNotes{{QStringLiteral("\u20ac"), QStringLiteral("\u0416")}};
    // The text is 18 UTF-16 units, thus 36 bytes. The length is given because the zero bytes would
    // otherwise end the string, and the cast takes the units in the host's byte order.
    QTest::newRow("UTF-16 LE byte order mark")
        << (QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(u"[{\"CPL_NAME\":\"\u0416\"}]"), 2 * 18))
        << TNotes{{QStringLiteral("\u0416"), ""}};
    QTest::newRow("UTF-16 BE byte order mark")
        << QByteArray("\xFE\xFF\0[\0{\0\"\0C\0P\0L\0_\0N\0A\0M\0E\0\"\0:\0\"\x04\x16\0\"\0}\0]", 2 + 2 * 18)
        << TNotes{{QStringLiteral("\u0416"), ""}};
    // Keys are matched with their case, so "cpl_data" does not count and the first text stays
    // empty. The order of the members does not matter, as the second note shows.
    QTest::newRow("no CPL_DATA, extra members, first of a repeated key")
        << QByteArray("[{\"x\":[1,{\"y\":null}],\"CPL_NAME\":\"a\",\"CPL_NAME\":\"b\",\"cpl_data\":\"no\"},"
                      "{\"CPL_DATA\":\"d1\",\"CPL_DATA\":\"d2\",\"CPL_NAME\":\"c\"}]")
        << TNotes{{"a", ""}, {"c", "d1"}};
    // Three objects give two notes: true and null both make an empty name, so the third object
    // repeats the second one's name and is dropped.
    QTest::newRow("numbers as their text, other values empty")
        << QByteArray("[{\"CPL_NAME\":-12.5e+3,\"CPL_DATA\":0},{\"CPL_NAME\":true,\"CPL_DATA\":{\"a\":1}},"
                      "{\"CPL_NAME\":null,\"CPL_DATA\":[1,2]}]")
        << TNotes{{"-12.5e+3", "0"}, {"", ""}};
    // Only A to Z are folded, so the upper and lower case e with acute stay two notes.
    QTest::newRow("names equal but for ASCII case: the first counts")
        << QByteArray("[{\"CPL_NAME\":\"Abc\",\"CPL_DATA\":\"1\"},{\"CPL_NAME\":\"aBC\",\"CPL_DATA\":\"2\"},"
                      "{\"CPL_NAME\":\"\xc9\",\"CPL_DATA\":\"3\"},{\"CPL_NAME\":\"\xe9\",\"CPL_DATA\":\"4\"}]")
        << TNotes{{"Abc", "1"}, {QStringLiteral("\u00c9"), "3"}, {QStringLiteral("\u00e9"), "4"}};
}

void TestClipboardFile::readsNotes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TNotes, notes);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ClpBrd.kdat"));
    WriteAll(file, bytes);
    TKClipboardItems items(file);
    // Load has to replace this note; were it to add to the list, the comparison would find one too
    // many.
    items.AddItem(QStringLiteral("in memory before"));
    items.Load();
    QCOMPARE(NotesOf(items), notes);
    QVERIFY(items.BadCopyFileName().isEmpty());
    QVERIFY(!QFile::exists(file + QStringLiteral(".bad")));
}

// Positions count characters from 1, and the end of the text is one past the last: three blanks
// give 4. An open string is reported at its opening quote, 14 in these rows, however far the
// reader went on. Rows without a position check the wording alone.
void TestClipboardFile::refusesWhatIsNotJson_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty file") << QByteArray() << "a value is missing (at character 1)";
    QTest::newRow("blanks only") << QByteArray(" \r\n") << "a value is missing (at character 4)";
    QTest::newRow("plain text") << QByteArray("my notes\r\n") << "a value is not JSON (at character 1)";
    QTest::newRow("invalid escape") << QByteArray("[{\"CPL_NAME\":\"a\\x\"}]") << "escape JSON does not know (at character 16)";
    QTest::newRow("short \\u escape") << QByteArray("[{\"CPL_NAME\":\"\\u12G4\"}]") << "four hexadecimal digits";
    QTest::newRow("missing closing quote") << QByteArray("[{\"CPL_NAME\":\"abc}]\r\n") << "a string is not closed (at character 14)";
    QTest::newRow("trailing garbage") << QByteArray("[] x") << "text after the end of the JSON value (at character 4)";
    QTest::newRow("second array") << QByteArray("[][]") << "text after the end";
    QTest::newRow("array not closed") << QByteArray("[{\"CPL_NAME\":\"a\"}") << "the array is not closed";
    QTest::newRow("comma at the end") << QByteArray("[{\"CPL_NAME\":\"a\"},]") << "a value is not JSON";
    QTest::newRow("single quotes") << QByteArray("[{'CPL_NAME':'a'}]") << "a member name is missing";
    // The number ends after the 0, so the 1 stands where a comma or brace has to follow.
    QTest::newRow("leading zero") << QByteArray("[{\"CPL_NAME\":01}]") << "\",\" or \"}\" expected";
    QTest::newRow("bad UTF-8 after its mark") << QByteArray("\xEF\xBB\xBF[\"\xC3\"]") << "not valid UTF-8";
    // Five bytes follow the mark: two whole units and half of a third.
    QTest::newRow("odd UTF-16") << QByteArray("\xFF\xFE[\0]\0\0", 7) << "not valid UTF-16";
    QTest::newRow("50 MB of text") << QByteArray(50 << 20, 'x') << "a value is not JSON (at character 1)";
    QTest::newRow("50 MB in one open string")
        << QByteArray("[{\"CPL_NAME\":\"") + QByteArray(50 << 20, 'x') << "a string is not closed (at character 14)";
}

void TestClipboardFile::refusesWhatIsNotJson()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ClpBrd.kdat"));
    WriteAll(file, bytes);
    TKClipboardItems items(file);
    items.AddItem(QStringLiteral("in memory before"));
    try {
        items.Load();
        // Reached only when Load did not throw.
        QFAIL("the file was read");
    } catch (const EKClipboardFileError &error) {
        QVERIFY2(error.Message().contains(reason), qPrintable(error.Message()));
        // The message has to name the copy, so that the user can find the old notes.
        QVERIFY2(error.Message().contains(file + QStringLiteral(".bad")), qPrintable(error.Message()));
    }
    // Not JSON: the list is emptied.
    QCOMPARE(items.Count(), 0);
    // What the user had is kept beside the file before anything replaces it.
    QCOMPARE(items.BadCopyFileName(), file + QStringLiteral(".bad"));
    QFile copy(file + QStringLiteral(".bad"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.readAll() == bytes);
}

void TestClipboardFile::deepNestingIsNoCrash()
{
    // Nested far deeper than any call stack could follow.
    const int depth = 4 << 20;
    // "x" is no member the notes use, so its value is only passed over, yet its brackets still
    // have to be matched.
    const QByteArray open = "[{\"CPL_NAME\":\"a\",\"x\":" + QByteArray(depth, '[');
    const QString good = QString::fromLatin1(open + QByteArray(depth, ']') + "}]");
    TKClipboardJSONDocument document = KParseClipboardJSON(good);
    QVERIFY(document.IsArray);
    QCOMPARE(document.Elements.size(), 1);
    QCOMPARE(document.Elements.at(0).Object.Name, QStringLiteral("a"));
    // One "]" short, so the "}" arrives while an array is still open. This shows that the depth is
    // really tracked and the nested part is not just skipped.
    const QString bad = QString::fromLatin1(open + QByteArray(depth - 1, ']') + "}]");
    QVERIFY_THROWS_EXCEPTION(EKClipboardFileError, KParseClipboardJSON(bad));
}

QTEST_GUILESS_MAIN(TestClipboardFile)
#include "tst_ClipboardFile.moc"
