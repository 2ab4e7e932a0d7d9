// The decisions that depend on the kind of desktop session: how the tray
// menu and the find window open, how large their own windows may be, when
// the tray icon is made and whether anything shows it, and the hint given
// when nothing does.

#include "shell/Kovra.Launcher.PopupWay.h"
#include "shell/Kovra.Launcher.TrayHost.h"

#include <QtTest>

using kplatform::SessionKind;

Q_DECLARE_METATYPE(SessionKind)

class TestSessionWays : public QObject {
    Q_OBJECT
private slots:
    void popupWayAndTrayHost_data();
    void popupWayAndTrayHost();
    void fitIntoArea_data();
    void fitIntoArea();
    void noTrayHint_data();
    void noTrayHint();
};

void TestSessionWays::popupWayAndTrayHost_data()
{
    QTest::addColumn<SessionKind>("kind");
    QTest::addColumn<bool>("watcher");
    QTest::addColumn<bool>("x11Tray");
    QTest::addColumn<bool>("ownWindow");      // the menu and the find window open in windows of their own
    QTest::addColumn<bool>("followsWatcher"); // the icon waits for (and is made again with) a watcher
    QTest::addColumn<bool>("host");
    QTest::newRow("X11 with a tray") << SessionKind::X11 << false << true << false << false << true;
    QTest::newRow("X11, watcher only") << SessionKind::X11 << true << false << false << false << true;
    QTest::newRow("X11 without a tray") << SessionKind::X11 << false << false << false << false << false;
    QTest::newRow("Xwayland, X11 tray") << SessionKind::XWayland << false << true << false << false << true;
    QTest::newRow("Xwayland, nothing") << SessionKind::XWayland << false << false << false << false << false;
    QTest::newRow("Wayland, watcher") << SessionKind::Wayland << true << false << true << true << true;
    QTest::newRow("Wayland, nothing") << SessionKind::Wayland << false << false << true << true << false;
    // An X11 tray cannot serve a native Wayland client.
    QTest::newRow("Wayland, X11 tray") << SessionKind::Wayland << false << true << true << true << false;
    QTest::newRow("no desktop") << SessionKind::Other << false << false << false << false << true;
}

void TestSessionWays::popupWayAndTrayHost()
{
    QFETCH(SessionKind, kind);
    QFETCH(bool, watcher);
    QFETCH(bool, x11Tray);
    QFETCH(bool, ownWindow);
    QFETCH(bool, followsWatcher);
    QFETCH(bool, host);
    QCOMPARE(KPopupWay(kind) == TKPopupWay::OwnWindow, ownWindow);
    QCOMPARE(KTrayIconFollowsWatcher(kind), followsWatcher);
    TKTrayHost state;
    state.Kind = kind;
    state.Watcher = watcher;
    state.X11Tray = x11Tray;
    QCOMPARE(KTrayHostPresent(state), host);
}

void TestSessionWays::fitIntoArea_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("size");
    const QRect output(0, 30, 1280, 770); // below a top panel
    QTest::newRow("fits") << QSize(240, 400) << output << QSize(240, 400);
    QTest::newRow("too tall") << QSize(240, 2000) << output << QSize(240, 693);
    QTest::newRow("too wide and tall") << QSize(3000, 2000) << output << QSize(1152, 693);
    QTest::newRow("exactly the area") << QSize(1280, 770) << output << QSize(1152, 693);
    QTest::newRow("empty content") << QSize(0, 0) << output << QSize(1, 1);
    QTest::newRow("no output known") << QSize(300, 5000) << QRect() << QSize(300, 5000);
}

void TestSessionWays::fitIntoArea()
{
    QFETCH(QSize, wanted);
    QFETCH(QRect, area);
    QFETCH(QSize, size);
    QCOMPARE(KFitIntoArea(wanted, area), size);
}

void TestSessionWays::noTrayHint_data()
{
    QTest::addColumn<QStringList>("desktops");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("GNOME") << QStringList{"GNOME"} << "AppIndicator extension";
    QTest::newRow("Ubuntu's GNOME") << QStringList{"ubuntu", "GNOME"} << "AppIndicator extension";
    QTest::newRow("Plasma") << QStringList{"KDE"} << "System Tray widget";
    QTest::newRow("sway") << QStringList{"sway"} << "waybar";
    QTest::newRow("unknown") << QStringList() << "panel with a system tray";
}

void TestSessionWays::noTrayHint()
{
    QFETCH(QStringList, desktops);
    QFETCH(QString, mentions);
    const QString hint = KNoTrayHint(desktops);
    QVERIFY2(hint.contains(mentions), qPrintable(hint));
    QVERIFY2(!hint.contains(QLatin1Char('\n')), "one line");
}

QTEST_GUILESS_MAIN(TestSessionWays)
#include "tst_sessionways.moc"
