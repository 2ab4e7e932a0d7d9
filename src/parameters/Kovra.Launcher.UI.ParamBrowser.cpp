#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"

#include "infrastructure/KFilteredTable.h"
#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.Transfer.h" // KASSERT_UNIT
#include "parameters/Kovra.Launcher.ParamComposer.h"
#include "parameters/Kovra.Launcher.ParamHost.h"
#include "parameters/Kovra.Launcher.ParamTable.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "parameters/Kovra.Launcher.UI.ParamEditor.h"
#include "platform/KReadableColor.h"
#include "platform/KWindowPlacement.h"
#include "shell/Kovra.Launcher.Config.h" // cParam_INI

#include <QBrush>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

TFormParameterBrowser *FormParameterBrowser = nullptr;

namespace {

const char *const cUnit = "Kovra.Launcher.UI.ParamBrowser";
constexpr int cClientWidth = 694;
constexpr int cClientHeight = 352;
constexpr int cProgressMax = 1000;

// Table columns, in the order of KParamSearchColumns.
enum { eColCode = 0, eColText = 1, eColConnection = 2, eColCategory = 3 };

IKParameterHost &Host()
{
    IKParameterHost *host = KParameterHost();
    KASSERT_UNIT(host != nullptr, "Assertion failure", cUnit);
    return *host;
}

// The desktop's elevation shield, where its icon theme has one.
QIcon ShieldIcon()
{
    return QIcon::fromTheme(QStringLiteral("security-high"));
}

// The grid's view of the table: the first column's title in blue and a mark
// on the current row's indicator.
class TGridModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    KFilteredTable *Table = nullptr;

    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override
    {
        if (aOrientation == Qt::Horizontal && aSection == eColCode && aRole == Qt::ForegroundRole)
            return QBrush(KAccentColor(QGuiApplication::palette(), QColor(Qt::blue), QPalette::Button));
        if (aOrientation == Qt::Vertical && aRole == Qt::DisplayRole)
            return Table && aSection == Table->CurrentRow() ? QStringLiteral("\u25B6") : QString();
        return QIdentityProxyModel::headerData(aSection, aOrientation, aRole);
    }
};

