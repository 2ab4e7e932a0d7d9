#pragma once
// How the note browser shows a note's text. The text box lays a paragraph
// out whole, and a line far wider than any screen takes it seconds per
// megabyte (and is drawn as a bar); so long lines are wrapped, and a note
// too big for the box at all is shown in a read-only view that lays out
// only the rows on screen. Qt Core only.

#include <QString>
#include <QStringView>
#include <QVector>

enum class TKNoteView {
    Plain,   // the editable text box, lines as they are
    Wrapped, // the editable text box, long lines wrapped at its width
    Large    // the read-only large-text view
};

// A line longer than this (in UTF-16 units) is wrapped in the text box.
constexpr qsizetype cNoteWrapLine = 1000;
// A text longer than this, or holding a line longer than cNoteLargeLine,
// goes to the large-text view.
constexpr qsizetype cNoteLargeText = 2 * 1000 * 1000;
constexpr qsizetype cNoteLargeLine = 100 * 1000;

TKNoteView KNoteViewFor(QStringView aText);

// One row of a wrapped text: [Start, Start + Length) of the text, without
// the line break that ends it.
struct TKTextRow {
    qsizetype Start = 0;
    qsizetype Length = 0;
};

// aText cut into rows of at most aColumns characters (at least 1): a line
// break (LF, CR LF or a lone CR) ends a row, and a longer line goes on in
// the next rows. A surrogate pair is never split. An empty text is one
// empty row, as a text ending in a line break ends in one.
QVector<TKTextRow> KWrapTextRows(QStringView aText, int aColumns);
