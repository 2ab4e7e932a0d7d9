#pragma once
// The note browser's table and search, apart from the window: the table is
// a copy of the store for listing and searching (KFilteredTable), filled
// whole, however long a name or text is.

#include <QString>
#include <QStringList>
#include <memory>

class KFilteredTable;
class TKClipboardItem;
class TKClipboardItems;

inline const char *const cClpBrdName = "ClpBrdName";
inline const char *const cClpBrdData = "ClpBrdData";

// "ClpBrdName", "ClpBrdData": the columns the search looks at (TempFieldArray).
QStringList KNoteSearchColumns();

// A new empty table with the two columns, ordered by ClpBrdName.
std::unique_ptr<KFilteredTable> KCreateNoteTable();

// Refills aTable with one row per note, in store order (the table keeps
// them by name). The filter of the table stays.
void KFillNoteTable(KFilteredTable &aTable, const TKClipboardItems &aItems);

// The search: UPPER(ClpBrdName) LIKE '%TEXT%', with " Or UPPER(ClpBrdData)
// LIKE '%TEXT%'" when aSearchInData; empty (every note) for a blank text.
QString KNoteFilterExpression(const QString &aSearchText, bool aSearchInData);

// The note text for what the text box holds after an edit. The box keeps
// lines apart with LF only and turns a lone CR into a line break; a note
// whose lines were kept apart with CR LF keeps that.
QString KNoteTextFromEditor(const QString &aOldText, const QString &aEditorText);
