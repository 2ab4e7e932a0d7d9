#include "shell/Kovra.Launcher.MenuModel.h"

#include <QHash>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace {

// Names in the program's own lists are compared ignoring the case of the
// ASCII letters only.
QString AsciiUpper(const QString &aText)
{
    QString result = aText;
    for (QChar &c : result) {
        const ushort u = c.unicode();
        if (u >= 'a' && u <= 'z')
            c = QChar(u - 32);
    }
    return result;
}

bool SameTextAscii(const QString &a, const QString &b)
{
    return a.size() == b.size() && AsciiUpper(a) == AsciiUpper(b);
}

inline ushort AsciiUpperChar(ushort u) { return (u >= 'a' && u <= 'z') ? ushort(u - 32) : u; }

// aCaption equals aText ignoring ASCII letter case and the "&" markers of
// both. Menus are searched once per file, so this allocates nothing; it
// compares from the end, where captions of one menu mostly differ
// ("Builds [...]").
bool SameCaption(QStringView aCaption, QStringView aText)
{
    const QChar *aBegin = aCaption.data(), *a = aBegin + aCaption.size();
    const QChar *bBegin = aText.data(), *b = bBegin + aText.size();
    for (;;) {
        while (a != aBegin && a[-1] == QLatin1Char('&'))
            --a;
        while (b != bBegin && b[-1] == QLatin1Char('&'))
            --b;
        if (a == aBegin || b == bBegin)
            return a == aBegin && b == bBegin;
        --a;
        --b;
        if (AsciiUpperChar(a->unicode()) != AsciiUpperChar(b->unicode()))
            return false;
    }
}

