#pragma once
// What the user started during this run, for the "Recent Items" submenu.
// Nothing here is saved: the list starts empty at every start.

#include "catalogue/Kovra.Launcher.LaunchableItem.h"
#include "infrastructure/Kovra.Utils.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class TKRecentItems;

// One started program or document: started again with the same executable,
// working folder and run-as-admin state, and any parameter it was given.
class TKRecentItem : public IKApplication {
public:
    TKRecentItem(TKRecentItems *aOwner, const QString &aName, const QString &aSourceFolder,
                 const QString &aExecutableName);

    // The list it belongs to; nullptr once the list was cleared or destroyed
    // while a menu entry still holds the item.
    TKRecentItems *Owner() const { return FOwner; }

    QString Name() const { return FName; }
    QString ActualName() const { return FName; }
    QString SourceFolder() const { return FSourceFolder; }
    void SetSourceFolder(const QString &aValue) { FSourceFolder = aValue; }
    QString ExecutableName() const { return FExecutableName; }
    void SetExecutableName(const QString &aValue) { FExecutableName = aValue; }
    TCheckBoxState RunAsAdmin() const { return FRunAsAdmin; }

    // The parameters it was started with, sorted ignoring case, no duplicates
    // (the first spelling stays).
    const QStringList &Parameter() const { return FParameters.Items(); }
    // False when the parameter was there already (nothing changes then).
    bool AddParameter(const QString &aParameter);
    bool RemoveParameter(const QString &aParameter);

    // IKApplication
    QString GetActualName() const override { return FName; }
    bool GetISFixedParameter() const override { return true; } // never needs the parameter browser
    TCheckBoxState GetRunAsAdmin() const override { return FRunAsAdmin; }
    void SetRunAsAdmin(TCheckBoxState aValue) override { FRunAsAdmin = aValue; }
    QString GetFixedParameter() const override { return {}; }
    QString GetLastUsedParamName() const override { return {}; }
    void SetLastUsedParamName(const QString &) override {}
    // An empty aParameter starts it with its first parameter, if any.
    bool RunExecutable(const QString &aParameter) override;
    bool UnZip() override { return true; }
    bool CopyFromSourceFolder() override { return true; }
    QString GetIconFile() const override;

private:
    friend class TKRecentItems;
    void OnParamChange();

    TCheckBoxState FRunAsAdmin = cbUnchecked;
    TKRecentItems *FOwner;
    QString FName;
    QString FSourceFolder;
    QString FExecutableName;
    TKSortedStringList FParameters;
};

using TKRecentItemPtr = std::shared_ptr<TKRecentItem>;

// Most recent first. Owns its items; menu entries share them, so an entry
// that outlives a Clear still holds a valid (detached) item.
class TKRecentItems {
public:
    using TChangeEvent = std::function<void(TKRecentItem *aSender)>;

    TKRecentItems() = default;
    ~TKRecentItems();
    TKRecentItems(const TKRecentItems &) = delete;
    TKRecentItems &operator=(const TKRecentItems &) = delete;

    // Records a start: a new name goes on top; a known one (ignoring ASCII
    // case) moves to the top keeping its first name, folder and executable.
    TKRecentItemPtr AddItem(const QString &aName, const QString &aSourceFolder, const QString &aExecutableName);
    int IndexOf(const QString &aName) const;
    bool Contains(const QString &aName) const { return IndexOf(aName) != -1; }
    int Count() const { return FItems.size(); }
    TKRecentItemPtr Item(int aIndex) const { return FItems.at(aIndex); }
    // Empties the list without raising OnChange.
    void Clear();

    void DoChange(TKRecentItem *aItem);
    // Raised when an item is added, moves to the top, or comes to hold more
    // than one parameter.
    void SetOnChange(TChangeEvent aHandler) { FOnChange = std::move(aHandler); }
    const TChangeEvent &OnChange() const { return FOnChange; }

private:
    QVector<TKRecentItemPtr> FItems;
    TChangeEvent FOnChange;
};
