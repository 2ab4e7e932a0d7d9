// LIKE in the filter evaluator against SQL's meaning of it. The expected
// values are SQLite's (with case-sensitive LIKE, as ours is; "_" is left out
// of the patterns, since it is a wildcard there and a plain character here).

#include "infrastructure/KTableFilter.h"

#include <QtTest>

namespace {

// One column "A"; a value that was never set reads as a null view, as an
// empty cell of a table does.
struct TOneColumn final : IKFilterRow {
    QString Text, Upper;
    explicit TOneColumn(const QString &aText) : Text(aText), Upper(KFilterUpper(aText)) {}
    QStringView Value(int) const override { return Text; }
    QStringView UpperValue(int) const override { return Upper; }
};

bool Evaluate(const QString &aExpression, const QString &aValue)
{
    KFilterExpression lExpression;
    QString lError;
    if (!KFilterExpression::Parse(aExpression, {QStringLiteral("A")}, lExpression, &lError))
        qFatal("%s", qPrintable(lError));
    return lExpression.Matches(TOneColumn(aValue));
}

} // namespace

class TestTableFilter : public QObject {
    Q_OBJECT
private slots:
    void likeAsSqlHasIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty, %") << "" << "%" << true;
        QTest::newRow("empty, %%") << "" << "%%" << true;
        QTest::newRow("empty, empty") << "" << "" << true;
        QTest::newRow("empty, a%") << "" << "a%" << false;
        QTest::newRow("empty, %a%") << "" << "%a%" << false;
        QTest::newRow("empty, a") << "" << "a" << false;
        QTest::newRow("a, %") << "a" << "%" << true;
        QTest::newRow("a, empty") << "a" << "" << false;
        QTest::newRow("abc, %%") << "abc" << "%%" << true;
        QTest::newRow("abc, a%%c") << "abc" << "a%%c" << true;
        QTest::newRow("abc, %b%") << "abc" << "%b%" << true;
        QTest::newRow("abc, %abc%") << "abc" << "%abc%" << true;
        QTest::newRow("ab, ab%b") << "ab" << "ab%b" << false;
        QTest::newRow("aba, ab%ba") << "aba" << "ab%ba" << false;
        QTest::newRow("abba, ab%ba") << "abba" << "ab%ba" << true;
        QTest::newRow("ABC, abc") << "ABC" << "abc" << false;
        QTest::newRow("A%C, A%") << "A%C" << "A%" << true;
        QTest::newRow("%, %%%") << "%" << "%%%" << true;
        QTest::newRow("aXbXc, %X%c") << "aXbXc" << "%X%c" << true;
        QTest::newRow("a, a%a") << "a" << "a%a" << false;
        QTest::newRow("O'B, %'B") << "O'B" << "%'B" << true;
    }

    // The same case three ways: a column holding the text (set, and never
    // set when it is empty), a literal on the left, and the pattern taken
    // from the column.
    void likeAsSqlHasIt()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, expected);
        const QString lPattern = KFilterQuote(pattern);
        QCOMPARE(Evaluate(QStringLiteral("A LIKE ") + lPattern, text), expected);
        if (text.isEmpty())
            QCOMPARE(Evaluate(QStringLiteral("A LIKE ") + lPattern, QString()), expected);
        QCOMPARE(Evaluate(KFilterQuote(text) + QStringLiteral(" LIKE ") + lPattern, QStringLiteral("x")), expected);
        QCOMPARE(Evaluate(KFilterQuote(text) + QStringLiteral(" LIKE A"), pattern), expected);
    }

    // What the browsers build for a search: an empty cell is no match, a
    // search for "%" finds every row, the empty one too.
    void searchOverAnEmptyCell()
    {
        const QString lAll = KFilterSearchExpression({QStringLiteral("A")}, QStringLiteral("%"));
        QVERIFY(Evaluate(lAll, QString()));
        QVERIFY(Evaluate(lAll, QStringLiteral("")));
        const QString lSome = KFilterSearchExpression({QStringLiteral("A")}, QStringLiteral("x"));
        QVERIFY(!Evaluate(lSome, QString()));
        QVERIFY(Evaluate(lSome, QStringLiteral("aXb")));
    }
};

QTEST_GUILESS_MAIN(TestTableFilter)
#include "tst_TableFilter.moc"
