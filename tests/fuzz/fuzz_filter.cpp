// The browsers' filter expressions. Input lines: an expression, a search
// text, a category, then the row's values. Any expression parses or is
// refused, never a crash, and evaluates on a row; the expressions the
// browsers build always parse and find exactly the rows holding the text.

#include "fuzz_common.h"

#include "infrastructure/KTableFilter.h"

namespace {

class TRow : public IKFilterRow {
public:
    explicit TRow(const QStringList &aValues) : FValues(aValues)
    {
        for (const QString &v : FValues)
            FUpper << KFilterUpper(v);
    }
    QStringView Value(int aColumn) const override { return FValues.at(aColumn); }
    QStringView UpperValue(int aColumn) const override { return FUpper.at(aColumn); }

private:
    QStringList FValues;
    QStringList FUpper;
};

bool Parse(const QString &aText, const QStringList &aColumns, KFilterExpression &aOut)
{
    QString error;
    const bool ok = KFilterExpression::Parse(aText, aColumns, aOut, &error);
    if (!ok)
        FUZZ_CHECK(!error.isEmpty() && aOut.IsEmpty());
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    static const QStringList columns = {QStringLiteral("Name"), QStringLiteral("Param_Text"),
                                        QStringLiteral("Category")};
    FuzzInput in(aData, aSize);
    const QString expression = QString::fromUtf8(in.Until('\n'));
    const QString search = QString::fromUtf8(in.Until('\n'));
    const QString category = QString::fromUtf8(in.Until('\n'));
    QStringList values;
    for (int i = 0; i < columns.size(); ++i)
        values << QString::fromUtf8(in.Until('\n'));
    const TRow row(values);

    KFilterExpression parsed;
    if (Parse(expression, columns, parsed))
        parsed.Matches(row);

    // The search box: every column, the text anywhere in it.
    const QString searchText = KFilterSearchExpression(columns, search);
    KFilterExpression bySearch;
    FUZZ_CHECK(Parse(searchText, columns, bySearch));
    bool holds = search.trimmed().isEmpty();
    for (int i = 0; i < columns.size(); ++i)
        holds = holds || row.UpperValue(i).contains(KFilterUpper(search));
    if (holds)
        FUZZ_CHECK(bySearch.Matches(row));
    else if (!search.contains(QLatin1Char('%')))
        FUZZ_CHECK(!bySearch.Matches(row));

    // With the category chosen.
    const QString both = KFilterAnd(searchText, KFilterEqualsCondition(columns.at(2), category));
    KFilterExpression byBoth;
    FUZZ_CHECK(Parse(both, columns, byBoth));
    FUZZ_CHECK(byBoth.Matches(row) == (bySearch.Matches(row) && row.UpperValue(2) == KFilterUpper(category)));
    return 0;
}
