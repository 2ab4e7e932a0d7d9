// Application groups, the group collection and the group file.

#include "catalogue/Kovra.Launcher.Application.h"
#include "infrastructure/KIniFile.h"
#include "infrastructure/KIniStore.h"
#include "infrastructure/KStartTarget.h"
#include "infrastructure/Kovra.Utils.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

// Older files marked the group type with this key instead of "Group_Type".
const char *const cGroupIsApplication = "Is_Application";
// LoadFrom compares the stored fixed parameter with this text, but only to choose the default when
// the is-fixed key is missing.
const char *const cParameterPickMarker = "<kPick>";

// The folder setters pass through here, so the rest of the code can append a file name directly.
// An empty value stays empty: a delimiter added to it would make an unset folder look like a real
// path.
QString WithTrailingDelimiter(const QString &aValue)
{
    if (aValue.isEmpty() || aValue.endsWith(cPathDelimiter))
        return aValue;
    return aValue + cPathDelimiter;
}

// Checks the integer read from the group file before it becomes an enum value, so a stored number
// outside the known states cannot reach RunApplication.
TCheckBoxState ToCheckBoxState(int aOrdinal)
{
    switch (aOrdinal) {
    case cbUnchecked: return cbUnchecked;
    case cbChecked: return cbChecked;
    default: return cbGrayed; // unknown values inherit, as a missing key does
    }
}

QString Key(const char *aKey) { return QString::fromLatin1(aKey); }

} // namespace

// ---------------------------------------------------------------------------
// TKApplicationGroup

TKApplicationGroup::TKApplicationGroup() = default;

TKApplicationGroup::~TKApplicationGroup()
{
    KFreeAndNil(FSubItems);
    FApplications.clear();
}

// Remove and Clear of the collection call this on groups they drop. A caller may still hold the
// shared pointer; it then has a group with its name and settings but without applications or
// sub-groups.
void TKApplicationGroup::ReleaseContents()
{
    // Clearing runs ReleaseContents on each nested group, so the cycles are broken at every depth
    // before the collection itself goes.
    if (FSubItems)
        FSubItems->Clear();
    KFreeAndNil(FSubItems);
    // Applications hold their group; dropping them here breaks that cycle.
    TKApplications lApplications;
    // The member is already empty when the applications are let go, so code reached from their
    // destruction never sees a half-cleared list.
    lApplications.swap(FApplications);
    lApplications.clear();
}

void TKApplicationGroup::SetSourceFolder(const QString &aValue) { FSourceFolder = WithTrailingDelimiter(aValue); }

void TKApplicationGroup::SetSourceFolderCopyTo(const QString &aValue)
{
    FSourceFolderCopyTo = WithTrailingDelimiter(aValue);
}

void TKApplicationGroup::SetDestFolder(const QString &aValue) { FDestFolder = WithTrailingDelimiter(aValue); }

bool TKApplicationGroup::IsBranchingEnabled() const
{
    // One flag is enough, and so is a build count above zero; a missing count loads as 0 and
    // leaves branching off.
    return FIsMajorBranching || FIsMinorBranching || FIsReleaseBranching || FNoOfBuilds > 0;
}

bool TKApplicationGroup::NeedToCopy() const
{
    // A copy-to folder that does not exist switches copying off.
    return !FSourceFolderCopyTo.trimmed().isEmpty() && QFileInfo(FSourceFolderCopyTo).isDir();
}

QString TKApplicationGroup::FinalSourceFolder() const
{
    // NeedToCopy looks at the disk on every call, so the answer can change while the program runs,
    // when the copy-to folder appears or vanishes.
    return NeedToCopy() ? FSourceFolderCopyTo : FSourceFolder;
}

QString TKApplicationGroup::TargetFolder() const { return IsFolder() ? FSourceFolder : FDestFolder; }

TKApplicationGroups &TKApplicationGroup::SubItems()
{
    // Created on first use, which is why this getter is not const. The reference is valid only
    // until ReleaseContents frees the collection.
    if (!FSubItems)
        FSubItems = std::make_unique<TKApplicationGroups>();
    return *FSubItems;
}

