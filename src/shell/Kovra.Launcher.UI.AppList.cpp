/*
 * Mirrors a menu model into Qt actions and tree items, and refreshes that model on a background
 * worker behind a modal dialog. UpdateApplicationList hands the settings over, starts the worker
 * and blocks in the dialog's event loop; progress and completion callbacks drive the dialog, while
 * the model's change callback brings the views up to date. Each view is compared with the model
 * first, so unchanged actions and an unchanged tree are left alone. Maps keyed by node, action and
 * tree item link widgets back to the model, and have to be updated together with the widgets they
 * describe.
 */
#include "shell/Kovra.Launcher.UI.AppList.h"

#include "infrastructure/BackgroundWorker.h"
#include "platform/KPlatform.h"
#include "shell/Kovra.Launcher.AppListWorker.h"
#include "shell/Kovra.Launcher.UI.Images.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

// The modal "Updating Menu" task dialog. Its one button, Esc and the close
// box all go through the owner's button handler, which decides whether the
// dialog may close.
class TKUpdateListDialog : public QDialog {
public:
    // aButtonClicked answers whether the dialog may close. It is also asked when the work
    // completes, so it has to return true without a question once nothing is running.
    TKUpdateListDialog(QWidget *aParent, std::function<bool()> aButtonClicked)
        : QDialog(aParent), FButtonClicked(std::move(aButtonClicked))
    {
        setWindowTitle(QStringLiteral("Updating Menu"));
        setModal(true);
        auto *layout = new QVBoxLayout(this);
        auto *head = new QHBoxLayout();
        auto *mainIcon = new QLabel(this);
        mainIcon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
        head->addWidget(mainIcon);
        FTitle = new QLabel(QStringLiteral("Please wait. Updating . . . ! "), this);
        QFont titleFont = FTitle->font();
        titleFont.setBold(true);
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
        FTitle->setFont(titleFont);
        head->addWidget(FTitle, 1);
        layout->addLayout(head);
        FExpanded = new QLabel(QStringLiteral("Starting . . . !"), this);
        FExpanded->setObjectName(QStringLiteral("ExpandedText"));
        layout->addWidget(FExpanded);
        FProgress = new QProgressBar(this);
        // An empty range makes Qt draw a busy indicator until SetMaximum supplies the number of
        // steps.
        FProgress->setRange(0, 0);
        FProgress->setValue(0);
        FProgress->setTextVisible(false);
        layout->addWidget(FProgress);
        auto *buttons = new QHBoxLayout();
        buttons->addStretch(1);
        FButton = new QPushButton(QStringLiteral("Cancel"), this);
        // Without this, Enter could press the button through QDialog's auto-default handling and
        // start a cancel request.
        FButton->setAutoDefault(false);
        buttons->addWidget(FButton);
        layout->addLayout(buttons);
        auto *foot = new QHBoxLayout();
        auto *footIcon = new QLabel(this);
        footIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
        foot->addWidget(footIcon);
        FFooter = new QLabel(QStringLiteral("0% done"), this);
        FFooter->setObjectName(QStringLiteral("FooterText"));
        foot->addWidget(FFooter, 1);
        layout->addLayout(foot);
        setMinimumWidth(380);
        connect(FButton, &QPushButton::clicked, this, [this] { ButtonClicked(); });
    }

    // At least 1, because a range of 0 to 0 would bring the busy indicator back when there are no
    // groups.
    void SetMaximum(int aMaximum) { FProgress->setRange(0, std::max(aMaximum, 1)); }
    void ShowProgress(int aPosition, const QString &aExpanded, const QString &aFooter)
    {
        // QProgressBar ignores a value outside its range, so a position past the end is clamped to
        // show a full bar: with a maximum of 12, position 13 is shown as 12.
        FProgress->setValue(std::min(aPosition, FProgress->maximum()));
        FExpanded->setText(aExpanded);
        FFooter->setText(aFooter);
    }
    QPushButton *Button() const { return FButton; }

