// The main window's side of the find window: "Find..." in the tray menu, the
// find hot key, the snapshot of the list that the window searches, and the
// start of what was chosen through the same road as the menus.

#include "shell/UnitMDIMain.h"

#include "platform/KPlatform.h"
#include "platform/KReadableColor.h"
#include "shell/Kovra.Launcher.FindIndex.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/Kovra.Launcher.UI.FindWindow.h"
#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"
#include "shell/Kovra.Launcher.UI.MenuWindow.h"

#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>

namespace {

constexpr int cFindRecentKept = 100;

void PushRecent(QStringList &aKeys, const QString &aKey)
{
    aKeys.removeAll(aKey);
    aKeys.prepend(aKey);
    while (aKeys.size() > cFindRecentKept)
        aKeys.removeLast();
}

} // namespace

void TFormMDIMain::CreateFindActions()
{
    // Above everything the list puts into the tray menu, so the entries
    // below keep their order; a separator parts it from the groups.
    QAction *first = PopupMenuTray->actions().value(0);
    PMItemFind = new QAction(QString::fromLatin1(cFindCaption), PopupMenuTray);
    PMItemFind->setObjectName(QStringLiteral("PMItemFind"));
    PopupMenuTray->insertAction(first, PMItemFind);
    QAction *separator = new QAction(PopupMenuTray);
    separator->setSeparator(true);
    separator->setObjectName(QStringLiteral("PMItemFindSep"));
    PopupMenuTray->insertAction(first, separator);
    // The menu closes first; the window then takes the keyboard.
    connect(PMItemFind, &QAction::triggered, this, [this] { QTimer::singleShot(0, this, [this] { FindActivated(); }); });

    lblFindHotKeyStatus = new QLabel(grpSettings);
    lblFindHotKeyStatus->setObjectName(QStringLiteral("lblFindHotKeyStatus"));
    KSetAccentTextColor(lblFindHotKeyStatus, Qt::red);
    lblFindHotKeyStatus->setWordWrap(true);
    lblFindHotKeyStatus->hide();
    if (auto *grid = qobject_cast<QGridLayout *>(grpSettings->layout()))
        grid->addWidget(lblFindHotKeyStatus, grid->rowCount(), 0, 1, grid->columnCount());
}

void TFormMDIMain::RegisterFindHotKey()
{
    // Each finished rebuild gives a new snapshot; the one before stays
    // searchable while the next is built.
    if (FAppList) {
        connect(FAppList, &TKAppList::UpdateFinished, this, [this] { FindListChanged(); });
    }

    FFindHotKeyRegistered = false;
    FFindHotKeyError.clear();
    const QString text = FAdvanced.FindHotKey;
    const int shortCut = KTextToShortCut(text);
    if (text.isEmpty()) {
        // Turned off on purpose: nothing to report.
    } else if (shortCut == 0) {
        FFindHotKeyError = QStringLiteral("\"%1\" is not a hot key.").arg(text);
    } else if (shortCut == hKeyGeneral->HotKey()) {
        FFindHotKeyError = QStringLiteral("it is the hot key of the tray menu.");
    } else if (GrabHotKey(shortCut, QStringLiteral("find"), QStringLiteral("Find an item to start"), FHotKeyFind,
                          FFindHotKeyError)) {
        FFindHotKeyRegistered = true;
        connect(FHotKeyFind.get(), &kplatform::IHotKey::activated, this, [this] { FindActivated(); });
    }
    auto show = [this] {
        lblFindHotKeyStatus->setText(FindHotKeyStatusText());
        lblFindHotKeyStatus->setVisible(!FFindHotKeyError.isEmpty());
        return FindHotKeyStatusText();
    };
    if (FFindHotKeyRegistered) {
        FollowHotKeyAnswers(FHotKeyFind.get(), FFindHotKeyRegistered, FFindHotKeyError, show);
        // The keys the desktop gives it are said in the settings panel.
        connect(FHotKeyFind.get(), &kplatform::IHotKey::assignedChanged, this, [this] { UpdateHotKeyWay(); });
    }
    show();
}