bool TKApplicationGroup::RunExecutable(const QString &aParameter)
{
    if (!IsApplication())
        throw std::runtime_error("Execution failed. Group is not created as application.");
    // The caller's parameter comes first: "-a" with the fixed "-b" gives "-a -b". An empty caller
    // parameter still leaves the joining space, giving " -b".
    const QString lParameter =
        FISFixedParameter ? aParameter + QLatin1Char(' ') + FFixedParameter : aParameter;
    KLaunchHost()->RunApplication(FName, FExecutableName, lParameter, FinalSourceFolder(), FSkipFromRecent,
                                  FRunAsAdmin);
    return true;
}

bool TKApplicationGroup::StartsAsProgram() const
{
    return KStartTakesParameter(FExecutableName, FinalSourceFolder());
}

QString TKApplicationGroup::GetIconFile() const
{
    // Joining without a separator relies on the delimiter the folder setters add. With an empty
    // executable name the path ends in that delimiter, the file name is empty, and the check below
    // returns no icon.
    const QString lPath = (IsApplication() ? FinalSourceFolder() : FDestFolder) + FExecutableName;
    const QFileInfo lInfo(lPath);
    // Only an existing file whose name has an extension gets an icon.
    if (!lInfo.fileName().contains(QLatin1Char('.')) || !lInfo.isFile())
        return QString();
    return lPath;
}

// FName selects the section, so the name must be set before the call, as AddItem does. Nothing is
// written to disk here; aDeleteIsApplication tells the caller that aIni was changed and needs
// UpdateFile.
void TKApplicationGroup::LoadFrom(KIniFile &aIni, bool &aDeleteIsApplication)
{
    aDeleteIsApplication = false;
    const QString s = FName;
    // Must be read before the flag below, whose default is derived from it. Without a stored flag,
    // "<kPick>" gives false and any other text, even an empty one, gives true.
    FFixedParameter = aIni.ReadString(s, Key(cGroupFixedParam));
    // An older version marked a group that asks for its parameter this way.
    FISFixedParameter =
        aIni.ReadBool(s, Key(cGroupIsFixedParam), FFixedParameter != QLatin1String(cParameterPickMarker));
    FExecutableName = aIni.ReadString(s, Key(cGroupExeName));
    SetFileMask(aIni.ReadString(s, Key(cGroupFileMask)));
    // Folders go through their setters to gain the trailing delimiter. The prefix is assigned as
    // it stands, because it is put in front of the source folder when a download address is built.
    SetSourceFolder(aIni.ReadString(s, Key(cGroupSourceFolder)));
    FSourceFolderPrefix = aIni.ReadString(s, Key(cGroupSourceFolderPrefix));
    SetSourceFolderCopyTo(aIni.ReadString(s, Key(cGroupSourceFolderCopyTo)));
    SetDestFolder(aIni.ReadString(s, Key(cGroupDestFolder)));
    FCreateFolder = aIni.ReadBool(s, Key(cGroupCreateFolder), true);
    FSkipFromRecent = aIni.ReadBool(s, Key(cGroupSkipFromRecent), false);
    FRunAsAdmin = ToCheckBoxState(aIni.ReadInteger(s, Key(cGroupRunAsAdmin), cbGrayed));

    const int lIsApplication = aIni.ReadInteger(s, Key(cGroupIsApplication), -1);
    // -1 means the old key is absent. If present it wins over the newer type key: 0 becomes the
    // zip type, any other number the application type.
    if (lIsApplication == -1) {
        FGroupType = aIni.ReadInteger(s, Key(cGroupType), cGroupType_Application);
    } else {
        FGroupType = lIsApplication == 0 ? cGroupType_ZipFiles : cGroupType_Application;
        aIni.DeleteKey(s, Key(cGroupIsApplication));
        aDeleteIsApplication = true;
    }

    FDisplayLabel = aIni.ReadString(s, Key(cGroupLabel));
    FIsMajorBranching = aIni.ReadBool(s, Key(cGroupIsMajorBranching), false);
    FIsMinorBranching = aIni.ReadBool(s, Key(cGroupIsMinorBranching), false);
    FIsReleaseBranching = aIni.ReadBool(s, Key(cGroupIsReleaseBranching), false);
    FBranchingPrefix = aIni.ReadString(s, Key(cGroupBranchingPrefix));
    FBranchingSufix = aIni.ReadString(s, Key(cGroupBranchingSufix));
    FMainBranch = aIni.ReadInteger(s, Key(cGroupBranchingMainBranch), 0);
    FNoOfBuilds = aIni.ReadInteger(s, Key(cGroupBranchingNoOfBuilds), 0);
    FCurrentBranch = aIni.ReadInteger(s, Key(cGroupBranchingCurrentBranch), 0);
    FCreateBranchFolder = aIni.ReadBool(s, Key(cGroupBranchingCreateFolder), false);
    FLastUsedParamName = aIni.ReadString(s, Key(cGroupLastUsedParam));
}

