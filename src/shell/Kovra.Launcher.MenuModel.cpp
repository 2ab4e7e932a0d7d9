// The model's own menus: the fixed entries of the tray menu and where the
// groups and categories of a rebuild go; the state of the popup menus, and
// the rebuild context that runs on the calling thread.

#include "shell/Kovra.Launcher.MenuModel.h"
#include "shell/Kovra.Launcher.MenuModel.Private.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <mutex>

// ------------------------------------------------------------ contexts/state

bool TKDirectRebuildContext::CancellationPending() const
{
    // Zero makes cancellation pending before the first report, and any negative value turns it
    // off. With 2, the second call of ReportProgressWait makes this true.
    return CancelAfterReports >= 0 && Reports >= CancelAfterReports;
}

void TKDirectRebuildContext::ReportProgressWait(int aCounter)
{
    // Counted before the handler runs, so a handler that asks CancellationPending already sees its
    // own report included.
    ++Reports;
    if (OnProgress)
        OnProgress(aCounter);
}

void TKDirectRebuildContext::Pause(int aMilliseconds)
{
    // The check must come before the cast: a negative value turned into unsigned long would become
    // an enormous sleep.
    if (aMilliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(aMilliseconds));
}

TKTrayMenuState TrayMenuPopupState(const TKTrayPopupContext &aContext, bool aOutOfDate, int aGroupingMode,
                                   int aApplicationsCount, int aCategoriesCount, bool aMainWindowVisible)
{
    TKTrayMenuState s;
    s.Open = KStartsAllowed(aContext);
    s.UpdateCaption = aOutOfDate ? QStringLiteral("Update [Required]") : QStringLiteral("Update");
    s.UpdateImage = aOutOfDate ? cIMG_APP_UPDATE_REQUIRED : cIMG_APP_UPDATE;
    // These are the two modes in which MenuItemApplications sends application entries to this
    // submenu; in the others it would have nothing new to show.
    s.ApplicationsVisible = aGroupingMode == cGroupItems_All || aGroupingMode == cGroupItems_Applications;
    s.ApplicationsEnabled = aApplicationsCount > 0;
    s.CategoriesVisible = aCategoriesCount > 0;
    s.ViewEditNotesEnabled = aContext.NoteCount > 0;
    // A clipboard holding only spaces or line breaks counts as empty.
    s.AddFromClipboardEnabled = !aContext.ClipboardText.trimmed().isEmpty();
    // The parent entry needs at least one usable command below it. With no notes but text on the
    // clipboard it is enabled; an open note browser disables it while the two command flags keep
    // their values.
    s.NotesEnabled = (s.ViewEditNotesEnabled || s.AddFromClipboardEnabled) && !aContext.NoteBrowserOpen;
    s.ShowHideImage = aMainWindowVisible ? cIMG_HIDE : cIMG_SHOW;
    return s;
}

TKListViewMenuState ListViewPopupState(bool aOutOfDate, bool aSelectedNodeHasGroup)
{
    TKListViewMenuState s;
    s.UpdateImage = aOutOfDate ? cIMG_APP_UPDATE_REQUIRED : cIMG_APP_UPDATE;
    s.EditDeleteEnabled = aSelectedNodeHasGroup;
    return s;
}

// ------------------------------------------------------------ TKAppListModel

TKAppListModel::TKAppListModel()
    : d(std::make_unique<Private>()), FTrayMenu(TKMenuNode::Create(QString())),
      FTreeHolder(TKTreeNode::Create(QString(), cIMG_NONE))
{
    SetTrayLayout(DefaultTrayLayout());
}

// Defined here, where Private is a complete type, because destroying the unique_ptr needs its full
// definition.
TKAppListModel::~TKAppListModel() = default;

QVector<TKMenuNodePtr> TKAppListModel::DefaultTrayLayout()
{
    auto fixed = [](const QString &aName, const QString &aCaption, int aImage) {
        // A caption of "-" selects a separator, and the image argument is then ignored.
        auto node = aCaption == QLatin1String("-") ? TKMenuNode::CreateSeparator() : TKMenuNode::Create(aCaption, aImage);
        if (!aName.isEmpty())
            node->SetFixed(aName);
        else
            node->SetFixed(QString());
        return node;
    };
    auto appSep = fixed(cPMItemAppSep, QStringLiteral("-"), cIMG_NONE);
    appSep->SetEnabled(false);
    auto applications = fixed(cPMItemApplications, QStringLiteral("Applications"), cIMG_APPLICATION);
    applications->SetVisible(false);
    auto categories = fixed(cPMItemCategories, QStringLiteral("Categories"), 44);
    categories->SetVisible(false);
    auto favorite = fixed(QStringLiteral("PMItemFavorite"), QStringLiteral("Favorite"), cIMG_NONE);
    favorite->SetEnabled(false);
    // The order here is the order on the menu. AppSep comes first, so entries inserted at its
    // index land above all the fixed ones.
    return {appSep,
            applications,
            categories,
            favorite,
            fixed(QStringLiteral("PMItemNotes"), QStringLiteral("Notes"), 43),
            fixed(QStringLiteral("PMItemRecentItems"), QStringLiteral("Recent Items"), 47),
            fixed(QString(), QStringLiteral("-"), cIMG_NONE),
            fixed(QStringLiteral("PMItemTrayUpdate"), QStringLiteral("Update"), cIMG_APP_UPDATE),
            fixed(QStringLiteral("PMItemRunasAdministrator"), QStringLiteral("Run as administrator"), 42),
            fixed(QString(), QStringLiteral("-"), cIMG_NONE),
            fixed(QStringLiteral("PMItemShowHide"), QStringLiteral("Show/Hide"), cIMG_CATEGORY),
            fixed(QString(), QStringLiteral("-"), cIMG_NONE),
            fixed(QStringLiteral("PMItemExit"), QStringLiteral("E&xit"), 39)};
}

