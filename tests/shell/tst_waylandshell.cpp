// The main window in each kind of session (offscreen, the kind set by the
// test): the tray menu as a pop-up or in a window of its own, that window's
// keys and closing, the find window's way of opening, and what the window
// does when nothing shows the tray icon.

#include "infrastructure/Kovra.Utils.h"
#include "shell/Kovra.Launcher.UI.FindWindow.h"
#include "shell/Kovra.Launcher.UI.MenuWindow.h"
#include "shell/UnitMDIMain.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest>

#include "common/KMainWindowFixture.h"
#include "common/KTestFiles.h"

using kplatform::SessionKind;

Q_DECLARE_METATYPE(SessionKind)

class TestWaylandShell : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init() { InitMainWindow(); }
    void cleanup() { CleanupMainWindow(); }
    void menuOpensPerSessionKind_data();
    void menuOpensPerSessionKind();
    void menuWindowKeysStartThroughTheTrayEntries();
    void menuWindowCloses_data();
    void menuWindowCloses();
    void findWindowPerSessionKind_data();
    void findWindowPerSessionKind();
    void withoutTrayHost_data();
    void withoutTrayHost();
    void modalWindowComesFirst_data();
    void modalWindowComesFirst();

private:
    QString File(const QString &aName) const { return FDir->filePath(aName); }
    TKFakeHotKey *MenuKey() const { return FHotKeys.last(); }
    static QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    static void KeyTo(QMenu *aMenu, const QString &aCaption);
};

// Down until the entry captioned aCaption is the active one, as a user
// would walk the menu.
void TestWaylandShell::KeyTo(QMenu *aMenu, const QString &aCaption)
{
    for (int i = 0; i <= aMenu->actions().size(); ++i) {
        if (aMenu->activeAction() && aMenu->activeAction()->text() == aCaption)
            return;
        QTest::keyClick(aMenu, Qt::Key_Down);
    }
    QFAIL(qPrintable(QStringLiteral("no entry %1 reached with Down").arg(aCaption)));
}

void TestWaylandShell::menuOpensPerSessionKind_data()
{
    QTest::addColumn<SessionKind>("kind");
    QTest::addColumn<bool>("ownWindow");
    QTest::newRow("X11") << SessionKind::X11 << false;
    QTest::newRow("Xwayland") << SessionKind::XWayland << false;
    QTest::newRow("Wayland") << SessionKind::Wayland << true;
}

void TestWaylandShell::menuOpensPerSessionKind()
{
    QFETCH(SessionKind, kind);
    QFETCH(bool, ownWindow);
    TFormMDIMain *form = NewForm();
    form->SetSessionKind(kind);
    QVERIFY(form->ApplicationEventsActivate());
    MenuKey()->Press();
    QTRY_VERIFY(form->TrayMenuOpen());
    QCOMPARE(form->PopupMenuTray->isVisible(), !ownWindow);
    QCOMPARE(form->MenuWindow() != nullptr, ownWindow);
    if (ownWindow) {
        TKMenuWindow *window = form->MenuWindow();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowType(), Qt::Window); // not a pop-up the compositor cannot place
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!window->isFullScreen());
        QCOMPARE(window->minimumSize(), window->maximumSize()); // fixed: floated by tiling compositors
        QVERIFY(Area().size().expandedTo(window->size()) == Area().size());
        // The tray menu's own entries, so a choice runs the same handlers.
        QCOMPARE(window->Menu()->actions(), form->PopupMenuTray->actions());
        QTRY_VERIFY(window->Menu()->hasFocus());
        // The key again while it is open does not open a second one.
        MenuKey()->Press();
        QCOMPARE(form->MenuWindow(), window);
        QVERIFY(window->isVisible());
        window->close();
    } else {
        form->PopupMenuTray->close();
    }
    QTRY_VERIFY(!form->TrayMenuOpen());
}

