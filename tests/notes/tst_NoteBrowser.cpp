// The note browser on the offscreen platform: listing and searching whole
// notes, the text box bound to the selected note, delete, rename, save and
// cancel, keys that win over the focused control, the popup's states.

#include "infrastructure/KFilteredTable.h"
#include "notes/Kovra.Launcher.Clipboard.h"
#include "notes/Kovra.Launcher.UI.ClipboardBrowser.h"
#include "notes/Kovra.Launcher.UI.LargeTextView.h"

#include <QCheckBox>
#include <QImage>
#include <QScrollBar>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QClipboard>
#include <QtTest>

#include "NoteUiFixture.h"
#include "common/KTestFiles.h"

namespace {

// Reads column 0, the name, of the visible rows from top to bottom. Rows hidden by the search are
// left out, so one comparison checks both the filter and the order.
QStringList Listed(const TFormClipboardBrowser &aBrowser)
{
    QStringList lNames;
    const KFilteredTable &lTable = *aBrowser.ClntDSetClipBboardItems;
    for (int i = 0; i < lTable.VisibleCount(); ++i)
        lNames << lTable.Value(i, 0);
    return lNames;
}

// The window active again after a question box closed (a window manager
// does that on a desktop), so its shortcuts apply.
void Activate(QWidget *aWindow)
{
    // A failed QVERIFY in a helper marks the test as failed but returns from the helper alone; the
    // calling test carries on.
    aWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(aWindow));
}

// Takes the name from the table's current row, not from the grid's selection.
QString CurrentName(const TFormClipboardBrowser &aBrowser)
{
    return aBrowser.ClntDSetClipBboardItems->CurrentValue(QStringLiteral("ClpBrdName"));
}

} // namespace

// A note can exist in three places here: in FItems, in the table the browser lists from, and in
// the file. The tests change one of them and check when the others follow: leaving the text box
// updates FItems and the table, saving updates the file, and cancelling reads the file back into
// FItems.
class TestNoteBrowser : public QObject {
    Q_OBJECT
private slots:
    void init();
    void listsAndShowsNotesWhole();
    void searchByNameAndInData_data();
    void searchByNameAndInData();
    void searchInDataFollowsF4AndTheMenu();
    void upAndDownInTheSearchBoxWalkTheList();
    void editsReachTheNoteWhenTheFocusLeaves();
    void editKeepsWhatTheBoxCannotShow();
    void ctrlSWhileEditingSavesTheTextBeforeTheEdit();
    void delAnywhereAsksToDelete();
    void renameRefusesANameInUse_data();
    void renameRefusesANameInUse();
    void renameToAFreeName();
    void saveButtonSavesAndCloses();
    void escapeThrowsAwayChangesSinceTheLastSave();
    void closeBoxKeepsChangesInMemory();
    void cancelWithAnUnreadableFileReportsIt();
    void popupStatesFollowTheList();
    void editCommandsActOnTheTextBox();
    void bigNotesAreShownWhole_data();
    void bigNotesAreShownWhole();

private:
    QString File() const { return FDir->filePath(QStringLiteral("ClpBrd.kdat")); }
    // A shown, active browser over FItems.
    std::unique_ptr<TFormClipboardBrowser> Open();
    std::unique_ptr<QTemporaryDir> FDir;
    // The browser works on this very list, so it has to outlive the browser. Each test holds its
    // browser in a local variable, which is gone before the next init() replaces the list.
    std::unique_ptr<TKClipboardItems> FItems;
};

void TestNoteBrowser::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FItems = std::make_unique<TKClipboardItems>(File());
    // Added in an order that differs from the sorted one, so a listing in order of entry would be
    // noticed. The word "alpha" is the name of one note and part of another's text, which tells a
    // name search from a search in data.
    FItems->AddItem(QStringLiteral("beta"))->SetData(QStringLiteral("second text"));
    FItems->AddItem(QStringLiteral("Alpha"))->SetData(QStringLiteral("first text\r\nwith lines"));
    FItems->AddItem(QStringLiteral(" gamma"))->SetData(QStringLiteral("third: ALPHA inside"));
    // Puts the same three notes on disk, the state that Escape brings back and that the tests
    // compare the file with.
    FItems->Save();
}

