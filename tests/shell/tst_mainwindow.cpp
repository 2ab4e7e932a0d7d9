// The main window on the offscreen platform: settings panel, settings file
// on Exit only, close box, single instance, hot key, auto start, recent items.

#include "catalogue/Kovra.Launcher.RecentItems.h"
#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.UI.Downloader.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/Kovra.Launcher.UI.HotKeyEdit.h"
#include "shell/UnitMDIMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

#include "common/KBoxAnswer.h"
#include "common/KMainWindowFixture.h"
#include "DefaultConfig.h"
#include "common/KTestFiles.h"

namespace {

// Plays the case where another process already holds the instance lock: TryAcquire refuses
// whatever name it gets. The name is kept so that a test can check which one the window asked for.
class TKRefusingInstance : public kplatform::ISingleInstance {
public:
    bool TryAcquire(const QString &aName) override
    {
        Name = aName;
        return false;
    }
    // Holds the name from the last TryAcquire call and stays empty until then.
    QString Name;
};

// Turns a list of actions into plain strings so that one comparison covers order, texts and
// separators together. A separator becomes "-", mnemonics stay in the text ("E&xit"), and hidden
// or disabled actions are listed like the others, so visibility needs checks of its own.
QStringList Captions(const QList<QAction *> &aActions)
{
    QStringList result;
    for (QAction *a : aActions)
        result << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return result;
}

} // namespace

// QObject has to be the first base class for moc. The fixture supplies what the tests share: the
// window in FForm, the folder in FDir, the grabbed keys in FHotKeys and the recorded program
// starts in FStarter. A test usually writes its files first, then calls NewForm, because the
// window reads its settings while it is created.
class TestMainWindow : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsWithDefaultsAndNamedControls();
    void trayMenuHoldsTheFixedEntriesInOrder();
    void settingsPanelRows();
    void groupItemsChangeRequestsAnUpdate();
    void loadingSettingsIsNotAChange();
    void connectionClearButtonRestoresTheDefaultPath();
    void hotKeyFieldFollowsTheSetting();
    void closeBoxHidesAndWritesNothing();
    void exitWritesConfigAndKeepsAdvanced();
    void exitWhenTheSettingsCannotBeWritten();
    void secondInstanceEndsWithoutWritingFiles();
    void firstActivationShowsAndListsGroups();
    void groupsAreSavedAtShutdownOnlyWhenCreated();
    void treeSortsIgnoringCase();
    void groupFileNotReadWholeIsReportedAndKept_data();
    void groupFileNotReadWholeIsReportedAndKept();
    void reloadFromIniDiscardsAndShowsReplacedFiles();
    void hotKeyOpensTheTrayMenuAtThePointer();
    void hotKeyThatCannotBeRegisteredIsReported();
    void autoStartTogglesTheEntry();
    void recentItemsMenuAndClear();
    void recentItemsMenuHoldsOnlyWhatItShows();
    void treeDoubleClickLaunchesApplicationGroups();
    void launchHostServices();
    void endsWhateverWindowsAreOpen_data();
    void endsWhateverWindowsAreOpen();

private:
    // Gives the path of a file in the test's own folder, which is also the window's ParentFolder,
    // so a file written here is the one the window reads. Names are taken as Latin-1.
    QString File(const char *aName) const { return FDir->filePath(QString::fromLatin1(aName)); }
    // The tray menu's key, grabbed last; none when nothing was grabbed.
    TKFakeHotKey *MenuKey() const { return FHotKeys.isEmpty() ? nullptr : FHotKeys.last(); }
};

// QtTest calls init before each test function and each data row, and cleanup after it even when a
// check failed, so a test body may return early.
void TestMainWindow::init() { InitMainWindow(); }

void TestMainWindow::cleanup() { CleanupMainWindow(); }

