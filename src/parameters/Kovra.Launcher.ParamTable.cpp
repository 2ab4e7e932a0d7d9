/*
 * Turns the parameter store into rows of a filtered table and builds the filter text for them.
 * KFillParamTable splits the store by class: connection parameters become rows that carry their
 * own address, additional ones go back to the caller as a list. The row lookups turn that address
 * back into a pointer; the store keeps ownership, so the pointer is good only while its parameter
 * stays in the store.
 */
#include "parameters/Kovra.Launcher.ParamTable.h"

#include "infrastructure/KFilteredTable.h"
#include "parameters/Kovra.Launcher.ParamComposer.h"
#include "parameters/Kovra.Launcher.Parameter.h"

QStringList KParamSearchColumns()
{
    return {QString::fromLatin1(cParamCode), QString::fromLatin1(cParamTextColumn),
            QString::fromLatin1(cParamConnectionColumn), QString::fromLatin1(cParamCategoryColumn)};
}

std::unique_ptr<KFilteredTable> KCreateParamTable()
{
    return std::make_unique<KFilteredTable>(KParamSearchColumns(), QString::fromLatin1(cParamCode));
}

QList<TKAdditionalParameter *> KFillParamTable(KFilteredTable &aTable, const TKParameters &aParameters)
{
    QList<TKAdditionalParameter *> lAdditional;
    aTable.BeginUpdate();
    aTable.Clear();
    // The store's map already enumerates names in ordinal order.
    for (const auto &lItem : aParameters.Items()) {
        TKParameterBase *lParameter = lItem.second.get();
        if (auto *lConnection = dynamic_cast<TKConnectionParameter *>(lParameter)) {
            // The number is taken from the derived pointer, not the base one, because
            // KParamTableRowParameter casts it straight back to that type.
            aTable.AppendRow({lItem.first, lConnection->Parameter(), lConnection->Connection(),
                              lConnection->ParamCategory()},
                             QVariant::fromValue(quintptr(lConnection)));
        } else if (auto *lSwitch = dynamic_cast<TKAdditionalParameter *>(lParameter)) {
            lAdditional << lSwitch;
        }
    }
    aTable.EndUpdate();
    return lAdditional;
}

TKConnectionParameter *KParamTableRowParameter(const KFilteredTable &aTable, int aVisibleRow)
{
    const QVariant lData = aTable.RowData(aVisibleRow);
    if (!lData.isValid())
        return nullptr;
    return reinterpret_cast<TKConnectionParameter *>(lData.value<quintptr>());
}

TKConnectionParameter *KParamTableCurrentParameter(const KFilteredTable &aTable)
{
    return KParamTableRowParameter(aTable, aTable.CurrentRow());
}

QString KParamFilterExpression(const QString &aSearchText, const QString &aCategoryText)
{
    const QString lSearch = KFilterSearchExpression(KParamSearchColumns(), aSearchText);
    // Only this test trims, and it is case-sensitive; the condition below gets the category text
    // with its blanks.
    if (aCategoryText.trimmed() == QLatin1String(cAllCategories))
        return lSearch;
    return KFilterAnd(lSearch, KFilterEqualsCondition(QString::fromLatin1(cParamCategoryColumn), aCategoryText));
}

QStringList KParamCategories(const TKParameters &aParameters)
{
    QStringList lResult;
    for (const auto &lItem : aParameters.Items()) {
        const QString lCategory = lItem.second->ParamCategory();
        // Trimming serves the blank test alone: the category is returned as stored, repeats
        // included.
        if (!lCategory.trimmed().isEmpty())
            lResult << lCategory;
    }
    return lResult;
}
