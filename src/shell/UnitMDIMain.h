#pragma once
// The main window: the hub that owns the stores, reads and writes
// "Config.ini", keeps the tray icon and the global hot key, and saves what it
// holds at shutdown. Decisions live in model files (Kovra.Launcher.Config,
// the application list, the launch flow); this class connects controls to
// them.

#include "catalogue/Kovra.Launcher.Application.h"
#include "catalogue/Kovra.Launcher.LaunchableItem.h"
#include "parameters/Kovra.Launcher.ParamHost.h"
#include "shell/Kovra.Launcher.Config.h"
#include "platform/KPlatform.h"
#include "shell/Kovra.Launcher.StartCommand.h"
#include "shell/Kovra.Launcher.TrayHost.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QSystemTrayIcon;
class QTreeWidget;
class QTreeWidgetItem;
class QDialog;
class TBackgroundWorker;
class TKAppList;
class TKFindIndex;
class TKFindWindow;
class TKHotKeyEdit;
class TKLaunchFlow;
class TKMenuWindow;
class TKTrayHostWatch;
class TKRecentItems;
class TKSortedStringList;
class TKClipboardItems;
struct TKTrayPopupContext;

namespace kplatform {
class IHotKey;
}

class TFormMDIMain : public QMainWindow, public IKLaunchHost, public IKParameterHost {
    Q_OBJECT
public:
    // aParentFolder: where the settings files live; empty takes the folder
    // of the running executable (or the per-user data folder when that is
    // not writable). Tests pass a temporary folder.
    explicit TFormMDIMain(const QString &aParentFolder = QString(), QWidget *aParent = nullptr);
    ~TFormMDIMain() override; // FormDestroy

    // ---- Stores, created on first use ----
    TKApplicationGroups &AppGroups();
    TKApplicationGroups &AppGroupTemplates();
    TKSortedStringList &DisplayLabels();
    TKSortedStringList &ParamCategories() override;
    // Loaded from "Params.kini" on first use (a file that cannot be read
    // whole is said once and then never rewritten in this run).
    TKParameters &Parameters() override;
    bool ParametersCreated() const { return static_cast<bool>(FParameters); }
    // Reads its file when the settings set its name (LoadConfig) and when the
    // name changes in the settings panel.
    TKConnections &Connections() override;
    TKRecentItems &RecentItems();
    // The notes; loaded at the first activation, saved at shutdown when
    // they were loaded in this run.
    TKClipboardItems &ClipboardItems();
    bool ClipboardItemsLoaded() const { return FClipboardItemsLoaded; }
    bool AppGroupsCreated() const { return static_cast<bool>(FAppGroups); }

    QString ParentFolder() const override { return FParentFolder; }
    const TKAdvancedConfig &AdvancedConfig() const { return FAdvanced; }

    // ---- Settings ----
    void LoadConfig();
    // Writes "Config.ini" (after the automatic backup when chosen). False
    // with aError set when the file could not be written.
    bool SaveConfig(QString *aError = nullptr);
    // The settings as the controls hold them now.
    TKBasicConfig CurrentConfig() const;
    void ReloadFromIni();
    void LoadParamCategories() override;
    // The connections file: empty means the default path.
    QString ConnectionsFileName() const;
    void SetConnectionsFileName(const QString &aFileName);

    // ---- Tree and tray menu ----
    void UpdateApplicationList(bool aForceUpdate);
    bool IsAppListUpdating() const;
    TKAppList *AppList() const { return FAppList; }

