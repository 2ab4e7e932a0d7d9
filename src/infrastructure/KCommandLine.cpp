/*
 * Both directions work character by character. The splitter makes one pass, collecting a pending
 * word that a blank or the end of the text moves to the list, while quotes and backslashes are
 * handled by moving the same index forward. An open quote drops the words found so far. The joiner
 * quotes in a form that the splitter turns back into the same list.
 */
#include "KCommandLine.h"

namespace kcommandline {

namespace {

// Just these four characters separate words; a no-break space, for instance, stays in its word.
bool IsBlank(QChar aChar)
{
    return aChar == u' ' || aChar == u'\t' || aChar == u'\n' || aChar == u'\r';
}

bool EscapableInDoubleQuotes(QChar aChar)
{
    return aChar == u'$' || aChar == u'`' || aChar == u'"' || aChar == u'\\' || aChar == u'\n';
}

// The length of the line end (LF or CR LF) at aText[aAt], or 0.
qsizetype LineEndAt(const QString &aText, qsizetype aAt)
{
    if (aAt < aText.size() && aText.at(aAt) == u'\n')
        return 1;
    // A carriage return without a line feed after it is no line end and gives 0.
    if (aAt + 1 < aText.size() && aText.at(aAt) == u'\r' && aText.at(aAt + 1) == u'\n')
        return 2;
    return 0;
}

} // namespace

SplitResult SplitCommandLine(const QString &aText)
{
    SplitResult result;
    QString word;
    bool inWord = false; // distinguishes "" (an empty word) from no word
    const qsizetype n = aText.size();

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aText.at(i);
        if (IsBlank(c)) {
            if (inWord) {
                result.arguments << word;
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Tested before inWord is set, so a continuation standing alone between blanks adds no
        // empty word.
        if (c == u'\\' && LineEndAt(aText, i + 1) > 0) {
            i += LineEndAt(aText, i + 1); // a continued line: neither a character nor a word break
            continue;
        }
        inWord = true;
        if (c == u'\\') {
            if (i + 1 >= n) {
                word += c;
            } else {
                word += aText.at(++i);
            }
        } else if (c == u'\'') {
            const qsizetype close = aText.indexOf(u'\'', i + 1);
            if (close < 0) {
                result.ok = false;
                result.errorText = QStringLiteral("The parameter has a single quote (') that is not closed.");
                result.arguments.clear();
                return result;
            }
            word += aText.mid(i + 1, close - i - 1);
            // Stops on the closing quote; the loop's ++i steps past it.
            i = close;
        } else if (c == u'"') {
            bool closed = false;
            for (++i; i < n; ++i) {
                const QChar d = aText.at(i);
                if (d == u'"') {
                    closed = true;
                    break;
                }
                // CR is not in the escapable set, so CR LF needs its own test; backslash and LF go
                // through the next branch, which drops both.
                if (d == u'\\' && LineEndAt(aText, i + 1) == 2) {
                    i += 2; // a continued line, as with a plain new line
                    continue;
                }
                if (d == u'\\' && i + 1 < n && EscapableInDoubleQuotes(aText.at(i + 1))) {
                    ++i;
                    if (aText.at(i) != u'\n')
                        word += aText.at(i);
                    continue;
                }
                word += d;
            }
            if (!closed) {
                result.ok = false;
                result.errorText = QStringLiteral("The parameter has a double quote (\") that is not closed.");
                result.arguments.clear();
                return result;
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        result.arguments << word;
    return result;
}

QString JoinCommandLine(const QStringList &aArguments)
{
    QStringList quoted;
    for (const QString &arg : aArguments) {
        // An empty argument must be quoted, or it would vanish between the spaces.
        bool plain = !arg.isEmpty();
        for (const QChar c : arg) {
            if (!(c.isLetterOrNumber() || QStringLiteral("-_./=:,+@%").contains(c))) {
                plain = false;
                break;
            }
        }
        if (plain) {
            quoted << arg;
        } else {
            QString q = arg;
            // Closes the quotes, adds an escaped quote and opens them again: it's becomes
            // 'it'\''s'.
            q.replace(u'\'', QStringLiteral("'\\''"));
            quoted << u'\'' + q + u'\'';
        }
    }
    return quoted.join(u' ');
}

} // namespace kcommandline