// No Config.ini exists here, so the values below are the built-in defaults, and creating the
// window must not write the file.
void TestMainWindow::startsWithDefaultsAndNamedControls()
{
    TFormMDIMain *form = NewForm();
    // The global pointer is set by creating the window. launchHostServices checks that it is null
    // again after the window is destroyed.
    QCOMPARE(FormMDIMain, form);
    QCOMPARE(form->ParentFolder(), FDir->path() + QLatin1Char('/'));
    QCOMPARE(form->windowTitle(), QStringLiteral("Launcher"));
    QCOMPARE(form->centralWidget()->size(), QSize(360, 480));
    QVERIFY(form->MItemStartMinimized->isChecked());
    QVERIFY(form->MItemImmediateUpdate->isChecked());
    QVERIFY(!form->MItemAutobackup->isChecked());
    QVERIFY(!form->IsRunAsAdmin());
    QVERIFY(!form->MItemAutoStart->isChecked());
    // 32849 is 0x8051: the Alt bit 0x8000 plus 0x51, the code of the letter Q. It is the same key
    // that Config.ini spells as Alt+Q.
    QCOMPARE(form->hKeyGeneral->HotKey(), 32849);
    QCOMPARE(form->sEdtRecentItemCount->value(), 5);
    QCOMPARE(form->cbGroupItems->currentIndex(), 0);
    QCOMPARE(form->edtConnection->text(), KDefaultConnectionsFile());
    QCOMPARE(form->CurrentConfig(), TKBasicConfig());
    QCOMPARE(form->PanelDeveloper->text(), QString::fromLatin1(cDefaultCreditText));
    // The form itself is still hidden, so isVisible would be false for any child. isVisibleTo asks
    // whether the child would appear once the form is shown.
    QVERIFY(!form->grpSettings->isVisibleTo(form));
    QVERIFY(!form->lblAppListNotUpdated->isVisibleTo(form));
    QCOMPARE(form->lblAppListNotUpdated->text(), QStringLiteral("Application List not updated. Please update manually."));
    QCOMPARE(Captions(form->menuBar()->actions()), (QStringList{"File", "Settings", "Help"}));
    QCOMPARE(Captions(form->menuBar()->actions().at(0)->menu()->actions()),
             (QStringList{"Parameters", "Hide", "Exit"}));
    QCOMPARE(Captions(form->menuBar()->actions().at(1)->menu()->actions()),
             (QStringList{"Auto Start", "Start Minimized", "Show/Hide", "Immediate Update", "Auto backup", "Backup",
                          "Restore"}));
    QCOMPARE(form->MItemParameters->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    QCOMPARE(form->MItemHide->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    QVERIFY(!form->isVisible()); // shown by the first activation, not by creation
    QVERIFY(!QFile::exists(File("Config.ini")));
}

// Looks at the menu before any application list was built, so only the fixed entries can be in it.
void TestMainWindow::trayMenuHoldsTheFixedEntriesInOrder()
{
    TFormMDIMain *form = NewForm();
    const QList<QAction *> top = form->PopupMenuTray->actions();
    // Compares the actions by pointer, so FFixedMenuItems must hold the same objects in the same
    // order as the menu, not merely equal texts.
    QCOMPARE(top, form->FFixedMenuItems);
    // "Find..." and its separator stand above the list's own entries.
    QCOMPARE(Captions(top), (QStringList{"Find...", "-", "-", "Applications", "Categories", "Favorite", "Notes",
                                         "Recent Items", "-", "Update", "Run as administrator", "-", "Show/Hide", "-",
                                         "E&xit"}));
    QCOMPARE(top.at(0), form->PMItemFind);
    // Two separators follow each other at index 1 and 2. The second one is PMItemAppSep, so an
    // entry inserted near the top shifts this index.
    QCOMPARE(top.at(2), form->PMItemAppSep);
    QVERIFY(!form->PMItemAppSep->isEnabled());
    // Both entries are hidden but already own a sub-menu. Captions lists them all the same, which
    // is why they appear in the order checked above.
    QVERIFY(!form->PMItemApplications->isVisible() && form->PMItemApplications->menu());
    QVERIFY(!form->PMItemCategories->isVisible() && form->PMItemCategories->menu());
    QVERIFY(!form->PMItemFavorite->isEnabled());
    QCOMPARE(Captions(form->PMItemNotes->menu()->actions()), (QStringList{"Add From Clipboard", "View/Edit Notes"}));
    QVERIFY(form->PMItemRecentItems->menu());
    QVERIFY(form->PMItemRunasAdministrator->isCheckable());

    // The tray switch is the program's run-as-administrator setting.
    form->PMItemRunasAdministrator->trigger();
    QVERIFY(form->IsRunAsAdmin());
    // The other direction: setting the value from code must also move the check mark of the tray
    // entry.
    form->SetIsRunAsAdmin(false);
    QVERIFY(!form->PMItemRunasAdministrator->isChecked());
}

// Checks the texts and limits of the panel, and that the same menu entry opens and closes it.
void TestMainWindow::settingsPanelRows()
{
    TFormMDIMain *form = NewForm();
    form->MItemShowHideSettings->trigger();
    QVERIFY(form->grpSettings->isVisibleTo(form));
    QCOMPARE(form->grpSettings->title(), QStringLiteral(" Settings "));
    QStringList labels;
    // findChildren also looks inside nested widgets, and the check below only asks that each text
    // is present, so further labels such as the hot key status do no harm.
    for (QLabel *label : form->grpSettings->findChildren<QLabel *>())
        labels << label->text();
    for (const char *text : {"Connections", "Hotkey", " Need to restart application ", "Recent count", "Group "})
        QVERIFY2(labels.contains(QString::fromLatin1(text)), text);
    QVERIFY(form->edtConnection->isReadOnly());
    QCOMPARE(form->sEdtRecentItemCount->minimum(), 0);
    QCOMPARE(form->sEdtRecentItemCount->maximum(), 15);
    QStringList items;
    for (int i = 0; i < form->cbGroupItems->count(); ++i)
        items << form->cbGroupItems->itemText(i);
    // The order is part of the file format: the index is what GroupItems stores, so GroupItems=3
    // selects Categories. An entry inserted in between would change the meaning of settings
    // already saved.
    QCOMPARE(items, (QStringList{"<None>", "<ALL>", "Applications", "Categories"}));
    QCOMPARE(form->sBtnBrowseConnection->text(), QStringLiteral("..."));

    form->MItemShowHideSettings->trigger();
    QVERIFY(!form->grpSettings->isVisibleTo(form));
}

// Follows one setting through both states of Immediate Update. The signal's argument is false when
// the combo box changed and true when the label was clicked, which rebuilds even while Immediate
// Update is off.
void TestMainWindow::groupItemsChangeRequestsAnUpdate()
{
    TFormMDIMain *form = NewForm();
    QSignalSpy requests(form, &TFormMDIMain::ApplicationListUpdateRequested);
    // With Immediate Update off the list is only marked out of date.
    form->MItemImmediateUpdate->setChecked(false);
    // The index must differ from the default 0, as QComboBox reports no change when the same index
    // is set again.
    form->cbGroupItems->setCurrentIndex(2);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).at(0).toBool(), false);
    QVERIFY(form->lblAppListNotUpdated->isVisibleTo(form));

    // A click on the label rebuilds and clears the mark.
    QTest::mouseClick(form->lblAppListNotUpdated, Qt::LeftButton);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).at(0).toBool(), true);
    // Waits with the event loop running, because the mark need not be gone when mouseClick
    // returns.
    QTRY_VERIFY(!form->lblAppListNotUpdated->isVisibleTo(form));

    // With Immediate Update on the change rebuilds at once.
    form->MItemImmediateUpdate->setChecked(true);
    form->cbGroupItems->setCurrentIndex(3);
    QCOMPARE(requests.size(), 3);
    // Checked without waiting: by the time setCurrentIndex returns, the label must not be showing.
    QVERIFY(!form->lblAppListNotUpdated->isVisibleTo(form));
}

void TestMainWindow::loadingSettingsIsNotAChange()
{
    // All three values differ from their defaults (0, 5 and checked), so a key that was not read
    // would show up below.
    WriteAll(File("Config.ini"), "[Basic]\r\nGroupItems=3\r\nRecentItemsCount=9\r\nStartMinimized=0\r\n");
    TFormMDIMain *form = NewForm();
    QSignalSpy requests(form, &TFormMDIMain::ApplicationListUpdateRequested);
    QCOMPARE(form->cbGroupItems->currentIndex(), 3);
    QCOMPARE(form->sEdtRecentItemCount->value(), 9);
    QVERIFY(!form->MItemStartMinimized->isChecked());
    // Loads the same file a second time, now with the spy attached. Filling the controls from the
    // file must not count as the user changing them.
    form->LoadConfig();
    QCOMPARE(requests.size(), 0);
}

