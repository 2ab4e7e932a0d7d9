// The main window's notes on the offscreen platform: loaded at the first
// activation and saved at shutdown, an unreadable file reported and kept,
// the tray menu's "Notes" states from the real clipboard, capture with the
// real dialogs, and the one note browser.

#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.UI.ClipboardBrowser.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/UnitMDIMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QtTest>

#include "NoteUiFixture.h"
#include "common/KMainWindowFixture.h"
#include "common/KTestFiles.h"

namespace {

// Each request to flash a window is noted in order and nothing else happens, so a test can count
// the requests afterwards.
class TKRecordingAttention : public kplatform::IWindowAttention {
public:
    void Flash(QWidget *aWindow) override { Flashed << aWindow; }
    QList<QWidget *> Flashed;
};

// Written in the very form the store saves: name before data, no blanks between, CR LF at the end.
// That lets a test compare whole files byte for byte.
const QByteArray cTwoNotes = "[{\"CPL_NAME\":\"Existing\",\"CPL_DATA\":\"before\"},"
                             "{\"CPL_NAME\":\"other\",\"CPL_DATA\":\"o\"}]\r\n";

} // namespace

class TestNoteMainWindow : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadedAtFirstActivationSavedAtShutdown();
    void neverLoadedNeverSaved();
    void unreadableFileIsReportedAndKept();
    void trayMenuStates_data();
    void trayMenuStates();
    void captureWithTheRealDialogs();
    void captureCancelledStoresNothing();
    void oneBrowserAtATime();

private:
    // FDir comes from the fixture, so a path can only be asked for after init() has run. Without a
    // name it is the notes file itself.
    QString File(const char *aName = "ClpBrd.kdat") const { return FDir->filePath(QString::fromLatin1(aName)); }
    std::shared_ptr<TKRecordingAttention> FAttention;
};

void TestNoteMainWindow::init()
{
    InitMainWindow();
    FAttention = std::make_shared<TKRecordingAttention>();
    // The test keeps a share of the recorder, so the flashes can be read through FAttention. A new
    // one for each test starts with an empty list.
    kplatform::Platform().windowAttention = FAttention;
    // The clipboard belongs to the whole process, so text left by one test would still be there in
    // the next and could change its menu states.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void TestNoteMainWindow::cleanup() { CleanupMainWindow(); }

// Follows one change through the form's life: construction reads nothing, the activation fills the
// list, an edit stays in memory, and only the end of the form writes it out.
void TestNoteMainWindow::loadedAtFirstActivationSavedAtShutdown()
{
    WriteAll(File(), cTwoNotes);
    TFormMDIMain *form = NewForm();
    QVERIFY(!form->ClipboardItemsLoaded());
    QVERIFY(form->ApplicationEventsActivate());
    QVERIFY(form->ClipboardItemsLoaded());
    QCOMPARE(form->ClipboardItems().Count(), 2);
    form->ClipboardItems().GetItemByName(QStringLiteral("other"))->SetData(QStringLiteral("changed, not saved yet"));
    // Still the old bytes: changing a note through SetData does not save by itself.
    QCOMPARE(ReadAll(File()), cTwoNotes);
    // Destroying the form stands for the shutdown, so the file may only be compared after this.
    FForm.reset();
    QCOMPARE(ReadAll(File()), QByteArray("[{\"CPL_NAME\":\"Existing\",\"CPL_DATA\":\"before\"},"
                                         "{\"CPL_NAME\":\"other\",\"CPL_DATA\":\"changed, not saved yet\"}]\r\n"));
}

void TestNoteMainWindow::neverLoadedNeverSaved()
{
    // Text that no load could accept makes both mistakes visible: a load would leave a .bad copy,
    // and a save would replace these bytes with a list.
    WriteAll(File(), "not even JSON");
    TFormMDIMain *form = NewForm();
    // The tray menu asks for the store, which does not load it.
    emit form->PopupMenuTray->aboutToShow();
    QCOMPARE(form->ClipboardItems().Count(), 0);
    FForm.reset();
    QCOMPARE(ReadAll(File()), QByteArray("not even JSON"));
    QVERIFY(!QFile::exists(File("ClpBrd.kdat.bad")));
}

void TestNoteMainWindow::unreadableFileIsReportedAndKept()
{
    // The file gets x\q, and \q is no escape that JSON knows. The entry before it is well formed,
    // yet the list must end up with 0 notes: a file is taken whole or not at all.
    WriteAll(File(), "[{\"CPL_NAME\":\"a\"},{\"CPL_NAME\":\"b\",\"CPL_DATA\":\"x\\q\"}]");
    TFormMDIMain *form = NewForm();
    {
        // The answer has to be prepared before the activation, because the message box is modal
        // and the call does not return until somebody closes it.
        TKModalScript script;
        script.Box(QMessageBox::Ok);
        QVERIFY(form->ApplicationEventsActivate());
        QVERIFY(script.Finished());
        const TKSeenModal &seen = script.Seen.at(0);
        QCOMPARE(seen.Icon, QMessageBox::Critical);
        QVERIFY2(seen.Text.contains(QStringLiteral("cannot be read")), qPrintable(seen.Text));
        QVERIFY2(seen.Text.contains(File("ClpBrd.kdat.bad")), qPrintable(seen.Text));
    }
    QCOMPARE(form->ClipboardItems().Count(), 0);
    // A note added by name alone has empty data, which is saved as an empty CPL_DATA and not left
    // out.
    form->ClipboardItems().AddItem(QStringLiteral("new"));
    FForm.reset();
    // The file holds what the list held; the copy what the user had.
    QCOMPARE(ReadAll(File()), QByteArray("[{\"CPL_NAME\":\"new\",\"CPL_DATA\":\"\"}]\r\n"));
    QCOMPARE(ReadAll(File("ClpBrd.kdat.bad")),
             QByteArray("[{\"CPL_NAME\":\"a\"},{\"CPL_NAME\":\"b\",\"CPL_DATA\":\"x\\q\"}]"));
}

// Adding needs clipboard text that is more than white space, viewing needs at least one note, and
// the submenu needs one of the two. An open browser turns off the submenu alone: in the last row
// both entries stay enabled beneath it.
void TestNoteMainWindow::trayMenuStates_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("notes");
    QTest::addColumn<bool>("browserOpen");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("view");
    QTest::addColumn<bool>("submenu");
    QTest::newRow("nothing") << "" << 0 << false << false << false << false;
    QTest::newRow("blank clipboard") << " \r\n\t" << 0 << false << false << false << false;
    QTest::newRow("text, no notes") << "copied" << 0 << false << true << false << true;
    QTest::newRow("notes, no text") << "" << 1 << false << false << true << true;
    QTest::newRow("browser open") << "copied" << 1 << true << true << true << false;
}

