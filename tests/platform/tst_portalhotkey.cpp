// The global hot key through the desktop portal, against a fake portal on a
// private bus: what the launcher asks the desktop for (one session with a
// fixed token, the list in both calls), what it makes of the answers, and
// how it fares with a portal that refuses, errs, stays silent or goes away.
// Also which hot key each kind of session gets.

#include "KFakePortal.h"

#include "platform/KHotKeyChoice.h"
#include "platform/linux/KPortalHotKey.h"
#include "platform/linux/KPortalShortcuts.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kplatform;
// Qt Test stores table values as QVariant, so the enums used as columns must be known as metatypes
// for addColumn and QFETCH to compile.
Q_DECLARE_METATYPE(kplatform::SessionKind)
Q_DECLARE_METATYPE(kplatform::HotKeyWay)
Q_DECLARE_METATYPE(TKFakePortal::Mode)

namespace {

// Configuration of the private bus. %1 takes the temporary folder, where the daemon puts its
// socket. The open policy lets the fake portal own its name and lets both sides send to each other
// without further rules.
const char *const cBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:dir=%1</listen>\n"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

} // namespace

// The test thread plays the launcher and a second thread runs the fake portal, so the portal can
// answer while the test thread is busy in a call. init gives each bus test a new portal, a new
// connection and a new PortalShortcuts, and cleanup takes them down; daemon and thread last for
// the whole run. The portal object is touched only through Do, while the keys get their answers
// through the event loop that the QTRY macros turn.
class TestPortalHotKey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void triggerText_data();
    void triggerText();
    void choice_data();
    void choice();
    void bothKeysInOneSessionAndTheirAnswers();
    void desktopThatBindsAtSessionCreation();
    void keysAreListedWhenTheBindingDoesNotSay();
    void changedKeyOpensANewSession();
    void failuresAreSaidInPlainWords_data();
    void failuresAreSaidInPlainWords();
    void portalThatLeavesAndComesBack();

private:
    // Runs aWork on the portal's thread and waits for it.
    void Do(const std::function<void(TKFakePortal &)> &aWork);
    // Gives a snapshot of the calls received so far; later calls do not show up in a list already
    // taken.
    QList<TKPortalCall> Calls();
    std::unique_ptr<PortalHotKey> NewKey(const QString &aId, int aKey, int aModifiers);

    // Holds the bus configuration and the socket. Declared before the daemon, it is destroyed
    // after it.
    QTemporaryDir FDir;
    QProcess FDaemon;
    QString FAddress;
    QThread FPortalThread;
    // Null outside the tests that use the bus; cleanup relies on that to know whether there is a
    // portal to take down.
    TKFakePortal *FPortal = nullptr;
    // QDBusConnection has no default constructor, so it starts as an unconnected one with an empty
    // name; init puts the real connection in its place.
    QDBusConnection FBus{QString()};
    // Shared by all keys of a test, which is what lets them end up in one session.
    std::shared_ptr<PortalShortcuts> FShortcuts;
    // Numbers the connections. connectToBus returns the existing connection when a name is already
    // in use, so each test needs a new name.
    int FRun = 0;
};

void TestPortalHotKey::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Skipping in initTestCase skips all tests of the class, including the two tables that need no
    // bus.
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(FDir.isValid());
    QFile config(FDir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QString::fromLatin1(cBusConfig).arg(FDir.path()).toUtf8());
    // Closing writes out the buffered text; the daemon started next must find the whole file.
    config.close();
    // A bus of its own, without service activation: the desktop's real
    // portal must never answer here.
    FDaemon.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                           QStringLiteral("--config-file=") + config.fileName()});
    QVERIFY(FDaemon.waitForStarted());
    // The daemon prints its address as one line on standard output. Waiting for a complete line
    // avoids reading half an address, and trimmed removes the line end.
    QTRY_VERIFY(FDaemon.canReadLine());
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    QVERIFY(!FAddress.isEmpty());
    // The shortcut lists are types of our own on the bus, so they are registered before the first
    // message carries one.
    RegisterPortalShortcutTypes();
    FPortalThread.start();
}

void TestPortalHotKey::cleanupTestCase()
{
    // The thread has to be finished before its QThread member is destroyed, as Qt aborts the
    // program on a thread still running.
    FPortalThread.quit();
    FPortalThread.wait();
    // The daemon may not be running at this point, for instance when it was not found and the run
    // was skipped.
    if (FDaemon.state() != QProcess::NotRunning) {
        FDaemon.terminate();
        FDaemon.waitForFinished();
    }
}