bool SameTextLatin1(QStringView aText, const char *aLatin1)
{
    const int n = int(qstrlen(aLatin1));
    if (aText.size() != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (AsciiUpperChar(aText.at(i).unicode()) != AsciiUpperChar(uchar(aLatin1[i])))
            return false;
    return true;
}

bool HasExtension(const QString &aFileName)
{
    const int dot = aFileName.lastIndexOf(QLatin1Char('.'));
    const int slash = std::max(aFileName.lastIndexOf(QLatin1Char('/')), aFileName.lastIndexOf(QLatin1Char('\\')));
    return dot >= 0 && dot > slash;
}

// The item names an icon file only when it exists and has an extension.
QString UsableIconFile(const IKApplication &aItem) { return aItem.GetIconFile(); }

// A hash that agrees with SameCaption: "&" markers left out, ASCII letters
// folded.
size_t CaptionHash(QStringView aText)
{
    size_t h = 1469598103934665603ull;
    for (const QChar c : aText) {
        if (c == QLatin1Char('&'))
            continue;
        h = (h ^ AsciiUpperChar(c.unicode())) * 1099511628211ull;
    }
    return h;
}

// Writes aValue as "%d" does, backwards from aEnd; returns the first digit.
char16_t *DecimalBefore(char16_t *aEnd, int aValue)
{
    quint32 rest = aValue < 0 ? 0u - quint32(aValue) : quint32(aValue);
    do {
        *--aEnd = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (aValue < 0)
        *--aEnd = u'-';
    return aEnd;
}

// "Builds [%d-%d]", written into a buffer of the caller: a build range's
// caption changes with every file it receives.
class TKBuildRangeCaption {
public:
    TKBuildRangeCaption(int aFrom, int aTo)
    {
        char16_t *p = DecimalBefore(FText + Size, aTo);
        *--p = u'-';
        p = DecimalBefore(p, aFrom);
        static const char16_t lead[] = u"Builds [";
        for (int i = 7; i >= 0; --i)
            *--p = lead[i];
        FText[Size] = u']';
        FBegin = p;
    }
    QStringView View() const { return QStringView(FBegin, FText + Size + 1); }

private:
    static constexpr int Size = 40;
    char16_t FText[Size + 1];
    char16_t *FBegin;
};

// The image of a file by its extension; the files of a group mostly share
// one extension, so the last one is remembered.
class TKFileImages {
public:
    int Of(QStringView aExtension)
    {
        if (FImage == -2 || aExtension.size() != FExtension.size() ||
            !std::equal(aExtension.begin(), aExtension.end(), FExtension.constBegin())) {
            FImage = GetImageIndexForFileExt(aExtension);
            FExtension = aExtension.toString();
        }
        return FImage;
    }

private:
    QString FExtension;
    int FImage = -2;
};

// The caption of a file's entry: its name without the extension of a known
// type; aImage is the type's image.
QString FileEntryCaption(const QString &aFileName, TKFileImages &aImages, int &aImage)
{
    // Name and extension split as GetFileName does: at the last ".".
    int dot = int(aFileName.size()) - 1;
    while (dot >= 0 && aFileName.at(dot) != QLatin1Char('.'))
        --dot;
    aImage = aImages.Of(dot < 0 ? QStringView() : QStringView(aFileName).mid(dot));
    return aImage == cIMG_FILE_UNKNOWN || dot < 0 ? aFileName : aFileName.left(dot);
}

// The entry of one file: its caption and image (a folder's file of an
// unknown type shows its own icon), and what launching it needs.
TKMenuNodePtr MakeFileEntry(const TKApplicationPtr &aFile, const TKApplicationGroupPtr &aGroup, bool aIsFolder,
                            int aBuild, TKFileImages &aImages)
{
    int image = cIMG_NONE;
    const QString caption = FileEntryCaption(aFile->FileName(), aImages, image);
    auto entry = TKMenuNode::Create(caption, image);
    entry->SetLaunch(aFile, aGroup);
    entry->SetBuildTag(aBuild);
    if (image == cIMG_FILE_UNKNOWN && aIsFolder)
        entry->SetIconFile(UsableIconFile(*aFile));
    return entry;
}

} // namespace

struct TKCaptionIndex : std::unordered_multimap<size_t, TKMenuNodePtr> {};

// The files of one group as its discovery listed them, shared by the menus
// whose entries are still to be made (the list is shared, not copied, and
// stays as it was when a later discovery replaces the group's own).
struct TKLazySource {
    TKApplicationGroupPtr group;
    TKApplications files;
};

// File entries of a menu not made yet: which of the source's files, in menu
// order, each with its build number. A build range holds NoOfBuilds + 1
// files at most, mostly 10 or fewer: those fit without another allocation.
struct TKLazyEntries {
    struct TFile {
        int index;
        int build;
    };
    std::shared_ptr<const TKLazySource> source;
    QVarLengthArray<TFile, 12> files;
};

int GetImageIndexForFileExt(QStringView aExtension)
{
    static const struct {
        const char *ext;
        int image;
    } table[] = {
        {".PDF", cIMG_FILE_PDF},     {".TXT", cIMG_FILE_TEXT},      {".ZIP", cIMG_FILE_ZIP},
        {".RAR", cIMG_FILE_ZIP},     {".DOC", cIMG_FILE_DOC},       {".DOCX", cIMG_FILE_DOC},
        {".XLS", cIMG_FILE_EXCEL},   {".XLSX", cIMG_FILE_EXCEL},    {".PPT", cIMG_FILE_PPT},
        {".PPTX", cIMG_FILE_PPT},    {".PUB", cIMG_FILE_PUBLISHER}, {".ACCDB", cIMG_FILE_ACCESSDB},
        {".MP3", cIMG_FILE_MUSIC},   {".WMA", cIMG_FILE_MUSIC},     {".JPG", cIMG_FILE_IMAGE},
        {".JPEG", cIMG_FILE_IMAGE},  {".PNG", cIMG_FILE_IMAGE},     {".BMP", cIMG_FILE_IMAGE},
        {".MP4", cIMG_FILE_VIDEO},   {".AVI", cIMG_FILE_VIDEO},     {".WMV", cIMG_FILE_VIDEO},
        {".LNK", cIMG_FILE_LINK},
    };
    for (const auto &row : table)
        if (SameTextLatin1(aExtension, row.ext))
            return row.image;
    return cIMG_FILE_UNKNOWN;
}

int GetImageIndexForExecutable(const QString &aExecutableName)
{
    if (aExecutableName.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        aExecutableName.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return cIMG_URL;
    if (aExecutableName.isEmpty())
        return cIMG_APPLICATION;
    return HasExtension(aExecutableName) ? cIMG_APPLICATION : cIMG_FOLDER;
}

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
    if (aFile.isEmpty())
        return;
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
    FAction = aApplication ? TKMenuAction::Launch : TKMenuAction::None;
    FApplication = aApplication;
    FGroup = aGroup;
    Touch();
}

void TKMenuNode::SetOpenFolder(const TKApplicationGroupPtr &aGroup)
{
    FAction = aGroup ? TKMenuAction::OpenFolder : TKMenuAction::None;
    FApplication.reset();
    FGroup = aGroup;
    Touch();
}

void TKMenuNode::MakeLazyEntries() const
{
    const std::unique_ptr<TKLazyEntries> lazy = std::move(FLazy);
    FLazyCount = 0;
    FItems.reserve(FItems.size() + lazy->files.size());
    TKFileImages images;
    for (const TKLazyEntries::TFile &file : lazy->files)
        FItems.append(MakeFileEntry(lazy->source->files.at(file.index), lazy->source->group, false, file.build, images));
}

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

const IKApplication *TKMenuNode::EntryApplication(int aIndex) const
{
    if (aIndex >= 0 && aIndex < FItems.size())
        return FItems.at(aIndex)->Application().get();
    const qsizetype waiting = aIndex - FItems.size();
    if (!FLazy || waiting < 0 || waiting >= FLazy->files.size())
        return nullptr;
    return FLazy->source->files.at(FLazy->files.at(waiting).index).get();
}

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

// ---------------------------------------------------------------- TKTreeNode

TKTreeNodePtr TKTreeNode::Create(const QString &aText, int aImageIndex, const TKApplicationGroupPtr &aGroup)
{
    auto node = std::make_shared<TKTreeNode>();
    node->FText = aText;
    node->FImageIndex = aImageIndex;
    node->FSelectedIndex = aImageIndex;
    node->FGroup = aGroup;
    return node;
}

void TKTreeNode::Touch() { ++FRevision; }

void TKTreeNode::SetImages(int aImageIndex)
{
    FImageIndex = aImageIndex;
    FSelectedIndex = aImageIndex;
    Touch();
}

void TKTreeNode::SetExpanded(bool aValue)
{
    if (FExpanded != aValue) {
        FExpanded = aValue;
        Touch();
    }
}

int TKTreeNode::AddSorted(const TKTreeNodePtr &aNode)
{
    // After the equal ones, as a sorted tree view adds them. Ignoring ASCII
    // case, as the category entries of the menu: the same order in every
    // locale.
    auto pos = std::upper_bound(FChildren.begin(), FChildren.end(), aNode,
                                [](const TKTreeNodePtr &a, const TKTreeNodePtr &b) {
                                    return KSortedTextLess(a->FText, b->FText);
                                });
    const int index = int(pos - FChildren.begin());
    FChildren.insert(index, aNode);
    Touch();
    return index;
}

void TKTreeNode::ClearChildren()
{
    FChildren.clear();
    Touch();
}

// ------------------------------------------------------------ contexts/state

bool TKDirectRebuildContext::CancellationPending() const
{
    return CancelAfterReports >= 0 && Reports >= CancelAfterReports;
}

void TKDirectRebuildContext::ReportProgressWait(int aCounter)
{
    ++Reports;
    if (OnProgress)
        OnProgress(aCounter);
}

void TKDirectRebuildContext::Pause(int aMilliseconds)
{
    if (aMilliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(aMilliseconds));
}

TKTrayMenuState TrayMenuPopupState(const TKTrayPopupContext &aContext, bool aOutOfDate, int aGroupingMode,
                                   int aApplicationsCount, int aCategoriesCount, bool aMainWindowVisible)
{
    TKTrayMenuState s;
    s.Open = KStartsAllowed(aContext);
    s.UpdateCaption = aOutOfDate ? QStringLiteral("Update [Required]") : QStringLiteral("Update");
    s.UpdateImage = aOutOfDate ? cIMG_APP_UPDATE_REQUIRED : cIMG_APP_UPDATE;
    s.ApplicationsVisible = aGroupingMode == cGroupItems_All || aGroupingMode == cGroupItems_Applications;
    s.ApplicationsEnabled = aApplicationsCount > 0;
    s.CategoriesVisible = aCategoriesCount > 0;
    s.ViewEditNotesEnabled = aContext.NoteCount > 0;
    s.AddFromClipboardEnabled = !aContext.ClipboardText.trimmed().isEmpty();
    s.NotesEnabled = (s.ViewEditNotesEnabled || s.AddFromClipboardEnabled) && !aContext.NoteBrowserOpen;
    s.ShowHideImage = aMainWindowVisible ? cIMG_HIDE : cIMG_SHOW;
    return s;
}

TKListViewMenuState ListViewPopupState(bool aOutOfDate, bool aSelectedNodeHasGroup)
{
    TKListViewMenuState s;
    s.UpdateImage = aOutOfDate ? cIMG_APP_UPDATE_REQUIRED : cIMG_APP_UPDATE;
    s.EditDeleteEnabled = aSelectedNodeHasGroup;
    return s;
}

// ------------------------------------------------------------ TKAppListModel

class TKAppListModel::Private {
public:
    // The version-branch menu reached from a base menu through three branch
    // names, remembered for the names a file's discovery cached: equal names
    // of one discovery share one string, so the string addresses identify
    // them (and they stay alive, held by the files, while the menu is built).
    // The branch menus found stay the first of their captions while files
    // are added (ranges are captioned "Builds [...]", no branch name), so a
    // remembered menu is what the lookups would find again.
    struct BranchSlot {
        const void *key[4] = {};
        TKMenuNodePtr menu;
    };
    // Open addressing over a power-of-two table, at most half full.
    std::vector<BranchSlot> branchMemo;
    size_t branchCount = 0;

    // Files come in name order, so mostly one after another to the same
    // branch menu: the slot of the last lookup is tried first.
    BranchSlot *lastBranch = nullptr;

    TKMenuNodePtr &BranchMenu(const void *aBase, const void *aMajor, const void *aMinor, const void *aRelease)
    {
        if (lastBranch && lastBranch->key[0] == aBase && lastBranch->key[1] == aMajor &&
            lastBranch->key[2] == aMinor && lastBranch->key[3] == aRelease)
            return lastBranch->menu;
        if ((branchCount + 1) * 2 > branchMemo.size()) {
            std::vector<BranchSlot> old(std::max<size_t>(64, branchMemo.size() * 2));
            old.swap(branchMemo);
            branchCount = 0;
            lastBranch = nullptr;
            for (BranchSlot &slot : old)
                if (slot.key[0])
                    BranchMenu(slot.key[0], slot.key[1], slot.key[2], slot.key[3]) = std::move(slot.menu);
        }
        const size_t mask = branchMemo.size() - 1;
        size_t h = (quintptr(aBase) >> 4) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (quintptr(aMajor) >> 3)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (quintptr(aMinor) >> 3)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (quintptr(aRelease) >> 3)) * 0x9E3779B97F4A7C15ull;
        for (size_t i = (h >> 32) & mask;; i = (i + 1) & mask) {
            BranchSlot &slot = branchMemo[i];
            if (!slot.key[0]) {
                slot.key[0] = aBase;
                slot.key[1] = aMajor;
                slot.key[2] = aMinor;
                slot.key[3] = aRelease;
                ++branchCount;
                lastBranch = &slot;
                return slot.menu;
            }
            if (slot.key[0] == aBase && slot.key[1] == aMajor && slot.key[2] == aMinor && slot.key[3] == aRelease) {
                lastBranch = &slot;
                return slot.menu;
            }
        }
    }

    // What the previous file of this placing found. Files come in name
    // order, so mostly one branch after another, and the files of one branch
    // share one kept version: it is checked against the group's settings
    // once, and its branch menu found once.
    struct TFileRun {
        const TKApplicationGroup *group = nullptr;
        bool branching = false;
        int noOfBuilds = 0;
        const TKApplication::TKVersionCache *cache = nullptr; // checked: valid
        const TKMenuNode *base = nullptr;
        TKMenuNode *menu = nullptr; // the branch menu of cache below base
    };
    TFileRun run;

    // The build range that took the last file. Its caption is written when
    // another range grows, before any search by caption and when the placing
    // ends, not once for every file it takes: a range of many files would
    // otherwise be renamed (and re-indexed) as often.
    TKMenuNode *pendingRange = nullptr;
    TKCaptionIndex *pendingIndex = nullptr; // of the menu that holds it
    int pendingFrom = 0;
    int pendingTo = 0;

    void SetPendingRange(TKMenuNode *aRange, TKCaptionIndex *aIndex, int aFrom, int aTo)
    {
        if (pendingRange != aRange) {
            WritePendingRange();
            pendingRange = aRange;
        }
        pendingIndex = aIndex;
        pendingFrom = aFrom;
        pendingTo = aTo;
    }

    void WritePendingRange()
    {
        if (!pendingRange)
            return;
        const TKBuildRangeCaption caption(pendingFrom, pendingTo);
        if (pendingIndex) {
            // The range is found under its new caption from now on.
            const auto old = pendingIndex->equal_range(CaptionHash(pendingRange->Caption()));
            for (auto it = old.first; it != old.second; ++it) {
                if (it->second.get() == pendingRange) {
                    auto node = pendingIndex->extract(it);
                    node.key() = CaptionHash(caption.View());
                    pendingIndex->insert(std::move(node));
                    break;
                }
            }
        }
        pendingRange->SetCaption(caption.View());
        pendingRange = nullptr;
        pendingIndex = nullptr;
    }

    // While files are placed, a menu searched by caption that holds many
    // entries gets an index of its entries by caption hash, kept up to date
    // by every change the placing makes; a menu of thousands of entries is
    // then not searched from its start for each file. Dropped when the
    // outermost placing ends.
    static constexpr int cIndexFrom = 32;
    std::vector<std::pair<TKMenuNode *, std::unique_ptr<TKCaptionIndex>>> captionIndexes;
    int passDepth = 0;

    // Category entries of the current rebuild, sorted ignoring case; the
    // first spelling met wins.
    QVector<TKMenuNodePtr> categories;
    mutable std::mutex messageLock;
    QString currentProgressMessage;
};