void TestNoteMainWindow::trayMenuStates()
{
    QFETCH(QString, clipboard);
    QFETCH(int, notes);
    QFETCH(bool, browserOpen);
    QFETCH(bool, add);
    QFETCH(bool, view);
    QFETCH(bool, submenu);
    TFormMDIMain *form = NewForm();
    QGuiApplication::clipboard()->setText(clipboard, QClipboard::Clipboard);
    for (int i = 0; i < notes; ++i)
        form->ClipboardItems().AddItem(QStringLiteral("n%1").arg(i));
    std::unique_ptr<TFormClipboardBrowser> browser;
    if (browserOpen) {
        browser = std::make_unique<TFormClipboardBrowser>(nullptr, form->ClipboardItems());
        // The open state is made by setting the global by hand, which avoids a modal run. The
        // browser is a local, so it is gone before cleanup() deals with the form whose list it was
        // given.
        FormClipboardBrowser = browser.get();
    }
    // The states are worked out when the menu is about to show, so the signal comes after
    // clipboard, notes and browser are in place. The menu itself never has to appear.
    emit form->PopupMenuTray->aboutToShow();
    QCOMPARE(form->PMItemAddFromClipboard->isEnabled(), add);
    QCOMPARE(form->PMItemViewEditNotes->isEnabled(), view);
    QCOMPARE(form->PMItemNotes->isEnabled(), submenu);
}