// Runs before each table row, not just once per test, so every row of the failure table meets a
// portal without leftovers from the row before.
void TestPortalHotKey::init()
{
    // The two pure tables need neither bus nor portal. The comparison with a QByteArray compares
    // the text; two plain C strings would be compared by address.
    if (QTest::currentTestFunction() == QByteArray("triggerText") ||
        QTest::currentTestFunction() == QByteArray("choice"))
        return;
    // Created without a parent, since Qt refuses to move an object with a parent to another
    // thread. From moveToThread on it is used only through Do, starting with Join.
    FPortal = new TKFakePortal(FAddress);
    FPortal->moveToThread(&FPortalThread);
    bool joined = false;
    Do([&](TKFakePortal &aPortal) { joined = aPortal.Join(); });
    QVERIFY(joined);
    FBus = QDBusConnection::connectToBus(FAddress, QStringLiteral("launcher-%1").arg(++FRun));
    QVERIFY(FBus.isConnected());
    FShortcuts = std::make_shared<PortalShortcuts>(FBus);
}

void TestPortalHotKey::cleanup()
{
    // The launcher's side goes first, while bus and portal are still there to take its last
    // messages. The keys of the test are local variables and gone by now.
    FShortcuts.reset();
    if (FBus.isConnected())
        QDBusConnection::disconnectFromBus(FBus.name());
    if (FPortal) {
        Do([](TKFakePortal &aPortal) { aPortal.Leave(); });
        // The portal must be deleted on the thread it lives on, so the deletion is queued there.
        // Clearing the pointer keeps the next cleanup from using it again.
        QMetaObject::invokeMethod(FPortal, &QObject::deleteLater);
        FPortal = nullptr;
    }
}

// The blocking connection makes it correct to capture local variables by reference: the work has
// ended when Do returns. Called from the portal's own thread it would wait for itself forever, so
// work passed in must not call Do or Calls. It also turns no events on the test thread, so answers
// to the keys wait for the next QTRY.
void TestPortalHotKey::Do(const std::function<void(TKFakePortal &)> &aWork)
{
    QMetaObject::invokeMethod(
        FPortal, [this, &aWork] { aWork(*FPortal); }, Qt::BlockingQueuedConnection);
}

QList<TKPortalCall> TestPortalHotKey::Calls()
{
    QList<TKPortalCall> calls;
    // Copied on the portal's thread, the one that adds to the list, so no lock is needed.
    Do([&](TKFakePortal &aPortal) { calls = aPortal.Calls; });
    return calls;
}

// Sets the purpose before registering, so the request already carries id and description: "find"
// is described as "Key for find". Returns null if Register refuses at once; the portal's answer
// comes later and is not part of this result.
std::unique_ptr<PortalHotKey> TestPortalHotKey::NewKey(const QString &aId, int aKey, int aModifiers)
{
    auto key = std::make_unique<PortalHotKey>(FShortcuts);
    key->SetPurpose(aId, QStringLiteral("Key for ") + aId);
    if (!key->Register(aKey, aModifiers))
        return nullptr;
    return key;
}

void TestPortalHotKey::triggerText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("trigger");
    // Modifiers come in the fixed order SHIFT, CTRL, ALT, joined by plus signs, whatever order the
    // flags were combined in; a letter is written small.
    QTest::newRow("menu key") << int(Qt::Key_Q) << int(Qt::AltModifier) << "ALT+q";
    QTest::newRow("find key") << int(Qt::Key_Q) << int(Qt::ControlModifier | Qt::AltModifier) << "CTRL+ALT+q";
    QTest::newRow("all three, function key")
        << int(Qt::Key_F5) << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) << "SHIFT+CTRL+ALT+F5";
    QTest::newRow("digit") << int(Qt::Key_7) << int(Qt::ControlModifier) << "CTRL+7";
    // Keys go by their X11 keysym names, not by Qt's or the printed ones: PgDn is called Next.
    QTest::newRow("PgDn") << int(Qt::Key_PageDown) << int(Qt::AltModifier) << "ALT+Next";
    QTest::newRow("BkSp") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << "CTRL+BackSpace";
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::AltModifier) << "ALT+space";
    QTest::newRow("Del") << int(Qt::Key_Delete) << int(Qt::ControlModifier | Qt::AltModifier) << "CTRL+ALT+Delete";
    // A key without a name gives an empty text, not a trigger made of modifiers alone such as
    // "ALT+".
    QTest::newRow("no key name") << int(Qt::Key_LaunchMail) << int(Qt::AltModifier) << "";
}

