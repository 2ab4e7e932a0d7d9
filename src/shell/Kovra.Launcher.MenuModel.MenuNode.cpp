// The nodes of the tray menu and its sub-menus: caption, image, state and
// action of an entry, and the file entries a menu makes when first read.

#include "shell/Kovra.Launcher.MenuModel.Internal.h"

// ---------------------------------------------------------------- TKMenuNode

TKMenuNode::TKMenuNode() = default;
TKMenuNode::~TKMenuNode() = default;

TKMenuNodePtr TKMenuNode::Create(const QString &aCaption, int aImageIndex)
{
    auto node = std::make_shared<TKMenuNode>();
    node->FCaption = aCaption;
    node->FImageIndex = aImageIndex;
    return node;
}

TKMenuNodePtr TKMenuNode::CreateSeparator()
{
    auto node = std::make_shared<TKMenuNode>();
    node->FCaption = QStringLiteral("-");
    node->FIsSeparator = true;
    return node;
}

// Setters that compare first leave the revision alone when nothing changes; SetFixed, SetLaunch
// and SetOpenFolder raise it on each call, so a higher revision does not prove a visible
// difference.
void TKMenuNode::Touch() { ++FRevision; }

void TKMenuNode::SetCaption(const QString &aValue)
{
    if (FCaption != aValue) {
        FCaption = aValue;
        Touch();
    }
}

void TKMenuNode::SetCaption(QStringView aValue)
{
    // Backwards: a build range's caption changes at its end.
    if (FCaption.size() == aValue.size() &&
        std::equal(aValue.rbegin(), aValue.rend(), std::make_reverse_iterator(FCaption.constEnd())))
        return;
    // The buffer is written in place only when no other string shares it and it is large enough:
    // "Builds [9-9]" grows to "Builds [8-10]" without an allocation if the capacity is at least
    // 13.
    if (FCaption.isDetached() && FCaption.capacity() >= aValue.size()) {
        if (FCaption.size() != aValue.size())
            FCaption.resize(aValue.size());
        std::copy(aValue.begin(), aValue.end(), FCaption.data());
    } else {
        FCaption = aValue.toString();
    }
    Touch();
}

void TKMenuNode::SetImageIndex(int aValue)
{
    if (FImageIndex != aValue) {
        FImageIndex = aValue;
        Touch();
    }
}

void TKMenuNode::SetIconFile(const QString &aFile)
{
    // An empty name leaves the image as it is, so callers can pass the result of UsableIconFile
    // unchecked.
    if (aFile.isEmpty())
        return;
    // The image in use becomes the fallback. On a second call the image is already cIMG_NONE, and
    // the fallback kept by the first call survives.
    if (FImageIndex != cIMG_NONE)
        FFallbackImageIndex = FImageIndex;
    FIconFile = aFile;
    FImageIndex = cIMG_NONE;
    Touch();
}

void TKMenuNode::SetEnabled(bool aValue)
{
    if (FEnabled != aValue) {
        FEnabled = aValue;
        Touch();
    }
}

void TKMenuNode::SetVisible(bool aValue)
{
    if (FVisible != aValue) {
        FVisible = aValue;
        Touch();
    }
}

void TKMenuNode::SetFixed(const QString &aName)
{
    FIsFixed = true;
    FName = aName;
    Touch();
}

void TKMenuNode::SetLaunch(const IKApplicationPtr &aApplication, const TKApplicationGroupPtr &aGroup)
{
    // Without an application the entry has no action, though the group is still stored.
    FAction = aApplication ? TKMenuAction::Launch : TKMenuAction::None;
    FApplication = aApplication;
    FGroup = aGroup;
    Touch();
}

void TKMenuNode::SetOpenFolder(const TKApplicationGroupPtr &aGroup)
{
    FAction = aGroup ? TKMenuAction::OpenFolder : TKMenuAction::None;
    // An entry that launched something before must not keep that application beside its new
    // action.
    FApplication.reset();
    FGroup = aGroup;
    Touch();
}