void TestNoteMainWindow::captureWithTheRealDialogs()
{
    WriteAll(File(), cTwoNotes);
    TFormMDIMain *form = NewForm();
    // Loaded directly, since this test sends no activation.
    form->ClipboardItems().Load();
    QVERIFY(!form->isVisible());
    // The CR LF and the Cyrillic letter must come back from the file unchanged, which shows that
    // neither line breaks nor characters outside Latin-1 are lost.
    QGuiApplication::clipboard()->setText(QStringLiteral("clip\r\nboard \u0416"), QClipboard::Clipboard);
    TKModalScript script;
    // One capture passes through four dialogs. EXISTING matches the note Existing in spite of its
    // case, so the question comes up; No leads back to the name, an empty name is asked for again,
    // and New one is accepted.
    script.Input(QStringLiteral("EXISTING")).Box(QMessageBox::No).Input(QString()).Input(QStringLiteral("New one"));
    const QDate today = QDate::currentDate();
    form->PMItemAddFromClipboard->trigger();
    QVERIFY(script.Finished());
    QCOMPARE(script.Seen.size(), 4);
    const TKSeenModal &first = script.Seen.at(0);
    QCOMPARE(first.Kind, QStringLiteral("input"));
    QCOMPARE(first.Caption, QStringLiteral("Copy clipboard"));
    QCOMPARE(first.Text, QStringLiteral("Name"));
    // The user's locale as it comes.
    QVERIFY2(first.Value.startsWith(QLocale::system().toString(today, QLocale::ShortFormat) + QLatin1Char(' ')),
             qPrintable(first.Value));
    const TKSeenModal &question = script.Seen.at(1);
    QCOMPARE(question.Text, QStringLiteral("An item with same name already exist.\nDo you want to overwrite ?"));
    QCOMPARE(question.Icon, QMessageBox::Warning);
    QCOMPARE(question.DefaultButton, QMessageBox::No);
    QCOMPARE(script.Seen.at(2).Kind, QStringLiteral("input"));
    QCOMPARE(script.Seen.at(3).Kind, QStringLiteral("input"));
    // Hidden again, as it was.
    QVERIFY(!form->isVisible());
    // A second store reads the file while the form is still alive, which proves that a capture is
    // saved at once and does not wait for the shutdown.
    TKClipboardItems onDisk(File());
    onDisk.Load();
    QCOMPARE(onDisk.Count(), 3);
    QCOMPARE(onDisk.GetItem(2)->Name(), QStringLiteral("New one"));
    QCOMPARE(onDisk.GetItem(2)->Data(), QStringLiteral("clip\r\nboard \u0416"));
    // The refused overwrite must have left the old note as it was.
    QCOMPARE(onDisk.GetItemByName(QStringLiteral("existing"))->Data(), QStringLiteral("before"));

    // Yes overwrites the existing note, keeping its spelling.
    TKModalScript yes;
    yes.Input(QStringLiteral("existing")).Box(QMessageBox::Yes);
    form->PMItemAddFromClipboardClick();
    QVERIFY(yes.Finished());
    // Loading again replaces what the store held. If it added to it, the count would be 6 and not
    // 3.
    onDisk.Load();
    QCOMPARE(onDisk.Count(), 3);
    QCOMPARE(onDisk.GetItem(0)->Name(), QStringLiteral("Existing"));
    QCOMPARE(onDisk.GetItem(0)->Data(), QStringLiteral("clip\r\nboard \u0416"));
}

void TestNoteMainWindow::captureCancelledStoresNothing()
{
    TFormMDIMain *form = NewForm();
    form->show();
    QGuiApplication::clipboard()->setText(QStringLiteral("text"), QClipboard::Clipboard);
    TKModalScript script;
    // Cancelling the name ends the capture: no further dialog, no note, and not even an empty file
    // on disk. The main window was visible before and must be so afterwards.
    script.CancelInput();
    form->PMItemAddFromClipboardClick();
    QVERIFY(script.Finished());
    QVERIFY(form->isVisible());
    QCOMPARE(form->ClipboardItems().Count(), 0);
    QVERIFY(!QFile::exists(File()));
}

void TestNoteMainWindow::oneBrowserAtATime()
{
    WriteAll(File(), cTwoNotes);
    TFormMDIMain *form = NewForm();
    form->ClipboardItems().Load();
    QPointer<TFormClipboardBrowser> seen;
    // A value that is neither null nor a real widget, never dereferenced. If the timer did not get
    // as far as reading the parent, the comparison with nullptr below fails instead of passing by
    // chance.
    QWidget *owner = reinterpret_cast<QWidget *>(1);
    int browsers = 0;
    bool mainVisibleAfterShowHide = true;
    // The trigger below stays inside the browser's modal run, so the checks on the open browser
    // have to come from a timer that fires within it. Capturing the locals by reference works
    // because the trigger returns only after reject() has ended that run.
    QTimer::singleShot(50, form, [&] {
        seen = FormClipboardBrowser;
        if (!seen)
            return;
        owner = seen->parentWidget();
        // A second request and Show/Hide bring the open one forward.
        form->PMItemViewOrEditNotesClick();
        form->PMItemShowHideClick();
        mainVisibleAfterShowHide = form->isVisible();
        // The browser has no parent and so is a top-level window; had the second request opened
        // another, the count would be 2.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TFormClipboardBrowser *>(w))
                ++browsers;
        seen->reject();
    });
    form->PMItemViewEditNotes->trigger();
    QVERIFY(seen.isNull()); // destroyed when its run ended
    QCOMPARE(FormClipboardBrowser, nullptr);
    QCOMPARE(owner, nullptr); // hidden main window: the browser stands on its own
    QCOMPARE(browsers, 1);
    // One flash for the second request and one for Show/Hide.
    QCOMPARE(FAttention->Flashed.size(), 2);
    QVERIFY(!mainVisibleAfterShowHide);
}

QTEST_MAIN(TestNoteMainWindow)
#include "tst_NoteMainWindow.moc"
