#pragma once
// Filter expressions over the rows of a KFilteredTable: the builder of the
// browsers' search expression and a small evaluator of our own.
//
// The language: UPPER(x), x LIKE y ("%" matches any run of characters and is
// the only wildcard; "_" is an ordinary character), x = y, Or, And,
// parentheses, column names and single-quoted literals ('' inside a literal
// is one quote). Keywords and column names ignore letter case; a column name
// may also be written in square brackets. Comparisons are exact on the
// characters; UPPER() folds a-z only, as the search text is folded, so a
// search for an accented letter finds it.
//
// Parsing happens once per expression; Matches() then runs per row without
// allocating.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

// ---- Building the search expression ----

// aText with a-z turned into A-Z, nothing else changed.
QString KFilterUpper(const QString &aText);
// aText as a literal of the language: in single quotes, inner quotes doubled.
QString KFilterQuote(const QString &aText);
// One "UPPER(<column>) LIKE '%<TEXT>%'" per column, joined by " Or ". The
// text is folded a-z only, used untrimmed and not split into words; "%" in
// it stays a wildcard. Empty when aText is blank after trimming.
QString KFilterSearchExpression(const QStringList &aColumns, const QString &aText);
// "UPPER(<column>) = '<CATEGORY>'", the category folded a-z only.
QString KFilterEqualsCondition(const QString &aColumn, const QString &aValue);
// "(<expr>) And (<cond>)", or aCondition alone when aExpression is blank.
QString KFilterAnd(const QString &aExpression, const QString &aCondition);

// ---- Evaluating ----

// The row values the evaluator reads: column aIndex as stored and folded by
// KFilterUpper (the table keeps both, so no row is folded per keystroke).
class IKFilterRow {
public:
    virtual ~IKFilterRow() = default;
    virtual QStringView Value(int aColumn) const = 0;
    virtual QStringView UpperValue(int aColumn) const = 0;
};

class KFilterExpression {
public:
    KFilterExpression();                 // empty: every row matches
    ~KFilterExpression();
    KFilterExpression(KFilterExpression &&) noexcept;
    KFilterExpression &operator=(KFilterExpression &&) noexcept;

    // Parses aText against the column names (their index is the column
    // number handed to IKFilterRow). A blank text gives the empty
    // expression. Returns false with aError set on a syntax error or an
    // unknown column; aResult is then the empty expression.
    static bool Parse(const QString &aText, const QStringList &aColumns, KFilterExpression &aResult,
                      QString *aError = nullptr);

    bool IsEmpty() const;
    bool Matches(const IKFilterRow &aRow) const;

    struct TNode; // parse tree, private to the evaluator

private:
    std::unique_ptr<TNode> FRoot;
};
