/*
 * Shows a long text by cutting it into rows of a set number of characters and painting just the
 * rows in view. The vertical scroll bar's value is the index of the top row, so scrolling,
 * painting and row lookup share one position. SetText, a resize, a font change and showing the
 * view lead to Rewrap, which works out the columns from the viewport and font, cuts the text and
 * resets the scroll range. While hidden, the view keeps the text without cutting it.
 */
#include "notes/Kovra.Launcher.UI.LargeTextView.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

TKLargeTextView::TKLargeTextView(QWidget *aParent) : QAbstractScrollArea(aParent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the rows fit the width
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TKLargeTextView::SetText(const QString &aText)
{
    FText = aText;
    FAllSelected = false;
    FRows.clear();
    // Rewrap yields at least 2 columns, so 0 never matches and the unforced call in showEvent is
    // sure to cut the new text.
    FColumns = 0;
    // A hidden view has no width of its own yet: it is cut when shown.
    if (isVisible())
        Rewrap(true);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void TKLargeTextView::showEvent(QShowEvent *aEvent)
{
    QAbstractScrollArea::showEvent(aEvent);
    Rewrap(false);
}

QString TKLargeTextView::RowText(int aRow) const
{
    if (aRow < 0 || aRow >= FRows.size())
        return QString();
    return FText.mid(FRows.at(aRow).Start, FRows.at(aRow).Length);
}

int TKLargeTextView::TopRow() const { return verticalScrollBar()->value(); }

// Kept at 1 or more because UpdateScrollBar and paintEvent divide by it.
int TKLargeTextView::RowHeight() const { return qMax(1, fontMetrics().lineSpacing()); }

void TKLargeTextView::Rewrap(bool aForce)
{
    // The widest of the common characters sets the row: a row never runs
    // past the right edge for text in the Latin, Greek and Cyrillic scripts.
    // Advances are fractional: a row of 60 characters of 7.2 pixels is 432
    // pixels, not 420.
    const QFontMetricsF metrics(font());
    const qreal charWidth = std::max({qreal(1), metrics.horizontalAdvance(QLatin1Char('W')),
                                      metrics.horizontalAdvance(QLatin1Char('M')), metrics.averageCharWidth()});
    // Rounded down so that a row fits between the margins: 500 pixels at 7.2 per character leave
    // 492 / 7.2 = 68 columns.
    const int columns = qMax(2, int((viewport()->width() - 2 * Margin) / charWidth));
    if (!aForce && columns == FColumns)
        return;
    // The top row is remembered as a text offset, before FRows is replaced, because row numbers
    // change with the width.
    const qsizetype first = FRows.isEmpty() ? 0 : FRows.value(TopRow()).Start;
    FColumns = columns;
    FRows = KWrapTextRows(FText, FColumns);
    UpdateScrollBar();
    // Keep the row that was on top in view.
    int row = 0;
    // Stops at the last row starting at or before that offset: for offset 120 and rows starting at
    // 0, 50, 100 and 150, that is row 2.
    while (row + 1 < FRows.size() && FRows.at(row + 1).Start <= first)
        ++row;
    if (!aForce)
        verticalScrollBar()->setValue(row);
}

void TKLargeTextView::UpdateScrollBar()
{
    const int visible = qMax(1, viewport()->height() / RowHeight());
    QScrollBar *bar = verticalScrollBar();
    // The last position still fills the view: 100 rows with 30 visible scroll from 0 to 70.
    bar->setRange(0, qMax(0, int(FRows.size()) - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

void TKLargeTextView::SelectAll()
{
    FAllSelected = true;
    viewport()->update();
}

void TKLargeTextView::Copy() const
{
    if (FAllSelected)
        QGuiApplication::clipboard()->setText(FText);
}

void TKLargeTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (FAllSelected)
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Highlight));
    painter.setPen(palette().color(FAllSelected ? QPalette::HighlightedText : QPalette::Text));
    const int height = RowHeight();
    const int ascent = fontMetrics().ascent();
    const int top = TopRow();
    // The division drops a partly visible bottom row, so extra rows are drawn: 100 pixels at 15
    // per row give 6 + 2.
    const int rows = viewport()->height() / height + 2;
    for (int i = 0; i < rows && top + i < FRows.size(); ++i)
        painter.drawText(Margin, i * height + ascent, RowText(top + i));
}

void TKLargeTextView::resizeEvent(QResizeEvent *aEvent)
{
    QAbstractScrollArea::resizeEvent(aEvent);
    if (!isVisible())
        return;
    Rewrap(false);
    // Rewrap returns early when the columns are unchanged, yet a new height alone alters how many
    // rows fit.
    UpdateScrollBar();
}

void TKLargeTextView::changeEvent(QEvent *aEvent)
{
    QAbstractScrollArea::changeEvent(aEvent);
    // Forced, since the row height can change while the column count stays the same.
    if (aEvent->type() == QEvent::FontChange && isVisible())
        Rewrap(true);
}
