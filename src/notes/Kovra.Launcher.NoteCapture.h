#pragma once
// Turning the clipboard's text into a named note: the name proposed, the
// questions asked and their order, apart from the windows that ask them.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>

class TKClipboardItem;
class TKClipboardItems;

inline const char *const cCaptureCaption = "Copy clipboard";
inline const char *const cCapturePrompt = "Name";
inline const char *const cOverwriteQuestion = "An item with same name already exist.\r\nDo you want to overwrite ?";

// The proposed name: the locale's short date, a blank, its long time
// without the time zone (a name, not a time stamp to compute with).
QString KNoteNameProposal(const QDateTime &aNow, const QLocale &aLocale);

struct TKCaptureDialogs {
    // A fresh proposal each time a name is asked for.
    std::function<QString()> Proposal;
    // Asks for the name, prefilled with aProposal; false when cancelled.
    std::function<bool(const QString &aProposal, QString &aName)> AskName;
    // The overwrite question (Yes/No, No the default); true for Yes.
    std::function<bool(const QString &aQuestion)> AskYesNo;
};

// Asks for a name until the user gives a free one, agrees to overwrite, or
// cancels; then fills the note from the clipboard and saves the store.
// Returns the note, or nullptr when the user cancelled (nothing stored).
// A failed save raises what TKClipboardItems::Save raises.
TKClipboardItem *KCaptureClipboard(TKClipboardItems &aItems, const TKCaptureDialogs &aDialogs);
