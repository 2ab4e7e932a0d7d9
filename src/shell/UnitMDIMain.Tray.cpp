// The main window's tray: the tray menu and icon, the main hot key that
// opens the menu at the pointer, the balloon messages, and Show/Hide, which
// sends the window to the tray and brings it back.

#include "shell/UnitMDIMain.h"

#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"
#include "platform/KApplicationIcon.h"
#include "platform/KPlatform.h"
#include "platform/KWindowPlacement.h"
#include "platform/Kovra.Utils.Gui.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"
#include "shell/Kovra.Launcher.UI.Images.h"
#include "shell/Kovra.Launcher.PopupWay.h"
#include "shell/Kovra.Launcher.UI.MenuWindow.h"
#include "shell/Kovra.Launcher.UI.TrayHostWatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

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
        if (!PrepareTrayMenu())
            QTimer::singleShot(0, PopupMenuTray, &QMenu::close); // refused: it cannot be stopped from here
    });
}

bool TFormMDIMain::PrepareTrayMenu()
{
    if (!FAppList)
        return true;
    TKTrayPopupContext context;
    NotesPopupContext(context);
    UpdatePopupContext(context);
    return FAppList->PopupMenuTrayPopup(context);
}

void TFormMDIMain::CreateTrayIcon()
{
    setWindowIcon(KApplicationIcon());
    FTrayHost.Kind = kplatform::KCurrentSessionKind();
    // An X11 session's tray is Qt's own business, as it always was; in a
    // Wayland session the panel may come up (or come back) later.
    if (kplatform::KIsWaylandSession(FTrayHost.Kind)) {
        FTrayHostWatch = new TKTrayHostWatch(this);
        FTrayHost.Watcher = FTrayHostWatch->Present();
        connect(FTrayHostWatch, &TKTrayHostWatch::Changed, this, [this](bool aPresent) { TrayHostChanged(aPresent); });
    }
    // Qt looks for the StatusNotifierWatcher with the first icon only: on
    // native Wayland the icon waits for one.
    if (!KTrayIconFollowsWatcher(FTrayHost.Kind) || FTrayHost.Watcher)
        MakeTrayIcon();
}

void TFormMDIMain::MakeTrayIcon()
{
    delete TrayIcon;
    TrayIcon = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon->setToolTip(QStringLiteral("Launcher"));
    TrayIcon->setContextMenu(PopupMenuTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason aReason) { TrayIconActivated(int(aReason)); });
    // Shown even when no tray is there yet: at login the panel often comes
    // up after the programs started with the session, and Qt docks a visible
    // icon as soon as a tray appears.
    TrayIcon->show();
}

// ---------------------------------------------------------------------------
// Hot key

bool TFormMDIMain::GrabHotKey(int aShortCut, const QString &aPurpose, const QString &aDescription,
                              std::unique_ptr<kplatform::IHotKey> &aHotKey, QString &aError)
{
    aError.clear();
    int key = 0;
    int modifiers = 0;
    if (!KShortCutToQtKey(aShortCut, key, modifiers)) {
        aError = QStringLiteral("No hot key is set.");
        return false;
    }
    if (!KIsHotKeyCombination(aShortCut)) {
        // A settings file written by hand (or by an older version) may hold
        // a bare key: grabbing it would take that key from every program.
        aError = QStringLiteral("a hot key needs Ctrl or Alt.");
        return false;
    }
    if (!kplatform::Platform().createHotKey || !(aHotKey = kplatform::Platform().createHotKey(this))) {
        aError = QStringLiteral("This desktop offers no global hot keys.");
        return false;
    }
    aHotKey->SetPurpose(aPurpose, aDescription);
    if (!aHotKey->Register(key, modifiers)) {
        aError = aHotKey->ErrorText();
        if (aError.isEmpty())
            aError = QStringLiteral("The key is in use by another program.");
        return false;
    }
    return true;
}

void TFormMDIMain::FollowHotKeyAnswers(kplatform::IHotKey *aHotKey, bool &aRegistered, QString &aError,
                                       std::function<QString()> aShow)
{
    // The portal answers after Register returned, and may take the key back
    // later (refused, the portal ended) or give it again.
    connect(aHotKey, &kplatform::IHotKey::assignedChanged, this, [this, aHotKey, &aRegistered, &aError, aShow] {
        const QString error = aHotKey->ErrorText();
        const bool newFailure = !error.isEmpty() && error != aError;
        aRegistered = error.isEmpty();
        aError = error;
        const QString status = aShow();
        if (newFailure)
            ShowTrayBalloon(status);
    });
}