void SetBar(QProgressBar *aBar, qint64 aDone, qint64 aTotal)
{
    if (!aBar)
        return;
    const int value = aTotal > 0 ? int(qBound(qint64(0), aDone * cProgressMax / aTotal, qint64(cProgressMax)))
                                 : (aDone > 0 ? cProgressMax : 0);
    if (value == aBar->value())
        return;
    aBar->setValue(value);
    // The unpack holds the user-interface thread; paint now, not at the end.
    aBar->repaint();
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

TFormParameterBrowser::TFormParameterBrowser(QWidget *aOwner, const IKApplicationPtr &aApplication)
    : QDialog(aOwner, (aOwner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FSelectedApplication(aApplication)
{
    setWindowTitle(KParamComposer::BrowserCaption(aApplication.get()));
    setModal(true);
    CreateControls();
    FormCreate();
}

TFormParameterBrowser::~TFormParameterBrowser()
{
    if (FormParameterBrowser == this)
        FormParameterBrowser = nullptr;
}

const QStringList &TFormParameterBrowser::TempFieldArray()
{
    static const QStringList fields = KParamSearchColumns();
    return fields;
}

void TFormParameterBrowser::CreateControls()
{
    auto *menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(QStringLiteral("File"));
    MItemClose = file->addAction(QStringLiteral("Close"));
    MItemClose->setShortcut(QKeySequence(Qt::Key_Escape));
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
    edtFilter->installEventFilter(this);
    searchRow->addWidget(edtFilter, 1);
    cbCategories = new QComboBox(PanelSearch);
    cbCategories->setObjectName(QStringLiteral("cbCategories"));
    cbCategories->setFixedWidth(145);
    searchRow->addWidget(cbCategories);
    btnAdditionalParameters = new QToolButton(PanelSearch);
    btnAdditionalParameters->setObjectName(QStringLiteral("btnAdditionalParameters"));
    QIcon ticks = QIcon::fromTheme(QStringLiteral("view-list-details"));
    if (ticks.isNull())
        ticks = style()->standardIcon(QStyle::SP_FileDialogListView);
    btnAdditionalParameters->setIcon(ticks);
    btnAdditionalParameters->setToolTip(QStringLiteral("Additional parameters"));
    btnAdditionalParameters->setPopupMode(QToolButton::MenuButtonPopup);
    PopupMenuAdditionalParameters = new QMenu(btnAdditionalParameters);
    PopupMenuAdditionalParameters->setObjectName(QStringLiteral("PopupMenuAdditionalParameters"));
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
    dbGridParameters->setColumnHidden(eColCategory, true);
    dbGridParameters->setColumnWidth(eColCode, 200);
    dbGridParameters->setColumnWidth(eColText, 252);
    dbGridParameters->setColumnWidth(eColConnection, 200);
    dbGridParameters->horizontalHeader()->setHighlightSections(false);
    dbGridParameters->verticalHeader()->setDefaultSectionSize(dbGridParameters->fontMetrics().height() + 6);
    dbGridParameters->verticalHeader()->setMinimumWidth(14);
    // The selection stays visible without the focus.
    QPalette grid = dbGridParameters->palette();
    grid.setBrush(QPalette::Inactive, QPalette::Highlight, grid.brush(QPalette::Active, QPalette::Highlight));
    grid.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                  grid.brush(QPalette::Active, QPalette::HighlightedText));
    dbGridParameters->setPalette(grid);
    dbGridParameters->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbGridParameters, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aPos) { ShowPopupMenu(dbGridParameters, aPos); });
    connect(dbGridParameters, &QAbstractItemView::doubleClicked, this,
            [this] { KRunHandler([this] { dbGridParametersDblClick(); }); });
    connect(dbGridParameters, &QAbstractItemView::clicked, this, [this] {
        // dbGridParametersCellClick
        lbAdditionalParams->hide();
        ClntDSetParametersAfterScroll();
    });
    connect(dbGridParameters->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &aCurrent) {
                if (!FSyncing && aCurrent.isValid())
                    ClntDSetParameters->SetCurrentRow(aCurrent.row());
            });
    connect(ClntDSetParameters, &KFilteredTable::CurrentRowChanged, this, [this] {
        SyncGridToTable();
        ClntDSetParametersAfterScroll();
    });
    connect(ClntDSetParameters, &QAbstractItemModel::modelReset, this, [this] { SyncGridToTable(); });

    lbAdditionalParams = new QListWidget(this);
    lbAdditionalParams->setObjectName(QStringLiteral("lbAdditionalParams"));
    lbAdditionalParams->setFixedWidth(150);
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
    connect(btnOK, &QToolButton::clicked, this, [this] { KRunHandler([this] { btnOKClick(btnOK); }); });
    connect(PMItemRun, &QAction::triggered, this, [this] { KRunHandler([this] { btnOKClick(PMItemRun); }); });
    connect(PMItemRunasadministrator, &QAction::triggered, this,
            [this] { KRunHandler([this] { btnOKClick(PMItemRunasadministrator); }); });
    bottomGrid->addWidget(btnOK, 0, 2);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    bottomGrid->addWidget(btnCancel, 0, 3);
    lblParameter = new QLabel(bottom);
    lblParameter->setObjectName(QStringLiteral("lblParameter"));
    lblParameter->setTextFormat(Qt::PlainText);
    lblParameter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long line must not widen the window
    bottomGrid->addWidget(lblParameter, 1, 0, 1, 4);
    bottomGrid->setColumnStretch(1, 1);

    pnlProgress = new QWidget(this);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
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

    connect(cbCategories, &QComboBox::currentIndexChanged, this, [this] { KRunHandler([this] { edtFilterChange(); }); });
    connect(edtFilter, &QLineEdit::textChanged, this, [this] { KRunHandler([this] { edtFilterChange(); }); });

    setFixedSize(cClientWidth, cClientHeight + menuBar->sizeHint().height());
    // Opened from the tray or a hot key: on the monitor the user works on.
    KCentreOnPointerScreen(this);
}