TKAppListModel::TKAppListModel()
    : d(std::make_unique<Private>()), FTrayMenu(TKMenuNode::Create(QString())),
      FTreeHolder(TKTreeNode::Create(QString(), cIMG_NONE))
{
    SetTrayLayout(DefaultTrayLayout());
}

TKAppListModel::~TKAppListModel() = default;

QVector<TKMenuNodePtr> TKAppListModel::DefaultTrayLayout()
{
    auto fixed = [](const QString &aName, const QString &aCaption, int aImage) {
        auto node = aCaption == QLatin1String("-") ? TKMenuNode::CreateSeparator() : TKMenuNode::Create(aCaption, aImage);
        if (!aName.isEmpty())
            node->SetFixed(aName);
        else
            node->SetFixed(QString());
        return node;
    };
    auto appSep = fixed(cPMItemAppSep, QStringLiteral("-"), cIMG_NONE);
    appSep->SetEnabled(false);
    auto applications = fixed(cPMItemApplications, QStringLiteral("Applications"), cIMG_APPLICATION);
    applications->SetVisible(false);
    auto categories = fixed(cPMItemCategories, QStringLiteral("Categories"), 44);
    categories->SetVisible(false);
    auto favorite = fixed(QStringLiteral("PMItemFavorite"), QStringLiteral("Favorite"), cIMG_NONE);
    favorite->SetEnabled(false);
    return {appSep,
            applications,
            categories,
            favorite,
            fixed(QStringLiteral("PMItemNotes"), QStringLiteral("Notes"), 43),
            fixed(QStringLiteral("PMItemRecentItems"), QStringLiteral("Recent Items"), 47),
            fixed(QString(), QStringLiteral("-"), cIMG_NONE),
            fixed(QStringLiteral("PMItemTrayUpdate"), QStringLiteral("Update"), cIMG_APP_UPDATE),
            fixed(QStringLiteral("PMItemRunasAdministrator"), QStringLiteral("Run as administrator"), 42),
            fixed(QString(), QStringLiteral("-"), cIMG_NONE),
            fixed(QStringLiteral("PMItemShowHide"), QStringLiteral("Show/Hide"), cIMG_CATEGORY),
            fixed(QString(), QStringLiteral("-"), cIMG_NONE),
            fixed(QStringLiteral("PMItemExit"), QStringLiteral("E&xit"), 39)};
}

