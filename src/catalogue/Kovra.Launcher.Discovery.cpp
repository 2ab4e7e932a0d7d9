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
#include <string_view>
#include <unordered_map>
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
    return aStart.size() <= aContent.size() && KSameText(aContent.first(aStart.size()), aStart);
}

using TKVersionParts = QVarLengthArray<QStringView, 8>;

// The version parts of a file name as views into it; false when branching
// is off (then there are no parts).
bool SplitVersion(const QString &aFileName, bool aBranching, const QString &aPrefix,
                  const QString &aSuffix, TKVersionParts &aParts)
{
    aParts.clear();
    if (!aBranching)
        return false;
    const QChar *const text = aFileName.constData();
    qsizetype length = aFileName.size();
    for (qsizetype i = length - 1; i >= 0; --i) {
        if (text[i] == QLatin1Char('.')) {
            length = i;
            break;
        }
    }
    const QStringView name(text, length);
    QStringView work = name;
    // The prefix test ignores ASCII case, the suffix test does not; both look
    // at the whole name, and the suffix cut may eat into what the prefix left.
    if (!aPrefix.isEmpty() && StartsWithIgnoringAsciiCase(name, aPrefix))
        work = work.mid(aPrefix.size());
    if (!aSuffix.isEmpty() && aSuffix.size() <= name.size() &&
        std::equal(aSuffix.constBegin(), aSuffix.constEnd(), name.end() - aSuffix.size()))
        work = work.left(std::max<qsizetype>(0, work.size() - aSuffix.size()));
    if (work.isEmpty())
        return true;
    const QChar *const begin = work.data();
    const qsizetype size = work.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (begin[i] == QLatin1Char('.')) {
            aParts.append(QStringView(begin + from, i - from));
            from = i + 1;
        }
    }
    aParts.append(QStringView(begin + from, size - from));
    return true;
}

// The part at aIndex, trimmed, or false when there is no such part.
bool VersionPart(const TKVersionParts &aParts, int aIndex, QStringView &aPart)
{
    if (aIndex < 0 || aIndex >= aParts.size())
        return false;
    aPart = TrimBlanks(aParts.at(aIndex));
    return true;
}

// The branch names and build number of split version parts, each written
// into aText (emptied first; left empty when the name is empty).
void MajorText(const TKVersionParts &aParts, const TKApplicationGroup &aGroup, QString &aText)
{
    aText.resize(0);
    QStringView major;
    if (!aGroup.IsMajorBranching() || !VersionPart(aParts, cBRANCH_MAJOR_VERSION, major))
        return;
    aText += QLatin1String("Version ");
    aText += major;
}

void MinorText(const TKVersionParts &aParts, const TKApplicationGroup &aGroup, QString &aText)
{
    aText.resize(0);
    QStringView major, minor;
    if (!aGroup.IsMinorBranching() || !VersionPart(aParts, cBRANCH_MAJOR_VERSION, major) ||
        !VersionPart(aParts, cBRANCH_MINOR_VERSION, minor))
        return;
    // "Version %s.%s"
    aText += QLatin1String("Version ");
    aText += major;
    aText += QLatin1Char('.');
    aText += minor;
}

void ReleaseText(const TKVersionParts &aParts, const TKApplicationGroup &aGroup, QString &aText)
{
    aText.resize(0);
    QStringView release;
    if (!aGroup.IsReleaseBranching() || !VersionPart(aParts, cBRANCH_RELEASE_VERSION, release))
        return;
    // Compared as text, main branch first.
    if (IsDecimalTextOf(release, aGroup.MainBranch())) {
        aText += QLatin1String("Main Release");
    } else if (IsDecimalTextOf(release, aGroup.CurrentBranch())) {
        aText += QLatin1String("Current Release");
    } else {
        aText += QLatin1String("Release ");
        aText += release;
    }
}

int BuildOf(const TKVersionParts &aParts, bool aBranching)
{
    if (!aBranching)
        return cInvalidBuildNumber;
    if (aParts.isEmpty())
        return 0;
    const int index = aParts.size() > cBRANCH_BUILD_VERSION ? cBRANCH_BUILD_VERSION
                                                            : int(aParts.size()) - 1;
    int build = 0;
    if (!ReadDecimal(TrimBlanks(aParts.at(index)), build))
        return cInvalidBuildNumber;
    return build;
}

} // namespace

// The branch names of one discovery, made once for each text that the first
// three version parts span (the names depend on nothing else while the
// settings stay), so files of one branch share the same strings.
struct TKVersionNameTable {
    std::unordered_map<std::u16string_view, std::shared_ptr<const TKApplication::TKVersionCache>> ByBranch;
    QString Buffer;
};

