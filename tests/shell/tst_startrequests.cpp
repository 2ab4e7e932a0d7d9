// Requests of the launcher command inside the running launcher: ShowMenu
// does what the hot key does and ShowFind what the find key does, with the
// hot key's rules (nothing while the list is rebuilt, one menu however many
// requests come); the request a launcher was started with waits for the
// first list.

#include "shell/Kovra.Launcher.UI.FindWindow.h"
#include "shell/UnitMDIMain.h"

#include <QMenu>
#include <QTimer>
#include <QtTest>

#include "common/KMainWindowFixture.h"

using kplatform::InstanceRequest;
Q_DECLARE_METATYPE(TKStartRequest)

namespace {

// The door as the launcher sees it: the test hands requests in itself.
class TKDoor : public kplatform::IInstanceBus {
public:
    bool Serve(std::function<void(InstanceRequest)> aHandler, QString *) override
    {
        Handler = std::move(aHandler);
        return true;
    }
    bool Send(InstanceRequest, QString *) override { return false; }
    std::function<void(InstanceRequest)> Handler;
};

int VisibleMenus()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu *>(widget) && widget->isVisible())
            ++count;
    return count;
}

} // namespace

class TestStartRequests : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { CleanupMainWindow(); }
    void requestsDoWhatTheHotKeysDo();
    void nothingWhileTheListIsRebuilt();
    void twoQuickRequestsOneMenu();
    void startRequestWaitsForTheFirstList_data();
    void startRequestWaitsForTheFirstList();

private:
    // A launcher past its first activation and serving, its list built.
    TFormMDIMain *Running();
    bool FindShown() const { return FForm->FindWindow() && FForm->FindWindow()->isVisible(); }
    // Runs aDuring while a list rebuild (made to last) is under way.
    void DuringRebuild(TFormMDIMain *aForm, const std::function<void()> &aDuring);

    std::shared_ptr<TKDoor> FDoor;
};

void TestStartRequests::init()
{
    InitMainWindow();
    FDoor = std::make_shared<TKDoor>();
    kplatform::Platform().instanceBus = FDoor;
}

TFormMDIMain *TestStartRequests::Running()
{
    TFormMDIMain *form = NewForm();
    [&] {
        QVERIFY(form->ApplicationEventsActivate());
        QVERIFY(form->ServeStartRequests());
        QVERIFY(FDoor->Handler);
        QTRY_VERIFY(!form->IsAppListUpdating());
    }();
    return form;
}

void TestStartRequests::DuringRebuild(TFormMDIMain *aForm, const std::function<void()> &aDuring)
{
    // The worker holds on at its end long enough for the dialog's loop to
    // come round; aDuring runs on its first turn.
    aForm->AppList()->SetPauses(0, 1000);
    QTimer poll;
    bool ran = false;
    connect(&poll, &QTimer::timeout, aForm, [&] {
        if (!ran && aForm->AppList()->UpdateDialog()) {
            ran = true;
            aDuring();
        }
    });
    poll.start(0);
    aForm->UpdateApplicationList(true); // returns when the rebuild ended
    poll.stop();
    aForm->AppList()->SetPauses(0, 0);
    QVERIFY(ran);
}

void TestStartRequests::requestsDoWhatTheHotKeysDo()
{
    TFormMDIMain *form = Running();
    FDoor->Handler(InstanceRequest::ShowMenu);
    QTRY_VERIFY(form->PopupMenuTray->isVisible());
    QVERIFY(!FindShown());
    form->PopupMenuTray->close();

    FDoor->Handler(InstanceRequest::ShowFind);
    QTRY_VERIFY(FindShown());
    QVERIFY(!form->PopupMenuTray->isVisible());
}

void TestStartRequests::nothingWhileTheListIsRebuilt()
{
    TFormMDIMain *form = Running();
    bool sawRebuild = false;
    // The rebuild runs behind its modal task dialog; the request comes in
    // meanwhile, as a key binding pressed during it would.
    DuringRebuild(form, [&] {
        sawRebuild = form->IsAppListUpdating();
        FDoor->Handler(InstanceRequest::ShowMenu);
        FDoor->Handler(InstanceRequest::ShowFind);
    });
    QVERIFY(sawRebuild);
    QTest::qWait(50);
    QVERIFY(!form->PopupMenuTray->isVisible()); // not kept for later either: the hot key is not
}

void TestStartRequests::twoQuickRequestsOneMenu()
{
    TFormMDIMain *form = Running();
    FDoor->Handler(InstanceRequest::ShowMenu);
    FDoor->Handler(InstanceRequest::ShowMenu);
    QTRY_VERIFY(form->PopupMenuTray->isVisible());
    QTest::qWait(50);
    QCOMPARE(VisibleMenus(), 1);
}

void TestStartRequests::startRequestWaitsForTheFirstList_data()
{
    QTest::addColumn<TKStartRequest>("request");
    QTest::newRow("--menu") << TKStartRequest::Menu;
    QTest::newRow("--find") << TKStartRequest::Find;
}

void TestStartRequests::startRequestWaitsForTheFirstList()
{
    QFETCH(TKStartRequest, request);
    TFormMDIMain *form = Running();
    bool waited = false;
    DuringRebuild(form, [&] {
        form->RunStartRequest(request);
        waited = form->IsAppListUpdating() && !form->PopupMenuTray->isVisible() && !FindShown();
    });
    QVERIFY(waited);
    if (request == TKStartRequest::Menu)
        QTRY_VERIFY(form->PopupMenuTray->isVisible());
    else
        QTRY_VERIFY(FindShown());
    QCOMPARE(VisibleMenus(), request == TKStartRequest::Menu ? 1 : 0);
}

QTEST_MAIN(TestStartRequests)
#include "tst_startrequests.moc"
