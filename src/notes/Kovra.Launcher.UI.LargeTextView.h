#pragma once
// A read-only view for a text too big for a text box: the text is cut into
// rows of a fixed-pitch font that fit the view's width (Kovra.Launcher.
// NoteTextRows), and only the rows on screen are drawn. Opening it on tens
// of megabytes on one line costs one pass over the text.

#include "notes/Kovra.Launcher.NoteTextRows.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QVector>

class TKLargeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TKLargeTextView(QWidget *aParent = nullptr);

    // Shows aText (shared, not copied) from its first row.
    void SetText(const QString &aText);
    const QString &Text() const { return FText; }

    // The rows at the current width, and how many characters fit in one
    // (none while the view was never shown).
    const QVector<TKTextRow> &Rows() const { return FRows; }
    int Columns() const { return FColumns; }
    QString RowText(int aRow) const;
    // The first row on screen.
    int TopRow() const;
    // The view is read-only; its one selection is the whole text, which
    // Copy puts on the clipboard (Edit > Select All, then Edit > Copy).
    void SelectAll();
    bool AllSelected() const { return FAllSelected; }
    void Copy() const;
    // The blank left and right of the rows, in pixels.
    static constexpr int Margin = 4;

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;

private:
    // Cuts the text anew when the width in characters changed (or aForce).
    void Rewrap(bool aForce);
    void UpdateScrollBar();
    int RowHeight() const;

    QString FText;
    QVector<TKTextRow> FRows;
    int FColumns = 0;
    bool FAllSelected = false;
};
