#include "shell/Kovra.Launcher.UI.FindWindow.h"

#include "platform/KWindowPlacement.h"
#include "shell/Kovra.Launcher.UI.CloseOnDeactivation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int cItemRole = Qt::UserRole + 1;
constexpr int cPathRole = Qt::UserRole + 2;
constexpr int cIconSize = 20;
constexpr int cWindowWidth = 460;
constexpr int cVisibleRows = 10;

QFont SmallFont(const QFont &aFont)
{
    QFont font = aFont;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    else
        font.setPixelSize(qMax(8, font.pixelSize() * 85 / 100));
    return font;
}

// The height of a row: two lines, each with the room its font keeps
// between lines (an underscore or a descender may reach below the font's
// height, and a hinted font on the pixel grid one pixel further).
int RowHeight(const QFont &aFont)
{
    const int lines = QFontMetrics(aFont).lineSpacing() + QFontMetrics(SmallFont(aFont)).lineSpacing();
    return qMax(cIconSize, lines) + 8;
}

// A row: the picture, the caption, and under it the menu path in smaller
// grey letters.
class TKFindItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &aOption, const QModelIndex &) const override
    {
        return {cWindowWidth, RowHeight(aOption.font)};
    }

    void paint(QPainter *aPainter, const QStyleOptionViewItem &aOption, const QModelIndex &aIndex) const override
    {
        QStyleOptionViewItem option = aOption;
        initStyleOption(&option, aIndex);
        const QString caption = option.text;
        const QIcon icon = option.icon;
        option.text.clear();
        option.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &option, aPainter, widget); // background, selection

        const QRect r = option.rect.adjusted(4, 3, -4, -3);
        const QRect iconRect(r.left(), r.top() + (r.height() - cIconSize) / 2, cIconSize, cIconSize);
        icon.paint(aPainter, iconRect);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        QRect text = r.adjusted(cIconSize + 6, 0, 0, 0);
        aPainter->save();
        aPainter->setFont(option.font);
        aPainter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics captionMetrics(option.font);
        aPainter->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                           captionMetrics.elidedText(caption, Qt::ElideRight, text.width()));
        const QFont small = SmallFont(option.font);
        aPainter->setFont(small);
        aPainter->setPen(selected ? option.palette.color(group, QPalette::HighlightedText) : QColor(Qt::gray));
        // The path may use the row's whole lower part: its rectangle clips.
        text.setTop(text.top() + captionMetrics.lineSpacing());
        text.setBottom(option.rect.bottom());
        aPainter->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                           QFontMetrics(small).elidedText(aIndex.data(cPathRole).toString(), Qt::ElideMiddle,
                                                          text.width()));
        aPainter->restore();
    }
};

} // namespace

TKFindWindow::TKFindWindow(TServices aServices, QWidget *aParent)
    : QWidget(aParent, Qt::Popup | Qt::FramelessWindowHint), FServices(std::move(aServices))
{
    setObjectName(QStringLiteral("FormFind"));
    setWindowTitle(QString::fromLatin1(cFindCaption));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setClearButtonEnabled(true);
    edtFind->installEventFilter(this);
    layout->addWidget(edtFind);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(SmallFont(lblStatus->font()));
    layout->addWidget(lblStatus);
    lstResults = new QListWidget(this);
    lstResults->setObjectName(QStringLiteral("lstResults"));
    lstResults->setItemDelegate(new TKFindItemDelegate(lstResults));
    lstResults->setFocusPolicy(Qt::NoFocus); // the keys stay in the text box
    lstResults->setUniformItemSizes(true);
    lstResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstResults->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(lstResults, 1);
    const int rowHeight = RowHeight(font());
    lstResults->setMinimumHeight(rowHeight * 3);
    FDesignedSize = QSize(cWindowWidth,
                          edtFind->sizeHint().height() + lblStatus->sizeHint().height() + rowHeight * cVisibleRows + 16);
    resize(FDesignedSize);

    connect(edtFind, &QLineEdit::textChanged, this, [this] { Search(); });
    connect(lstResults, &QListWidget::itemClicked, this, [this] {
        const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
        Choose(modifiers & Qt::ControlModifier ? TKFindAction::OpenFolder
               : modifiers & Qt::ShiftModifier ? TKFindAction::StartAdmin
                                                : TKFindAction::Start);
    });
}

void TKFindWindow::SetWay(TKPopupWay aWay)
{
    if (aWay == FWay)
        return;
    FWay = aWay;
    if (!FCloseOnDeactivation)
        FCloseOnDeactivation = new TKCloseOnDeactivation(this);
    // A pop-up closes on a click elsewhere by itself.
    FCloseOnDeactivation->SetEnabled(aWay == TKPopupWay::OwnWindow);
    const bool wasVisible = isVisible();
    setWindowFlags(aWay == TKPopupWay::OwnWindow ? Qt::Window | Qt::FramelessWindowHint
                                                 : Qt::Popup | Qt::FramelessWindowHint);
    if (aWay == TKPopupWay::AtPointer) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(FDesignedSize);
    }
    if (wasVisible)
        show();
}

