/*
 * Keeps launchable items with the latest added in front and starts them through the launch host. A
 * new item, a move to the front, or a parameter change that leaves at least two parameters goes
 * through DoChange to the list's one callback. Items point back to their list without owning it.
 */
#include "catalogue/Kovra.Launcher.RecentItems.h"

#include <QFileInfo>

TKRecentItem::TKRecentItem(TKRecentItems *aOwner, const QString &aName, const QString &aSourceFolder,
                           const QString &aExecutableName)
    : FOwner(aOwner), FName(aName), FSourceFolder(aSourceFolder), FExecutableName(aExecutableName)
{
}

bool TKRecentItem::AddParameter(const QString &aParameter)
{
    if (FParameters.Contains(aParameter))
        return false;
    FParameters.Add(aParameter);
    OnParamChange();
    return true;
}

bool TKRecentItem::RemoveParameter(const QString &aParameter)
{
    if (!FParameters.Remove(aParameter))
        return false;
    OnParamChange();
    return true;
}

void TKRecentItem::OnParamChange()
{
    // With one parameter the item is a single menu entry; from two on it
    // needs a sub-entry per parameter.
    if (FParameters.Count() > 1 && FOwner)
        FOwner->DoChange(this);
}

bool TKRecentItem::RunExecutable(const QString &aParameter)
{
    QString parameter = aParameter;
    // An empty request falls back to the first stored parameter; with none stored it stays empty.
    if (parameter.isEmpty() && !FParameters.IsEmpty())
        parameter = FParameters.At(0);
    KLaunchHost()->RunApplication(FName, FExecutableName, parameter, FSourceFolder, false, FRunAsAdmin);
    return true;
}

QString TKRecentItem::GetIconFile() const
{
    QString folder = FSourceFolder;
    // An empty folder gets no slash, or "tool.zip" would turn into "/tool.zip" in the root.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString path = folder + FExecutableName;
    const QFileInfo info(path);
    // Only an existing file whose name has an extension gets an icon.
    if (!info.fileName().contains(QLatin1Char('.')) || !info.isFile())
        return {};
    return path;
}

TKRecentItems::~TKRecentItems() { Clear(); }

TKRecentItemPtr TKRecentItems::AddItem(const QString &aName, const QString &aSourceFolder,
                                       const QString &aExecutableName)
{
    const int index = IndexOf(aName);
    if (index == -1) {
        auto item = std::make_shared<TKRecentItem>(this, aName, aSourceFolder, aExecutableName);
        FItems.prepend(item);
        DoChange(item.get());
        return item;
    }
    // The name alone decides: a known item keeps its own folder and executable name, whatever was
    // passed in. Already at index 0, it causes no callback.
    TKRecentItemPtr item = FItems.at(index);
    if (index > 0) {
        FItems.move(index, 0);
        DoChange(item.get());
    }
    return item;
}

int TKRecentItems::IndexOf(const QString &aName) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (KSameText(FItems.at(i)->Name(), aName))
            return i;
    return -1;
}

void TKRecentItems::Clear()
{
    // Others may still hold an item, so its link is cut first; a later parameter change then finds
    // no owner and skips the callback.
    for (const TKRecentItemPtr &item : FItems)
        item->FOwner = nullptr;
    FItems.clear();
}

void TKRecentItems::DoChange(TKRecentItem *aItem)
{
    if (FOnChange)
        FOnChange(aItem);
}