// Turns the waiting files into nodes behind the entries already there. FLazy must be set: callers
// test it first. The revision stays, since the entries themselves are the same ones as before.
void TKMenuNode::MakeLazyEntries() const
{
    // Moving the list out leaves FLazy null, so the entries are made only once; FLazyCount follows
    // the list and is reset with it.
    const std::unique_ptr<TKLazyEntries> lazy = std::move(FLazy);
    FLazyCount = 0;
    FItems.reserve(FItems.size() + lazy->files.size());
    TKFileImages images;
    for (const TKLazyEntries::TFile &file : lazy->files)
        FItems.append(MakeFileEntry(lazy->source->files.at(file.index), lazy->source->group, false, file.build, images));
}

// Reads the caption without making the nodes. Waiting files are numbered on from the made entries:
// with 3 made and 5 waiting, index 4 is waiting file 1, and index 8 gives an empty string.
QString TKMenuNode::EntryCaption(int aIndex) const
{
    if (aIndex >= 0 && aIndex < FItems.size())
        return FItems.at(aIndex)->Caption();
    const qsizetype waiting = aIndex - FItems.size();
    if (!FLazy || waiting < 0 || waiting >= FLazy->files.size())
        return QString();
    TKFileImages images;
    int image = cIMG_NONE;
    return FileEntryCaption(FLazy->source->files.at(FLazy->files.at(waiting).index)->FileName(), images, image);
}

// The pointer is borrowed from the node or from the waiting source, so it must not outlive them.
const IKApplication *TKMenuNode::EntryApplication(int aIndex) const
{
    if (aIndex >= 0 && aIndex < FItems.size())
        return FItems.at(aIndex)->Application().get();
    const qsizetype waiting = aIndex - FItems.size();
    if (!FLazy || waiting < 0 || waiting >= FLazy->files.size())
        return nullptr;
    return FLazy->source->files.at(FLazy->files.at(waiting).index).get();
}

// Asks the waiting files when no node is made yet, then the first node's build tag, then its
// application. aUnknown comes back when none of them can answer.
int TKMenuNode::FirstEntryBuild(int aUnknown) const
{
    if (FItems.isEmpty())
        return FLazy && !FLazy->files.isEmpty() ? FLazy->files.front().build : aUnknown;
    const TKMenuNodePtr &first = FItems.first();
    if (first->BuildTag() != cInvalidBuildNumber)
        return first->BuildTag();
    const TKApplicationPtr application = TKAppListModel::ApplicationFromMenuItem(first);
    return application ? application->BuildNumber() : aUnknown;
}

int TKMenuNode::IndexOf(const TKMenuNode *aNode) const
{
    const QVector<TKMenuNodePtr> &items = Items();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].get() == aNode)
            return i;
    return -1;
}

void TKMenuNode::Insert(int aIndex, const TKMenuNodePtr &aNode)
{
    if (!aNode)
        return;
    // Waiting files rank behind FItems, so they must become nodes before an index is applied. With
    // 2 nodes and 3 waiting, an insert at 5 would otherwise be clamped to 2 and land ahead of the
    // waiting files.
    if (FLazy)
        MakeLazyEntries();
    FItems.insert(std::clamp(aIndex, 0, int(FItems.size())), aNode);
    Touch();
}

void TKMenuNode::RemoveAt(int aIndex)
{
    if (FLazy)
        MakeLazyEntries();
    if (aIndex < 0 || aIndex >= FItems.size())
        return;
    FItems.removeAt(aIndex);
    Touch();
}

void TKMenuNode::ClearItems()
{
    // Waiting files count as content too; they are dropped below without being made.
    if (FItems.isEmpty() && !FLazy)
        return;
    FItems.clear();
    FLazy.reset();
    FLazyCount = 0;
    Touch();
}

TKMenuNodePtr TKMenuNode::FindByCaption(QStringView aCaption) const
{
    for (const auto &item : Items())
        if (SameCaption(item->FCaption, aCaption))
            return item;
    return nullptr;
}
