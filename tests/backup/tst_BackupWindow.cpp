// The restore window and the main window's backup commands on the
// offscreen platform, with the real question and error boxes.

#include "BackupFixture.h"

#include "maintenance/Kovra.Launcher.Backup.h"
#include "maintenance/Kovra.Launcher.UI.BackupRestore.h"
#include "notes/Kovra.Launcher.Clipboard.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "platform/KPlatform.h"
#include "platform/KPlatformDummy.h"
#include "shell/Kovra.Launcher.UI.AppList.h"
#include "shell/UnitMDIMain.h"

#include "common/KMainWindowFixture.h"
#include "notes/NoteUiFixture.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Each file has a saved and a changed form. The saved one goes into the archive and the changed
// one is written afterwards, so the content found later tells whether a restore took place.
const QByteArray cSavedGroups = "[Saved Group]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n";
const QByteArray cChangedGroups = "[Changed Group]\r\nGroup_Type=0\r\nExecutable_Name=/bin/true\r\n";
const QByteArray cSavedParams = "[saved param]\r\nParam_Type=0\r\nParam_Text=-a\r\n";
const QByteArray cChangedParams = "[changed param]\r\nParam_Type=0\r\nParam_Text=-b\r\n";
const QByteArray cSavedNotes = "[{\"CPL_NAME\":\"saved note\",\"CPL_DATA\":\"s\"}]\r\n";
const QByteArray cChangedNotes = "[{\"CPL_NAME\":\"changed note\",\"CPL_DATA\":\"c\"}]\r\n";
// The saved count is 7 and the changed one 3, while the tests that edit the setting use 9, so the
// value shows which source it came from.
const QByteArray cSavedConfig = "[Basic]\r\nStartMinimized=0\r\nRecentItemsCount=7\r\n";
const QByteArray cChangedConfig = "[Basic]\r\nStartMinimized=0\r\nRecentItemsCount=3\r\n";

// Collects the first column of the second level only: the top-level items themselves are left out,
// and deeper levels are not visited.
QStringList TreeNames(QTreeWidget *aTree)
{
    QStringList names;
    for (int i = 0; i < aTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = aTree->topLevelItem(i);
        for (int j = 0; j < root->childCount(); ++j)
            names << root->child(j)->text(0);
    }
    return names;
}

} // namespace

// QObject has to be the first base class for moc. The folder, the main window and NewForm() come
// from the fixture, which init() and cleanup() set up and tear down around each test.
class TestBackupWindow : public QObject, private TKMainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsTheArchivesSorted();
    void noBackupFolderGivesAnEmptyList();
    void escapeClosesWithoutRestoring();
    void questionAnsweredNoChangesNothing();
    void questionAnsweredYesRestores();
    void archiveGoneMeanwhileDoesNothing();
    void damagedArchiveIsReportedAndWindowStays();
    void backupMenuWritesAnArchive();
    void backupFolderThatIsAFileIsReported();
    void autoBackupTakesTheFilesBeforeExitWritesThem();
    void failedAutoBackupLeavesTheSettingsUnwritten();
    void restoreMenuShowsTheRestoredState();

private:
    // The trailing slash is part of the value, as file names are appended to it directly.
    QString Folder() const { return FDir->path() + QStringLiteral("/"); }
    QString Backups() const { return Folder() + QStringLiteral("Backups/"); }
    void WriteSaved();
    TFormBackupRestore *NewWindow(int *aRestored);
    // The saved files backed up, then the groups changed; the window opened.
    TFormBackupRestore *WindowAfterBackupAndChange(int *aRestored);
    std::unique_ptr<TFormBackupRestore> FWindow;
};

void TestBackupWindow::init() { InitMainWindow(); }

void TestBackupWindow::cleanup()
{
    // The window was given the fixture's folder, so it is destroyed before the fixture is torn
    // down.
    FWindow.reset();
    CleanupMainWindow();
}