    // Result 2 is the Cancel button's, as the task dialog reports it.
    void ButtonClicked()
    {
        // Once closing has been agreed, later clicks or a late completion must not ask the owner
        // again.
        if (FClosing)
            return;
        if (FButtonClicked()) {
            FClosing = true;
            done(2);
        }
    }
    // QDialog sends Esc and the close box here. The base version is not called, since it would
    // close the dialog without asking; done() in ButtonClicked is the way out.
    void reject() override { ButtonClicked(); }

private:
    std::function<bool()> FButtonClicked;
    QLabel *FTitle = nullptr;
    QLabel *FExpanded = nullptr;
    QLabel *FFooter = nullptr;
    QProgressBar *FProgress = nullptr;
    QPushButton *FButton = nullptr;
    bool FClosing = false;
};

namespace {

// Restores the main window's visibility whatever happens during a rebuild.
class TKVisibilityGuard {
public:
    // A window that was hidden is shown minimized for the lifetime of the guard. One that was
    // already visible is left as it is, and the destructor then does nothing either.
    explicit TKVisibilityGuard(QWidget *aWindow) : FWindow(aWindow)
    {
        if (!FWindow)
            return;
        FWasVisible = FWindow->isVisible();
        // Saved before the minimized flag is added, so the destructor can put back the exact
        // earlier state, such as maximized.
        FState = FWindow->windowState();
        if (!FWasVisible) {
            FWindow->setWindowState(FState | Qt::WindowMinimized);
            FWindow->show();
        }
    }
    ~TKVisibilityGuard()
    {
        if (!FWindow || FWasVisible)
            return;
        // On X11 leaving the minimized state maps the window, hidden or
        // not (Qt would still believe it hidden): the state goes back first
        // and the window is hidden last.
        FWindow->setWindowState(FState);
        FWindow->setVisible(false);
    }

private:
    // Becomes null if the window is destroyed while the guard is alive; the destructor checks for
    // that.
    QPointer<QWidget> FWindow;
    bool FWasVisible = true;
    Qt::WindowStates FState;
};

// Finds the name under which the model knows a design-time entry by comparing action pointers.
// Controls the window does not have are null and are skipped; an action outside the table falls
// back to its object name.
QString FixedNameOf(const TKAppListWidgets &aW, QAction *aAction)
{
    const std::pair<QAction *, const char *> named[] = {
        {aW.PMItemAppSep, cPMItemAppSep},
        {aW.PMItemApplications, cPMItemApplications},
        {aW.PMItemCategories, cPMItemCategories},
        {aW.PMItemFavorite, "PMItemFavorite"},
        {aW.PMItemNotes, "PMItemNotes"},
        {aW.PMItemRecentItems, "PMItemRecentItems"},
        {aW.PMItemTrayUpdate, "PMItemTrayUpdate"},
        {aW.PMItemRunasAdministrator, "PMItemRunasAdministrator"},
        {aW.PMItemShowHide, "PMItemShowHide"},
        {aW.PMItemExit, "PMItemExit"},
    };
    for (const auto &[action, name] : named)
        if (action && action == aAction)
            return QString::fromLatin1(name);
    return aAction->objectName();
}

// A tree view that sorts compares its items' texts case-sensitively by
// character code; the tree keeps the model's order instead, whatever the
// locale.
class TKTreeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &aOther) const override
    {
        // Items outside a tree, and trees with a negative sort column, are compared by column 0.
        const int column = treeWidget() ? qMax(0, treeWidget()->sortColumn()) : 0;
        return KSortedTextLess(text(column), aOther.text(column));
    }
};

} // namespace