std::unique_ptr<TFormClipboardBrowser> TestNoteBrowser::Open()
{
    auto browser = std::make_unique<TFormClipboardBrowser>(nullptr, *FItems);
    // Fills the table from the notes. Tests that change FItems directly afterwards call it again
    // before they look at the list.
    browser->Load();
    browser->show();
    browser->activateWindow();
    // A warning and no QVERIFY, as that macro returns without a value and cannot be used in a
    // function that returns one. Tests that send no shortcuts can still pass if the window is not
    // active.
    if (!QTest::qWaitForWindowActive(browser.get()))
        qWarning("the browser did not become active");
    return browser;
}

void TestNoteBrowser::listsAndShowsNotesWhole()
{
    // Far beyond the widths a table column of the file's era held, and a
    // character Windows-1252 lacks.
    const QString longName = QString(400, QLatin1Char('n')) + QStringLiteral("\u0416");
    const QString longText = QString(50000, QLatin1Char('t')) + QStringLiteral("\u4e2d end");
    FItems->AddItem(longName)->SetData(longText);
    auto browser = Open();
    QCOMPARE(browser->windowTitle(), QStringLiteral("Note Browser"));
    QCOMPARE(browser->chkSearchInData->text(), QStringLiteral(" Search in data"));
    QVERIFY(!browser->chkSearchInData->isChecked());
    QCOMPARE(browser->edtFilter->placeholderText(), QStringLiteral(" Filter Text"));
    QCOMPARE(browser->dbGridClpBrdItems->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Clipboard Item Name"));
    QVERIFY(browser->dbGridClpBrdItems->isColumnHidden(1));
    // Ordered by name, by character codes.
    QCOMPARE(Listed(*browser), (QStringList{" gamma", "Alpha", "beta", longName}));
    QCOMPARE(CurrentName(*browser), QStringLiteral(" gamma"));
    QCOMPARE(browser->DBRichEditData->toPlainText(), QStringLiteral("third: ALPHA inside"));
    browser->ClntDSetClipBboardItems->SetCurrentRow(3);
    // Compares pointers: the browser returns the note of the list itself, so a change made through
    // it reaches FItems.
    QCOMPARE(browser->SelectedClpBrdItem(), FItems->GetItemByName(longName));
    QCOMPARE(browser->DBRichEditData->toPlainText(), longText);
    // Found by a word at its very end.
    browser->chkSearchInData->setChecked(true);
    // The stored text ends in lower case, so the ASCII letters of the search are folded while the
    // Chinese character has to match as it is.
    browser->edtFilter->setText(QStringLiteral("\u4e2d END"));
    QCOMPARE(Listed(*browser), QStringList{longName});
    browser->edtFilter->setText(QStringLiteral("nnn\u0416"));
    // The box for searching in data is still checked, and the name is searched along with the
    // text.
    QCOMPARE(Listed(*browser), QStringList{longName});
}

void TestNoteBrowser::searchByNameAndInData_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("inData");
    QTest::addColumn<QStringList>("listed");
    // Three blanks count as no search. Taken literally they would match nothing, as no name or
    // text holds three blanks in a row.
    QTest::newRow("blank lists all") << "   " << false << QStringList{" gamma", "Alpha", "beta"};
    QTest::newRow("name, any case") << "ALP" << false << QStringList{"Alpha"};
    QTest::newRow("text only with Search in data") << "alpha" << true << QStringList{" gamma", "Alpha"};
    QTest::newRow("leading blank is kept") << " g" << false << QStringList{" gamma"};
    // The pattern asks for two letters t with anything between them. No name has two, so nothing
    // is listed; in the next row "ond%xt" matches "second text".
    QTest::newRow("percent is a wildcard") << "t%t" << false << QStringList{};
    QTest::newRow("percent in data") << "ond%xt" << true << QStringList{"beta"};
    // An unescaped quote would end the string in the filter expression early. Here it is an
    // ordinary character that no note contains.
    QTest::newRow("quote is no syntax") << "o'b" << true << QStringList{};
}

