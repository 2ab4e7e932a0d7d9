// Placing files and folders into menus: sub-menus found or added by
// caption, version branches and build ranges, and the file entries left
// to be made when a menu is first read.

#include "shell/Kovra.Launcher.MenuModel.Private.h"

#include <QStringList>

#include <algorithm>

// Placing files and folders into menus; the outermost one drops the caption
// indexes and the remembered branch menus.
class TKAppListModel::Pass {
public:
    // The depth counts nested placings, as AddFolders calls itself and AddApplications. Held as a
    // local object, it is lowered again on early returns and exceptions too.
    explicit Pass(TKAppListModel &aModel) : m(aModel) { ++m.d->passDepth; }
    ~Pass()
    {
        if (--m.d->passDepth == 0)
            m.EndPass();
    }

private:
    TKAppListModel &m;
};

void TKAppListModel::EndPass()
{
    // This comes first because the pending range may point to one of the caption indexes destroyed
    // below.
    d->WritePendingRange();
    d->run = {};
    // Menus hold plain pointers to their indexes, so these are reset before the indexes go; a
    // later search would otherwise follow a dangling pointer.
    for (auto &indexed : d->captionIndexes)
        indexed.first->FCaptionIndex = nullptr;
    d->captionIndexes.clear();
    // The memo's keys are addresses, which identify names only while the strings live, and
    // lastBranch points into the table, so all three are reset together.
    d->branchMemo.clear();
    d->branchCount = 0;
    d->lastBranch = nullptr;
}

TKMenuNodePtr TKAppListModel::AddMenu(const QString &aLabel, const TKMenuNodePtr &aParentMenu)
{
    return FindOrAddMenu(aLabel, *aParentMenu);
}

TKMenuNodePtr TKAppListModel::FindOrAddMenu(QStringView aLabel, TKMenuNode &aParentMenu)
{
    // The range that took the last file may still carry an outdated caption, and a search would
    // compare against that.
    d->WritePendingRange();
    TKCaptionIndex *index = aParentMenu.FCaptionIndex;
    // Outside a placing no index is started, since only the end of the outermost Pass removes it.
    // Shorter menus are searched directly.
    if (!index && d->passDepth > 0 && aParentMenu.Count() >= Private::cIndexFrom) {
        d->captionIndexes.emplace_back(&aParentMenu, std::make_unique<TKCaptionIndex>());
        index = d->captionIndexes.back().second.get();
        aParentMenu.FCaptionIndex = index;
        index->reserve(size_t(aParentMenu.Count()) * 2);
        for (const auto &item : aParentMenu.Items())
            index->emplace(CaptionHash(item->Caption()), item);
    }
    if (index) {
        // Different captions can share a hash, so each candidate is compared in full. The index
        // knows nothing of menu order, which is why several true matches are settled by a search
        // through the menu.
        const auto range = index->equal_range(CaptionHash(aLabel));
        const TKMenuNodePtr *match = nullptr;
        int matches = 0;
        for (auto it = range.first; it != range.second; ++it) {
            if (SameCaption(it->second->Caption(), aLabel)) {
                match = &it->second;
                ++matches;
            }
        }
        if (matches == 1)
            return *match;
        if (matches > 1) // the first in menu order wins
            return aParentMenu.FindByCaption(aLabel);
    } else if (auto found = aParentMenu.FindByCaption(aLabel)) {
        return found;
    }
    auto entry = TKMenuNode::Create(aLabel.toString(), cIMG_BRANCH);
    InsertEntry(aParentMenu, aParentMenu.Count(), entry);
    return entry;
}

void TKAppListModel::AppendLazyFile(TKMenuNode &aMenu, const std::shared_ptr<const TKLazySource> &aSource, int aIndex,
                                    int aBuild)
{
    // A waiting file is just an index into one source, so a menu can wait for one source at a
    // time. Files of another source are made into nodes first, which also keeps them ahead of the
    // new ones.
    if (aMenu.FLazy && aMenu.FLazy->source != aSource)
        aMenu.MakeLazyEntries();
    if (!aMenu.FLazy) {
        aMenu.FLazy = std::make_unique<TKLazyEntries>();
        aMenu.FLazy->source = aSource;
    }
    aMenu.FLazy->files.append({aIndex, aBuild});
    ++aMenu.FLazyCount;
    aMenu.Touch();
}