void TestWaylandShell::menuWindowKeysStartThroughTheTrayEntries()
{
    const QString tools = FDir->path() + "/tools/";
    QDir().mkpath(tools);
    WriteAll(File("Group.kini"), "[Tool Beta]\r\nGroup_Type=0\r\nExecutable_Name=beta.sh\r\nIs_Fixed_Param=1\r\n"
                                 "Fixed_Param=--go\r\nRun_As_Admin=0\r\nSource_Folder=" + tools.toUtf8() +
                                     "\r\nDisplay_Label=Build tools\r\n");
    TFormMDIMain *form = NewForm();
    form->SetSessionKind(SessionKind::Wayland);
    QVERIFY(form->ApplicationEventsActivate());
    form->hide();

    MenuKey()->Press();
    TKMenuWindow *window = form->MenuWindow();
    QTRY_VERIFY(window && window->isVisible());
    QMenu *menu = window->Menu();
    KeyTo(menu, QStringLiteral("Build tools"));
    // Right opens the sub-menu beside its entry, as a pop-up of the window.
    QTest::keyClick(menu, Qt::Key_Right);
    QMenu *sub = menu->activeAction()->menu();
    QTRY_VERIFY(sub->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), sub);
    QVERIFY(sub->geometry().left() >= window->geometry().right() - 4 ||
            sub->geometry().right() <= window->geometry().left() + 4);
    // Left closes it again and leaves the window open.
    QTest::keyClick(sub, Qt::Key_Left);
    QTRY_VERIFY(!sub->isVisible());
    QVERIFY(window->isVisible());
    QTest::keyClick(menu, Qt::Key_Right);
    QTRY_VERIFY(sub->isVisible());
    KeyTo(sub, QStringLiteral("Tool Beta"));
    QTest::keyClick(sub, Qt::Key_Return);
    QTRY_COMPARE(FStarter->Started, (QStringList{"beta.sh| --go|" + tools + "|0"}));
    QVERIFY(!window->isVisible());
    QVERIFY(!sub->isVisible());

    // "Show/Hide" in the window is the tray's entry; the window is gone
    // before its handler runs (a dialog it opens comes up over nothing).
    QList<bool> openDuringHandler;
    connect(form->PMItemShowHide, &QAction::triggered, this,
            [&] { openDuringHandler << window->isVisible(); });
    MenuKey()->Press();
    QTRY_VERIFY(window->isVisible());
    KeyTo(menu, QStringLiteral("Show/Hide"));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(form->isVisible());
    QCOMPARE(openDuringHandler, QList<bool>{false});
    // A click chooses as well.
    form->hide();
    MenuKey()->Press();
    QTRY_VERIFY(window->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(form->PMItemShowHide).center());
    QTRY_VERIFY(form->isVisible());
    QCOMPARE(openDuringHandler, (QList<bool>{false, false}));
    QVERIFY(!window->isVisible());
}

void TestWaylandShell::menuWindowCloses_data()
{
    QTest::addColumn<bool>("escape"); // else another window takes the activation
    QTest::newRow("Escape") << true;
    QTest::newRow("click elsewhere") << false;
}

void TestWaylandShell::menuWindowCloses()
{
    QFETCH(bool, escape);
    TFormMDIMain *form = NewForm();
    form->SetSessionKind(SessionKind::Wayland);
    QVERIFY(form->ApplicationEventsActivate());
    QWidget other;
    other.resize(100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    MenuKey()->Press();
    TKMenuWindow *window = form->MenuWindow();
    QTRY_VERIFY(window && window->isVisible());
    QTRY_VERIFY(window->isActiveWindow());
    if (escape) {
        QTest::keyClick(window->Menu(), Qt::Key_Escape);
    } else {
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
    }
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(FStarter->Started.isEmpty());
    // And it opens again, with its entries.
    MenuKey()->Press();
    QTRY_VERIFY(window->isVisible());
    QVERIFY(window->Menu()->isVisible());
    QCOMPARE(window->Menu()->actions(), form->PopupMenuTray->actions());
    window->close();
}

void TestWaylandShell::findWindowPerSessionKind_data()
{
    QTest::addColumn<SessionKind>("kind");
    QTest::addColumn<bool>("ownWindow");
    QTest::newRow("X11") << SessionKind::X11 << false;
    QTest::newRow("Wayland") << SessionKind::Wayland << true;
}

void TestWaylandShell::findWindowPerSessionKind()
{
    QFETCH(SessionKind, kind);
    QFETCH(bool, ownWindow);
    TFormMDIMain *form = NewForm();
    form->SetSessionKind(kind);
    QVERIFY(form->ApplicationEventsActivate());
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    form->FindActivated();
    TKFindWindow *window = form->FindWindow();
    QTRY_VERIFY(window && window->isVisible());
    QCOMPARE(window->windowType(), ownWindow ? Qt::Window : Qt::Popup);
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!window->isFullScreen());
    QVERIFY(Area().size().expandedTo(window->size()) == Area().size());
    QTRY_VERIFY(window->edtFind->hasFocus());
    if (ownWindow) {
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(window->width() > 100 && window->height() > 100);
        // A click on another window closes it, as it closes a pop-up.
        other.activateWindow();
        QTRY_VERIFY(!window->isVisible());
    } else {
        window->close();
    }
    // The menu entry opens it the same way.
    form->PMItemFind->trigger();
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->windowType(), ownWindow ? Qt::Window : Qt::Popup);
    window->close();
}

void TestWaylandShell::modalWindowComesFirst_data()
{
    QTest::addColumn<SessionKind>("kind");
    QTest::addColumn<bool>("blocked"); // the menu would be a window the modal one blocks
    QTest::newRow("Wayland") << SessionKind::Wayland << true;
    QTest::newRow("X11") << SessionKind::X11 << false;
}

