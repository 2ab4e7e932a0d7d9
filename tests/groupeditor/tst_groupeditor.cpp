// The group editor on the offscreen platform: its controls at start, the
// rules between them, filling from and writing into a group, OK, templates
// and the real folder picker and message boxes.

#include "GroupEditorFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Gives the item texts in index order, so comparing the result checks contents and order together.
// The current index and the edit text play no part, which is why tests check those separately.
QStringList Entries(const QComboBox *aBox)
{
    QStringList r;
    for (int i = 0; i < aBox->count(); ++i)
        r << aBox->itemText(i);
    return r;
}

// Gives the texts of the menu's direct actions; a submenu counts as one action under its own
// title, hence "Load", "Delete", "Save" for the template menu. Positions match actions(), so a
// caption's place in the result is the index to trigger.
QStringList Captions(const QMenu *aMenu)
{
    QStringList r;
    for (const QAction *a : aMenu->actions())
        r << a->text();
    return r;
}

// Switches the type as a user would. QComboBox emits activated only on user interaction, so after
// setCurrentIndex the signal is sent by hand; without it, code connected to activated would not
// run. aType is both the list index and the stored type number: 0 Application, 1 Folder, 2 Zip
// Files.
void PickType(TFormAppGroupEditor &aEditor, int aType)
{
    aEditor.cbGroupType->setCurrentIndex(aType);
    emit aEditor.cbGroupType->activated(aType);
}

// A step that answers the input dialog with aText (or cancels on a null text).
TKModalScript::TStep Input(QStringList *aPrefills, const QString &aText)
{
    // The step runs later, when the window appears, so the text is captured by value, while the
    // list behind aPrefills has to outlive the script.
    return [aPrefills, aText](QWidget *aWindow) {
        auto *dialog = qobject_cast<QInputDialog *>(aWindow);
        // An unexpected window is noted in the list and closed. The test then fails on its
        // comparison of the prompts, with the marker visible, instead of hanging behind a modal
        // window.
        if (!dialog) {
            aPrefills->append(QStringLiteral("<not an input dialog>"));
            aWindow->close();
            return;
        }
        // Recorded before setTextValue below, so the third part is what the editor offered, not
        // the answer. A prompt reads for example "Save Template|Name|Mine".
        aPrefills->append(dialog->windowTitle() + QLatin1Char('|') + dialog->labelText() + QLatin1Char('|') +
                          dialog->textValue());
        // Null and empty differ here: QString() cancels, while a non-null text, even one of blanks
        // only, is entered and accepted.
        if (aText.isNull()) {
            dialog->reject();
            return;
        }
        dialog->setTextValue(aText);
        dialog->accept();
    };
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each data row,
// so no row sees files or groups left by another. A slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestGroupEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startValues();
    void typeChangeEnablesAndEmptiesInOrder_data();
    void typeChangeEnablesAndEmptiesInOrder();
    void typeChangeGivesBackRememberedTexts();
    void branchingAndCreateFolder();
    void runAsAdminCyclesThroughThreeStates();
    void fixedParameterBoxStyle();
    void keyFilterOnNameAndCategory();
    void maskFollowsTheName();
    void clearButtonsEmptyTheirBox();
    void folderPickerFillsTheBoxes();
    void loadDataAndAssignGroup_data();
    void loadDataAndAssignGroup();
    void existingFolderGroupWithEmptyMask();
    void displayLabelTakesTheExistingSpelling();
    void okRefusesBadNames_data();
    void okRefusesBadNames();
    void okWithADuplicateNameKeepsTheWindowOpen();
    void okWritesOnlyThatGroupsSection();
    void okOnAnExistingGroup();
    void templatesSaveLoadDelete();
    void templateMayCarryAGroupsName();
    void groupFileReadOnlyInPartIsNeverRewritten();

private:
    // Owns the test's folder and its files; made anew in init() and dropped in cleanup().
    std::unique_ptr<TKGroupFixture> F;
    // Comes from the fixture's NewForm() and is not deleted by this class; valid between init()
    // and cleanup().
    TFormMDIMain *Form = nullptr;
};

// Writes the parameter file before the form is made. Group.kini and TemplateGroup.kini are left to
// the tests, which write them before their first use of the store concerned; a file written after
// that use would not be what the store had read.
void TestGroupEditor::init()
{
    F = std::make_unique<TKGroupFixture>();
    // The categories stand in the file as Tests, then Builds, but the editor's list is expected as
    // "<kAll>", "Builds", "Tests". Index 2 of that box is therefore "Tests", which
    // fixedParameterBoxStyle relies on.
    WriteAll(F->File("Params.kini"), "[p1]\r\nParam_Type=0\r\nParam_Category=Tests\r\n[p2]\r\nParam_Type=0\r\nParam_Category=Builds\r\n");
    Form = F->NewForm();
}

// Runs after a failed test too. The editors are locals of the test functions, so they are gone
// before the fixture they work on is released.
void TestGroupEditor::cleanup()
{
    F.reset();
    Form = nullptr;
}

