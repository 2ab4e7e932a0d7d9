#include "shell/Kovra.Launcher.MenuModel.h"

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>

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
// both. Menus are searched once per file, so this allocates nothing.
bool SameCaption(const QString &aCaption, const QString &aText)
{
    const QChar *a = aCaption.constData(), *aEnd = a + aCaption.size();
    const QChar *b = aText.constData(), *bEnd = b + aText.size();
    for (;;) {
        while (a != aEnd && *a == QLatin1Char('&'))
            ++a;
        while (b != bEnd && *b == QLatin1Char('&'))
            ++b;
        if (a == aEnd || b == bEnd)
            return a == aEnd && b == bEnd;
        if (AsciiUpperChar(a->unicode()) != AsciiUpperChar(b->unicode()))
            return false;
        ++a;
        ++b;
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

void AppendDecimal(QString &aText, int aValue)
{
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", aValue);
    aText.append(QLatin1String(digits, n));
}

// "Builds [%d-%d]", made once per file of a build range: one allocation.
QString BuildRangeCaption(int aFrom, int aTo)
{
    QString caption;
    caption.reserve(32);
    caption.append(QLatin1String("Builds ["));
    AppendDecimal(caption, aFrom);
    caption.append(QLatin1Char('-'));
    AppendDecimal(caption, aTo);
    caption.append(QLatin1Char(']'));
    return caption;
}

} // namespace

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

int TKMenuNode::IndexOf(const TKMenuNode *aNode) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == aNode)
            return i;
    return -1;
}

void TKMenuNode::Insert(int aIndex, const TKMenuNodePtr &aNode)
{
    if (!aNode)
        return;
    FItems.insert(std::clamp(aIndex, 0, int(FItems.size())), aNode);
    Touch();
}

void TKMenuNode::RemoveAt(int aIndex)
{
    if (aIndex < 0 || aIndex >= FItems.size())
        return;
    FItems.removeAt(aIndex);
    Touch();
}

void TKMenuNode::ClearItems()
{
    if (FItems.isEmpty())
        return;
    FItems.clear();
    Touch();
}

