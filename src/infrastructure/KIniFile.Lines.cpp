// The ini file's text rules: blanks, quotes, names and values as they read
// back and as they are written, and the parsing of one line.

#include "infrastructure/KIniFile.Lines.h"

namespace kinifile {

// The blanks trimmed around names and values.
bool IsBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\v' || u == '\f' || u == 0x1A;
}

QString TrimBlanks(const QString &aText)
{
    int b = 0;
    int e = aText.size();
    while (b < e && IsBlank(aText.at(b)))
        ++b;
    while (e > b && IsBlank(aText.at(e - 1)))
        --e;
    return aText.mid(b, e - b);
}

bool IsQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

bool IsEnclosedInQuotes(const QString &aText)
{
    return aText.size() >= 2 && IsQuote(aText.front()) && aText.front() == aText.back();
}

// A line break inside a name or value would split it into lines of their
// own (and could forge a key or section), so it is written as a blank.
QString OneLine(const QString &aText)
{
    if (!aText.contains(QLatin1Char('\r')) && !aText.contains(QLatin1Char('\n')))
        return aText;
    QString lText = aText;
    lText.replace(QLatin1String("\r\n"), QLatin1String(" "));
    lText.replace(QLatin1Char('\r'), QLatin1Char(' '));
    lText.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return lText;
}

// A section or key name as it reads back from its line.
QString NameOf(const QString &aName)
{
    // Names as the program writes them need no change: one pass to see that.
    bool lPlain = aName.isEmpty() || (!IsBlank(aName.front()) && !IsBlank(aName.back()));
    for (qsizetype i = 0; lPlain && i < aName.size(); ++i)
        lPlain = aName.at(i) != QLatin1Char('\r') && aName.at(i) != QLatin1Char('\n');
    return lPlain ? aName : TrimBlanks(OneLine(aName));
}

// A key that would not read back as that key from "key=value".
bool IsWritableKey(const QString &aKey)
{
    return !aKey.isEmpty() && aKey.front() != QLatin1Char('[') && aKey.front() != QLatin1Char(';') &&
           !aKey.contains(QLatin1Char('='));
}

// The text to put after "=" so that reading it back gives aValue exactly:
// a value that reading would trim or unquote is wrapped in one more pair of
// double quotes.
QString StoredValue(const QString &aValue)
{
    const QString lValue = OneLine(aValue);
    if (lValue.isEmpty())
        return lValue;
    if (IsBlank(lValue.front()) || IsBlank(lValue.back()) || IsEnclosedInQuotes(lValue))
        return QLatin1Char('"') + lValue + QLatin1Char('"');
    return lValue;
}

void ParseLine(QStringView aText, TLine &aLine)
{
    aLine.Kind = lkOther;
    aLine.NameFrom = aLine.NameSize = aLine.ValueFrom = aLine.ValueSize = 0;
    const int n = int(aText.size());
    int lStart = 0;
    while (lStart < n && IsBlank(aText.at(lStart)))
        ++lStart;
    if (lStart == n) {
        aLine.Kind = lkBlank;
        return;
    }
    const QChar lFirst = aText.at(lStart);
    if (lFirst == QLatin1Char(';')) {
        aLine.Kind = lkComment;
        return;
    }
    // [from, to) trimmed of blanks
    const auto lTrim = [&](int &aFrom, int &aTo) {
        while (aFrom < aTo && IsBlank(aText.at(aFrom)))
            ++aFrom;
        while (aTo > aFrom && IsBlank(aText.at(aTo - 1)))
            --aTo;
    };
    if (lFirst == QLatin1Char('[')) {
        const int lClose = int(aText.lastIndexOf(QLatin1Char(']')));
        if (lClose > lStart) {
            aLine.Kind = lkSection;
            int lFrom = lStart + 1, lTo = lClose;
            lTrim(lFrom, lTo);
            aLine.NameFrom = lFrom;
            aLine.NameSize = lTo - lFrom;
        }
        return;
    }
    const int lEq = int(aText.indexOf(QLatin1Char('='), lStart));
    if (lEq < 0)
        return;
    int lFrom = lStart, lTo = lEq;
    lTrim(lFrom, lTo);
    if (lTo == lFrom)
        return;
    aLine.Kind = lkKey;
    aLine.NameFrom = lFrom;
    aLine.NameSize = lTo - lFrom;
    lFrom = lEq + 1;
    lTo = n;
    lTrim(lFrom, lTo);
    if (lTo - lFrom >= 2 && IsQuote(aText.at(lFrom)) && aText.at(lFrom) == aText.at(lTo - 1)) {
        ++lFrom;
        --lTo;
    }
    aLine.ValueFrom = lFrom;
    aLine.ValueSize = lTo - lFrom;
}

// A line made here from its text.
TLine OwnedLine(const QString &aText)
{
    TLine lLine;
    lLine.Owned = true;
    lLine.Own = aText;
    ParseLine(lLine.Own, lLine);
    return lLine;
}

} // namespace kinifile