void TestNoteBrowser::searchByNameAndInData()
{
    QFETCH(QString, search);
    QFETCH(bool, inData);
    QFETCH(QStringList, listed);
    auto browser = Open();
    // Set before typing, so the list is already filtered in the right mode as each key arrives.
    browser->chkSearchInData->setChecked(inData);
    QTest::keyClicks(browser->edtFilter, search);
    // Shows that the keys came through unchanged: none of the typed characters was taken by a
    // shortcut or trimmed.
    QCOMPARE(browser->edtFilter->text(), search);
    QCOMPARE(Listed(*browser), listed);
    // The text box shows the note of the current row, or nothing.
    TKClipboardItem *selected = browser->SelectedClpBrdItem();
    // QPlainTextEdit returns \n between lines, so the note's \r\n is converted for the comparison:
    // "first text\r\nwith lines" is expected as "first text\nwith lines".
    QCOMPARE(browser->DBRichEditData->toPlainText(),
             selected ? QString(selected->Data()).replace(QLatin1String("\r\n"), QLatin1String("\n")) : QString());
    // With no note selected there is nowhere to put an edit, so the box must not accept one.
    QCOMPARE(browser->DBRichEditData->isReadOnly(), selected == nullptr);
}

void TestNoteBrowser::searchInDataFollowsF4AndTheMenu()
{
    auto browser = Open();
    // The word occurs in the text of " gamma" and in no name, so the list shows directly whether
    // the data is searched.
    QTest::keyClicks(browser->edtFilter, QStringLiteral("inside"));
    QCOMPARE(Listed(*browser), QStringList{});
    QTest::keyClick(browser->edtFilter, Qt::Key_F4);
    QVERIFY(browser->chkSearchInData->isChecked());
    QVERIFY(browser->MItemSearchInData->isChecked());
    QCOMPARE(Listed(*browser), QStringList{" gamma"});
    // The menu entry and the check box show one setting. F4 switched both on, and triggering the
    // entry must switch both off and filter the list again.
    browser->MItemSearchInData->trigger();
    QVERIFY(!browser->chkSearchInData->isChecked());
    QVERIFY(!browser->MItemSearchInData->isChecked());
    QCOMPARE(Listed(*browser), QStringList{});
    // F3 puts the focus in the search box with its text selected.
    browser->DBRichEditData->setFocus();
    QTest::keyClick(browser->DBRichEditData, Qt::Key_F3);
    QVERIFY(browser->edtFilter->hasFocus());
    QCOMPARE(browser->edtFilter->selectedText(), QStringLiteral("inside"));
}

void TestNoteBrowser::upAndDownInTheSearchBoxWalkTheList()
{
    auto browser = Open();
    browser->edtFilter->setFocus();
    // The list opens on row 0, " gamma", so two presses lead over "Alpha" to "beta" in row 2.
    QTest::keyClick(browser->edtFilter, Qt::Key_Down);
    QTest::keyClick(browser->edtFilter, Qt::Key_Down);
    QCOMPARE(CurrentName(*browser), QStringLiteral("beta"));
    QCOMPARE(browser->DBRichEditData->toPlainText(), QStringLiteral("second text"));
    QTest::keyClick(browser->edtFilter, Qt::Key_Down); // stays at the last row
    QCOMPARE(CurrentName(*browser), QStringLiteral("beta"));
    QTest::keyClick(browser->edtFilter, Qt::Key_Up);
    QCOMPARE(CurrentName(*browser), QStringLiteral("Alpha"));
    // The grid's own current row has to follow the table's, or the highlighted line and the text
    // shown would belong to different notes.
    QCOMPARE(browser->dbGridClpBrdItems->currentIndex().row(), 1);
    QVERIFY(browser->edtFilter->hasFocus());
}

