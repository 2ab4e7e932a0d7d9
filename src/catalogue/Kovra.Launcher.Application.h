#pragma once
// Application groups, their collection and the files discovered for them.

#include "catalogue/Kovra.Launcher.LaunchableItem.h"

#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVector>
#include <map>
#include <memory>
#include <utility>

// Group file keys
inline const char *const cGroupFixedParam = "Fixed_Param";
inline const char *const cGroupIsFixedParam = "Is_Fixed_Param";
inline const char *const cGroupExeName = "Executable_Name";
inline const char *const cGroupFileMask = "File_Mask";
inline const char *const cGroupSourceFolder = "Source_Folder";
inline const char *const cGroupSourceFolderPrefix = "Source_Folder_Prefix";
inline const char *const cGroupSourceFolderCopyTo = "Source_Folder_CopyTo";
inline const char *const cGroupDestFolder = "Target_Folder";
inline const char *const cGroupCreateFolder = "Create_Folder";
inline const char *const cGroupSkipFromRecent = "Skip_From_Recent";
inline const char *const cGroupRunAsAdmin = "Run_As_Admin";
inline const char *const cGroupType = "Group_Type";
inline const char *const cGroupLabel = "Display_Label";
inline const char *const cGroupIsMajorBranching = "Is_MajorBranching";
inline const char *const cGroupIsMinorBranching = "Is_MinorBranching";
inline const char *const cGroupIsReleaseBranching = "Is_ReleaseBranching";
inline const char *const cGroupBranchingPrefix = "BranchingPrefix";
inline const char *const cGroupBranchingSufix = "BranchingSufix";
inline const char *const cGroupBranchingMainBranch = "BranchingMainBranch";
inline const char *const cGroupBranchingNoOfBuilds = "BranchingNoOfBuilds";
inline const char *const cGroupBranchingCurrentBranch = "BranchingCurrentBranch";
inline const char *const cGroupBranchingCreateFolder = "BranchingCreateFolder";
inline const char *const cGroupLastUsedParam = "Last_Used_Param";

// Group types
constexpr int cGroupType_Application = 0;
constexpr int cGroupType_Folder = 1;
constexpr int cGroupType_ZipFiles = 2;

// Version parts
constexpr int cBRANCH_MAJOR_VERSION = 0;
constexpr int cBRANCH_MINOR_VERSION = 1;
constexpr int cBRANCH_RELEASE_VERSION = 2;
constexpr int cBRANCH_BUILD_VERSION = 3;
inline const char *const cBRANCH_VERSION_SEPERATOR = ".";
constexpr int cInvalidBuildNumber = -1;

// The path delimiter of folder settings.
inline const QChar cPathDelimiter = QLatin1Char('/');

enum eTAppFile { eafName = 0, eafFileName = 1, eafExtension = 2 };

class KIniFile;
class TKApplication;
class TKApplicationGroup;
class TKApplicationGroups;
struct TKVersionNameTable;
using TKApplicationPtr = std::shared_ptr<TKApplication>;
using TKApplicationGroupPtr = std::shared_ptr<TKApplicationGroup>;
using TKApplications = QVector<TKApplicationPtr>;

// One file found in a group's source folder. It keeps its group alive, so a
// holder may still use it after the group rebuilt its list.
class TKApplication : public IKApplication {
public:
    explicit TKApplication(const TKApplicationGroupPtr &aOwner); // "Owner cannot be nil"

    TKApplicationGroup *Owner() const { return FOwner.get(); }
    TKApplicationGroupPtr OwnerPtr() const { return FOwner; }
    void SetOwner(const TKApplicationGroupPtr &aOwner) { FOwner = aOwner; }

    QString GetFileName(eTAppFile aType) const;
    QString Name() const { return GetFileName(eafName); }
    QString Extension() const { return GetFileName(eafExtension); }
    QString FileName() const { return FFileName; }
    // A new name drops what was derived from the old one.
    void SetFileName(const QString &aValue)
    {
        FFileName = aValue;
        FVersion.reset();
    }

    QStringList VersionName() const;
    QString MajorVersionName() const;
    QString MinorVersionName() const;
    QString ReleaseVersionName() const;
    int BuildNumber() const;
    QString TargetBranchPath() const;
    QString TargetFolder() const;

    // The branch names derived once by discovery, shared by the files of one
    // branch, with the group settings they were derived under. The getters
    // above answer from them (and from the kept build number) while the
    // group still has those settings and derive anew otherwise, so they
    // always follow the current settings.
    struct TKVersionCache {
        QString Prefix;
        QString Sufix;
        bool Major = false;
        bool Minor = false;
        bool Release = false;
        bool Builds = false; // NoOfBuilds > 0
        int MainBranch = 0;
        int CurrentBranch = 0;
        QString MajorName;
        QString MinorName;
        QString ReleaseName;
    };
    // The kept names while they match the group's settings, else nullptr.
    const TKVersionCache *CachedVersion() const;
    // The kept names, whatever the settings now (files of one branch share
    // them: one check by CachedVersion serves all of them).
    const TKVersionCache *KeptVersion() const { return FVersion.get(); }
    // The build number discovery kept; meaningful only while CachedVersion()
    // is not nullptr.
    int KeptBuildNumber() const { return FBuild; }
    // Derives the cache from the file name. Discovery calls it on its own
    // thread before anyone else can see the application; it is never called
    // on an application another thread may be reading. The branch names of
    // one discovery are made once per branch and shared through aNames.
    void PrepareVersionCache(TKVersionNameTable &aNames);

