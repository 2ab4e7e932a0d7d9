#pragma once
// A display-free model of the tray menu and the application tree, and the
// rebuild that fills both from the application groups. The window side
// (Kovra.Launcher.UI.AppList) only mirrors these nodes into widgets, so
// everything the user sees can be checked without a display.

#include "catalogue/Kovra.Launcher.Application.h"
#include "infrastructure/Kovra.Utils.h"

#include <QString>
#include <QVector>
#include <functional>
#include <memory>

// Indexes of the 20 x 20 image list shared by the tree and all menus.
constexpr int cIMG_NONE = -1;
constexpr int cIMG_DELETE = 4;
constexpr int cIMG_BRANCH = 9;
constexpr int cIMG_CATEGORY = 19;
constexpr int cIMG_HIDE = 40;
constexpr int cIMG_SHOW = 41;
constexpr int cIMG_APPLICATION = 45;
constexpr int cIMG_APP_UPDATE = 46;
constexpr int cIMG_PARENT_GROUP = 48;
constexpr int cIMG_GROUP = 54;
constexpr int cIMG_FILE_UNKNOWN = 55;
constexpr int cIMG_FILE_PDF = 56;
constexpr int cIMG_FILE_ZIP = 57;
constexpr int cIMG_FILE_DOC = 58;
constexpr int cIMG_FILE_EXCEL = 59;
constexpr int cIMG_FILE_MUSIC = 60;
constexpr int cIMG_FILE_LINK = 61;
constexpr int cIMG_FOLDER = 62;
constexpr int cIMG_URL = 63;
constexpr int cIMG_APP_UPDATE_REQUIRED = 64;
constexpr int cIMG_FILE_PPT = 65;
constexpr int cIMG_FILE_PUBLISHER = 66;
constexpr int cIMG_FILE_ACCESSDB = 67;
constexpr int cIMG_FILE_TEXT = 68;
constexpr int cIMG_FILE_IMAGE = 69;
constexpr int cIMG_FILE_VIDEO = 70;

// Grouping modes of cbGroupItems.
constexpr int cGroupItems_None = 0;         // "<None>"
constexpr int cGroupItems_All = 1;          // "<ALL>"
constexpr int cGroupItems_Applications = 2; // "Applications"
constexpr int cGroupItems_Categories = 3;   // "Categories"

// Names of the design-time entries of the tray menu.
inline const char *const cPMItemAppSep = "PMItemAppSep";
inline const char *const cPMItemApplications = "PMItemApplications";
inline const char *const cPMItemCategories = "PMItemCategories";

// The image of a file by its extension (dot included, letter case ignored).
int GetImageIndexForFileExt(QStringView aExtension);
// 63 for a web address, 45 for an empty name or one with an extension, 62
// for a name without extension.
int GetImageIndexForExecutable(const QString &aExecutableName);

enum class TKMenuAction { None, Launch, OpenFolder };

class TKMenuNode;
using TKMenuNodePtr = std::shared_ptr<TKMenuNode>;
struct TKCaptionIndex;
struct TKLazyEntries;
struct TKLazySource;

// One entry of a menu. An entry keeps what it carries alive (shared
// ownership), so a view that still shows it never reaches a destroyed object.
// Every change bumps Revision, which lets a view refresh only what changed.
// The file entries of a build archive group's menus are made when the menu's
// entries are first read (a catalogue of thousands of archives is mostly
// never opened); Count includes them before they exist.
class TKMenuNode {
public:
    TKMenuNode();
    ~TKMenuNode();
    TKMenuNode(const TKMenuNode &) = delete;
    TKMenuNode &operator=(const TKMenuNode &) = delete;

