// The end of a desktop session: SIGTERM, SIGHUP or the session manager's
// quit request, wired to the main window as the program's entry wires it.
// What the user changed in the session is in "Config.ini" at the next
// login, written as Exit writes it, after the automatic backup when that
// is chosen; an instance that was never the running one writes nothing.

#include "shell/Kovra.Launcher.EndRequests.h"
#include "shell/UnitMDIMain.h"

#include <QPushButton> // before the box answerer, which needs it whole

#include "backup/BackupFixture.h"
#include "common/KBoxAnswer.h"
#include "common/KMainWindowFixture.h"
#include "common/KTestFiles.h"
#include "maintenance/Kovra.Launcher.BackupNames.h"

#include <QAction>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <csignal>

namespace {

class TKRefusingInstance : public kplatform::ISingleInstance {
public:
    bool TryAcquire(const QString &) override { return false; }
};

} // namespace

class TestSessionEnd : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init() { InitMainWindow(); }
    void cleanup() { CleanupMainWindow(); }
    void settingsOfTheSessionAreKept_data();
    void settingsOfTheSessionAreKept();
    void secondInstanceWritesNothing();

private:
    QString File(const QString &aName) const { return FDir->filePath(aName); }
    // The end request as the desktop sends it; aSignal 0: the quit request.
    void EndTheSession(TFormMDIMain *aForm, int aSignal);
};

void TestSessionEnd::EndTheSession(TFormMDIMain *aForm, int aSignal)
{
    QSignalSpy ended(aForm, &TFormMDIMain::EndRequested);
    TKEndRequests requests([aForm] { aForm->EndSession(); });
    QVERIFY(requests.CatchesSignals());
    if (aSignal)
        ::raise(aSignal);
    else
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); // as the session manager's "die" arrives
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(aForm->IsExiting());
}

void TestSessionEnd::settingsOfTheSessionAreKept_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("autoBackup");
    QTest::newRow("SIGTERM, Auto backup") << int(SIGTERM) << true;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP, Auto backup") << int(SIGHUP) << true;
    QTest::newRow("quit request, Auto backup") << 0 << true;
    QTest::newRow("quit request") << 0 << false;
}

void TestSessionEnd::settingsOfTheSessionAreKept()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, autoBackup);
    const QByteArray before = "[Basic]\r\nAutoBackUpOnExit=" + QByteArray(autoBackup ? "1" : "0")
        + "\r\nRecentItemsCount=5\r\nImediateUpdate=1\r\n";
    WriteAll(File("Config.ini"), before);
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    QCOMPARE(form->MItemAutobackup->isChecked(), autoBackup);
    form->sEdtRecentItemCount->setValue(9);
    form->MItemImmediateUpdate->setChecked(false);

    EndTheSession(form, signalNumber);

    const QByteArray after = ReadAll(File("Config.ini"));
    QVERIFY2(after.contains("\r\nRecentItemsCount=9\r\n"), after.constData());
    QVERIFY2(after.contains("\r\nImediateUpdate=0\r\n"), after.constData());
    QVERIFY2(after.contains(autoBackup ? "AutoBackUpOnExit=1" : "AutoBackUpOnExit=0"), after.constData());
    // The automatic backup holds the settings as they were before this end
    // wrote them.
    const QString backups = File("Backups/");
    const QStringList archives = KBackupArchives(backups);
    QCOMPARE(archives.size(), autoBackup ? 1 : 0);
    if (autoBackup) {
        const QList<TKZipEntryRead> entries = ReadZip(backups + archives.first());
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.first().Name, QStringLiteral("Config.ini"));
        QCOMPARE(entries.first().Data, before);
    }
}

void TestSessionEnd::secondInstanceWritesNothing()
{
    const QByteArray before = "[Basic]\r\nAutoBackUpOnExit=1\r\nRecentItemsCount=5\r\n";
    WriteAll(File("Config.ini"), before);
    kplatform::Platform().singleInstance = std::make_shared<TKRefusingInstance>();
    TFormMDIMain *form = NewForm();
    {
        TKBoxAnswer answer(QMessageBox::Ok);
        QVERIFY(!form->ApplicationEventsActivate());
    }
    form->sEdtRecentItemCount->setValue(9);
    EndTheSession(form, SIGTERM);
    QCOMPARE(ReadAll(File("Config.ini")), before);
    QVERIFY(!QFileInfo::exists(File("Backups")));
}

QTEST_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
