// The settings panel's row on how the hot key works: its sentence per way
// and desktop, the configuration line to copy, the late answer of the
// portal, and GNOME's custom shortcut added and removed through the button
// and the field (against a private GSettings backend).

#include "platform/KDesktopBinding.h"
#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"
#include "shell/Kovra.Launcher.UI.HotKeyWayRow.h"
#include "shell/UnitMDIMain.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include "common/KMainWindowFixture.h"

using kplatform::HotKeyWay;
// Builds the main window over fake hot keys and reads what the settings panel's row then says.
// Form() sets the desktop's name and the way the keys work, both before the window is made, and
// keeps the fake keys so that a test can later answer as the desktop would. The tests then act
// through the field, the buttons or those keys and compare the sentence, the line to copy and the
// button. The GNOME test also reads the stored list back through the gsettings program, so the
// environment set in init() has to reach child processes too.
Q_DECLARE_METATYPE(kplatform::HotKeyWay)

namespace {

// A key that works the way the test says, with the keys the desktop assigned.
class TKWayHotKey : public TKFakeHotKey {
public:
    // The base is given false for DesktopBinding alone, the way for which rowPerWayAndDesktop
    // expects the status label to show.
    TKWayHotKey(HotKeyWay aWay, QObject *aParent) : TKFakeHotKey(aWay != HotKeyWay::DesktopBinding, aParent), FWay(aWay) {}
    HotKeyWay Way() const override { return FWay; }
    QString AssignedText() const override { return Assigned; }
    // The text is stored before the signal goes out, so that a slot calling AssignedText() reads
    // the new keys.
    void Assign(const QString &aKeys)
    {
        Assigned = aKeys;
        emit assignedChanged();
    }
    QString Assigned;

private:
    HotKeyWay FWay;
};

const char *const cGnomeList = "org.gnome.settings-daemon.plugins.media-keys";

} // namespace

class TestHotKeyWay : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowPerWayAndDesktop_data();
    void rowPerWayAndDesktop();
    void lineFollowsTheFieldAndIsCopied();
    void portalsLateAnswerIsSaid();
    void gnomeShortcutAddedAndRemoved();

private:
    // A main window whose keys work aWay, on the desktop aDesktops names,
    // with its settings panel shown.
    TFormMDIMain *Form(HotKeyWay aWay, const QString &aDesktops);
    QString GnomeList() const;

    // The same objects as in FHotKeys, kept with their own type so that tests can reach Assign().
    // The pointers own nothing and are good only while the window's keys live; Form() empties the
    // list before it makes a new window.
    QList<TKWayHotKey *> FWayKeys;
    QByteArray FDesktopsBefore;
};

void TestHotKeyWay::init()
{
    InitMainWindow();
    FDesktopsBefore = qgetenv("XDG_CURRENT_DESKTOP");
    // GNOME's settings in a file of the test's folder (XDG_CONFIG_HOME).
    qputenv("GSETTINGS_BACKEND", "keyfile");
}

void TestHotKeyWay::cleanup()
{
    // The window is cleaned up first, while the test's desktop name and settings backend are still
    // in force.
    CleanupMainWindow();
    qputenv("XDG_CURRENT_DESKTOP", FDesktopsBefore);
    qunsetenv("GSETTINGS_BACKEND");
}

TFormMDIMain *TestHotKeyWay::Form(HotKeyWay aWay, const QString &aDesktops)
{
    qputenv("XDG_CURRENT_DESKTOP", aDesktops.toLocal8Bit());
    FWayKeys.clear();
    // Must be in place before NewForm(), since the window asks for its keys while it is being
    // made. aWay is captured by value because the factory stays installed after Form() returns.
    // The caller gets ownership; the two lists get plain pointers, in the order of creation: find
    // key, then menu key.
    kplatform::Platform().createHotKey = [this, aWay](QObject *aParent) {
        auto hotKey = std::make_unique<TKWayHotKey>(aWay, aParent);
        FWayKeys << hotKey.get();
        FHotKeys << hotKey.get();
        return hotKey;
    };
    TFormMDIMain *form = NewForm();
    // Starts from a known state: setChecked() does not emit triggered(), so the two trigger()
    // calls run the action's handler and end with it checked, whether the panel was shown before
    // or not.
    form->MItemShowHideSettings->setChecked(true);
    form->MItemShowHideSettings->trigger(); // unchecks it
    form->MItemShowHideSettings->trigger(); // and checks it again: the panel shows
    // QVERIFY leaves its function with a bare return, which does not compile in one that returns a
    // pointer; the lambda gives it a void function. On a failure the test is marked failed, but
    // Form() still goes on and returns the window.
    [&] { QVERIFY(form->grpSettings->isVisibleTo(form)); }();
    return form;
}

