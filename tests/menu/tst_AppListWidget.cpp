// The window side on the offscreen platform: the rebuild behind the task
// dialog renders into a real QMenu and QTreeWidget.

#include "MenuFixture.h"
#include "infrastructure/BackgroundWorker.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/Kovra.Launcher.UI.Images.h"
#include "platform/KPlatform.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

using namespace menutest;

namespace {

// The main window's parts the component is given, laid out as the designer has them.
struct FakeMainWindow {
    // Declared first, so destroyed last. It is the parent of the tree, label and combo box and
    // deletes them, so the raw pointers below need no delete.
    QMainWindow window;
    QMenu tray;
    QMenu treeMenu;
    QTreeWidget *tree = new QTreeWidget(&window);
    QLabel *label = new QLabel("Application List not updated. Please update manually.", &window);
    QComboBox *mode = new QComboBox(&window);
    QAction immediate{"Immediate Update"};
    TKApplicationGroups groups;
    TKAppListWidgets w;
    QStringList displayLabels;

    FakeMainWindow()
    {
        window.setCentralWidget(tree);
        label->hide();
        // The order counts, because tests pick a mode by index. The first entry becomes current by
        // itself, so a test that sets nothing runs in mode 0.
        mode->addItems({"<None>", "<ALL>", "Applications", "Categories"});
        immediate.setCheckable(true);
        immediate.setChecked(true);
        w.MainWindow = &window;
        w.PopupMenuTray = &tray;
        // Marks the border in the tray menu: rebuilt entries go above it, and the fixed ones added
        // from here on stay below. Their order here is the order the expected lists in the tests
        // use.
        w.PMItemAppSep = tray.addSeparator();
        w.PMItemApplications = tray.addAction("Applications");
        // A hidden action is still part of the menu's actions(), so MenuTexts lists "Applications"
        // and "Categories" all the same.
        w.PMItemApplications->setVisible(false);
        w.PMItemCategories = tray.addAction("Categories");
        w.PMItemCategories->setVisible(false);
        w.PMItemFavorite = tray.addAction("Favorite");
        QMenu *notes = tray.addMenu("Notes");
        // The component is given actions throughout, so a sub-menu is passed as the action that
        // opens it.
        w.PMItemNotes = notes->menuAction();
        w.PMItemAddFromClipboard = notes->addAction("Add From Clipboard");
        w.PMItemViewEditNotes = notes->addAction("View/Edit Notes");
        w.PMItemRecentItems = tray.addMenu("Recent Items")->menuAction();
        tray.addSeparator();
        w.PMItemTrayUpdate = tray.addAction("Update");
        w.PMItemRunasAdministrator = tray.addAction("Run as administrator");
        tray.addSeparator();
        w.PMItemShowHide = tray.addAction("Show/Hide");
        tray.addSeparator();
        w.PMItemExit = tray.addAction("E&xit");
        w.tvApplications = tree;
        treeMenu.addAction("Add Group");
        w.PMItemDeleteGroup = treeMenu.addAction("Delete Group");
        w.PMItemEditGroup = treeMenu.addAction("Edit Group");
        treeMenu.addSeparator();
        w.PMItemUpdate = treeMenu.addAction("Update");
        w.lblAppListNotUpdated = label;
        w.cbGroupItems = mode;
        w.MItemImmediateUpdate = &immediate;
        // This callback and the next capture the fixture itself, so it has to outlive the
        // TKAppList that uses them. The tests declare it before the list for that reason.
        w.AppGroups = [this]() -> TKApplicationGroups & { return groups; };
        w.AddDisplayLabel = [this](const QString &aLabel) { displayLabels << aLabel; };
    }
};

// The X server's map state of a window (XCB_MAP_STATE_*), or -1 when the
// test does not run on X11.
int XMapState(QWidget &aWindow)
{
    // The offscreen platform may offer an X11 interface of its own (for
    // GLX) without any window on the X server.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !aWindow.windowHandle())
        return -1;
    // The window has a handle by now, so asking for winId() below does not create a native window
    // as a side effect.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return -1;
    // The reply comes after every request Qt sent before it.
    const xcb_get_window_attributes_cookie_t cookie =
        xcb_get_window_attributes(connection, xcb_window_t(aWindow.winId()));
    // Waits for the server's answer. With no place given for an error, a failed request shows up
    // only as a null reply, which becomes -1.
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(connection, cookie, nullptr);
    if (!reply)
        return -1;
    // Copied out before the reply is freed. xcb allocates replies with malloc and leaves it to the
    // caller to free them.
    const int state = reply->map_state;
    std::free(reply);
    return state;
}

// Reads the texts as they were set, so "E&xit" keeps its ampersand. Hidden actions are included,
// and a sub-menu appears by its title only.
QStringList MenuTexts(QMenu *aMenu)
{
    QStringList result;
    for (QAction *a : aMenu->actions())
        result << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return result;
}

// Opens a menu as the user does (its entries may be made only then) and
// closes it again; returns it.
QMenu *Opened(QMenu *aMenu)
{
    // popup() returns at once, where exec() would wait for a choice. Entries made on opening are
    // still there after the hide, so the caller can read and trigger them.
    aMenu->popup(QPoint(10, 10));
    aMenu->hide();
    return aMenu;
}

// Needs the exact text and returns the first match. A sub-menu is found by its title, and menu()
// on the result leads into it. Tests also use the nullptr result to prove that an entry is absent.
QAction *ActionNamed(QMenu *aMenu, const QString &aText)
{
    for (QAction *a : aMenu->actions())
        if (a->text() == aText)
            return a;
    return nullptr;
}

// Records what would have been started instead of starting it.
class RecordingStarter : public kplatform::IProcessStarter {
public:
    QStringList calls;
    kplatform::StartResult Start(const QString &aExecutable, const QString &aParameter, const QString &aWorkingFolder,
                                 bool aElevated, std::function<void()>) override
    {
        // One string per call, with the parts split by "|". An empty parameter leaves two bars
        // side by side, as in "/tmp/x/||/tmp/x/|plain".
        calls << QStringList{aExecutable, aParameter, aWorkingFolder, aElevated ? "elevated" : "plain"}.join("|");
        // Reports success so that the caller carries on as after a real start. The callback passed
        // as the last argument is never called.
        return {kplatform::StartStatus::Started, {}};
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A test that needs a window builds
// its own FakeMainWindow, so groups and menu entries do not carry over from one to the next.
class TestAppListWidget : public QObject {
    Q_OBJECT

private slots:
    void rendersMenuAndTree();
    void chosenEntriesRequestLaunchAndSurviveRebuild();
    void openMenuFollowsRebuild();
    void openFolderEntriesOpenTheGroupFolder();
    void outOfDateMarksUpdateEntries();
    void dialogCancelAsksAndKeepsPartialMenu();
    void dialogCancelAnsweredNoKeepsRunning();
    void hiddenWindowShownMinimizedDuringRebuild();
    void failingDiscoveryClosesDialogWithMessage();
    void imageListHasNoBlankEntry();
};

void TestAppListWidget::rendersMenuAndTree()
{
    QTemporaryDir dir;
    // Seven files, builds 10 to 16. The third number, 17, is the main branch that AddZipGroup
    // sets, which puts them under "Main Release".
    for (int build = 10; build <= 16; ++build)
        Touch(dir.filePath(QString("Setup_5.2.17.%1_x86.zip").arg(build)));
    FakeMainWindow f;
    // Added out of alphabetical order on purpose of the check below, where "Editor" comes before
    // "Product" although it was added last.
    AddZipGroup(f.groups, "Product", dir.path(), 3);
    AddAppGroup(f.groups, "Browser", "Web", "https://example.org");
    AddAppGroup(f.groups, "Editor");
    TKAppList list(f.w);
    list.SetPauses(0, 0);
    // Returns only when the rebuild is over, though events are served meanwhile, so the checks can
    // follow directly.
    list.UpdateApplicationList(true);

    // Groups without a display label come first, then a separator, then a sub-menu for the label
    // "Web". The second "-" is the fixed PMItemAppSep.
    QCOMPARE(MenuTexts(&f.tray), (QStringList{"Editor", "Product", "-", "Web", "-", "Applications", "Categories",
                                              "Favorite", "Notes", "Recent Items", "-", "Update",
                                              "Run as administrator", "-", "Show/Hide", "-", "E&xit"}));
    // Compares the action itself, not its text: the rebuild has to work around the fixed entries
    // rather than make new ones. Five entries, 0 to 4, stand before it.
    QCOMPARE(f.tray.actions().at(5), f.w.PMItemApplications);
    QMenu *menu = ActionNamed(&f.tray, "Product")->menu();
    // A sub-menu gets its entries when it is first opened.
    QVERIFY(menu && menu->actions().isEmpty());
    // Each level holds a single entry, so its first action leads on to the next. An entry without
    // a sub-menu gives a null pointer, which the check at the start of the next round, or the one
    // after the loop, catches.
    for (const char *level : {"Version 5", "Version 5.2", "Main Release"}) {
        QVERIFY2(menu, level);
        QCOMPARE(MenuTexts(Opened(menu)), QStringList{level});
        menu = menu->actions().first()->menu();
    }
    QVERIFY(menu);
    // The seven builds split into a range of four and a range of three, with the newest first both
    // here and inside the range.
    QCOMPARE(MenuTexts(Opened(menu)), (QStringList{"Builds [13-16]", "Builds [10-12]"}));
    QCOMPARE(MenuTexts(Opened(menu->actions().first()->menu())),
             (QStringList{"Setup_5.2.17.16_x86", "Setup_5.2.17.15_x86", "Setup_5.2.17.14_x86", "Setup_5.2.17.13_x86"}));
    QCOMPARE(MenuTexts(Opened(ActionNamed(&f.tray, "Web")->menu())), QStringList{"Browser"});

    QCOMPARE(f.tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = f.tree->topLevelItem(0);
    QCOMPARE(root->text(0), QString("Groups"));
    QVERIFY(root->isExpanded());
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i)
        children << root->child(i)->text(0);
    // The tree has no separators, so the label node "Web" follows the groups directly and has
    // index 2.
    QCOMPARE(children, (QStringList{"Editor", "Product", "Web"}));
    QCOMPARE(root->child(2)->child(0)->text(0), QString("Browser"));
    // Only a non-empty display label is reported; "Editor" and "Product" have none.
    QCOMPARE(f.displayLabels, QStringList{"Web"});

    // The tree's menu: Edit/Delete only for a group node.
    f.tree->setCurrentItem(root->child(2));
    // Called by hand in place of opening the menu. It sets the entries by the current item: first
    // "Web", a label node and not a group, then "Product", which is one.
    list.PopupMenuListViewPopup();
    QVERIFY(!f.w.PMItemEditGroup->isEnabled());
    f.tree->setCurrentItem(root->child(1));
    list.PopupMenuListViewPopup();
    QVERIFY(f.w.PMItemEditGroup->isEnabled());
    QVERIFY(f.w.PMItemDeleteGroup->isEnabled());
    QCOMPARE(list.SelectedGroup(), f.groups.Find("Product"));
}

void TestAppListWidget::chosenEntriesRequestLaunchAndSurviveRebuild()
{
    QTemporaryDir dir;
    Touch(dir.filePath("report.pdf"));
    FakeMainWindow f;
    AddFolderGroup(f.groups, "Docs", dir.path());
    TKAppList list(f.w);
    list.SetPauses(0, 0);
    list.UpdateApplicationList(true);

    QList<IKApplicationPtr> launched;
    connect(&list, &TKAppList::LaunchRequested, [&](IKApplicationPtr aApp) { launched << aApp; });
    QMenu *docs = ActionNamed(&f.tray, "Docs")->menu();
    QVERIFY(docs);
    QCOMPARE(MenuTexts(Opened(docs)), (QStringList{"Open Folder", "-", "report"}));
    // A QPointer turns null when its object is deleted, which is how the end of the old entry is
    // seen further down.
    QPointer<QAction> oldEntry = ActionNamed(docs, "report");
    oldEntry->trigger();
    QCOMPARE(launched.size(), 1);
    // A weak pointer watches the application without keeping it alive.
    std::weak_ptr<IKApplication> first = launched.first();
    // The menu shows "report" without the extension, while the application keeps the full file
    // name.
    QCOMPARE(std::static_pointer_cast<TKApplication>(launched.first())->FileName(), QString("report.pdf"));
    // The list holds shared pointers. Left filled, it would keep the application alive and the
    // expired() check below would fail.
    launched.clear();

    list.UpdateApplicationList(true);
    // The old entry is gone from the menu; whatever it carried died with it.
    QVERIFY(!ActionNamed(&f.tray, "Docs")->menu()->actions().contains(oldEntry.data()));
    // An object handed to deleteLater() goes only when its event is delivered, and no event loop
    // runs between these lines. This delivers such events now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(oldEntry.isNull());
    QVERIFY(first.expired());
    // The sub-menu is looked up and opened again, since the rebuild may have replaced it and its
    // entries are made on opening.
    ActionNamed(Opened(ActionNamed(&f.tray, "Docs")->menu()), "report")->trigger();
    QCOMPARE(launched.size(), 1);
    QCOMPARE(std::static_pointer_cast<TKApplication>(launched.first())->FileName(), QString("report.pdf"));
}

void TestAppListWidget::openMenuFollowsRebuild()
{
    FakeMainWindow f;
    f.mode->setCurrentIndex(cGroupItems_All);
    for (const char *name : {"Editor", "Viewer", "Writer"})
        AddAppGroup(f.groups, name);
    TKAppList list(f.w);
    list.SetPauses(0, 0);
    // The fixture adds this entry as a plain action, so its menu exists only once the TKAppList
    // above has been built.
    QMenu *applications = f.w.PMItemApplications->menu();
    QStringList seen;
    // The user opens the menu while the list is rebuilt: it shows what was
    // placed so far, and then follows the rebuild without being opened again.
    connect(&list, &TKAppList::ProgressShown, this, [&](int aCounter, const QString &) {
        // Progress is reported before the group's own entry is placed: at counter 2 only the first
        // group, "Editor", is in the menu.
        if (aCounter == 2) {
            applications->popup(QPoint(10, 10));
            seen = MenuTexts(applications);
        }
    });
    list.UpdateApplicationList(true);
    QCOMPARE(seen, QStringList{"Editor"});
    // The rebuild must not close a menu the user has open.
    QVERIFY(applications->isVisible());
    QCOMPARE(MenuTexts(applications), (QStringList{"Editor", "Viewer", "Writer"}));
    applications->hide();
}

void TestAppListWidget::openFolderEntriesOpenTheGroupFolder()
{
    QTemporaryDir dir;
    Touch(dir.filePath("a.txt"));
    // A folder without content, to see that it becomes an entry that can be clicked and not a
    // sub-menu.
    QDir(dir.path()).mkdir("Empty");
    FakeMainWindow f;
    AddFolderGroup(f.groups, "Docs", dir.path());
    auto starter = std::make_shared<RecordingStarter>();
    // The starter is reached through the shared Platform() object, so the present one is kept here
    // and put back after the clicks.
    auto saved = kplatform::Platform().processStarter;
    kplatform::Platform().processStarter = starter;
    TKAppList list(f.w);
    list.SetPauses(0, 0);
    list.UpdateApplicationList(true);
    QList<IKApplicationPtr> launched;
    connect(&list, &TKAppList::LaunchRequested, [&](IKApplicationPtr aApp) { launched << aApp; });

    QMenu *docs = Opened(ActionNamed(&f.tray, "Docs")->menu());
    QCOMPARE(MenuTexts(docs), (QStringList{"Open Folder", "-", "Empty", "-", "a"}));
    ActionNamed(docs, "Open Folder")->trigger();
    ActionNamed(docs, "Empty")->trigger(); // an empty sub-folder opens itself
    list.OpenParentFolderClick(nullptr);   // nothing to open
    kplatform::Platform().processStarter = saved;

    // Folders reach the starter with a trailing slash. The folder is passed both as the thing to
    // open and as the working folder, with no parameter and not elevated.
    const QString root = dir.path() + "/";
    const QString empty = dir.filePath("Empty") + "/";
    QCOMPARE(starter->calls, (QStringList{root + "||" + root + "|plain", empty + "||" + empty + "|plain"}));
    // Folder entries go straight to the process starter and do not pass through LaunchRequested.
    QVERIFY(launched.isEmpty());
}

void TestAppListWidget::outOfDateMarksUpdateEntries()
{
    FakeMainWindow f;
    AddAppGroup(f.groups, "One");
    // The window has to be visible here, because the Show/Hide entry takes its picture from that
    // state and is expected to offer hiding.
    f.window.show();
    TKAppList list(f.w);
    list.SetPauses(0, 0);
    // With immediate update off, a call with false only marks the list as out of date. The later
    // call with true rebuilds although this stays unchecked.
    f.immediate.setChecked(false);

    list.UpdateApplicationList(false);
    QVERIFY(f.label->isVisibleTo(&f.window));
    QVERIFY(list.IsOutOfDate());
    QVERIFY(!ActionNamed(&f.tray, "One")); // nothing rebuilt
    QVERIFY(list.PopupMenuTrayPopup({}));
    QCOMPARE(f.w.PMItemTrayUpdate->text(), QString("Update [Required]"));
    // QIcon has no comparison operator. Copies of one icon share a cache key, so equal keys show
    // it is the same icon.
    QCOMPARE(f.w.PMItemShowHide->icon().cacheKey(), TKImageList20::Instance().Icon(cIMG_HIDE).cacheKey());

    list.UpdateApplicationList(true);
    QVERIFY(!f.label->isVisibleTo(&f.window));
    QVERIFY(ActionNamed(&f.tray, "One"));
    QVERIFY(list.PopupMenuTrayPopup({}));
    QCOMPARE(f.w.PMItemTrayUpdate->text(), QString("Update"));

    // The return value tells whether the tray menu may open; a download in progress forbids it.
    TKTrayPopupContext busy;
    busy.DownloadInProgress = true;
    QVERIFY(!list.PopupMenuTrayPopup(busy));
}

void TestAppListWidget::dialogCancelAsksAndKeepsPartialMenu()
{
    FakeMainWindow f;
    for (int i = 1; i <= 6; ++i)
        AddAppGroup(f.groups, QString("G%1").arg(i));
    TKAppList list(f.w);
    // The worker's reports are served in one go while it keeps sending them;
    // a short pause per group lets the dialog's own events (the click) in.
    list.SetPauses(20, 0);
    int asked = 0;
    // Answers in the user's place, so the test does not wait for anyone. True means the rebuild
    // should stop.
    list.SetCancelQuestion([&] {
        ++asked;
        return true;
    });
    QStringList footers;
    connect(&list, &TKAppList::ProgressShown, this, [&](int aCounter, const QString &) {
        // The dialog exists only while the rebuild runs, so its footer has to be read from inside
        // the progress signal.
        footers << list.UpdateDialog()->findChild<QLabel *>("FooterText")->text();
        if (aCounter == 1) // the user presses Cancel while the dialog runs
            QMetaObject::invokeMethod(
                list.UpdateDialog(), [&] { list.UpdateDialog()->findChild<QPushButton *>()->click(); },
                Qt::QueuedConnection);
    });
    bool finished = false;
    connect(&list, &TKAppList::UpdateFinished, this, [&](bool) { finished = true; });
    list.UpdateApplicationList(true);

    QVERIFY(finished);
    QCOMPARE(asked, 1);
    QVERIFY(!list.IsWorking());
    // The dialog is gone once the rebuild has ended.
    QVERIFY(!list.UpdateDialog());
    // One group of six is 16.7 percent, shown as 17.
    QCOMPARE(footers.first(), QString("17% compleated"));
    // When the click lands is up to the event loop; the rebuild stops early
    // and keeps the groups it placed before.
    const QStringList top = MenuTexts(&f.tray);
    QVERIFY2(!top.contains("G6"), qPrintable(top.join(",")));
    // Two separators stand between the last group and "Applications": the mode-0 one and
    // PMItemAppSep. With three groups placed, "Applications" has index 5, and 5 - 2 gives 3.
    const int placed = top.indexOf("Applications") - 2;
    for (int i = 0; i < placed; ++i)
        QCOMPARE(top.at(i), QString("G%1").arg(i + 1));
    QCOMPARE(top.at(top.indexOf("Applications") - 2), QString("-")); // mode-0 separator still added
}

void TestAppListWidget::dialogCancelAnsweredNoKeepsRunning()
{
    FakeMainWindow f;
    for (int i = 1; i <= 4; ++i)
        AddAppGroup(f.groups, QString("G%1").arg(i));
    TKAppList list(f.w);
    list.SetPauses(20, 0); // lets the click in between groups
    int asked = 0;
    list.SetCancelQuestion([&] {
        ++asked;
        // False means the user does not want to stop after all.
        return false;
    });
    connect(&list, &TKAppList::ProgressShown, this, [&](int aCounter, const QString &) {
        if (aCounter == 1)
            QMetaObject::invokeMethod(
                list.UpdateDialog(), [&] { list.UpdateDialog()->findChild<QPushButton *>()->click(); },
                Qt::QueuedConnection);
    });
    list.UpdateApplicationList(true);
    QCOMPARE(asked, 1);
    // All four groups are there in spite of the click, followed by the mode-0 separator.
    QCOMPARE(MenuTexts(&f.tray).mid(0, 5), (QStringList{"G1", "G2", "G3", "G4", "-"}));
}

void TestAppListWidget::hiddenWindowShownMinimizedDuringRebuild()
{
    FakeMainWindow f;
    AddAppGroup(f.groups, "One");
    TKAppList list(f.w);
    list.SetPauses(0, 0);
    QVERIFY(!f.window.isVisible());
    bool visibleDuring = false;
    bool minimizedDuring = false;
    bool workingDuring = false;
    int mapStateDuring = -1;
    // These states exist only while the rebuild runs, so they are sampled here and checked after
    // it has returned.
    connect(&list, &TKAppList::ProgressShown, this, [&] {
        visibleDuring = f.window.isVisible();
        minimizedDuring = f.window.windowState().testFlag(Qt::WindowMinimized);
        workingDuring = list.IsWorking();
        mapStateDuring = XMapState(f.window);
        // A second rebuild meanwhile fails and leaves the running one alone.
        try {
            // This runs inside the rebuild that is still busy. The exception has to be caught
            // within the handler, as Qt does not support one leaving a slot.
            list.UpdateApplicationList(true);
        } catch (const EBackgroundWorker &e) {
            QCOMPARE(e.Message(), QString("The background worker named 'bkGndUpdateAppList' is already running"));
        }
    });
    list.UpdateApplicationList(true);
    QVERIFY(visibleDuring);
    QVERIFY(minimizedDuring);
    QVERIFY(workingDuring);
    // The window was hidden before the rebuild, so it has to be hidden again afterwards, with the
    // minimized state cleared as well.
    QVERIFY(!f.window.isVisible());
    QVERIFY(!f.window.isMinimized());
    QVERIFY(!list.IsWorking());
    QVERIFY(ActionNamed(&f.tray, "One"));
    // What the X server shows can differ from what Qt believes (the window
    // manager puts a mapped window in the task bar). Checked when the test
    // runs on X11 (the test_menu_widget_x11 run in Xvfb).
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QCOMPARE(mapStateDuring, int(XCB_MAP_STATE_VIEWABLE)); // no window manager in Xvfb
        QCOMPARE(XMapState(f.window), int(XCB_MAP_STATE_UNMAPPED));
        // Shown and hidden again, the window goes and comes as asked.
        f.window.show();
        QCOMPARE(XMapState(f.window), int(XCB_MAP_STATE_VIEWABLE));
        f.window.hide();
        // Repeats the rebuild with a window that has been shown and hidden in between, and expects
        // it to end up unmapped again.
        list.UpdateApplicationList(true);
        QCOMPARE(XMapState(f.window), int(XCB_MAP_STATE_UNMAPPED));
    }
}

void TestAppListWidget::failingDiscoveryClosesDialogWithMessage()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub");
    FakeMainWindow f;
    AddAppGroup(f.groups, "A");
    // Both patterns match the folder "sub", so it is found twice. The second find clashes with the
    // name of the first and makes the discovery fail.
    AddFolderGroup(f.groups, "B", dir.path(), "sub*;s*");
    AddAppGroup(f.groups, "C");
    QStringList errors;
    // The handler is set on the class, not on one worker, and captures a local list by reference.
    // It is therefore cleared right after the rebuild.
    TBackgroundWorker::SetWorkErrorHandler([&](TBackgroundWorker *, const QString &aMessage) { errors << aMessage; });
    TKAppList list(f.w);
    list.SetPauses(0, 0);
    bool cancelled = false;
    connect(&list, &TKAppList::UpdateFinished, this, [&](bool aCancelled) { cancelled = aCancelled; });
    list.UpdateApplicationList(true);
    TBackgroundWorker::SetWorkErrorHandler({});