void TKAppListModel::SetTrayLayout(const QVector<TKMenuNodePtr> &aFixedItems)
{
    FTrayMenu->ClearItems();
    for (const auto &item : aFixedItems) {
        if (!item->IsFixed())
            item->SetFixed(item->Name());
        FTrayMenu->Add(item);
    }
}

TKMenuNodePtr TKAppListModel::FixedItem(const QString &aName) const
{
    for (const auto &item : FTrayMenu->Items())
        if (item->IsFixed() && item->Name() == aName)
            return item;
    return nullptr;
}

void TKAppListModel::SetPauses(int aGroupPauseMs, int aFinalPauseMs)
{
    FGroupPauseMs = std::max(0, aGroupPauseMs);
    FFinalPauseMs = std::max(0, aFinalPauseMs);
}

bool TKAppListModel::RequestUpdate(bool aForceUpdate, bool aImmediateUpdate)
{
    if (!aForceUpdate && !aImmediateUpdate) {
        FOutOfDate = true;
        return false;
    }
    return true;
}

QString TKAppListModel::CurrentProgressMessage() const
{
    std::lock_guard<std::mutex> lock(d->messageLock);
    return d->currentProgressMessage;
}

TKMenuNodePtr TKAppListModel::MenuItemApplications(int aType) const
{
    if (FGroupingMode == cGroupItems_None)
        return FTrayMenu;
    TKMenuNodePtr result;
    if (aType == cIMG_CATEGORY) {
        if (FGroupingMode == cGroupItems_All || FGroupingMode == cGroupItems_Categories)
            result = CategoriesMenu();
    } else if (aType == cIMG_APPLICATION) {
        if (FGroupingMode == cGroupItems_All || FGroupingMode == cGroupItems_Applications)
            result = ApplicationsMenu();
    }
    return result ? result : FTrayMenu;
}