// Asks a separate process, which inherits GSETTINGS_BACKEND and so reads the list from the test's
// backend. An empty list is printed as "@as []". On an error the message goes to standard error
// and the result is an empty string, which the GNOME test uses to detect a missing schema.
QString TestHotKeyWay::GnomeList() const
{
    QProcess process;
    process.start(QStringLiteral("gsettings"),
                  {QStringLiteral("get"), QString::fromLatin1(cGnomeList), QStringLiteral("custom-keybindings")});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void TestHotKeyWay::rowPerWayAndDesktop_data()
{
    QTest::addColumn<HotKeyWay>("way");
    QTest::addColumn<QString>("desktops");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("line"); // empty: no line and no Copy
    QTest::addColumn<bool>("gnomeButton");
    const QString path = "'%1' --menu"; // %1: the executable

    QTest::newRow("X11") << HotKeyWay::X11Grab << "XFCE" << "The hot key is grabbed from the X server." << ""
                         << false;
    QTest::newRow("portal, keys not known yet") << HotKeyWay::Portal << "KDE"
                                                << "The desktop runs the hot key through its global shortcuts." << ""
                                                << false;
    // The variable holds a list separated by colons, so GNOME has to be found as one entry of
    // "ubuntu:GNOME", not as the whole value.
    QTest::newRow("GNOME binding") << HotKeyWay::DesktopBinding << "ubuntu:GNOME"
                                   << "This desktop runs the hot key from its own keyboard shortcuts." << "" << true;
    // The default Alt+Q in each desktop's own notation: Mod1+q with a small letter for sway, "ALT,
    // Q" for Hyprland below.
    QTest::newRow("sway binding") << HotKeyWay::DesktopBinding << "sway"
                                  << "This desktop runs the hot key from its configuration: add this line to it."
                                  << "bindsym Mod1+q exec " + path << false;
    QTest::newRow("Hyprland binding") << HotKeyWay::DesktopBinding << "Hyprland"
                                      << "This desktop runs the hot key from its configuration: add this line to it."
                                      << "bind = ALT, Q, exec, " + path << false;
    QTest::newRow("other desktop's binding")
        << HotKeyWay::DesktopBinding << "LXQt"
        << "This desktop runs the hot key from its keyboard settings: bind the key to this command." << "%1 --menu"
        << false;
}

void TestHotKeyWay::rowPerWayAndDesktop()
{
    QFETCH(HotKeyWay, way);
    QFETCH(QString, desktops);
    QFETCH(QString, sentence);
    QFETCH(QString, line);
    QFETCH(bool, gnomeButton);

    TFormMDIMain *form = Form(way, desktops);
    TKHotKeyWayRow *row = form->HotKeyWayRow;
    QVERIFY(row->isVisibleTo(form->grpSettings));
    QCOMPARE(row->lblHotKeyWay->text(), sentence);
    QCOMPARE(row->edtHotKeyBinding->isVisibleTo(row), !line.isEmpty());
    QCOMPARE(row->btnCopyBinding->isVisibleTo(row), !line.isEmpty());
    if (!line.isEmpty()) {
        QCOMPARE(row->edtHotKeyBinding->text(), line.arg(KStartupExecutable()));
        QVERIFY(row->edtHotKeyBinding->isReadOnly());
    }
    QCOMPARE(row->btnGnomeShortcut->isVisibleTo(row), gnomeButton);
    // The panel keeps what it had.
    QCOMPARE(form->lblHotKeyRemark->text(), QStringLiteral(" Need to restart application "));
    QCOMPARE(form->lblHotKeyStatus->isVisibleTo(form->grpSettings), way == HotKeyWay::DesktopBinding);
}

void TestHotKeyWay::lineFollowsTheFieldAndIsCopied()
{
    TFormMDIMain *form = Form(HotKeyWay::DesktopBinding, QStringLiteral("sway"));
    form->hKeyGeneral->setFocus();
    QTest::keyClick(form->hKeyGeneral, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
    const QString line = QStringLiteral("bindsym Control+Mod1+F5 exec '%1' --menu").arg(KStartupExecutable());
    QCOMPARE(form->HotKeyWayRow->edtHotKeyBinding->text(), line);
    // Emptied first, so that text left from before cannot pass for the copied line.
    QGuiApplication::clipboard()->clear();
    form->HotKeyWayRow->btnCopyBinding->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), line);
}

