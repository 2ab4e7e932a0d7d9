/*
 * Rows live in one list sorted by key, and a second list points to those the model shows. Both
 * lists have the same order, so binary search works in either. Changes to the visible list are
 * announced to the views row by row or as a reset; between BeginUpdate and EndUpdate one reset
 * covers everything and the visible list is rebuilt at the end. The current row is kept as index
 * and pointer together, and one method changes both.
 */
#include "infrastructure/KFilteredTable.h"

#include <algorithm>

// Upper has to be rewritten together with Values, since the filter can ask for either through the
// interface below.
struct KFilteredTable::TRow final : IKFilterRow {
    QVector<QString> Values;
    QVector<QString> Upper; // KFilterUpper of each value, shared when nothing folds
    QVariant Data;
    qint64 Sequence = 0;    // order of adding, for rows with equal keys

    // The view points into the stored string and holds only until that value is replaced.
    QStringView Value(int aColumn) const override { return Values.at(aColumn); }
    QStringView UpperValue(int aColumn) const override { return Upper.at(aColumn); }
};

namespace {

// Key order, then order of adding.
struct TRowLess {
    int Key;
    // TRow is private to the table and cannot be named here, so the type is taken from the
    // arguments.
    template <class R>
    bool operator()(const R *a, const R *b) const
    {
        // Compares text, not numbers: "10" comes before "9", and "Z" before "a". The sequence
        // breaks ties, so no two different rows count as equal.
        const int c = QStringView(a->Values.at(Key)).compare(QStringView(b->Values.at(Key)));
        return c < 0 || (c == 0 && a->Sequence < b->Sequence);
    }
};

} // namespace

KFilteredTable::KFilteredTable(const QStringList &aColumns, const QString &aKeyColumn, QObject *aParent)
    : QAbstractTableModel(aParent), FColumns(aColumns), FTitles(aColumns)
{
    // An unknown key column gives -1 and falls back to column 0.
    FKeyColumn = qMax(0, ColumnIndex(aKeyColumn));
}

KFilteredTable::~KFilteredTable()
{
    qDeleteAll(FRows);
}

