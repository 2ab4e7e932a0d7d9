// The main window: its creation and the wiring of its controls and menus to
// the handlers of the features (UnitMDIMain.<Feature>.cpp), the first
// activation, and the way out: Exit, the end of the session and shutdown.

#include "shell/UnitMDIMain.h"

#include "infrastructure/BackgroundWorker.h"
#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.UI.Downloader.h"
#include "notes/Kovra.Launcher.Clipboard.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"
#include "catalogue/Kovra.Launcher.RecentItems.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "platform/KPlatform.h"
#include "platform/KReadableColor.h"
#include "shell/Kovra.Launcher.LaunchFlow.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"
#include "shell/UnitMDIMain.Internal.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormMDIMain *FormMDIMain = nullptr;

namespace {

constexpr int cClientWidth = 360;
constexpr int cClientHeight = 480;

const char *const cAlreadyRunning = "Aplication is already running.\r\nOnly single instance allowed.";

using kmdimain::BoxText;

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

    lblTrayStatus = new QLabel(central);
    lblTrayStatus->setObjectName(QStringLiteral("lblTrayStatus"));
    lblTrayStatus->setWordWrap(true);
    lblTrayStatus->hide();
    layout->addWidget(lblTrayStatus);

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

// ---------------------------------------------------------------------------
// First activation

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
    // With nothing to show the tray icon the window is the way in.
    UpdateTrayStatus();
    if (!MItemStartMinimized->isChecked())
        show();
    else if (WindowIsTheWayIn())
        showMinimized(); // hidden, the user could never reach it
    UpdateApplicationList(true);
    LoadClipboardItems();
    if (!FHotKeyRegistered && hKeyGeneral->HotKey() != 0)
        ShowTrayBalloon(HotKeyStatusText());
    else if (!isVisible())
        ShowTrayBalloon(FAdvanced.CreditText);
    return true;
}

// ---------------------------------------------------------------------------
// Exit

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