int TKAppListModel::AppSeparatorMenuIndex(int aType) const
{
    const TKMenuNodePtr menu = MenuItemApplications(aType);
    if (menu == FTrayMenu) {
        const int index = FTrayMenu->IndexOf(AppSep().get());
        return index >= 0 ? index : FTrayMenu->Count();
    }
    return menu->Count();
}

TKApplicationPtr TKAppListModel::ApplicationFromMenuItem(const TKMenuNodePtr &aEntry)
{
    if (!aEntry)
        return nullptr;
    return std::dynamic_pointer_cast<TKApplication>(aEntry->Application());
}

void TKAppListModel::ClearMenuItems()
{
    if (auto applications = ApplicationsMenu())
        applications->ClearItems();
    if (auto categories = CategoriesMenu())
        categories->ClearItems();
    for (int i = FTrayMenu->Count() - 1; i >= 0; --i)
        if (!FTrayMenu->Item(i)->IsFixed())
            FTrayMenu->RemoveAt(i);
}

TKTreeNodePtr TKAppListModel::GetLabelNode(const QString &aLabel, const TKTreeNodePtr &aNode)
{
    if (aLabel.isEmpty())
        return aNode;
    for (const auto &child : aNode->Children())
        if (SameTextAscii(child->Text(), aLabel))
            return child;
    auto node = TKTreeNode::Create(aLabel, cIMG_CATEGORY);
    aNode->AddSorted(node);
    if (FAddDisplayLabel)
        FAddDisplayLabel(aLabel);
    return node;
}