void TestGroupEditor::startValues()
{
    // Added before the editor is built, so that the label list can be checked for holding it while
    // the edit text stays empty.
    Form->DisplayLabels().Add(QStringLiteral("Utils"));
    TFormAppGroupEditor e(Form, nullptr);
    QCOMPARE(e.windowTitle(), QStringLiteral("Group Editor"));
    QVERIFY(e.edtGroupName->isEnabled());
    QCOMPARE(e.edtGroupName->text(), QString());
    QCOMPARE(e.edtGroupName->placeholderText(), QStringLiteral("Group Name"));
    QVERIFY(e.cbDisplayLabel->isEditable());
    QCOMPARE(Entries(e.cbDisplayLabel), QStringList{"Utils"});
    QCOMPARE(e.cbDisplayLabel->currentText(), QString());
    // For a new group the partial state stands for "inherited", so neither "always" nor "never" is
    // chosen until the user clicks.
    QCOMPARE(e.chkRunAsAdmin->checkState(), Qt::PartiallyChecked);
    QCOMPARE(e.chkRunAsAdmin->text(), QStringLiteral(" Run as Admin [Inherited]"));
    QCOMPARE(e.edtExeName->placeholderText(), QStringLiteral("Executable File Name"));
    QCOMPARE(e.edtExeName->toolTip(),
             QStringLiteral("If executable file name is empty you can open all the the files inside source folder."));
    QCOMPARE(Entries(e.cbGroupType), (QStringList{"Application", "Folder", "Zip Files"}));
    // The last entry is the start type. It is the one that enables the mask, destination, copy-to
    // and executable boxes as well as branching, so tests can fill them without picking a type
    // first.
    QCOMPARE(e.cbGroupType->currentText(), QStringLiteral("Zip Files"));
    QCOMPARE(Entries(e.cbSourcePrifix), (QStringList{"", "file://"}));
    QCOMPARE(e.cbSourcePrifix->currentIndex(), 0);
    // Read-only blocks typing but not setText, which other tests use to fill these boxes directly.
    for (QLineEdit *box : {e.edtAppSource, e.edtAppSourceCopy, e.edtAppDest}) {
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->text(), QString());
    }
    QCOMPARE(e.edtAppSource->placeholderText(), QStringLiteral("Source Folder"));
    QCOMPARE(e.edtAppSourceCopy->placeholderText(), QStringLiteral("Source Folder"));
    QCOMPARE(e.edtAppDest->placeholderText(), QStringLiteral("Target Folder"));
    QCOMPARE(e.edtFileMask->text(), QStringLiteral("*.*"));
    QCOMPARE(e.edtFileMask->toolTip(), QStringLiteral("Multi format using \";\" [*.mp3;*.wma]. Use \"*\" for folder only."));
    QVERIFY(e.chkCreateFolder->isChecked());
    QCOMPARE(e.chkCreateFolder->text(), QStringLiteral(" Create Folder"));
    QVERIFY(!e.chkParameter->isChecked());
    QCOMPARE(e.chkParameter->text(), QString());
    QVERIFY(e.chkParameter->toolTip().isEmpty());
    QCOMPARE(e.chkParameter->statusTip(), QStringLiteral("Disable parameter browser with a fixed parameter."));
    QVERIFY(!e.cbFixedParams->isEditable());
    QCOMPARE(Entries(e.cbFixedParams), (QStringList{"<kAll>", "Builds", "Tests"}));
    // Index -1 means that no category is chosen although the list has entries; this is also what
    // lets the placeholder show.
    QCOMPARE(e.cbFixedParams->currentIndex(), -1);
    QCOMPARE(e.cbFixedParams->placeholderText(), QStringLiteral("Fixed Prameter"));
    QVERIFY(!e.chkSkipRecent->isChecked());
    QCOMPARE(e.grpBranching->title(), QStringLiteral("  Branching  "));
    for (QCheckBox *box : {e.chkMajor, e.chkMinor, e.chkRelease})
        QVERIFY(!box->isChecked());
    QCOMPARE(e.sEdtCurrBranch->maximum(), 9999);
    QCOMPARE(e.sEdtMainBranch->maximum(), 9999);
    // The two branch numbers depend on a ticked version box, and none is ticked at the start.
    QVERIFY(!e.sEdtCurrBranch->isEnabled());
    QVERIFY(!e.sEdtMainBranch->isEnabled());
    QCOMPARE(e.sEdtNoOfBuilds->maximum(), 25);
    QCOMPARE(e.sEdtNoOfBuilds->value(), 25);
    QVERIFY(!e.chkCreateBranchFolder->isChecked());
    // Disabled at the start although Create Folder is ticked. It becomes enabled in
    // branchingAndCreateFolder, after Create Folder has been clicked off and on again.
    QVERIFY(!e.chkCreateBranchFolder->isEnabled());
    QCOMPARE(e.btnTemplate->text(), QStringLiteral("Template"));
    QCOMPARE(Captions(e.PopupMenuTemplate), (QStringList{"Load", "Delete", "Save"}));
    QVERIFY(e.btnOK->isDefault());
    QCOMPARE(e.btnCancel->text(), QStringLiteral("Cancel"));
    // The remembered texts begin with what the boxes show: the mask already holds "*.*", the other
    // three are empty.
    const TKRememberedTexts &t = e.RememberedTexts();
    QCOMPARE(t.FileMask, QStringLiteral("*.*"));
    QVERIFY(t.Executable.isEmpty() && t.DestFolder.isEmpty() && t.SourceFolderCopyTo.isEmpty());

    // An existing group's name cannot be changed.
    TFormAppGroupEditor existing(Form, Form->AppGroups().AddItem(QStringLiteral("Tools")));
    // The group was passed to the constructor, and the name box is locked before the window has
    // ever been shown.
    QVERIFY(!existing.edtGroupName->isEnabled());
}

// Each row names a target type, the four texts expected after the switch and the state of two
// further controls. In the Folder row the mask and copy-to texts survive, while destination and
// executable are disabled and empty.
void TestGroupEditor::typeChangeEnablesAndEmptiesInOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("texts"); // mask, dest, copy-to, exe ("-" = disabled)
    QTest::addColumn<bool>("createFolder");
    QTest::addColumn<bool>("branching");
    QTest::newRow("Application") << 0 << QStringList{"-", "-", "-", "tool"} << false << false;
    QTest::newRow("Folder") << 1 << QStringList{"*.zip", "-", "/c", "-"} << false << false;
    QTest::newRow("Zip Files") << 2 << QStringList{"*.zip", "/d", "/c", "tool"} << true << true;
}

// Fills the four boxes under the start type, passes through another type and checks what the
// target type leaves. Boxes enabled at the end must show their text even if the type in between
// had emptied them.
void TestGroupEditor::typeChangeEnablesAndEmptiesInOrder()
{
    QFETCH(int, type);
    QFETCH(QStringList, texts);
    TFormAppGroupEditor e(Form, nullptr);
    e.edtFileMask->setText(QStringLiteral("*.zip"));
    e.edtAppDest->setText(QStringLiteral("/d"));
    e.edtAppSourceCopy->setText(QStringLiteral("/c"));
    e.edtExeName->setText(QStringLiteral("tool"));
    // From a type that disables some boxes, then to the one under test.
    PickType(e, type == 0 ? 1 : 0);
    // The Folder and Zip Files rows come from Application, which empties mask, destination and
    // copy-to; the Application row comes from Folder, which empties destination and executable. In
    // the Zip Files row "/d" thus has to come back from the remembered texts.
    PickType(e, type);
    // The order must match the texts column: mask, destination, copy-to, executable.
    const QList<QLineEdit *> boxes{e.edtFileMask, e.edtAppDest, e.edtAppSourceCopy, e.edtExeName};
    for (int i = 0; i < boxes.size(); ++i) {
        const bool enabled = texts.at(i) != QLatin1String("-");
        QVERIFY2(boxes.at(i)->isEnabled() == enabled, qPrintable(boxes.at(i)->objectName()));
        // For a disabled box the "-" marker turns into an empty string, so a text left behind in a
        // disabled box fails the row.
        QCOMPARE(boxes.at(i)->text(), enabled ? texts.at(i) : QString());
    }
    QTEST(e.chkCreateFolder->isEnabled(), "createFolder");
    QTEST(e.grpBranching->isEnabled(), "branching");
    // The ticks of disabled boxes stay as they were.
    QVERIFY(e.chkCreateFolder->isChecked());
}

