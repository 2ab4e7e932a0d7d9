// The main window's application list: the tree and the tray menu entries
// handed to TKAppList, and the rebuild of the list.

#include "shell/UnitMDIMain.h"

#include "infrastructure/Kovra.Utils.h"
#include "shell/Kovra.Launcher.UI.AppList.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

// Must run after the menu entries, the tree and the label exist: the struct copies their pointers
// as they are now, so a widget made later would stay unknown to the list.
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
    // Unlike the pointers above, these two callbacks ask the window at each call, so they follow
    // whatever it returns then.
    w.AppGroups = [this]() -> TKApplicationGroups & { return AppGroups(); };
    w.AddDisplayLabel = [this](const QString &aLabel) { DisplayLabels().Add(aLabel); };
    FAppList = new TKAppList(w, this);
    // Launches asked for by the list join LaunchItem, the road FindChosen also takes.
    connect(FAppList, &TKAppList::LaunchRequested, this,
            [this](IKApplicationPtr aApplication) { LaunchItem(aApplication); });
}

// ---------------------------------------------------------------------------
// Tree and tray menu

void TFormMDIMain::UpdateApplicationList(bool aForceUpdate)
{
    // Emitted first, so directly connected slots run before the rebuild starts. The next line
    // needs CreateAppList to have run.
    emit ApplicationListUpdateRequested(aForceUpdate);
    FAppList->UpdateApplicationList(aForceUpdate);
}

// False until CreateAppList has made the list; while true, RunStartRequest parks its request
// instead of running it.
bool TFormMDIMain::IsAppListUpdating() const
{
    return FAppList && FAppList->IsWorking();
}

bool TFormMDIMain::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // QLabel has no clicked signal, so the release of any mouse button on it counts as the click.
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