    static TKMenuNodePtr Create(const QString &aCaption, int aImageIndex = cIMG_NONE);
    static TKMenuNodePtr CreateSeparator();

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &aValue);
    // The same, reusing the caption's own buffer when nothing shares it.
    void SetCaption(QStringView aValue);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int aValue);
    // A file whose icon is the entry's own bitmap (image index cIMG_NONE).
    // FallbackImageIndex is shown when that icon cannot be loaded.
    QString IconFile() const { return FIconFile; }
    int FallbackImageIndex() const { return FFallbackImageIndex; }
    void SetIconFile(const QString &aFile);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue);
    bool Visible() const { return FVisible; }
    void SetVisible(bool aValue);
    bool IsSeparator() const { return FIsSeparator; }
    // Design-time entries survive ClearMenuItems; Name identifies them.
    bool IsFixed() const { return FIsFixed; }
    QString Name() const { return FName; }
    void SetFixed(const QString &aName);

    TKMenuAction Action() const { return FAction; }
    IKApplicationPtr Application() const { return FApplication; }
    TKApplicationGroupPtr Group() const { return FGroup; }
    void SetLaunch(const IKApplicationPtr &aApplication, const TKApplicationGroupPtr &aGroup = {});
    void SetOpenFolder(const TKApplicationGroupPtr &aGroup);

    const QVector<TKMenuNodePtr> &Items() const
    {
        if (FLazy)
            MakeLazyEntries();
        return FItems;
    }
    int Count() const { return int(FItems.size()) + FLazyCount; }
    TKMenuNodePtr Item(int aIndex) const { return Items().value(aIndex); }
    // Reading without making the entries that wait: MadeItems() come first
    // in Items(), the rest (up to Count()) are file entries. The caption and
    // file of any entry by its place in Items(), made or not.
    const QVector<TKMenuNodePtr> &MadeItems() const { return FItems; }
    QString EntryCaption(int aIndex) const;
    const IKApplication *EntryApplication(int aIndex) const;
    int IndexOf(const TKMenuNode *aNode) const;
    void Insert(int aIndex, const TKMenuNodePtr &aNode); // index clamped to 0..Count
    void Add(const TKMenuNodePtr &aNode) { Insert(Count(), aNode); }
    void RemoveAt(int aIndex);
    void ClearItems();
    // The direct child captioned aCaption, ignoring letter case and "&".
    TKMenuNodePtr FindByCaption(QStringView aCaption) const;

    quint64 Revision() const { return FRevision; }

    // The build number of the file an entry carries, kept when the entry is
    // made so a build range need not derive it again (cInvalidBuildNumber
    // when unknown).
    int BuildTag() const { return FBuildTag; }
    void SetBuildTag(int aValue) { FBuildTag = aValue; }

private:
    void Touch();
    void MakeLazyEntries() const;
    // The build number of the first entry, without making entries not made
    // yet; aUnknown when there is no entry or it carries no application.
    int FirstEntryBuild(int aUnknown) const;

    QString FCaption;
    int FImageIndex = cIMG_NONE;
    int FFallbackImageIndex = cIMG_NONE;
    QString FIconFile;
    bool FEnabled = true;
    bool FVisible = true;
    bool FIsSeparator = false;
    bool FIsFixed = false;
    QString FName;
    TKMenuAction FAction = TKMenuAction::None;
    IKApplicationPtr FApplication;
    TKApplicationGroupPtr FGroup;
    // The entries made, then those still to make (FLazyCount of them).
    mutable QVector<TKMenuNodePtr> FItems;
    mutable std::unique_ptr<TKLazyEntries> FLazy;
    mutable int FLazyCount = 0;
    quint64 FRevision = 0;
    int FBuildTag = cInvalidBuildNumber;
    // The entries by caption while the model places files (see
    // TKAppListModel); nullptr otherwise.
    TKCaptionIndex *FCaptionIndex = nullptr;
    friend class TKAppListModel;
};

class TKTreeNode;
using TKTreeNodePtr = std::shared_ptr<TKTreeNode>;

// The order of the tree's nodes and of the menu's category entries: text
// compared ignoring the case of ASCII letters, the same in every locale.
inline bool KSortedTextLess(const QString &a, const QString &b) { return KCompareText(a, b) < 0; }