// Placing files and folders into menus; the outermost one drops the caption
// indexes and the remembered branch menus.
class TKAppListModel::Pass {
public:
    explicit Pass(TKAppListModel &aModel) : m(aModel) { ++m.d->passDepth; }
    ~Pass()
    {
        if (--m.d->passDepth == 0)
            m.EndPass();
    }

private:
    TKAppListModel &m;
};

void TKAppListModel::EndPass()
{
    d->WritePendingRange();
    d->run = {};
    for (auto &indexed : d->captionIndexes)
        indexed.first->FCaptionIndex = nullptr;
    d->captionIndexes.clear();
    d->branchMemo.clear();
    d->branchCount = 0;
    d->lastBranch = nullptr;
}

TKMenuNodePtr TKAppListModel::AddMenu(const QString &aLabel, const TKMenuNodePtr &aParentMenu)
{
    return FindOrAddMenu(aLabel, *aParentMenu);
}

TKMenuNodePtr TKAppListModel::FindOrAddMenu(QStringView aLabel, TKMenuNode &aParentMenu)
{
    d->WritePendingRange();
    TKCaptionIndex *index = aParentMenu.FCaptionIndex;
    if (!index && d->passDepth > 0 && aParentMenu.Count() >= Private::cIndexFrom) {
        d->captionIndexes.emplace_back(&aParentMenu, std::make_unique<TKCaptionIndex>());
        index = d->captionIndexes.back().second.get();
        aParentMenu.FCaptionIndex = index;
        index->reserve(size_t(aParentMenu.Count()) * 2);
        for (const auto &item : aParentMenu.Items())
            index->emplace(CaptionHash(item->Caption()), item);
    }
    if (index) {
        const auto range = index->equal_range(CaptionHash(aLabel));
        const TKMenuNodePtr *match = nullptr;
        int matches = 0;
        for (auto it = range.first; it != range.second; ++it) {
            if (SameCaption(it->second->Caption(), aLabel)) {
                match = &it->second;
                ++matches;
            }
        }
        if (matches == 1)
            return *match;
        if (matches > 1) // the first in menu order wins
            return aParentMenu.FindByCaption(aLabel);
    } else if (auto found = aParentMenu.FindByCaption(aLabel)) {
        return found;
    }
    auto entry = TKMenuNode::Create(aLabel.toString(), cIMG_BRANCH);
    InsertEntry(aParentMenu, aParentMenu.Count(), entry);
    return entry;
}

void TKAppListModel::AppendLazyFile(TKMenuNode &aMenu, const std::shared_ptr<const TKLazySource> &aSource, int aIndex,
                                    int aBuild)
{
    if (aMenu.FLazy && aMenu.FLazy->source != aSource)
        aMenu.MakeLazyEntries();
    if (!aMenu.FLazy) {
        aMenu.FLazy = std::make_unique<TKLazyEntries>();
        aMenu.FLazy->source = aSource;
    }
    aMenu.FLazy->files.append({aIndex, aBuild});
    ++aMenu.FLazyCount;
    aMenu.Touch();
}

void TKAppListModel::InsertEntry(TKMenuNode &aMenu, int aIndex, const TKMenuNodePtr &aEntry)
{
    aMenu.Insert(aIndex, aEntry);
    if (TKCaptionIndex *index = aMenu.FCaptionIndex)
        index->emplace(CaptionHash(aEntry->Caption()), aEntry);
}

void TKAppListModel::AddGroupEntry(const QString &aLabel, const TKMenuNodePtr &aEntry)
{
    if (aLabel.isEmpty()) {
        MenuItemApplications(cIMG_APPLICATION)->Insert(AppSeparatorMenuIndex(cIMG_APPLICATION), aEntry);
        return;
    }
    auto &categories = d->categories;
    auto pos = std::lower_bound(categories.begin(), categories.end(), aLabel,
                                [](const TKMenuNodePtr &a, const QString &k) {
                                    return KSortedTextLess(a->Caption(), k);
                                });
    TKMenuNodePtr category;
    if (pos != categories.end() && KCompareText((*pos)->Caption(), aLabel) == 0) {
        category = *pos;
    } else {
        category = TKMenuNode::Create(aLabel, cIMG_CATEGORY);
        categories.insert(pos, category);
    }
    category->Add(aEntry);
}