    // ---- Start-up, hot key, show/hide, exit ----
    // The first-activation steps; later calls do nothing. Returns false when
    // another instance runs: the message was shown and the caller ends the
    // program (nothing was loaded, so nothing is saved).
    bool ApplicationEventsActivate();
    bool Initialized() const { return FInitialized; }
    bool HotKeyAvailable() const { return FHotKeyRegistered; }
    QString HotKeyStatusText() const;
    void HotKeyActivated();                // the hot key's action: tray menu at the pointer
    // Clamped to the screen of aPos; on native Wayland the menu opens in a
    // window of its own instead (TKMenuWindow), which the compositor places.
    void PopupTrayMenuAt(const QPoint &aPos);
    // The tray menu is open, as a pop-up or in its window.
    bool TrayMenuOpen() const;
    TKMenuWindow *MenuWindow() const { return FMenuWindow; } // created at the first use
    // The kind of session decides how the menu and the find window open and
    // when the tray icon is made. Taken from the running platform; tests set
    // the kind they look at.
    kplatform::SessionKind SessionKind() const { return FTrayHost.Kind; }
    void SetSessionKind(kplatform::SessionKind aKind) { FTrayHost.Kind = aKind; }
    // A StatusNotifierWatcher with a host appeared on the session bus (or a
    // new one took over), or went away: on native Wayland the tray icon is
    // made again, so that it reaches the new panel (Xwayland too: Qt looks
    // for the watcher once there as well).
    void TrayHostChanged(bool aWatcherPresent);
    // Something shows the tray icon.
    bool TrayHostPresent();
    // Nothing else leads back to the window, so it stays (shown at start,
    // minimised instead of hidden): no tray host in a Wayland session; on
    // X11 no tray and no hot key either (the hot key's menu has Show/Hide).
    bool WindowIsTheWayIn();
    // In a Wayland session the menu and the find window are windows of their
    // own, which an open modal window (a question, a download) would block:
    // that window comes forward instead, to be answered first. True then.
    bool ModalWindowFirst();
    void PMItemShowHideClick();
    void MItemAutoStartClick();
    void PMItemExitClick();
    // Ends the program now, whatever windows are open (the main window, a
    // question, the rebuild's task dialog): nothing is asked, a running list
    // rebuild is cancelled and waited for, and the stores are saved when the
    // window is destroyed. Exit calls it after writing "Config.ini"; signals
    // and the session manager reach it through EndSession. It only announces
    // the end (EndRequested); the program's entry owns the message loop and
    // ends it.
    void EndProgram();
    // The end of the desktop session (SIGTERM, the session manager's quit
    // request): what Exit does, the automatic backup if chosen and then
    // "Config.ini", but without any question (nobody is there to answer,
    // and the session manager waits only seconds), then EndProgram. An
    // instance that never passed the single-instance check writes nothing.
    void EndSession();
    bool IsExiting() const { return FExiting; }

    // ---- Find (UnitMDIMain.Find.cpp) ----
    // The find hot key and "Find...": the find window at the pointer.
    void FindActivated();
    TKFindWindow *FindWindow() const; // created at the first use
    bool FindHotKeyAvailable() const { return FFindHotKeyRegistered; }
    QString FindHotKeyStatusText() const;

    // ---- The launcher command: "--menu", "--find" (UnitMDIMain.Commands.cpp) ----
    // Opens the door through which later starts of this session hand over
    // their request; after the first activation. False when none could be
    // opened (a warning says why; the command cannot reach this launcher).
    bool ServeStartRequests();
    // A request handed over: what the hot key does, what the find hot key does.
    void CommandShowMenu();
    void CommandShowFind();
    // The request this process was started with: carried out once the first
    // list is built (the hot key is ignored while the list is rebuilt).
    void RunStartRequest(TKStartRequest aRequest);
    // The settings panel's row on how the hot key works on this desktop
    // (UnitMDIMain.Settings.cpp): said again when the panel is shown, when
    // the hot-key field changes and when the desktop answers late.
    void UpdateHotKeyWay();
    // The hot key field was changed by the user: the new key is in force.
    void HotKeyFieldChanged();
    class TKHotKeyWayRow *HotKeyWayRow = nullptr;
private:
    TKStartRequest FPendingStartRequest = TKStartRequest::None;
public:

    // ---- Launching ----
    // The launch request of the tree's double-click and every launching entry.
    void tvApplicationsDblClick();

    // ---- Group management ----
    void PMItemAddGroupClick();
    void PMItemEditGroupClick();
    void PMItemDeleteGroupClick();
    // Each dropped address that is a local file or folder becomes a group,
    // one editor after the other; the list is rebuilt once at the end if
    // any editor was confirmed.
    void WMDropFiles(const QList<QUrl> &aUrls);
    void LaunchItem(const IKApplicationPtr &aItem, const QString &aHint = QString());
    void OpenParamBrowser(const IKApplicationPtr &aApplication);
    void OnRecentItemsChange();
    void ClearRecentItems();

    // ---- IKLaunchHost ----
    void RunApplication(const QString &aName, const QString &aExecutableName, const QString &aParameter,
                        const QString &aSourcePath, bool aSkipFromRecent, TCheckBoxState aRunAsAdmin) override;
    bool IsRunAsAdmin() const override;
    void SetIsRunAsAdmin(bool aValue) override;
    bool AskYesNo(const QString &aText) override;
    void ShowError(const QString &aText) override;
    std::unique_ptr<IKDownloadManager> CreateDownloadManager() override;
    IKUnzipProgress *UnzipProgress() override;

    // ---- Notes ----
    void PMItemAddFromClipboardClick();
    void PMItemViewOrEditNotesClick();
    // Opens the note browser, or brings the open one forward.
    void OpenClipboardBrowser();