// One node of the application tree. Children are kept sorted by text in
// KSortedTextLess order, as the tree view shows them.
class TKTreeNode {
public:
    static TKTreeNodePtr Create(const QString &aText, int aImageIndex,
                                const TKApplicationGroupPtr &aGroup = {});
    QString Text() const { return FText; }
    int ImageIndex() const { return FImageIndex; }
    int SelectedIndex() const { return FSelectedIndex; }
    void SetImages(int aImageIndex); // image and selected image
    TKApplicationGroupPtr Group() const { return FGroup; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool aValue);
    const QVector<TKTreeNodePtr> &Children() const { return FChildren; }
    int Count() const { return FChildren.size(); }
    TKTreeNodePtr Child(int aIndex) const { return FChildren.value(aIndex); }
    int AddSorted(const TKTreeNodePtr &aNode); // returns the position
    void ClearChildren();
    quint64 Revision() const { return FRevision; }

private:
    void Touch();
    QString FText;
    int FImageIndex = cIMG_NONE;
    int FSelectedIndex = cIMG_NONE;
    TKApplicationGroupPtr FGroup;
    bool FExpanded = false;
    QVector<TKTreeNodePtr> FChildren;
    quint64 FRevision = 0;
};

// What the rebuild needs from the thread that runs it. The worker adapter
// hands UI work to the user-interface thread; the direct one runs everything
// on the calling thread (tests, benchmarks).
class IKRebuildContext {
public:
    virtual ~IKRebuildContext() = default;
    virtual bool CancellationPending() const = 0;
    // Reports the 1-based group counter and returns after the progress
    // handler ran.
    virtual void ReportProgressWait(int aCounter) = 0;
    virtual void Synchronize(const std::function<void()> &aMethod) = 0;
    virtual void Pause(int aMilliseconds) = 0;
};

class TKDirectRebuildContext : public IKRebuildContext {
public:
    bool CancellationPending() const override;
    void ReportProgressWait(int aCounter) override;
    void Synchronize(const std::function<void()> &aMethod) override { aMethod(); }
    void Pause(int aMilliseconds) override;
    // Cancellation turns pending after this many progress reports (-1: never).
    int CancelAfterReports = -1;
    int Reports = 0;
    std::function<void(int)> OnProgress;
};

// Inputs of the tray menu's open-time state.
struct TKTrayPopupContext {
    bool DownloadInProgress = false;
    bool VersionCheckRunning = false;
    int NoteCount = 0;
    QString ClipboardText;
    bool NoteBrowserOpen = false;
};

// Whether items may be started now: not while the launcher's own update is
// downloading or its version check runs (the tray menu then does not open,
// and the find window starts nothing).
inline bool KStartsAllowed(const TKTrayPopupContext &aContext)
{
    return !aContext.DownloadInProgress && !aContext.VersionCheckRunning;
}

struct TKTrayMenuState {
    bool Open = true;
    QString UpdateCaption;
    int UpdateImage = cIMG_APP_UPDATE;
    bool ApplicationsVisible = false;
    bool ApplicationsEnabled = false;
    bool CategoriesVisible = false;
    bool ViewEditNotesEnabled = false;
    bool AddFromClipboardEnabled = false;
    bool NotesEnabled = false;
    int ShowHideImage = cIMG_SHOW;
};

TKTrayMenuState TrayMenuPopupState(const TKTrayPopupContext &aContext, bool aOutOfDate,
                                   int aGroupingMode, int aApplicationsCount, int aCategoriesCount,
                                   bool aMainWindowVisible);

struct TKListViewMenuState {
    int UpdateImage = cIMG_APP_UPDATE;
    bool EditDeleteEnabled = false;
};

TKListViewMenuState ListViewPopupState(bool aOutOfDate, bool aSelectedNodeHasGroup);

// The tray menu and the tree, and the rebuild that fills them.
class TKAppListModel {
public:
    TKAppListModel(); // the design-time tray layout, an empty tree
    ~TKAppListModel();

    // The top level of the tray menu; its fixed entries are the design-time
    // ones. SetTrayLayout replaces them (the window passes its own entries,
    // in their order, each with its Name when it is one of the named ones).
    TKMenuNodePtr TrayMenu() const { return FTrayMenu; }
    void SetTrayLayout(const QVector<TKMenuNodePtr> &aFixedItems);
    static QVector<TKMenuNodePtr> DefaultTrayLayout();
    TKMenuNodePtr FixedItem(const QString &aName) const;
    TKMenuNodePtr AppSep() const { return FixedItem(cPMItemAppSep); }
    TKMenuNodePtr ApplicationsMenu() const { return FixedItem(cPMItemApplications); }
    TKMenuNodePtr CategoriesMenu() const { return FixedItem(cPMItemCategories); }