// Checks which text is remembered when a box was emptied by hand before the type change, and that
// the memory survives several switches in a row.
void TestGroupEditor::typeChangeGivesBackRememberedTexts()
{
    TFormAppGroupEditor e(Form, nullptr);
    e.edtFileMask->setText(QStringLiteral("*.zip"));
    e.edtAppSourceCopy->setText(QStringLiteral("/copy"));
    e.edtAppDest->setText(QStringLiteral("/dest"));
    e.edtExeName->setText(QStringLiteral("run.sh"));
    // Emptied by hand before the switch: the last non-blank text comes back.
    e.edtAppDest->clear();
    // Blanks count as no text. The box holds two spaces at the switch, yet "*.zip" stays
    // remembered and returns with Zip Files.
    e.edtFileMask->setText(QStringLiteral("  "));
    PickType(e, cGroupType_Application);
    QCOMPARE(e.edtFileMask->text(), QString());
    QCOMPARE(e.edtAppDest->text(), QString());
    QCOMPARE(e.edtAppSourceCopy->text(), QString());
    // Application keeps the executable box enabled, so its text is not emptied here, unlike the
    // other three.
    QCOMPARE(e.edtExeName->text(), QStringLiteral("run.sh"));
    PickType(e, cGroupType_ZipFiles);
    QCOMPARE(e.edtFileMask->text(), QStringLiteral("*.zip"));
    QCOMPARE(e.edtAppDest->text(), QStringLiteral("/dest"));
    QCOMPARE(e.edtAppSourceCopy->text(), QStringLiteral("/copy"));
    QCOMPARE(e.edtExeName->text(), QStringLiteral("run.sh"));
    // Folder empties the executable; Zip Files gives it back.
    PickType(e, cGroupType_Folder);
    QCOMPARE(e.edtExeName->text(), QString());
    QVERIFY(!e.edtExeName->isEnabled());
    PickType(e, cGroupType_ZipFiles);
    QCOMPARE(e.edtExeName->text(), QStringLiteral("run.sh"));
}

void TestGroupEditor::branchingAndCreateFolder()
{
    TFormAppGroupEditor e(Form, nullptr);
    // One box is ticked at a time, which shows that any single version tick is enough to enable
    // both numbers, and that removing the last tick disables them again.
    for (QCheckBox *box : {e.chkMajor, e.chkMinor, e.chkRelease}) {
        box->click();
        QVERIFY(e.sEdtMainBranch->isEnabled());
        QVERIFY(e.sEdtCurrBranch->isEnabled());
        box->click();
        QVERIFY(!e.sEdtMainBranch->isEnabled());
        QVERIFY(!e.sEdtCurrBranch->isEnabled());
    }
    // Create Branch Folders follows Create Folder, also through the version boxes.
    e.chkCreateFolder->click();
    QVERIFY(!e.chkCreateBranchFolder->isEnabled());
    e.chkCreateFolder->click();
    QVERIFY(e.chkCreateBranchFolder->isEnabled());
    // setChecked emits toggled but not clicked, unlike the clicks above. The click on Major that
    // follows must not enable Create Branch Folders while Create Folder is off.
    e.chkCreateFolder->setChecked(false);
    e.chkMajor->click();
    QVERIFY(!e.chkCreateBranchFolder->isEnabled());
    // Disabled through the frame, the boxes come back with their own states.
    PickType(e, cGroupType_Application);
    // Major is still ticked; isEnabled() is false because the surrounding frame is disabled, and
    // Qt reports a child of a disabled parent as disabled.
    QVERIFY(!e.sEdtMainBranch->isEnabled());
    PickType(e, cGroupType_ZipFiles);
    // Enabling the frame brings back the child's own state: the number box was enabled by Major,
    // while Create Branch Folders was disabled by Create Folder.
    QVERIFY(e.sEdtMainBranch->isEnabled());
    QVERIFY(!e.chkCreateBranchFolder->isEnabled());
}

void TestGroupEditor::runAsAdminCyclesThroughThreeStates()
{
    TFormAppGroupEditor e(Form, nullptr);
    // The test uses real mouse events, so the window has to be exposed first.
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // The box starts as inherited, so the first click leads to "always". The fourth entry repeats
    // the first to show that the cycle closes.
    const QList<std::pair<Qt::CheckState, QString>> cycle{{Qt::Checked, " Run as Admin [Always]"},
                                                           {Qt::Unchecked, " Run as Admin [Never]"},
                                                           {Qt::PartiallyChecked, " Run as Admin [Inherited]"},
                                                           {Qt::Checked, " Run as Admin [Always]"}};
    for (const auto &[state, caption] : cycle) {
        QTest::mouseClick(e.chkRunAsAdmin, Qt::LeftButton);
        QCOMPARE(e.chkRunAsAdmin->checkState(), state);
        QCOMPARE(e.chkRunAsAdmin->text(), caption);
    }
    TKApplicationGroup g;
    e.AssignGroup(g);
    // Four clicks end on the checked state, which is stored as cbChecked.
    QCOMPARE(g.RunAsAdmin(), cbChecked);
}