QString TFormMDIMain::FindHotKeyStatusText() const
{
    if (FFindHotKeyRegistered || FFindHotKeyError.isEmpty())
        return QString();
    const QString text = KShortCutToText(KTextToShortCut(FAdvanced.FindHotKey));
    return QStringLiteral("The find hot key %1 is not available: %2")
        .arg(text.isEmpty() ? FAdvanced.FindHotKey : text, FFindHotKeyError);
}

TKFindWindow *TFormMDIMain::FindWindow() const { return FFindWindow; }

void TFormMDIMain::FindListChanged()
{
    if (!FAppList)
        return;
    auto index = std::make_shared<TKFindIndex>(FAppList->Model().TrayMenu());
    index->SetRecent(FFindRecent);
    FFindIndex = std::move(index);
    if (FFindWindow)
        FFindWindow->Refresh();
}

void TFormMDIMain::FindActivated()
{
    if (FExiting)
        return;
    if (!FFindWindow) {
        TKFindWindow::TServices services;
        services.Index = [this]() -> std::shared_ptr<const TKFindIndex> {
            // A list built before this window was first asked for.
            if (!FFindIndex && FAppList && !FAppList->IsWorking())
                FindListChanged();
            return FFindIndex;
        };
        services.IsUpdating = [this] { return IsAppListUpdating(); };
        services.Icon = [this](const TKMenuNode &aNode) { return FAppList ? FAppList->IconOf(aNode) : QIcon(); };
        services.MayStart = [this] {
            TKTrayPopupContext context;
            UpdatePopupContext(context);
            return KStartsAllowed(context);
        };
        FFindWindow = new TKFindWindow(std::move(services), this);
        connect(FFindWindow, &TKFindWindow::Chosen, this,
                [this](IKApplicationPtr aApplication, QString aKey, TKFindAction aAction) {
                    FindChosen(aApplication, aKey, int(aAction));
                });
    }
    if (PopupMenuTray->isVisible())
        PopupMenuTray->close();
    if (FMenuWindow && FMenuWindow->isVisible())
        FMenuWindow->close();
    if (ModalWindowFirst())
        return;
    FFindWindow->SetWay(KPopupWay(SessionKind()));
    FFindWindow->PopupAt(QCursor::pos());
}

void TFormMDIMain::NoteFindStart(const IKApplication *aApplication)
{
    if (!FFindIndex)
        return;
    const int item = FFindIndex->IndexOf(aApplication);
    if (item < 0)
        return;
    PushRecent(FFindRecent, FFindIndex->Key(item));
    FFindIndex->SetRecent(FFindRecent);
}

void TFormMDIMain::FindChosen(const IKApplicationPtr &aApplication, const QString &aKey, int aAction)
{
    if (!aApplication)
        return;
    if (TKFindAction(aAction) == TKFindAction::OpenFolder) {
        const QString folder = KFindContainingFolder(aApplication);
        if (auto starter = kplatform::Platform().processStarter; starter && !folder.isEmpty())
            starter->Start(folder, QString(), folder, false); // the desktop's opener, as "Open Folder" does
        return;
    }
    // LaunchItem notes the start for the current list; the key also holds
    // when the list was replaced since the window searched it.
    PushRecent(FFindRecent, aKey);
    if (FFindIndex)
        FFindIndex->SetRecent(FFindRecent);
    // Forced for this start only, whatever the item's own setting and the
    // tray switch say; the tray switch itself is left alone.
    const bool wasForced = FForceRunAsAdmin;
    FForceRunAsAdmin = TKFindAction(aAction) == TKFindAction::StartAdmin;
    LaunchItem(aApplication);
    FForceRunAsAdmin = wasForced;
}
