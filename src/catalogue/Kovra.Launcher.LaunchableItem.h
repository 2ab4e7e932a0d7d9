#pragma once
// The launchable-item contract shared by discovered files, application groups
// and recent items, plus the services of the main window that items call back.

#include <QString>
#include <QStringList>
#include <memory>

class QIcon;

enum TCheckBoxState : unsigned char {
    cbUnchecked = 0, // never start elevated
    cbChecked = 1,   // always start elevated
    cbGrayed = 2     // follow the global "Run as administrator" switch
};

class IKApplication {
public:
    virtual ~IKApplication() = default;
    virtual QString GetActualName() const = 0;
    virtual bool GetISFixedParameter() const = 0;
    virtual TCheckBoxState GetRunAsAdmin() const = 0;
    virtual void SetRunAsAdmin(TCheckBoxState aValue) = 0;
    virtual QString GetFixedParameter() const = 0;
    virtual QString GetLastUsedParamName() const = 0;
    virtual void SetLastUsedParamName(const QString &aValue) = 0;
    virtual bool RunExecutable(const QString &aParameter) = 0;
    virtual bool UnZip() = 0;
    virtual bool CopyFromSourceFolder() = 0;
    // Path of the file whose icon represents the item, or empty for none.
    // The icon itself is resolved by the user interface (FetchIcon /
    // FetchAssociatedIcon) so this layer needs no GUI.
    virtual QString GetIconFile() const = 0;
};

// Holders keep items alive through shared ownership: a list rebuild replaces
// the applications of a group, but a menu entry, tree node or open dialog that
// still holds one keeps a valid object.
using IKApplicationPtr = std::shared_ptr<IKApplication>;

class IKDownloadManager;

// Progress of one unpack, reported per archive and per entry.
class IKUnzipProgress {
public:
    virtual ~IKUnzipProgress() = default;
    virtual void ArchiveProgress(qint64 aDone, qint64 aTotal) = 0;
    virtual void EntryProgress(const QString &aEntryName, qint64 aDone, qint64 aTotal) = 0;
};

// Services of the main window that the catalogue calls. The main window
// installs itself with KSetLaunchHost; tests install a fake.
class IKLaunchHost {
public:
    virtual ~IKLaunchHost() = default;
    virtual void RunApplication(const QString &aName, const QString &aExecutableName,
                                const QString &aParameter, const QString &aSourcePath,
                                bool aSkipFromRecent, TCheckBoxState aRunAsAdmin) = 0;
    virtual bool IsRunAsAdmin() const = 0;
    // Yes/No confirmation, default No. Returns true for Yes.
    virtual bool AskYesNo(const QString &aText) = 0;
    virtual void ShowError(const QString &aText) = 0;
    // A download manager for one copy; its progress window is parented to the
    // parameter browser when that is visible, else to the main window.
    virtual std::unique_ptr<IKDownloadManager> CreateDownloadManager() = 0;
    // Where unpack progress goes (the parameter browser's bars), or nullptr.
    virtual IKUnzipProgress *UnzipProgress() = 0;
};

void KSetLaunchHost(IKLaunchHost *aHost);
IKLaunchHost *KLaunchHost(); // never null: a silent default when none is set