// Entries added while files are placed go through here, so that an existing index learns of them.
// It stores no positions, so entries that shift need no update.
void TKAppListModel::InsertEntry(TKMenuNode &aMenu, int aIndex, const TKMenuNodePtr &aEntry)
{
    aMenu.Insert(aIndex, aEntry);
    if (TKCaptionIndex *index = aMenu.FCaptionIndex)
        index->emplace(CaptionHash(aEntry->Caption()), aEntry);
}

// Returns the number of entries now in aEntry, which callers pass on to AddApplications as the
// insert position for a folder's files. "Open Folder", a separator, two sub-folders and another
// separator give 5. A group that is no folder gives 0, which AddApplications does not use for it.
int TKAppListModel::AddFolders(const TKApplicationGroupPtr &aGroup, const TKMenuNodePtr &aEntry,
                               const IKRebuildContext &aContext)
{
    if (aContext.CancellationPending() || !aGroup || !aGroup->IsFolder())
        return 0;
    Pass pass(*this);
    aEntry->SetImageIndex(cIMG_FOLDER);
    const int subCount = aGroup->HasSubItems() ? aGroup->SubItems().Count() : 0;
    TKMenuNodePtr target = aEntry;
    // A folder with no content gets no sub-menu: its own entry opens it. Otherwise the entry has
    // to hold a sub-menu, and opening moves to an "Open Folder" entry inside.
    if (aGroup->Count() > 0 || subCount > 0) {
        target = FindOrAddMenu(u"Open Folder", *aEntry);
        target->SetImageIndex(cIMG_FILE_LINK);
        InsertEntry(*aEntry, aEntry->IndexOf(target.get()) + 1, TKMenuNode::CreateSeparator());
    }
    target->SetOpenFolder(aGroup);

    if (subCount > 0) {
        QStringList names = aGroup->SubItems().Keys();
        std::sort(names.begin(), names.end()); // character-code order
        TKMenuNodePtr last;
        for (const QString &name : names) {
            if (aContext.CancellationPending())
                break;
            const TKApplicationGroupPtr sub = aGroup->SubItems().Find(name);
            if (!sub)
                continue;
            TKMenuNodePtr subEntry = FindOrAddMenu(sub->Name(), *aEntry);
            subEntry->SetImageIndex(cIMG_FOLDER);
            // The sub-folder's own sub-folders are placed before its files, because the files need
            // the resulting count. The nested Pass objects leave the indexes in place for the
            // outer one.
            const int fixedCount = AddFolders(sub, subEntry, aContext);
            AddApplications(sub, subEntry, fixedCount, aContext);
            last = subEntry;
        }
        // No closing separator is added when cancellation or missing groups left no sub-folder
        // placed.
        if (last)
            InsertEntry(*aEntry, aEntry->IndexOf(last.get()) + 1, TKMenuNode::CreateSeparator());
    }
    return aEntry->Count();
}

void TKAppListModel::AddApplications(const TKApplicationGroupPtr &aGroup, const TKMenuNodePtr &aEntry,
                                     int aFixedMenuCount, const IKRebuildContext &aContext)
{
    if (!aGroup)
        return;
    Pass pass(*this);
    const bool isFolder = aGroup->IsFolder();
    const TKApplications &files = aGroup->Applications();
    // A build group's files go to the end of their menus: their entries are
    // made when a menu is first read. A folder's files go before its
    // sub-folders, and a menu searched by caption while files are placed
    // keeps an index of its entries: those get their entries now.
    std::shared_ptr<const TKLazySource> source;
    TKFileImages images;
    for (int i = 0; i < files.size(); ++i) {
        if (aContext.CancellationPending())
            break;
        const TKApplicationPtr &application = files.at(i);
        int build = cInvalidBuildNumber;
        TKMenuNode *const menu = isFolder ? aEntry.get() : Branch(*application, aEntry, build);
        // Branch gives no menu for a file without a valid build number in a group that splits by
        // builds; such a file is left out.
        if (!menu)
            continue;
        if (isFolder || menu->FCaptionIndex) {
            // The position stays the same for each file of a folder, so later files push earlier
            // ones down: A, B, C end up as C, B, A.
            InsertEntry(*menu, isFolder ? aFixedMenuCount : menu->Count(),
                        MakeFileEntry(application, aGroup, isFolder, build, images));
            continue;
        }
        // One source serves all menus filled by this call. AppendLazyFile compares the pointer, so
        // a source per file would force the entries to be made at once.
        if (!source)
            source = std::make_shared<const TKLazySource>(TKLazySource{aGroup, files});
        AppendLazyFile(*menu, source, i, build);
    }
}