void TestPortalHotKey::triggerText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, trigger);
    QCOMPARE(PortalTriggerText(key, modifiers), trigger);
}

void TestPortalHotKey::choice_data()
{
    QTest::addColumn<SessionKind>("session");
    QTest::addColumn<bool>("x11");
    QTest::addColumn<bool>("portal");
    QTest::addColumn<HotKeyWay>("way");
    // In an X11 session a reachable X server decides, and the portal makes no difference. Under
    // Wayland and Xwayland only the portal counts. What remains falls back to a binding made in
    // the desktop's settings.
    QTest::newRow("X11, portal or not") << SessionKind::X11 << true << true << HotKeyWay::X11Grab;
    QTest::newRow("X11 without portal") << SessionKind::X11 << true << false << HotKeyWay::X11Grab;
    QTest::newRow("X11 session, X server lost") << SessionKind::X11 << false << false << HotKeyWay::DesktopBinding;
    QTest::newRow("native Wayland with portal") << SessionKind::Wayland << false << true << HotKeyWay::Portal;
    QTest::newRow("native Wayland, no portal") << SessionKind::Wayland << false << false << HotKeyWay::DesktopBinding;
    // An X server is reachable here too, yet the portal is taken: under Xwayland a grab does not
    // see the keys typed into native Wayland windows.
    QTest::newRow("Xwayland with portal") << SessionKind::XWayland << true << true << HotKeyWay::Portal;
    QTest::newRow("Xwayland, no portal: a grab would miss keys")
        << SessionKind::XWayland << true << false << HotKeyWay::DesktopBinding;
    // The portal is there but the session is of neither kind, so its presence alone must not
    // select it.
    QTest::newRow("offscreen") << SessionKind::Other << false << true << HotKeyWay::DesktopBinding;
}

void TestPortalHotKey::choice()
{
    QFETCH(SessionKind, session);
    QFETCH(bool, x11);
    QFETCH(bool, portal);
    QFETCH(HotKeyWay, way);
    QCOMPARE(ChooseHotKeyWay(session, x11, portal), way);
}