int KFilteredTable::ColumnIndex(const QString &aName) const
{
    for (int i = 0; i < FColumns.size(); ++i)
        if (FColumns.at(i).compare(aName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Rows

void KFilteredTable::Clear()
{
    // Within an update the reset is already open and must not be opened again.
    if (!FUpdating)
        beginResetModel();
    qDeleteAll(FRows);
    FRows.clear();
    FVisible.clear();
    if (!FUpdating)
        endResetModel();
    // FCurrentRow still holds the address of a deleted row here; ChangeCurrent compares it but
    // does not read through it.
    ChangeCurrent(-1, false);
}

int KFilteredTable::AppendRow(const QStringList &aValues, const QVariant &aData)
{
    auto *lRow = new TRow;
    lRow->Values.resize(FColumns.size());
    lRow->Upper.resize(FColumns.size());
    // Values beyond the last column are ignored.
    for (int i = 0; i < FColumns.size() && i < aValues.size(); ++i) {
        lRow->Values[i] = aValues.at(i);
        lRow->Upper[i] = KFilterUpper(aValues.at(i));
    }
    lRow->Data = aData;
    lRow->Sequence = FNextSequence++;

    const TRowLess lLess{FKeyColumn};
    // Rows mostly come in key order: check the end before searching.
    int lPlace = FRows.size();
    // The new row has the highest sequence, so with an equal key it belongs after the others.
    // Adding "b" to "a", "c", "c" finds the first greater row and gives place 1.
    if (!FRows.isEmpty() && lLess(lRow, FRows.back()))
        lPlace = int(std::upper_bound(FRows.begin(), FRows.end(), lRow, lLess) - FRows.begin());
    FRows.insert(lPlace, lRow);

    // During an update FVisible is left as it was; EndUpdate rebuilds it.
    if (FUpdating || !FFilter.Matches(*lRow))
        return lPlace;
    int lVisible = FVisible.size();
    // Searched separately, because hidden rows make this place differ from the one in FRows.
    if (!FVisible.isEmpty() && lLess(lRow, FVisible.back()))
        lVisible = int(std::upper_bound(FVisible.begin(), FVisible.end(), lRow, lLess) - FVisible.begin());
    beginInsertRows(QModelIndex(), lVisible, lVisible);
    FVisible.insert(lVisible, lRow);
    endInsertRows();
    // A row put at or above the current one pushes it down: with current index 2, an insert at 2
    // makes it 3, on the same row. Without a current row there is still none afterwards.
    if (FCurrentRow && lVisible <= FCurrent)
        ChangeCurrent(FCurrent + 1, false);
    return lPlace;
}

void KFilteredTable::BeginUpdate()
{
    // Updates may nest; only the outermost pair opens and closes the reset.
    if (FUpdating++ == 0)
        beginResetModel();
}

void KFilteredTable::EndUpdate()
{
    // A call without a matching BeginUpdate does nothing.
    if (FUpdating == 0 || --FUpdating > 0)
        return;
    Refilter();
    endResetModel();
    ChangeCurrent(FVisible.isEmpty() ? -1 : 0, true);
}

void KFilteredTable::SetValue(int aVisibleRow, int aColumn, const QString &aValue)
{
    // A changed key would break the sort order that the binary searches rely on.
    if (aVisibleRow < 0 || aVisibleRow >= FVisible.size() || aColumn < 0 || aColumn >= FColumns.size()
        || aColumn == FKeyColumn)
        return;
    TRow *lRow = FVisible.at(aVisibleRow);
    lRow->Values[aColumn] = aValue;
    lRow->Upper[aColumn] = KFilterUpper(aValue);
    const QModelIndex lIndex = index(aVisibleRow, aColumn);
    emit dataChanged(lIndex, lIndex);
}

// ---------------------------------------------------------------------------
// Filter

bool KFilteredTable::SetFilter(const QString &aExpression, QString *aError)
{
    KFilterExpression lFilter;
    if (!KFilterExpression::Parse(aExpression, FColumns, lFilter, aError))
        return false;
    FFilter = std::move(lFilter);
    FFilterText = aExpression;
    // EndUpdate will apply the new filter.
    if (FUpdating)
        return true;
    TRow *lCurrent = FCurrentRow;
    beginResetModel();
    Refilter();
    endResetModel();
    int lIndex = -1;
    if (lCurrent) {
        // Finds the row itself if it is visible, otherwise the next one in order, hence the
        // pointer comparison.
        const auto lIt = std::lower_bound(FVisible.begin(), FVisible.end(), lCurrent, TRowLess{FKeyColumn});
        if (lIt != FVisible.end() && *lIt == lCurrent)
            lIndex = int(lIt - FVisible.begin());
    }
    // Also reached when there was no current row before, so setting a filter selects the first
    // visible row.
    if (lIndex < 0 && !FVisible.isEmpty())
        lIndex = 0;
    // The grid lost its selection with the reset, so say where the row is.
    ChangeCurrent(lIndex, true);
    return true;
}

void KFilteredTable::Refilter()
{
    FVisible.clear();
    if (FFilter.IsEmpty()) {
        // The vectors share their data until one of them changes, so no pointers are copied yet.
        FVisible = FRows;
        return;
    }
    FVisible.reserve(FRows.size());
    for (TRow *lRow : std::as_const(FRows))
        if (FFilter.Matches(*lRow))
            FVisible.append(lRow);
}

// ---------------------------------------------------------------------------
// Visible rows and the current row

QString KFilteredTable::Value(int aVisibleRow, int aColumn) const
{
    // Callers rely on this check: an unknown column name or a missing current row arrives as -1
    // and gives an empty text.
    if (aVisibleRow < 0 || aVisibleRow >= FVisible.size() || aColumn < 0 || aColumn >= FColumns.size())
        return QString();
    return FVisible.at(aVisibleRow)->Values.at(aColumn);
}

QString KFilteredTable::Value(int aVisibleRow, const QString &aColumn) const
{
    return Value(aVisibleRow, ColumnIndex(aColumn));
}

QVariant KFilteredTable::RowData(int aVisibleRow) const
{
    if (aVisibleRow < 0 || aVisibleRow >= FVisible.size())
        return QVariant();
    return FVisible.at(aVisibleRow)->Data;
}

void KFilteredTable::ChangeCurrent(int aVisibleRow, bool aForceSignal)
{
    TRow *lRow = aVisibleRow >= 0 && aVisibleRow < FVisible.size() ? FVisible.at(aVisibleRow) : nullptr;
    if (!lRow)
        aVisibleRow = -1;
    // Both are compared, since an insert moves the same row to another index and a new filter can
    // put another row under the same index.
    const bool lChanged = lRow != FCurrentRow || aVisibleRow != FCurrent;
    // Stored before the signal, so a slot that asks for the current row gets the new one.
    FCurrentRow = lRow;
    FCurrent = aVisibleRow;
    if (lChanged || aForceSignal)
        emit CurrentRowChanged(FCurrent);
}

void KFilteredTable::SetCurrentRow(int aVisibleRow)
{
    if (FVisible.isEmpty()) {
        ChangeCurrent(-1, false);
        return;
    }
    // With five visible rows, 9 becomes 4 and -3 becomes 0.
    ChangeCurrent(qBound(0, aVisibleRow, int(FVisible.size()) - 1), false);
}

bool KFilteredTable::First()
{
    SetCurrentRow(0);
    return FCurrent >= 0;
}

bool KFilteredTable::Next()
{
    // Without a current row this does not start at the first one; First has to be called for that.
    if (FCurrent < 0 || FCurrent + 1 >= FVisible.size())
        return false;
    ChangeCurrent(FCurrent + 1, false);
    return true;
}

bool KFilteredTable::Prior()
{
    if (FCurrent <= 0)
        return false;
    ChangeCurrent(FCurrent - 1, false);
    return true;
}

bool KFilteredTable::Locate(const QString &aColumn, const QString &aValue)
{
    const int lColumn = ColumnIndex(aColumn);
    if (lColumn < 0)
        return false;
    for (int i = 0; i < FVisible.size(); ++i)
        if (FVisible.at(i)->Values.at(lColumn) == aValue) {
            // Finding the row that is already current returns true without a signal.
            ChangeCurrent(i, false);
            return true;
        }
    return false;
}

QString KFilteredTable::CurrentValue(const QString &aColumn) const
{
    return Value(FCurrent, aColumn);
}

QVariant KFilteredTable::CurrentData() const
{
    return RowData(FCurrent);
}

// ---------------------------------------------------------------------------
// Grid

void KFilteredTable::SetColumnTitle(int aColumn, const QString &aTitle)
{
    if (aColumn < 0 || aColumn >= FTitles.size())
        return;
    // Only the heading changes; lookups by name keep using FColumns.
    FTitles[aColumn] = aTitle;
    emit headerDataChanged(Qt::Horizontal, aColumn, aColumn);
}

int KFilteredTable::rowCount(const QModelIndex &aParent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return aParent.isValid() ? 0 : FVisible.size();
}

int KFilteredTable::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : FColumns.size();
}

QVariant KFilteredTable::data(const QModelIndex &aIndex, int aRole) const
{
    if (!aIndex.isValid() || (aRole != Qt::DisplayRole && aRole != Qt::ToolTipRole))
        return QVariant();
    return Value(aIndex.row(), aIndex.column());
}

QVariant KFilteredTable::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aRole != Qt::DisplayRole)
        return QVariant();
    if (aOrientation == Qt::Horizontal)
        return aSection >= 0 && aSection < FTitles.size() ? QVariant(FTitles.at(aSection)) : QVariant();
    // Row headers stay empty instead of showing Qt's default section numbers.
    return QVariant();
}
