/*
 * Decides from a note's size and longest line how it is shown, and cuts a text into rows as
 * positions, without copying any of it.
 */
#include "notes/Kovra.Launcher.NoteTextRows.h"

TKNoteView KNoteViewFor(QStringView aText)
{
    if (aText.size() > cNoteLargeText)
        return TKNoteView::Large;
    qsizetype longest = 0;
    qsizetype start = 0;
    const qsizetype n = aText.size();
    // Runs to n inclusive so that a last line without a break is measured too. In CR LF the LF
    // only ends an empty line, which cannot change the maximum.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && aText[i] != u'\n' && aText[i] != u'\r')
            continue;
        longest = qMax(longest, i - start);
        start = i + 1;
    }
    if (longest > cNoteLargeLine)
        return TKNoteView::Large;
    return longest > cNoteWrapLine ? TKNoteView::Wrapped : TKNoteView::Plain;
}

QVector<TKTextRow> KWrapTextRows(QStringView aText, int aColumns)
{
    const qsizetype columns = qMax(aColumns, 2); // room for a surrogate pair
    const qsizetype n = aText.size();
    QVector<TKTextRow> rows;
    rows.reserve(int(qMin<qsizetype>(n / columns + 16, 1 << 24)));
    qsizetype start = 0;
    for (;;) {
        // The end of this line.
        qsizetype end = start;
        while (end < n && aText[end] != u'\n' && aText[end] != u'\r')
            ++end;
        // Its rows.
        qsizetype from = start;
        // Runs at least once, so an empty line still gives a row of length 0. With 4 columns, 10
        // characters give rows of 4, 4 and 2.
        do {
            qsizetype to = qMin(from + columns, end);
            if (to < end && aText[to - 1].isHighSurrogate() && aText[to].isLowSurrogate())
                --to;
            rows.append({from, to - from});
            from = to;
        } while (from < end);
        if (end >= n)
            break;
        start = end + (aText[end] == u'\r' && end + 1 < n && aText[end + 1] == u'\n' ? 2 : 1);
    }
    return rows;
}