void TestPortalHotKey::bothKeysInOneSessionAndTheirAnswers()
{
    QVERIFY(PortalShortcuts::Offered(FBus, 5000));
    // Makes the fake portal give the menu key another combination than the one asked for. The find
    // key has no entry and gets the one it preferred, so the two checks below tell a reported key
    // from an echoed wish.
    Do([](TKFakePortal &aPortal) { aPortal.Assigned.insert(QStringLiteral("menu"), QStringLiteral("Meta+Q")); });
    auto find = NewKey(QStringLiteral("find"), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    // No events are handled between the two registrations, so both keys can go out in one request;
    // two calls in all, checked below, prove that they did.
    auto menu = NewKey(QStringLiteral("menu"), Qt::Key_Q, Qt::AltModifier);
    QVERIFY(find && menu);
    QCOMPARE(menu->Way(), HotKeyWay::Portal);
    QSignalSpy menuAnswers(menu.get(), &IHotKey::assignedChanged);
    QVERIFY(menu->ErrorText().isEmpty()); // asked, not refused

    // The keys the desktop gave, as it words them.
    QTRY_COMPARE(menu->AssignedText(), QStringLiteral("Meta+Q"));
    QCOMPARE(find->AssignedText(), QStringLiteral("CTRL+ALT+q"));
    // At least one signal is required, not an exact number, so a repeated notice does no harm.
    QVERIFY(menuAnswers.size() >= 1);
    QVERIFY(menu->ErrorText().isEmpty());
    QVERIFY(find->ErrorText().isEmpty());

    const QList<TKPortalCall> calls = Calls();
    QCOMPARE(calls.size(), 2);
    const TKPortalCall &create = calls.at(0);
    const TKPortalCall &bind = calls.at(1);
    QCOMPARE(create.method, QStringLiteral("CreateSession"));
    // The session token is fixed, which makes the session's path predictable. The handle tokens of
    // the two requests must differ, because the portal builds each request's own path from them.
    QCOMPARE(create.options.value(QStringLiteral("session_handle_token")).toString(), QStringLiteral("kovra_launcher"));
    QVERIFY(!create.options.value(QStringLiteral("handle_token")).toString().isEmpty());
    QCOMPARE(bind.method, QStringLiteral("BindShortcuts"));
    QVERIFY(bind.options.value(QStringLiteral("handle_token")) != create.options.value(QStringLiteral("handle_token")));
    // The portal's path rule: the caller's unique name without its colon, dots turned into
    // underscores, then the token. A sender :1.5 gives .../session/1_5/kovra_launcher.
    const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/kovra_launcher")
                                .arg(create.sender.mid(1).replace(QLatin1Char('.'), QLatin1Char('_')));
    QCOMPARE(bind.session, session);
    QCOMPARE(bind.parentWindow, QString());
    // The same list in both calls: some desktops read only the first.
    for (const PortalShortcutList &list : {create.shortcuts, bind.shortcuts}) {
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).id, QStringLiteral("find"));
        QCOMPARE(list.at(0).properties.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("CTRL+ALT+q"));
        QCOMPARE(list.at(0).properties.value(QStringLiteral("description")).toString(), QStringLiteral("Key for find"));
        QCOMPARE(list.at(1).id, QStringLiteral("menu"));
        QCOMPARE(list.at(1).properties.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("ALT+q"));
    }

    // A press reaches the key it was bound for, and only in our session.
    QSignalSpy menuPressed(menu.get(), &IHotKey::activated);
    QSignalSpy findPressed(find.get(), &IHotKey::activated);
    // The press for the foreign session is sent first. Messages from one sender arrive in order,
    // so when the second has been counted the first has been handled too, and a count of one shows
    // it was ignored.
    Do([&](TKFakePortal &aPortal) {
        aPortal.EmitActivated(session + QStringLiteral("x"), QStringLiteral("menu"));
        aPortal.EmitActivated(session, QStringLiteral("menu"));
    });
    QTRY_COMPARE(menuPressed.size(), 1);
    Do([&](TKFakePortal &aPortal) { aPortal.EmitActivated(session, QStringLiteral("find")); });
    QTRY_COMPARE(findPressed.size(), 1);
    // Looked at again after the find key's press, which must not have set off the menu key as
    // well.
    QCOMPARE(menuPressed.size(), 1);

    // The user gave the key another combination in the desktop's settings.
    menuAnswers.clear();
    Do([&](TKFakePortal &aPortal) { aPortal.EmitShortcutsChanged(session, QStringLiteral("menu"), QStringLiteral("Alt+M")); });
    // The new text comes from the portal's signal alone; no key was registered again. The other
    // key has to keep its text.
    QTRY_COMPARE(menu->AssignedText(), QStringLiteral("Alt+M"));
    QVERIFY(menuAnswers.size() >= 1);
    QCOMPARE(find->AssignedText(), QStringLiteral("CTRL+ALT+q"));
}

// A portal that reports the keys as bound once the session exists needs no second call, so
// CreateSession must remain the only one.
void TestPortalHotKey::desktopThatBindsAtSessionCreation()
{
    // Its BindShortcuts would open the desktop's settings at every start.
    Do([](TKFakePortal &aPortal) { aPortal.BindsAtCreation = true; });
    auto find = NewKey(QStringLiteral("find"), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    auto menu = NewKey(QStringLiteral("menu"), Qt::Key_Q, Qt::AltModifier);
    QTRY_COMPARE(menu->AssignedText(), QStringLiteral("ALT+q"));
    QCOMPARE(find->AssignedText(), QStringLiteral("CTRL+ALT+q"));
    const QList<TKPortalCall> calls = Calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).shortcuts.size(), 2);
    QSignalSpy pressed(find.get(), &IHotKey::activated);
    // There is no bind call to read the session from, so its path is built from the sender of the
    // first call.
    const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/kovra_launcher")
                                .arg(calls.at(0).sender.mid(1).replace(QLatin1Char('.'), QLatin1Char('_')));
    Do([&](TKFakePortal &aPortal) { aPortal.EmitActivated(session, QStringLiteral("find")); });
    QTRY_COMPARE(pressed.size(), 1);
}