TKMenuNodePtr TKMenuNode::FindByCaption(const QString &aCaption) const
{
    for (const auto &item : FItems)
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
    // After the equal ones, as a sorted tree view adds them.
    auto pos = std::upper_bound(FChildren.begin(), FChildren.end(), aNode,
                                [](const TKTreeNodePtr &a, const TKTreeNodePtr &b) {
                                    return QString::localeAwareCompare(a->FText, b->FText) < 0;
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
    s.Open = !aContext.DownloadInProgress && !aContext.VersionCheckRunning;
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
    // The version-branch menu of the previous file. Branch names depend only
    // on the first three version parts, and files of one branch mostly come
    // one after another, so the lookups are skipped for them.
    struct BranchMemo {
        TKMenuNodePtr base;
        QStringList key;
        TKMenuNodePtr menu;
    } branchMemo;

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

TKMenuNodePtr TKAppListModel::AddMenu(const QString &aLabel, const TKMenuNodePtr &aParentMenu)
{
    if (auto found = aParentMenu->FindByCaption(aLabel))
        return found;
    auto entry = TKMenuNode::Create(aLabel, cIMG_BRANCH);
    aParentMenu->Add(entry);
    return entry;
}

void TKAppListModel::AddGroupEntry(const QString &aLabel, const TKMenuNodePtr &aEntry)
{
    if (aLabel.isEmpty()) {
        MenuItemApplications(cIMG_APPLICATION)->Insert(AppSeparatorMenuIndex(cIMG_APPLICATION), aEntry);
        return;
    }
    auto &categories = d->categories;
    const QString key = AsciiUpper(aLabel);
    auto pos = std::lower_bound(categories.begin(), categories.end(), key,
                                [](const TKMenuNodePtr &a, const QString &k) { return AsciiUpper(a->Caption()) < k; });
    TKMenuNodePtr category;
    if (pos != categories.end() && AsciiUpper((*pos)->Caption()) == key) {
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
    aEntry->SetImageIndex(cIMG_FOLDER);
    const int subCount = aGroup->HasSubItems() ? aGroup->SubItems().Count() : 0;
    TKMenuNodePtr target = aEntry;
    if (aGroup->Count() > 0 || subCount > 0) {
        target = AddMenu(QStringLiteral("Open Folder"), aEntry);
        target->SetImageIndex(cIMG_FILE_LINK);
        aEntry->Insert(aEntry->IndexOf(target.get()) + 1, TKMenuNode::CreateSeparator());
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
            TKMenuNodePtr subEntry = AddMenu(sub->Name(), aEntry);
            subEntry->SetImageIndex(cIMG_FOLDER);
            const int fixedCount = AddFolders(sub, subEntry, aContext);
            AddApplications(sub, subEntry, fixedCount, aContext);
            last = subEntry;
        }
        if (last)
            aEntry->Insert(aEntry->IndexOf(last.get()) + 1, TKMenuNode::CreateSeparator());
    }
    return aEntry->Count();
}

void TKAppListModel::AddApplications(const TKApplicationGroupPtr &aGroup, const TKMenuNodePtr &aEntry,
                                     int aFixedMenuCount, const IKRebuildContext &aContext)
{
    if (!aGroup)
        return;
    d->branchMemo = {};
    const bool isFolder = aGroup->IsFolder();
    for (const TKApplicationPtr &application : aGroup->Applications()) {
        if (aContext.CancellationPending())
            break;
        int build = cInvalidBuildNumber;
        const TKMenuNodePtr menu = isFolder ? aEntry : Branch(application, aEntry, build);
        if (!menu)
            continue;
        // Name and extension split as GetFileName does: at the last ".".
        const QString fileName = application->FileName();
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        const int image =
            GetImageIndexForFileExt(dot < 0 ? QStringView() : QStringView(fileName).mid(dot));
        auto entry = TKMenuNode::Create(image == cIMG_FILE_UNKNOWN || dot < 0 ? fileName : fileName.left(dot), image);
        entry->SetLaunch(application, aGroup);
        entry->SetBuildTag(build);
        if (image == cIMG_FILE_UNKNOWN) {
            if (isFolder)
                entry->SetIconFile(UsableIconFile(*application));
        }
        if (isFolder)
            menu->Insert(aFixedMenuCount, entry);
        else
            menu->Add(entry);
    }
    d->branchMemo = {};
}

TKMenuNodePtr TKAppListModel::ApplicationBranch(const TKApplicationPtr &aApplication, const TKMenuNodePtr &aMenu)
{
    d->branchMemo = {};
    int build = cInvalidBuildNumber;
    return Branch(aApplication, aMenu, build);
}

TKMenuNodePtr TKAppListModel::Branch(const TKApplicationPtr &aApplication, const TKMenuNodePtr &aMenu, int &aBuild)
{
    TKApplicationGroup *group = aApplication->Owner();
    if (!group || !group->IsBranchingEnabled())
        return aMenu;
    TKMenuNodePtr menu;
    auto &memo = d->branchMemo;
    QStringList key = aApplication->VersionName().mid(0, 3);
    if (memo.menu && memo.base == aMenu && memo.key == key) {
        menu = memo.menu;
    } else {
        menu = aMenu;
        for (const QString &branch :
             {aApplication->MajorVersionName(), aApplication->MinorVersionName(), aApplication->ReleaseVersionName()})
            if (!branch.isEmpty())
                menu = AddMenu(branch, menu);
        memo.base = aMenu;
        memo.key = std::move(key);
        memo.menu = menu;
    }

    // The stored value is a byte.
    const int noOfBuilds = group->NoOfBuilds() & 0xFF;
    if (noOfBuilds == 0)
        return menu;
    const int build = aApplication->BuildNumber();
    aBuild = build;
    if (build == cInvalidBuildNumber)
        return nullptr;
    if (menu->Count() > 0) {
        const TKMenuNodePtr range = menu->Item(menu->Count() - 1);
        const int held = range->Count();
        if (held >= 1 && held <= noOfBuilds) {
            const TKMenuNodePtr firstEntry = range->Item(0);
            int firstBuild = firstEntry->BuildTag();
            if (firstBuild == cInvalidBuildNumber) {
                const TKApplicationPtr first = ApplicationFromMenuItem(firstEntry);
                firstBuild = first ? first->BuildNumber() : build;
            }
            range->SetCaption(BuildRangeCaption(build, firstBuild));
            return range;
        }
    }
    return AddMenu(BuildRangeCaption(build, build), menu);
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
