// Discovery of a group's files and sub-folders, and the discovered file with
// its name parts, version parts, branch names and derived folders.

#include "catalogue/Kovra.Launcher.Application.h"
#include "catalogue/Kovra.Launcher.DirectoryScan.h"
#include "infrastructure/Kovra.Utils.h"

#include <QFileInfo>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Blanks and control characters, as the original trimming removed them.
QStringView TrimBlanks(QStringView aText)
{
    qsizetype start = 0;
    qsizetype end = aText.size();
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
bool ReadDecimal(QStringView aText, int &aValue)
{
    qsizetype i = 0;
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

// aText is exactly the decimal text of aNumber ("017" is not 17).
bool IsDecimalTextOf(QStringView aText, int aNumber)
{
    char16_t digits[12];
    int at = 12;
    qint64 rest = aNumber < 0 ? -qint64(aNumber) : qint64(aNumber);
    do {
        digits[--at] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (aNumber < 0)
        digits[--at] = u'-';
    return aText == QStringView(digits + at, 12 - at);
}

// The same test as StrStartsWith(aContent, aStart, false): only the ASCII
// letters ignore case. Written on views because the menu asks for version
// names many times per file while it is built.
bool StartsWithIgnoringAsciiCase(QStringView aContent, QStringView aStart)
{
    if (aStart.size() > aContent.size())
        return false;
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    for (qsizetype i = 0; i < aStart.size(); ++i)
        if (fold(aContent.at(i).unicode()) != fold(aStart.at(i).unicode()))
            return false;
    return true;
}

using TKVersionParts = QVarLengthArray<QStringView, 8>;

// The version parts of a file name as views into it; false when the group's
// branching is off (then there are no parts).
bool SplitVersion(const QString &aFileName, const TKApplicationGroup &aGroup, TKVersionParts &aParts)
{
    aParts.clear();
    if (!aGroup.IsBranchingEnabled())
        return false;
    const qsizetype dot = aFileName.lastIndexOf(QLatin1Char('.'));
    const QStringView name = dot < 0 ? QStringView(aFileName) : QStringView(aFileName).left(dot);
    QStringView work = name;
    // The prefix test ignores ASCII case, the suffix test does not; both look
    // at the whole name, and the suffix cut may eat into what the prefix left.
    const QString prefix = aGroup.BranchingPrefix();
    if (!prefix.isEmpty() && StartsWithIgnoringAsciiCase(name, prefix))
        work = work.mid(prefix.size());
    const QString suffix = aGroup.BranchingSufix();
    if (!suffix.isEmpty() && name.endsWith(suffix, Qt::CaseSensitive))
        work = work.left(std::max<qsizetype>(0, work.size() - suffix.size()));
    if (work.isEmpty())
        return true;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = work.indexOf(QLatin1Char('.'), from);
        if (at < 0) {
            aParts.append(work.mid(from));
            return true;
        }
        aParts.append(work.mid(from, at - from));
        from = at + 1;
    }
}

// The part at aIndex, trimmed, or false when there is no such part.
bool VersionPart(const TKVersionParts &aParts, int aIndex, QStringView &aPart)
{
    if (aIndex < 0 || aIndex >= aParts.size())
        return false;
    aPart = TrimBlanks(aParts.at(aIndex));
    return true;
}

QString VersionText(QStringView aMajor)
{
    QString text;
    text.reserve(8 + aMajor.size());
    text += QLatin1String("Version ");
    text += aMajor;
    return text;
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
    TKVersionParts parts;
    SplitVersion(FFileName, *FOwner, parts);
    QStringList result;
    result.reserve(parts.size());
    for (const QStringView part : parts)
        result.append(part.toString());
    return result;
}

QString TKApplication::MajorVersionName() const
{
    if (!FOwner->IsMajorBranching())
        return {};
    TKVersionParts parts;
    SplitVersion(FFileName, *FOwner, parts);
    QStringView major;
    if (!VersionPart(parts, cBRANCH_MAJOR_VERSION, major))
        return {};
    return VersionText(major);
}

QString TKApplication::MinorVersionName() const
{
    if (!FOwner->IsMinorBranching())
        return {};
    TKVersionParts parts;
    SplitVersion(FFileName, *FOwner, parts);
    QStringView major, minor;
    if (!VersionPart(parts, cBRANCH_MAJOR_VERSION, major) ||
        !VersionPart(parts, cBRANCH_MINOR_VERSION, minor))
        return {};
    // "Version %s.%s"
    QString text = VersionText(major);
    text += QLatin1Char('.');
    text += minor;
    return text;
}

QString TKApplication::ReleaseVersionName() const
{
    if (!FOwner->IsReleaseBranching())
        return {};
    TKVersionParts parts;
    SplitVersion(FFileName, *FOwner, parts);
    QStringView release;
    if (!VersionPart(parts, cBRANCH_RELEASE_VERSION, release))
        return {};
    // Compared as text, main branch first.
    if (IsDecimalTextOf(release, FOwner->MainBranch()))
        return QStringLiteral("Main Release");
    if (IsDecimalTextOf(release, FOwner->CurrentBranch()))
        return QStringLiteral("Current Release");
    QString text;
    text.reserve(8 + release.size());
    text += QLatin1String("Release ");
    text += release;
    return text;
}

int TKApplication::BuildNumber() const
{
    TKVersionParts parts;
    if (!SplitVersion(FFileName, *FOwner, parts))
        return cInvalidBuildNumber;
    if (parts.isEmpty())
        return 0;
    const int index = parts.size() > cBRANCH_BUILD_VERSION ? cBRANCH_BUILD_VERSION
                                                           : int(parts.size()) - 1;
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
