#pragma once
// Finding any launchable entry of the tray menu by typing. The index is a
// snapshot of one menu model: it keeps the entries it found alive, so a list
// rebuild that replaces the menu meanwhile leaves it searchable and its
// results launchable until the next snapshot is taken.
//
// A query is split into words at blanks; every word must occur, ignoring
// case, in the entry's caption or in one of the captions on its menu path
// (category, group, branch names, build range). Results are ranked:
//   0  the caption starts with the whole query,
//   1  every word starts a word of the caption or of the path,
//   2  the rest;
// among equals the entries started most recently in this run come first,
// then the menu's own order.

#include "shell/Kovra.Launcher.MenuModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <vector>

constexpr int cFindMaxResults = 50;

struct TKFindResults {
    QVector<int> Items; // best first, at most the limit asked for
    QVector<int> Ranks; // the rank (0..2) of each of Items
    int Total = 0;      // all entries that matched
};

class TKFindIndex {
public:
    TKFindIndex() = default;
    // Indexes the launchable entries below aTrayMenu, in menu order.
    // "Open Folder" entries and the design-time entries are left out.
    explicit TKFindIndex(const TKMenuNodePtr &aTrayMenu);

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }

    TKFindResults Find(const QString &aQuery, int aLimit = cFindMaxResults) const;

    // The entry itself; an entry its menu had not made yet is made now
    // (with the others of its menu).
    const TKMenuNode *Node(int aItem) const;
    QString Caption(int aItem) const;
    IKApplicationPtr Application(int aItem) const { return Node(aItem)->Application(); }
    // Captions of the menus that lead to the entry, outermost first.
    QStringList Path(int aItem) const;
    QString PathText(int aItem) const; // joined with " > "

    // What identifies an entry across rebuilds: its path and caption.
    QString Key(int aItem) const;
    // The entry that carries aApplication, or -1.
    int IndexOf(const IKApplication *aApplication) const;
    // Recently started entries by key, most recent first; keys of entries
    // this snapshot lacks are ignored.
    void SetRecent(const QStringList &aKeys);

    // Bytes this index holds beyond the menu model it was built from.
    size_t MemoryBytes() const;

    // Case folding used for captions and queries (UTF-8 of the folded text).
    static QByteArray Fold(QStringView aText);

private:
    void Walk(const TKMenuNodePtr &aMenu, int aSegment, bool aUnderFixed);
    int AddSegment(const TKMenuNodePtr &aNode, int aParent, bool aKeepAlive);
    void AddItem(const TKMenuNode *aNode, int aPlace, const IKApplication *aApplication, QStringView aCaption,
                 int aSegment);

    // Entries: raw pointers, kept alive by FRoots (each entry's outermost
    // non-design-time menu holds it). An entry not made when the index was
    // built is known by its menu and its place there (entries are made in
    // place, and a menu of a finished rebuild is not changed any more).
    struct TItem {
        const TKMenuNode *Node; // the entry, or its menu when Place >= 0
        int32_t Place;
    };
    std::vector<TItem> FItems;
    std::vector<const IKApplication *> FItemApplication;
    std::vector<int32_t> FItemSegment;  // innermost menu on the path, -1 none
    std::vector<uint32_t> FCaptionStart; // into FCaptions, one more than entries
    QByteArray FCaptions;                // folded captions, each ended by '\n'
    std::vector<uint8_t> FRecentRank;    // 0 most recent .. 254; 255 not recent

    // Menus on the paths (far fewer than the entries).
    std::vector<const TKMenuNode *> FSegmentNode;
    std::vector<int32_t> FSegmentParent;
    std::vector<uint32_t> FSegmentStart;
    QByteArray FSegments;

    std::vector<TKMenuNodePtr> FRoots;
};

// The folder that holds the entry's file: a discovered file's folder, or the
// folder of an application group's executable. Empty for a web address or
// when nothing is known.
QString KFindContainingFolder(const IKApplicationPtr &aApplication);
