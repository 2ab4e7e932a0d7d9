#include "notes/Kovra.Launcher.NoteCapture.h"

#include "notes/Kovra.Launcher.Clipboard.h"

QString KNoteNameProposal(const QDateTime &aNow, const QLocale &aLocale)
{
    // The long time format ends in the zone ("t" .. "tttt") in most locales;
    // quoted literal text is left alone.
    const QString lFormat = aLocale.timeFormat(QLocale::LongFormat);
    QString lTime;
    bool lQuoted = false;
    for (int i = 0; i < lFormat.size(); ++i) {
        const QChar c = lFormat.at(i);
        if (c == QLatin1Char('\''))
            lQuoted = !lQuoted;
        if (!lQuoted && c == QLatin1Char('t'))
            continue;
        lTime += c;
    }
    lTime = lTime.trimmed();
    return aLocale.toString(aNow.date(), QLocale::ShortFormat) + QLatin1Char(' ') + aLocale.toString(aNow.time(), lTime);
}

TKClipboardItem *KCaptureClipboard(TKClipboardItems &aItems, const TKCaptureDialogs &aDialogs)
{
    QString lName;
    for (;;) {
        if (!aDialogs.AskName(aDialogs.Proposal(), lName))
            return nullptr;
        if (lName.isEmpty())
            continue; // a fresh proposal; a name of blanks is a name
        if (aItems.Contains(lName) && !aDialogs.AskYesNo(QString::fromLatin1(cOverwriteQuestion)))
            continue;
        break;
    }
    TKClipboardItem *lItem = aItems.AddItem(lName);
    lItem->LoadFromClipboard();
    aItems.Save();
    return lItem;
}