void TestNoteBrowser::editsReachTheNoteWhenTheFocusLeaves()
{
    auto browser = Open();
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("beta"));
    browser->DBRichEditData->setFocus();
    browser->DBRichEditData->moveCursor(QTextCursor::End);
    QTest::keyClicks(browser->DBRichEditData, QStringLiteral(" zebra"));
    // Typing alone does not touch the note. The text is handed over when the box loses the focus,
    // which the next step brings about.
    QCOMPARE(FItems->GetItemByName(QStringLiteral("beta"))->Data(), QStringLiteral("second text"));
    browser->edtFilter->setFocus();
    QCOMPARE(FItems->GetItemByName(QStringLiteral("beta"))->Data(), QStringLiteral("second text zebra"));
    // The list's copy too: the new word is found at once.
    browser->chkSearchInData->setChecked(true);
    QTest::keyClicks(browser->edtFilter, QStringLiteral("zebra"));
    QCOMPARE(Listed(*browser), QStringList{"beta"});
    // The file only changes with a save.
    TKClipboardItems onDisk(File());
    // Loading into a second list reads the file without disturbing FItems, which holds the edited
    // text at this point.
    onDisk.Load();
    QCOMPARE(onDisk.GetItemByName(QStringLiteral("beta"))->Data(), QStringLiteral("second text"));
}

void TestNoteBrowser::editKeepsWhatTheBoxCannotShow()
{
    // The text box cannot give this back exactly: Qt's plain text has \n for line breaks and an
    // ordinary blank for U+00A0. Writing the box's plain text into the note would change both,
    // even if the user typed nothing.
    const QString text = QStringLiteral("line 1\r\nline 2\u00a0with no-break space\r\n\u0416");
    FItems->GetItemByName(QStringLiteral("Alpha"))->SetData(text);
    auto browser = Open();
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("Alpha"));
    // Looking and leaving changes nothing.
    browser->DBRichEditData->setFocus();
    browser->edtFilter->setFocus();
    QCOMPARE(FItems->GetItemByName(QStringLiteral("Alpha"))->Data(), text);
    // An edit keeps the note's line breaks and its other characters.
    browser->DBRichEditData->setFocus();
    browser->DBRichEditData->moveCursor(QTextCursor::End);
    QTest::keyClicks(browser->DBRichEditData, QStringLiteral("!"));
    browser->edtFilter->setFocus();
    QCOMPARE(FItems->GetItemByName(QStringLiteral("Alpha"))->Data(), text + QStringLiteral("!"));
}

void TestNoteBrowser::ctrlSWhileEditingSavesTheTextBeforeTheEdit()
{
    auto browser = Open();
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("beta"));
    browser->DBRichEditData->setFocus();
    browser->DBRichEditData->moveCursor(QTextCursor::End);
    QTest::keyClicks(browser->DBRichEditData, QStringLiteral("!"));
    // A shortcut does not move the focus, so the edit is still in the box when the save runs and
    // the file gets the former text.
    QTest::keyClick(browser->DBRichEditData, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(browser->isVisible()); // the menu's save does not close
    // The closing quote is part of the search. Without it the check would also accept the edited
    // text "second text!".
    QVERIFY(ReadAll(File()).contains("\"second text\""));
    browser->edtFilter->setFocus();
    QTest::keyClick(browser->edtFilter, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(ReadAll(File()).contains("\"second text!\""));
}

void TestNoteBrowser::delAnywhereAsksToDelete()
{
    auto browser = Open();
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("beta"));
    browser->DBRichEditData->setFocus();
    // With the cursor at the start Del has a character to remove. At the end it would remove
    // nothing, and the later check that the text is whole would prove little.
    browser->DBRichEditData->moveCursor(QTextCursor::Start);
    {
        TKModalScript script;
        // The answer has to be lined up before the key is sent, as the question is modal and is
        // over by the time keyClick() returns.
        script.Box(QMessageBox::No);
        QTest::keyClick(browser->DBRichEditData, Qt::Key_Delete);
        QVERIFY(script.Finished());
        QCOMPARE(script.Seen.at(0).Text, QStringLiteral("Are you sure you want to delete this item ?"));
        QCOMPARE(script.Seen.at(0).Icon, QMessageBox::Warning);
        // With No as the default, pressing Enter without reading keeps the note.
        QCOMPARE(script.Seen.at(0).DefaultButton, QMessageBox::No);
    }
    // Del deleted no character either.
    QCOMPARE(browser->DBRichEditData->toPlainText(), QStringLiteral("second text"));
    QCOMPARE(FItems->Count(), 3);
    {
        TKModalScript script;
        script.Box(QMessageBox::Yes);
        Activate(browser.get());
        browser->edtFilter->setFocus();
        QTest::keyClick(browser->edtFilter, Qt::Key_Delete);
        QVERIFY(script.Finished());
    }
    QVERIFY(!FItems->Contains(QStringLiteral("beta")));
    QCOMPARE(Listed(*browser), (QStringList{" gamma", "Alpha"}));
    // Nothing listed: nothing asked, nothing deleted.
    browser->edtFilter->setText(QStringLiteral("no such note"));
    // An empty script that just watches: a question opened by the call below would appear in Seen.
    TKModalScript none;
    browser->PMItemDeleteClick();
    QVERIFY(none.Seen.isEmpty());
    QCOMPARE(FItems->Count(), 2);
}