// Finds the menu for one file: aMenu itself without branching, otherwise the menu below the major,
// minor and release names, and below that a build range if the group limits builds. aBuild is set
// only in this last case.
TKMenuNode *TKAppListModel::Branch(const TKApplication &aApplication, const TKMenuNodePtr &aMenu, int &aBuild)
{
    // Plain pointers from here on: every menu met is held by the menu above
    // it for as long as files are placed.
    // The group's settings stay as they are while files are placed.
    Private::TFileRun &run = d->run;
    TKApplicationGroup *group = aApplication.Owner();
    // A new group clears the whole run, so its settings are read again and no branch menu of the
    // former group is reused.
    if (group != run.group) {
        run = {};
        run.group = group;
        run.branching = group && group->IsBranchingEnabled();
        run.noOfBuilds = group ? group->NoOfBuilds() & 0xFF : 0; // the stored value is a byte
    }
    if (!run.branching)
        return aMenu.get();
    const TKApplication::TKVersionCache *kept = aApplication.KeptVersion();
    const TKApplication::TKVersionCache *cache = nullptr;
    TKMenuNode *menu;
    // Same version cache and same base menu as the file before: the branch menu is known without
    // any lookup.
    if (kept && kept == run.cache && aMenu.get() == run.base) {
        cache = kept;
        menu = run.menu;
    } else if ((cache = aApplication.CachedVersion())) {
        // This reference points into the memo table, which moves when it grows. FindOrAddMenu
        // below never calls BranchMenu, so the reference stays valid while it is filled.
        TKMenuNodePtr &memo = d->BranchMenu(aMenu.get(), cache->MajorName.constData(),
                                            cache->MinorName.constData(), cache->ReleaseName.constData());
        if (!memo) {
            memo = aMenu;
            for (const QString *branch : {&cache->MajorName, &cache->MinorName, &cache->ReleaseName})
                if (!branch->isEmpty())
                    memo = FindOrAddMenu(*branch, *memo);
        }
        menu = memo.get();
        run.cache = cache;
        run.base = aMenu.get();
        run.menu = menu;
    } else {
        // With no cached version there are no lasting string addresses to use as keys, so each
        // level is searched by caption.
        TKMenuNodePtr found = aMenu;
        for (const QString &branch :
             {aApplication.MajorVersionName(), aApplication.MinorVersionName(), aApplication.ReleaseVersionName()})
            if (!branch.isEmpty())
                found = FindOrAddMenu(branch, *found);
        menu = found.get();
    }

    const int noOfBuilds = run.noOfBuilds;
    if (noOfBuilds == 0)
        return menu;
    const int build = cache ? aApplication.KeptBuildNumber() : aApplication.BuildNumber();
    aBuild = build;
    if (build == cInvalidBuildNumber)
        return nullptr;
    // Only the last entry can take the file, since new ranges are added at the end. With a limit
    // of 10, a range holding 10 files still takes one more; at 11 the next file starts another.
    if (menu->Count() > 0) {
        TKMenuNode *range = menu->Items().last().get();
        const int held = range->Count();
        if (held >= 1 && held <= noOfBuilds) {
            // A range keeps its first entry while it takes files.
            const int firstBuild = range == d->pendingRange ? d->pendingTo : range->FirstEntryBuild(build);
            // The new build becomes the lower-hand number and the range's first build stays at the
            // end: files 120, 119, 118 turn "Builds [120-120]" into "Builds [118-120]".
            d->SetPendingRange(range, menu->FCaptionIndex, build, firstBuild);
            return range;
        }
    }
    // A new range starts with its one build at both ends, and the search writes the former range's
    // pending caption first.
    return FindOrAddMenu(TKBuildRangeCaption(build, build).View(), *menu).get();
}