void TestHotKeyWay::portalsLateAnswerIsSaid()
{
    TFormMDIMain *form = Form(HotKeyWay::Portal, QStringLiteral("KDE"));
    TKWayHotKey *menuKey = FWayKeys.last(); // the find key's comes first
    menuKey->Assign(QStringLiteral("Meta+L"));
    QCOMPARE(form->HotKeyWayRow->lblHotKeyWay->text(),
             QStringLiteral("The desktop runs the hot key through its global shortcuts, as Meta+L."));
    // The sentence puts the menu key first although the find key is created first.
    FWayKeys.first()->Assign(QStringLiteral("Meta+F")); // the find key's answer is said after it
    QCOMPARE(form->HotKeyWayRow->lblHotKeyWay->text(),
             QStringLiteral("The desktop runs the hot key through its global shortcuts, as Meta+L. "
                            "The find hot key: Meta+F."));
}

void TestHotKeyWay::gnomeShortcutAddedAndRemoved()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        QSKIP("gsettings is not installed (scripts/setup.sh)");
    if (!GnomeList().startsWith(QLatin1Char('@')) && !GnomeList().startsWith(QLatin1Char('[')))
        QSKIP("GNOME's media-keys schema is not installed (scripts/setup.sh)");
    // The quotes belong to the value: gsettings prints the strings of a list in single quotes, and
    // the comparisons below are with its raw output.
    const QString ours = QStringLiteral("'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kovra-launcher/'");

    TFormMDIMain *form = Form(HotKeyWay::DesktopBinding, QStringLiteral("GNOME"));
    QPushButton *button = form->HotKeyWayRow->btnGnomeShortcut;
    QCOMPARE(button->text(), QStringLiteral("Add to GNOME keyboard shortcuts"));
    button->click();
    QCOMPARE(GnomeList(), "[" + ours + "]");
    QCOMPARE(button->text(), QStringLiteral("Remove from GNOME keyboard shortcuts"));
    button->click();
    QCOMPARE(GnomeList(), QStringLiteral("@as []"));
    QCOMPARE(button->text(), QStringLiteral("Add to GNOME keyboard shortcuts"));

    // Added again, then the field cleared: ours goes with the key.
    button->click();
    // Exactly one entry again: removing and adding leaves no second copy behind.
    QCOMPARE(GnomeList(), "[" + ours + "]");
    form->hKeyGeneral->setFocus();
    QTest::keyClick(form->hKeyGeneral, Qt::Key_Backspace);
    QCOMPARE(form->hKeyGeneral->HotKey(), 0);
    QCOMPARE(GnomeList(), QStringLiteral("@as []"));
    QCOMPARE(button->text(), QStringLiteral("Add to GNOME keyboard shortcuts"));
    // The caption is back to "Add", but with the field at 0 there is no key to add, so the button
    // must be disabled as well.
    QVERIFY(!button->isEnabled()); // nothing to bind
}

QTEST_MAIN(TestHotKeyWay)
#include "tst_hotkeyway.moc"