// Records the tray menu's present entries as fixed nodes, then connects the model and the worker
// to this object. The tray menu must therefore be fully built before construction: an entry added
// later has no fixed node, and the next SyncMenu of the tray menu would remove it.
TKAppList::TKAppList(const TKAppListWidgets &aWidgets, QObject *aParent)
    : QObject(aParent), FW(aWidgets), FModel(std::make_unique<TKAppListModel>())
{
    // The tray menu's top-level entries as they are now are the fixed ones.
    if (FW.PopupMenuTray) {
        QVector<TKMenuNodePtr> fixed;
        for (QAction *action : FW.PopupMenuTray->actions()) {
            auto node = action->isSeparator() ? TKMenuNode::CreateSeparator()
                                              : TKMenuNode::Create(action->text());
            node->SetFixed(FixedNameOf(FW, action));
            // ActionFor uses this link to return the window's own action for a fixed node instead
            // of creating one.
            FFixedActions.insert(node.get(), action);
            fixed.append(node);
        }
        FModel->SetTrayLayout(fixed);
        for (const auto &[holder, name] : {std::pair{FW.PMItemApplications, cPMItemApplications},
                                           std::pair{FW.PMItemCategories, cPMItemCategories}}) {
            if (!holder)
                continue;
            if (!holder->menu()) {
                auto *menu = new QMenu(FW.PopupMenuTray);
                menu->setTitle(holder->text());
                holder->setMenu(menu);
            }
            const QString fixedName = QString::fromLatin1(name);
            // The node is looked up by name each time the menu opens, so the menu shows whatever
            // item the model holds at that moment.
            FillOnShow(holder->menu(), [this, fixedName] { return FModel->FixedItem(fixedName); });
        }
    }
    FModel->SetAddDisplayLabel([this](const QString &aLabel) {
        if (FW.AddDisplayLabel)
            FW.AddDisplayLabel(aLabel);
    });
    FModel->SetOnChanged([this] { FlushViews(); });

    FWorker = new TBackgroundWorker(this);
    FWorker->SetName(QStringLiteral("bkGndUpdateAppList"));
    // The lambda reads FGroups when it is called, not now, so the store chosen in
    // UpdateApplicationList is the one it returns.
    KAssignAppListRebuild(FWorker, FModel.get(), [this] { return FGroups; });
    FWorker->SetOnWorkProgress([this](TBackgroundWorker *, int aCounter) { WorkProgress(aCounter); });
    FWorker->SetOnWorkComplete([this](TBackgroundWorker *, bool aCancelled) { WorkComplete(aCancelled); });
}

TKAppList::~TKAppList()
{
    // The window's widgets may already be on their way out: a rebuild that
    // is still running finishes without touching them.
    FModel->SetOnChanged({});
    FWorker->SetOnWorkProgress({});
    FWorker->SetOnWorkComplete({});
    CancelAndWait();
}

bool TKAppList::IsWorking() const { return FWorker->IsWorking(); }

bool TKAppList::IsOutOfDate() const { return FModel->IsOutOfDate(); }

void TKAppList::CancelAndWait()
{
    if (!FWorker->IsWorking())
        return;
    // Cancel only requests the stop; WaitFor is what makes sure the run has ended before the
    // caller goes on.
    FWorker->Cancel();
    FWorker->WaitFor();
}

void TKAppList::SetPauses(int aGroupPauseMs, int aFinalPauseMs) { FModel->SetPauses(aGroupPauseMs, aFinalPauseMs); }

void TKAppList::SetCancelQuestion(std::function<bool()> aAsk) { FAskCancel = std::move(aAsk); }

QWidget *TKAppList::UpdateDialog() const { return FDialog.data(); }

// A combo box without a selection reports -1. That, like any index beyond the known modes, counts
// as no grouping.
int TKAppList::GroupingMode() const
{
    const int mode = FW.cbGroupItems ? FW.cbGroupItems->currentIndex() : cGroupItems_None;
    return (mode >= cGroupItems_None && mode <= cGroupItems_Categories) ? mode : cGroupItems_None;
}

bool TKAppList::ImmediateUpdate() const
{
    return FW.MItemImmediateUpdate ? FW.MItemImmediateUpdate->isChecked() : true;
}