void TestNoteBrowser::renameRefusesANameInUse_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("its own name") << "beta";
    // Names match in any ASCII case, so renaming a note to a different spelling of its own name is
    // refused as well.
    QTest::newRow("its own name in capitals") << "BETA";
    QTest::newRow("another note's name") << "alpha";
}

void TestNoteBrowser::renameRefusesANameInUse()
{
    QFETCH(QString, name);
    auto browser = Open();
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("beta"));
    TKModalScript script;
    // Two dialogs follow each other: the name input, then the error box, which is closed with OK.
    // They are found in Seen as entries 0 and 1.
    script.Input(name).Box(QMessageBox::Ok);
    QTest::keyClick(browser->dbGridClpBrdItems, Qt::Key_F2);
    QVERIFY(script.Finished());
    QCOMPARE(script.Seen.at(0).Caption, QStringLiteral("Copy clipboard"));
    QCOMPARE(script.Seen.at(0).Text, QStringLiteral("Name"));
    // The input starts with the present name, so a small correction does not mean typing it all
    // again.
    QCOMPARE(script.Seen.at(0).Value, QStringLiteral("beta"));
    QCOMPARE(script.Seen.at(1).Text, QStringLiteral("An item with same name already exist."));
    QCOMPARE(script.Seen.at(1).Icon, QMessageBox::Critical);
    QCOMPARE(Listed(*browser), (QStringList{" gamma", "Alpha", "beta"}));
}

void TestNoteBrowser::renameToAFreeName()
{
    auto browser = Open();
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("beta"));
    {
        TKModalScript script;
        script.CancelInput();
        browser->PMItemRenameClick();
        QVERIFY(script.Finished());
    }
    QVERIFY(FItems->Contains(QStringLiteral("beta")));
    TKModalScript script;
    script.Input(QStringLiteral("Delta"));
    browser->PMItemRenameClick();
    QVERIFY(script.Finished());
    // "Delta" sorts after "Alpha" because "D" is 68 and "A" is 65. The list is compared without
    // another Load() from the test, so the rename itself has to refresh it.
    QCOMPARE(Listed(*browser), (QStringList{" gamma", "Alpha", "Delta"}));
    QCOMPARE(CurrentName(*browser), QStringLiteral("Delta"));
    QCOMPARE(FItems->GetItemByName(QStringLiteral("delta"))->Data(), QStringLiteral("second text"));
}