void TKAppListModel::SetTrayLayout(const QVector<TKMenuNodePtr> &aFixedItems)
{
    // Drops the entries of an earlier rebuild along with the old fixed ones.
    FTrayMenu->ClearItems();
    for (const auto &item : aFixedItems) {
        // An entry left unmarked would be removed by the next ClearMenuItems and missed by
        // FixedItem.
        if (!item->IsFixed())
            item->SetFixed(item->Name());
        FTrayMenu->Add(item);
    }
}

TKMenuNodePtr TKAppListModel::FixedItem(const QString &aName) const
{
    // The first match wins. A layout may lack the name, so callers must be ready for nullptr.
    for (const auto &item : FTrayMenu->Items())
        if (item->IsFixed() && item->Name() == aName)
            return item;
    return nullptr;
}

void TKAppListModel::SetPauses(int aGroupPauseMs, int aFinalPauseMs)
{
    FGroupPauseMs = std::max(0, aGroupPauseMs);
    FFinalPauseMs = std::max(0, aFinalPauseMs);
}

bool TKAppListModel::RequestUpdate(bool aForceUpdate, bool aImmediateUpdate)
{
    // Either flag alone is enough for a rebuild. Returning true leaves the out-of-date mark as it
    // was.
    if (!aForceUpdate && !aImmediateUpdate) {
        FOutOfDate = true;
        return false;
    }
    return true;
}

QString TKAppListModel::CurrentProgressMessage() const
{
    // The returned copy is made before the lock is released, so the caller reads its own string.
    std::lock_guard<std::mutex> lock(d->messageLock);
    return d->currentProgressMessage;
}

TKMenuNodePtr TKAppListModel::MenuItemApplications(int aType) const
{
    if (FGroupingMode == cGroupItems_None)
        return FTrayMenu;
    TKMenuNodePtr result;
    if (aType == cIMG_CATEGORY) {
        if (FGroupingMode == cGroupItems_All || FGroupingMode == cGroupItems_Categories)
            result = CategoriesMenu();
    } else if (aType == cIMG_APPLICATION) {
        if (FGroupingMode == cGroupItems_All || FGroupingMode == cGroupItems_Applications)
            result = ApplicationsMenu();
    }
    // Never null: a type not grouped in the current mode, or a layout without the submenu, falls
    // back to the top level. In mode cGroupItems_Applications, for example, cIMG_CATEGORY gives
    // the tray menu.
    return result ? result : FTrayMenu;
}

int TKAppListModel::AppSeparatorMenuIndex(int aType) const
{
    const TKMenuNodePtr menu = MenuItemApplications(aType);
    if (menu == FTrayMenu) {
        // Inserting here puts an entry just above the separator and pushes it down: with the
        // separator at 0, the first entry goes to 0 and the next to 1. The index must therefore be
        // asked for again after each insertion.
        const int index = FTrayMenu->IndexOf(AppSep().get());
        return index >= 0 ? index : FTrayMenu->Count();
    }
    return menu->Count();
}

TKApplicationPtr TKAppListModel::ApplicationFromMenuItem(const TKMenuNodePtr &aEntry)
{
    if (!aEntry)
        return nullptr;
    // Also null when the entry carries no application or one of another class.
    return std::dynamic_pointer_cast<TKApplication>(aEntry->Application());
}

void TKAppListModel::ClearMenuItems()
{
    // The two submenus are fixed entries and survive the loop below, so their contents have to be
    // cleared separately.
    if (auto applications = ApplicationsMenu())
        applications->ClearItems();
    if (auto categories = CategoriesMenu())
        categories->ClearItems();
    // Runs backwards because RemoveAt shifts the later entries down; going forwards would skip the
    // one after each removal.
    for (int i = FTrayMenu->Count() - 1; i >= 0; --i)
        if (!FTrayMenu->Item(i)->IsFixed())
            FTrayMenu->RemoveAt(i);
}