    // ---- Backup and restore ----
    QString BackupFolder() const; // ParentFolder + "Backups/"
    // Settings > "Backup": raises KBackupError (the folder cannot be
    // created, the archive cannot be written).
    void MItemBackupClick();
    // Settings > "Restore": the restore window, modal; on a restore the
    // groups, parameters, settings and notes are read again.
    void MItemRestoreClick();

    // ---- Update check ----
    // Help > "Check for update": asks the update server, downloads and
    // installs a newer version, then ends the program.
    void PMItemCheckforupdateClick();
    // The package list is being built, or the package is downloading: the
    // tray menu does not open meanwhile.
    bool IsVersionCheckRunning() const;
    bool IsUpdateDownloading() const;
    // The executable an update replaces: the running one (KStartupExecutable,
    // which tests point at a copy).
    QString UpdateExecutable() const;

    // ---- Controls (named as the other parts of the program know them) ----
    QTreeWidget *tvApplications = nullptr;
    QMenu *PopupMenuListView = nullptr;
    QAction *PMItemAddGroup = nullptr;
    QAction *PMItemDeleteGroup = nullptr;
    QAction *PMItemEditGroup = nullptr;
    QAction *PMItemUpdate = nullptr;
    QLabel *lblAppListNotUpdated = nullptr;
    QLabel *PanelDeveloper = nullptr;
    QGroupBox *grpSettings = nullptr;
    QLineEdit *edtConnection = nullptr;
    QAction *edtConnectionRightButton = nullptr; // clears the connections file name
    QAction *sBtnBrowseConnection = nullptr;     // "..."
    TKHotKeyEdit *hKeyGeneral = nullptr;
    QLabel *lblHotKeyRemark = nullptr; // " Need to restart application "
    QLabel *lblHotKeyStatus = nullptr; // says why there is no hot key
    QLabel *lblFindHotKeyStatus = nullptr; // says why there is no find hot key
    QLabel *lblTrayStatus = nullptr; // says how to get a tray icon when nothing shows one
    QSpinBox *sEdtRecentItemCount = nullptr;
    QComboBox *cbGroupItems = nullptr;

    // Main menu
    QAction *MItemParameters = nullptr;
    QAction *MItemHide = nullptr;
    QAction *MItemExit = nullptr;
    QAction *MItemAutoStart = nullptr;
    QAction *MItemStartMinimized = nullptr;
    QAction *MItemShowHideSettings = nullptr;
    QAction *MItemImmediateUpdate = nullptr;
    QAction *MItemAutobackup = nullptr;
    QAction *MItemBackup = nullptr;
    QAction *MItemRestore = nullptr;
    QAction *MItemCheckForUpdate = nullptr;

