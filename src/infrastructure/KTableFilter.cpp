/*
 * Builds filter texts and evaluates them against table rows. The builders fold and quote the
 * user's text into the language that the parser below reads. A tokenizer feeds a recursive-descent
 * parser, which yields a tree of Or, And and comparison nodes with column names already turned
 * into indexes. Matching walks that tree for a row and reads its cells through IKFilterRow,
 * without the text or the column list. The indexes follow the list given at parsing, so the rows
 * must number their columns in the same order.
 */
#include "infrastructure/KTableFilter.h"

#include "infrastructure/Kovra.Utils.h"

#include <utility>

// ---------------------------------------------------------------------------
// Building

QString KFilterUpper(const QString &aText) { return KAsciiUpperCase(aText); }

// Doubling the inner quotes lets the tokenizer read the text back unchanged: O'Neil becomes
// 'O''Neil'.
QString KFilterQuote(const QString &aText)
{
    QString lResult;
    lResult.reserve(aText.size() + 2);
    lResult += QLatin1Char('\'');
    for (QChar c : aText) {
        lResult += c;
        if (c == QLatin1Char('\''))
            lResult += c;
    }
    lResult += QLatin1Char('\'');
    return lResult;
}

QString KFilterSearchExpression(const QStringList &aColumns, const QString &aText)
{
    if (aText.trimmed().isEmpty())
        return QString();
    // The text is folded because the column side is folded by UPPER(): "ab" gives '%AB%', which
    // the columns share.
    const QString lLiteral = KFilterQuote(QLatin1Char('%') + KFilterUpper(aText) + QLatin1Char('%'));
    QString lResult;
    for (const QString &lColumn : aColumns) {
        if (!lResult.trimmed().isEmpty())
            lResult += QLatin1String(" Or ");
        lResult += QLatin1String("UPPER(") + lColumn + QLatin1String(") LIKE ") + lLiteral;
    }
    return lResult;
}

QString KFilterEqualsCondition(const QString &aColumn, const QString &aValue)
{
    return QLatin1String("UPPER(") + aColumn + QLatin1String(") = ") + KFilterQuote(KFilterUpper(aValue));
}

QString KFilterAnd(const QString &aExpression, const QString &aCondition)
{
    if (aExpression.trimmed().isEmpty())
        return aCondition;
    // And binds tighter than Or, so without the parentheses "a Or b" joined with c would be read
    // as a Or (b And c). The two-argument arg() fills both places at once, so a "%2" within the
    // search text is not taken for a place marker.
    return QStringLiteral("(%1) And (%2)").arg(aExpression, aCondition);
}

// ---------------------------------------------------------------------------
// Parse tree

namespace {

// One side of a comparison: a cell as stored, a cell folded, or fixed text. Column counts for the
// two column kinds only, Literal for the third.
struct TOperand {
    enum TKind { oColumn, oUpperColumn, oLiteral } Kind = oLiteral;
    int Column = -1;
    QString Literal;

