// Discovery of a group's files and sub-folders, and the discovered file with
// its name parts, version parts, branch names and derived folders.

#include "catalogue/Kovra.Launcher.Application.h"
#include "catalogue/Kovra.Launcher.DirectoryScan.h"
#include "infrastructure/Kovra.Utils.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Blanks and control characters, as the original trimming removed them.
QString TrimBlanks(const QString &aText)
{
    int start = 0;
    int end = aText.size();
    while (start < end && aText.at(start).unicode() <= u' ')
        ++start;
    while (end > start && aText.at(end - 1).unicode() <= u' ')
        --end;
    return aText.mid(start, end - start);
}

QString IncludeTrailingDelimiter(const QString &aPath)
{
    return aPath.endsWith(cPathDelimiter) ? aPath : aPath + cPathDelimiter;
}

// A decimal integer with an optional sign and nothing else; false when the
// text is not one or does not fit an int.
bool ReadDecimal(const QString &aText, int &aValue)
{
    int i = 0;
    bool negative = false;
    if (i < aText.size() && (aText.at(i) == QLatin1Char('+') || aText.at(i) == QLatin1Char('-'))) {
        negative = aText.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == aText.size())
        return false;
    const qint64 limit = negative ? qint64(std::numeric_limits<int>::max()) + 1
                                  : qint64(std::numeric_limits<int>::max());
    qint64 value = 0;
    for (; i < aText.size(); ++i) {
        const char16_t c = aText.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
        if (value > limit)
            return false;
    }
    aValue = int(negative ? -value : value);
    return true;
}

// The part at aIndex, trimmed, or false when there is no such part.
bool VersionPart(const QStringList &aParts, int aIndex, QString &aPart)
{
    if (aIndex < 0 || aIndex >= aParts.size())
        return false;
    aPart = TrimBlanks(aParts.at(aIndex));
    return true;
}

// Masks are split but not trimmed: a blank after ";" belongs to the next mask.
QStringList SplitMasks(const QString &aFileMask)
{
    if (aFileMask.isEmpty())
        return {};
    return aFileMask.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

// Folders being listed on the way down from the group that started the
// discovery; a folder met again leads back up through a link.
using TKDiscoveryPath = std::vector<TKFolderId>;

void DiscoverGroup(TKApplicationGroup &aGroup, TKDiscoveryPath &aPath);

void AddSubFolderGroup(TKApplicationGroup &aGroup, const QString &aFolderName,
                       TKDiscoveryPath &aPath)
{
    const TKApplicationGroupPtr sub = aGroup.SubItems().AddItem(aFolderName);
    sub->SetGroupType(cGroupType_Folder);
    sub->SetFileMask(aGroup.FileMask());
    sub->SetSourceFolder(IncludeTrailingDelimiter(aGroup.SourceFolder()) + aFolderName +
                         cPathDelimiter);
    sub->SetSkipFromRecent(aGroup.SkipFromRecent());
    sub->SetISFixedParameter(aGroup.ISFixedParameter());
    sub->SetFixedParameter(aGroup.FixedParameter());
    DiscoverGroup(*sub, aPath);
}

void DiscoverGroup(TKApplicationGroup &aGroup, TKDiscoveryPath &aPath)
{
    const QString source = aGroup.SourceFolder();
    const QStringList masks = SplitMasks(aGroup.FileMask());
    if (source.isEmpty() || masks.isEmpty())
        return;
    TKFolderId id;
    if (!KFolderIdentity(source, id))
        return; // missing, or a file: nothing to list
    if (std::find(aPath.begin(), aPath.end(), id) != aPath.end())
        return; // reached again through a link: listing it would never end
    aPath.push_back(id);

    // Files go in front of the list one by one, so the list ends up in the
    // reverse of the search order. They are gathered here and put in place at
    // the end (also when a sub-folder fails) to avoid inserting at the front.
    QStringList found;
    const auto placeFiles = [&]() {
        for (int i = found.size() - 1; i >= 0; --i)
            aGroup.InsertItem(aGroup.Count())->SetFileName(found.at(i));
        found.clear();
        aPath.pop_back();
    };
    try {
        for (const QString &mask : masks) {
            if (aGroup.IsFolder()) {
                const QVector<TKFolderEntry> entries =
                    KFindEntries(source, mask, TKSearchKind::FilesAndFolders);
                // Folder names that differ only in case can share a folder
                // here (not on the original platform); the group list cannot
                // hold both, so the first one found stands for them.
                QSet<QString> foldersOfThisSearch;
                for (const TKFolderEntry &e : entries) {
                    if (e.IsFolder) {
                        const QString key = KAsciiUpperCase(e.Name);
                        if (foldersOfThisSearch.contains(key))
                            continue;
                        foldersOfThisSearch.insert(key);
                        AddSubFolderGroup(aGroup, e.Name, aPath);
                    } else if (mask != QLatin1String("*")) {
                        found.append(e.Name);
                    }
                }
                if (!entries.isEmpty())
                    continue;
            }
            for (const TKFolderEntry &e : KFindEntries(source, mask, TKSearchKind::FilesOnly))
                found.append(e.Name);
        }
    } catch (...) {
        placeFiles();
        throw;
    }
    placeFiles();
}

} // namespace

// ---- Group side ----

