// How the note browser shows a text: which view a text gets, and the rows
// the large-text view cuts it into.

#include "notes/Kovra.Launcher.NoteTextRows.h"

#include <QtTest>

class TestNoteTextRows : public QObject {
    Q_OBJECT
private slots:
    void viewFollowsTheLongestLineAndTheSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("view");
        // Both lines are exactly as long as their limit allows, so one more letter is what tips a
        // text into the next view.
        const QString wrapLine(cNoteWrapLine, QLatin1Char('w'));
        const QString largeLine(cNoteLargeLine, QLatin1Char('l'));
        QTest::newRow("empty") << QString() << int(TKNoteView::Plain);
        QTest::newRow("short lines") << "a\r\nb\nc" << int(TKNoteView::Plain);
        QTest::newRow("line at the wrap limit") << wrapLine << int(TKNoteView::Plain);
        // Only the characters between breaks count: the middle line is the limit plus one, and its
        // CR LF adds nothing.
        QTest::newRow("line past the wrap limit, CR LF") << "x\r\n" + wrapLine + "w\r\ny" << int(TKNoteView::Wrapped);
        QTest::newRow("line past the wrap limit, lone CR") << "x\r" + wrapLine + "w" << int(TKNoteView::Wrapped);
        QTest::newRow("line at the large limit") << largeLine << int(TKNoteView::Wrapped);
        QTest::newRow("line past the large limit") << "a\n" + largeLine + "l" << int(TKNoteView::Large);
        // 99 letters and a break make 100 characters, so cNoteLargeText / 100 copies do not exceed
        // the size limit and one more copy does. No line is long here; the size alone decides.
        const QString manyLines = QString(99, QLatin1Char('m')) + QLatin1Char('\n');
        QTest::newRow("short lines, large text")
            << manyLines.repeated(cNoteLargeText / 100 + 1) << int(TKNoteView::Large);
        QTest::newRow("short lines, at the size limit")
            << manyLines.repeated(cNoteLargeText / 100) << int(TKNoteView::Plain);
    }
    void viewFollowsTheLongestLineAndTheSize()
    {
        QFETCH(QString, text);
        QFETCH(int, view);
        QCOMPARE(int(KNoteViewFor(text)), view);
    }

    void rowsCoverTheTextWithoutItsLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("rows");
        // Even an empty text has one row, so the result is not empty.
        QTest::newRow("empty") << QString() << 4 << QStringList{""};
        QTest::newRow("one short line") << "abc" << 4 << QStringList{"abc"};
        QTest::newRow("one long line") << "abcdefghij" << 4 << QStringList{"abcd", "efgh", "ij"};
        // Eight characters at four columns make two rows, with no empty one after them.
        QTest::newRow("exact multiple") << "abcdefgh" << 4 << QStringList{"abcd", "efgh"};
        QTest::newRow("line breaks of three kinds")
            << "ab\ncd\r\nef\rgh" << 4 << QStringList{"ab", "cd", "ef", "gh"};
        // CR LF is one break, so the rows are a, two empty ones and b. The closing break opens a
        // last empty row.
        QTest::newRow("empty lines and a closing break") << "a\n\n\r\nb\n" << 4 << QStringList{"a", "", "", "b", ""};
        QTest::newRow("long line between short ones") << "x\nabcdefg\ny" << 3 << QStringList{"x", "abc", "def", "g", "y"};
        // U+1F600 is a surrogate pair: never cut between its halves.
        QTest::newRow("surrogate pair at the edge") << QStringLiteral("ab\U0001F600cd") << 3
                                                    << QStringList{"ab", QStringLiteral("\U0001F600c"), "d"};
        // A pair needs two units, so a width below 2 is raised to 2.
        QTest::newRow("fewer than two columns") << "abcde" << 0 << QStringList{"ab", "cd", "e"};
    }
    void rowsCoverTheTextWithoutItsLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QStringList, rows);
        QStringList cut;
        // A row holds only a start and a length within the text, so the text has to outlive its
        // rows.
        for (const TKTextRow &row : KWrapTextRows(text, columns))
            cut << text.mid(row.Start, row.Length);
        QCOMPARE(cut, rows);
    }

    void aHugeLineIsCutWhole()
    {
        QString text(5 * 1000 * 1000 + 7, QLatin1Char('x'));
        // The break leaves lines of 1,234,567 and 3,765,439 characters. At 80 columns these take
        // 15,433 and 47,068 rows, the last of them 7 and 79 characters long.
        text[1234567] = QLatin1Char('\n');
        const QVector<TKTextRow> rows = KWrapTextRows(text, 80);
        qsizetype covered = 0;
        for (const TKTextRow &row : rows) {
            QVERIFY(row.Length <= 80);
            covered += row.Length;
        }
        // All characters but the one break must be covered.
        QCOMPARE(covered, text.size() - 1);
        QCOMPARE(rows.last().Start + rows.last().Length, text.size());
    }
};

QTEST_GUILESS_MAIN(TestNoteTextRows)
#include "tst_NoteTextRows.moc"