void TFormParameterBrowser::AddProgressbars()
{
    auto *row = new QHBoxLayout(pnlProgress);
    row->setContentsMargins(4, 2, 4, 2);
    FZipProgressBarArchive = new QProgressBar(pnlProgress);
    FZipProgressBarArchive->setObjectName(QStringLiteral("ZipProgressBarArchive"));
    FZipProgressBarItem = new QProgressBar(pnlProgress);
    FZipProgressBarItem->setObjectName(QStringLiteral("ZipProgressBarItem"));
    for (QProgressBar *bar : {FZipProgressBarArchive, FZipProgressBarItem}) {
        bar->setRange(0, cProgressMax);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    // The archive's bar takes half of the strip, the entry's the rest.
    row->addWidget(FZipProgressBarArchive, 1);
    row->addWidget(FZipProgressBarItem, 1);
}

void TFormParameterBrowser::FormCreate()
{
    IKParameterHost &host = Host();
    SetElevationRequired(host.IsRunAsAdmin());
    AddProgressbars();
    LoadParametrs();
    {
        // Filling the box is not a choice of the user: no search yet.
        const QSignalBlocker block(cbCategories);
        cbCategories->clear();
        cbCategories->addItem(QString::fromLatin1(cAllCategories));
        cbCategories->addItems(host.ParamCategories().Items());
        cbCategories->setCurrentIndex(0);
    }
    if (HasCategory()) {
        const QString category = FSelectedApplication->GetFixedParameter();
        for (int i = 1; i < cbCategories->count(); ++i)
            if (KSameText(cbCategories->itemText(i), category)) {
                const QSignalBlocker block(cbCategories);
                cbCategories->setCurrentIndex(i);
                break;
            }
        edtFilterChange();
    }
    const bool launch = static_cast<bool>(FSelectedApplication);
    btnOK->setEnabled(launch);
    PMItemRun->setEnabled(launch);
    PMItemRunasadministrator->setEnabled(launch);
    if (launch) {
        QStringList codes;
        for (int i = 0; i < ClntDSetParameters->VisibleCount(); ++i)
            codes << ClntDSetParameters->Value(i, eColCode);
        ClntDSetParameters->SetCurrentRow(
            KParamComposer::StartRow(codes, FSelectedApplication->GetLastUsedParamName()));
    }
    SyncGridToTable();
    ClntDSetParametersAfterScroll();
    // The user comes to type a part of the parameter's name.
    edtFilter->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Table, search and the composed parameter

void TFormParameterBrowser::LoadParametrs()
{
    IKParameterHost &host = Host();
    TKParameters &store = host.Parameters();
    lbAdditionalParams->clear();
    PopupMenuAdditionalParameters->clear();
    const QList<TKAdditionalParameter *> additional = KFillParamTable(*ClntDSetParameters, host.Parameters());
    for (TKAdditionalParameter *parameter : additional) {
        const QString name = parameter->Name();
        auto *item = new QListWidgetItem(name, lbAdditionalParams);
        item->setData(Qt::UserRole, name);
        // Ticks are this launch's choice only and start at DefaultInclude
        // with every fill; they are never written back.
        auto *tick = new QAction(PopupMenuAdditionalParameters);
        tick->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        tick->setToolTip(parameter->Parameter());
        tick->setData(parameter->Parameter());
        tick->setCheckable(true);
        tick->setChecked(parameter->DefaultInclude());
        connect(tick, &QAction::triggered, this, [this] { EditParamChange(); });
        PopupMenuAdditionalParameters->addAction(tick);
    }
    SyncGridToTable();
    ClntDSetParametersAfterScroll();
    // A new category is offered from the next browser on; this one's box
    // stays as it is.
    host.LoadParamCategories();
}

void TFormParameterBrowser::edtFilterChange()
{
    const QString expression = KParamFilterExpression(edtFilter->text(), cbCategories->currentText());
    QString error;
    if (!ClntDSetParameters->SetFilter(expression, &error))
        // The builder quotes every text it takes, so this is a fault of ours.
        throw std::logic_error(QStringLiteral("Filter \"%1\": %2").arg(expression, error).toStdString());
    SyncGridToTable();
    ClntDSetParametersAfterScroll();
}

void TFormParameterBrowser::SyncGridToTable()
{
    if (FSyncing)
        return;
    FSyncing = true;
    const int row = ClntDSetParameters->CurrentRow();
    QItemSelectionModel *selection = dbGridParameters->selectionModel();
    if (row < 0) {
        selection->clear();
    } else {
        const QModelIndex index = dbGridParameters->model()->index(row, eColCode);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        dbGridParameters->scrollTo(index);
    }
    dbGridParameters->verticalHeader()->viewport()->update();
    FSyncing = false;
}

TKConnectionParameter *TFormParameterBrowser::CurrentParameter() const
{
    return KParamTableCurrentParameter(*ClntDSetParameters);
}

void TFormParameterBrowser::ClntDSetParametersAfterScroll()
{
    if (ClntDSetParameters->CurrentRow() < 0) {
        EditParam->setText(QString());
    } else {
        EditParam->setText(KParamComposer::SelectedParameterText(
            ClntDSetParameters->CurrentValue(QString::fromLatin1(cParamTextColumn)),
            ClntDSetParameters->CurrentValue(QString::fromLatin1(cParamConnectionColumn))));
    }
    EditParamChange();
}

QString TFormParameterBrowser::Parameter() const
{
    QVector<TKAdditionalChoice> choices;
    for (QAction *tick : PopupMenuAdditionalParameters->actions())
        choices.append({tick->data().toString(), tick->isChecked()});
    const TKConnectionParameter *current = CurrentParameter();
    const bool exclude = current && current->ExcludeAdditionalParams();
    return KParamComposer::ComposeParameter(choices, exclude, EditParam->text());
}

void TFormParameterBrowser::EditParamChange()
{
    lblParameter->setText(KParamComposer::ParameterLabel(Parameter()));
}

bool TFormParameterBrowser::HasCategory() const
{
    return KParamComposer::HasCategory(FSelectedApplication.get(), Host().ParamCategories());
}

// ---------------------------------------------------------------------------
// Launch

void TFormParameterBrowser::SetElevationRequired(bool aValue)
{
    FElevationRequired = aValue;
    btnOK->setIcon(aValue ? ShieldIcon() : QIcon());
    btnOK->setToolTip(aValue ? QStringLiteral("Runs as administrator") : QString());
}

void TFormParameterBrowser::btnOKClick(QObject *aSender)
{
    if (aSender == PMItemRun || aSender == PMItemRunasadministrator)
        SetElevationRequired(aSender == PMItemRunasadministrator);
    IKParameterHost &host = Host();
    host.SetIsRunAsAdmin(FElevationRequired);
    KASSERT_UNIT(FSelectedApplication != nullptr, "Assertion failure", cUnit);
    // The choice as it is at the click: the copy step may show windows whose
    // closing re-activates this one, which refills the selected parameter box.
    const QString parameter = Parameter();
    const QString code = ClntDSetParameters->CurrentValue(QString::fromLatin1(cParamCode));
    const IKApplicationPtr application = FSelectedApplication;
    if (application->CopyFromSourceFolder()) {
        FZipProgressBarArchive->setValue(0);
        FZipProgressBarItem->setValue(0);
        application->UnZip();
        application->RunExecutable(parameter);
        application->SetLastUsedParamName(code);
    }
    accept();
}

void TFormParameterBrowser::ArchiveProgress(qint64 aDone, qint64 aTotal)
{
    SetBar(FZipProgressBarArchive, aDone, aTotal);
}

void TFormParameterBrowser::EntryProgress(const QString &, qint64 aDone, qint64 aTotal)
{
    SetBar(FZipProgressBarItem, aDone, aTotal);
}

void TFormParameterBrowser::dbGridParametersDblClick()
{
    if (btnOK->isEnabled())
        btnOK->click();
}

void TFormParameterBrowser::keyPressEvent(QKeyEvent *aEvent)
{
    // btnOK is the default button; a split button cannot be one by itself.
    if ((aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter)
        && (aEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (btnOK->isEnabled())
            btnOK->click();
        aEvent->accept();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

// ---------------------------------------------------------------------------
// Other handlers

void TFormParameterBrowser::changeEvent(QEvent *aEvent)
{
    QDialog::changeEvent(aEvent);
    if (aEvent->type() == QEvent::ActivationChange && isActiveWindow())
        ClntDSetParametersAfterScroll(); // FormActivate
}

bool TFormParameterBrowser::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == edtFilter && aEvent->type() == QEvent::KeyPress) {
        // edtFilterKeyUp: the list is walked from the search box.
        const int key = static_cast<QKeyEvent *>(aEvent)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            if (key == Qt::Key_Up)
                ClntDSetParameters->Prior();
            else
                ClntDSetParameters->Next();
            return true;
        }
    } else if (aWatched == lbAdditionalParams && aEvent->type() == QEvent::FocusOut) {
        // lbAdditionalParamsExit; its own popup menu does not count.
        if (static_cast<QFocusEvent *>(aEvent)->reason() != Qt::PopupFocusReason)
            lbAdditionalParams->hide();
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TFormParameterBrowser::btnAdditionalParametersClick()
{
    if (lbAdditionalParams->isHidden()) {
        lbAdditionalParams->show();
        lbAdditionalParams->setFocus(Qt::OtherFocusReason);
    } else {
        lbAdditionalParams->hide();
    }
}

void TFormParameterBrowser::MItemSearchClick()
{
    edtFilter->setFocus(Qt::ShortcutFocusReason);
    edtFilter->selectAll();
}

void TFormParameterBrowser::ShowPopupMenu(QWidget *aSource, const QPoint &aPos)
{
    PopupMenuPopup(aSource);
    QWidget *view = aSource == dbGridParameters ? dbGridParameters->viewport() : lbAdditionalParams->viewport();
    PopupMenu->popup(view->mapToGlobal(aPos));
}

void TFormParameterBrowser::PopupMenuPopup(QWidget *aSource)
{
    FPopupSource = aSource;
    const bool selected = SelectedParameter() != nullptr;
    PMItemDelete->setEnabled(selected);
    PMItemEdit->setEnabled(selected);
}

QString TFormParameterBrowser::SelectedParameterKey() const
{
    if (FPopupSource == lbAdditionalParams) {
        const QList<QListWidgetItem *> items = lbAdditionalParams->selectedItems();
        if (!items.isEmpty())
            return items.first()->data(Qt::UserRole).toString();
    }
    if (FPopupSource == dbGridParameters && ClntDSetParameters->CurrentRow() >= 0)
        return ClntDSetParameters->CurrentValue(QString::fromLatin1(cParamCode));
    return QString();
}

TKParameterBase *TFormParameterBrowser::SelectedParameter() const
{
    const QString key = SelectedParameterKey();
    return key.isEmpty() ? nullptr : Host().Parameters().Find(key);
}

void TFormParameterBrowser::RunEditor(TKParameterBase *aParameter, TKParameterBase *aCopyFrom)
{
    // The editor goes when its run ends, however it ends.
    std::unique_ptr<TFormParamEditor> editor = std::make_unique<TFormParamEditor>(this, aParameter);
    FormParamEditor = editor.get();
    if (aCopyFrom)
        editor->LoadData(aCopyFrom);
    const int result = editor->exec();
    editor.reset();
    if (result == QDialog::Accepted)
        LoadParametrs();
}

void TFormParameterBrowser::PMItemAddClick()
{
    RunEditor(nullptr, nullptr);
}

void TFormParameterBrowser::PMItemCopyClick()
{
    if (TKParameterBase *source = SelectedParameter())
        RunEditor(nullptr, source);
}

void TFormParameterBrowser::PMItemEditClick()
{
    if (TKParameterBase *parameter = SelectedParameter())
        RunEditor(parameter, nullptr);
}

void TFormParameterBrowser::PMItemDeleteClick()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Launcher"), QString::fromLatin1(cDeleteParameterQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    IKParameterHost &host = Host();
    QString saveError;
    if (SelectedParameter()) {
        TKParameters &store = host.Parameters();
        store.Remove(SelectedParameterKey());
        if (!store.SaveData(host.ParentFolder() + QString::fromLatin1(cParam_INI)))
            saveError = store.SaveError();
    }
    LoadParametrs();
    if (!saveError.isEmpty())
        throw std::runtime_error(saveError.toStdString());
}

void TFormParameterBrowser::PMItemUpdateClick()
{
    LoadParametrs();
}