// Blocks until the rebuild has ended, although events are still served by the dialog's loop, so
// other handlers of the window can run in the meantime. They can even call this method again, in
// which case Execute raises and the running rebuild keeps its settings.
void TKAppList::UpdateApplicationList(bool aForceUpdate)
{
    if (!FModel->RequestUpdate(aForceUpdate, ImmediateUpdate())) {
        if (FW.lblAppListNotUpdated)
            FW.lblAppListNotUpdated->show();
        return;
    }
    // Declared before anything that can raise, so the window gets its earlier visibility back on
    // every way out of the method.
    TKVisibilityGuard visibility(FW.MainWindow);
    TKApplicationGroups *groups = FW.AppGroups ? &FW.AppGroups() : nullptr;
    if (!FWorker->IsWorking()) {
        // Only between runs: a running rebuild keeps its own settings.
        FGroups = groups;
        FProgressMax = groups ? groups->Count() : 0;
        FModel->SetGroupingMode(GroupingMode());
        // File icons are cached for one rebuild only, so a changed icon is picked up by the next
        // one.
        FAppIcons.clear();
    }
    FWorker->Execute(); // SInvalidRun while a rebuild runs

    // WorkComplete overwrites this from within exec(), so it has to be reset before the dialog
    // starts its loop.
    FLastCancelled = false;
    auto *dialog = new TKUpdateListDialog(FW.MainWindow, [this] { return DialogButtonClicked(); });
    dialog->SetMaximum(FProgressMax);
    FDialog = dialog;
    dialog->exec();
    FDialog.clear();
    delete dialog;
    // The dialog also returns while the work goes on when the program ends
    // its loops (a signal, Exit from the tray menu): the rebuild is cancelled
    // then, without the Cancel question, and waited for.
    if (FWorker->IsWorking())
        CancelAndWait();

    // Cleared after a cancelled rebuild as well; listeners can tell the two cases apart by the
    // argument of UpdateFinished.
    FModel->SetOutOfDate(false);
    if (FW.lblAppListNotUpdated)
        FW.lblAppListNotUpdated->hide();
    // The dialog is gone by now, but the visibility guard is still alive: a window that was hidden
    // before is still shown minimized while directly connected slots run.
    emit UpdateFinished(FLastCancelled);
}

void TKAppList::WorkProgress(int aCounter)
{
    const QString message = FModel->CurrentProgressMessage();
    // The dialog may be absent, for instance while CancelAndWait serves the worker after the loop
    // has ended; the signal is sent all the same.
    if (FDialog)
        FDialog->ShowProgress(aCounter, message, KProgressFooter(aCounter, FProgressMax));
    emit ProgressShown(aCounter, message);
}

void TKAppList::WorkComplete(bool aCancelled)
{
    FLastCancelled = aCancelled;
    // Closing takes the same path as a click: DialogButtonClicked finds the worker idle and agrees
    // without asking.
    if (FDialog)
        FDialog->ButtonClicked();
}

