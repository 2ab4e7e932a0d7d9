#pragma once
// The state of TKAppListModel while it places files into menus and
// rebuilds: remembered branch menus, the build range whose caption is still
// to be written, the caption indexes of long menus and the category entries.

#include "shell/Kovra.Launcher.MenuModel.Internal.h"

#include <QVector>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TKAppListModel::Private {
public:
    // The version-branch menu reached from a base menu through three branch
    // names, remembered for the names a file's discovery cached: equal names
    // of one discovery share one string, so the string addresses identify
    // them (and they stay alive, held by the files, while the menu is built).
    // The branch menus found stay the first of their captions while files
    // are added (ranges are captioned "Builds [...]", no branch name), so a
    // remembered menu is what the lookups would find again.
    struct BranchSlot {
        const void *key[4] = {};
        TKMenuNodePtr menu;
    };
    // Open addressing over a power-of-two table, at most half full.
    std::vector<BranchSlot> branchMemo;
    size_t branchCount = 0;

    // Files come in name order, so mostly one after another to the same
    // branch menu: the slot of the last lookup is tried first.
    BranchSlot *lastBranch = nullptr;

    TKMenuNodePtr &BranchMenu(const void *aBase, const void *aMajor, const void *aMinor, const void *aRelease)
    {
        if (lastBranch && lastBranch->key[0] == aBase && lastBranch->key[1] == aMajor &&
            lastBranch->key[2] == aMinor && lastBranch->key[3] == aRelease)
            return lastBranch->menu;
        if ((branchCount + 1) * 2 > branchMemo.size()) {
            std::vector<BranchSlot> old(std::max<size_t>(64, branchMemo.size() * 2));
            old.swap(branchMemo);
            branchCount = 0;
            lastBranch = nullptr;
            for (BranchSlot &slot : old)
                if (slot.key[0])
                    BranchMenu(slot.key[0], slot.key[1], slot.key[2], slot.key[3]) = std::move(slot.menu);
        }
        const size_t mask = branchMemo.size() - 1;
        size_t h = (quintptr(aBase) >> 4) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (quintptr(aMajor) >> 3)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (quintptr(aMinor) >> 3)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (quintptr(aRelease) >> 3)) * 0x9E3779B97F4A7C15ull;
        for (size_t i = (h >> 32) & mask;; i = (i + 1) & mask) {
            BranchSlot &slot = branchMemo[i];
            if (!slot.key[0]) {
                slot.key[0] = aBase;
                slot.key[1] = aMajor;
                slot.key[2] = aMinor;
                slot.key[3] = aRelease;
                ++branchCount;
                lastBranch = &slot;
                return slot.menu;
            }
            if (slot.key[0] == aBase && slot.key[1] == aMajor && slot.key[2] == aMinor && slot.key[3] == aRelease) {
                lastBranch = &slot;
                return slot.menu;
            }
        }
    }

    // What the previous file of this placing found. Files come in name
    // order, so mostly one branch after another, and the files of one branch
    // share one kept version: it is checked against the group's settings
    // once, and its branch menu found once.
    struct TFileRun {
        const TKApplicationGroup *group = nullptr;
        bool branching = false;
        int noOfBuilds = 0;
        const TKApplication::TKVersionCache *cache = nullptr; // checked: valid
        const TKMenuNode *base = nullptr;
        TKMenuNode *menu = nullptr; // the branch menu of cache below base
    };
    TFileRun run;

    // The build range that took the last file. Its caption is written when
    // another range grows, before any search by caption and when the placing
    // ends, not once for every file it takes: a range of many files would
    // otherwise be renamed (and re-indexed) as often.
    TKMenuNode *pendingRange = nullptr;
    TKCaptionIndex *pendingIndex = nullptr; // of the menu that holds it
    int pendingFrom = 0;
    int pendingTo = 0;

    void SetPendingRange(TKMenuNode *aRange, TKCaptionIndex *aIndex, int aFrom, int aTo)
    {
        if (pendingRange != aRange) {
            WritePendingRange();
            pendingRange = aRange;
        }
        pendingIndex = aIndex;
        pendingFrom = aFrom;
        pendingTo = aTo;
    }

    void WritePendingRange()
    {
        if (!pendingRange)
            return;
        const TKBuildRangeCaption caption(pendingFrom, pendingTo);
        if (pendingIndex) {
            // The range is found under its new caption from now on.
            const auto old = pendingIndex->equal_range(CaptionHash(pendingRange->Caption()));
            for (auto it = old.first; it != old.second; ++it) {
                if (it->second.get() == pendingRange) {
                    auto node = pendingIndex->extract(it);
                    node.key() = CaptionHash(caption.View());
                    pendingIndex->insert(std::move(node));
                    break;
                }
            }
        }
        pendingRange->SetCaption(caption.View());
        pendingRange = nullptr;
        pendingIndex = nullptr;
    }

    // While files are placed, a menu searched by caption that holds many
    // entries gets an index of its entries by caption hash, kept up to date
    // by every change the placing makes; a menu of thousands of entries is
    // then not searched from its start for each file. Dropped when the
    // outermost placing ends.
    static constexpr int cIndexFrom = 32;
    std::vector<std::pair<TKMenuNode *, std::unique_ptr<TKCaptionIndex>>> captionIndexes;
    int passDepth = 0;

    // Category entries of the current rebuild, sorted ignoring case; the
    // first spelling met wins.
    QVector<TKMenuNodePtr> categories;
    mutable std::mutex messageLock;
    QString currentProgressMessage;
};
