// The browsers' search: the expression built from a search text and a
// category, our evaluator of it, and the table the browser shows, filled from
// a real parameter store.

#include "infrastructure/KFilteredTable.h"
#include "infrastructure/KTableFilter.h"
#include "parameters/Kovra.Launcher.ParamTable.h"
#include "parameters/Kovra.Launcher.Parameter.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// One row for the evaluator without a table behind it. Values and Upper are filled in step, so one
// column index reads both. The views handed out point into these lists and are good only while the
// row object lives.
struct TRowValues final : IKFilterRow {
    QStringList Values, Upper;
    explicit TRowValues(const QStringList &aValues) : Values(aValues)
    {
        for (const QString &v : aValues)
            Upper << KFilterUpper(v);
    }
    QStringView Value(int aColumn) const override { return Values.at(aColumn); }
    QStringView UpperValue(int aColumn) const override { return Upper.at(aColumn); }
};

// Reads column 0 from the first visible row to the last, so a comparison checks the order of the
// rows as well as which ones passed the filter.
QStringList VisibleCodes(const KFilteredTable &aTable)
{
    QStringList lCodes;
    for (int i = 0; i < aTable.VisibleCount(); ++i)
        lCodes << aTable.Value(i, 0);
    return lCodes;
}

} // namespace

// FStore is filled once and then shared: rows() and refillKeepsTheFilter() build a fresh table
// from it for each run and leave the store as it is. A connection parameter added to it changes
// the expected lists in rows_data() and the total of 9 in refillKeepsTheFilter().
class TestParamFilter : public QObject {
    Q_OBJECT

    TKParameters FStore;

    // Type 0 makes AddItem return a connection parameter, which the unchecked cast relies on; with
    // type 1 the call to SetConnection would go to the wrong class.
    void Add(const char *aName, const QString &aText, const char *aConnection, const char *aCategory)
    {
        auto *p = static_cast<TKConnectionParameter *>(FStore.AddItem(QString::fromUtf8(aName), 0));
        p->SetParameter(aText);
        p->SetConnection(QString::fromUtf8(aConnection));
        p->SetParamCategory(QString::fromUtf8(aCategory));
    }

private slots:
    // Qt Test runs this once, ahead of the tests. The values are picked for rows_data(): "a%c" and
    // "a_c" tell the two characters apart, and "Tools" and "tools" must count as one category.
    void initTestCase()
    {
        Add("alpha", QStringLiteral("-user ab -x"), "DB1", "Tools");
        Add("Beta", QStringLiteral("-name O'Brien"), "", "Reports");
        Add("gamma", QStringLiteral("-mask a%c"), "DB2", "tools");
        Add("delta", QStringLiteral("-opt a_c"), "", "");
        Add("eps", QStringLiteral("-f (x)"), "ABC", "O'Cat");
        Add("zeta", QStringLiteral("x Or y"), "", "Misc");
        Add("eta", QStringLiteral("this And that"), "", "Misc");
        Add("theta", QStringLiteral("caf\u00e9 \u00c9T\u00c9"), "", "Misc");
        Add("iota", QStringLiteral("  padded  "), "", "Misc");
        // The one switch. Its name and its text both hold "ab", so it would turn up under the
        // search for "Ab" if switches got into the table.
        FStore.AddItem(QStringLiteral("switch ab"), 1)->SetParameter(QStringLiteral("/ab"));
    }

