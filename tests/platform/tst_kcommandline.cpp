/*
 * Checks the splitting of a typed command line into arguments and the joining of arguments back
 * into text. Tables of texts are run through SplitCommandLine and compared with fixed word lists,
 * with refusals for unclosed quotes, and with what a real sh makes of the same text.
 * JoinCommandLine is judged only through the splitter: what it writes must split into the list it
 * was given. The splitter is held to the shell's quoting rules but not to its expansions, so
 * variables, globs and operators come out as plain characters.
 */
#include "infrastructure/KCommandLine.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace kcommandline;

// Qt Test pairs a test slot with the slot of the same name plus _data and runs the test once for
// each row added there, so the two names have to change together.
class TestKCommandLine : public QObject {
    Q_OBJECT
private slots:
    void splitsLikeAShell_data();
    void splitsLikeAShell();
    void refusesAnOpenQuote_data();
    void refusesAnOpenQuote();
    void agreesWithShWhereShExpandsNothing_data();
    void agreesWithShWhereShExpandsNothing();
    void joinRoundTrips_data();
    void joinRoundTrips();
};

void TestKCommandLine::splitsLikeAShell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // A text without words gives an empty list, not a list with one empty word; that takes an
    // explicit pair of quotes, as in the row "empty single quotes".
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("only blanks") << QStringLiteral(" \t \n ") << QStringList();
    QTest::newRow("plain words") << QStringLiteral("-a  -b\tvalue\nlast") << QStringList{"-a", "-b", "value", "last"};
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  one  ") << QStringList{"one"};
    QTest::newRow("double quotes keep blanks") << QStringLiteral("\"a b\"  c") << QStringList{"a b", "c"};
    QTest::newRow("single quotes keep blanks") << QStringLiteral("'a  b' c") << QStringList{"a  b", "c"};
    QTest::newRow("empty double quotes") << QStringLiteral("a \"\" b") << QStringList{"a", "", "b"};
    QTest::newRow("empty single quotes") << QStringLiteral("''") << QStringList{""};
    // Quotes group characters but do not end a word: only an unquoted blank does, so x'y'z is the
    // one word xyz.
    QTest::newRow("quotes join their neighbours") << QStringLiteral("--name=\"My File\".txt x'y'z")
                                                  << QStringList{"--name=My File.txt", "xyz"};
    QTest::newRow("single quote inside double") << QStringLiteral("\"it's\"") << QStringList{"it's"};
    QTest::newRow("double quote inside single") << QStringLiteral("'say \"hi\"'") << QStringList{"say \"hi\""};
    QTest::newRow("backslash escapes a blank") << QStringLiteral("a\\ b c") << QStringList{"a b", "c"};
    QTest::newRow("backslash escapes a quote") << QStringLiteral("\\\"x\\'") << QStringList{"\"x'"};
    QTest::newRow("backslash escapes a backslash") << QStringLiteral("C:\\\\Temp") << QStringList{"C:\\Temp"};
    // Outside quotes a backslash goes and the next character stays, so a Windows path needs
    // doubled or quoted backslashes: C:\Temp turns into C:Temp.
    QTest::newRow("backslash before a letter drops") << QStringLiteral("C:\\Temp") << QStringList{"C:Temp"};
    QTest::newRow("final backslash stays") << QStringLiteral("a\\") << QStringList{"a\\"};
    // Backslash and line end both vanish, so the halves join: ab and cd become abcd. In the next
    // row the blanks around them still separate the words, and no empty word appears.
    QTest::newRow("continued line") << QStringLiteral("ab\\\ncd e") << QStringList{"abcd", "e"};
    QTest::newRow("continued line between words") << QStringLiteral("a \\\n b") << QStringList{"a", "b"};
    // Lines of a text written on Windows end in CR LF.
    QTest::newRow("CR LF between words") << QStringLiteral("-a\r\n-b\rc") << QStringList{"-a", "-b", "c"};
    // After a backslash, CR LF has to go as one line end. Were only the CR dropped, the LF would
    // act as a blank and split abcd into ab and cd.
    QTest::newRow("continued CR LF line") << QStringLiteral("ab\\\r\ncd e") << QStringList{"abcd", "e"};
    QTest::newRow("continued CR LF line between words") << QStringLiteral("a \\\r\n b") << QStringList{"a", "b"};
    QTest::newRow("continued CR LF line in double quotes") << QStringLiteral("\"a\\\r\nb\"") << QStringList{"ab"};
    QTest::newRow("CR LF in double quotes stays") << QStringLiteral("\"a\r\nb\"") << QStringList{"a\r\nb"};
    // Within double quotes a backslash escapes just the quote, the backslash, the dollar sign and
    // the backquote, besides a line end; before other characters it stays, as the next row shows.
    QTest::newRow("escapes inside double quotes") << QStringLiteral("\"a\\\"b\\\\c\\$d\\`e\"")
                                                  << QStringList{"a\"b\\c$d`e"};
    QTest::newRow("other backslashes inside double quotes stay") << QStringLiteral("\"C:\\Temp\\n\"")
                                                                 << QStringList{"C:\\Temp\\n"};
    // Single quotes know no escape, so the last backslash does not protect the quote after it:
    // that quote closes the word.
    QTest::newRow("backslash inside single quotes stays") << QStringLiteral("'a\\b\\'") << QStringList{"a\\b\\"};
    QTest::newRow("variables are not expanded") << QStringLiteral("$HOME \"$HOME\" ${PATH}")
                                                << QStringList{"$HOME", "$HOME", "${PATH}"};
    QTest::newRow("commands are not substituted") << QStringLiteral("`id` \"$(id)\" $(rm -rf x)")
                                                  << QStringList{"`id`", "$(id)", "$(rm", "-rf", "x)"};
    QTest::newRow("operators are plain characters") << QStringLiteral("a;b | c && d > e < f &")
                                                    << QStringList{"a;b", "|", "c", "&&", "d", ">", "e", "<", "f", "&"};
    QTest::newRow("globs tilde and comments stay") << QStringLiteral("*.txt ~ ~/x #not-a-comment")
                                                   << QStringList{"*.txt", "~", "~/x", "#not-a-comment"};
    QTest::newRow("non-ASCII text") << QStringLiteral("\"Ærø ö\" 名前") << QStringList{"Ærø ö", "名前"};
}