    // Whether the run step starts a program (which takes the parameter and
    // may be elevated) rather than handing a document to the desktop's
    // opener. Only a Folder group lists documents; there the file's content
    // decides, read where it runs from, or from the source folder while the
    // copy is still to be made.
    bool StartsAsProgram() const;

    // IKApplication
    QString GetActualName() const override;
    bool GetISFixedParameter() const override;
    TCheckBoxState GetRunAsAdmin() const override;
    void SetRunAsAdmin(TCheckBoxState aValue) override;
    QString GetFixedParameter() const override;
    QString GetLastUsedParamName() const override;
    void SetLastUsedParamName(const QString &aValue) override;
    bool RunExecutable(const QString &aParameter) override;
    bool UnZip() override;
    bool CopyFromSourceFolder() override;
    QString GetIconFile() const override;

private:
    // The version parts under the group's current settings, as views into
    // FFileName; false when branching is off.
    bool SplitName(QVarLengthArray<QStringView, 8> &aParts) const;

    TKApplicationGroupPtr FOwner;
    QString FFileName;
    QString FLastUsedParamName;
    std::shared_ptr<const TKVersionCache> FVersion;
    int FBuild = cInvalidBuildNumber;
};

class TKApplicationGroup : public IKApplication,
                           public std::enable_shared_from_this<TKApplicationGroup> {
public:
    TKApplicationGroup();
    ~TKApplicationGroup() override;

    // Group file. SaveData replaces the section's keys in place and leaves
    // everything else; it throws std::runtime_error when the file cannot be
    // written (or was not readable, so writing would lose what it held).
    void LoadData(const QString &aFileName);
    void SaveData(const QString &aFileName) const;
    // Writes this group's 23 keys into an open ini document (one write of the
    // file per collection save).
    void SaveTo(KIniFile &aIni) const;
    // Reads the section named Name from an open document. A legacy
    // "Is_Application" key is converted and deleted from the document;
    // aDeleteIsApplication tells the caller the document must be written.
    void LoadFrom(KIniFile &aIni, bool &aDeleteIsApplication);

    // Discovery
    TKApplicationPtr InsertItem(int aIndex);
    void LoadApplications();
    const TKApplications &Applications() const { return FApplications; }
    int Count() const { return FApplications.size(); }
    // Releases applications and sub-groups. Called by the owning collection
    // before it lets go of the group, so nothing keeps a cycle alive.
    void ReleaseContents();

    // Derived values
    bool IsApplication() const { return FGroupType == cGroupType_Application; }
    // Whether the Application group's start hands its executable a parameter
    // (a program or a desktop entry), rather than giving a document, folder
    // or address to the desktop's opener.
    bool StartsAsProgram() const;
    bool IsFolder() const { return FGroupType == cGroupType_Folder; }
    bool IsBranchingEnabled() const;
    bool NeedToCopy() const;
    QString FinalSourceFolder() const;
    QString TargetFolder() const; // SourceFolder for a folder group, else DestFolder
    TKApplicationGroups &SubItems();
    bool HasSubItems() const { return static_cast<bool>(FSubItems); }

    // Properties
    QString Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    QString ExecutableName() const { return FExecutableName; }
    void SetExecutableName(const QString &aValue) { FExecutableName = aValue; }
    QString FileMask() const { return FFileMask; }
    void SetFileMask(const QString &aValue) { FFileMask = aValue; }
    QString SourceFolder() const { return FSourceFolder; }
    void SetSourceFolder(const QString &aValue);
    QString SourceFolderPrefix() const { return FSourceFolderPrefix; }
    void SetSourceFolderPrefix(const QString &aValue) { FSourceFolderPrefix = aValue; }
    QString SourceFolderCopyTo() const { return FSourceFolderCopyTo; }
    void SetSourceFolderCopyTo(const QString &aValue);
    QString DestFolder() const { return FDestFolder; }
    void SetDestFolder(const QString &aValue);
    QString FixedParameter() const { return FFixedParameter; }
    void SetFixedParameter(const QString &aValue) { FFixedParameter = aValue; }
    bool ISFixedParameter() const { return FISFixedParameter; }
    void SetISFixedParameter(bool aValue) { FISFixedParameter = aValue; }
    QString LastUsedParamName() const { return FLastUsedParamName; }
    int GroupType() const { return FGroupType; }
    void SetGroupType(int aValue) { FGroupType = aValue; }
    QString DisplayLabel() const { return FDisplayLabel; }
    void SetDisplayLabel(const QString &aValue) { FDisplayLabel = aValue; }
    TCheckBoxState RunAsAdmin() const { return FRunAsAdmin; }
    bool CreateFolder() const { return FCreateFolder; }
    void SetCreateFolder(bool aValue) { FCreateFolder = aValue; }
    bool CreateBranchFolder() const { return FCreateBranchFolder; }
    void SetCreateBranchFolder(bool aValue) { FCreateBranchFolder = aValue; }
    bool SkipFromRecent() const { return FSkipFromRecent; }
    void SetSkipFromRecent(bool aValue) { FSkipFromRecent = aValue; }
    bool IsMajorBranching() const { return FIsMajorBranching; }
    void SetIsMajorBranching(bool aValue) { FIsMajorBranching = aValue; }
    bool IsMinorBranching() const { return FIsMinorBranching; }
    void SetIsMinorBranching(bool aValue) { FIsMinorBranching = aValue; }
    bool IsReleaseBranching() const { return FIsReleaseBranching; }
    void SetIsReleaseBranching(bool aValue) { FIsReleaseBranching = aValue; }
    QString BranchingPrefix() const { return FBranchingPrefix; }
    void SetBranchingPrefix(const QString &aValue) { FBranchingPrefix = aValue; }
    QString BranchingSufix() const { return FBranchingSufix; }
    void SetBranchingSufix(const QString &aValue) { FBranchingSufix = aValue; }
    int MainBranch() const { return FMainBranch; }
    void SetMainBranch(int aValue) { FMainBranch = aValue; }
    int CurrentBranch() const { return FCurrentBranch; }
    void SetCurrentBranch(int aValue) { FCurrentBranch = aValue; }
    int NoOfBuilds() const { return FNoOfBuilds; }
    void SetNoOfBuilds(int aValue) { FNoOfBuilds = aValue; }

    // IKApplication
    QString GetActualName() const override { return FName; }
    bool GetISFixedParameter() const override { return FISFixedParameter; }
    TCheckBoxState GetRunAsAdmin() const override { return FRunAsAdmin; }
    void SetRunAsAdmin(TCheckBoxState aValue) override { FRunAsAdmin = aValue; }
    QString GetFixedParameter() const override { return FFixedParameter; }
    QString GetLastUsedParamName() const override { return FLastUsedParamName; }
    void SetLastUsedParamName(const QString &aValue) override { FLastUsedParamName = aValue; }
    bool RunExecutable(const QString &aParameter) override;
    bool UnZip() override { return true; }
    bool CopyFromSourceFolder() override { return true; }
    QString GetIconFile() const override;

private:
    QString FName;
    QString FFixedParameter;
    bool FISFixedParameter = false;
    QString FLastUsedParamName;
    QString FExecutableName;
    QString FFileMask;
    QString FSourceFolder;
    QString FSourceFolderPrefix;
    QString FSourceFolderCopyTo;
    QString FDestFolder;
    int FGroupType = cGroupType_Application;
    QString FDisplayLabel;
    TCheckBoxState FRunAsAdmin = cbUnchecked;
    bool FCreateFolder = true;
    bool FCreateBranchFolder = false;
    bool FSkipFromRecent = false;
    bool FIsMajorBranching = false;
    bool FIsMinorBranching = false;
    bool FIsReleaseBranching = false;
    QString FBranchingPrefix;
    QString FBranchingSufix;
    int FMainBranch = 0;
    int FCurrentBranch = 0;
    int FNoOfBuilds = 0;
    TKApplications FApplications;
    std::unique_ptr<TKApplicationGroups> FSubItems;

    // Reads the branching settings without copying them, to check a cache.
    friend class TKApplication;
};