// Ticked, the box takes free text that is stored as a fixed parameter; unticked, it picks a
// category. Both meanings share FixedParameter(), and ISFixedParameter() tells them apart.
void TestGroupEditor::fixedParameterBoxStyle()
{
    TFormAppGroupEditor e(Form, nullptr);
    e.chkParameter->click();
    QVERIFY(e.cbFixedParams->isEditable());
    // Quotes and blanks must reach the group unchanged, because the text is a parameter line and
    // not a list entry.
    e.cbFixedParams->setEditText(QStringLiteral("--fast \"a b\""));
    TKApplicationGroup g;
    e.AssignGroup(g);
    QVERIFY(g.ISFixedParameter());
    QCOMPARE(g.FixedParameter(), QStringLiteral("--fast \"a b\""));
    // Picking an entry names a category of the parameter browser.
    e.cbFixedParams->setCurrentIndex(2);
    // Sent by hand for the same reason as in PickType. Choosing an entry has to untick the box and
    // end free editing.
    emit e.cbFixedParams->activated(2);
    QVERIFY(!e.chkParameter->isChecked());
    QVERIFY(!e.cbFixedParams->isEditable());
    QCOMPARE(e.cbFixedParams->currentText(), QStringLiteral("Tests"));
    // The same group is written a second time, so a flag left over from the first write would
    // show.
    e.AssignGroup(g);
    QVERIFY(!g.ISFixedParameter());
    QCOMPARE(g.FixedParameter(), QStringLiteral("Tests"));
}

void TestGroupEditor::keyFilterOnNameAndCategory()
{
    TFormAppGroupEditor e(Form, nullptr);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // The minus, slash, brackets and exclamation mark are dropped; letters, digits, blank, dot and
    // underscore stay. "My-Tool v2.0/[x]_9!" thus becomes "MyTool v2.0x_9".
    QTest::keyClicks(e.edtGroupName, QStringLiteral("My-Tool v2.0/[x]_9!"));
    QCOMPARE(e.edtGroupName->text(), QStringLiteral("MyTool v2.0x_9"));
    // Backspace arrives as a key press as well, so a filter that let through nothing but the
    // permitted characters would block correcting a name.
    QTest::keyClick(e.edtGroupName, Qt::Key_Backspace);
    QCOMPARE(e.edtGroupName->text(), QStringLiteral("MyTool v2.0x_"));
    // The keys go to the combo box's inner line edit, which is the widget that receives typing.
    // The colon and the hash sign are dropped.
    QTest::keyClicks(e.cbDisplayLabel->lineEdit(), QStringLiteral("Web:Tools#1"));
    QCOMPARE(e.cbDisplayLabel->currentText(), QStringLiteral("WebTools1"));
    // Other boxes take everything.
    QTest::keyClicks(e.edtExeName, QStringLiteral("a-b/c"));
    QCOMPARE(e.edtExeName->text(), QStringLiteral("a-b/c"));
}

// Whether the mask follows is settled by its content compared with the name when the name box gets
// the focus, so the test moves the focus explicitly before each phase.
void TestGroupEditor::maskFollowsTheName()
{
    TFormAppGroupEditor e(Form, nullptr);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // Focus events need an active window; setFocus in an inactive one would only note the widget
    // for later.
    e.activateWindow();
    e.edtGroupName->setFocus();
    QTest::keyClicks(e.edtGroupName, QStringLiteral("abc"));
    // "*.*" differs from the empty name, so typing a name leaves the start mask alone.
    QCOMPARE(e.edtFileMask->text(), QStringLiteral("*.*"));
    // The mask emptied, the name box gets the focus again: the mask follows.
    e.edtFileMask->setFocus();
    e.edtFileMask->clear();
    e.edtGroupName->setFocus();
    QTest::keyClicks(e.edtGroupName, QStringLiteral("d"));
    // The mask takes the whole name, not the last key: the name was "abc", and typing "d" gives
    // "abcd" in both boxes.
    QCOMPARE(e.edtFileMask->text(), QStringLiteral("abcd"));
    QTest::keyClick(e.edtGroupName, Qt::Key_Backspace);
    QCOMPARE(e.edtFileMask->text(), QStringLiteral("abc"));
    // A mask that differs from the name stops it.
    e.edtFileMask->setFocus();
    e.edtFileMask->setText(QStringLiteral("*.txt"));
    e.edtGroupName->setFocus();
    QTest::keyClicks(e.edtGroupName, QStringLiteral("e"));
    QCOMPARE(e.edtFileMask->text(), QStringLiteral("*.txt"));
}

void TestGroupEditor::clearButtonsEmptyTheirBox()
{
    TFormAppGroupEditor e(Form, nullptr);
    for (QLineEdit *box : {e.edtGroupName, e.edtAppSource, e.edtAppSourceCopy, e.edtAppDest, e.edtFileMask,
                           e.edtExeName}) {
        box->setText(QStringLiteral("x"));
        // Exactly one action is expected, the one that clears. A second action on one of these
        // boxes would make the first() below ambiguous.
        QCOMPARE(box->actions().size(), 1);
        box->actions().first()->trigger();
        QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    }
}

void TestGroupEditor::folderPickerFillsTheBoxes()
{
    const QString a = F->Dir.filePath(QStringLiteral("src dir"));
    const QString b = F->Dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(a));
    QVERIFY(QDir().mkpath(b));
    TFormAppGroupEditor e(Form, nullptr);
    QStringList titles;
    // Builds one script step per folder. The titles list is captured by reference and outlives the
    // scripts; the folder is copied, because the argument may be a temporary.
    auto pick = [&titles](const QString &aFolder) {
        return [&titles, aFolder](QWidget *aWindow) {
            auto *dialog = qobject_cast<QFileDialog *>(aWindow);
            if (!dialog) {
                titles << QStringLiteral("<not a file dialog>");
                aWindow->close();
                return;
            }
            titles << dialog->windowTitle();
            QVERIFY(dialog->fileMode() == QFileDialog::Directory);
            // An empty folder stands for a user who cancels the picker.
            if (aFolder.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed into the picker's path box, as a user may.
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // "fileNameEdit" is the object name inside Qt's own widget dialog. A native system
            // dialog has no such child, so this check also shows which kind is open.
            QVERIFY(edit);
            edit->setText(aFolder);
            // accept() is protected in QFileDialog, so it is called by name through the meta
            // object.
            QMetaObject::invokeMethod(dialog, "accept");
        };
    };
    {
        // The script is set up before the click, because the picker runs modally and has to be
        // answered while it is open. The braces end this script before the next one starts.
        TKModalScript script({pick(a)});
        e.sBtnBrowseAppSource->click();
        KWAIT_SCRIPT(script);
    }
    QCOMPARE(e.edtAppSource->text(), a);
    // Picking the source also fills the destination, but only when that is empty; the second pick
    // below shows the other case.
    QCOMPARE(e.edtAppDest->text(), a); // the destination was empty
    {
        TKModalScript script({pick(b)});
        e.sBtnBrowseAppSource->click();
        KWAIT_SCRIPT(script);
    }
    QCOMPARE(e.edtAppSource->text(), b);
    QCOMPARE(e.edtAppDest->text(), a); // no longer empty: kept
    {
        // The steps are used in the order of the clicks: destination gets b, copy-to gets a, and
        // the third picker is cancelled.
        TKModalScript script({pick(b), pick(a), pick(QString())});
        e.sBtnBrowseAppDest->click();
        e.sBtnBrowseAppSourceCopy->click();
        e.sBtnBrowseAppSourceCopy->click(); // cancelled
        KWAIT_SCRIPT(script);
    }
    QCOMPARE(e.edtAppDest->text(), b);
    // Still the folder of the second click, so a cancelled picker does not empty the box.
    QCOMPARE(e.edtAppSourceCopy->text(), a);
    // Five pickers were opened in total, 1 + 1 + 3, the cancelled one included.
    QCOMPARE(titles, QStringList(5, QStringLiteral("Select a folder")));
}