void TestMainWindow::connectionClearButtonRestoresTheDefaultPath()
{
    TFormMDIMain *form = NewForm();
    form->SetConnectionsFileName(QStringLiteral("/srv/r7/ids.ini"));
    QCOMPARE(form->edtConnection->text(), QStringLiteral("/srv/r7/ids.ini"));
    form->edtConnectionRightButton->trigger();
    QCOMPARE(form->edtConnection->text(), KDefaultConnectionsFile());
    // An empty setting stands for the default. The field shows the full default path while the
    // setting itself holds nothing.
    QCOMPARE(form->ConnectionsFileName(), QString());

    // Choosing the default path by hand is the same as no choice.
    form->SetConnectionsFileName(KDefaultConnectionsFile());
    // Exit writes Config.ini, but no application event loop is running here, so the form lives on
    // and can still be examined.
    form->PMItemExitClick();
    // endsWith is enough because FileName is the last key written. The line must be there with an
    // empty value, not with the default path.
    QVERIFY(ReadAll(File("Config.ini")).endsWith("FileName=\r\n"));
}

// Takes the key through its three forms: the text in the file, the number in the field and the Qt
// key with modifiers that is grabbed. All three must agree after loading, typing and clearing.
void TestMainWindow::hotKeyFieldFollowsTheSetting()
{
    // The modifiers are written as Alt+Ctrl on purpose. Their order in the file does not matter,
    // and the field shows them as Ctrl+Alt.
    WriteAll(File("Config.ini"), "[Basic]\r\nHotKey=Alt+Ctrl+F5\r\n");
    TFormMDIMain *form = NewForm();
    // 0x4000 is the Ctrl bit, 0x8000 the Alt bit and 0x74 the code of F5.
    QCOMPARE(form->hKeyGeneral->HotKey(), 0x4000 | 0x8000 | 0x74);
    QCOMPARE(form->hKeyGeneral->text(), QStringLiteral("Ctrl+Alt+F5"));
    // Registered from the setting read at start.
    QVERIFY(MenuKey());
    // The grab works with Qt's own key codes, so the number held by the field has been translated
    // on the way.
    QCOMPARE(MenuKey()->Key, int(Qt::Key_F5));
    QCOMPARE(MenuKey()->Modifiers, int(Qt::ControlModifier | Qt::AltModifier));

    QTest::keyClick(form->hKeyGeneral, Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(form->hKeyGeneral->text(), QStringLiteral("Shift+Alt+K"));
    QTest::keyClick(form->hKeyGeneral, Qt::Key_Semicolon, Qt::AltModifier); // no name for it: ignored
    QCOMPARE(form->hKeyGeneral->text(), QStringLiteral("Shift+Alt+K"));
    QTest::keyClick(form->hKeyGeneral, Qt::Key_Alt, Qt::AltModifier); // a modifier alone
    QCOMPARE(form->hKeyGeneral->text(), QStringLiteral("Shift+Alt+K"));
    // The new key is in force at once.
    QCOMPARE(MenuKey()->Key, int(Qt::Key_K));
    QCOMPARE(MenuKey()->Modifiers, int(Qt::ShiftModifier | Qt::AltModifier));

    form->PMItemExitClick();
    QVERIFY(ReadAll(File("Config.ini")).contains("HotKey=Shift+Alt+K\r\n"));

    // Backspace without a modifier clears the field instead of becoming a hot key.
    QTest::keyClick(form->hKeyGeneral, Qt::Key_Backspace);
    QCOMPARE(form->hKeyGeneral->HotKey(), 0);
    QCOMPARE(form->hKeyGeneral->text(), QStringLiteral("None"));
    // Exit can run again on the same form, and each run writes the file anew.
    form->PMItemExitClick();
    // "None" is only what the field shows. The file gets an empty value, which differs from a
    // missing key: a missing HotKey means the default Alt+Q, an empty one means no hot key.
    QVERIFY(ReadAll(File("Config.ini")).contains("HotKey=\r\n"));
}

// Closing the window only puts it away. Neither that nor destroying the window without Exit may
// create Config.ini.
void TestMainWindow::closeBoxHidesAndWritesNothing()
{
    TFormMDIMain *form = NewForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // close returns false when the close event was ignored, yet the window must be hidden
    // afterwards and the program must not count as exiting.
    QVERIFY(!form->close()); // refused
    QVERIFY(!form->isVisible());
    QVERIFY(!form->IsExiting());
    form->PMItemShowHideClick();
    QVERIFY(form->isVisible());
    form->MItemHide->trigger();
    QVERIFY(!form->isVisible());
    FForm.reset(); // ends without Exit
    QVERIFY(!QFile::exists(File("Config.ini")));
}

void TestMainWindow::exitWritesConfigAndKeepsAdvanced()
{
    const QByteArray advanced = "[Advanced]\r\nCreditText=Built by the test\r\nElevationCommand=sudo -A\r\n";
    // With only an [Advanced] section present, the basic settings keep their defaults, while the
    // credit text and the elevation command are taken over when the window is created.
    WriteAll(File("Config.ini"), advanced);
    TFormMDIMain *form = NewForm();
    QCOMPARE(form->PanelDeveloper->text(), QStringLiteral("Built by the test"));
    QCOMPARE(kplatform::ElevationCommand(), QStringLiteral("sudo -A"));
    form->PMItemExit->trigger();
    QVERIFY(form->IsExiting());
    // The text already in the file must stay in front byte for byte, with the written settings
    // added behind it.
    QCOMPARE(ReadAll(File("Config.ini")), advanced + cDefaultsFile);

    // Changed settings are written in the same order.
    QVERIFY(QFile::remove(File("Config.ini")));
    form->MItemAutobackup->setChecked(true);
    form->MItemStartMinimized->setChecked(false);
    form->SetIsRunAsAdmin(true);
    form->sEdtRecentItemCount->setValue(0);
    {
        // Blocked signals keep the new index from requesting a list update. Exit still has to
        // write GroupItems=1, so the value comes from the combo box itself and not from its change
        // handler.
        const QSignalBlocker block(form->cbGroupItems);
        form->cbGroupItems->setCurrentIndex(1);
    }
    form->SetConnectionsFileName(QStringLiteral("/srv/ids.ini"));
    form->PMItemExitClick();
    QCOMPARE(ReadAll(File("Config.ini")), QByteArray("[Basic]\r\nAutoBackUpOnExit=1\r\nStartMinimized=0\r\n"
                                                     "ImediateUpdate=1\r\nRunAsAdmin=1\r\nHotKey=Alt+Q\r\n"
                                                     "RecentItemsCount=0\r\nGroupItems=1\r\nFileName=/srv/ids.ini\r\n"));
    // The elevation command belongs to the platform layer and outlives the window, so it is
    // cleared here to keep "sudo -A" out of later tests.
    kplatform::SetElevationCommand(QString());
}

// When the settings cannot be saved, Exit asks first: No keeps the program running, Yes ends it
// without saving.
void TestMainWindow::exitWhenTheSettingsCannotBeWritten()
{
    // A folder where the file should be: neither readable nor replaceable.
    QVERIFY(QDir().mkpath(File("Config.ini")));
    TFormMDIMain *form = NewForm();
    // A settings file that cannot be read leaves all the defaults in force.
    QCOMPARE(form->CurrentConfig(), TKBasicConfig());
    {
        // The answer object replies to message boxes during its lifetime and records their texts.
        // The braces give each attempt its own object and so its own count of one box.
        TKBoxAnswer answer(QMessageBox::No);
        form->PMItemExitClick();
        QCOMPARE(answer.Texts.size(), 1);
        // Only the closing question and the file name are compared, because the middle of the
        // message may vary.
        QVERIFY(answer.Texts.at(0).endsWith(QStringLiteral("\nExit without saving the settings ?")));
        QVERIFY(answer.Texts.at(0).contains(QStringLiteral("Config.ini")));
    }
    QVERIFY(!form->IsExiting());
    {
        TKBoxAnswer answer(QMessageBox::Yes);
        form->PMItemExitClick();
        QCOMPARE(answer.Texts.size(), 1);
    }
    QVERIFY(form->IsExiting());
    // The failed write must not have removed or replaced the folder.
    QVERIFY(QFileInfo(File("Config.ini")).isDir());
}

// A second copy must say why it ends and leave the first copy's files alone.
void TestMainWindow::secondInstanceEndsWithoutWritingFiles()
{
    const QByteArray groups = "[Tools]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n";
    WriteAll(File("Group.kini"), groups);
    auto refusing = std::make_shared<TKRefusingInstance>();
    // Installed before the window is created, so the window meets the refusal at its first
    // activation.
    kplatform::Platform().singleInstance = refusing;
    TFormMDIMain *form = NewForm();
    TKBoxAnswer answer(QMessageBox::Ok);
    // false tells the caller that the program should not go on.
    QVERIFY(!form->ApplicationEventsActivate());
    QCOMPARE(refusing->Name, QStringLiteral("Kovra_Launcher"));
    QCOMPARE(answer.Texts, QStringList{"Aplication is already running.\nOnly single instance allowed."});
    QVERIFY(!form->isVisible());
    // Groups that were created are saved at shutdown. Leaving them uncreated is what keeps this
    // copy from writing over Group.kini.
    QVERIFY(!form->AppGroupsCreated());
    FForm.reset();
    // Hidden files are listed too, so a leftover temporary or lock file with a leading dot would
    // be noticed.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Group.kini"});
    QCOMPARE(ReadAll(File("Group.kini")), groups);
}

void TestMainWindow::firstActivationShowsAndListsGroups()
{
    // StartMinimized is on by default and has to be off for the first activation to show the
    // window.
    WriteAll(File("Config.ini"), "[Basic]\r\nStartMinimized=0\r\n");
    WriteAll(File("Group.kini"), "[Tools]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n");
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    QVERIFY(form->Initialized());
    QVERIFY(form->isVisible());
    // The first activation builds the list, and that in turn creates the groups from Group.kini.
    QVERIFY(form->AppGroupsCreated());
    QCOMPARE(form->AppGroups().Count(), 1);
    // The tree has a single top node, "Groups", and the groups hang below it.
    QCOMPARE(form->tvApplications->topLevelItemCount(), 1);
    QTreeWidgetItem *root = form->tvApplications->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("Groups"));
    QCOMPARE(root->childCount(), 1);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("Tools"));
    // A second activation does nothing.
    QSignalSpy requests(form, &TFormMDIMain::ApplicationListUpdateRequested);
    QVERIFY(form->ApplicationEventsActivate());
    QCOMPARE(requests.size(), 0);
}