// Covers a portal whose answer to the binding leaves out the shortcuts. The launcher then has to
// ask for them with ListShortcuts in the same session, which makes three calls: create, bind,
// list.
void TestPortalHotKey::keysAreListedWhenTheBindingDoesNotSay()
{
    Do([](TKFakePortal &aPortal) {
        aPortal.BindAnswersList = false;
        aPortal.Assigned.insert(QStringLiteral("menu"), QStringLiteral("Alt+Q"));
    });
    auto menu = NewKey(QStringLiteral("menu"), Qt::Key_Q, Qt::AltModifier);
    QTRY_COMPARE(menu->AssignedText(), QStringLiteral("Alt+Q"));
    const QList<TKPortalCall> calls = Calls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls.at(2).method, QStringLiteral("ListShortcuts"));
    QCOMPARE(calls.at(2).session, calls.at(1).session);
    QVERIFY(menu->ErrorText().isEmpty());
}

void TestPortalHotKey::changedKeyOpensANewSession()
{
    auto find = NewKey(QStringLiteral("find"), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    auto menu = NewKey(QStringLiteral("menu"), Qt::Key_Q, Qt::AltModifier);
    QTRY_COMPARE(menu->AssignedText(), QStringLiteral("ALT+q"));
    // value returns an empty call if the list is shorter than expected, where at would stop the
    // program.
    QString session = Calls().value(1).session;

    // Registering a key again replaces its combination. The portal is asked anew with a whole
    // session, so the count goes from two calls to four, and the unchanged find key is sent along.
    QVERIFY(menu->Register(Qt::Key_W, Qt::AltModifier));
    QTRY_COMPARE(menu->AssignedText(), QStringLiteral("ALT+w"));
    QList<TKPortalCall> calls = Calls();
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls.at(2).method, QStringLiteral("CreateSession"));
    QCOMPARE(calls.at(2).shortcuts.size(), 2);
    QCOMPARE(calls.at(2).shortcuts.at(0).properties.value(QStringLiteral("preferred_trigger")).toString(),
             QStringLiteral("CTRL+ALT+q"));
    QCOMPARE(calls.at(2).shortcuts.at(1).properties.value(QStringLiteral("preferred_trigger")).toString(),
             QStringLiteral("ALT+w"));
    // The fixed token gives the new session the same path as the old, so the old one has to be
    // closed before the path can be used again.
    QStringList closed;
    Do([&](TKFakePortal &aPortal) { closed = aPortal.Closed; });
    QCOMPARE(closed, QStringList{session}); // the old session ends first

    // The key that goes is no longer asked for; the last one closes the session.
    find.reset();
    QTRY_COMPARE(Calls().size(), 6);
    calls = Calls();
    QCOMPARE(calls.at(5).shortcuts.size(), 1);
    QCOMPARE(calls.at(5).shortcuts.at(0).id, QStringLiteral("menu"));
    // Waits until the third session is bound, so that Unregister ends a finished session and not a
    // request under way.
    QTRY_COMPARE(menu->AssignedText(), QStringLiteral("ALT+w"));
    menu->Unregister();
    // Three sessions have been closed by then: one for the changed key, one for the key destroyed
    // and the last one now. The list is fetched anew on each try because the closing reaches the
    // portal later.
    QTRY_VERIFY([&] {
        Do([&](TKFakePortal &aPortal) { closed = aPortal.Closed; });
        return closed.size() == 3;
    }());
    // With no key left nothing is asked for any more, so the count has to stay at six.
    QCOMPARE(Calls().size(), 6);
}

void TestPortalHotKey::failuresAreSaidInPlainWords_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<TKFakePortal::Mode>("mode");
    // Set only in the last row, where the binding itself succeeds and just the menu key comes back
    // without a combination. The other rows fail the whole request, so both keys carry an error.
    QTest::addColumn<bool>("menuGetsNoKey");
    QTest::addColumn<QString>("menuError");
    QTest::addColumn<bool>("findWorks");
    const QString refused = QStringLiteral("The desktop refused the global hot key.");
    // The error's own text is put after a colon; a refusal without a text ends in a full stop
    // instead.
    QTest::newRow("session refused with an error")
        << "CreateSession" << TKFakePortal::Mode::Error << false << "The desktop refused the global hot key: Not for this application" << false;
    QTest::newRow("binding refused") << "BindShortcuts" << TKFakePortal::Mode::Refuse << false << refused << false;
    QTest::newRow("binding cancelled by the user")
        << "BindShortcuts" << TKFakePortal::Mode::Cancel << false << "The global hot key was cancelled in the desktop's dialog." << false;
    QTest::newRow("binding refused with an error")
        << "BindShortcuts" << TKFakePortal::Mode::Error << false << "The desktop refused the global hot key: Not for this application" << false;
    QTest::newRow("no answer") << "CreateSession" << TKFakePortal::Mode::Silent << false
                               << "The desktop did not answer the request for the global hot key." << false;
    QTest::newRow("no key given to one of them")
        << "BindShortcuts" << TKFakePortal::Mode::Answer << true
        << "The desktop gave it no key; choose one in the desktop's keyboard settings." << true;
}