void TKFindWindow::PopupAt(const QPoint &aPointer)
{
    edtFind->clear(); // searches: an empty list
    Search();
    QScreen *screen = QGuiApplication::screenAt(aPointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (FWay == TKPopupWay::OwnWindow) {
        // The compositor places it (centred on most) and floats it on a
        // tiling one, as its size cannot change.
        setFixedSize(KFitIntoArea(FDesignedSize, area));
        if (!area.isEmpty())
            move(KCentredPosition(size(), area));
    } else {
        move(screen ? KPopupPosition(aPointer, size(), area) : aPointer);
    }
    show();
    raise();
    activateWindow();
    edtFind->setFocus(Qt::PopupFocusReason);
}

void TKFindWindow::Refresh()
{
    // Called while the rebuild's modal dialog goes away: on X11 what is
    // drawn in that moment may never reach the screen, so the search (and
    // the drawing) waits for the next turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            Search();
    });
}

QString TKFindWindow::StatusText() const { return lblStatus->text(); }

void TKFindWindow::Search()
{
    // The snapshot is taken per search, so the rows and the entries they
    // name always belong to one list.
    FIndex = FServices.Index ? FServices.Index() : nullptr;
    const bool updating = FServices.IsUpdating && FServices.IsUpdating();
    lstResults->clear();
    TKFindResults results;
    if (FIndex)
        results = FIndex->Find(edtFind->text());
    for (int i = 0; i < results.Items.size(); ++i) {
        const int item = results.Items.at(i);
        auto *row = new QListWidgetItem(FIndex->Caption(item));
        row->setData(cItemRole, item);
        row->setData(cPathRole, FIndex->PathText(item));
        if (FServices.Icon)
            row->setIcon(FServices.Icon(*FIndex->Node(item)));
        lstResults->addItem(row);
    }
    if (lstResults->count() > 0)
        lstResults->setCurrentRow(0);
    QString status;
    if (!edtFind->text().trimmed().isEmpty())
        status = results.Total > results.Items.size()
                     ? QStringLiteral("%1 of %2 found").arg(results.Items.size()).arg(results.Total)
                     : QStringLiteral("%1 found").arg(results.Total);
    if (updating)
        status = status.isEmpty() ? QString::fromLatin1(cFindUpdatingText)
                                  : QString::fromLatin1(cFindUpdatingText) + QStringLiteral("  ") + status;
    lblStatus->setText(status);
}

int TKFindWindow::CurrentItem() const
{
    const QListWidgetItem *row = lstResults->currentItem();
    return row ? row->data(cItemRole).toInt() : -1;
}

void TKFindWindow::MoveCurrent(int aDelta)
{
    const int count = lstResults->count();
    if (count == 0)
        return;
    lstResults->setCurrentRow(qBound(0, lstResults->currentRow() + aDelta, count - 1));
}

void TKFindWindow::Choose(TKFindAction aAction)
{
    const int item = CurrentItem();
    const std::shared_ptr<const TKFindIndex> index = FIndex;
    if (item < 0 || !index)
        return;
    // The tray menu's rule: the window stays open, so the user can try
    // again once the update is done.
    if (FServices.MayStart && !FServices.MayStart()) {
        lblStatus->setText(QString::fromLatin1(cFindBusyText));
        return;
    }
    const IKApplicationPtr application = index->Application(item);
    const QString key = index->Key(item);
    // Closed first: a start may open the parameter browser, a question or an
    // error box, which must not sit under a pop-up that holds the keyboard.
    close();
    emit Chosen(application, key, aAction);
}

bool TKFindWindow::HandleKey(QKeyEvent *aEvent)
{
    switch (aEvent->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Up:
        MoveCurrent(-1);
        return true;
    case Qt::Key_Down:
        MoveCurrent(1);
        return true;
    case Qt::Key_PageUp:
        MoveCurrent(-cVisibleRows);
        return true;
    case Qt::Key_PageDown:
        MoveCurrent(cVisibleRows);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Choose(aEvent->modifiers() & Qt::ControlModifier ? TKFindAction::OpenFolder
               : aEvent->modifiers() & Qt::ShiftModifier ? TKFindAction::StartAdmin
                                                         : TKFindAction::Start);
        return true;
    default:
        return false;
    }
}

bool TKFindWindow::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == edtFind && aEvent->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent *>(aEvent)))
        return true;
    return QWidget::eventFilter(aWatched, aEvent);
}

void TKFindWindow::keyPressEvent(QKeyEvent *aEvent)
{
    if (!HandleKey(aEvent))
        QWidget::keyPressEvent(aEvent);
}