void TestMainWindow::groupsAreSavedAtShutdownOnlyWhenCreated()
{
    WriteAll(File("Group.kini"), "[Tools]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n");
    // This window is created and destroyed without its groups being asked for, so no save takes
    // place and no other file appears.
    NewForm();
    FForm.reset();
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files), QStringList{"Group.kini"});

    TFormMDIMain *form = NewForm();
    // Asking for the groups creates them from the file, which is what makes the shutdown below
    // save them.
    QCOMPARE(form->AppGroups().Count(), 1);
    form->AppGroups().AddItem(QStringLiteral("Docs"));
    // Asking for the templates brings them into being as well. Only then does the missing
    // TemplateGroup.kini at the end prove anything.
    QCOMPARE(form->AppGroupTemplates().Count(), 0);
    TKFakeHotKey *hotKey = MenuKey();
    QVERIFY(hotKey);
    FForm.reset();
    const QByteArray saved = ReadAll(File("Group.kini"));
    QVERIFY(saved.contains("[Docs]"));
    QVERIFY(saved.contains("[Tools]"));
    // The templates are never saved as a whole.
    QVERIFY(!QFile::exists(File("TemplateGroup.kini")));
}

void TestMainWindow::treeSortsIgnoringCase()
{
    QByteArray groups;
    // A plain comparison of character codes would give Mango, Zulu, _under, apple, so these names
    // tell the two orders apart.
    for (const char *name : {"Zulu", "apple", "_under", "Mango"})
        groups += QByteArray("[") + name + "]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n";
    // The node shows the display label, so this group must be sorted as "fruit" and not as "kiwi".
    groups += "[kiwi]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\nDisplay_Label=fruit\r\n";
    WriteAll(File("Group.kini"), groups);
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    QTreeWidgetItem *root = form->tvApplications->topLevelItem(0);
    QVERIFY(root);
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i)
        children << root->child(i)->text(0);
    // The view sorts by itself; it keeps the order the menu uses.
    QVERIFY(form->tvApplications->isSortingEnabled());
    // "_under" comes last because letters compare as capitals: Z is 0x5A and the underscore 0x5F.
    // Compared as small letters, which start at 0x61, it would come first.
    QCOMPARE(children, (QStringList{"apple", "fruit", "Mango", "Zulu", "_under"}));
}

void TestMainWindow::groupFileNotReadWholeIsReportedAndKept_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: Group.kini is a folder
    QTest::addColumn<QString>("reason");
    // After the UTF-8 mark, byte C3 opens a two-byte character, but 28 is an ordinary "(" and
    // cannot complete it.
    QTest::newRow("invalid UTF-8") << QByteArray("\xEF\xBB\xBF[Tools]\r\nGroup_Type=0\r\nExecutable_Name=/bin/caf\xC3\x28\r\n")
                                   << QStringLiteral("is not valid UTF-8 text");
    QTest::newRow("a folder") << QByteArray() << QStringLiteral("it is a folder");
}

