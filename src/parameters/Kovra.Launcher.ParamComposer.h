#pragma once
// The command line the parameter browser composes for one launch, and the
// other small decisions of that window that need no widget: which category
// it opens with, its caption, and which row it starts on.

#include "catalogue/Kovra.Launcher.LaunchableItem.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TKSortedStringList;

inline const char *const cParamBrowserCaption = "Parameter Browser";
inline const char *const cParamBrowserCaptionFmt = "Parameter Browser [%1]";
inline const char *const cAllCategories = "<kAll>";

// One entry of the additional-parameter tick menu, in menu order.
struct TKAdditionalChoice {
    QString Hint; // the additional parameter's text
    bool Ticked = false;
};

namespace KParamComposer {

// The selected parameter box for a row: its text trimmed, then " -a " and
// the trimmed connection when there is one.
QString SelectedParameterText(const QString &aParamText, const QString &aConnection);

// The composed parameter: the ticked additional parameters in menu order
// (skipped when aExcludeAdditional), then the selected parameter box.
// aExcludeAdditional counts only while the table has a current row.
QString ComposeParameter(const QVector<TKAdditionalChoice> &aAdditional, bool aExcludeAdditional,
                         const QString &aEditParam);

// "Parameter [" + the composed parameter trimmed + "]".
QString ParameterLabel(const QString &aComposed);

// The item's fixed-parameter text names one of the categories (any letter
// case) while it is not used as a fixed parameter.
bool HasCategory(const IKApplication *aItem, const TKSortedStringList &aCategories);

// "Parameter Browser", or with the item's name in brackets.
QString BrowserCaption(const IKApplication *aItem);

// The row the browser starts on: the one whose code equals aLastUsed exactly,
// else the first; -1 for no rows.
int StartRow(const QStringList &aCodes, const QString &aLastUsed);

} // namespace KParamComposer