void TKApplicationGroup::LoadData(const QString &aFileName)
{
    KIniFile lIni(aFileName);
    bool lDeleteIsApplication = false;
    LoadFrom(lIni, lDeleteIsApplication);
    // The converted key goes at once; if the file cannot be written now the
    // next save of the group drops it anyway.
    if (lDeleteIsApplication)
        lIni.UpdateFile();
}

// Mirrors LoadFrom key for key; a new setting has to be added to both or it is lost on the next
// load.
void TKApplicationGroup::SaveTo(KIniFile &aIni) const
{
    const QString s = FName;
    aIni.WriteString(s, Key(cGroupFixedParam), FFixedParameter);
    aIni.WriteBool(s, Key(cGroupIsFixedParam), FISFixedParameter);
    aIni.WriteString(s, Key(cGroupExeName), FExecutableName);
    aIni.WriteString(s, Key(cGroupFileMask), FFileMask);
    aIni.WriteString(s, Key(cGroupSourceFolder), FSourceFolder);
    aIni.WriteString(s, Key(cGroupSourceFolderPrefix), FSourceFolderPrefix);
    aIni.WriteString(s, Key(cGroupSourceFolderCopyTo), FSourceFolderCopyTo);
    aIni.WriteString(s, Key(cGroupDestFolder), FDestFolder);
    aIni.WriteBool(s, Key(cGroupCreateFolder), FCreateFolder);
    aIni.WriteBool(s, Key(cGroupSkipFromRecent), FSkipFromRecent);
    aIni.WriteInteger(s, Key(cGroupRunAsAdmin), int(FRunAsAdmin));
    aIni.WriteInteger(s, Key(cGroupType), FGroupType);
    aIni.WriteString(s, Key(cGroupLabel), FDisplayLabel);
    aIni.WriteBool(s, Key(cGroupIsMajorBranching), FIsMajorBranching);
    aIni.WriteBool(s, Key(cGroupIsMinorBranching), FIsMinorBranching);
    aIni.WriteBool(s, Key(cGroupIsReleaseBranching), FIsReleaseBranching);
    aIni.WriteString(s, Key(cGroupBranchingPrefix), FBranchingPrefix);
    aIni.WriteString(s, Key(cGroupBranchingSufix), FBranchingSufix);
    aIni.WriteInteger(s, Key(cGroupBranchingMainBranch), FMainBranch);
    aIni.WriteInteger(s, Key(cGroupBranchingNoOfBuilds), FNoOfBuilds);
    aIni.WriteInteger(s, Key(cGroupBranchingCurrentBranch), FCurrentBranch);
    aIni.WriteBool(s, Key(cGroupBranchingCreateFolder), FCreateBranchFolder);
    aIni.WriteString(s, Key(cGroupLastUsedParam), FLastUsedParamName);
}

void TKApplicationGroup::SaveData(const QString &aFileName) const
{
    KIniFile lIni(aFileName);
    SaveTo(lIni);
    if (!lIni.UpdateFile())
        throw std::runtime_error(lIni.ErrorString().toStdString());
}

// ---------------------------------------------------------------------------
// TKApplicationGroups

TKApplicationGroups::TKApplicationGroups() = default;