// A group file that was only partly read must not be saved over, or the groups that could not be
// read would be lost. The user is told once, and saving stays off.
void TestMainWindow::groupFileNotReadWholeIsReportedAndKept()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    if (content.isEmpty())
        QVERIFY(QDir().mkpath(File("Group.kini")));
    else
        WriteAll(File("Group.kini"), content);
    TFormMDIMain *form = NewForm();
    {
        // Must stay alive until after FForm.reset below, so that a box shown during the shutdown
        // would be counted too.
        TKBoxAnswer answer(QMessageBox::Ok);
        QVERIFY(form->ApplicationEventsActivate());
        QCOMPARE(answer.Texts.size(), 1);
        QVERIFY2(answer.Texts.at(0).startsWith(QStringLiteral(
                     "Group.kini could not be read completely; changes to groups will not be saved until it is "
                     "repaired.\n")),
                 qPrintable(answer.Texts.at(0)));
        QVERIFY2(answer.Texts.at(0).contains(reason), qPrintable(answer.Texts.at(0)));
        QCOMPARE(answer.Icons, QList<QMessageBox::Icon>{QMessageBox::Warning});

        // Said once: the next rebuilds and the shutdown say nothing more.
        form->UpdateApplicationList(true);
        // Changes the groups in memory, so that a save at shutdown would have something new to
        // write.
        form->AppGroups().AddItem(QStringLiteral("Added"));
        FForm.reset();
        QCOMPARE(answer.Texts.size(), 1);
    }
    // The file is never rewritten.
    if (content.isEmpty())
        QVERIFY(QFileInfo(File("Group.kini")).isDir());
    else
        QCOMPARE(ReadAll(File("Group.kini")), content);
}

// After a restore the files on disk win: what is in memory is thrown away and must not be saved
// over them later.
void TestMainWindow::reloadFromIniDiscardsAndShowsReplacedFiles()
{
    WriteAll(File("Group.kini"), "[Tools]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\nDisplay_Label=Utils\r\n");
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    // The label was written as "Utils" and is found as "UTILS", so the lookup ignores case.
    QVERIFY(form->DisplayLabels().Contains(QStringLiteral("UTILS")));
    form->AppGroups().AddItem(QStringLiteral("Unsaved"));

    // A restore replaced the files.
    WriteAll(File("Group.kini"), "[Restored]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n");
    WriteAll(File("Config.ini"), "[Basic]\r\nRecentItemsCount=2\r\nHotKey=F7\r\n");
    // Remembers the key grabbed at the start, the default Alt+Q. The new file asks for F7, which
    // must not be grabbed by the reload.
    const int hotKeyKey = MenuKey()->Key;
    form->ReloadFromIni();
    QCOMPARE(form->sEdtRecentItemCount->value(), 2);
    QCOMPARE(form->AppGroups().Keys(), QStringList{"Restored"});
    QTreeWidgetItem *root = form->tvApplications->topLevelItem(0);
    QVERIFY(root);
    QCOMPARE(root->childCount(), 1);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("Restored"));
    // The hot key is not registered again; the labels met so far stay.
    QCOMPARE(MenuKey()->Key, hotKeyKey);
    QVERIFY(form->DisplayLabels().Contains(QStringLiteral("Utils")));
    FForm.reset();
    // The shutdown does save the groups, but only the reloaded ones. The unsaved group must not
    // come back.
    QVERIFY(!ReadAll(File("Group.kini")).contains("Unsaved"));
}

void TestMainWindow::hotKeyOpensTheTrayMenuAtThePointer()
{
    TFormMDIMain *form = NewForm();
    QVERIFY(form->HotKeyAvailable());
    QVERIFY(!form->lblHotKeyStatus->isVisibleTo(form));
    QCOMPARE(MenuKey()->Key, int(Qt::Key_Q));
    QCOMPARE(MenuKey()->Modifiers, int(Qt::AltModifier));

    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect area = screen->availableGeometry();
    // The bottom right corner is the hardest place: a menu opened there without being moved would
    // run off the screen.
    QCursor::setPos(area.bottomRight());
    MenuKey()->Press();
    QTRY_VERIFY(form->PopupMenuTray->isVisible());
    QVERIFY2(area.contains(form->PopupMenuTray->geometry()), "the menu is kept on the pointer's screen");
    form->PopupMenuTray->close();
    QTRY_VERIFY(!form->PopupMenuTray->isVisible());

    // Away from the edges the menu opens at the pointer.
    const QPoint pointer = area.topLeft() + QPoint(20, 30);
    form->PopupTrayMenuAt(pointer);
    QTRY_VERIFY(form->PopupMenuTray->isVisible());
    QCOMPARE(form->PopupMenuTray->pos(), pointer);
    form->PopupMenuTray->close();

    // Shutdown releases the key.
    TKFakeHotKey *hotKey = MenuKey();
    // The spy keeps its own count, so it can still be read after the key is gone. The hotKey
    // pointer itself must not be used after the reset.
    QSignalSpy destroyed(hotKey, &QObject::destroyed);
    FForm.reset();
    QCOMPARE(destroyed.size(), 1);
}

// Goes through the ways to end up without a hot key. Each must leave the window usable and give
// its own reason in the panel.
void TestMainWindow::hotKeyThatCannotBeRegisteredIsReported()
{
    // Has to be set before NewForm, because the key is grabbed while the window is created.
    FHotKeyWorks = false;
    TFormMDIMain *form = NewForm();
    QVERIFY(!form->HotKeyAvailable());
    // Asked relative to the settings group, since that group is itself hidden in the form by
    // default.
    QVERIFY(form->lblHotKeyStatus->isVisibleTo(form->grpSettings));
    QCOMPARE(form->lblHotKeyStatus->text(),
             QStringLiteral("The hot key Alt+Q is not available: taken by another program"));

    // No hot key set: nothing is grabbed and the panel says so.
    WriteAll(File("Config.ini"), "[Basic]\r\nHotKey=\r\n" // the find key off too
             "[Advanced]\r\nFindHotKey=\r\n");
    FHotKeyWorks = true;
    form = NewForm();
    QVERIFY(!MenuKey());
    QCOMPARE(form->lblHotKeyStatus->text(), QStringLiteral("No hot key is set."));

    // A bare key in the file (written by hand or by an older version) is
    // not grabbed: it would take the key from every program.
    WriteAll(File("Config.ini"), "[Basic]\r\nHotKey=Q\r\n[Advanced]\r\nFindHotKey=\r\n");
    form = NewForm();
    QVERIFY(!MenuKey());
    QVERIFY(!form->HotKeyAvailable());
    QCOMPARE(form->hKeyGeneral->text(), QStringLiteral("Q"));
    QCOMPARE(form->lblHotKeyStatus->text(), QStringLiteral("The hot key Q is not available: a hot key needs Ctrl or Alt."));

    // A desktop without global keys.
    QFile::remove(File("Config.ini"));
    kplatform::Platform().createHotKey = nullptr;
    form = NewForm();
    QVERIFY(!form->HotKeyAvailable());
    QVERIFY(form->HotKeyStatusText().contains(QStringLiteral("not available")));
}