// Writes the four files that a backup holds, replacing whatever stands there.
void TestBackupWindow::WriteSaved()
{
    WriteAll(Folder() + QStringLiteral("Config.ini"), cSavedConfig);
    WriteAll(Folder() + QStringLiteral("Group.kini"), cSavedGroups);
    WriteAll(Folder() + QStringLiteral("Params.kini"), cSavedParams);
    WriteAll(Folder() + QStringLiteral("ClpBrd.kdat"), cSavedNotes);
}

// FWindow owns the window, and a second call destroys the one before, so the returned pointer is
// only borrowed. The callback writes through aRestored, usually a local of the test, while the
// window lives on until cleanup(); no restore may run once the test has returned.
TFormBackupRestore *TestBackupWindow::NewWindow(int *aRestored)
{
    FWindow = std::make_unique<TFormBackupRestore>(nullptr, Folder(), [aRestored] { ++*aRestored; });
    return FWindow.get();
}

// The order counts: the backup must be taken before the groups change, and the window made last,
// because its constructor fills the list. The new archive is then entry 0.
TFormBackupRestore *TestBackupWindow::WindowAfterBackupAndChange(int *aRestored)
{
    WriteSaved();
    KTakeBackup(Folder());
    WriteAll(Folder() + QStringLiteral("Group.kini"), cChangedGroups);
    return NewWindow(aRestored);
}

void TestBackupWindow::listsTheArchivesSorted()
{
    QVERIFY(QDir().mkpath(Backups()));
    // The files hold just an "x", so the list is made from names without opening the archives. The
    // last two names must be left out, one for its prefix and one for its extension.
    for (const char *name : {"Kovra_Launcher_2018_Jan_02-10_00_00.zip", "Kovra_Launcher_2017_Oct_12-14_05_33.zip",
                             "Kovra_Launcher_2017_Aug_30-09_00_00.zip", "other.zip", "Kovra_Launcher_x.txt"})
        WriteAll(Backups() + QLatin1String(name), "x");
    int restored = 0;
    TFormBackupRestore *window = NewWindow(&restored);
    QCOMPARE(window->windowTitle(), QStringLiteral("Restore"));
    QCOMPARE(window->FileNamePrifix(false), QStringLiteral("Kovra_Launcher_"));
    QCOMPARE(window->FileNamePrifix(true), Backups() + QStringLiteral("Kovra_Launcher_"));
    QStringList items;
    // Entries show only what follows the prefix, so the full path of a choice is
    // FileNamePrifix(true) plus the entry text.
    for (int i = 0; i < window->cbRestore->count(); ++i)
        items << window->cbRestore->itemText(i);
    // Alphabetical, not by date.
    QCOMPARE(items, (QStringList{"2017_Aug_30-09_00_00.zip", "2017_Oct_12-14_05_33.zip", "2018_Jan_02-10_00_00.zip"}));
    QVERIFY(!window->cbRestore->isEditable());
    // Nothing is chosen at the start, which keeps the default button disabled until the user picks
    // an archive.
    QCOMPARE(window->cbRestore->currentIndex(), -1);
    QVERIFY(!window->btnRestore->isEnabled());
    QVERIFY(window->btnRestore->isDefault());
    QCOMPARE(window->btnCancel->text(), QStringLiteral("Close"));
    window->cbRestore->setCurrentIndex(1);
    QVERIFY(window->btnRestore->isEnabled());
}

void TestBackupWindow::noBackupFolderGivesAnEmptyList()
{
    int restored = 0;
    TFormBackupRestore *window = NewWindow(&restored);
    QCOMPARE(window->cbRestore->count(), 0);
    QVERIFY(!window->btnRestore->isEnabled());
}

void TestBackupWindow::escapeClosesWithoutRestoring()
{
    int restored = 0;
    TFormBackupRestore *window = WindowAfterBackupAndChange(&restored);
    window->cbRestore->setCurrentIndex(0);
    // exec() blocks, so the key press is queued first and delivered once the dialog's event loop
    // runs. It goes to the combo box, which must let Escape through to the dialog.
    QTimer::singleShot(0, window, [window] { QTest::keyClick(window->cbRestore, Qt::Key_Escape); });
    QCOMPARE(window->exec(), int(QDialog::Rejected));
    QCOMPARE(restored, 0);
    QCOMPARE(ReadAll(Folder() + QStringLiteral("Group.kini")), cChangedGroups);
}