    QCOMPARE(errors, QStringList{"Group with same name already exist"});
    // A rebuild that ends in an error also reports itself as cancelled.
    QVERIFY(cancelled);
    // "B" was placed before its folder was searched, so it stays, while "C" is never reached. The
    // two separators are the mode-0 one and the fixed one.
    QCOMPARE(MenuTexts(&f.tray).mid(0, 5), (QStringList{"A", "B", "-", "-", "Applications"}));
}

void TestAppListWidget::imageListHasNoBlankEntry()
{
    const TKImageList20 &images = TKImageList20::Instance();
    for (int i = 0; i < TKImageList20::cImageCount; ++i) {
        const QIcon icon = images.Icon(i);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(i)));
        // An icon that is not null can still yield an empty pixmap, so the picture is drawn at 20
        // by 20 and checked too.
        QVERIFY2(!icon.pixmap(20, 20).toImage().isNull(), qPrintable(QString::number(i)));
    }
    // The one index that stands for no picture gives a null icon, so it has to lie outside the
    // range of the loop above.
    QVERIFY(images.Icon(cIMG_NONE).isNull());
    // The drawn fallbacks differ between kinds, so a missing theme still tells them apart.
    QVERIFY(TKImageList20::DrawnIcon(cIMG_FILE_PDF).pixmap(20, 20).toImage() !=
            TKImageList20::DrawnIcon(cIMG_FILE_ZIP).pixmap(20, 20).toImage());
}

// Supplies main() with an application object and runs the slots. The class is declared in this
// .cpp file, so the moc file has to be included after it.
QTEST_MAIN(TestAppListWidget)
#include "tst_AppListWidget.moc"