// The runAsAdmin numbers are TCheckBoxState values: 0 never, 1 always, 2 inherited. Qt::CheckState
// numbers them differently, with 1 for partial and 2 for checked, so the two must not be mixed.
void TestGroupEditor::loadDataAndAssignGroup_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<int>("runAsAdmin");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("zip, category, inherited") << 2 << false << 2 << "file://";
    QTest::newRow("zip, fixed, always") << 2 << true << 1 << "";
    QTest::newRow("application, never") << 0 << true << 0 << "FILE://";
    QTest::newRow("folder, hand-written prefix") << 1 << false << 2 << "smb://";
}

// Takes a group through the editor and out into a fresh one, so a field that is lost either on
// loading or on writing shows up as a difference.
void TestGroupEditor::loadDataAndAssignGroup()
{
    QFETCH(int, type);
    QFETCH(bool, fixed);
    QFETCH(int, runAsAdmin);
    QFETCH(QString, prefix);
    auto g = Form->AppGroups().AddItem(QStringLiteral("Builds"));
    g->SetGroupType(type);
    g->SetExecutableName(QStringLiteral("bin/app"));
    g->SetSourceFolder(QStringLiteral("/src"));
    g->SetSourceFolderPrefix(prefix);
    g->SetSourceFolderCopyTo(QStringLiteral("/copy"));
    g->SetDestFolder(QStringLiteral("/dest"));
    g->SetFileMask(QStringLiteral("*.zip;*.7z"));
    g->SetDisplayLabel(QStringLiteral("Work"));
    g->SetISFixedParameter(fixed);
    // The category is stored in small letters on purpose: the list has "Tests", and that spelling
    // is expected both in the box and in the written group.
    g->SetFixedParameter(fixed ? QStringLiteral("-x 'a b'") : QStringLiteral("tests"));
    g->SetSkipFromRecent(true);
    g->SetCreateFolder(false);
    g->SetRunAsAdmin(TCheckBoxState(runAsAdmin));
    g->SetIsMinorBranching(true);
    g->SetBranchingPrefix(QStringLiteral("pre_"));
    g->SetBranchingSufix(QStringLiteral("_suf"));
    g->SetMainBranch(12);
    g->SetCurrentBranch(13);
    g->SetNoOfBuilds(7);
    g->SetCreateBranchFolder(true);

    TFormAppGroupEditor e(Form, g);
    e.show(); // the first activation fills the controls
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QCOMPARE(e.edtGroupName->text(), QStringLiteral("Builds"));
    QCOMPARE(e.cbGroupType->currentIndex(), type);
    QCOMPARE(e.chkRunAsAdmin->text(), KRunAsAdminCaption(TCheckBoxState(runAsAdmin)));
    QCOMPARE(e.cbFixedParams->isEditable(), fixed);
    // An unticked fixed parameter names a category: the entry as the list has it.
    QCOMPARE(e.cbFixedParams->currentText(), fixed ? QStringLiteral("-x 'a b'") : QStringLiteral("Tests"));
    // Enabled by the loaded version tick (the frame may disable it as a whole).
    QVERIFY(e.sEdtMainBranch->isEnabledTo(e.grpBranching));
    QCOMPARE(e.grpBranching->isEnabled(), type == cGroupType_ZipFiles);

    TKApplicationGroup out;
    e.AssignGroup(out);
    // The expected texts follow the rules table, so changing the table changes them too. The fixed
    // expectations per type are the rows of typeChangeEnablesAndEmptiesInOrder.
    const TKGroupTypeRules rules = KGroupTypeRules(type);
    QCOMPARE(out.Name(), QStringLiteral("Builds"));
    QCOMPARE(out.GroupType(), type);
    QCOMPARE(out.ExecutableName(), rules.Executable.Enabled ? QStringLiteral("bin/app") : QString());
    // Folders are written with a closing slash: "/src" goes in and "/src/" comes out. The same
    // holds for copy-to and destination where the type enables them.
    QCOMPARE(out.SourceFolder(), QStringLiteral("/src/"));
    QCOMPARE(out.SourceFolderPrefix(), prefix.compare(QLatin1String("file://"), Qt::CaseInsensitive) == 0
                                           ? QStringLiteral("file://")
                                           : prefix);
    QCOMPARE(out.SourceFolderCopyTo(), rules.SourceFolderCopyTo.Enabled ? QStringLiteral("/copy/") : QString());
    QCOMPARE(out.DestFolder(), rules.DestFolder.Enabled ? QStringLiteral("/dest/") : QString());
    QCOMPARE(out.FileMask(), rules.FileMask.Enabled ? QStringLiteral("*.zip;*.7z") : QString());
    QCOMPARE(out.DisplayLabel(), QStringLiteral("Work"));
    QCOMPARE(out.ISFixedParameter(), fixed);
    QCOMPARE(out.FixedParameter(), fixed ? QStringLiteral("-x 'a b'") : QStringLiteral("Tests"));
    QVERIFY(out.SkipFromRecent());
    QVERIFY(!out.CreateFolder());
    QCOMPARE(int(out.RunAsAdmin()), runAsAdmin);
    QVERIFY(!out.IsMajorBranching());
    QVERIFY(out.IsMinorBranching());
    QVERIFY(!out.IsReleaseBranching());
    QCOMPARE(out.BranchingPrefix(), QStringLiteral("pre_"));
    QCOMPARE(out.BranchingSufix(), QStringLiteral("_suf"));
    QCOMPARE(out.MainBranch(), 12);
    QCOMPARE(out.CurrentBranch(), 13);
    QCOMPARE(out.NoOfBuilds(), 7);
    QVERIFY(out.CreateBranchFolder()); // kept even while its box is disabled
}

