#pragma once
// The parameter browser's table of connection parameters and its search
// expression, apart from the window. The composed command line and the
// browser's other small decisions are in Kovra.Launcher.ParamComposer.h.

#include <QString>
#include <QStringList>
#include <memory>

class KFilteredTable;
class TKParameters;
class TKParameterBase;
class TKConnectionParameter;
class TKAdditionalParameter;

// Columns of the table, in this order. The row's data (KFilteredTable::
// RowData) is the TKConnectionParameter *, as quintptr.
inline const char *const cParamCode = "ParamCode";
inline const char *const cParamTextColumn = "ParamText";
inline const char *const cParamConnectionColumn = "ParamConnection";
inline const char *const cParamCategoryColumn = "ParamCategory";

// "ParamCode", "ParamText", "ParamConnection", "ParamCategory": the columns
// the search looks at, in this order (TempFieldArray).
QStringList KParamSearchColumns();

// A new empty table with the columns above, ordered by ParamCode.
std::unique_ptr<KFilteredTable> KCreateParamTable();

// Refills aTable from the store: one row per connection parameter, names in
// ordinal order. Returns the additional parameters in the same order (for
// the tick menu and the list box). The filter of the table stays.
QList<TKAdditionalParameter *> KFillParamTable(KFilteredTable &aTable, const TKParameters &aParameters);

// The row's parameter, or nullptr.
TKConnectionParameter *KParamTableRowParameter(const KFilteredTable &aTable, int aVisibleRow);
TKConnectionParameter *KParamTableCurrentParameter(const KFilteredTable &aTable);

// The whole filter for a search text and the category box's text:
// the search conditions of KFilterSearchExpression over KParamSearchColumns,
// and, unless the category trimmed is cAllCategories ("<kAll>"), "UPPER(ParamCategory) = '<C>'"
// joined as "(<search>) And (<category>)". Empty: every row.
QString KParamFilterExpression(const QString &aSearchText, const QString &aCategoryText);

// The categories for the main window's list: every non-blank category of the
// store (the list itself sorts and drops case duplicates).
QStringList KParamCategories(const TKParameters &aParameters);
