#pragma once
// The application tree and the tray menu of the main window: renders the menu
// model into the real QMenu / QTreeWidget, runs the background rebuild behind
// the "Updating Menu" task dialog, and turns a chosen entry into a launch
// request. The main window constructs one with pointers to its controls and
// calls it; all decisions live in the model (Kovra.Launcher.MenuModel).

#include "catalogue/Kovra.Launcher.Application.h"
#include "shell/Kovra.Launcher.MenuModel.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBackgroundWorker;
class TKUpdateListDialog;

// The controls and stores of the main window the component works with.
// Pointers the window does not have may stay null (the component then skips
// what depends on them).
struct TKAppListWidgets {
    QWidget *MainWindow = nullptr; // shown minimized while a rebuild runs

    // Tray menu and its design-time entries (the fixed items).
    QMenu *PopupMenuTray = nullptr;
    QAction *PMItemAppSep = nullptr;
    QAction *PMItemApplications = nullptr; // gets a sub-menu if it has none
    QAction *PMItemCategories = nullptr;   // gets a sub-menu if it has none
    QAction *PMItemFavorite = nullptr;
    QAction *PMItemNotes = nullptr;
    QAction *PMItemAddFromClipboard = nullptr; // optional: "Add From Clipboard"
    QAction *PMItemViewEditNotes = nullptr;    // optional: "View/Edit Notes"
    QAction *PMItemRecentItems = nullptr;
    QAction *PMItemTrayUpdate = nullptr;
    QAction *PMItemRunasAdministrator = nullptr;
    QAction *PMItemShowHide = nullptr;
    QAction *PMItemExit = nullptr;

    // Tree and its context menu entries.
    QTreeWidget *tvApplications = nullptr;
    QAction *PMItemUpdate = nullptr;      // "Update" of the tree's menu
    QAction *PMItemEditGroup = nullptr;   // enabled when a group node is selected
    QAction *PMItemDeleteGroup = nullptr; // enabled when a group node is selected

    QWidget *lblAppListNotUpdated = nullptr; // "Application List not updated. ..."
    QComboBox *cbGroupItems = nullptr;       // grouping mode 0..3 (null: 0)
    QAction *MItemImmediateUpdate = nullptr; // checked: rebuild at once (null: on)

    // The main window's stores: AppGroups (created on first use) and the
    // DisplayLabels list the label nodes add to.
    std::function<TKApplicationGroups &()> AppGroups;
    std::function<void(const QString &aLabel)> AddDisplayLabel;
};

// TKTrayPopupContext (what else the tray menu's open-time state needs) is
// declared in the model header.

class TKAppList : public QObject {
    Q_OBJECT
public:
    TKAppList(const TKAppListWidgets &aWidgets, QObject *aParent = nullptr);
    ~TKAppList() override; // cancels and waits for a running rebuild

    // Rebuilds tree and tray menu behind the modal task dialog, or, when
    // aForceUpdate is false and "Immediate Update" is off, only shows
    // lblAppListNotUpdated. Raises EBackgroundWorker (SInvalidRun) when a
    // rebuild is already running; the running one goes on undisturbed.
    void UpdateApplicationList(bool aForceUpdate);
    // True while the rebuild runs: the hot key must do nothing then.
    bool IsWorking() const;
    // For shutdown: requests cancellation and serves the worker until it ends.
    void CancelAndWait();
    bool IsOutOfDate() const;

    // Open-time states. PopupMenuTrayPopup returns false when the menu must
    // not open (a download or version check is running).
    bool PopupMenuTrayPopup(const TKTrayPopupContext &aContext);
    void PopupMenuListViewPopup();

    // Opens the group's target folder with the desktop's opener; nothing for
    // a null group.
    void OpenParentFolderClick(const TKApplicationGroupPtr &aGroup);
    // The group of the selected tree node, or null (root and label nodes).
    TKApplicationGroupPtr SelectedGroup() const;

    // The picture an entry shows (its image, or its file's icon).
    QIcon IconOf(const TKMenuNode &aNode);

    // The model the views show (tests and the shell may read it).
    TKAppListModel &Model() { return *FModel; }
    const TKAppListModel &Model() const { return *FModel; }
    TBackgroundWorker *Worker() const { return FWorker; }

    // Pauses of the rebuild in milliseconds (25 before each group, 500 at
    // the end by default); tests and benchmarks set 0.
    void SetPauses(int aGroupPauseMs, int aFinalPauseMs);
    // Replaces the "Are you sure you want to cancel ?" question (tests).
    void SetCancelQuestion(std::function<bool()> aAsk);
    // The task dialog while it is open, else null (tests).
    QWidget *UpdateDialog() const;

signals:
    // An application group's entry or a discovered file's entry was chosen.
    void LaunchRequested(IKApplicationPtr aApplication);
    // A rebuild has completed (cancelled or not); the views are current.
    void UpdateFinished(bool aCancelled);
    // The dialog has shown the progress of group number aCounter.
    void ProgressShown(int aCounter, const QString &aMessage);

private:
    void FlushViews();
    void SyncMenu(QMenu *aMenu, const TKMenuNodePtr &aNode);
    void FillOnShow(QMenu *aMenu, std::function<TKMenuNodePtr()> aNode);
    QAction *ActionFor(const TKMenuNodePtr &aNode, QMenu *aParentMenu);
    void ApplyNodeLook(QAction *aAction, const TKMenuNodePtr &aNode, QMenu *aParentMenu);
    void ForgetAction(QAction *aAction);
    void EntryTriggered(const TKMenuNodePtr &aNode);
    void SyncTree();
    int GroupingMode() const;
    bool ImmediateUpdate() const;
    void WorkProgress(int aCounter);
    void WorkComplete(bool aCancelled);
    bool DialogButtonClicked();

    TKAppListWidgets FW;
    std::unique_ptr<TKAppListModel> FModel;
    TBackgroundWorker *FWorker = nullptr;
    TKApplicationGroups *FGroups = nullptr;
    int FProgressMax = 0;
    bool FLastCancelled = false;
    QPointer<TKUpdateListDialog> FDialog;
    std::function<bool()> FAskCancel;
    QHash<const TKMenuNode *, QAction *> FActions;      // rendered entries
    QHash<QAction *, TKMenuNodePtr> FActionNodes;       // keeps each entry's node alive
    QHash<const TKMenuNode *, quint64> FRevisions;      // revision last rendered
    QHash<const TKMenuNode *, QAction *> FFixedActions; // design-time entries
    // Sub-menus whose entries exist: those the user has opened. The others
    // stay empty until they are about to show, so a large catalogue costs a
    // widget only for what was ever looked at.
    QSet<QMenu *> FFilledMenus;
    QHash<QTreeWidgetItem *, TKTreeNodePtr> FTreeNodes;
    quint64 FTreeSignature = 0;
    QHash<QString, QIcon> FAppIcons; // imlAppIcons: file icons of this rebuild
};