    // Tray icon and its menu. Entries with a sub-menu are the sub-menu's
    // menuAction().
    QSystemTrayIcon *TrayIcon = nullptr;
    QMenu *PopupMenuTray = nullptr;
    QAction *PMItemAppSep = nullptr;
    QAction *PMItemApplications = nullptr;
    QAction *PMItemCategories = nullptr;
    QAction *PMItemFavorite = nullptr;
    QAction *PMItemNotes = nullptr;
    QAction *PMItemAddFromClipboard = nullptr;
    QAction *PMItemViewEditNotes = nullptr;
    QAction *PMItemRecentItems = nullptr;
    QAction *PMItemTrayUpdate = nullptr;
    QAction *PMItemRunasAdministrator = nullptr;
    QAction *PMItemShowHide = nullptr;
    QAction *PMItemExit = nullptr;
    QAction *PMItemFind = nullptr; // "Find...", above the entries of the list
    // The top-level tray entries as created; a rebuild keeps them.
    QList<QAction *> FFixedMenuItems;

signals:
    // UpdateApplicationList was called (tests and the shell observe it).
    void ApplicationListUpdateRequested(bool aForceUpdate);
    // EndProgram was called: the message loop must end, at once and without
    // asking the windows to close.
    void EndRequested();

protected:
    void closeEvent(QCloseEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void dragEnterEvent(QDragEnterEvent *aEvent) override;
    void dragMoveEvent(QDragMoveEvent *aEvent) override;
    void dropEvent(QDropEvent *aEvent) override;

private:
    void CreateControls();
    void CreateMainMenu();
    void CreateTrayMenu();
    void CreateSettingsPanel(QWidget *aParent);
    void CreateTrayIcon();
    void MakeTrayIcon(); // a new icon with the tray menu, tooltip and click handling
    // The entries' states for an opening of the tray menu; false when the
    // menu must not open now.
    bool PrepareTrayMenu();
    void OpenMenuWindow();
    void UpdateTrayStatus();
    void CreateAppList();
    void RegisterHotKey();
    // Grabs aShortCut with the desktop's hot-key service for aPurpose
    // ("menu", "find"); false with aError saying why not.
    bool GrabHotKey(int aShortCut, const QString &aPurpose, const QString &aDescription,
                    std::unique_ptr<kplatform::IHotKey> &aHotKey, QString &aError);
    // A desktop that answers after the grab (the portal) sets aRegistered
    // and aError again; aShow updates the label and returns the status text
    // for the balloon of a new failure.
    void FollowHotKeyAnswers(kplatform::IHotKey *aHotKey, bool &aRegistered, QString &aError,
                             std::function<QString()> aShow);
    void CreateFindActions();
    void RegisterFindHotKey();
    void FindListChanged();
    void FindChosen(const IKApplicationPtr &aApplication, const QString &aKey, int aAction);
    void NoteFindStart(const IKApplication *aApplication);
    void ShowConnectionsPath();
    void edtConnectionRightButtonClick();
    void sBtnBrowseConnectionClick();
    void cbGroupItemsChange();
    void MItemShowHideSettingsClick();
    void lblAppListNotUpdatedClick();
    void TrayIconActivated(int aReason);
    void ShowTrayBalloon(const QString &aText);
    void HideToTray();
    void CreateLaunchFlow();
    void FormDestroy();
    void CreateNotesActions();
    void LoadClipboardItems();
    void SaveClipboardItems();
    void NotesPopupContext(TKTrayPopupContext &aContext);
    bool BringNoteBrowserForward(); // false when none is open
    void CreateGroupActions();
    void CreateBackupActions();
    // SaveConfig's first step: the backup when "Auto backup" is checked.
    // False with aError set when it failed.
    bool AutoBackup(QString *aError);
    void CreateUpdateActions();
    void UpdatePopupContext(TKTrayPopupContext &aContext);
    // Runs the fetch worker behind its task dialog; false when cancelled.
    bool FetchAppVersionDetails(const QString &aBaseUrl, const QString &aExecutable);
    void bkGndFetchAppVersionDetailsWork(TBackgroundWorker *aWorker);
    void bkGndFetchAppVersionDetailsWorkComplete(TBackgroundWorker *aWorker, bool aCancelled);
    bool tskDlgGetVersionDetailsButtonClicked();
    // The group of the selected tree node when it is one of the user's groups.
    TKApplicationGroupPtr SelectedStoreGroup();

    QString FParentFolder;
    TKAdvancedConfig FAdvanced;
    bool FInitialized = false;
    bool FOwnsInstance = false; // the single-instance check passed
    bool FExiting = false;
    bool FDestroyed = false;

    std::unique_ptr<kplatform::IHotKey> FHotKeyMain;
    std::optional<kplatform::HotKeyWay> FHotKeyMainWay; // of the last key asked for; none before any
    bool FHotKeyRegistered = false;
    QString FHotKeyError;

    TKAppList *FAppList = nullptr;
    TKMenuWindow *FMenuWindow = nullptr;
    TKTrayHost FTrayHost;
    TKTrayHostWatch *FTrayHostWatch = nullptr;

    std::unique_ptr<TKApplicationGroups> FAppGroups;
    std::unique_ptr<TKApplicationGroups> FTemplateGroups;
    std::unique_ptr<TKSortedStringList> FDisplayLabels;
    std::unique_ptr<TKSortedStringList> FParamCategories;
    std::unique_ptr<TKParameters> FParameters;
    std::unique_ptr<TKConnections> FConnections;
    std::unique_ptr<TKRecentItems> FRecentItems;
    std::unique_ptr<TKClipboardItems> FClipboardItems;
    bool FClipboardItemsLoaded = false;
    std::unique_ptr<TKLaunchFlow> FLaunchFlow;

    std::unique_ptr<kplatform::IHotKey> FHotKeyFind;
    bool FFindHotKeyRegistered = false;
    QString FFindHotKeyError;
    std::shared_ptr<TKFindIndex> FFindIndex;
    QStringList FFindRecent; // keys of the entries started in this run, most recent first
    TKFindWindow *FFindWindow = nullptr;
    bool FForceRunAsAdmin = false; // Shift+Enter in the find window

    // The update under way (Help > "Check for update").
    std::unique_ptr<IKDownloadManager> FDownloadManager;
    TBackgroundWorker *bkGndFetchAppVersionDetails = nullptr;
    QPointer<QDialog> tskDlgGetVersionDetails;
    bool FFetchCancelled = false;
    QString FUpdateBaseUrl;    // what the fetch worker lists, set before it starts
    QString FUpdateExecutable;
};

// The one main window of the program, or null.
extern TFormMDIMain *FormMDIMain;