void TestGroupEditor::existingFolderGroupWithEmptyMask()
{
    auto g = Form->AppGroups().AddItem(QStringLiteral("Docs"));
    g->SetGroupType(cGroupType_Folder);
    g->SetSourceFolder(QStringLiteral("/docs"));
    g->SetCreateFolder(true);
    TFormAppGroupEditor e(Form, g);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // The group has no mask, and the editor shows its start value instead of an empty box.
    QCOMPARE(e.edtFileMask->text(), QStringLiteral("*.*"));
    // The group was stored with Create Folder on, but the Folder type disables that box.
    QVERIFY(!e.chkCreateFolder->isEnabled());
    TKApplicationGroup out;
    e.AssignGroup(out);
    QVERIFY(!out.CreateFolder()); // a disabled Create Folder writes false
}

void TestGroupEditor::displayLabelTakesTheExistingSpelling()
{
    Form->DisplayLabels().Add(QStringLiteral("Utils"));
    TFormAppGroupEditor e(Form, nullptr);
    e.cbDisplayLabel->setEditText(QStringLiteral("uTILS"));
    TKApplicationGroup out;
    e.AssignGroup(out);
    QCOMPARE(out.DisplayLabel(), QStringLiteral("Utils"));
    // Still one entry: a label that differs only in case must not be added beside the existing
    // one.
    QCOMPARE(Form->DisplayLabels().Items(), QStringList{"Utils"});
    e.cbDisplayLabel->setEditText(QStringLiteral("Games"));
    e.AssignGroup(out);
    QCOMPARE(out.DisplayLabel(), QStringLiteral("Games"));
    // Writing a group adds an unknown label to the form's list, here ahead of "Utils" although it
    // came later.
    QCOMPARE(Form->DisplayLabels().Items(), (QStringList{"Games", "Utils"}));
}

// Group names become section headers such as "[New Docs]" in the file. A line break or a closing
// bracket inside the name would end the header early, so both are refused rather than changed.
void TestGroupEditor::okRefusesBadNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "Name cannot be empty";
    QTest::newRow("only blanks") << "    " << "Name cannot be empty";
    QTest::newRow("line break") << "a\nb" << "A name cannot hold a line break.";
    QTest::newRow("bracket") << "a]b" << "A name cannot hold \"]\".";
}

void TestGroupEditor::okRefusesBadNames()
{
    QFETCH(QString, name);
    // A known store content, so the end of the test can show that a refused name changed neither
    // the groups in memory nor the file.
    WriteAll(F->File("Group.kini"), "[Keep]\r\nGroup_Type=0\r\n");
    TFormAppGroupEditor e(Form, nullptr);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    e.edtGroupName->setText(name); // pasted or dropped text passes the key filter
    QList<TKSeenBox> seen;
    TKModalScript script({TKModalScript::Answer(&seen, QMessageBox::Ok)});
    QTest::mouseClick(e.btnOK, Qt::LeftButton);
    KWAIT_SCRIPT(script);
    QCOMPARE(seen.size(), 1);
    QTEST(seen.first().Text, "message");
    QCOMPARE(seen.first().Icon, QMessageBox::Critical);
    QVERIFY(e.isVisible());
    // A dialog's result is Rejected from the start, so this rules out acceptance; the visibility
    // check above is what shows that the window did not close.
    QCOMPARE(e.result(), int(QDialog::Rejected));
    QCOMPARE(Form->AppGroups().Keys(), QStringList{"Keep"});
    QCOMPARE(ReadAll(F->File("Group.kini")), QByteArray("[Keep]\r\nGroup_Type=0\r\n"));
}

void TestGroupEditor::okWithADuplicateNameKeepsTheWindowOpen()
{
    WriteAll(F->File("Group.kini"), "[Docs]\r\nGroup_Type=1\r\n");
    TFormAppGroupEditor e(Form, nullptr);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    e.activateWindow();
    // Must clash with "Docs" after trimming the blanks and ignoring case.
    e.edtGroupName->setText(QStringLiteral(" dOCS "));
    // The focus is put elsewhere first; otherwise the later check could not show that the refusal
    // moved it back to the name box.
    e.edtExeName->setFocus();
    QList<TKSeenBox> seen;
    TKModalScript script({TKModalScript::Answer(&seen, QMessageBox::Ok)});
    QTest::mouseClick(e.btnOK, Qt::LeftButton);
    KWAIT_SCRIPT(script);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().Text, QStringLiteral("Group with same name already exist"));
    QCOMPARE(seen.first().Icon, QMessageBox::Critical);
    QVERIFY(e.isVisible());
    QVERIFY(e.edtGroupName->isEnabled());
    QCOMPARE(e.focusWidget(), e.edtGroupName);
    QCOMPARE(Form->AppGroups().Count(), 1);
    // The editor stood on Zip Files, so type Folder here proves that the existing group was not
    // overwritten by the refused one.
    QCOMPARE(Form->AppGroups().Find(QStringLiteral("docs"))->GroupType(), cGroupType_Folder);
    QCOMPARE(ReadAll(F->File("Group.kini")), QByteArray("[Docs]\r\nGroup_Type=1\r\n"));
}