void TestBackupWindow::questionAnsweredNoChangesNothing()
{
    int restored = 0;
    TFormBackupRestore *window = WindowAfterBackupAndChange(&restored);
    window->show();
    window->cbRestore->setCurrentIndex(0);
    // The answer is set up before the click, because the click does not return until the question
    // box has been closed.
    TKModalScript script;
    script.Box(QMessageBox::No);
    QTest::mouseClick(window->btnRestore, Qt::LeftButton);
    QVERIFY(script.Finished());
    QCOMPARE(script.Seen.at(0).Text, QStringLiteral("Are you sure you want to restore ?"));
    QCOMPARE(script.Seen.at(0).Icon, QMessageBox::Question);
    // No is the default, so pressing Enter on the question does not overwrite the settings.
    QCOMPARE(script.Seen.at(0).DefaultButton, QMessageBox::No);
    QVERIFY(window->isVisible());
    QCOMPARE(restored, 0);
    QCOMPARE(ReadAll(Folder() + QStringLiteral("Group.kini")), cChangedGroups);
    // The Old_ copy is made only by a restore that goes ahead, so its absence shows that none was
    // begun.
    QVERIFY(!QFileInfo::exists(Folder() + QStringLiteral("Old_Group.kini")));
}

void TestBackupWindow::questionAnsweredYesRestores()
{
    int restored = 0;
    TFormBackupRestore *window = WindowAfterBackupAndChange(&restored);
    window->cbRestore->setCurrentIndex(0);
    TKModalScript script;
    script.Box(QMessageBox::Yes);
    // The click is queued because exec() blocks; the question box then opens inside the dialog's
    // own event loop.
    QTimer::singleShot(0, window, [window] { QTest::mouseClick(window->btnRestore, Qt::LeftButton); });
    QCOMPARE(window->exec(), int(QDialog::Accepted));
    QCOMPARE(script.Seen.size(), 1);
    QCOMPARE(restored, 1);
    QCOMPARE(ReadAll(Folder() + QStringLiteral("Group.kini")), cSavedGroups);
    // The file that was replaced is kept under the Old_ name, so the state before the restore is
    // not lost.
    QCOMPARE(ReadAll(Folder() + QStringLiteral("Old_Group.kini")), cChangedGroups);
}

void TestBackupWindow::archiveGoneMeanwhileDoesNothing()
{
    WriteSaved();
    const QString archive = KTakeBackup(Folder()).Archive;
    int restored = 0;
    TFormBackupRestore *window = NewWindow(&restored);
    window->show();
    window->cbRestore->setCurrentIndex(0);
    // The list was filled when the window was made, so the entry can still be chosen after its
    // file is gone.
    QVERIFY(QFile::remove(archive));
    TKModalScript script;
    // The second answer is a spare: an unexpected message box would be closed and counted in Seen.
    // For that reason the test checks the size and not Finished().
    script.Box(QMessageBox::Yes).Box(QMessageBox::Ok);
    window->btnRestoreClick();
    QCOMPARE(script.Seen.size(), 1); // the question only, no message
    QVERIFY(window->isVisible());
    QCOMPARE(restored, 0);
}