// Decides whether the dialog may close: at once when the worker is idle, otherwise only after the
// user confirms and the worker has stopped. The question runs its own event loop, so the worker's
// state is read again after the answer instead of relying on the first check.
bool TKAppList::DialogButtonClicked()
{
    if (!FWorker->IsWorking())
        return true;
    bool yes;
    if (FAskCancel) {
        yes = FAskCancel();
    } else {
        yes = QMessageBox::warning(FDialog, QStringLiteral("Warning"),
                                   QStringLiteral("Are you sure you want to cancel ?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }
    if (!yes)
        return !FWorker->IsWorking(); // it may have finished while the question was open
    if (FWorker->IsWorking()) {
        FWorker->Cancel();
        FWorker->WaitFor();
    }
    return true;
}

// ------------------------------------------------------------------ views

void TKAppList::FlushViews()
{
    if (FW.PopupMenuTray)
        SyncMenu(FW.PopupMenuTray, FModel->TrayMenu());
    SyncTree();
}

// Drops an entry that has left the model, children first, so that no map keeps a pointer to a
// deleted action or menu. Fixed entries are not in FActionNodes and so survive being taken out of
// a menu.
void TKAppList::ForgetAction(QAction *aAction)
{
    if (!FActionNodes.contains(aAction))
        return; // not one of ours
    if (QMenu *sub = aAction->menu()) {
        for (QAction *child : sub->actions())
            ForgetAction(child);
        // A later menu could be allocated at the same address and would otherwise count as already
        // filled.
        FFilledMenus.remove(sub);
        aAction->setMenu(static_cast<QMenu *>(nullptr));
        sub->deleteLater();
    }
    auto it = FActionNodes.find(aAction);
    // FActions and FRevisions are keyed by the node's raw address, so both are cleared while
    // FActionNodes still holds the node. Erasing first would invalidate the iterator, and a new
    // node at a reused address could pick up the stale action.
    FActions.remove(it.value().get());
    FRevisions.remove(it.value().get());
    FActionNodes.erase(it);
    aAction->deleteLater(); // its trigger keeps the node alive until then
}

// An explicit image of the node wins, then the icon of its file; a file that yields no icon gets
// the node's fallback image.
QIcon TKAppList::IconOf(const TKMenuNode &aNode)
{
    const TKImageList20 &images = TKImageList20::Instance();
    if (aNode.ImageIndex() != cIMG_NONE)
        return images.Icon(aNode.ImageIndex());
    if (aNode.IconFile().isEmpty())
        return QIcon();
    auto cached = FAppIcons.constFind(aNode.IconFile());
    QIcon icon;
    if (cached != FAppIcons.constEnd()) {
        icon = cached.value();
    } else {
        auto provider = kplatform::Platform().iconProvider;
        if (provider) {
            // A group shows its executable's own icon, a file the one of its type.
            icon = aNode.Application() && aNode.Application().get() == static_cast<IKApplication *>(aNode.Group().get())
                       ? provider->FetchIcon(aNode.IconFile())
                       : provider->FetchAssociatedIcon(aNode.IconFile());
        }
        // An empty result is stored too, so a file without an icon is not looked up again for each
        // entry. The fallback is chosen on return and does not enter the cache, as it belongs to
        // the node and not to the file.
        FAppIcons.insert(aNode.IconFile(), icon);
    }
    return icon.isNull() ? images.Icon(aNode.FallbackImageIndex()) : icon;
}

void TKAppList::FillOnShow(QMenu *aMenu, std::function<TKMenuNodePtr()> aNode)
{
    // Qt asks for the entries before it measures the menu, so it never
    // opens empty.
    connect(aMenu, &QMenu::aboutToShow, this, [this, aMenu, node = std::move(aNode)] {
        if (const TKMenuNodePtr n = node()) {
            // Marked before the fill; from here on SyncMenu also descends into this menu whenever
            // its parent is synchronised.
            FFilledMenus.insert(aMenu);
            SyncMenu(aMenu, n);
        }
    });
}

// Copies the node's state to its action. A node with children gets an empty sub-menu, whose
// entries are created when it is about to show.
void TKAppList::ApplyNodeLook(QAction *aAction, const TKMenuNodePtr &aNode, QMenu *aParentMenu)
{
    if (aNode->IsSeparator()) {
        aAction->setSeparator(true);
    } else {
        aAction->setText(aNode->Caption());
        aAction->setIcon(IconOf(*aNode));
    }
    aAction->setEnabled(aNode->Enabled());
    aAction->setVisible(aNode->Visible());
    if (aNode->Count() > 0 && !aAction->menu()) {
        auto *menu = new QMenu(aParentMenu);
        menu->setTitle(aNode->Caption());
        aAction->setMenu(menu);
        // Only a weak reference is held, so the menu's connection does not keep a removed node
        // alive; if the node is gone, nothing is filled.
        FillOnShow(menu, [weak = std::weak_ptr<TKMenuNode>(aNode)] { return weak.lock(); });
    } else if (aNode->Count() > 0) {
        aAction->menu()->setTitle(aNode->Caption());
    }
}

// Returns the action that stands for a node, creating it on first use. Fixed nodes give the
// window's own action, or null if none was recorded, and their look is not touched here.
QAction *TKAppList::ActionFor(const TKMenuNodePtr &aNode, QMenu *aParentMenu)
{
    if (aNode->IsFixed())
        return FFixedActions.value(aNode.get());
    QAction *action = FActions.value(aNode.get());
    if (!action) {
        action = new QAction(aParentMenu);
        FActions.insert(aNode.get(), action);
        FActionNodes.insert(action, aNode);
        // The captured node lives as long as the connection, so a trigger that arrives after the
        // entry was forgotten still has a valid node.
        connect(action, &QAction::triggered, this, [this, aNode] { EntryTriggered(aNode); });
    }
    const quint64 revision = aNode->Revision();
    auto seen = FRevisions.find(aNode.get());
    // An action is restyled only when its node's revision has moved: last rendered at 4 and still
    // 4 costs nothing, while 5 applies text, icon and flags again.
    if (seen == FRevisions.end() || seen.value() != revision) {
        ApplyNodeLook(action, aNode, aParentMenu);
        FRevisions.insert(aNode.get(), revision);
    }
    return action;
}

// Makes a menu's actions equal to the node's children, in the same order, while reusing existing
// actions. It first collects the wanted actions and synchronises sub-menus already opened, then
// removes what is no longer wanted, and finally inserts or moves the rest.
void TKAppList::SyncMenu(QMenu *aMenu, const TKMenuNodePtr &aNode)
{
    QList<QAction *> want;
    want.reserve(aNode->Count());
    for (const TKMenuNodePtr &child : aNode->Items()) {
        QAction *action = ActionFor(child, aMenu);
        if (!action)
            continue;
        want.append(action);
        // Sub-menus of other fixed entries belong to the window; synchronising them would remove
        // the entries it put there.
        const bool managesChildren = !child->IsFixed() || child->Name() == QLatin1String(cPMItemApplications) ||
                                     child->Name() == QLatin1String(cPMItemCategories);
        // A menu opened once follows the model from then on (a rebuild
        // may run while it is open); the others wait until they show.
        if (managesChildren && action->menu() && FFilledMenus.contains(action->menu()))
            SyncMenu(action->menu(), child);
    }

    QList<QAction *> current = aMenu->actions();
    if (current == want)
        return;
    const QSet<QAction *> wanted(want.begin(), want.end());
    for (QAction *action : current)
        if (!wanted.contains(action)) {
            aMenu->removeAction(action);
            ForgetAction(action);
        }
    current = aMenu->actions();
    if (current.isEmpty()) {
        aMenu->addActions(want);
        return;
    }
    // Entries are mostly inserted, rarely moved: walk both lists once.
    int j = 0;
    // Here j is the position up to which both lists agree. With A, C present and A, B, C wanted, A
    // matches, B is inserted before C, and C then matches at position 2. The local list repeats
    // each change, so the menu need not be read again.
    for (QAction *action : want) {
        if (j < current.size() && current[j] == action) {
            ++j;
            continue;
        }
        // An entry found further on is a move. Only the local copy needs the removal, because
        // insertAction takes an action already in the widget out of its old place.
        const int existing = current.indexOf(action, j);
        if (existing >= 0)
            current.removeAt(existing);
        // A null position appends the action at the end.
        aMenu->insertAction(j < current.size() ? current[j] : nullptr, action);
        current.insert(j, action);
        ++j;
    }
}

void TKAppList::SyncTree()
{
    if (!FW.tvApplications)
        return;
    // The tree holds a few nodes per group: rebuild the widget when anything
    // in the model changed.
    quint64 signature = 0;
    std::function<void(const TKTreeNodePtr &)> sum = [&](const TKTreeNodePtr &aNode) {
        // Multiplying by 31 makes the order count: leaving addresses aside, revisions 2 then 3
        // give 2 * 31 + 3 = 65, but 3 then 2 give 95. The address is added so that a replaced node
        // with an equal revision normally changes the sum as well. Unsigned overflow simply wraps.
        signature = signature * 31 + aNode->Revision() + quint64(quintptr(aNode.get()));
        for (const auto &child : aNode->Children())
            sum(child);
    };
    sum(FModel->TreeHolder());
    if (signature == FTreeSignature && !FTreeNodes.isEmpty())
        return;
    FTreeSignature = signature;

    const TKImageList20 &images = TKImageList20::Instance();
    QTreeWidget *tree = FW.tvApplications;
    tree->setUpdatesEnabled(false);
    tree->clear();
    // clear() has deleted the items used as keys here, so the map must be emptied before new items
    // are entered.
    FTreeNodes.clear();
    // Adds the children of a node depth first. The holder itself gets no item: its children become
    // the top-level items, which is why the first call passes a null parent.
    std::function<void(QTreeWidgetItem *, const TKTreeNodePtr &)> add = [&](QTreeWidgetItem *aParent,
                                                                            const TKTreeNodePtr &aNode) {
        for (const auto &child : aNode->Children()) {
            auto *item = aParent ? new TKTreeItem(aParent) : new TKTreeItem(tree);
            item->setText(0, child->Text());
            item->setIcon(0, images.Icon(child->ImageIndex()));
            FTreeNodes.insert(item, child);
            add(item, child);
            if (child->Expanded())
                item->setExpanded(true);
        }
    };
    add(nullptr, FModel->TreeHolder());
    tree->setUpdatesEnabled(true);
}

TKApplicationGroupPtr TKAppList::SelectedGroup() const
{
    if (!FW.tvApplications)
        return nullptr;
    QTreeWidgetItem *item = FW.tvApplications->currentItem();
    // Qt can keep a current item that is not selected, for example after the selection was
    // cleared; that does not count as a choice.
    if (!item || !item->isSelected())
        return nullptr;
    const TKTreeNodePtr node = FTreeNodes.value(item);
    return node ? node->Group() : nullptr;
}

// ------------------------------------------------------------------ events

void TKAppList::EntryTriggered(const TKMenuNodePtr &aNode)
{
    if (aNode->Count() > 0)
        return; // it only opens its sub-menu
    switch (aNode->Action()) {
    case TKMenuAction::Launch:
        emit LaunchRequested(aNode->Application());
        break;
    case TKMenuAction::OpenFolder:
        OpenParentFolderClick(aNode->Group());
        break;
    case TKMenuAction::None:
        break;
    }
}

void TKAppList::OpenParentFolderClick(const TKApplicationGroupPtr &aGroup)
{
    if (!aGroup)
        return;
    const QString folder = aGroup->TargetFolder();
    if (auto starter = kplatform::Platform().processStarter)
        starter->Start(folder, QString(), folder, false); // result unchecked, as the shell call was
}

// Computes the state of the whole menu first and applies it entry by entry. When the menu must not
// open, it returns before any entry is changed.
bool TKAppList::PopupMenuTrayPopup(const TKTrayPopupContext &aContext)
{
    const auto applications = FModel->ApplicationsMenu();
    const auto categories = FModel->CategoriesMenu();
    const bool windowVisible = FW.MainWindow && FW.MainWindow->isVisible();
    const TKTrayMenuState state =
        TrayMenuPopupState(aContext, FModel->IsOutOfDate(), GroupingMode(), applications ? applications->Count() : 0,
                           categories ? categories->Count() : 0, windowVisible);
    if (!state.Open)
        return false;
    const TKImageList20 &images = TKImageList20::Instance();
    if (FW.PMItemTrayUpdate) {
        FW.PMItemTrayUpdate->setText(state.UpdateCaption);
        FW.PMItemTrayUpdate->setIcon(images.Icon(state.UpdateImage));
    }
    if (FW.PMItemApplications) {
        FW.PMItemApplications->setVisible(state.ApplicationsVisible);
        FW.PMItemApplications->setEnabled(state.ApplicationsEnabled);
    }
    if (FW.PMItemCategories)
        FW.PMItemCategories->setVisible(state.CategoriesVisible);
    if (FW.PMItemViewEditNotes)
        FW.PMItemViewEditNotes->setEnabled(state.ViewEditNotesEnabled);
    if (FW.PMItemAddFromClipboard)
        FW.PMItemAddFromClipboard->setEnabled(state.AddFromClipboardEnabled);
    if (FW.PMItemNotes)
        FW.PMItemNotes->setEnabled(state.NotesEnabled);
    if (FW.PMItemShowHide)
        FW.PMItemShowHide->setIcon(images.Icon(state.ShowHideImage));
    return true;
}

void TKAppList::PopupMenuListViewPopup()
{
    // The label and root nodes give no group, so editing and deleting are judged on a real group
    // being selected.
    const TKListViewMenuState state = ListViewPopupState(FModel->IsOutOfDate(), SelectedGroup() != nullptr);
    if (FW.PMItemUpdate)
        FW.PMItemUpdate->setIcon(TKImageList20::Instance().Icon(state.UpdateImage));
    if (FW.PMItemEditGroup)
        FW.PMItemEditGroup->setEnabled(state.EditDeleteEnabled);
    if (FW.PMItemDeleteGroup)
        FW.PMItemDeleteGroup->setEnabled(state.EditDeleteEnabled);
}