void TestGroupEditor::okWritesOnlyThatGroupsSection()
{
    // Another group's section, with a key this program never writes, stays
    // byte for byte: OK writes one section, not the whole store.
    const QByteArray other = "; my notes\r\n[Other]\r\nGroup_Type=0\r\nMy_Key=1\r\n";
    WriteAll(F->File("Group.kini"), other);
    // Makes the store read the file before the editor writes to it, and confirms that the
    // hand-written section counts as a group.
    QCOMPARE(Form->AppGroups().Count(), 1);
    TFormAppGroupEditor e(Form, nullptr);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // The blanks around the name must be gone in the store and in the section header, while the
    // one inside stays.
    e.edtGroupName->setText(QStringLiteral("  New Docs  "));
    PickType(e, cGroupType_Folder);
    e.edtAppSource->setText(QStringLiteral("/home/u/Docs"));
    QTest::mouseClick(e.btnOK, Qt::LeftButton);
    QCOMPARE(e.result(), int(QDialog::Accepted));
    QVERIFY(!e.isVisible());
    const TKApplicationGroupPtr g = Form->AppGroups().Find(QStringLiteral("New Docs"));
    QVERIFY(g);
    QCOMPARE(g->Name(), QStringLiteral("New Docs"));
    // Compares the pointers: the editor hands out the very object held in the store, not a copy.
    QCOMPARE(e.AppGroup(), g);
    const QByteArray saved = ReadAll(F->File("Group.kini"));
    // The old content, comment line included, must remain the unchanged beginning; the new section
    // comes after it.
    QVERIFY2(saved.startsWith(other), saved.constData());
    QVERIFY(saved.contains("\r\n[New Docs]\r\nFixed_Param=\r\n"));
    QVERIFY(saved.contains("Source_Folder=/home/u/Docs/\r\n"));
    QVERIFY(saved.contains("Group_Type=1\r\n"));
    // Read back by a fresh store, the group is what the editor showed.
    TKApplicationGroups fresh;
    fresh.LoadData(F->File("Group.kini"));
    // The keys come in sorted order, although "Other" stands first in the file.
    QCOMPARE(fresh.Keys(), (QStringList{"New Docs", "Other"}));
    QCOMPARE(fresh.Find(QStringLiteral("New Docs"))->FileMask(), QStringLiteral("*.*"));
}

void TestGroupEditor::okOnAnExistingGroup()
{
    WriteAll(F->File("Group.kini"), "[A]\r\nGroup_Type=0\r\nExecutable_Name=a\r\n[B]\r\nGroup_Type=0\r\nExecutable_Name=b\r\n");
    const TKApplicationGroupPtr b = Form->AppGroups().Find(QStringLiteral("B"));
    // Changed in memory but not saved. If OK wrote the whole store, this text would reach the
    // file.
    Form->AppGroups().Find(QStringLiteral("A"))->SetExecutableName(QStringLiteral("changed in memory"));
    TFormAppGroupEditor e(Form, b);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QCOMPARE(e.edtExeName->text(), QStringLiteral("b"));
    e.edtExeName->setText(QStringLiteral("b2"));
    QTest::mouseClick(e.btnOK, Qt::LeftButton);
    QCOMPARE(e.result(), int(QDialog::Accepted));
    // b was fetched before the editor opened, so the edit has to go into the same object and not
    // into a replacement.
    QCOMPARE(b->ExecutableName(), QStringLiteral("b2"));
    QCOMPARE(Form->AppGroups().Count(), 2);
    const QByteArray saved = ReadAll(F->File("Group.kini"));
    QVERIFY(saved.contains("Executable_Name=a\r\n"));
    QVERIFY(saved.contains("Executable_Name=b2\r\n"));
    QVERIFY(!saved.contains("changed in memory"));

    // Cancel leaves the group untouched.
    TFormAppGroupEditor cancelled(Form, b);
    cancelled.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cancelled));
    cancelled.edtExeName->setText(QStringLiteral("b3"));
    QTest::mouseClick(cancelled.btnCancel, Qt::LeftButton);
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
    QCOMPARE(b->ExecutableName(), QStringLiteral("b2"));
}