QVector<TKMenuNodePtr> TKAppListModel::CategoryEntries() const { return d->categories; }

int TKAppListModel::AddFolders(const TKApplicationGroupPtr &aGroup, const TKMenuNodePtr &aEntry,
                               const IKRebuildContext &aContext)
{
    if (aContext.CancellationPending() || !aGroup || !aGroup->IsFolder())
        return 0;
    Pass pass(*this);
    aEntry->SetImageIndex(cIMG_FOLDER);
    const int subCount = aGroup->HasSubItems() ? aGroup->SubItems().Count() : 0;
    TKMenuNodePtr target = aEntry;
    if (aGroup->Count() > 0 || subCount > 0) {
        target = FindOrAddMenu(u"Open Folder", *aEntry);
        target->SetImageIndex(cIMG_FILE_LINK);
        InsertEntry(*aEntry, aEntry->IndexOf(target.get()) + 1, TKMenuNode::CreateSeparator());
    }
    target->SetOpenFolder(aGroup);

    if (subCount > 0) {
        QStringList names = aGroup->SubItems().Keys();
        std::sort(names.begin(), names.end()); // character-code order
        TKMenuNodePtr last;
        for (const QString &name : names) {
            if (aContext.CancellationPending())
                break;
            const TKApplicationGroupPtr sub = aGroup->SubItems().Find(name);
            if (!sub)
                continue;
            TKMenuNodePtr subEntry = FindOrAddMenu(sub->Name(), *aEntry);
            subEntry->SetImageIndex(cIMG_FOLDER);
            const int fixedCount = AddFolders(sub, subEntry, aContext);
            AddApplications(sub, subEntry, fixedCount, aContext);
            last = subEntry;
        }
        if (last)
            InsertEntry(*aEntry, aEntry->IndexOf(last.get()) + 1, TKMenuNode::CreateSeparator());
    }
    return aEntry->Count();
}

void TKAppListModel::AddApplications(const TKApplicationGroupPtr &aGroup, const TKMenuNodePtr &aEntry,
                                     int aFixedMenuCount, const IKRebuildContext &aContext)
{
    if (!aGroup)
        return;
    Pass pass(*this);
    const bool isFolder = aGroup->IsFolder();
    const TKApplications &files = aGroup->Applications();
    // A build group's files go to the end of their menus: their entries are
    // made when a menu is first read. A folder's files go before its
    // sub-folders, and a menu searched by caption while files are placed
    // keeps an index of its entries: those get their entries now.
    std::shared_ptr<const TKLazySource> source;
    TKFileImages images;
    for (int i = 0; i < files.size(); ++i) {
        if (aContext.CancellationPending())
            break;
        const TKApplicationPtr &application = files.at(i);
        int build = cInvalidBuildNumber;
        TKMenuNode *const menu = isFolder ? aEntry.get() : Branch(*application, aEntry, build);
        if (!menu)
            continue;
        if (isFolder || menu->FCaptionIndex) {
            InsertEntry(*menu, isFolder ? aFixedMenuCount : menu->Count(),
                        MakeFileEntry(application, aGroup, isFolder, build, images));
            continue;
        }
        if (!source)
            source = std::make_shared<const TKLazySource>(TKLazySource{aGroup, files});
        AppendLazyFile(*menu, source, i, build);
    }
}