TKApplicationGroups::~TKApplicationGroups() { Clear(); }

TKApplicationGroupPtr TKApplicationGroups::AddItem(const QString &aName)
{
    // The folded name is the map key, so "Tools" and "TOOLS" count as the same group. Find,
    // Contains and Remove must fold the same way; the spelling given here survives in the group's
    // own name.
    const QString lKey = KAsciiUpperCase(aName);
    if (FItems.count(lKey))
        throw std::runtime_error("Group with same name already exist");
    auto lGroup = std::make_shared<TKApplicationGroup>();
    lGroup->SetName(aName);
    FItems.emplace(lKey, lGroup);
    return lGroup;
}

void TKApplicationGroups::LoadData(const QString &aFileName)
{
    // Groups are replaced, not refreshed: a pointer kept from before the load refers to an emptied
    // group that is no longer in the collection.
    Clear();
    // Stays false until the last line, so an early return or an exception leaves the collection
    // marked as not loaded.
    FIsLoaded = false;
    FLoadError.clear();
    KIniFile lIni(aFileName);
    // A second section whose name differs only in case is not a second group.
    const TKSortedStringList lNames(lIni.ReadSections());
    bool lConverted = false;
    for (const QString &lName : lNames) {
        if (lName.isEmpty())
            continue;
        bool lDeleteIsApplication = false;
        AddItem(lName)->LoadFrom(lIni, lDeleteIsApplication);
        // LoadFrom resets its flag for each group, so the results are gathered here and one write
        // covers all converted groups.
        lConverted = lConverted || lDeleteIsApplication;
    }
    if (!lIni.LoadedWhole()) {
        // Saving what was read would lose the rest of the file.
        FLoadError = lIni.ErrorString();
        // The groups read so far stay usable, but converted keys are not written back either.
        return;
    }
    if (lConverted)
        lIni.UpdateFile();
    FIsLoaded = true;
}

bool TKApplicationGroups::SaveData(const QString &aFileName) const
{
    // FIsLoaded goes along to tell whether the items stand for the whole file.
    return KSaveIniItems(aFileName, FIsLoaded, FItems, FSaveError);
}

bool TKApplicationGroups::DeleteGroup(const QString &aFileName, const QString &aGroupName)
{
    KIniFile lIni(aFileName);
    if (!lIni.SectionExists(aGroupName))
        return false;
    lIni.EraseSection(aGroupName);
    // The file comes first: if writing fails, the exception leaves the group in memory.
    if (!lIni.UpdateFile())
        throw std::runtime_error(lIni.ErrorString().toStdString());
    Remove(aGroupName);
    return true;
}

TKApplicationGroupPtr TKApplicationGroups::Find(const QString &aName) const
{
    const auto lIt = FItems.find(KAsciiUpperCase(aName));
    return lIt == FItems.end() ? nullptr : lIt->second;
}

bool TKApplicationGroups::Contains(const QString &aName) const { return FItems.count(KAsciiUpperCase(aName)) > 0; }

void TKApplicationGroups::Remove(const QString &aName)
{
    const auto lIt = FItems.find(KAsciiUpperCase(aName));
    if (lIt == FItems.end())
        return;
    // This copy keeps the group alive after the erase; the map may have held the last reference.
    TKApplicationGroupPtr lGroup = lIt->second;
    FItems.erase(lIt);
    lGroup->ReleaseContents();
}

void TKApplicationGroups::Clear()
{
    std::map<QString, TKApplicationGroupPtr> lItems;
    // The collection is already empty while the groups release their contents, so nothing can look
    // up a half-released one.
    lItems.swap(FItems);
    for (auto &lItem : lItems)
        lItem.second->ReleaseContents();
}

int TKApplicationGroups::Count() const { return int(FItems.size()); }

// Gives the names as spelled, not the folded map keys, but in the order of those keys: "b", "A",
// "C" come out as "A", "b", "C".
QStringList TKApplicationGroups::Keys() const
{
    QStringList lResult;
    for (const auto &lItem : FItems)
        lResult << lItem.second->Name();
    return lResult;
}
