// Which session the launcher believes it runs in decides how its hot keys
// work: an X11 grab under Xwayland would look fine and see almost no keys.

#include "platform/KSessionKind.h"

#include <QtTest>

using namespace kplatform;
// Lets the enum travel through a test data column. The macro has to stand at global scope, hence
// the qualified name.
Q_DECLARE_METATYPE(kplatform::SessionKind)

class TestSessionKind : public QObject {
    Q_OBJECT
private slots:
    void kindOf_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<SessionKind>("expected");
        QTest::newRow("X server") << "xcb" << "" << "x11" << SessionKind::X11;
        QTest::newRow("X server, no session type") << "xcb" << "" << "" << SessionKind::X11;
        QTest::newRow("native Wayland") << "wayland" << "wayland-0" << "wayland" << SessionKind::Wayland;
        QTest::newRow("Wayland with EGL platform name") << "wayland-egl" << "wayland-1" << "" << SessionKind::Wayland;
        // The xcb platform counts as Xwayland when either Wayland variable says so; the next two
        // rows show each one being enough alone.
        QTest::newRow("forced onto Xwayland") << "xcb" << "wayland-0" << "wayland" << SessionKind::XWayland;
        QTest::newRow("Xwayland, display only") << "xcb" << "wayland-0" << "" << SessionKind::XWayland;
        QTest::newRow("Xwayland, session type only") << "xcb" << "" << "wayland" << SessionKind::XWayland;
        // A platform that is neither xcb nor Wayland stays Other, even with both variables
        // pointing to Wayland.
        QTest::newRow("offscreen in a Wayland session") << "offscreen" << "wayland-0" << "wayland" << SessionKind::Other;
        QTest::newRow("offscreen") << "offscreen" << "" << "" << SessionKind::Other;
    }
    void kindOf()
    {
        QFETCH(QString, platform);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, sessionType);
        QFETCH(SessionKind, expected);
        // Starts empty and takes nothing from the real environment, so the session running the
        // tests cannot influence the result.
        QProcessEnvironment environment;
        // An empty cell means the variable is absent, not set to an empty string.
        if (!waylandDisplay.isEmpty())
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
        if (!sessionType.isEmpty())
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), sessionType);
        QCOMPARE(KSessionKindOf(platform, environment), expected);
    }

    // An unset variable must give an empty list, not a list holding one empty name. A set one is
    // split at the colons, keeping order and case.
    void desktops()
    {
        QProcessEnvironment environment;
        QVERIFY(KCurrentDesktops(environment).isEmpty());
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("ubuntu:GNOME"));
        QCOMPARE(KCurrentDesktops(environment), QStringList({QStringLiteral("ubuntu"), QStringLiteral("GNOME")}));
    }
};

QTEST_GUILESS_MAIN(TestSessionKind)
#include "tst_sessionkind.moc"
