/*
 * Puts parameter text together from typed text, ticked choices and a connection, and derives the
 * label, caption, category test and start row that go with it. The functions keep no state and
 * don't call one another; each works from its arguments alone.
 */
#include "parameters/Kovra.Launcher.ParamComposer.h"

#include "infrastructure/Kovra.Utils.h"

namespace KParamComposer {

QString SelectedParameterText(const QString &aParamText, const QString &aConnection)
{
    QString text = aParamText.trimmed();
    const QString connection = aConnection.trimmed();
    if (!connection.isEmpty())
        text += QStringLiteral(" -a ") + connection;
    return text;
}

QString ComposeParameter(const QVector<TKAdditionalChoice> &aAdditional, bool aExcludeAdditional,
                         const QString &aEditParam)
{
    QString additional;
    if (!aExcludeAdditional)
        for (const TKAdditionalChoice &choice : aAdditional)
            if (choice.Ticked)
                // An empty text still adds its blank: the user sees two blanks
                // between its neighbours, as the switch is there but says nothing.
                additional += QLatin1Char(' ') + choice.Hint.trimmed();
    // The outer trim removes the joining blank when either side is empty. Ticked "-x" and "-y"
    // with " file " give "-x -y file".
    return (additional.trimmed() + QLatin1Char(' ') + aEditParam.trimmed()).trimmed();
}

QString ParameterLabel(const QString &aComposed)
{
    return QStringLiteral("Parameter [") + aComposed.trimmed() + QLatin1Char(']');
}

bool HasCategory(const IKApplication *aItem, const TKSortedStringList &aCategories)
{
    // The fixed parameter text counts as a category name only while the item's fixed flag is off.
    if (!aItem || aItem->GetISFixedParameter())
        return false;
    const QString category = aItem->GetFixedParameter();
    return !category.isEmpty() && aCategories.Contains(category);
}

QString BrowserCaption(const IKApplication *aItem)
{
    if (!aItem)
        return QString::fromLatin1(cParamBrowserCaption);
    return QString::fromLatin1(cParamBrowserCaptionFmt).arg(aItem->GetActualName());
}

int StartRow(const QStringList &aCodes, const QString &aLastUsed)
{
    if (aCodes.isEmpty())
        return -1;
    // The match is exact, including case; a code no longer listed falls back to the first row, and
    // -1 is left for an empty list.
    const int row = aCodes.indexOf(aLastUsed);
    return row >= 0 ? row : 0;
}

} // namespace KParamComposer
