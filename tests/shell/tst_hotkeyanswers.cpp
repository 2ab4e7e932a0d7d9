// The main window when the desktop answers for its hot keys after they were
// asked for (the portal of Wayland sessions): a key taken back later shows
// in the settings panel as a key that failed at once does, and the panel
// clears when the desktop gives it again.

#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"
#include "shell/UnitMDIMain.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include "common/KMainWindowFixture.h"

class TestHotKeyAnswers : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init() { InitMainWindow(); }
    void cleanup() { CleanupMainWindow(); }
    void keysNameTheirPurpose();
    void lateAnswerShowsInThePanel_data();
    void lateAnswerShowsInThePanel();
    void newKeyTakesEffectAtOnce();
};

// A key typed into the settings field is in force without a restart: the
// old one is released, the new one asked for with the same purpose, and a
// press of it opens the menu.
void TestHotKeyAnswers::newKeyTakesEffectAtOnce()
{
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    TKFakeHotKey *old = FHotKeys.at(1);
    QCOMPARE(old->Key, int(Qt::Key_Q));
    form->hKeyGeneral->setFocus();
    QTest::keyClick(form->hKeyGeneral, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(FHotKeys.size(), 3);
    TKFakeHotKey *renewed = FHotKeys.last();
    QCOMPARE(renewed->Key, int(Qt::Key_F5));
    QCOMPARE(renewed->Modifiers, int(Qt::ControlModifier | Qt::AltModifier));
    QCOMPARE(renewed->Purpose, QStringLiteral("menu"));
    QVERIFY(form->HotKeyAvailable());
    QVERIFY(!form->lblHotKeyStatus->isVisibleTo(form->grpSettings));
    QVERIFY(!form->lblHotKeyRemark->isVisibleTo(form->grpSettings)); // no restart needed
    renewed->Press();
    QTRY_VERIFY(form->TrayMenuOpen());

    // A key that cannot be had says so at once.
    FHotKeyWorks = false;
    form->PopupMenuTray->close();
    QTest::keyClick(form->hKeyGeneral, Qt::Key_F6, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!form->HotKeyAvailable());
    QVERIFY(form->lblHotKeyStatus->isVisibleTo(form->grpSettings));
    QVERIFY(form->lblHotKeyStatus->text().contains(QStringLiteral("Ctrl+Alt+F6")));
}

void TestHotKeyAnswers::keysNameTheirPurpose()
{
    NewForm();
    QCOMPARE(FHotKeys.size(), 2);
    // The desktop's keyboard settings list them by these.
    QCOMPARE(FHotKeys.at(0)->Purpose, QStringLiteral("find"));
    QCOMPARE(FHotKeys.at(1)->Purpose, QStringLiteral("menu"));
    QVERIFY(!FHotKeys.at(0)->Description.isEmpty());
    QVERIFY(FHotKeys.at(0)->Description != FHotKeys.at(1)->Description);
}

void TestHotKeyAnswers::lateAnswerShowsInThePanel_data()
{
    QTest::addColumn<bool>("findKey");
    QTest::addColumn<QString>("status");
    QTest::newRow("menu key") << false << "The hot key Alt+Q is not available: The desktop refused the global hot key.";
    QTest::newRow("find key") << true
                              << "The find hot key Ctrl+Alt+Q is not available: The desktop refused the global hot key.";
}

void TestHotKeyAnswers::lateAnswerShowsInThePanel()
{
    QFETCH(bool, findKey);
    QFETCH(QString, status);
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    TKFakeHotKey *key = FHotKeys.at(findKey ? 0 : 1);
    TKFakeHotKey *other = FHotKeys.at(findKey ? 1 : 0);
    QLabel *label = findKey ? form->lblFindHotKeyStatus : form->lblHotKeyStatus;
    QLabel *otherLabel = findKey ? form->lblHotKeyStatus : form->lblFindHotKeyStatus;
    auto available = [&] { return findKey ? form->FindHotKeyAvailable() : form->HotKeyAvailable(); };
    auto statusText = [&] { return findKey ? form->FindHotKeyStatusText() : form->HotKeyStatusText(); };
    QVERIFY(available());
    QVERIFY(!label->isVisibleTo(form->grpSettings));

    key->AnswerLater(QStringLiteral("The desktop refused the global hot key."));
    QVERIFY(!available());
    QCOMPARE(statusText(), status);
    QCOMPARE(label->text(), status);
    QVERIFY(label->isVisibleTo(form->grpSettings));
    QVERIFY(!otherLabel->isVisibleTo(form->grpSettings)); // the other key still works

    // Given again (the portal came back): the panel clears and the key works.
    key->AnswerLater(QString());
    QVERIFY(available());
    QVERIFY(statusText().isEmpty());
    QVERIFY(!label->isVisibleTo(form->grpSettings));
    other->AnswerLater(QString()); // an answer that changes nothing
    QVERIFY(available());
    QVERIFY(!otherLabel->isVisibleTo(form->grpSettings));
}

QTEST_MAIN(TestHotKeyAnswers)
#include "tst_hotkeyanswers.moc"