    // For a literal the view points into this operand, so it must not outlive the tree.
    QStringView Value(const IKFilterRow &aRow) const
    {
        switch (Kind) {
        case oColumn:
            return aRow.Value(Column);
        case oUpperColumn:
            return aRow.UpperValue(Column);
        case oLiteral:
            break;
        }
        return Literal;
    }
};

// Position of aNeedle in aText from aFrom, or -1. The texts are short and the
// needles shorter, so a scan for the first character beats the general
// search's set-up cost.
qsizetype Find(QStringView aText, const QString &aNeedle, qsizetype aFrom)
{
    const qsizetype n = aNeedle.size();
    // Last start at which the whole needle still fits, which keeps t[i + k] inside the text. It is
    // negative for a needle longer than the text, and the loop then never runs.
    const qsizetype lLast = aText.size() - n;
    const char16_t *t = reinterpret_cast<const char16_t *>(aText.data());
    const char16_t *p = reinterpret_cast<const char16_t *>(aNeedle.constData());
    // The needle must not be empty; Matches() skips empty parts before it calls here.
    const char16_t lFirst = p[0];
    for (qsizetype i = aFrom; i <= lLast; ++i) {
        if (t[i] != lFirst)
            continue;
        qsizetype k = 1;
        while (k < n && t[i + k] == p[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// A LIKE pattern cut at its "%" signs: the text must start with the first
// part, end with the last, and hold the middle ones in order between them.
struct TLikePattern {
    bool HasWildcard = false;
    QStringList Parts; // size = number of "%" + 1

    // Must run before Matches(). "A%B%C" gives the parts A, B and C; "%AB%" gives AB between two
    // empty parts, so neither end of the text is bound.
    void Compile(QStringView aPattern)
    {
        Parts.clear();
        HasWildcard = aPattern.contains(QLatin1Char('%'));
        for (QStringView lPart : aPattern.split(QLatin1Char('%')))
            Parts << lPart.toString();
    }

    bool Matches(QStringView aText) const
    {
        if (!HasWildcard)
            return aText == Parts.front();
        const QString &lFirst = Parts.front();
        const QString &lLast = Parts.back();
        // The two ends may not share characters: "AB%BC" needs at least four, so "ABC" fails. The
        // check also keeps the slices below within the text.
        if (aText.size() < lFirst.size() + lLast.size())
            return false;
        // Compared as slices: startsWith() on a null view (an empty cell)
        // fails even for an empty prefix, and '' LIKE '%' holds.
        if (aText.first(lFirst.size()) != lFirst || aText.last(lLast.size()) != lLast)
            return false;
        // The middle parts are searched between the two ends, each from where the one before it
        // stopped. Taking the first hit is enough, as it leaves the most text for the rest. With
        // "%AB%CD%" on "xABCD", AB is found at 1, the search goes on from 3 and finds CD there.
        qsizetype lPos = lFirst.size();
        const qsizetype lEnd = aText.size() - lLast.size();
        for (qsizetype i = 1; i + 1 < Parts.size(); ++i) {
            const QString &lPart = Parts.at(i);
            if (lPart.isEmpty())
                continue;
            const qsizetype lFound = Find(aText.first(lEnd), lPart, lPos);
            if (lFound < 0)
                return false;
            lPos = lFound + lPart.size();
        }
        return true;
    }
};

} // namespace

// Kind tells which fields count: nOr and nAnd own their Children, while nLike and nEqual are
// leaves that compare Left with Right.
struct KFilterExpression::TNode {
    enum TKind { nOr, nAnd, nLike, nEqual } Kind = nOr;
    std::vector<std::unique_ptr<TNode>> Children; // nOr, nAnd
    TOperand Left, Right;                         // nLike, nEqual
    TLikePattern Pattern;                         // nLike with a literal pattern
    bool PatternCompiled = false;

    bool Matches(const IKFilterRow &aRow) const
    {
        switch (Kind) {
        // Children are asked in the order written, and the first that settles the result ends the
        // walk.
        case nOr:
            for (const auto &c : Children)
                if (c->Matches(aRow))
                    return true;
            return false;
        case nAnd:
            for (const auto &c : Children)
                if (!c->Matches(aRow))
                    return false;
            return true;
        case nEqual:
            return Left.Value(aRow) == Right.Value(aRow);
        case nLike: {
            // A literal pattern was cut once by the parser. One read from a column can differ from
            // row to row, so it is cut anew for the row at hand.
            if (PatternCompiled)
                return Pattern.Matches(Left.Value(aRow));
            TLikePattern lPattern;
            lPattern.Compile(Right.Value(aRow));
            return lPattern.Matches(Left.Value(aRow));
        }
        }
        return false;
    }
};

// ---------------------------------------------------------------------------
// Parser

namespace {

// Text holds the bare content, without the outer quotes or brackets and with doubled quotes
// already single. Pos counts from 0; the error message adds one.
struct TToken {
    enum TKind { tEnd, tLParen, tRParen, tEqual, tLiteral, tName } Kind = tEnd;
    QString Text;
    qsizetype Pos = 0;
    bool Bracketed = false; // [name]: never a keyword
};

// Works with one token of look-ahead: a parse method finds its first token in FToken and leaves
// there the first one it did not use. Text and column list are held by reference and must outlive
// the parser.
class TParser {
public:
    TParser(const QString &aText, const QStringList &aColumns) : FText(aText), FColumns(aColumns) {}

    std::unique_ptr<KFilterExpression::TNode> Parse()
    {
        Next();
        auto lRoot = ParseOr();
        // The expression ends at the first token it cannot use. If that is not the end of the
        // text, as with the second ")" in "(a = 'x'))", the whole text is refused.
        if (FToken.Kind != TToken::tEnd)
            Fail(QStringLiteral("unexpected \"%1\"").arg(FToken.Text));
        return lRoot;
    }

    bool Failed() const { return !FError.isEmpty(); }
    QString Error() const { return FError; }

private:
    using TNode = KFilterExpression::TNode;

    // The first error wins; parsing then runs to the end on empty tokens.
    void Fail(const QString &aWhat)
    {
        if (FError.isEmpty())
            FError = QStringLiteral("Filter expression, position %1: %2").arg(FToken.Pos + 1).arg(aWhat);
        // Reset only after the message has taken its position from the token. The end token
        // matches no keyword, so the loops in ParseOr() and ParseAnd() stop without an error check
        // of their own.
        FToken = TToken();
        FPos = FText.size();
    }

    bool IsKeyword(const char *aWord) const
    {
        return FToken.Kind == TToken::tName && !FToken.Bracketed &&
               FToken.Text.compare(QLatin1String(aWord), Qt::CaseInsensitive) == 0;
    }

    // Reads the token at FPos into FToken and moves FPos behind it; at the end of the text the
    // token stays tEnd. Pos is set before anything can fail, so an unclosed quote is reported
    // where it opens.
    void Next()
    {
        while (FPos < FText.size() && FText.at(FPos).isSpace())
            ++FPos;
        FToken = TToken();
        FToken.Pos = FPos;
        if (FPos >= FText.size())
            return;
        const QChar c = FText.at(FPos);
        if (c == QLatin1Char('(')) {
            FToken.Kind = TToken::tLParen;
            FToken.Text = c;
            ++FPos;
        } else if (c == QLatin1Char(')')) {
            FToken.Kind = TToken::tRParen;
            FToken.Text = c;
            ++FPos;
        } else if (c == QLatin1Char('=')) {
            FToken.Kind = TToken::tEqual;
            FToken.Text = c;
            ++FPos;
        } else if (c == QLatin1Char('\'')) {
            ++FPos;
            QString lValue;
            for (;;) {
                if (FPos >= FText.size()) {
                    Fail(QStringLiteral("text not closed by a quote"));
                    return;
                }
                const QChar d = FText.at(FPos++);
                if (d == QLatin1Char('\'')) {
                    // A quote followed by another is one character of the text, a single one
                    // closes it: 'O''Neil' is read as O'Neil, and '' alone as empty text.
                    if (FPos < FText.size() && FText.at(FPos) == QLatin1Char('\'')) {
                        lValue += d;
                        ++FPos;
                        continue;
                    }
                    break;
                }
                lValue += d;
            }
            FToken.Kind = TToken::tLiteral;
            FToken.Text = lValue;
        } else if (c == QLatin1Char('[')) {
            // The name runs to the first "]" with its blanks kept, so a column whose name holds
            // "]" cannot be written.
            const qsizetype lClose = FText.indexOf(QLatin1Char(']'), FPos + 1);
            if (lClose < 0) {
                Fail(QStringLiteral("column name not closed by \"]\""));
                return;
            }
            FToken.Kind = TToken::tName;
            FToken.Bracketed = true;
            FToken.Text = FText.mid(FPos + 1, lClose - FPos - 1);
            FPos = lClose + 1;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            // A bare name may begin with a digit, since the language has no numbers: 12 is looked
            // up as a column.
            const qsizetype lStart = FPos;
            while (FPos < FText.size() && (FText.at(FPos).isLetterOrNumber() || FText.at(FPos) == QLatin1Char('_')))
                ++FPos;
            FToken.Kind = TToken::tName;
            FToken.Text = FText.mid(lStart, FPos - lStart);
        } else {
            FToken.Text = c;
            Fail(QStringLiteral("unexpected \"%1\"").arg(c));
        }
    }

    // The operands are whole And chains, which is what makes And bind tighter: "a Or b And c"
    // becomes a Or (b And c). A single operand is passed up without a wrapper, and a chain of any
    // length becomes one flat node.
    std::unique_ptr<TNode> ParseOr()
    {
        auto lFirst = ParseAnd();
        if (!IsKeyword("OR"))
            return lFirst;
        auto lNode = std::make_unique<TNode>();
        lNode->Kind = TNode::nOr;
        lNode->Children.push_back(std::move(lFirst));
        while (IsKeyword("OR")) {
            Next();
            lNode->Children.push_back(ParseAnd());
        }
        return lNode;
    }

    // Built like ParseOr() one level down; here the operands are comparisons or parenthesized
    // expressions.
    std::unique_ptr<TNode> ParseAnd()
    {
        auto lFirst = ParsePrimary();
        if (!IsKeyword("AND"))
            return lFirst;
        auto lNode = std::make_unique<TNode>();
        lNode->Kind = TNode::nAnd;
        lNode->Children.push_back(std::move(lFirst));
        while (IsKeyword("AND")) {
            Next();
            lNode->Children.push_back(ParsePrimary());
        }
        return lNode;
    }

    std::unique_ptr<TNode> ParsePrimary()
    {
        // A "(" at this place opens a nested expression and never an operand, so "(a) = 'x'" is an
        // error. The parenthesis after UPPER is consumed by ParseOperand().
        if (FToken.Kind == TToken::tLParen) {
            Next();
            auto lInner = ParseOr();
            if (FToken.Kind != TToken::tRParen)
                Fail(QStringLiteral("\")\" expected"));
            else
                Next();
            return lInner;
        }
        auto lNode = std::make_unique<TNode>();
        lNode->Left = ParseOperand();
        if (IsKeyword("LIKE")) {
            lNode->Kind = TNode::nLike;
        } else if (FToken.Kind == TToken::tEqual) {
            lNode->Kind = TNode::nEqual;
        } else {
            Fail(QStringLiteral("LIKE or \"=\" expected"));
            // The half-built node is never evaluated, because KFilterExpression::Parse() drops the
            // tree once an error is set.
            return lNode;
        }
        Next();
        lNode->Right = ParseOperand();
        if (lNode->Kind == TNode::nLike && lNode->Right.Kind == TOperand::oLiteral) {
            lNode->Pattern.Compile(lNode->Right.Literal);
            lNode->PatternCompiled = true;
        }
        return lNode;
    }

    TOperand ParseOperand()
    {
        TOperand lOperand;
        if (FToken.Kind == TToken::tLiteral) {
            lOperand.Literal = FToken.Text;
            Next();
            return lOperand;
        }
        if (FToken.Kind != TToken::tName) {
            Fail(QStringLiteral("column or text expected"));
            return lOperand;
        }
        // Tested before the column list, so a column itself called Upper can only be reached as
        // [Upper].
        if (IsKeyword("UPPER")) {
            Next();
            if (FToken.Kind != TToken::tLParen) {
                Fail(QStringLiteral("\"(\" expected after UPPER"));
                return lOperand;
            }
            Next();
            lOperand = ParseOperand();
            if (FToken.Kind != TToken::tRParen) {
                Fail(QStringLiteral("\")\" expected"));
                return lOperand;
            }
            Next();
            // A literal is folded right here and stays a literal, so LIKE can still compile its
            // pattern once. For a column only the kind changes, and the row supplies the folded
            // cell.
            if (lOperand.Kind == TOperand::oLiteral)
                lOperand.Literal = KFilterUpper(lOperand.Literal);
            else
                lOperand.Kind = TOperand::oUpperColumn;
            return lOperand;
        }
        int lColumn = -1;
        for (int i = 0; i < FColumns.size(); ++i)
            if (FColumns.at(i).compare(FToken.Text, Qt::CaseInsensitive) == 0) {
                // If two columns differ only in letter case, the first one is taken.
                lColumn = i;
                break;
            }
        if (lColumn < 0) {
            Fail(QStringLiteral("unknown column \"%1\"").arg(FToken.Text));
            return lOperand;
        }
        lOperand.Kind = TOperand::oColumn;
        lOperand.Column = lColumn;
        Next();
        return lOperand;
    }

    const QString &FText;
    const QStringList &FColumns;
    qsizetype FPos = 0;
    TToken FToken;
    QString FError;
};

} // namespace

// ---------------------------------------------------------------------------
// KFilterExpression

KFilterExpression::KFilterExpression() = default;
// Defaulted here, where TNode is complete: the unique_ptr needs the full type to delete the tree,
// and the header only declares it.
KFilterExpression::~KFilterExpression() = default;
KFilterExpression::KFilterExpression(KFilterExpression &&) noexcept = default;
KFilterExpression &KFilterExpression::operator=(KFilterExpression &&) noexcept = default;

bool KFilterExpression::Parse(const QString &aText, const QStringList &aColumns, KFilterExpression &aResult,
                              QString *aError)
{
    aResult.FRoot.reset();
    if (aError)
        aError->clear();
    if (aText.trimmed().isEmpty())
        return true;
    TParser lParser(aText, aColumns);
    auto lRoot = lParser.Parse();
    // The parser hands back a tree even after an error, so this must be asked before the tree is
    // kept.
    if (lParser.Failed()) {
        if (aError)
            *aError = lParser.Error();
        return false;
    }
    aResult.FRoot = std::move(lRoot);
    return true;
}

bool KFilterExpression::IsEmpty() const { return !FRoot; }

bool KFilterExpression::Matches(const IKFilterRow &aRow) const { return !FRoot || FRoot->Matches(aRow); }
