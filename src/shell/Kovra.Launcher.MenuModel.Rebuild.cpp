// The rebuild of the tree and the menus from the application groups, on a
// worker thread: label nodes of the tree, category entries, and the pass
// over the groups.

#include "shell/Kovra.Launcher.MenuModel.Private.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <mutex>

// An empty label needs no node: the group goes directly below aNode. FAddDisplayLabel is told of a
// label only when its node is created here.
TKTreeNodePtr TKAppListModel::GetLabelNode(const QString &aLabel, const TKTreeNodePtr &aNode)
{
    if (aLabel.isEmpty())
        return aNode;
    for (const auto &child : aNode->Children())
        if (KSameText(child->Text(), aLabel))
            return child;
    auto node = TKTreeNode::Create(aLabel, cIMG_CATEGORY);
    aNode->AddSorted(node);
    if (FAddDisplayLabel)
        FAddDisplayLabel(aLabel);
    return node;
}

// Entries without a label go into the menu at once. Labelled ones are gathered below category
// entries that join the menu only at the end of the rebuild.
void TKAppListModel::AddGroupEntry(const QString &aLabel, const TKMenuNodePtr &aEntry)
{
    if (aLabel.isEmpty()) {
        MenuItemApplications(cIMG_APPLICATION)->Insert(AppSeparatorMenuIndex(cIMG_APPLICATION), aEntry);
        return;
    }
    auto &categories = d->categories;
    // The search relies on the categories being sorted by this same comparison; inserting at the
    // position found keeps them so.
    auto pos = std::lower_bound(categories.begin(), categories.end(), aLabel,
                                [](const TKMenuNodePtr &a, const QString &k) {
                                    return KSortedTextLess(a->Caption(), k);
                                });
    TKMenuNodePtr category;
    // The position found is only the first caption not less than the label, so equality still has
    // to be checked.
    if (pos != categories.end() && KCompareText((*pos)->Caption(), aLabel) == 0) {
        category = *pos;
    } else {
        category = TKMenuNode::Create(aLabel, cIMG_CATEGORY);
        categories.insert(pos, category);
    }
    category->Add(aEntry);
}

// The copied list shares its nodes with the model. It is empty again once a rebuild has placed its
// categories.
QVector<TKMenuNodePtr> TKAppListModel::CategoryEntries() const { return d->categories; }

// Runs on the worker thread and changes the tree and menus only inside Synchronize. It clears the
// old content, adds and fills one group at a time, then places the categories.
void TKAppListModel::UpdateApplicationListInBackGround(TKApplicationGroups &aGroups, IKRebuildContext &aContext)
{
    auto changed = [this] {
        if (FOnChanged)
            FOnChanged();
    };
    TKTreeNodePtr root;
    // The callbacks capture locals by reference and root is used afterwards, so this code depends
    // on Synchronize returning only after the callback has run.
    aContext.Synchronize([&] {
        FTreeHolder->ClearChildren();
        ClearMenuItems();
        d->categories.clear();
        root = TKTreeNode::Create(QStringLiteral("Groups"), cIMG_PARENT_GROUP);
        FTreeHolder->AddSorted(root);
        changed();
    });

    std::exception_ptr error;
    try {
        QStringList names = aGroups.Keys();
        std::sort(names.begin(), names.end()); // character-code order: capitals first
        int counter = 1;
        for (const QString &name : names) {
            aContext.Pause(FGroupPauseMs);
            {
                // The lock covers just the text and is released before progress is reported, so
                // the message can be read during that wait.
                std::lock_guard<std::mutex> lock(d->messageLock);
                d->currentProgressMessage = QStringLiteral("Loading application group ") + name;
            }
            aContext.ReportProgressWait(counter);
            ++counter;
            // Cancelling leaves the loop but not the method: the categories gathered so far are
            // still placed below.
            if (aContext.CancellationPending())
                break;

            const TKApplicationGroupPtr group = aGroups.Find(name);
            if (!group)
                continue;
            const TKMenuNodePtr entry = TKMenuNode::Create(group->Name(), cIMG_GROUP);
            aContext.Synchronize([&] {
                const TKTreeNodePtr labelNode = GetLabelNode(group->DisplayLabel(), root);
                const TKTreeNodePtr groupNode = TKTreeNode::Create(group->Name(), cIMG_GROUP, group);
                labelNode->AddSorted(groupNode);
                // The entry joins its menu while still empty and is filled in place after loading,
                // so the group shows up before its files are known.
                AddGroupEntry(group->DisplayLabel(), entry);
                if (group->IsApplication()) {
                    const int image = GetImageIndexForExecutable(group->ExecutableName());
                    // The image is set before the icon file, because SetIconFile keeps the current
                    // image as its fallback.
                    entry->SetImageIndex(image);
                    groupNode->SetImages(image);
                    entry->SetLaunch(group, group);
                    entry->SetIconFile(UsableIconFile(*group));
                }
                changed();
            });
            if (group->IsApplication())
                continue;

            // Discovery touches the disk: it stays on this (worker) thread.
            group->LoadApplications();
            aContext.Synchronize([&] {
                const int subCount = group->HasSubItems() ? group->SubItems().Count() : 0;
                // A group with neither files nor sub-folders stays visible but disabled; one with
                // 0 files and 2 sub-folders is enabled.
                entry->SetEnabled(group->Count() > 0 || subCount > 0);
                // Folders come first: their count is the position AddApplications needs.
                const int fixedCount = AddFolders(group, entry, aContext);
                AddApplications(group, entry, fixedCount, aContext);
                changed();
            });
        }
    } catch (...) {
        // The error is held back until the categories are placed, then rethrown to the caller.
        error = std::current_exception();
    }

    // A failed rebuild still places the category entries it made, so every
    // group already processed stays reachable in the menu.
    if (!error)
        aContext.Pause(FFinalPauseMs);
    aContext.Synchronize([&] {
        if (FGroupingMode == cGroupItems_None)
            MenuItemApplications(cIMG_CATEGORY)
                ->Insert(AppSeparatorMenuIndex(cIMG_CATEGORY), TKMenuNode::CreateSeparator());
        // The separator's index is asked for again each time, as each insert can move it.
        for (const auto &category : d->categories)
            MenuItemApplications(cIMG_CATEGORY)->Insert(AppSeparatorMenuIndex(cIMG_CATEGORY), category);
        // The menu holds the category nodes from here on, so clearing the list does not destroy
        // them.
        d->categories.clear();
        root->SetExpanded(true);
        changed();
    });
    if (error)
        std::rethrow_exception(error);
}