// Follows one editor through loading, saving, cancelling and deleting. The steps build on each
// other: the menu order after one step decides the index used in the next.
void TestGroupEditor::templatesSaveLoadDelete()
{
    // Template "b" has a blank executable and non-default ticks and numbers, so loading it shows
    // both rules: blanks are skipped, the rest replaces. The sections are out of order to test the
    // sorting of the menus.
    WriteAll(F->File("TemplateGroup.kini"),
             "[b]\r\nGroup_Type=2\r\nExecutable_Name=\r\nFile_Mask=*.zip\r\nBranchingNoOfBuilds=5\r\n"
             "Is_MajorBranching=1\r\nSkip_From_Recent=1\r\nRun_As_Admin=1\r\n"
             "[Zeta]\r\nGroup_Type=0\r\n[Alpha]\r\nGroup_Type=0\r\n");
    TFormAppGroupEditor e(Form, nullptr);
    // Ordinal order: capitals before small letters.
    QCOMPARE(Captions(e.PMItemLoadTemplate), (QStringList{"Alpha", "Zeta", "b"}));
    QCOMPARE(Captions(e.PMItemDeleteTemplate), (QStringList{"Alpha", "Zeta", "b"}));
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));

    // Load: blank values keep what the editor holds; type, ticks, numbers replace.
    e.edtGroupName->setText(QStringLiteral("Mine"));
    PickType(e, cGroupType_Application);
    e.edtExeName->setText(QStringLiteral("typed.sh"));
    // Index 2 is "b" in the order Alpha, Zeta, b.
    e.PMItemLoadTemplate->actions().at(2)->trigger();
    QCOMPARE(e.edtGroupName->text(), QStringLiteral("Mine"));
    QCOMPARE(e.edtExeName->text(), QStringLiteral("typed.sh"));
    // The template's type replaces Application, which enables the mask box again, and the
    // template's own "*.zip" appears there.
    QCOMPARE(e.cbGroupType->currentIndex(), cGroupType_ZipFiles);
    QCOMPARE(e.edtFileMask->text(), QStringLiteral("*.zip"));
    QCOMPARE(e.sEdtNoOfBuilds->value(), 5);
    QVERIFY(e.chkMajor->isChecked());
    QVERIFY(e.chkSkipRecent->isChecked());
    QCOMPARE(e.chkRunAsAdmin->text(), QStringLiteral(" Run as Admin [Always]"));

    // Save: a name in use, a blank name, then a new one; each retry is
    // prefilled with the name box's text, not with what was entered.
    QStringList prompts;
    QList<TKSeenBox> seen;
    // Five windows in a row: "zeta" clashes with "Zeta" regardless of case, the blank name is
    // refused, and " Mine " is trimmed and accepted. Each refusal shows a message box before the
    // name is asked again.
    TKModalScript script({Input(&prompts, QStringLiteral("zeta")), TKModalScript::Answer(&seen, QMessageBox::Ok),
                          Input(&prompts, QStringLiteral("   ")), TKModalScript::Answer(&seen, QMessageBox::Ok),
                          Input(&prompts, QStringLiteral(" Mine "))});
    e.PMItemSaveTemplate->trigger();
    KWAIT_SCRIPT(script);
    // Had a retry offered the rejected entry, the second prompt would end in "zeta" and not in
    // "Mine".
    QCOMPARE(prompts, QStringList(3, QStringLiteral("Save Template|Name|Mine")));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).Text, QStringLiteral("A template with same name already exist."));
    QCOMPARE(seen.at(0).Icon, QMessageBox::Critical);
    QCOMPARE(seen.at(1).Text, QStringLiteral("Name cannot be empty"));
    QCOMPARE(Captions(e.PMItemLoadTemplate), (QStringList{"Alpha", "Mine", "Zeta", "b"}));
    QVERIFY(ReadAll(F->File("TemplateGroup.kini")).contains("[Mine]\r\nFixed_Param="));
    QVERIFY(ReadAll(F->File("TemplateGroup.kini")).contains("Executable_Name=typed.sh"));
    QCOMPARE(Form->AppGroups().Count(), 0); // a template is not a group
    // A template may carry a group's name: the stores are apart.

    // Cancel asks nothing more.
    {
        QStringList more;
        // The null text makes the step cancel; since the script has just this one step, a further
        // question would find no answer.
        TKModalScript cancel({Input(&more, QString())});
        e.PMItemSaveTemplate->trigger();
        KWAIT_SCRIPT(cancel);
        QCOMPARE(Captions(e.PMItemLoadTemplate).size(), 4);
    }

    // Delete: No keeps it, Yes erases its section.
    QList<TKSeenBox> asked;
    {
        TKModalScript no({TKModalScript::Answer(&asked, QMessageBox::No)});
        // With "Mine" saved, the order is Alpha, Mine, Zeta, b, so index 2 is now "Zeta". After No
        // the menu is unchanged, and the same index is used again below.
        e.PMItemDeleteTemplate->actions().at(2)->trigger();
        KWAIT_SCRIPT(no);
    }
    QCOMPARE(Captions(e.PMItemDeleteTemplate).size(), 4);
    {
        TKModalScript yes({TKModalScript::Answer(&asked, QMessageBox::Yes)});
        e.PMItemDeleteTemplate->actions().at(2)->trigger();
        KWAIT_SCRIPT(yes);
    }
    // Retries while events are processed, so a menu rebuilt after the trigger has returned is
    // accepted too. The load menu can then be compared directly.
    QTRY_COMPARE(Captions(e.PMItemDeleteTemplate), (QStringList{"Alpha", "Mine", "b"}));
    QCOMPARE(Captions(e.PMItemLoadTemplate), (QStringList{"Alpha", "Mine", "b"}));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0).Text, QStringLiteral("Are you sure you want to delete Zeta"));
    QCOMPARE(asked.at(0).Icon, QMessageBox::Question);
    // No is the default button, so a hasty Enter does not delete anything.
    QCOMPARE(asked.at(0).DefaultButton, QMessageBox::No);
    const QByteArray file = ReadAll(F->File("TemplateGroup.kini"));
    QVERIFY(!file.contains("[Zeta]"));
    QVERIFY(file.contains("[Alpha]"));
    QVERIFY(file.contains("[Mine]"));
}

void TestGroupEditor::templateMayCarryAGroupsName()
{
    Form->AppGroups().AddItem(QStringLiteral("Docs"));
    TFormAppGroupEditor e(Form, nullptr);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QStringList prompts;
    // "docs" differs from the group "Docs" only in case, so it would be refused if template names
    // were checked against the groups. The script has no step for such a message.
    TKModalScript script({Input(&prompts, QStringLiteral("docs"))});
    e.PMItemSaveTemplate->trigger();
    KWAIT_SCRIPT(script);
    QCOMPARE(Captions(e.PMItemLoadTemplate), QStringList{"docs"});
    QVERIFY(ReadAll(F->File("TemplateGroup.kini")).startsWith("[docs]\r\n"));
    // The group keeps its own spelling and no second one appears.
    QCOMPARE(Form->AppGroups().Keys(), QStringList{"Docs"});
}

void TestGroupEditor::groupFileReadOnlyInPartIsNeverRewritten()
{
    // A byte order mark that the rest of the file does not live up to: the
    // file cannot be read whole, so no write may replace it.
    const QByteArray broken = "\xEF\xBB\xBF[Kept]\r\nGroup_Type=0\r\nExecutable_Name=\xFF\xFE\r\n";
    // The mark announces UTF-8, but the bytes FF FE in the executable name can never occur in
    // valid UTF-8, so decoding fails partway through the file.
    WriteAll(F->File("Group.kini"), broken);
    QList<TKSeenBox> seen;
    {
        TKModalScript warned({TKModalScript::Answer(&seen, QMessageBox::Ok)});
        // The first use of the store is what reads the file, so the warning appears during this
        // call and the script has to be waiting already.
        QVERIFY(!Form->AppGroups().IsLoaded());
        KWAIT_SCRIPT(warned);
    }
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen.first().Text.startsWith(QStringLiteral("Group.kini could not be read completely")));

    TFormAppGroupEditor e(Form, nullptr);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    e.edtGroupName->setText(QStringLiteral("New"));
    // The answers go into the same list as the warning, which is why two boxes are expected
    // afterwards.
    TKModalScript failed({TKModalScript::Answer(&seen, QMessageBox::Ok)});
    QTest::mouseClick(e.btnOK, Qt::LeftButton);
    KWAIT_SCRIPT(failed);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.last().Icon, QMessageBox::Critical);
    QVERIFY(e.isVisible()); // the error reached the user; the editor stays
    // Compared byte for byte, because a rewrite from the part that could be read would lose the
    // rest of the user's file.
    QCOMPARE(ReadAll(F->File("Group.kini")), broken);
}

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is declared
// in this source file, so its moc output has to be included below it.
QTEST_MAIN(TestGroupEditor)
#include "tst_groupeditor.moc"