void TFormMDIMain::RegisterHotKey()
{
    FHotKeyRegistered = GrabHotKey(hKeyGeneral->HotKey(), QStringLiteral("menu"),
                                   QStringLiteral("Open the launcher's menu"), FHotKeyMain, FHotKeyError);
    auto show = [this] {
        lblHotKeyStatus->setText(HotKeyStatusText());
        lblHotKeyStatus->setVisible(!FHotKeyRegistered);
        return HotKeyStatusText();
    };
    if (FHotKeyRegistered) {
        connect(FHotKeyMain.get(), &kplatform::IHotKey::activated, this, [this] { HotKeyActivated(); });
        FollowHotKeyAnswers(FHotKeyMain.get(), FHotKeyRegistered, FHotKeyError, show);
    }
    show();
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
    if (IsAppListUpdating() || TrayMenuOpen())
        return;
    PopupTrayMenuAt(QCursor::pos());
}

bool TFormMDIMain::TrayMenuOpen() const
{
    return PopupMenuTray->isVisible() || (FMenuWindow && FMenuWindow->isVisible());
}

void TFormMDIMain::PopupTrayMenuAt(const QPoint &aPos)
{
    // aboutToShow sets the entries' states, which changes the size; the
    // placement needs the final size, so the states are set first.
    if (!PrepareTrayMenu())
        return;
    if (KPopupWay(FTrayHost.Kind) == TKPopupWay::OwnWindow) {
        if (!ModalWindowFirst())
            OpenMenuWindow();
        return;
    }
    QScreen *screen = QGuiApplication::screenAt(aPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    PopupMenuTray->ensurePolished();
    const QSize size = PopupMenuTray->sizeHint();
    const QPoint pos = screen ? KPopupPosition(aPos, size, screen->availableGeometry()) : aPos;
    // The menu takes the keyboard and the pointer while open, so a click
    // anywhere else closes it even when no window of ours had the focus.
    PopupMenuTray->popup(pos);
    PopupMenuTray->activateWindow();
}

void TFormMDIMain::OpenMenuWindow()
{
    if (!FMenuWindow)
        FMenuWindow = new TKMenuWindow(PopupMenuTray, this);
    // The compositor chooses the output; the size must suit any, and the
    // primary one is the one known to be there.
    QScreen *screen = QGuiApplication::primaryScreen();
    FMenuWindow->Open(screen ? screen->availableGeometry() : QRect());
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
// Show / hide

void TFormMDIMain::PMItemShowHideClick()
{
    // An open parameter or note browser comes to the front instead.
    if (FormParameterBrowser) {
        KFlashWindow(FormParameterBrowser);
        return;
    }
    if (BringNoteBrowserForward())
        return;
    // Minimised for want of a tray, the window comes back instead.
    if (isVisible() && !(isMinimized() && !TrayHostPresent())) {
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
    // Hidden with nothing showing the tray icon, the window could not be
    // brought back.
    if (WindowIsTheWayIn()) {
        showMinimized();
        return;
    }
    hide();
    // Tells where the launcher went. Only hides the user asked for: the
    // list rebuild shows and hides the window too, and a balloon after every
    // rebuild would only be noise.
    ShowTrayBalloon(FAdvanced.CreditText);
}

// ---------------------------------------------------------------------------
// Tray host

bool TFormMDIMain::TrayHostPresent()
{
    // Qt's look for an X11 tray also looks for the StatusNotifierWatcher,
    // once per process: on native Wayland, where no X11 tray can exist, it
    // must wait until the icon is made.
    FTrayHost.X11Tray = FTrayHost.Kind != kplatform::SessionKind::Wayland && QSystemTrayIcon::isSystemTrayAvailable();
    return KTrayHostPresent(FTrayHost);
}

bool TFormMDIMain::ModalWindowFirst()
{
    if (KPopupWay(FTrayHost.Kind) != TKPopupWay::OwnWindow)
        return false;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    KFlashWindow(modal);
    return true;
}

bool TFormMDIMain::WindowIsTheWayIn()
{
    if (TrayHostPresent())
        return false;
    return FTrayHost.Kind != kplatform::SessionKind::X11 || !FHotKeyRegistered;
}

void TFormMDIMain::TrayHostChanged(bool aWatcherPresent)
{
    FTrayHost.Watcher = aWatcherPresent;
    if (aWatcherPresent && kplatform::KIsWaylandSession(FTrayHost.Kind))
        MakeTrayIcon();
    if (FInitialized)
        UpdateTrayStatus();
}

void TFormMDIMain::UpdateTrayStatus()
{
    const bool present = TrayHostPresent();
    if (!present)
        lblTrayStatus->setText(KNoTrayHint(kplatform::KCurrentDesktops(QProcessEnvironment::systemEnvironment())));
    lblTrayStatus->setVisible(!present);
}