void TestKCommandLine::splitsLikeAShell()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const SplitResult result = SplitCommandLine(text);
    // Tested before the words, so that a refused text reports the splitter's own message instead
    // of a list mismatch.
    QVERIFY2(result.ok, qPrintable(result.errorText));
    QCOMPARE(result.arguments, expected);
}

void TestKCommandLine::refusesAnOpenQuote_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("open double quote") << QStringLiteral("-a \"b c");
    QTest::newRow("open single quote") << QStringLiteral("it's");
    // The splitter sees "abc\" here: the last quote is escaped and belongs to the word, which
    // leaves the first one open.
    QTest::newRow("escaped closing double quote") << QStringLiteral("\"abc\\\"");
    QTest::newRow("lone double quote") << QStringLiteral("\"");
}

void TestKCommandLine::refusesAnOpenQuote()
{
    QFETCH(QString, text);
    const SplitResult result = SplitCommandLine(text);
    QVERIFY(!result.ok);
    // A refusal hands out no words at all, not even those complete before the open quote, such as
    // -a in the first row.
    QVERIFY(result.arguments.isEmpty());
    QVERIFY(result.errorText.contains(QStringLiteral("quote")));
}

// Where the shell has nothing to expand, its words are ours: sh itself is
// the reference (its printf prints one argument per line).
void TestKCommandLine::agreesWithShWhereShExpandsNothing_data()
{
    // These texts are run by a real shell. A new row must hold nothing sh would expand or execute,
    // and no argument with a line break, since the output is read line by line.
    QTest::addColumn<QString>("text");
    QTest::newRow("mixed quoting") << QStringLiteral("a 'b c' \"d e\" f\\ g");
    QTest::newRow("joined quotes") << QStringLiteral("x\"y z\"'w'v");
    QTest::newRow("escapes in double quotes") << QStringLiteral("\"1\\\"2\\\\3\\a\"");
    QTest::newRow("backslashes outside quotes") << QStringLiteral("\\a\\\\b\\'c");
    QTest::newRow("continued line") << QStringLiteral("p\\\nq r");
    QTest::newRow("empty words") << QStringLiteral("'' \"\" x");
}

void TestKCommandLine::agreesWithShWhereShExpandsNothing()
{
    QFETCH(QString, text);
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    if (sh.isEmpty())
        QSKIP("no sh to compare with");
    QProcess process;
    // The text goes unquoted into the script, so sh does the splitting. The brackets keep an empty
    // argument visible: it prints as [] and survives SkipEmptyParts below.
    process.start(sh, {QStringLiteral("-c"), QStringLiteral("printf '[%s]\\n' ") + text});
    QVERIFY(process.waitForFinished());
    QStringList fromShell;
    // Takes the brackets off again: [b c] has five characters, and mid(1, 3) leaves b c.
    for (QString line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        fromShell << line.mid(1, line.size() - 2);
    const SplitResult ours = SplitCommandLine(text);
    QVERIFY(ours.ok);
    QCOMPARE(ours.arguments, fromShell);
}

void TestKCommandLine::joinRoundTrips_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList{"-a", "b.txt", "--x=1"};
    // The empty last argument is the hard one: unless the join quotes it, it disappears when
    // split.
    QTest::newRow("blanks and quotes") << QStringList{"a b", "it's", "\"q\"", ""};
    QTest::newRow("shell characters") << QStringList{"$HOME", "`id`", "a;b", "\\", "*"};
}

void TestKCommandLine::joinRoundTrips()
{
    QFETCH(QStringList, arguments);
    // Only the way there and back is fixed; the quoting style JoinCommandLine picks is free to
    // change.
    const SplitResult back = SplitCommandLine(JoinCommandLine(arguments));
    QVERIFY(back.ok);
    QCOMPARE(back.arguments, arguments);
}

QTEST_GUILESS_MAIN(TestKCommandLine)
#include "tst_kcommandline.moc"
