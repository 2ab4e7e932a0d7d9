// The parameter browser's window: its menus, the search strip, the grid
// over the parameter table with the additional parameters' list beside it,
// the popup menu, the bottom strip and the unpack progress bars, and the
// wiring of their handlers.

#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"

#include "infrastructure/KFilteredTable.h"
#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "parameters/Kovra.Launcher.ParamTable.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.Internal.h"
#include "platform/KReadableColor.h"
#include "platform/KWindowPlacement.h"

#include <QBrush>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The client area without the menu bar, whose height CreateControls adds when it fixes the
// window's size.
constexpr int cClientWidth = 694;
constexpr int cClientHeight = 352;

// The grid's view of the table: the first column's title in blue and a mark
// on the current row's indicator.
class TGridModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Borrowed, and the same object as the source model. While it is null, headerData shows no
    // mark.
    KFilteredTable *Table = nullptr;

    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override
    {
        if (aOrientation == Qt::Horizontal && aSection == eColCode && aRole == Qt::ForegroundRole)
            return QBrush(KAccentColor(QGuiApplication::palette(), QColor(Qt::blue), QPalette::Button));
        // Empty strings replace the row numbers a header would show by default. With the table's
        // current row at 2, only section 2 gets the triangle.
        if (aOrientation == Qt::Vertical && aRole == Qt::DisplayRole)
            return Table && aSection == Table->CurrentRow() ? QStringLiteral("\u25B6") : QString();
        return QIdentityProxyModel::headerData(aSection, aOrientation, aRole);
    }
};

} // namespace