void TestNoteBrowser::saveButtonSavesAndCloses()
{
    auto browser = Open();
    FItems->DeleteByItemName(QStringLiteral("Alpha"));
    // The table has its own copy of the notes, so after a deletion made directly in FItems it has
    // to be filled again.
    browser->Load();
    // An edit still in the text box: the click takes the focus, so it is saved.
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("beta"));
    browser->DBRichEditData->setFocus();
    browser->DBRichEditData->moveCursor(QTextCursor::End);
    QTest::keyClicks(browser->DBRichEditData, QStringLiteral(" saved"));
    // The order matters: the click moves the focus to the button, the text box hands its edit to
    // the note, and then the save runs. This depends on the button's ClickFocus policy, checked at
    // the end; with Qt::NoFocus the edit would stay behind, as with Ctrl+S.
    QTest::mouseClick(browser->btnSave, Qt::LeftButton);
    QCOMPARE(browser->result(), int(QDialog::Accepted));
    QVERIFY(!browser->isVisible());
    TKClipboardItems onDisk(File());
    onDisk.Load();
    QCOMPARE(onDisk.Count(), 2);
    QVERIFY(!onDisk.Contains(QStringLiteral("Alpha")));
    QCOMPARE(onDisk.GetItemByName(QStringLiteral("beta"))->Data(), QStringLiteral("second text saved"));
    QVERIFY(browser->btnSave->isDefault());
    QCOMPARE(browser->btnSave->focusPolicy(), Qt::ClickFocus);
}

void TestNoteBrowser::escapeThrowsAwayChangesSinceTheLastSave()
{
    auto browser = Open();
    {
        TKModalScript script;
        script.Box(QMessageBox::Yes);
        browser->PMItemDeleteClick(); // " gamma", the first row
        QVERIFY(script.Finished());
    }
    // Renamed directly on the note, past the browser. Escape has to undo this too, as it loads the
    // file again and does not track single changes.
    FItems->GetItemByName(QStringLiteral("beta"))->Rename(QStringLiteral("renamed"));
    QCOMPARE(FItems->Count(), 2);
    Activate(browser.get());
    browser->edtFilter->setFocus();
    QTest::keyClick(browser->edtFilter, Qt::Key_Escape);
    QCOMPARE(browser->result(), int(QDialog::Rejected));
    QVERIFY(!browser->isVisible());
    // One note was deleted, which left two. The three saved by init() are back, "beta" under its
    // former name.
    QCOMPARE(FItems->Count(), 3);
    QVERIFY(FItems->Contains(QStringLiteral(" gamma")));
    QVERIFY(FItems->Contains(QStringLiteral("beta")));
}

void TestNoteBrowser::closeBoxKeepsChangesInMemory()
{
    auto browser = Open();
    FItems->DeleteByItemName(QStringLiteral("beta"));
    browser->Load();
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("Alpha"));
    browser->DBRichEditData->setFocus();
    browser->DBRichEditData->moveCursor(QTextCursor::End);
    QTest::keyClicks(browser->DBRichEditData, QStringLiteral(" kept"));
    browser->close();
    // The edit went to the note as the window lost the focus.
    QCOMPARE(FItems->GetItemByName(QStringLiteral("Alpha"))->Data(), QStringLiteral("first text\r\nwith lines kept"));
    // The same result as after Escape, though here the changes stay in FItems. A caller cannot
    // tell from Rejected whether the list was loaded again.
    QCOMPARE(browser->result(), int(QDialog::Rejected));
    QCOMPARE(FItems->Count(), 2);
    // Closing does not save: the deleted note is still in the file, and in memory it is gone.
    QVERIFY(ReadAll(File()).contains("beta"));
}

void TestNoteBrowser::cancelWithAnUnreadableFileReportsIt()
{
    auto browser = Open();
    // The file is damaged while the browser is open. Cancel is what reads it again, so the error
    // appears at that moment.
    WriteAll(File(), "[{\"CPL_NAME\":\"broken");
    TKModalScript script;
    script.Box(QMessageBox::Ok);
    QTest::mouseClick(browser->btnCancel, Qt::LeftButton);
    QVERIFY(script.Finished());
    QCOMPARE(script.Seen.at(0).Icon, QMessageBox::Critical);
    QVERIFY2(script.Seen.at(0).Text.contains(QStringLiteral("a string is not closed")), qPrintable(script.Seen.at(0).Text));
    QVERIFY(!browser->isVisible());
    // The text is not valid JSON, so the failed load empties the list and the three notes are gone
    // from memory too. The bytes on disk are kept in the ".bad" copy.
    QCOMPARE(FItems->Count(), 0);
    QCOMPARE(ReadAll(File() + QStringLiteral(".bad")), QByteArray("[{\"CPL_NAME\":\"broken"));
}