// The check mark follows the desktop entry on disk: turning it on creates the file, a new window
// reads the state from it, and turning it off removes it.
void TestMainWindow::autoStartTogglesTheEntry()
{
    TFormMDIMain *form = NewForm();
    QVERIFY(!form->MItemAutoStart->isChecked());
    const QString entry = KAutoStartFolder() + QStringLiteral("Kovra_Launcher.desktop");
    form->MItemAutoStart->trigger();
    QVERIFY(form->MItemAutoStart->isChecked());
    QVERIFY(QFile::exists(entry));
    // Read back at the next start.
    form = NewForm();
    QVERIFY(form->MItemAutoStart->isChecked());
    form->MItemAutoStart->trigger();
    QVERIFY(!form->MItemAutoStart->isChecked());
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!ReadAll(File("Config.ini")).contains("Auto")); // never a setting of the file
}

void TestMainWindow::recentItemsMenuAndClear()
{
    TFormMDIMain *form = NewForm();
    QCOMPARE(form->PMItemRecentItems->menu()->actions().size(), 0);
    // An empty sub-menu stays disabled: Qt stops opening a sub-menu for
    // good once an empty one was hovered.
    QVERIFY(!form->PMItemRecentItems->isEnabled());
    // The cast is needed because the interface part of the window may lie at another address than
    // the window object itself.
    QCOMPARE(KLaunchHost(), static_cast<IKLaunchHost *>(form));
    form->RunApplication(QStringLiteral("Editor"), QStringLiteral("/usr/bin/editor"), QStringLiteral("a.txt"),
                         QStringLiteral("/tmp/"), false, cbUnchecked);
    form->RunApplication(QStringLiteral("Viewer"), QStringLiteral("/usr/bin/viewer"), QString(),
                         QStringLiteral("/tmp/"), false, cbGrayed);
    // The fifth argument is true here. The program is started like the others but leaves no entry
    // in the recent items.
    form->RunApplication(QStringLiteral("Hidden"), QStringLiteral("/usr/bin/hidden"), QString(),
                         QStringLiteral("/tmp/"), true, cbUnchecked);
    // Each record reads program, parameters, folder and the administrator flag. The last start
    // still ends in 0, so its true argument has nothing to do with administrator rights.
    QCOMPARE(FStarter->Started, (QStringList{"/usr/bin/editor|a.txt|/tmp/|0", "/usr/bin/viewer||/tmp/|0",
                                             "/usr/bin/hidden||/tmp/|0"}));
    QMenu *menu = form->PMItemRecentItems->menu();
    // The newest start stands first, below the fixed "Clear" and its separator.
    QCOMPARE(Captions(menu->actions()), (QStringList{"Clear", "-", "Viewer", "Editor"}));
    QVERIFY(form->PMItemRecentItems->isEnabled());

    // Chosen again from the menu, it starts again and stays one entry.
    menu->actions().at(3)->trigger();
    QTRY_COMPARE(FStarter->Started.size(), 4);
    QCOMPARE(FStarter->Started.last(), QStringLiteral("/usr/bin/editor|a.txt|/tmp/|0"));
    QTRY_COMPARE(Captions(menu->actions()), (QStringList{"Clear", "-", "Editor", "Viewer"}));

    // "Recent count" limits the entries at the next rebuild.
    form->sEdtRecentItemCount->setValue(1);
    form->SetIsRunAsAdmin(true);
    form->RunApplication(QStringLiteral("Viewer"), QStringLiteral("/usr/bin/viewer"), QString(),
                         QStringLiteral("/tmp/"), false, cbGrayed);
    // The flag at the end is now 1 although the call passed nothing different. It comes from the
    // window's administrator setting.
    QCOMPARE(FStarter->Started.last(), QStringLiteral("/usr/bin/viewer||/tmp/|1"));
    QCOMPARE(Captions(menu->actions()), (QStringList{"Clear", "-", "Viewer"}));

    {
        TKBoxAnswer answer(QMessageBox::No);
        form->ClearRecentItems();
        QCOMPARE(answer.Texts, QStringList{"Do you want to clear recent items ?"});
        QCOMPARE(answer.Icons, QList<QMessageBox::Icon>{QMessageBox::Question});
        // No is the default button, so pressing Enter by habit keeps the list.
        QCOMPARE(answer.DefaultButtons, QList<QMessageBox::StandardButton>{QMessageBox::No});
    }
    // The count limits only what the menu shows. Both items are still stored while the menu lists
    // one.
    QCOMPARE(form->RecentItems().Count(), 2);
    {
        TKBoxAnswer answer(QMessageBox::Yes);
        menu->actions().at(0)->trigger();
        QTRY_COMPARE(answer.Texts.size(), 1);
    }
    QCOMPARE(form->RecentItems().Count(), 0);
    QCOMPARE(menu->actions().size(), 0);
    QVERIFY(!form->PMItemRecentItems->isEnabled());
}