TKMenuNode *TKAppListModel::Branch(const TKApplication &aApplication, const TKMenuNodePtr &aMenu, int &aBuild)
{
    // Plain pointers from here on: every menu met is held by the menu above
    // it for as long as files are placed.
    // The group's settings stay as they are while files are placed.
    Private::TFileRun &run = d->run;
    TKApplicationGroup *group = aApplication.Owner();
    if (group != run.group) {
        run = {};
        run.group = group;
        run.branching = group && group->IsBranchingEnabled();
        run.noOfBuilds = group ? group->NoOfBuilds() & 0xFF : 0; // the stored value is a byte
    }
    if (!run.branching)
        return aMenu.get();
    const TKApplication::TKVersionCache *kept = aApplication.KeptVersion();
    const TKApplication::TKVersionCache *cache = nullptr;
    TKMenuNode *menu;
    if (kept && kept == run.cache && aMenu.get() == run.base) {
        cache = kept;
        menu = run.menu;
    } else if ((cache = aApplication.CachedVersion())) {
        TKMenuNodePtr &memo = d->BranchMenu(aMenu.get(), cache->MajorName.constData(),
                                            cache->MinorName.constData(), cache->ReleaseName.constData());
        if (!memo) {
            memo = aMenu;
            for (const QString *branch : {&cache->MajorName, &cache->MinorName, &cache->ReleaseName})
                if (!branch->isEmpty())
                    memo = FindOrAddMenu(*branch, *memo);
        }
        menu = memo.get();
        run.cache = cache;
        run.base = aMenu.get();
        run.menu = menu;
    } else {
        TKMenuNodePtr found = aMenu;
        for (const QString &branch :
             {aApplication.MajorVersionName(), aApplication.MinorVersionName(), aApplication.ReleaseVersionName()})
            if (!branch.isEmpty())
                found = FindOrAddMenu(branch, *found);
        menu = found.get();
    }

    const int noOfBuilds = run.noOfBuilds;
    if (noOfBuilds == 0)
        return menu;
    const int build = cache ? aApplication.KeptBuildNumber() : aApplication.BuildNumber();
    aBuild = build;
    if (build == cInvalidBuildNumber)
        return nullptr;
    if (menu->Count() > 0) {
        TKMenuNode *range = menu->Items().last().get();
        const int held = range->Count();
        if (held >= 1 && held <= noOfBuilds) {
            // A range keeps its first entry while it takes files.
            const int firstBuild = range == d->pendingRange ? d->pendingTo : range->FirstEntryBuild(build);
            d->SetPendingRange(range, menu->FCaptionIndex, build, firstBuild);
            return range;
        }
    }
    return FindOrAddMenu(TKBuildRangeCaption(build, build).View(), *menu).get();
}

void TKAppListModel::UpdateApplicationListInBackGround(TKApplicationGroups &aGroups, IKRebuildContext &aContext)
{
    auto changed = [this] {
        if (FOnChanged)
            FOnChanged();
    };
    TKTreeNodePtr root;
    aContext.Synchronize([&] {
        FTreeHolder->ClearChildren();
        ClearMenuItems();
        d->categories.clear();
        root = TKTreeNode::Create(QStringLiteral("Groups"), cIMG_PARENT_GROUP);
        FTreeHolder->AddSorted(root);
        changed();
    });

    std::exception_ptr error;
    try {
        QStringList names = aGroups.Keys();
        std::sort(names.begin(), names.end()); // character-code order: capitals first
        int counter = 1;
        for (const QString &name : names) {
            aContext.Pause(FGroupPauseMs);
            {
                std::lock_guard<std::mutex> lock(d->messageLock);
                d->currentProgressMessage = QStringLiteral("Loading application group ") + name;
            }
            aContext.ReportProgressWait(counter);
            ++counter;
            if (aContext.CancellationPending())
                break;

            const TKApplicationGroupPtr group = aGroups.Find(name);
            if (!group)
                continue;
            const TKMenuNodePtr entry = TKMenuNode::Create(group->Name(), cIMG_GROUP);
            aContext.Synchronize([&] {
                const TKTreeNodePtr labelNode = GetLabelNode(group->DisplayLabel(), root);
                const TKTreeNodePtr groupNode = TKTreeNode::Create(group->Name(), cIMG_GROUP, group);
                labelNode->AddSorted(groupNode);
                AddGroupEntry(group->DisplayLabel(), entry);
                if (group->IsApplication()) {
                    const int image = GetImageIndexForExecutable(group->ExecutableName());
                    entry->SetImageIndex(image);
                    groupNode->SetImages(image);
                    entry->SetLaunch(group, group);
                    entry->SetIconFile(UsableIconFile(*group));
                }
                changed();
            });
            if (group->IsApplication())
                continue;

            // Discovery touches the disk: it stays on this (worker) thread.
            group->LoadApplications();
            aContext.Synchronize([&] {
                const int subCount = group->HasSubItems() ? group->SubItems().Count() : 0;
                entry->SetEnabled(group->Count() > 0 || subCount > 0);
                const int fixedCount = AddFolders(group, entry, aContext);
                AddApplications(group, entry, fixedCount, aContext);
                changed();
            });
        }
    } catch (...) {
        error = std::current_exception();
    }

    // A failed rebuild still places the category entries it made, so every
    // group already processed stays reachable in the menu.
    if (!error)
        aContext.Pause(FFinalPauseMs);
    aContext.Synchronize([&] {
        if (FGroupingMode == cGroupItems_None)
            MenuItemApplications(cIMG_CATEGORY)
                ->Insert(AppSeparatorMenuIndex(cIMG_CATEGORY), TKMenuNode::CreateSeparator());
        for (const auto &category : d->categories)
            MenuItemApplications(cIMG_CATEGORY)->Insert(AppSeparatorMenuIndex(cIMG_CATEGORY), category);
        d->categories.clear();
        root->SetExpanded(true);
        changed();
    });
    if (error)
        std::rethrow_exception(error);
}