    void expression_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("expected");
        const QString lAll = QStringLiteral("<kAll>");
        QTest::newRow("two letters")
            << "ab" << lAll
            << "UPPER(ParamCode) LIKE '%AB%' Or UPPER(ParamText) LIKE '%AB%' Or UPPER(ParamConnection) LIKE '%AB%' "
               "Or UPPER(ParamCategory) LIKE '%AB%'";
        // And binds before Or, so the four text conditions need their parentheses. Without them
        // the category would restrict the ParamCategory condition alone, and a hit in ParamCode
        // would pass in any category.
        QTest::newRow("with a category")
            << "ab" << "Tools"
            << "(UPPER(ParamCode) LIKE '%AB%' Or UPPER(ParamText) LIKE '%AB%' Or UPPER(ParamConnection) LIKE "
               "'%AB%' Or UPPER(ParamCategory) LIKE '%AB%') And (UPPER(ParamCategory) = 'TOOLS')";
        QTest::newRow("blank text, category") << "  " << "Tools" << "UPPER(ParamCategory) = 'TOOLS'";
        QTest::newRow("blank text, all") << "" << lAll << "";
        QTest::newRow("all with blanks around") << "" << "  <kAll> " << "";
        QTest::newRow("quote doubled")
            << "o'b" << lAll
            << "UPPER(ParamCode) LIKE '%O''B%' Or UPPER(ParamText) LIKE '%O''B%' Or UPPER(ParamConnection) LIKE "
               "'%O''B%' Or UPPER(ParamCategory) LIKE '%O''B%'";
        // Text that is not all blank keeps its outer blanks in the pattern. Only a-z are folded:
        // the a becomes A while é stays as typed.
        QTest::newRow("untrimmed, a-z folded only")
            << " \u00e9a " << lAll
            << "UPPER(ParamCode) LIKE '% \u00e9A %' Or UPPER(ParamText) LIKE '% \u00e9A %' Or UPPER(ParamConnection) "
               "LIKE '% \u00e9A %' Or UPPER(ParamCategory) LIKE '% \u00e9A %'";
        QTest::newRow("category with a quote") << "" << "O'Cat" << "UPPER(ParamCategory) = 'O''CAT'";
    }
    void expression()
    {
        QFETCH(QString, text);
        QFETCH(QString, category);
        QFETCH(QString, expected);
        QCOMPARE(KParamFilterExpression(text, category), expected);
    }

    void rows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("expected"); // ParamCode order
        const QString lAll = QStringLiteral("<kAll>");
        const QStringList lEvery{"Beta", "alpha", "delta", "eps", "eta", "gamma", "iota", "theta", "zeta"};
        QTest::newRow("nothing typed") << "" << lAll << lEvery;
        QTest::newRow("blanks typed") << "   " << lAll << lEvery;
        // alpha is found by its text "-user ab -x", eps by its connection "ABC".
        QTest::newRow("any column, any case") << "Ab" << lAll << QStringList{"alpha", "eps"};
        QTest::newRow("category column searched") << "report" << lAll << QStringList{"Beta"};
        QTest::newRow("category chosen") << "" << "TOOLS" << QStringList{"alpha", "gamma"};
        QTest::newRow("text and category") << "DB" << "tools" << QStringList{"alpha", "gamma"};
        QTest::newRow("text and category, one left") << "DB2" << "Tools" << QStringList{"gamma"};
        QTest::newRow("single quote") << "o'b" << lAll << QStringList{"Beta"};
        // The pattern is '%''%', one quote between wildcards: Beta has it in the text O'Brien, eps
        // in the category O'Cat.
        QTest::newRow("lone quote") << "'" << lAll << QStringList{"Beta", "eps"};
        // The typed percent goes into the pattern as it is, so %-M%C% fits "-mask a%c" with any
        // text between -m and c.
        QTest::newRow("percent is a wildcard") << "-m%c" << lAll << QStringList{"gamma"};
        QTest::newRow("percent alone") << "%" << lAll << lEvery;
        // gamma's "a%c" would be found too if the underscore stood for any one character.
        QTest::newRow("underscore is a letter") << "a_c" << lAll << QStringList{"delta"};
        QTest::newRow("parentheses are letters") << "(x)" << lAll << QStringList{"eps"};
        QTest::newRow("unbalanced parenthesis") << "(x" << lAll << QStringList{"eps"};
        QTest::newRow("Or is a word") << "x Or y" << lAll << QStringList{"zeta"};
        QTest::newRow("And is a word") << "s and t" << lAll << QStringList{"eta"};
        QTest::newRow("text untrimmed") << "  padded  " << lAll << QStringList{"iota"};
        QTest::newRow("accented letter finds itself") << "\u00e9" << lAll << QStringList{"theta"};
        QTest::newRow("accented capital") << "\u00c9T\u00c9" << lAll << QStringList{"theta"};
        QTest::newRow("category is whole") << "" << "Tool" << QStringList();
        QTest::newRow("category with quote") << "" << "o'cat" << QStringList{"eps"};
        QTest::newRow("no match") << "nothing like it" << lAll << QStringList();
        // With its quotes doubled the text stays inside one literal, so it is looked for as
        // written and cannot add a condition.
        QTest::newRow("filter syntax typed") << "') Or ('" << lAll << QStringList();
    }
    void rows()
    {
        QFETCH(QString, text);
        QFETCH(QString, category);
        QFETCH(QStringList, expected);
        auto lTable = KCreateParamTable();
        const QList<TKAdditionalParameter *> lSwitches = KFillParamTable(*lTable, FStore);
        // KFillParamTable hands back the switches instead of adding them as rows; here that is
        // "switch ab" alone.
        QCOMPARE(lSwitches.size(), 1);
        QString lError;
        QVERIFY2(lTable->SetFilter(KParamFilterExpression(text, category), &lError), qPrintable(lError));
        QCOMPARE(VisibleCodes(*lTable), expected);
        // Every row carries its parameter.
        for (int i = 0; i < lTable->VisibleCount(); ++i)
            QCOMPARE(KParamTableRowParameter(*lTable, i), FStore.Find(lTable->Value(i, 0)));
    }

    void evaluator_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("row"); // columns A, B, C
        QTest::addColumn<bool>("expected");
        // Row r is A = abc, B = x'y and C = A%C; the results below are worked out from these.
        const QStringList r{"abc", "x'y", "A%C"};
        QTest::newRow("prefix") << "A LIKE 'ab%'" << r << true;
        QTest::newRow("prefix fails") << "A LIKE 'b%'" << r << false;
        QTest::newRow("suffix") << "A LIKE '%bc'" << r << true;
        QTest::newRow("no wildcard is equality") << "A LIKE 'ab'" << r << false;
        QTest::newRow("parts in order") << "A LIKE 'a%b%c'" << r << true;
        QTest::newRow("parts out of order") << "A LIKE '%c%a%'" << r << false;
        // Prefix abc and suffix bc need five characters, and the value has three.
        QTest::newRow("prefix and suffix may not overlap") << "A LIKE 'abc%bc'" << r << false;
        QTest::newRow("case counts without UPPER") << "A LIKE 'ABC'" << r << false;
        QTest::newRow("UPPER of a column") << "UPPER(A) LIKE 'ABC'" << r << true;
        QTest::newRow("UPPER of a literal") << "UPPER(A) = UPPER('abc')" << r << true;
        QTest::newRow("literal on the left") << "'ABC' = upper(a)" << r << true;
        QTest::newRow("doubled quote") << "B = 'x''y'" << r << true;
        QTest::newRow("percent in the column is a character") << "C LIKE 'A%'" << r << true;
        QTest::newRow("underscore is no wildcard") << "A LIKE 'a_c'" << r << false;
        // (false And false) Or true is true; taking Or first would give false And (false Or true),
        // which is false.
        QTest::newRow("And before Or") << "A = 'x' And B = 'x' Or C = 'A%C'" << r << true;
        // true Or (false And false) is true; plain left to right reading would end in false.
        QTest::newRow("And before Or, other side") << "C = 'A%C' Or A = 'x' And B = 'x'" << r << true;
        QTest::newRow("parentheses group") << "(A = 'x' Or C = 'A%C') And B = 'x'" << r << false;
        QTest::newRow("nested parentheses") << "((A = 'abc') And ((B = 'x''y')))" << r << true;
        // The first comparison fails on letter case, so the result rests on the two joined by AND.
        QTest::newRow("keywords in any case") << "a like 'A%' oR b = 'x''y' AND c = 'A%C'" << r << true;
        QTest::newRow("bracketed column") << "[B] = 'x''y'" << r << true;
        QTest::newRow("column against column") << "UPPER(A) = UPPER(A)" << r << true;
        QTest::newRow("pattern from a column") << "'zA%Cz' LIKE '%' " << r << true;
    }
    // The names given to Parse are in the order of the row's values, so A, B and C become columns
    // 0, 1 and 2 of TRowValues.
    void evaluator()
    {
        QFETCH(QString, expression);
        QFETCH(QStringList, row);
        QFETCH(bool, expected);
        KFilterExpression lExpression;
        QString lError;
        QVERIFY2(KFilterExpression::Parse(expression, {"A", "B", "C"}, lExpression, &lError), qPrintable(lError));
        QCOMPARE(lExpression.Matches(TRowValues(row)), expected);
    }

    void badExpressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::newRow("open parenthesis") << "(A = 'x'";
        QTest::newRow("open UPPER") << "UPPER(A = 'x'";
        QTest::newRow("open literal") << "A = 'x";
        QTest::newRow("unknown column") << "D = 'x'";
        QTest::newRow("no comparison") << "A";
        QTest::newRow("dangling Or") << "A = 'x' Or";
        QTest::newRow("unknown operator") << "A <> 'x'";
        // The first comparison is complete by itself; the text left over must make the parse fail
        // instead of being dropped.
        QTest::newRow("two expressions") << "A = 'x' B = 'y'";
        QTest::newRow("open bracket") << "[A = 'x'";
    }
    // A failed parse has to return false, give a message and leave the result empty. The same text
    // is then put to a table that already has a filter.
    void badExpressions()
    {
        QFETCH(QString, expression);
        KFilterExpression lExpression;
        QString lError;
        QVERIFY(!KFilterExpression::Parse(expression, {"A", "B", "C"}, lExpression, &lError));
        QVERIFY(!lError.isEmpty());
        QVERIFY(lExpression.IsEmpty());
        // A table keeps the filter it had.
        KFilteredTable lTable({"A", "B", "C"}, "A");
        lTable.AppendRow({"1"});
        lTable.AppendRow({"2"});
        QVERIFY(lTable.SetFilter(QStringLiteral("A = '2'")));
        QVERIFY(!lTable.SetFilter(expression));
        QCOMPARE(lTable.Filter(), QStringLiteral("A = '2'"));
        QCOMPARE(VisibleCodes(lTable), QStringList{"2"});
    }

    // One running story: every step starts from the rows, the filter and the current row left by
    // the step before, so the steps cannot be reordered.
    void tableOrderAndCurrentRow()
    {
        KFilteredTable lTable({"Code", "Text"}, "code");
        QSignalSpy lSpy(&lTable, &KFilteredTable::CurrentRowChanged);
        lTable.AppendRow({"b", "1"}, 2);
        lTable.AppendRow({"a", "2"}, 1);
        lTable.AppendRow({"B", "3"}, 3);
        lTable.AppendRow({"b", "4"}, 4); // equal keys keep the order of adding
        QCOMPARE(VisibleCodes(lTable), QStringList({"B", "a", "b", "b"}));
        QCOMPARE(lTable.Value(3, "Text"), QStringLiteral("4"));
        QCOMPARE(lTable.CurrentRow(), -1);
        QVERIFY(lTable.First());
        QCOMPARE(lTable.CurrentValue("Code"), QStringLiteral("B"));
        QVERIFY(!lTable.Prior());
        // Starts from row 0, as the refused Prior must not have moved: two steps lead over a to
        // the first b.
        QVERIFY(lTable.Next());
        QVERIFY(lTable.Next());
        QCOMPARE(lTable.CurrentData().toInt(), 2);
        // A row added before the current one moves it down, not off its row.
        lTable.AppendRow({"A", "5"}, 5);
        // The rows are now A, B, a, b, b, so the row with data 2 went from 2 to 3.
        QCOMPARE(lTable.CurrentRow(), 3);
        QCOMPARE(lTable.CurrentData().toInt(), 2);
        // Still visible after filtering: the same row stays current.
        QVERIFY(lTable.SetFilter(QStringLiteral("UPPER(Code) = 'B'")));
        QCOMPARE(VisibleCodes(lTable), QStringList({"B", "b", "b"}));
        QCOMPARE(lTable.CurrentData().toInt(), 2);
        QCOMPARE(lTable.CurrentRow(), 1);
        // Filtered away: the first visible row becomes current.
        QVERIFY(lTable.SetFilter(QStringLiteral("Text = '4' Or Text = '3'")));
        QCOMPARE(lTable.CurrentData().toInt(), 3);
        QVERIFY(lTable.Locate("Text", "4"));
        QCOMPARE(lTable.CurrentRow(), 1);
        QVERIFY(!lTable.Locate("Text", "2")); // filtered out
        QCOMPARE(lTable.CurrentRow(), 1);
        QVERIFY(!lTable.Next());
        // Nothing visible: no current row.
        QVERIFY(lTable.SetFilter(QStringLiteral("Code = 'none'")));
        QCOMPARE(lTable.CurrentRow(), -1);
        QVERIFY(!lTable.CurrentData().isValid());
        QVERIFY(!lTable.First());
        QCOMPARE(lSpy.last().at(0).toInt(), -1);
        // The model shows the visible rows.
        QVERIFY(lTable.SetFilter(QString()));
        QCOMPARE(lTable.rowCount(), 5);
        // An empty filter shows all five rows again, with A on top, whose Text is 5.
        QCOMPARE(lTable.data(lTable.index(0, 1)).toString(), QStringLiteral("5"));
        lTable.SetColumnTitle(0, QStringLiteral("Parameter Name"));
        QCOMPARE(lTable.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Parameter Name"));
        lTable.Clear();
        QCOMPARE(lTable.rowCount(), 0);
        QCOMPARE(lTable.CurrentRow(), -1);
    }

    // The filter is set on the empty table, and KFillParamTable adds the rows under it without
    // clearing it.
    void refillKeepsTheFilter()
    {
        auto lTable = KCreateParamTable();
        QVERIFY(lTable->SetFilter(KParamFilterExpression(QStringLiteral("db"), QStringLiteral("<kAll>"))));
        KFillParamTable(*lTable, FStore);
        QCOMPARE(VisibleCodes(*lTable), QStringList({"alpha", "gamma"}));
        // Added rows alone leave the current row at -1, so filling also goes to the first visible
        // row.
        QCOMPARE(lTable->CurrentRow(), 0);
        // TotalCount includes the rows the filter hides: nine connection parameters, two of them
        // visible.
        QCOMPARE(lTable->TotalCount(), 9);
    }
};

// No application object is made; the table, its signal and the filter work without an event loop.
QTEST_APPLESS_MAIN(TestParamFilter)
#include "tst_ParamFilter.moc"
