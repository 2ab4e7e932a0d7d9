#pragma once
// The notes of a store as (name, text) pairs, so a whole list compares in
// one go.

#include "notes/Kovra.Launcher.Clipboard.h"

#include <QList>
#include <QPair>
#include <QString>

using TNotes = QList<QPair<QString, QString>>;

inline TNotes NotesOf(const TKClipboardItems &aItems)
{
    TNotes lNotes;
    for (int i = 0; i < aItems.Count(); ++i)
        lNotes.append({aItems.GetItem(i)->Name(), aItems.GetItem(i)->Data()});
    return lNotes;
}