// A question or a download open: on Wayland the hot key (or --menu) brings
// that window forward instead of opening a menu or find window that could
// take no key; on X11 the pop-up menu opens over it, as it always did.
void TestWaylandShell::modalWindowComesFirst()
{
    QFETCH(SessionKind, kind);
    QFETCH(bool, blocked);
    TFormMDIMain *form = NewForm();
    form->SetSessionKind(kind);
    QVERIFY(form->ApplicationEventsActivate());
    QDialog question(form);
    question.setModal(true);
    question.show();
    QVERIFY(QTest::qWaitForWindowExposed(&question));
    QCOMPARE(QApplication::activeModalWidget(), &question);

    MenuKey()->Press();
    if (blocked) {
        QVERIFY(!form->TrayMenuOpen());
        QVERIFY(!form->MenuWindow() || !form->MenuWindow()->isVisible());
        form->FindActivated();
        QVERIFY(!form->FindWindow() || !form->FindWindow()->isVisible());
        QVERIFY(question.isVisible());
    } else {
        QTRY_VERIFY(form->TrayMenuOpen());
        form->PopupMenuTray->close();
    }
    question.close();
    MenuKey()->Press();
    QTRY_VERIFY(form->TrayMenuOpen());
}

void TestWaylandShell::withoutTrayHost_data()
{
    QTest::addColumn<SessionKind>("kind");
    QTest::addColumn<bool>("hotKey");  // the global hot key could be had
    QTest::addColumn<bool>("remade");  // the icon is made again when a watcher appears
    QTest::addColumn<bool>("windowWayIn");
    // Offscreen has no X11 tray: only the watcher can be a host.
    QTest::newRow("Wayland") << SessionKind::Wayland << true << true << true;
    QTest::newRow("Xwayland") << SessionKind::XWayland << true << true << true;
    QTest::newRow("X11 without a hot key") << SessionKind::X11 << false << false << true;
    // The hot key's menu has Show/Hide: the window hides as it always did.
    QTest::newRow("X11 with its hot key") << SessionKind::X11 << true << false << false;
}

void TestWaylandShell::withoutTrayHost()
{
    QFETCH(SessionKind, kind);
    QFETCH(bool, hotKey);
    QFETCH(bool, remade);
    QFETCH(bool, windowWayIn);
    FHotKeyWorks = hotKey;
    TFormMDIMain *form = NewForm();
    QVERIFY(form->MItemStartMinimized->isChecked()); // the default
    form->SetSessionKind(kind);
    form->TrayHostChanged(false);
    QVERIFY(!form->TrayHostPresent());
    QCOMPARE(form->WindowIsTheWayIn(), windowWayIn);
    if (!windowWayIn) {
        QVERIFY(form->ApplicationEventsActivate());
        QVERIFY(!form->isVisible());
        form->showNormal();
        QVERIFY(!form->close());
        QVERIFY(!form->isVisible());
        QVERIFY(!form->IsExiting());
        return;
    }

    // The window is the way in: there at start, minimised, saying how to
    // get a tray icon.
    QVERIFY(form->ApplicationEventsActivate());
    QVERIFY(form->isVisible());
    QTRY_VERIFY(form->isMinimized());
    QVERIFY(form->lblTrayStatus->isVisibleTo(form));
    QVERIFY(form->lblTrayStatus->text().startsWith(QStringLiteral("No tray icon")));
    // Closing it, and Hide, minimise instead of hiding; Show/Hide brings
    // it back.
    form->showNormal();
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QTRY_VERIFY(form->isMinimized());
    QVERIFY(!form->IsExiting());
    form->PMItemShowHideClick();
    QTRY_VERIFY(!form->isMinimized());
    QVERIFY(form->isVisible());
    form->MItemHide->trigger();
    QVERIFY(form->isVisible());

    // A panel with a tray comes up: the icon reaches it with the tray's
    // menu, and the window goes to the tray again.
    const QPointer<QSystemTrayIcon> before = form->TrayIcon;
    form->TrayHostChanged(true);
    QVERIFY(form->TrayHostPresent());
    QVERIFY(form->TrayIcon);
    QCOMPARE(before.isNull(), remade); // made again: Qt looks for the watcher only when an icon is made
    QCOMPARE(form->TrayIcon->contextMenu(), form->PopupMenuTray);
    QCOMPARE(form->TrayIcon->toolTip(), QStringLiteral("Launcher"));
    QVERIFY(form->TrayIcon->isVisible());
    QVERIFY(!form->lblTrayStatus->isVisibleTo(form));
    form->showNormal();
    QVERIFY(!form->close());
    QVERIFY(!form->isVisible());
    QVERIFY(!form->IsExiting());

    // A left click on the icon opens the menu as the hot key does.
    emit form->TrayIcon->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(form->TrayMenuOpen());
    QCOMPARE(form->MenuWindow() != nullptr, kind == SessionKind::Wayland);
    if (form->MenuWindow())
        form->MenuWindow()->close();
    else
        form->PopupMenuTray->close();
}

QTEST_MAIN(TestWaylandShell)
#include "tst_waylandshell.moc"
