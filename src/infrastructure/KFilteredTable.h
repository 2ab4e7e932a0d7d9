#pragma once
// An in-memory table of named text columns, kept ordered by one key column,
// with a filter expression (KTableFilter.h), the rows the filter lets
// through and a current row among them. It is also the item model of the
// read-only grid that shows it (QAbstractTableModel is Qt Core): model rows
// are the visible rows, model columns the table's columns, headers their
// titles.
//
// Each row can carry one QVariant of the owner's (the object the row stands
// for); the table never looks into it.

#include "infrastructure/KTableFilter.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <QVector>

class KFilteredTable : public QAbstractTableModel {
    Q_OBJECT
public:
    // aColumns: the column names; aKeyColumn: the one the rows are ordered by
    // (ascending, by character codes; rows with equal keys keep the order
    // they were added in).
    KFilteredTable(const QStringList &aColumns, const QString &aKeyColumn, QObject *aParent = nullptr);
    ~KFilteredTable() override;

    const QStringList &Columns() const { return FColumns; }
    int ColumnIndex(const QString &aName) const; // ignoring ASCII case; -1 when unknown

    // ---- Rows ----
    // Empties the table (the filter expression stays and applies to rows
    // added later). The current row becomes none.
    void Clear();
    // Adds a row at its place in key order. aValues: one text per column (a
    // shorter list leaves the rest empty). The filter applies at once; the
    // current row does not move. Returns the row's place among all rows.
    int AppendRow(const QStringList &aValues, const QVariant &aData = QVariant());
    // Many rows at once: one model reset instead of one insert per row.
    void BeginUpdate();
    void EndUpdate(); // re-applies the filter; the current row moves to the first visible row
    int TotalCount() const { return FRows.size(); }
    // Replaces one value of a visible row, not of the key column: an edit
    // shown at once. The row keeps its place and stays visible until the
    // filter is set again.
    void SetValue(int aVisibleRow, int aColumn, const QString &aValue);

    // ---- Filter ----
    // A blank expression shows every row. Returns false with aError set when
    // the expression does not parse; the filter is then unchanged. The
    // current row stays on its row when that row is still visible, else
    // moves to the first visible row (none when nothing is visible).
    bool SetFilter(const QString &aExpression, QString *aError = nullptr);
    QString Filter() const { return FFilterText; }

    // ---- Visible rows (the model's rows) ----
    int VisibleCount() const { return FVisible.size(); }
    bool IsEmpty() const { return FVisible.isEmpty(); }
    QString Value(int aVisibleRow, int aColumn) const;
    QString Value(int aVisibleRow, const QString &aColumn) const;
    QVariant RowData(int aVisibleRow) const;

    // ---- Current row (-1: none) ----
    int CurrentRow() const { return FCurrent; }
    // Clamped to the visible rows; -1 only when none is visible.
    void SetCurrentRow(int aVisibleRow);
    bool First();
    bool Next();  // false at the last row (it stays current)
    bool Prior(); // false at the first row
    // Moves to the first visible row whose column equals aValue exactly;
    // false (current row unchanged) when there is none.
    bool Locate(const QString &aColumn, const QString &aValue);
    QString CurrentValue(const QString &aColumn) const; // empty without a current row
    QVariant CurrentData() const;

    // ---- Grid ----
    void SetColumnTitle(int aColumn, const QString &aTitle);

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;

signals:
    // The current row changed (also to -1), or the row under it did.
    void CurrentRowChanged(int aVisibleRow);

private:
    struct TRow;
    void Refilter(); // FVisible from FRows and the filter
    void ChangeCurrent(int aVisibleRow, bool aForceSignal);

    QStringList FColumns;
    QStringList FTitles;
    int FKeyColumn = 0;
    QVector<TRow *> FRows;    // key order, owned
    QVector<TRow *> FVisible; // the rows the filter lets through, key order
    int FCurrent = -1;        // visible index of FCurrentRow
    TRow *FCurrentRow = nullptr;
    qint64 FNextSequence = 0;
    int FUpdating = 0;
    QString FFilterText;
    KFilterExpression FFilter;
};