    // The tree: an invisible holder whose only child is "Groups" once built.
    TKTreeNodePtr TreeHolder() const { return FTreeHolder; }
    TKTreeNodePtr GroupsNode() const { return FTreeHolder->Child(0); }

    int GroupingMode() const { return FGroupingMode; }
    void SetGroupingMode(int aValue) { FGroupingMode = aValue; }
    int GroupPauseMs() const { return FGroupPauseMs; }
    int FinalPauseMs() const { return FFinalPauseMs; }
    void SetPauses(int aGroupPauseMs, int aFinalPauseMs);
    void SetAddDisplayLabel(std::function<void(const QString &)> aAdd) { FAddDisplayLabel = std::move(aAdd); }
    // Runs on the user-interface thread after each step of a rebuild that
    // changed the menu or the tree.
    void SetOnChanged(std::function<void()> aOnChanged) { FOnChanged = std::move(aOnChanged); }

    // Out-of-date state. RequestUpdate decides what UpdateApplicationList
    // does: true = rebuild now; false = the list was only marked out of date.
    bool IsOutOfDate() const { return FOutOfDate; }
    void SetOutOfDate(bool aValue) { FOutOfDate = aValue; }
    bool RequestUpdate(bool aForceUpdate, bool aImmediateUpdate);

    QString CurrentProgressMessage() const;

    // The rebuild. Call on the worker thread (or any thread with a direct
    // context); every change of the menu and the tree goes through
    // aContext.Synchronize. Exceptions of discovery propagate after the
    // finishing steps ran, so what was built stays.
    void UpdateApplicationListInBackGround(TKApplicationGroups &aGroups, IKRebuildContext &aContext);

    // Helpers of the rebuild (public so tests can check them one by one).
    TKMenuNodePtr MenuItemApplications(int aType) const;
    int AppSeparatorMenuIndex(int aType) const;
    static TKApplicationPtr ApplicationFromMenuItem(const TKMenuNodePtr &aEntry);
    void ClearMenuItems();
    TKTreeNodePtr GetLabelNode(const QString &aLabel, const TKTreeNodePtr &aNode);
    TKMenuNodePtr AddMenu(const QString &aLabel, const TKMenuNodePtr &aParentMenu);
    void AddGroupEntry(const QString &aLabel, const TKMenuNodePtr &aEntry);
    int AddFolders(const TKApplicationGroupPtr &aGroup, const TKMenuNodePtr &aEntry, const IKRebuildContext &aContext);
    void AddApplications(const TKApplicationGroupPtr &aGroup, const TKMenuNodePtr &aEntry, int aFixedMenuCount,
                         const IKRebuildContext &aContext);
    // Category entries made by the current rebuild, sorted ignoring case.
    QVector<TKMenuNodePtr> CategoryEntries() const;

private:
    // The menu that takes a build archive (nullptr: it has no build number).
    TKMenuNode *Branch(const TKApplication &aApplication, const TKMenuNodePtr &aMenu, int &aBuild);
    TKMenuNodePtr FindOrAddMenu(QStringView aLabel, TKMenuNode &aParentMenu);
    void InsertEntry(TKMenuNode &aMenu, int aIndex, const TKMenuNodePtr &aEntry);
    static void AppendLazyFile(TKMenuNode &aMenu, const std::shared_ptr<const TKLazySource> &aSource, int aIndex,
                               int aBuild);
    void EndPass();
    class Pass;

    class Private;
    std::unique_ptr<Private> d;
    TKMenuNodePtr FTrayMenu;
    TKTreeNodePtr FTreeHolder;
    int FGroupingMode = cGroupItems_None;
    int FGroupPauseMs = 25;
    int FFinalPauseMs = 500;
    bool FOutOfDate = false;
    std::function<void(const QString &)> FAddDisplayLabel;
    std::function<void()> FOnChanged;
};