// Builds all the widgets and connects them; meant to run once per window. The handlers capture
// only the window and read its members when they fire, so some are connected before the widgets
// they use exist.
void TFormParameterBrowser::CreateControls()
{
    auto *menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(QStringLiteral("File"));
    MItemClose = file->addAction(QStringLiteral("Close"));
    MItemClose->setShortcut(QKeySequence(Qt::Key_Escape));
    // Closing goes through the button, which is created further down, so Escape takes the same
    // path as a click on Cancel. A click on a disabled button does nothing, so disabling btnCancel
    // blocks Escape as well.
    connect(MItemClose, &QAction::triggered, this, [this] { btnCancel->click(); });
    QMenu *search = menuBar->addMenu(QStringLiteral("Search"));
    MItemSearch = search->addAction(QStringLiteral("Search"));
    MItemSearch->setShortcut(QKeySequence(Qt::Key_F3));
    connect(MItemSearch, &QAction::triggered, this, [this] { MItemSearchClick(); });

    // Search strip
    PanelSearch = new QWidget(this);
    PanelSearch->setObjectName(QStringLiteral("PanelSearch"));
    auto *searchRow = new QHBoxLayout(PanelSearch);
    searchRow->setContentsMargins(4, 4, 4, 4);
    searchRow->addWidget(new QLabel(QStringLiteral("Search"), PanelSearch));
    edtFilter = new QLineEdit(PanelSearch);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(QStringLiteral(" Filter Text"));
    const QIcon find = QIcon::fromTheme(QStringLiteral("edit-find"));
    if (!find.isNull())
        edtFilter->addAction(find, QLineEdit::TrailingPosition); // a picture only
    // The window's own eventFilter sees this field's events before the field does; the list box
    // below is watched the same way.
    edtFilter->installEventFilter(this);
    searchRow->addWidget(edtFilter, 1);
    cbCategories = new QComboBox(PanelSearch);
    cbCategories->setObjectName(QStringLiteral("cbCategories"));
    cbCategories->setFixedWidth(145);
    searchRow->addWidget(cbCategories);
    btnAdditionalParameters = new QToolButton(PanelSearch);
    btnAdditionalParameters->setObjectName(QStringLiteral("btnAdditionalParameters"));
    QIcon ticks = QIcon::fromTheme(QStringLiteral("view-list-details"));
    // The button has no text, so when the theme lacks the icon a style icon has to stand in for
    // it.
    if (ticks.isNull())
        ticks = style()->standardIcon(QStyle::SP_FileDialogListView);
    btnAdditionalParameters->setIcon(ticks);
    btnAdditionalParameters->setToolTip(QStringLiteral("Additional parameters"));
    // In this mode only the arrow part opens the tick menu; the button itself emits clicked and
    // runs its own handler.
    btnAdditionalParameters->setPopupMode(QToolButton::MenuButtonPopup);
    PopupMenuAdditionalParameters = new QMenu(btnAdditionalParameters);
    PopupMenuAdditionalParameters->setObjectName(QStringLiteral("PopupMenuAdditionalParameters"));
    // A QMenu does not show its actions' tool tips unless told to.
    PopupMenuAdditionalParameters->setToolTipsVisible(true);
    btnAdditionalParameters->setMenu(PopupMenuAdditionalParameters);
    connect(btnAdditionalParameters, &QToolButton::clicked, this, [this] { btnAdditionalParametersClick(); });
    searchRow->addWidget(btnAdditionalParameters);

    // The grid over the table, and the list box beside it
    ClntDSetParameters = KCreateParamTable().release();
    ClntDSetParameters->setParent(this);
    ClntDSetParameters->SetColumnTitle(eColCode, QStringLiteral("Parameter Name"));
    ClntDSetParameters->SetColumnTitle(eColText, QStringLiteral("Application Parameter"));
    ClntDSetParameters->SetColumnTitle(eColConnection, QStringLiteral("Connection"));
    ClntDSetParameters->SetColumnTitle(eColCategory, QStringLiteral("Category"));
    // An identity proxy keeps row and column numbers, so a row taken from the grid can be passed
    // to ClntDSetParameters unchanged, as the handlers below do.
    auto *gridModel = new TGridModel(this);
    gridModel->Table = ClntDSetParameters;
    gridModel->setSourceModel(ClntDSetParameters);
    dbGridParameters = new QTableView(this);
    dbGridParameters->setObjectName(QStringLiteral("dbGridParameters"));
    dbGridParameters->setModel(gridModel);
    dbGridParameters->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGridParameters->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGridParameters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGridParameters->setWordWrap(false);
    // The column is only hidden from view; it stays in the model because the filter's category
    // condition refers to it.
    dbGridParameters->setColumnHidden(eColCategory, true);
    dbGridParameters->setColumnWidth(eColCode, 200);
    dbGridParameters->setColumnWidth(eColText, 252);
    dbGridParameters->setColumnWidth(eColConnection, 200);
    dbGridParameters->horizontalHeader()->setHighlightSections(false);
    // Row height follows the font: a font 16 pixels high gives rows of 22.
    dbGridParameters->verticalHeader()->setDefaultSectionSize(dbGridParameters->fontMetrics().height() + 6);
    dbGridParameters->verticalHeader()->setMinimumWidth(14);
    // The selection stays visible without the focus.
    QPalette grid = dbGridParameters->palette();
    grid.setBrush(QPalette::Inactive, QPalette::Highlight, grid.brush(QPalette::Active, QPalette::Highlight));
    grid.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                  grid.brush(QPalette::Active, QPalette::HighlightedText));
    dbGridParameters->setPalette(grid);
    dbGridParameters->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is relative to the widget that sent it, so the widget is passed along; the grid
    // and the list box share ShowPopupMenu this way.
    connect(dbGridParameters, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aPos) { ShowPopupMenu(dbGridParameters, aPos); });
    connect(dbGridParameters, &QAbstractItemView::doubleClicked, this,
            [this] { KRunHandler([this] { dbGridParametersDblClick(); }); });
    connect(dbGridParameters, &QAbstractItemView::clicked, this, [this] {
        // dbGridParametersCellClick
        lbAdditionalParams->hide();
        // Called directly because a click on the row that is already current changes no row, and
        // CurrentRowChanged would then not bring it about.
        ClntDSetParametersAfterScroll();
    });
    // The selection model exists only after setModel, so this must stay below it. Setting another
    // model later would bring a new selection model without this connection.
    connect(dbGridParameters->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &aCurrent) {
                // Grid moves made while FSyncing is set are not written back, which keeps the grid
                // and the table from driving each other in a circle. An invalid index means the
                // grid has no current row, and the table then keeps its own.
                if (!FSyncing && aCurrent.isValid())
                    ClntDSetParameters->SetCurrentRow(aCurrent.row());
            });
    // The opposite direction: a change of row in the table first moves the grid and then runs the
    // after-scroll handler, whoever caused the change.
    connect(ClntDSetParameters, &KFilteredTable::CurrentRowChanged, this, [this] {
        SyncGridToTable();
        ClntDSetParametersAfterScroll();
    });
    // A reset makes the view lose its current index, so the grid is put back on the table's row.
    // The connection is made after setSourceModel, which lets the proxy and the grid deal with the
    // reset before this slot runs.
    connect(ClntDSetParameters, &QAbstractItemModel::modelReset, this, [this] { SyncGridToTable(); });

    lbAdditionalParams = new QListWidget(this);
    lbAdditionalParams->setObjectName(QStringLiteral("lbAdditionalParams"));
    lbAdditionalParams->setFixedWidth(150);
    // A hidden widget takes no room in the layout, so the grid has the full width until the list
    // box is shown.
    lbAdditionalParams->hide();
    lbAdditionalParams->installEventFilter(this);
    lbAdditionalParams->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbAdditionalParams, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aPos) { ShowPopupMenu(lbAdditionalParams, aPos); });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PMItemAdd = PopupMenu->addAction(QStringLiteral("Add"));
    PMItemCopy = PopupMenu->addAction(QStringLiteral("Copy"));
    PMItemDelete = PopupMenu->addAction(QStringLiteral("Delete"));
    PMItemEdit = PopupMenu->addAction(QStringLiteral("Edit"));
    PopupMenu->addSeparator();
    PMItemUpdate = PopupMenu->addAction(QStringLiteral("Update "));
    connect(PMItemAdd, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemAddClick(); }); });
    connect(PMItemCopy, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemCopyClick(); }); });
    connect(PMItemDelete, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemDeleteClick(); }); });
    connect(PMItemEdit, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemEditClick(); }); });
    connect(PMItemUpdate, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemUpdateClick(); }); });

    // Bottom strip
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    auto *bottomGrid = new QGridLayout(bottom);
    bottomGrid->setContentsMargins(4, 4, 4, 0);
    bottomGrid->addWidget(new QLabel(QStringLiteral("Selected Parameter "), bottom), 0, 0);
    EditParam = new QLineEdit(bottom);
    EditParam->setObjectName(QStringLiteral("EditParam"));
    // This signal also fires when code sets the text, so EditParamChange runs for a newly chosen
    // row's text as well as for typing.
    connect(EditParam, &QLineEdit::textChanged, this, [this] { EditParamChange(); });
    bottomGrid->addWidget(EditParam, 0, 1);
    btnOK = new QToolButton(bottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setText(QStringLiteral("  Ok"));
    btnOK->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnOK->setPopupMode(QToolButton::MenuButtonPopup);
    btnOK->setMinimumWidth(80);
    PopupMenuRunApp = new QMenu(btnOK);
    PopupMenuRunApp->setObjectName(QStringLiteral("PopupMenuRunApp"));
    PMItemRun = PopupMenuRunApp->addAction(QStringLiteral("Run"));
    PMItemRunasadministrator = PopupMenuRunApp->addAction(QStringLiteral("Run as administrator"));
    PMItemRunasadministrator->setIcon(ShieldIcon());
    btnOK->setMenu(PopupMenuRunApp);
    // The button and both menu entries share one handler, and the argument tells it which of them
    // was used.
    connect(btnOK, &QToolButton::clicked, this, [this] { KRunHandler([this] { btnOKClick(btnOK); }); });
    connect(PMItemRun, &QAction::triggered, this, [this] { KRunHandler([this] { btnOKClick(PMItemRun); }); });
    connect(PMItemRunasadministrator, &QAction::triggered, this,
            [this] { KRunHandler([this] { btnOKClick(PMItemRunasadministrator); }); });
    bottomGrid->addWidget(btnOK, 0, 2);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // In a dialog a push button is auto-default, and this is the only one here, since Ok is a tool
    // button. Without this line Enter could press Cancel and close the window.
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    bottomGrid->addWidget(btnCancel, 0, 3);
    lblParameter = new QLabel(bottom);
    lblParameter->setObjectName(QStringLiteral("lblParameter"));
    // Otherwise the label would guess the format, and a parameter holding something like
    // "<b>x</b>" would be shown as markup instead of as typed.
    lblParameter->setTextFormat(Qt::PlainText);
    lblParameter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long line must not widen the window
    bottomGrid->addWidget(lblParameter, 1, 0, 1, 4);
    // Column 1 holds EditParam, which therefore takes the width the caption and the buttons leave
    // over.
    bottomGrid->setColumnStretch(1, 1);

    pnlProgress = new QWidget(this);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    // The strip keeps its height while still empty, so the layout does not shift when
    // AddProgressbars fills it.
    pnlProgress->setFixedHeight(25);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(dbGridParameters, 1);
    middle->addWidget(lbAdditionalParams);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(PanelSearch);
    layout->addLayout(middle, 1);
    layout->addWidget(bottom);
    layout->addWidget(pnlProgress);

    // Changes of category and of search text lead to the same handler. This signal also fires when
    // code fills the box, because the first item added to an empty box moves the index from -1 to
    // 0.
    connect(cbCategories, &QComboBox::currentIndexChanged, this, [this] { KRunHandler([this] { edtFilterChange(); }); });
    connect(edtFilter, &QLineEdit::textChanged, this, [this] { KRunHandler([this] { edtFilterChange(); }); });

    // The size hint is used because the menu bar has not been laid out yet and its actual height
    // is not known.
    setFixedSize(cClientWidth, cClientHeight + menuBar->sizeHint().height());
    // Opened from the tray or a hot key: on the monitor the user works on.
    KCentreOnPointerScreen(this);
}

// Needs pnlProgress, so it must run after CreateControls, and only once: a widget that already has
// a layout does not accept a second one.
void TFormParameterBrowser::AddProgressbars()
{
    auto *row = new QHBoxLayout(pnlProgress);
    row->setContentsMargins(4, 2, 4, 2);
    FZipProgressBarArchive = new QProgressBar(pnlProgress);
    FZipProgressBarArchive->setObjectName(QStringLiteral("ZipProgressBarArchive"));
    FZipProgressBarItem = new QProgressBar(pnlProgress);
    FZipProgressBarItem->setObjectName(QStringLiteral("ZipProgressBarItem"));
    for (QProgressBar *bar : {FZipProgressBarArchive, FZipProgressBarItem}) {
        // Both bars share one scale, so progress has to be converted to 0 to cProgressMax before
        // it is set, whatever the archive's size.
        bar->setRange(0, cProgressMax);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    // The archive's bar takes half of the strip, the entry's the rest.
    row->addWidget(FZipProgressBarArchive, 1);
    row->addWidget(FZipProgressBarItem, 1);
}