// Groups by name, names unique ignoring ASCII case. Owns its groups.
class TKApplicationGroups {
public:
    TKApplicationGroups();
    ~TKApplicationGroups();
    TKApplicationGroups(const TKApplicationGroups &) = delete;
    TKApplicationGroups &operator=(const TKApplicationGroups &) = delete;

    TKApplicationGroupPtr AddItem(const QString &aName); // "Group with same name already exist"
    // Loaded only when the whole file was read (a missing file is empty and loaded).
    void LoadData(const QString &aFileName);
    // Rewrites the whole file once, atomically; nothing unless loaded.
    // Never throws (it runs at shutdown): false with SaveError() set when
    // the file could not be written, the old file then left as it was.
    bool SaveData(const QString &aFileName) const;
    // Throws std::runtime_error when the section cannot be erased from the file.
    bool DeleteGroup(const QString &aFileName, const QString &aGroupName);

    TKApplicationGroupPtr Find(const QString &aName) const; // nullptr when absent
    bool Contains(const QString &aName) const;
    void Remove(const QString &aName);
    void Clear();
    int Count() const;
    QStringList Keys() const; // group names as added, sorted ignoring case
    bool IsLoaded() const { return FIsLoaded; }
    // Why the last LoadData did not mark the collection loaded, or empty.
    QString LoadError() const { return FLoadError; }
    QString SaveError() const { return FSaveError; }

private:
    std::map<QString, TKApplicationGroupPtr> FItems; // key: name folded to ASCII upper case
    bool FIsLoaded = false;
    QString FLoadError;
    mutable QString FSaveError;
};