namespace {

// A derived name as a string of its own (null when empty).
QString Derived(void (*aText)(const TKVersionParts &, const TKApplicationGroup &, QString &),
                const TKVersionParts &aParts, const TKApplicationGroup &aGroup)
{
    QString text;
    aText(aParts, aGroup, text);
    return text.isEmpty() ? QString() : text;
}

// The name in aBuffer as a string of its own (null when empty); aBuffer
// stays free for the next name.
QString OwnCopy(const QString &aBuffer)
{
    return aBuffer.isEmpty() ? QString() : QString(aBuffer.constData(), aBuffer.size());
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
    TKVersionNameTable names;
    const auto placeFiles = [&]() {
        for (int i = found.size() - 1; i >= 0; --i) {
            const TKApplicationPtr app = aGroup.InsertItem(aGroup.Count());
            app->SetFileName(found.at(i));
            // Still private to this thread: the list is handed over later.
            app->PrepareVersionCache(names);
        }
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

const TKApplication::TKVersionCache *TKApplication::CachedVersion() const
{
    const TKVersionCache *c = FVersion.get();
    if (!c)
        return nullptr;
    const TKApplicationGroup &g = *FOwner;
    if (c->Major != g.FIsMajorBranching || c->Minor != g.FIsMinorBranching ||
        c->Release != g.FIsReleaseBranching || c->Builds != (g.FNoOfBuilds > 0) ||
        c->MainBranch != g.FMainBranch || c->CurrentBranch != g.FCurrentBranch)
        return nullptr;
    // Mostly the very same strings; compare the text only when they are not.
    const auto same = [](const QString &a, const QString &b) {
        return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
    };
    if (!same(c->Prefix, g.FBranchingPrefix) || !same(c->Sufix, g.FBranchingSufix))
        return nullptr;
    return c;
}

bool TKApplication::SplitName(TKVersionParts &aParts) const
{
    return SplitVersion(FFileName, FOwner->IsBranchingEnabled(), FOwner->FBranchingPrefix,
                        FOwner->FBranchingSufix, aParts);
}

void TKApplication::PrepareVersionCache(TKVersionNameTable &aNames)
{
    const TKApplicationGroup &g = *FOwner;
    FVersion.reset();
    TKVersionParts parts;
    const bool branching = SplitName(parts);
    FBuild = BuildOf(parts, branching);

    // The text of the first three parts, dots included, decides the names.
    std::u16string_view span;
    if (!parts.isEmpty()) {
        const QStringView last = parts.at(std::min<qsizetype>(parts.size(), 3) - 1);
        span = std::u16string_view(reinterpret_cast<const char16_t *>(parts.at(0).data()),
                                   size_t(last.data() + last.size() - parts.at(0).data()));
    }
    auto found = aNames.ByBranch.find(span);
    if (found == aNames.ByBranch.end()) {
        auto c = std::make_shared<TKVersionCache>();
        c->Prefix = g.FBranchingPrefix;
        c->Sufix = g.FBranchingSufix;
        c->Major = g.FIsMajorBranching;
        c->Minor = g.FIsMinorBranching;
        c->Release = g.FIsReleaseBranching;
        c->Builds = g.FNoOfBuilds > 0;
        c->MainBranch = g.FMainBranch;
        c->CurrentBranch = g.FCurrentBranch;
        MajorText(parts, g, aNames.Buffer);
        c->MajorName = OwnCopy(aNames.Buffer);
        MinorText(parts, g, aNames.Buffer);
        c->MinorName = OwnCopy(aNames.Buffer);
        ReleaseText(parts, g, aNames.Buffer);
        c->ReleaseName = OwnCopy(aNames.Buffer);
        // The key looks into this file's name, which lives as long as the
        // table (the file stays in the group's list).
        found = aNames.ByBranch.emplace(span, std::move(c)).first;
    }
    FVersion = found->second;
}

QStringList TKApplication::VersionName() const
{
    TKVersionParts parts;
    SplitName(parts);
    QStringList result;
    result.reserve(parts.size());
    for (const QStringView part : parts)
        result.append(part.toString());
    return result;
}

QString TKApplication::MajorVersionName() const
{
    if (const TKVersionCache *c = CachedVersion())
        return c->MajorName;
    if (!FOwner->IsMajorBranching())
        return {};
    TKVersionParts parts;
    SplitName(parts);
    return Derived(MajorText, parts, *FOwner);
}

QString TKApplication::MinorVersionName() const
{
    if (const TKVersionCache *c = CachedVersion())
        return c->MinorName;
    if (!FOwner->IsMinorBranching())
        return {};
    TKVersionParts parts;
    SplitName(parts);
    return Derived(MinorText, parts, *FOwner);
}

QString TKApplication::ReleaseVersionName() const
{
    if (const TKVersionCache *c = CachedVersion())
        return c->ReleaseName;
    if (!FOwner->IsReleaseBranching())
        return {};
    TKVersionParts parts;
    SplitName(parts);
    return Derived(ReleaseText, parts, *FOwner);
}

int TKApplication::BuildNumber() const
{
    if (CachedVersion())
        return FBuild;
    TKVersionParts parts;
    const bool branching = SplitName(parts);
    return BuildOf(parts, branching);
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