void TestBackupWindow::damagedArchiveIsReportedAndWindowStays()
{
    WriteSaved();
    const QString archive = KTakeBackup(Folder()).Archive;
    QByteArray bytes = ReadAll(archive);
    // A ZIP file ends with a record of at least 22 bytes that leads to its directory, so cutting
    // off 30 bytes destroys or breaks it.
    bytes.truncate(bytes.size() - 30);
    WriteAll(archive, bytes);
    // Changed after the backup, so that the last check can tell an untouched file from a restored
    // one.
    WriteAll(Folder() + QStringLiteral("Group.kini"), cChangedGroups);
    int restored = 0;
    TFormBackupRestore *window = NewWindow(&restored);
    window->show();
    window->cbRestore->setCurrentIndex(0);
    TKModalScript script;
    script.Box(QMessageBox::Yes).Box(QMessageBox::Ok);
    window->btnRestoreClick();
    QVERIFY(script.Finished());
    QCOMPARE(script.Seen.at(1).Icon, QMessageBox::Critical);
    QVERIFY2(script.Seen.at(1).Text.contains(QStringLiteral("No settings file was changed.")),
             qPrintable(script.Seen.at(1).Text));
    QVERIFY(window->isVisible());
    QCOMPARE(restored, 0);
    QCOMPARE(ReadAll(Folder() + QStringLiteral("Group.kini")), cChangedGroups);
}

void TestBackupWindow::backupMenuWritesAnArchive()
{
    WriteSaved();
    TFormMDIMain *form = NewForm();
    QCOMPARE(form->BackupFolder(), Backups());
    TKModalScript script; // no box expected
    form->MItemBackup->trigger();
    QCOMPARE(script.Seen.size(), 0);
    const QStringList archives = KBackupArchives(Backups());
    QCOMPARE(archives.size(), 1);
    QStringList names;
    for (const TKZipEntryRead &entry : ReadZip(Backups() + archives.first()))
        names << entry.Name;
    // The order is part of the check, and it is not alphabetical.
    QCOMPARE(names, (QStringList{"Config.ini", "Group.kini", "Params.kini", "ClpBrd.kdat"}));
}

void TestBackupWindow::backupFolderThatIsAFileIsReported()
{
    WriteSaved();
    // A plain file takes the name the backup folder needs, so the folder cannot be created.
    WriteAll(Folder() + QStringLiteral("Backups"), "a file");
    TFormMDIMain *form = NewForm();
    TKModalScript script;
    script.Box(QMessageBox::Ok);
    form->MItemBackup->trigger();
    QVERIFY(script.Finished());
    QCOMPARE(script.Seen.at(0).Text, QStringLiteral("Access denied. Cannot create backup folder."));
    QCOMPARE(script.Seen.at(0).Icon, QMessageBox::Critical);
    QCOMPARE(ReadAll(Folder() + QStringLiteral("Backups")), QByteArray("a file"));
}

void TestBackupWindow::autoBackupTakesTheFilesBeforeExitWritesThem()
{
    WriteSaved();
    TFormMDIMain *form = NewForm();
    form->sEdtRecentItemCount->setValue(9);
    QVERIFY(form->SaveConfig());
    QCOMPARE(KBackupArchives(Backups()).size(), 0); // off: no backup

    // The save above has rewritten Config.ini, so the known bytes are put back for the comparison
    // with the archive.
    WriteAll(Folder() + QStringLiteral("Config.ini"), cSavedConfig);
    form->MItemAutobackup->setChecked(true);
    QVERIFY(form->SaveConfig());
    const QStringList archives = KBackupArchives(Backups());
    QCOMPARE(archives.size(), 1);
    const QList<TKZipEntryRead> entries = ReadZip(Backups() + archives.first());
    QCOMPARE(entries.value(0).Name, QStringLiteral("Config.ini"));
    // The backup runs before the settings are written: the archive still has a count of 7 while
    // the file on disk already has 9.
    QCOMPARE(entries.value(0).Data, cSavedConfig); // as before this save
    const QByteArray written = ReadAll(Folder() + QStringLiteral("Config.ini"));
    QVERIFY2(written.contains("RecentItemsCount=9") && written.contains("AutoBackUpOnExit=1"), written.constData());
}

