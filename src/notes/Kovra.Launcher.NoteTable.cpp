/*
 * Keeps the note browser's table and search free of any widget: builds and refills the table,
 * phrases the filter from the search settings, and restores a note's line breaks after an edit.
 */
#include "notes/Kovra.Launcher.NoteTable.h"

#include "infrastructure/KFilteredTable.h"
#include "infrastructure/KTableFilter.h"
#include "notes/Kovra.Launcher.Clipboard.h"

QStringList KNoteSearchColumns()
{
    return {QString::fromLatin1(cClpBrdName), QString::fromLatin1(cClpBrdData)};
}

std::unique_ptr<KFilteredTable> KCreateNoteTable()
{
    return std::make_unique<KFilteredTable>(KNoteSearchColumns(), QString::fromLatin1(cClpBrdName));
}

void KFillNoteTable(KFilteredTable &aTable, const TKClipboardItems &aItems)
{
    aTable.BeginUpdate();
    aTable.Clear();
    for (int i = 0; i < aItems.Count(); ++i) {
        const TKClipboardItem *lItem = aItems.GetItem(i);
        aTable.AppendRow({lItem->Name(), lItem->Data()});
    }
    aTable.EndUpdate();
}

QString KNoteFilterExpression(const QString &aSearchText, bool aSearchInData)
{
    // The name is searched in either case; the text column only joins it.
    QStringList lColumns{QString::fromLatin1(cClpBrdName)};
    if (aSearchInData)
        lColumns << QString::fromLatin1(cClpBrdData);
    return KFilterSearchExpression(lColumns, aSearchText);
}

QString KNoteTextFromEditor(const QString &aOldText, const QString &aEditorText)
{
    // One CR LF in the old text decides for the whole new text: "a", LF, "b" becomes "a", CR LF,
    // "b". Otherwise the LF text is returned unchanged.
    if (!aOldText.contains(QLatin1String("\r\n")))
        return aEditorText;
    QString lText = aEditorText;
    lText.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return lText;
}
