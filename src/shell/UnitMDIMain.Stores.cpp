// The main window's stores, each created at its first use: the groups, the
// group templates, the recent items, the display labels and the parameter
// categories.

#include "shell/UnitMDIMain.h"

#include "catalogue/Kovra.Launcher.RecentItems.h"
#include "infrastructure/Kovra.Utils.h"
#include "platform/Kovra.Utils.Gui.h"
#include "shell/UnitMDIMain.Internal.h"

#include <QMessageBox>

namespace {

const char *const cGroupFileNotWhole =
    "Group.kini could not be read completely; changes to groups will not be saved until it is repaired.";

using kmdimain::BoxText;

} // namespace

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