void TestBackupWindow::failedAutoBackupLeavesTheSettingsUnwritten()
{
    WriteSaved();
    WriteAll(Folder() + QStringLiteral("Backups"), "a file");
    TFormMDIMain *form = NewForm();
    form->MItemAutobackup->setChecked(true);
    form->sEdtRecentItemCount->setValue(9);
    QString error;
    // The failed backup stops the save before anything is written, and the reason comes back
    // through the argument.
    QVERIFY(!form->SaveConfig(&error));
    QVERIFY2(error.contains(QStringLiteral("Access denied. Cannot create backup folder.")), qPrintable(error));
    QCOMPARE(ReadAll(Folder() + QStringLiteral("Config.ini")), cSavedConfig);
}

void TestBackupWindow::restoreMenuShowsTheRestoredState()
{
    WriteSaved();
    KTakeBackup(Folder());
    WriteAll(Folder() + QStringLiteral("Config.ini"), cChangedConfig);
    WriteAll(Folder() + QStringLiteral("Group.kini"), cChangedGroups);
    WriteAll(Folder() + QStringLiteral("Params.kini"), cChangedParams);
    WriteAll(Folder() + QStringLiteral("ClpBrd.kdat"), cChangedNotes);
    TFormMDIMain *form = NewForm();
    QVERIFY(form->ApplicationEventsActivate());
    // Polls while events are processed, as the tree need not be filled at once. Proving the
    // changed state first gives the checks after the restore their meaning.
    QTRY_COMPARE(TreeNames(form->tvApplications), QStringList{"Changed Group"});
    QVERIFY(form->Parameters().Contains(QStringLiteral("changed param")));
    QVERIFY(form->ClipboardItems().GetItemByName(QStringLiteral("changed note")));
    QCOMPARE(form->sEdtRecentItemCount->value(), 3);

    // The user picks the archive and presses "Restore"; the real question
    // box is answered Yes.
    bool sawWindow = false;
    // Triggering the menu item blocks while the restore window is open, so a timer that fires in
    // the window's event loop has to play the user.
    QTimer picker;
    picker.setInterval(10);
    connect(&picker, &QTimer::timeout, this, [&] {
        if (!FormBackupRestore || !FormBackupRestore->isVisible() || sawWindow)
            return;
        // Set before the click, which returns only after the question is answered. The timer keeps
        // firing in the meantime and would otherwise click again.
        sawWindow = true;
        FormBackupRestore->cbRestore->setCurrentIndex(0);
        QTest::mouseClick(FormBackupRestore->btnRestore, Qt::LeftButton);
    });
    picker.start();
    TKModalScript script;
    script.Box(QMessageBox::Yes);
    form->MItemRestore->trigger();
    picker.stop();
    QVERIFY(sawWindow);
    QVERIFY(script.Finished());
    // The global pointer is null again once the command has ended, so code that uses it must test
    // it first.
    QVERIFY(!FormBackupRestore);

    QTRY_COMPARE(TreeNames(form->tvApplications), QStringList{"Saved Group"});
    QVERIFY(form->Parameters().Contains(QStringLiteral("saved param")));
    QVERIFY(!form->Parameters().Contains(QStringLiteral("changed param")));
    QVERIFY(form->ClipboardItems().GetItemByName(QStringLiteral("saved note")));
    QVERIFY(!form->ClipboardItems().GetItemByName(QStringLiteral("changed note")));
    QCOMPARE(form->sEdtRecentItemCount->value(), 7);
    // Shutting down keeps the restored notes and groups.
    FForm.reset();
    // Only the entry is looked for, not the exact bytes, because the main window may write these
    // files in its own layout when it closes.
    QVERIFY(ReadAll(Folder() + QStringLiteral("ClpBrd.kdat")).contains("saved note"));
    QVERIFY(ReadAll(Folder() + QStringLiteral("Group.kini")).contains("[Saved Group]"));
    // Closing the main window must not replace the copy of the groups from before the restore.
    QCOMPARE(ReadAll(Folder() + QStringLiteral("Old_Group.kini")), cChangedGroups);
}

// The tests create real widgets, which need a full QApplication.
QTEST_MAIN(TestBackupWindow)
#include "tst_BackupWindow.moc"