void TestPortalHotKey::failuresAreSaidInPlainWords()
{
    QFETCH(QString, method);
    QFETCH(TKFakePortal::Mode, mode);
    QFETCH(bool, menuGetsNoKey);
    QFETCH(QString, menuError);
    QFETCH(bool, findWorks);
    // Set before any key registers, so the first request already meets the failure. An empty entry
    // in Assigned means "no key given", unlike a missing one, which lets the key have its wish.
    Do([&](TKFakePortal &aPortal) {
        aPortal.Modes.insert(method, mode);
        if (menuGetsNoKey)
            aPortal.Assigned.insert(QStringLiteral("menu"), QString());
    });
    // Shortened so that the row with the silent portal gives up well before QTRY_COMPARE stops
    // waiting for the message.
    FShortcuts->SetAnswerTimeout(300);
    auto find = NewKey(QStringLiteral("find"), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    auto menu = NewKey(QStringLiteral("menu"), Qt::Key_Q, Qt::AltModifier);
    QVERIFY(find && menu); // Register only sends the request
    QSignalSpy answers(menu.get(), &IHotKey::assignedChanged);
    QTRY_COMPARE(menu->ErrorText(), menuError);
    QVERIFY(answers.size() >= 1);
    // Shows how far the failure reaches: the find key stays free of errors only where findWorks is
    // set. The menu key ends without a combination in every row.
    QCOMPARE(find->ErrorText().isEmpty(), findWorks);
    QVERIFY(menu->AssignedText().isEmpty());
}

void TestPortalHotKey::portalThatLeavesAndComesBack()
{
    auto find = NewKey(QStringLiteral("find"), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    auto menu = NewKey(QStringLiteral("menu"), Qt::Key_Q, Qt::AltModifier);
    QTRY_COMPARE(menu->AssignedText(), QStringLiteral("ALT+q"));

    QSignalSpy answers(menu.get(), &IHotKey::assignedChanged);
    // Takes the portal off the bus but keeps the object, so it can join again below with its
    // record of calls intact.
    Do([](TKFakePortal &aPortal) { aPortal.Leave(); });
    const QString gone = QStringLiteral("The desktop portal stopped; the hot key comes back when it runs again.");
    QTRY_COMPARE(menu->ErrorText(), gone);
    // Read without waiting: both keys must learn of the loss together, as they share the one
    // session.
    QCOMPARE(find->ErrorText(), gone);
    QVERIFY(answers.size() >= 1);
    QVERIFY(!PortalShortcuts::Offered(FBus, 5000));

    bool joined = false;
    Do([&](TKFakePortal &aPortal) { joined = aPortal.Join(); });
    QVERIFY(joined);
    // No key is registered again; the return of the portal alone has to bring both back. Once the
    // error is gone the combination must be there as well, so it is read without waiting.
    QTRY_VERIFY(menu->ErrorText().isEmpty());
    QVERIFY(find->ErrorText().isEmpty());
    QCOMPARE(menu->AssignedText(), QStringLiteral("ALT+q"));
    const QList<TKPortalCall> calls = Calls();
    // The record still holds the two calls from before the portal left, so the new CreateSession
    // is at index 2 and its BindShortcuts at index 3.
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls.at(2).method, QStringLiteral("CreateSession"));
    QCOMPARE(calls.at(2).shortcuts.size(), 2);

    // Presses arrive from the new session.
    QSignalSpy pressed(menu.get(), &IHotKey::activated);
    Do([&](TKFakePortal &aPortal) { aPortal.EmitActivated(calls.at(3).session, QStringLiteral("menu")); });
    QTRY_COMPARE(pressed.size(), 1);
}

// A QCoreApplication is enough here: the bus needs an event loop but no display.
QTEST_GUILESS_MAIN(TestPortalHotKey)
#include "tst_portalhotkey.moc"