TKApplicationPtr TKApplicationGroup::InsertItem(int aIndex)
{
    if (aIndex < 0 || aIndex > FApplications.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(aIndex) + ")");
    TKApplicationPtr app = std::make_shared<TKApplication>(shared_from_this());
    FApplications.insert(aIndex, app);
    return app;
}

void TKApplicationGroup::LoadApplications()
{
    ReleaseContents();
    TKDiscoveryPath path;
    DiscoverGroup(*this, path);
}

// ---- TKApplication ----

TKApplication::TKApplication(const TKApplicationGroupPtr &aOwner)
    : FOwner(aOwner)
{
    if (!FOwner)
        throw std::invalid_argument("Owner cannot be nil");
}

QString TKApplication::GetFileName(eTAppFile aType) const
{
    const int dot = FFileName.lastIndexOf(QLatin1Char('.'));
    switch (aType) {
    case eafFileName:
        return FFileName;
    case eafExtension:
        return dot < 0 ? QString() : FFileName.mid(dot);
    case eafName:
        return dot < 0 ? FFileName : FFileName.left(dot);
    }
    return FFileName;
}

QString TKApplication::GetActualName() const { return GetFileName(eafName); }

bool TKApplication::GetISFixedParameter() const { return FOwner->GetISFixedParameter(); }

TCheckBoxState TKApplication::GetRunAsAdmin() const { return FOwner->GetRunAsAdmin(); }

void TKApplication::SetRunAsAdmin(TCheckBoxState)
{
    // The state belongs to the group; a file has none of its own.
}

QString TKApplication::GetFixedParameter() const { return FOwner->GetFixedParameter(); }

QString TKApplication::GetLastUsedParamName() const
{
    if (!TrimBlanks(FLastUsedParamName).isEmpty())
        return FLastUsedParamName;
    return FOwner->LastUsedParamName();
}

void TKApplication::SetLastUsedParamName(const QString &aValue)
{
    FLastUsedParamName = aValue;
    FOwner->SetLastUsedParamName(aValue);
}

QStringList TKApplication::VersionName() const
{
    if (!FOwner->IsBranchingEnabled())
        return {};
    const QString name = GetFileName(eafName);
    QString work = name;
    const QString prefix = FOwner->BranchingPrefix();
    if (!prefix.isEmpty() && StrStartsWith(name, prefix, false))
        work.remove(0, prefix.size()); // the match is at the start, whatever the case
    const QString suffix = FOwner->BranchingSufix();
    if (!suffix.isEmpty() && StrEndsWith(name, suffix))
        work = StrSubString(suffix.size(), work);
    if (work.isEmpty())
        return {};
    return work.split(QLatin1String(cBRANCH_VERSION_SEPERATOR), Qt::KeepEmptyParts);
}

QString TKApplication::MajorVersionName() const
{
    QString major;
    if (!FOwner->IsMajorBranching() || !VersionPart(VersionName(), cBRANCH_MAJOR_VERSION, major))
        return {};
    return QStringLiteral("Version ") + major;
}

QString TKApplication::MinorVersionName() const
{
    if (!FOwner->IsMinorBranching())
        return {};
    const QStringList parts = VersionName();
    QString major, minor;
    if (!VersionPart(parts, cBRANCH_MAJOR_VERSION, major) ||
        !VersionPart(parts, cBRANCH_MINOR_VERSION, minor))
        return {};
    return QStringLiteral("Version %1.%2").arg(major, minor);
}

QString TKApplication::ReleaseVersionName() const
{
    QString release;
    if (!FOwner->IsReleaseBranching() ||
        !VersionPart(VersionName(), cBRANCH_RELEASE_VERSION, release))
        return {};
    // Compared as text: "017" is not branch 17.
    if (release == QString::number(FOwner->MainBranch()))
        return QStringLiteral("Main Release");
    if (release == QString::number(FOwner->CurrentBranch()))
        return QStringLiteral("Current Release");
    return QStringLiteral("Release ") + release;
}

int TKApplication::BuildNumber() const
{
    if (!FOwner->IsBranchingEnabled())
        return cInvalidBuildNumber;
    const QStringList parts = VersionName();
    if (parts.isEmpty())
        return 0;
    const int index = parts.size() > cBRANCH_BUILD_VERSION ? cBRANCH_BUILD_VERSION
                                                           : parts.size() - 1;
    int build = 0;
    if (!ReadDecimal(TrimBlanks(parts.at(index)), build))
        return cInvalidBuildNumber;
    return build;
}

QString TKApplication::TargetBranchPath() const
{
    if (!FOwner->CreateBranchFolder())
        return {};
    QString path;
    if (FOwner->IsMajorBranching())
        path += IncludeTrailingDelimiter(MajorVersionName() + QStringLiteral(".x"));
    if (FOwner->IsMinorBranching())
        path += IncludeTrailingDelimiter(MinorVersionName());
    if (FOwner->IsReleaseBranching())
        path += IncludeTrailingDelimiter(ReleaseVersionName());
    return path;
}

QString TKApplication::TargetFolder() const
{
    const QString base = IncludeTrailingDelimiter(FOwner->TargetFolder());
    if (FOwner->CreateFolder())
        return base + TargetBranchPath() + GetFileName(eafName);
    return base;
}

QString TKApplication::GetIconFile() const
{
    if (!FOwner->IsFolder())
        return {};
    const QString path = TargetFolder() + FFileName;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < path.lastIndexOf(cPathDelimiter))
        return {};
    if (!QFileInfo(path).isFile())
        return {};
    return path;
}