// Guards against rebuilds that leave old sub-menus and actions behind. Such leftovers are
// invisible in the menu, so the objects below it are counted.
void TestMainWindow::recentItemsMenuHoldsOnlyWhatItShows()
{
    TFormMDIMain *form = NewForm();
    QMenu *menu = form->PMItemRecentItems->menu();
    // Every object below the sub-menu but its own "Recent Items" entry.
    auto objectsOf = [menu] {
        return QStringLiteral("%1 menus, %2 entries")
            .arg(menu->findChildren<QMenu *>().size())
            .arg(menu->findChildren<QAction *>().size() - 1);
    };
    // Items with two parameters get a sub-menu each; every start rebuilds.
    const QStringList names{"Alpha", "Beta", "Gamma"};
    // 400 starts run through three names and two parameters, so the same six combinations come
    // round again and again.
    for (int start = 0; start < 400; ++start) {
        const QString name = names.at(start % names.size());
        form->RunApplication(name, QStringLiteral("/usr/bin/") + name.toLower(),
                             QStringLiteral("--mode=%1").arg(start % 2), QStringLiteral("/tmp/"), false,
                             cbUnchecked);
    }
    // The last three starts decide the order: 399 % 3 is 0 (Alpha), 398 % 3 is 2 (Gamma) and 397 %
    // 3 is 1 (Beta).
    QCOMPARE(Captions(menu->actions()), (QStringList{"Clear", "-", "Alpha", "Gamma", "Beta"}));
    for (int i = 2; i < 5; ++i) {
        QMenu *sub = menu->actions().at(i)->menu();
        QVERIFY(sub);
        // The parameters do not follow their use. Alpha was last started with --mode=1 and Beta
        // was first started with it, yet --mode=0 stands first in each sub-menu.
        QCOMPARE(Captions(sub->actions()), (QStringList{"--mode=0", "--mode=1"}));
    }
    // What a rebuild from scratch shows: three sub-menus of two entries.
    QCOMPARE(menu->findChildren<QMenu *>().size(), 3);
    const QString shown = objectsOf();
    form->OnRecentItemsChange();
    // One more rebuild must leave the same number of objects. If rebuilds left something behind,
    // the count would grow here.
    QCOMPARE(objectsOf(), shown);

    // Weak pointers let the test watch the items without keeping them alive itself.
    std::vector<std::weak_ptr<TKRecentItem>> items;
    for (int i = 0; i < form->RecentItems().Count(); ++i)
        items.push_back(form->RecentItems().Item(i));
    {
        TKBoxAnswer answer(QMessageBox::Yes);
        form->ClearRecentItems();
        QCOMPARE(answer.Texts.size(), 1);
    }
    QCOMPARE(menu->actions().size(), 0);
    QCOMPARE(objectsOf(), QStringLiteral("0 menus, 0 entries"));
    // Nothing holds a cleared item any more.
    for (const auto &item : items)
        QVERIFY(item.expired());
}

void TestMainWindow::treeDoubleClickLaunchesApplicationGroups()
{
    // One group for each case: Tools has a fixed parameter, Asks has to ask for one, and Docs is a
    // folder group.
    WriteAll(File("Group.kini"), "[Tools]\r\nGroup_Type=0\r\nExecutable_Name=/usr/bin/tool\r\n"
                                 "Is_Fixed_Param=1\r\nFixed_Param=--fast\r\nSource_Folder=/opt/tools\r\n"
                                 "[Asks]\r\nGroup_Type=0\r\nExecutable_Name=/usr/bin/asks\r\nIs_Fixed_Param=0\r\n"
                                 "[Docs]\r\nGroup_Type=1\r\nSource_Folder=/nonexistent/\r\nIs_Fixed_Param=1\r\n");
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    QTreeWidgetItem *root = form->tvApplications->topLevelItem(0);
    QVERIFY(root);
    auto node = [root](const QString &aText) -> QTreeWidgetItem * {
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == aText)
                return root->child(i);
        return nullptr;
    };
    // Checked beforehand because node returns null for an unknown text, and setting a null current
    // item would quietly test the case without a selection.
    QVERIFY(node("Tools") && node("Asks") && node("Docs"));

    // No node selected: nothing happens.
    form->tvApplications->setCurrentItem(nullptr);
    form->tvApplicationsDblClick();
    QCOMPARE(FStarter->Started.size(), 0);

    // A folder group's node starts nothing.
    form->tvApplications->setCurrentItem(node("Docs"));
    form->tvApplicationsDblClick();
    QCOMPARE(FStarter->Started.size(), 0);

    // An application group with a fixed parameter starts at once and is recorded.
    form->tvApplications->setCurrentItem(node("Tools"));
    form->tvApplicationsDblClick();
    QCOMPARE(FStarter->Started.size(), 1);
    QVERIFY(FStarter->Started.at(0).startsWith(QStringLiteral("/usr/bin/tool|")));
    QCOMPARE(Captions(form->PMItemRecentItems->menu()->actions()), (QStringList{"Clear", "-", "Tools"}));

    // The same through a real double-click on the node.
    form->show();
    // The window must really be on screen, as the node's rectangle and the mouse events below
    // depend on a finished layout.
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTreeWidgetItem *tools = node("Tools");
    form->tvApplications->scrollToItem(tools);
    const QPoint centre = form->tvApplications->visualItemRect(tools).center();
    // A real double-click: press and release, then the double-click event.
    QTest::mouseClick(form->tvApplications->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(form->tvApplications->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // One more start, not two: the single click before the double-click must not launch anything.
    QCOMPARE(FStarter->Started.size(), 2);

    // Without one the parameter browser opens for it, the group's name in
    // its caption; closed with Cancel, nothing starts.
    QString caption;
    QTimer poll;
    poll.setInterval(10);
    // The browser is modal, so the double-click handler returns only after it is closed. The timer
    // keeps firing inside the browser's own loop, notes the caption and cancels it.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *browser = qobject_cast<TFormParameterBrowser *>(QApplication::activeModalWidget())) {
            caption = browser->windowTitle();
            browser->reject();
        }
    });
    poll.start();
    form->tvApplications->setCurrentItem(node("Asks"));
    form->tvApplicationsDblClick();
    poll.stop();
    QCOMPARE(caption, QStringLiteral("Parameter Browser [Asks]"));
    QCOMPARE(FStarter->Started.size(), 2);
    // The global pointer must be null again once the browser has closed.
    QCOMPARE(FormParameterBrowser, nullptr);
}

void TestMainWindow::launchHostServices()
{
    TFormMDIMain *form = NewForm();
    std::unique_ptr<IKDownloadManager> download = form->CreateDownloadManager();
    // The cast fails for any other implementation, so this proves that the window hands out the
    // real download manager.
    auto *manager = dynamic_cast<TKDownloadManager *>(download.get());
    QVERIFY(manager);
    QCOMPARE(manager->GetOwnerForm(), static_cast<QWidget *>(form));
    QCOMPARE(form->UnzipProgress(), nullptr);
    {
        TKBoxAnswer answer(QMessageBox::Yes);
        QVERIFY(form->AskYesNo(QStringLiteral("Line one\r\nLine two")));
        // Line ends written as CR LF reach the message box as a plain LF.
        QCOMPARE(answer.Texts, QStringList{"Line one\nLine two"});
    }
    {
        TKBoxAnswer answer(QMessageBox::No);
        QVERIFY(!form->AskYesNo(QStringLiteral("Sure ?")));
    }
    FForm.reset();
    // The silent stand-in takes over once the window is gone.
    QCOMPARE(FormMDIMain, nullptr);
    QVERIFY(KLaunchHost() != nullptr);
    // No answer object is alive at this point, so a real message box would stop the test. The
    // answer has to be No without asking.
    QVERIFY(!KLaunchHost()->AskYesNo(QStringLiteral("Sure ?")));
}

