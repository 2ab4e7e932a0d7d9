#include "shell/UnitMDIMain.h"

#include "infrastructure/BackgroundWorker.h"
#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"

#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.UI.Downloader.h"
#include "notes/Kovra.Launcher.Clipboard.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"
#include "catalogue/Kovra.Launcher.RecentItems.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "platform/KPlatform.h"
#include "platform/KReadableColor.h"
#include "platform/Kovra.Utils.Gui.h"
#include "shell/Kovra.Launcher.LaunchFlow.h"
#include "platform/KWindowPlacement.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"
#include "shell/Kovra.Launcher.UI.Images.h"
#include "shell/Kovra.Launcher.UI.RecentMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormMDIMain *FormMDIMain = nullptr;

namespace {

constexpr int cClientWidth = 360;
constexpr int cClientHeight = 480;

const char *const cAlreadyRunning = "Aplication is already running.\r\nOnly single instance allowed.";
const char *const cGroupFileNotWhole =
    "Group.kini could not be read completely; changes to groups will not be saved until it is repaired.";

// The message boxes of the program show the texts as they are; the "\r\n"
// of the fixed texts is a line break.
QString BoxText(const QString &aText)
{
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation (FormCreate)

TFormMDIMain::TFormMDIMain(const QString &aParentFolder, QWidget *aParent)
    : QMainWindow(aParent)
{
    FormMDIMain = this;
    setWindowTitle(QStringLiteral("Launcher"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    CreateControls();

    // FormCreate, in its order.
    setAcceptDrops(true); // dropped files become groups
    FFixedMenuItems = PopupMenuTray->actions();
    FInitialized = false;
    if (aParentFolder.isEmpty())
        FParentFolder = KResolveParentFolder(QCoreApplication::applicationDirPath());
    else
        FParentFolder = aParentFolder.endsWith(QLatin1Char('/')) ? aParentFolder : aParentFolder + QLatin1Char('/');
    {
        const QSignalBlocker block(MItemAutoStart);
        MItemAutoStart->setChecked(AddToStartup(QString::fromLatin1(cKovraLauncher), REG_READ));
    }
    LoadConfig();
    PanelDeveloper->setText(FAdvanced.CreditText);
    RegisterFindHotKey();
    RegisterHotKey();
    ShowConnectionsPath();

    CreateLaunchFlow();
    KSetLaunchHost(this);
    KSetParameterHost(this);
}

TFormMDIMain::~TFormMDIMain()
{
    FormDestroy();
    if (KLaunchHost() == this)
        KSetLaunchHost(nullptr);
    if (KParameterHost() == this)
        KSetParameterHost(nullptr);
    if (FormMDIMain == this)
        FormMDIMain = nullptr;
}

void TFormMDIMain::CreateControls()
{
    auto *central = new QWidget(this);
    central->setFixedSize(cClientWidth, cClientHeight);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CreateSettingsPanel(central);
    layout->addWidget(grpSettings);

    tvApplications = new QTreeWidget(central);
    tvApplications->setObjectName(QStringLiteral("tvApplications"));
    tvApplications->setHeaderHidden(true);
    tvApplications->setIndentation(25);
    tvApplications->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvApplications->setSortingEnabled(true);
    tvApplications->sortByColumn(0, Qt::AscendingOrder);
    tvApplications->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tvApplications, 1);

    lblAppListNotUpdated = new QLabel(QStringLiteral("Application List not updated. Please update manually."), central);
    lblAppListNotUpdated->setObjectName(QStringLiteral("lblAppListNotUpdated"));
    KSetAccentTextColor(lblAppListNotUpdated, Qt::red);
    lblAppListNotUpdated->setCursor(Qt::PointingHandCursor);
    lblAppListNotUpdated->setAlignment(Qt::AlignCenter);
    lblAppListNotUpdated->hide();
    lblAppListNotUpdated->installEventFilter(this);
    layout->addWidget(lblAppListNotUpdated);

    PanelDeveloper = new QLabel(central);
    PanelDeveloper->setObjectName(QStringLiteral("PanelDeveloper"));
    PanelDeveloper->setAlignment(Qt::AlignCenter);
    PanelDeveloper->setFrameShape(QFrame::StyledPanel);
    PanelDeveloper->setWordWrap(true);
    layout->addWidget(PanelDeveloper);

    setCentralWidget(central);

    PopupMenuListView = new QMenu(this);
    PMItemAddGroup = PopupMenuListView->addAction(QStringLiteral("Add Group"));
    PMItemDeleteGroup = PopupMenuListView->addAction(QStringLiteral("Delete Group"));
    PMItemEditGroup = PopupMenuListView->addAction(QStringLiteral("Edit Group"));
    PopupMenuListView->addSeparator();
    PMItemUpdate = PopupMenuListView->addAction(QStringLiteral("Update"));
    connect(PMItemUpdate, &QAction::triggered, this, [this] { UpdateApplicationList(true); });
    connect(tvApplications, &QWidget::customContextMenuRequested, this, [this](const QPoint &aPos) {
        // Any click selects the node under the pointer, so the menu acts on it.
        if (QTreeWidgetItem *item = tvApplications->itemAt(aPos))
            tvApplications->setCurrentItem(item);
        if (FAppList)
            FAppList->PopupMenuListViewPopup();
        PopupMenuListView->popup(tvApplications->viewport()->mapToGlobal(aPos));
    });
    connect(tvApplications, &QTreeWidget::itemDoubleClicked, this, [this] { tvApplicationsDblClick(); });

    CreateMainMenu();
    CreateTrayMenu();
    CreateFindActions();
    CreateTrayIcon();
    CreateNotesActions();
    CreateAppList();
    CreateGroupActions();
    CreateBackupActions();
    CreateUpdateActions();

    // A fixed border: the client area keeps its size, the menu bar adds to it.
    adjustSize();
    setFixedSize(sizeHint());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormMDIMain::CreateSettingsPanel(QWidget *aParent)
{
    grpSettings = new QGroupBox(QStringLiteral(" Settings "), aParent);
    grpSettings->setObjectName(QStringLiteral("grpSettings"));
    auto *grid = new QGridLayout(grpSettings);

    grid->addWidget(new QLabel(QStringLiteral("Connections"), grpSettings), 0, 0);
    auto *connectionRow = new QHBoxLayout;
    edtConnection = new QLineEdit(grpSettings);
    edtConnection->setObjectName(QStringLiteral("edtConnection"));
    edtConnection->setReadOnly(true);
    edtConnectionRightButton = edtConnection->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                                        QLineEdit::TrailingPosition);
    edtConnectionRightButton->setToolTip(QStringLiteral("Use the default connections file"));
    connect(edtConnectionRightButton, &QAction::triggered, this, [this] { edtConnectionRightButtonClick(); });
    connectionRow->addWidget(edtConnection, 1);
    auto *browse = new QToolButton(grpSettings);
    browse->setObjectName(QStringLiteral("sBtnBrowseConnection"));
    sBtnBrowseConnection = new QAction(QStringLiteral("..."), browse);
    sBtnBrowseConnection->setIconText(QStringLiteral("...")); // else the button strips the dots
    browse->setDefaultAction(sBtnBrowseConnection);
    browse->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(sBtnBrowseConnection, &QAction::triggered, this, [this] { sBtnBrowseConnectionClick(); });
    connectionRow->addWidget(browse);
    grid->addLayout(connectionRow, 0, 1, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Hotkey"), grpSettings), 1, 0);
    hKeyGeneral = new TKHotKeyEdit(grpSettings);
    hKeyGeneral->setObjectName(QStringLiteral("hKeyGeneral"));
    hKeyGeneral->SetHotKey(cConfigDefaultHotKey);
    grid->addWidget(hKeyGeneral, 1, 1);
    lblHotKeyRemark = new QLabel(QStringLiteral(" Need to restart application "), grpSettings);
    grid->addWidget(lblHotKeyRemark, 1, 2, 1, 2);
    lblHotKeyStatus = new QLabel(grpSettings);
    lblHotKeyStatus->setObjectName(QStringLiteral("lblHotKeyStatus"));
    KSetAccentTextColor(lblHotKeyStatus, Qt::red);
    lblHotKeyStatus->setWordWrap(true);
    lblHotKeyStatus->hide();
    grid->addWidget(lblHotKeyStatus, 2, 0, 1, 4);

    grid->addWidget(new QLabel(QStringLiteral("Recent count"), grpSettings), 3, 0);
    sEdtRecentItemCount = new QSpinBox(grpSettings);
    sEdtRecentItemCount->setObjectName(QStringLiteral("sEdtRecentItemCount"));
    sEdtRecentItemCount->setRange(0, cConfigMaxRecentCount);
    sEdtRecentItemCount->setValue(cConfigDefaultRecentCount);
    grid->addWidget(sEdtRecentItemCount, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Group "), grpSettings), 3, 2, Qt::AlignRight);
    cbGroupItems = new QComboBox(grpSettings);
    cbGroupItems->setObjectName(QStringLiteral("cbGroupItems"));
    cbGroupItems->addItems({QStringLiteral("<None>"), QStringLiteral("<ALL>"), QStringLiteral("Applications"),
                            QStringLiteral("Categories")});
    connect(cbGroupItems, &QComboBox::currentIndexChanged, this, [this] { cbGroupItemsChange(); });
    grid->addWidget(cbGroupItems, 3, 3);

    grpSettings->hide();
}

void TFormMDIMain::CreateMainMenu()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    MItemParameters = file->addAction(QStringLiteral("Parameters"));
    MItemParameters->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(MItemParameters, &QAction::triggered, this, [this] { OpenParamBrowser(nullptr); });
    MItemHide = file->addAction(QStringLiteral("Hide"));
    MItemHide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(MItemHide, &QAction::triggered, this, [this] { PMItemShowHideClick(); });
    MItemExit = file->addAction(QStringLiteral("Exit"));
    MItemExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(MItemExit, &QAction::triggered, this, [this] { PMItemExitClick(); });

    QMenu *settings = menuBar()->addMenu(QStringLiteral("Settings"));
    MItemAutoStart = settings->addAction(QStringLiteral("Auto Start"));
    MItemAutoStart->setCheckable(true);
    // The check follows the auto-start entry, so it is set by the handler.
    connect(MItemAutoStart, &QAction::triggered, this, [this] { MItemAutoStartClick(); });
    MItemStartMinimized = settings->addAction(QStringLiteral("Start Minimized"));
    MItemStartMinimized->setCheckable(true);
    MItemShowHideSettings = settings->addAction(QStringLiteral("Show/Hide"));
    MItemShowHideSettings->setCheckable(true);
    connect(MItemShowHideSettings, &QAction::toggled, this, [this] { MItemShowHideSettingsClick(); });
    MItemImmediateUpdate = settings->addAction(QStringLiteral("Immediate Update"));
    MItemImmediateUpdate->setCheckable(true);
    MItemAutobackup = settings->addAction(QStringLiteral("Auto backup"));
    MItemAutobackup->setCheckable(true);
    MItemBackup = settings->addAction(QStringLiteral("Backup"));
    MItemRestore = settings->addAction(QStringLiteral("Restore"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    MItemCheckForUpdate = help->addAction(QStringLiteral("Check for update"));
}

void TFormMDIMain::CreateTrayMenu()
{
    PopupMenuTray = new QMenu(this);
    PopupMenuTray->setObjectName(QStringLiteral("PopupMenuTray"));

    PMItemAppSep = PopupMenuTray->addSeparator();
    PMItemAppSep->setEnabled(false);

    auto *applications = new QMenu(QStringLiteral("Applications"), PopupMenuTray);
    PMItemApplications = PopupMenuTray->addMenu(applications);
    PMItemApplications->setVisible(false);

    auto *categories = new QMenu(QStringLiteral("Categories"), PopupMenuTray);
    PMItemCategories = PopupMenuTray->addMenu(categories);
    PMItemCategories->setVisible(false);

    PMItemFavorite = PopupMenuTray->addAction(QStringLiteral("Favorite"));
    PMItemFavorite->setEnabled(false);

    auto *notes = new QMenu(QStringLiteral("Notes"), PopupMenuTray);
    PMItemAddFromClipboard = notes->addAction(QStringLiteral("Add From Clipboard"));
    PMItemViewEditNotes = notes->addAction(QStringLiteral("View/Edit Notes"));
    PMItemNotes = PopupMenuTray->addMenu(notes);

    auto *recent = new QMenu(QStringLiteral("Recent Items"), PopupMenuTray);
    PMItemRecentItems = PopupMenuTray->addMenu(recent);
    // Qt never opens a sub-menu again once it was hovered while empty, so the
    // entry is only enabled while its sub-menu has entries.
    PMItemRecentItems->setEnabled(false);

    PopupMenuTray->addSeparator();
    PMItemTrayUpdate = PopupMenuTray->addAction(QStringLiteral("Update"));
    connect(PMItemTrayUpdate, &QAction::triggered, this, [this] { UpdateApplicationList(true); });
    PMItemRunasAdministrator = PopupMenuTray->addAction(QStringLiteral("Run as administrator"));
    PMItemRunasAdministrator->setCheckable(true);
    PopupMenuTray->addSeparator();
    PMItemShowHide = PopupMenuTray->addAction(QStringLiteral("Show/Hide"));
    connect(PMItemShowHide, &QAction::triggered, this, [this] { PMItemShowHideClick(); });
    PopupMenuTray->addSeparator();
    PMItemExit = PopupMenuTray->addAction(QStringLiteral("E&xit"));
    PMItemExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(PMItemExit, &QAction::triggered, this, [this] { PMItemExitClick(); });

    // Pictures of the design-time entries, by their image-list index.
    const TKImageList20 &images = TKImageList20::Instance();
    const std::pair<QAction *, int> pictures[] = {
        {PMItemApplications, 45}, {PMItemCategories, 44},     {PMItemNotes, 43},
        {PMItemAddFromClipboard, 20}, {PMItemViewEditNotes, 49}, {PMItemRecentItems, 47},
        {PMItemTrayUpdate, 46},   {PMItemRunasAdministrator, 42}, {PMItemShowHide, 19},
        {PMItemExit, 39},         {PMItemAddGroup, 30},       {PMItemDeleteGroup, 31},
        {PMItemEditGroup, 32},    {PMItemUpdate, 46}};
    for (const auto &[action, index] : pictures)
        action->setIcon(images.Icon(index));

    connect(PopupMenuTray, &QMenu::aboutToShow, this, [this] {
        if (!FAppList)
            return;
        TKTrayPopupContext context;
        NotesPopupContext(context);
        UpdatePopupContext(context);
        if (!FAppList->PopupMenuTrayPopup(context))
            QTimer::singleShot(0, PopupMenuTray, &QMenu::close); // refused: it cannot be stopped from here
    });
}

void TFormMDIMain::CreateTrayIcon()
{
    TrayIcon = new QSystemTrayIcon(this);
    QIcon icon = QIcon::fromTheme(QStringLiteral("system-run"));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    TrayIcon->setIcon(icon);
    setWindowIcon(icon);
    TrayIcon->setToolTip(QStringLiteral("Launcher"));
    TrayIcon->setContextMenu(PopupMenuTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason aReason) { TrayIconActivated(int(aReason)); });
    // Shown even when no tray is there yet: at login the panel often comes
    // up after the programs started with the session, and Qt docks a visible
    // icon as soon as a tray appears.
    TrayIcon->show();
}

void TFormMDIMain::CreateAppList()
{
    TKAppListWidgets w;
    w.MainWindow = this;
    w.PopupMenuTray = PopupMenuTray;
    w.PMItemAppSep = PMItemAppSep;
    w.PMItemApplications = PMItemApplications;
    w.PMItemCategories = PMItemCategories;
    w.PMItemFavorite = PMItemFavorite;
    w.PMItemNotes = PMItemNotes;
    w.PMItemAddFromClipboard = PMItemAddFromClipboard;
    w.PMItemViewEditNotes = PMItemViewEditNotes;
    w.PMItemRecentItems = PMItemRecentItems;
    w.PMItemTrayUpdate = PMItemTrayUpdate;
    w.PMItemRunasAdministrator = PMItemRunasAdministrator;
    w.PMItemShowHide = PMItemShowHide;
    w.PMItemExit = PMItemExit;
    w.tvApplications = tvApplications;
    w.PMItemUpdate = PMItemUpdate;
    w.PMItemEditGroup = PMItemEditGroup;
    w.PMItemDeleteGroup = PMItemDeleteGroup;
    w.lblAppListNotUpdated = lblAppListNotUpdated;
    w.cbGroupItems = cbGroupItems;
    w.MItemImmediateUpdate = MItemImmediateUpdate;
    w.AppGroups = [this]() -> TKApplicationGroups & { return AppGroups(); };
    w.AddDisplayLabel = [this](const QString &aLabel) { DisplayLabels().Add(aLabel); };
    FAppList = new TKAppList(w, this);
    connect(FAppList, &TKAppList::LaunchRequested, this,
            [this](IKApplicationPtr aApplication) { LaunchItem(aApplication); });
}

// ---------------------------------------------------------------------------
// Stores

TKApplicationGroups &TFormMDIMain::AppGroups()
{
    if (!FAppGroups) {
        FAppGroups = std::make_unique<TKApplicationGroups>();
        FAppGroups->LoadData(FParentFolder + QString::fromLatin1(cGroup_INI));
        // Such a file is never overwritten (what could not be read would be
        // lost), so every change to the groups will be dropped at exit: the
        // user must hear it now, not find it out later.
        if (!FAppGroups->IsLoaded())
            QMessageBox::warning(KDialogOwner(this), QStringLiteral("Launcher"),
                                 BoxText(QString::fromLatin1(cGroupFileNotWhole) + QStringLiteral("\r\n") +
                                         FAppGroups->LoadError()));
    }
    return *FAppGroups;
}

TKApplicationGroups &TFormMDIMain::AppGroupTemplates()
{
    if (!FTemplateGroups) {
        FTemplateGroups = std::make_unique<TKApplicationGroups>();
        FTemplateGroups->LoadData(FParentFolder + QString::fromLatin1(cTemplateGroup_INI));
    }
    return *FTemplateGroups;
}

TKRecentItems &TFormMDIMain::RecentItems()
{
    if (!FRecentItems) {
        FRecentItems = std::make_unique<TKRecentItems>();
        FRecentItems->SetOnChange([this](TKRecentItem *) { OnRecentItemsChange(); });
    }
    return *FRecentItems;
}

TKSortedStringList &TFormMDIMain::DisplayLabels()
{
    if (!FDisplayLabels)
        FDisplayLabels = std::make_unique<TKSortedStringList>();
    return *FDisplayLabels;
}

TKSortedStringList &TFormMDIMain::ParamCategories()
{
    if (!FParamCategories) {
        FParamCategories = std::make_unique<TKSortedStringList>();
        LoadParamCategories();
    }
    return *FParamCategories;
}

// ---------------------------------------------------------------------------
// Settings

void TFormMDIMain::LoadConfig()
{
    const TKConfig config = KLoadConfig(FParentFolder + QString::fromLatin1(cConfig_INI));
    FAdvanced = config.Advanced;
    kplatform::SetElevationCommand(FAdvanced.ElevationCommand);
    KSetErrorContact(FAdvanced.DeveloperContact);
    const TKBasicConfig &b = config.Basic;
    MItemAutobackup->setChecked(b.AutoBackUpOnExit);
    MItemStartMinimized->setChecked(b.StartMinimized);
    MItemImmediateUpdate->setChecked(b.ImediateUpdate);
    PMItemRunasAdministrator->setChecked(b.RunAsAdmin);
    SetConnectionsFileName(b.FileName);
    hKeyGeneral->SetHotKey(b.HotKey);
    sEdtRecentItemCount->setValue(b.RecentItemsCount);
    // Loading a setting is not a change of the grouping mode.
    const QSignalBlocker block(cbGroupItems);
    cbGroupItems->setCurrentIndex(b.GroupItems);
}

TKBasicConfig TFormMDIMain::CurrentConfig() const
{
    TKBasicConfig b;
    b.AutoBackUpOnExit = MItemAutobackup->isChecked();
    b.StartMinimized = MItemStartMinimized->isChecked();
    b.ImediateUpdate = MItemImmediateUpdate->isChecked();
    b.RunAsAdmin = PMItemRunasAdministrator->isChecked();
    b.HotKey = hKeyGeneral->HotKey();
    b.RecentItemsCount = sEdtRecentItemCount->value();
    b.GroupItems = qMax(0, cbGroupItems->currentIndex());
    b.FileName = ConnectionsFileName();
    return b;
}

bool TFormMDIMain::SaveConfig(QString *aError)
{
    // The automatic backup comes before any file of this session is written.
    if (!AutoBackup(aError))
        return false;
    return KSaveConfig(FParentFolder + QString::fromLatin1(cConfig_INI), CurrentConfig(), aError);
}

void TFormMDIMain::ReloadFromIni()
{
    LoadConfig();
    PanelDeveloper->setText(FAdvanced.CreditText);
    KFreeAndNil(FParameters);
    KFreeAndNil(FTemplateGroups);
    KFreeAndNil(FAppGroups);
    UpdateApplicationList(true);
}

void TFormMDIMain::SetConnectionsFileName(const QString &aFileName)
{
    Connections().SetFileName(aFileName);
    if (edtConnection)
        ShowConnectionsPath();
}

void TFormMDIMain::ShowConnectionsPath()
{
    const QString path = Connections().FileName();
    edtConnection->setText(path);
    edtConnection->setCursorPosition(0);
    edtConnection->setToolTip(path);
}

void TFormMDIMain::edtConnectionRightButtonClick()
{
    SetConnectionsFileName(QString());
}

void TFormMDIMain::sBtnBrowseConnectionClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Connections"), QString(),
                                                      QStringLiteral("Ini files (*.ini);;All files (*)"));
    if (!file.isEmpty())
        SetConnectionsFileName(file);
}

void TFormMDIMain::cbGroupItemsChange()
{
    UpdateApplicationList(false);
}

void TFormMDIMain::MItemShowHideSettingsClick()
{
    grpSettings->setVisible(MItemShowHideSettings->isChecked());
}

// ---------------------------------------------------------------------------
// Tree and tray menu

void TFormMDIMain::UpdateApplicationList(bool aForceUpdate)
{
    emit ApplicationListUpdateRequested(aForceUpdate);
    FAppList->UpdateApplicationList(aForceUpdate);
}

bool TFormMDIMain::IsAppListUpdating() const
{
    return FAppList && FAppList->IsWorking();
}

bool TFormMDIMain::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == lblAppListNotUpdated && aEvent->type() == QEvent::MouseButtonRelease) {
        lblAppListNotUpdatedClick();
        return true;
    }
    return QMainWindow::eventFilter(aWatched, aEvent);
}

void TFormMDIMain::lblAppListNotUpdatedClick()
{
    UpdateApplicationList(true);
}

// ---------------------------------------------------------------------------
// First activation, hot key

bool TFormMDIMain::ApplicationEventsActivate()
{
    if (FInitialized)
        return true;
    FInitialized = true;
    const auto &single = kplatform::Platform().singleInstance;
    if (single && !single->TryAcquire(QString::fromLatin1(cKovraLauncher))) {
        QMessageBox::critical(nullptr, QStringLiteral("Launcher"), BoxText(QString::fromLatin1(cAlreadyRunning)));
        // Nothing of this instance was loaded, so nothing is saved on the way
        // out; the caller ends the program.
        return false;
    }
    FOwnsInstance = true;
    if (!MItemStartMinimized->isChecked())
        show();
    else if (!QSystemTrayIcon::isSystemTrayAvailable() && !FHotKeyRegistered)
        showMinimized(); // hidden with neither tray nor hot key, the user could never reach it
    UpdateApplicationList(true);
    LoadClipboardItems();
    if (!FHotKeyRegistered && hKeyGeneral->HotKey() != 0)
        ShowTrayBalloon(HotKeyStatusText());
    else if (!isVisible())
        ShowTrayBalloon(FAdvanced.CreditText);
    return true;
}

bool TFormMDIMain::GrabHotKey(int aShortCut, std::unique_ptr<kplatform::IHotKey> &aHotKey, QString &aError)
{
    aError.clear();
    int key = 0;
    int modifiers = 0;
    if (!KShortCutToQtKey(aShortCut, key, modifiers)) {
        aError = QStringLiteral("No hot key is set.");
    } else if (!KIsHotKeyCombination(aShortCut)) {
        // A settings file written by hand (or by an older version) may hold
        // a bare key: grabbing it would take that key from every program.
        aError = QStringLiteral("a hot key needs Ctrl or Alt.");
    } else if (!kplatform::Platform().createHotKey || !(aHotKey = kplatform::Platform().createHotKey(this))) {
        aError = QStringLiteral("This desktop offers no global hot keys.");
    } else if (!aHotKey->Register(key, modifiers)) {
        aError = aHotKey->ErrorText();
        if (aError.isEmpty())
            aError = QStringLiteral("The key is in use by another program.");
    } else {
        return true;
    }
    return false;
}

void TFormMDIMain::RegisterHotKey()
{
    FHotKeyRegistered = GrabHotKey(hKeyGeneral->HotKey(), FHotKeyMain, FHotKeyError);
    if (FHotKeyRegistered)
        connect(FHotKeyMain.get(), &kplatform::IHotKey::activated, this, [this] { HotKeyActivated(); });
    lblHotKeyStatus->setText(HotKeyStatusText());
    lblHotKeyStatus->setVisible(!FHotKeyRegistered);
}

QString TFormMDIMain::HotKeyStatusText() const
{
    if (FHotKeyRegistered)
        return QString();
    const QString text = KShortCutToText(hKeyGeneral->HotKey());
    if (text.isEmpty())
        return FHotKeyError;
    return QStringLiteral("The hot key %1 is not available: %2").arg(text, FHotKeyError);
}

void TFormMDIMain::HotKeyActivated()
{
    // While the list is rebuilt the menu is half built and the task dialog
    // is modal: the hot key does nothing then.
    if (IsAppListUpdating() || PopupMenuTray->isVisible())
        return;
    PopupTrayMenuAt(QCursor::pos());
}

void TFormMDIMain::PopupTrayMenuAt(const QPoint &aPos)
{
    QScreen *screen = QGuiApplication::screenAt(aPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // aboutToShow sets the entries' states, which changes the size; the
    // placement needs the final size, so the states are set first.
    if (FAppList) {
        TKTrayPopupContext context;
        NotesPopupContext(context);
        UpdatePopupContext(context);
        if (!FAppList->PopupMenuTrayPopup(context))
            return;
    }
    PopupMenuTray->ensurePolished();
    const QSize size = PopupMenuTray->sizeHint();
    const QPoint pos = screen ? KPopupPosition(aPos, size, screen->availableGeometry()) : aPos;
    // The menu takes the keyboard and the pointer while open, so a click
    // anywhere else closes it even when no window of ours had the focus.
    PopupMenuTray->popup(pos);
    PopupMenuTray->activateWindow();
}

void TFormMDIMain::TrayIconActivated(int aReason)
{
    // The right click opens the context menu by itself; a left click on the
    // icon opens the same menu, as the hot key does.
    if (aReason == QSystemTrayIcon::Trigger)
        HotKeyActivated();
}

void TFormMDIMain::ShowTrayBalloon(const QString &aText)
{
    if (TrayIcon && TrayIcon->isVisible() && QSystemTrayIcon::supportsMessages())
        TrayIcon->showMessage(QStringLiteral("Launcher"), aText, QSystemTrayIcon::Information);
}

// ---------------------------------------------------------------------------
// Show / hide, auto start, exit

void TFormMDIMain::PMItemShowHideClick()
{
    // An open parameter or note browser comes to the front instead.
    if (FormParameterBrowser) {
        KFlashWindow(FormParameterBrowser);
        return;
    }
    if (BringNoteBrowserForward())
        return;
    if (isVisible()) {
        HideToTray();
        return;
    }
    // From the tray or a hot key: on the monitor the user works on.
    KMoveToPointerScreen(this);
    KShowNormal(this);
}

void TFormMDIMain::closeEvent(QCloseEvent *aEvent)
{
    if (FExiting) {
        aEvent->accept();
        return;
    }
    // The close box only hides: the launcher lives in the tray.
    aEvent->ignore();
    HideToTray();
}

void TFormMDIMain::HideToTray()
{
    hide();
    // Tells where the launcher went. Only hides the user asked for: the
    // list rebuild shows and hides the window too, and a balloon after every
    // rebuild would only be noise.
    ShowTrayBalloon(FAdvanced.CreditText);
}

void TFormMDIMain::MItemAutoStartClick()
{
    // QAction toggled the check already.
    const bool wanted = MItemAutoStart->isChecked();
    const bool registered = AddToStartup(QString::fromLatin1(cKovraLauncher), wanted ? REG_ADD : REG_DELETE);
    if (registered != wanted) {
        const QSignalBlocker block(MItemAutoStart);
        MItemAutoStart->setChecked(registered);
        ShowError(wanted ? QStringLiteral("The launcher could not be added to the programs started at login.")
                         : QStringLiteral("The launcher could not be removed from the programs started at login."));
    }
}

void TFormMDIMain::PMItemExitClick()
{
    QString error;
    // A settings file that cannot be written must neither vanish silently
    // nor keep the user from ending the program.
    if (!SaveConfig(&error) && !AskYesNo(error + QStringLiteral("\r\nExit without saving the settings ?")))
        return;
    EndProgram();
}

void TFormMDIMain::EndSession()
{
    // Whatever fails on the way, the program ends: the session is going.
    QString error;
    try {
        if (FOwnsInstance && !FExiting && !SaveConfig(&error))
            qWarning("%s", qPrintable(error));
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
    EndProgram();
}

void TFormMDIMain::EndProgram()
{
    FExiting = true;
    // Ending the loops ends every modal loop inside it too: an open question
    // returns unanswered (as No), and the rebuild's task dialog returns
    // without its Cancel question and then cancels and waits for its worker.
    emit EndRequested();
}

// ---------------------------------------------------------------------------
// Shutdown (FormDestroy)

void TFormMDIMain::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    FExiting = true;
    // 1. Stop the workers before any store is saved or destroyed.
    if (FAppList)
        FAppList->CancelAndWait();
    if (bkGndFetchAppVersionDetails && bkGndFetchAppVersionDetails->IsWorking()) {
        bkGndFetchAppVersionDetails->Cancel();
        bkGndFetchAppVersionDetails->WaitFor();
    }
    // 2. Release the hot key.
    if (FHotKeyMain) {
        FHotKeyMain->Unregister();
        FHotKeyMain.reset();
    }
    if (FHotKeyFind) {
        FHotKeyFind->Unregister();
        FHotKeyFind.reset();
    }
    // 3. The notes, when they were loaded in this run.
    SaveClipboardItems();
    // 4. Stores that are never saved.
    FFixedMenuItems.clear();
    KFreeAndNil(FRecentItems);
    KFreeAndNil(FDisplayLabels);
    KFreeAndNil(FParamCategories);
    KFreeAndNil(FConnections);
    KFreeAndNil(FClipboardItems);
    KFreeAndNil(FTemplateGroups);
    // 5. The parameters, when they were created in this run.
    if (FParameters) {
        if (!FParameters->SaveData(FParentFolder + QString::fromLatin1(cParam_INI)))
            ShowError(FParameters->SaveError());
        KFreeAndNil(FParameters);
    }
    // 6. The groups, when they were created in this run.
    if (FAppGroups) {
        // The file keeps its old content when the write fails; say so rather
        // than let the user believe the changes were kept.
        if (!FAppGroups->SaveData(FParentFolder + QString::fromLatin1(cGroup_INI)))
            ShowError(FAppGroups->SaveError());
        KFreeAndNil(FAppGroups);
    }
}

// ---------------------------------------------------------------------------
// IKLaunchHost

bool TFormMDIMain::IsRunAsAdmin() const
{
    return PMItemRunasAdministrator->isChecked();
}

void TFormMDIMain::SetIsRunAsAdmin(bool aValue)
{
    PMItemRunasAdministrator->setChecked(aValue);
}

bool TFormMDIMain::AskYesNo(const QString &aText)
{
    return QMessageBox::question(KDialogOwner(this), QStringLiteral("Launcher"), BoxText(aText),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TFormMDIMain::ShowError(const QString &aText)
{
    QMessageBox::critical(KDialogOwner(this), QStringLiteral("Launcher"), BoxText(aText));
}

std::unique_ptr<IKDownloadManager> TFormMDIMain::CreateDownloadManager()
{
    // While the parameter browser is on screen, the progress window is its.
    if (FormParameterBrowser && FormParameterBrowser->isVisible())
        return std::make_unique<TKDownloadManager>(FormParameterBrowser);
    return std::make_unique<TKDownloadManager>(this);
}

IKUnzipProgress *TFormMDIMain::UnzipProgress()
{
    return FormParameterBrowser ? FormParameterBrowser->UnzipProgress() : nullptr;
}

// ---------------------------------------------------------------------------
// Launching

void TFormMDIMain::CreateLaunchFlow()
{
    TKLaunchFlow::TServices services;
    services.ProcessStarter = kplatform::Platform().processStarter;
    services.IsRunAsAdmin = [this] { return IsRunAsAdmin(); };
    services.AskRunNormal = [this](const QString &aText) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Launcher"), BoxText(aText),
                        QMessageBox::Yes | QMessageBox::No, KDialogOwner(this));
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    };
    services.RecentItems = [this] { return &RecentItems(); };
    services.ShowError = [this](const QString &aText) { ShowError(aText); };
    FLaunchFlow = std::make_unique<TKLaunchFlow>(std::move(services));
}

void TFormMDIMain::tvApplicationsDblClick()
{
    // The tree's nodes carry groups; root and label nodes carry nothing.
    if (!FAppList)
        return;
    LaunchItem(FAppList->SelectedGroup());
}

void TFormMDIMain::LaunchItem(const IKApplicationPtr &aItem, const QString &aHint)
{
    NoteFindStart(aItem.get()); // found first by the find window from now on
    // Copy and unpack errors (a dead share, a damaged archive) end this
    // launch with their message; the launcher itself goes on.
    try {
        if (TKLaunchFlow::LaunchRequest(aItem, aHint) == TKLaunchDecision::OpenParamBrowser)
            OpenParamBrowser(aItem);
    } catch (...) {
        KShowUnhandledError(std::current_exception());
    }
}

void TFormMDIMain::OpenParamBrowser(const IKApplicationPtr &aApplication)
{
    // One browser at a time: a second request brings the open one forward.
    if (FormParameterBrowser) {
        KFlashWindow(FormParameterBrowser);
        return;
    }
    // Opened from the tray while this window is hidden, the browser stands
    // alone, with a task-bar entry of its own. It holds the item, so a list
    // rebuild meanwhile cannot pull it away.
    QPointer<TFormParameterBrowser> browser;
    KRunHandler([&] {
        browser = new TFormParameterBrowser(isVisible() ? this : nullptr, aApplication);
        FormParameterBrowser = browser;
        browser->exec();
    });
    // However the run ended. Gone already when this window went first (the
    // program ended meanwhile).
    delete browser.data();
    FormParameterBrowser = nullptr;
}

void TFormMDIMain::RunApplication(const QString &aName, const QString &aExecutableName, const QString &aParameter,
                                  const QString &aSourcePath, bool aSkipFromRecent, TCheckBoxState aRunAsAdmin)
{
    FLaunchFlow->RunApplication(aName, aExecutableName, aParameter, aSourcePath, aSkipFromRecent,
                                FForceRunAsAdmin ? cbChecked : aRunAsAdmin);
}

void TFormMDIMain::OnRecentItemsChange()
{
    QMenu *menu = PMItemRecentItems->menu();
    TKRecentMenuHandlers handlers;
    handlers.Launch = [this](const IKApplicationPtr &aItem, const QString &aHint) { LaunchItem(aItem, aHint); };
    handlers.Clear = [this] { ClearRecentItems(); };
    KFillRecentMenu(menu, TKLaunchFlow::RecentItemsMenu(FRecentItems.get(), sEdtRecentItemCount->value()), this,
                    handlers);
    PMItemRecentItems->setEnabled(!menu->isEmpty());
}

void TFormMDIMain::ClearRecentItems()
{
    if (!TKLaunchFlow::ClearRecentItems(FRecentItems.get(), [this](const QString &aText) { return AskYesNo(aText); }))
        return;
    KClearRecentMenu(PMItemRecentItems->menu());
    PMItemRecentItems->setEnabled(false);
}
