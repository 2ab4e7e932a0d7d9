#pragma once
// The road of every start: which launch a tree or menu entry asks for, the
// one place where a process is started (elevated or not, with the fallback
// to a normal start), the recording of recent items, and the model of the
// "Recent Items" submenu. The main window only renders and asks questions.

#include "catalogue/Kovra.Launcher.LaunchableItem.h"
#include "catalogue/Kovra.Launcher.RecentItems.h"
#include "platform/KPlatform.h"

#include <QString>
#include <QVector>
#include <functional>
#include <memory>

inline const char *const cRunNormalQuestion = "Cannot run as admin\r\nDo you wan't to run normal mode ?";
// A start that failed: the item's name, then the reason.
inline const char *const cStartFailedMessage = "Cannot start \"%1\".\r\n%2";
inline const char *const cClearRecentItemsQuestion = "Do you want to clear recent items ?";
inline const char *const cClearRecentItemsCaption = "Clear";
constexpr int cRecentClearImageIndex = 4; // cIMG_DELETE

// What a launch request did.
enum class TKLaunchDecision {
    Nothing,          // no item, or an item that does not launch (folder/zip group node)
    Started,          // the item's run step was called
    OpenParamBrowser  // the item needs a parameter chosen first
};

// One entry of the "Recent Items" submenu, as plain data.
struct TKRecentMenuEntry {
    enum class TKind { Clear, Separator, Item };
    TKind Kind = TKind::Item;
    QString Caption;
    // The parameter a click passes to the item (empty: its first one).
    QString Hint;
    int ImageIndex = -1;
    // The file whose icon the entry shows, or empty.
    QString IconFile;
    TKRecentItemPtr Item;
    // One per parameter when the item holds more than one; the entry itself
    // then only opens them.
    QVector<TKRecentMenuEntry> SubEntries;

    bool Launches() const { return Kind == TKind::Item && SubEntries.isEmpty(); }
};

class TKLaunchFlow {
public:
    struct TServices {
        std::shared_ptr<kplatform::IProcessStarter> ProcessStarter;
        // The tray menu's "Run as administrator" switch at this moment.
        std::function<bool()> IsRunAsAdmin;
        // Error box, Yes and No, default Yes; true for Yes.
        std::function<bool(const QString &aText)> AskRunNormal;
        // The recent list of the main window (created on first use), or null.
        std::function<TKRecentItems *()> RecentItems;
        // Error box, button OK.
        std::function<void(const QString &aText)> ShowError;
    };

    explicit TKLaunchFlow(TServices aServices);
    ~TKLaunchFlow();
    TKLaunchFlow(const TKLaunchFlow &) = delete;
    TKLaunchFlow &operator=(const TKLaunchFlow &) = delete;

    static bool ShouldElevate(TCheckBoxState aRunAsAdmin, bool aIsRunAsAdmin);

    // Starts aExecutableName with aParameter in aSourcePath, elevated when the
    // tri-state says so; a refused elevation (now or when the prompt is
    // answered later) offers a normal start. A start that fails otherwise
    // shows one error box with the item's name and the reason. Records the
    // start as a recent item unless aSkipFromRecent, whatever happened.
    // Never throws. Returns the outcome of the first attempt.
    kplatform::StartStatus RunApplication(const QString &aName, const QString &aExecutableName,
                                          const QString &aParameter, const QString &aSourcePath,
                                          bool aSkipFromRecent, TCheckBoxState aRunAsAdmin) noexcept;

    // The launch request of a tree node or a menu entry; aHint is the
    // parameter a recent-items sub-entry carries. Copy and unpack errors are
    // not caught here: they belong to the error reporter.
    static TKLaunchDecision LaunchRequest(const IKApplicationPtr &aItem, const QString &aHint = QString());

    // The submenu for the first aRecentCount items: "Clear", a separator,
    // then the items. Empty list or not, "Clear" and the separator are there.
    static QVector<TKRecentMenuEntry> RecentItemsMenu(const TKRecentItems *aList, int aRecentCount);

    // Asks cClearRecentItemsQuestion (Yes/No, default No) and on Yes empties
    // the list. True when cleared: the submenu is then emptied completely,
    // "Clear" included, until the next recorded start rebuilds it.
    static bool ClearRecentItems(TKRecentItems *aList, const std::function<bool(const QString &)> &aConfirm);

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