void TestMainWindow::endsWhateverWindowsAreOpen_data()
{
    // What is open when the end comes, and whether it comes from Exit or
    // from an end request (a signal, the session manager).
    QTest::addColumn<QString>("open");
    QTest::addColumn<bool>("byExit");
    QTest::newRow("end request, main window shown") << "main window" << false;
    QTest::newRow("end request, question open") << "question" << false;
    QTest::newRow("end request, rebuild running") << "rebuild" << false;
    QTest::newRow("Exit, rebuild running") << "rebuild" << true;
    QTest::newRow("Exit, main window shown") << "main window" << true;
}

// Runs the real event loop and ends the program at an awkward moment. The loop must return, no
// further question may appear, the groups must be saved whole, and the settings written only for
// Exit.
void TestMainWindow::endsWhateverWindowsAreOpen()
{
    QFETCH(QString, open);
    QFETCH(bool, byExit);
    const QByteArray config = "[Basic]\r\nStartMinimized=0\r\n";
    WriteAll(File("Config.ini"), config);
    const int groupCount = 30;
    QByteArray groups;
    // Numbers from 100 to 129 all have three digits, so the names sort the same way as text and as
    // numbers.
    for (int i = 0; i < groupCount; ++i)
        groups += "[Tool " + QByteArray::number(100 + i) + "]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n";
    WriteAll(File("Group.kini"), groups);
    // The file is replaced by a new one when it is written.
    auto identity = [this] {
        struct stat info = {};
        if (::stat(File("Group.kini").toLocal8Bit().constData(), &info) != 0)
            return QString();
        return QStringLiteral("%1/%2.%3").arg(info.st_ino).arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec);
    };
    const QString groupsBefore = identity();

    TFormMDIMain *form = NewForm();
    // As the program's entry does.
    connect(form, &TFormMDIMain::EndRequested, qApp, [] { QCoreApplication::exit(0); });
    // The pause stretches the rebuild, so that the end arrives while groups are still missing from
    // the menu.
    form->AppList()->SetPauses(open == QLatin1String("rebuild") ? 20 : 0, 0);
    bool endSent = false;
    auto end = [form, byExit, &endSent] {
        // The box timer calls this again every 10 ms for as long as the question is open, but the
        // end may be sent only once.
        if (endSent)
            return;
        endSent = true;
        if (byExit)
            form->PMItemExit->trigger();
        else
            form->EndProgram();
    };
    connect(form->AppList(), &TKAppList::ProgressShown, this, [&](int aCounter) {
        if (open == QLatin1String("rebuild") && aCounter == 3)
            QTimer::singleShot(0, this, end); // from the task dialog's loop, as a click in the tray menu
    });
    // Real message boxes: the test's own question brings the end from
    // inside its loop (as a signal would arrive); any other box is recorded
    // and answered No.
    const QString ownQuestion = QStringLiteral("Go on ?");
    QStringList otherBoxes;
    QTimer boxes;
    boxes.setInterval(10);
    connect(&boxes, &QTimer::timeout, this, [&] {
        // The timer also fires inside the loop of an open message box, which is how the test
        // reaches a box while the code that opened it is still waiting.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box->text() == ownQuestion) {
            end();
            // Returns without pressing a button: the end itself has to close the question.
            return;
        }
        otherBoxes << box->text();
        if (QAbstractButton *no = box->button(QMessageBox::No))
            no->click();
        else
            box->reject();
    });
    boxes.start();
    bool questionReturned = false;
    // Starts as true, the opposite of the expected answer, so that a value never assigned cannot
    // pass the check.
    bool answeredYes = true;
    // Runs as soon as the loop started by exec below is going, so the first activation happens
    // inside a running program.
    QTimer::singleShot(0, form, [&] {
        QVERIFY(form->ApplicationEventsActivate());
        if (open == QLatin1String("main window")) {
            QVERIFY(form->isVisible());
            QTimer::singleShot(0, this, end);
        } else if (open == QLatin1String("question")) {
            QTimer::singleShot(0, this, [&] {
                // Waits in the message box's own loop until the end closes it. The flag on the
                // next line shows that the call came back at all.
                answeredYes = form->AskYesNo(ownQuestion);
                questionReturned = true;
            });
        }
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends a loop that would otherwise run for ever. The code 99 sets this apart from the regular
    // 0.
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);

    QCOMPARE(QCoreApplication::exec(), 0); // 99: the program did not end
    boxes.stop();
    QVERIFY(endSent);
    QVERIFY(form->IsExiting());
    QCOMPARE(otherBoxes, QStringList()); // never "Are you sure you want to cancel ?"
    QVERIFY(!form->IsAppListUpdating());
    QVERIFY(!form->AppList()->UpdateDialog());
    if (open == QLatin1String("rebuild")) {
        // Cut short: the menu holds the groups done before the end.
        int listed = 0;
        for (QAction *action : form->PopupMenuTray->actions())
            listed += action->text().startsWith(QLatin1String("Tool ")) ? 1 : 0;
        // The end is queued when the counter reaches 3, so at least two groups are already listed,
        // and fewer than 30 proves that the rebuild was stopped.
        QVERIFY2(listed >= 2 && listed < groupCount, qPrintable(QString::number(listed)));
    }
    if (open == QLatin1String("question")) {
        QVERIFY(questionReturned);
        QVERIFY(!answeredYes); // unanswered counts as No
    }
    // Only Exit writes the settings.
    if (byExit)
        QCOMPARE(ReadAll(File("Config.ini")), QByteArray("[Basic]\r\nStartMinimized=0\r\nAutoBackUpOnExit=0\r\n"
                                                         "ImediateUpdate=1\r\nRunAsAdmin=0\r\nHotKey=Alt+Q\r\n"
                                                         "RecentItemsCount=5\r\nGroupItems=0\r\nFileName=\r\n"));
    else
        QCOMPARE(ReadAll(File("Config.ini")), config);

    FForm.reset(); // the program's entry destroys the window once the loop has ended
    // The groups are saved when the window is destroyed, so the file on disk must be a new copy.
    QVERIFY(identity() != groupsBefore);
    // All 30 groups must be in the file, including those a rebuild that was cut short never
    // reached.
    QCOMPARE(ReadAll(File("Group.kini")).count("Executable_Name=/bin/true"), groupCount);
}

// Supplies main with a QApplication and runs the test slots. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