void TestNoteBrowser::popupStatesFollowTheList()
{
    auto browser = Open();
    // Called directly to bring the entries up to date without opening the menu.
    browser->PopupMenuPopup();
    QVERIFY(browser->PMItemDelete->isEnabled());
    QVERIFY(browser->PMItemRename->isEnabled());
    browser->edtFilter->setText(QStringLiteral("nothing like it"));
    browser->PopupMenuPopup();
    QVERIFY(!browser->PMItemDelete->isEnabled());
    QVERIFY(!browser->PMItemRename->isEnabled());
    // The main menu's entries stay enabled with nothing listed, unlike those of the popup. Their
    // handlers therefore have to cope with no selected note, as the delete test checks for its
    // own.
    QVERIFY(browser->MItemDelete->isEnabled());
    QVERIFY(browser->MItemRename->isEnabled());
    QCOMPARE(browser->PopupMenu->actions().size(), 2);
}

void TestNoteBrowser::editCommandsActOnTheTextBox()
{
    auto browser = Open();
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("beta"));
    // The filter keeps "beta", the one name with a "b". It also puts text into the search box that
    // Ctrl+A and Ctrl+X would act on if the box handled them itself.
    browser->edtFilter->setText(QStringLiteral("b"));
    browser->edtFilter->setFocus();
    // Ctrl+A in the search box selects the text box's text, and Ctrl+X there
    // cuts it: the note changes at once, as the box has no focus to leave.
    QTest::keyClick(browser->edtFilter, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(browser->DBRichEditData->textCursor().selectedText(), QStringLiteral("second text"));
    QCOMPARE(browser->edtFilter->selectedText(), QString());
    QTest::keyClick(browser->edtFilter, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(FItems->GetItemByName(QStringLiteral("beta"))->Data(), QString());
    QCOMPARE(browser->edtFilter->text(), QStringLiteral("b"));
    // Undo goes to the text box too and also reaches the note at once, with the focus in the
    // search box all the while.
    QTest::keyClick(browser->edtFilter, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(FItems->GetItemByName(QStringLiteral("beta"))->Data(), QStringLiteral("second text"));
}

void TestNoteBrowser::bigNotesAreShownWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // "box", "wrapped box" or "large"
    QString oneLine(5 * 1000 * 1000, QLatin1Char('a'));
    // Puts blanks at 5, 12, 19 and so on, so the line consists of short words and offers places to
    // break it.
    for (qsizetype i = 5; i < oneLine.size(); i += 7)
        oneLine[i] = QLatin1Char(' ');
    QTest::newRow("5 MB on one line") << oneLine << "large";
    // One line is 14 characters with its \r\n, so this makes 214285 lines, or 2999990 characters.
    // Each line is short, so it is the total size that calls for the large view.
    QTest::newRow("3 MB in short lines") << QStringLiteral("line of text\r\n").repeated(3 * 1000 * 1000 / 14)
                                         << "large";
    // The counterpart of the row above: a much smaller text that goes to the large view because it
    // is a single line. At 5000 characters a line still fits the text box, with wrapping.
    QTest::newRow("200 KB on one line") << oneLine.left(200 * 1000) << "large";
    QTest::newRow("5 KB on one line") << QStringLiteral("x\r\n") + oneLine.left(5000) << "wrapped box";
    QTest::newRow("short lines") << QStringLiteral("x\r\ny") << "box";
}

void TestNoteBrowser::bigNotesAreShownWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The leading blank sorts it to the top, and "b" comes before the "g" of " gamma", so the
    // browser opens with this note selected.
    FItems->AddItem(QStringLiteral(" big"))->SetData(text);
    auto browser = Open();
    QCOMPARE(CurrentName(*browser), QStringLiteral(" big"));
    TKLargeTextView *view = browser->LargeTextView;
    QPlainTextEdit *box = browser->DBRichEditData;
    QCOMPARE(view->isVisible(), shown == "large");
    QCOMPARE(box->isVisible(), shown != "large");
    if (shown == "large") {
        // The note itself, not a copy, cut into rows that fit the width.
        QCOMPARE(view->Text().constData(), FItems->GetItemByName(" big")->Data().constData());
        QVERIFY(view->Columns() >= 20);
        // Integer division, so a row that is partly visible at the bottom is not counted.
        const int onScreen = view->viewport()->height() / view->fontMetrics().lineSpacing();
        for (int i = 0; i < onScreen && i < view->Rows().size(); ++i) {
            const QString row = view->RowText(i);
            // Measured with the viewport's font, since the number of columns only helps if the
            // characters really drawn fit between the margin and the right edge.
            QVERIFY2(TKLargeTextView::Margin + view->viewport()->fontMetrics().horizontalAdvance(row)
                         <= view->viewport()->width(),
                     qPrintable(QStringLiteral("row %1 (%2 characters) wider than the view").arg(i).arg(row.size())));
        }
        QString joined;
        const qsizetype lineBreaks = text.count(QLatin1Char('\n'));
        QVERIFY(view->Rows().size() >= text.size() / view->Columns());
        for (const TKTextRow &row : view->Rows()) {
            QVERIFY(row.Length <= view->Columns());
            // The index comes from the element's address, so the loop variable must stay a
            // reference into Rows(); a copy would give a meaningless number.
            joined += view->RowText(int(&row - view->Rows().constData()));
        }
        // The rows leave out line breaks, and each break is two characters, \r\n. For the short
        // lines: 214285 rows of 12 give 2571420, and 2 * 214285 = 428570 more make the full
        // 2999990.
        QCOMPARE(joined.size() + 2 * lineBreaks, text.size());
        // Drawn as text on the view's background, not as a bar.
        const QImage image = view->viewport()->grab().toImage();
        const QColor base = view->palette().color(QPalette::Base);
        int ink = 0, paper = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                (image.pixelColor(x, y) == base ? paper : ink)++;
        QVERIFY2(ink > 0 && paper > 2 * ink, qPrintable(QStringLiteral("%1 ink, %2 paper").arg(ink).arg(paper)));
        // The last row can be scrolled to.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        // With 100 rows and 30 on screen, for example, the top row at the end of the scroll range
        // must be at least 70, or the last rows could not be seen.
        QVERIFY(view->TopRow() + onScreen >= view->Rows().size());
        // Nothing of the empty text box reaches the note.
        QVERIFY(box->isReadOnly());
        // Gives the text box a chance to hand over its contents by taking and losing the focus,
        // then saves. If it did so, the big note would be overwritten with nothing.
        box->setFocus();
        browser->edtFilter->setFocus();
        browser->btnSaveClick(false);
        QCOMPARE(FItems->GetItemByName(" big")->Data(), text);
        // Read-only, but its text can be taken: Copy without a selection
        // leaves the clipboard alone, Select All then Copy takes the note.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        browser->MItemCopy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        browser->MItemSelectAll->trigger();
        QVERIFY(view->AllSelected());
        browser->MItemCopy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    } else {
        // Wrapping is switched on for a note with a long line; short lines are shown unwrapped.
        QCOMPARE(box->lineWrapMode(), shown == "wrapped box" ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        QCOMPARE(box->toPlainText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(!box->isReadOnly());
    }
    // The next note goes back to the text box.
    browser->ClntDSetClipBboardItems->Locate(QStringLiteral("ClpBrdName"), QStringLiteral("beta"));
    QVERIFY(box->isVisible());
    QVERIFY(!view->isVisible());
    QCOMPARE(box->toPlainText(), QStringLiteral("second text"));
    // The wrapping set for a long line must not carry over to the next note.
    QCOMPARE(box->lineWrapMode(), QPlainTextEdit::NoWrap);
}

// Creates a full QApplication, which the widgets and the system clipboard need, unlike the note
// store tests.
QTEST_MAIN(TestNoteBrowser)
#include "tst_NoteBrowser.moc"
