/*
 * Edits one application group in a dialog and saves it to the group file. The constructor builds
 * the controls and fills their lists; the first show copies an existing group into them with
 * LoadData, and OK copies them back with AssignGroup and saves. A null FAppGroup means a new
 * group, which joins the store only on OK. FTemp holds the texts of boxes that depend on the group
 * type, so they can return after a type that disables them. Templates use the same two copying
 * methods, and CreatGroupFromFile opens the window for a path.
 */
#include "shell/Kovra.Launcher.UI.AppGroupEditor.h"

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "infrastructure/Kovra.Utils.h"
#include "platform/Kovra.Utils.Gui.h"
#include "shell/Kovra.Launcher.Config.h"
#include "shell/UnitMDIMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The editor opened by CreatGroupFromFile, or null when there is none. It does not own the window.
TFormAppGroupEditor *FormAppGroupEditor = nullptr;

namespace {

// The entry ahead of the parameter categories. AssignGroup stores the text of the chosen entry, so
// this exact text ends up in the group when it is picked.
QString ParameterAll() { return QStringLiteral("<kAll>"); }

// The entry of a list box equal to aText ignoring ASCII case, or -1.
int EntryIndex(const QComboBox *aBox, const QString &aText)
{
    // The first match wins. The -1 for no match is also QComboBox's index for nothing selected, so
    // callers may pass the result straight to setCurrentIndex.
    for (int i = 0; i < aBox->count(); ++i)
        if (KSameText(aBox->itemText(i), aText))
            return i;
    return -1;
}

bool AskDelete(QWidget *aParent, const QString &aText)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), aText, QMessageBox::Yes | QMessageBox::No,
                    aParent);
    // No is the default button, so a hasty Enter deletes nothing; any result other than Yes counts
    // as a refusal.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Menu captions show names as they are, never as accelerators.
QString MenuCaption(const QString &aName) { return QString(aName).replace(u'&', QStringLiteral("&&")); }

} // namespace

// ---------------------------------------------------------------------------
// Creation

TFormAppGroupEditor::TFormAppGroupEditor(TFormMDIMain *aOwner, const TKApplicationGroupPtr &aAppGroup)
    : QDialog(aOwner), FOwner(aOwner)
{
    // The owner must not be null: the label and category lists, both group stores and the folder
    // of the files are all reached through FOwner.
    Q_ASSERT_X(aOwner, "TFormAppGroupEditor", "Owner cannot be nil");
    FInitialized = false;
    CreateControls();
    cbFixedParams->addItem(ParameterAll());
    cbFixedParams->addItems(FOwner->ParamCategories().Items());
    cbFixedParams->setCurrentIndex(-1);
    FAppGroup = aAppGroup;
    // A name can be typed only for a new group. An existing group is found in the store by its
    // name, so the box is locked for it.
    edtGroupName->setEnabled(!aAppGroup);
    FormCreate();
}

TFormAppGroupEditor::~TFormAppGroupEditor()
{
    // The check keeps a second editor's entry intact: an instance clears the global only when it
    // is the one registered there.
    if (FormAppGroupEditor == this)
        FormAppGroupEditor = nullptr;
}

void TFormAppGroupEditor::FormCreate()
{
    cbDisplayLabel->addItems(FOwner->DisplayLabels().Items());
    // Filling an empty QComboBox selects its first entry. Without these two lines a new group
    // would start with the first label already chosen.
    cbDisplayLabel->setCurrentIndex(-1);
    cbDisplayLabel->setEditText(QString());
    // The starting texts were set before textChanged was connected, so they are copied here by
    // hand; FileMask, for instance, starts as "*.*".
    FTemp.Executable = edtExeName->text();
    FTemp.DestFolder = edtAppDest->text();
    FTemp.FileMask = edtFileMask->text();
    FTemp.SourceFolderCopyTo = edtAppSourceCopy->text();
    ReloadTemplatesMenu();
}

void TFormAppGroupEditor::showEvent(QShowEvent *aEvent)
{
    QDialog::showEvent(aEvent);
    FormActivate();
}

void TFormAppGroupEditor::FormActivate()
{
    // showEvent comes again each time the window is shown. Loading just once keeps a later show
    // from overwriting what the user has typed.
    if (FInitialized)
        return;
    FInitialized = true;
    if (FAppGroup)
        LoadData(FAppGroup, false);
}

// ---------------------------------------------------------------------------
// Key filter, name and mask

bool TFormAppGroupEditor::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // The character filter covers the name and category boxes, the focus rule just the name box.
    // Returning true swallows the key. Pasted text does not come through here as typed characters,
    // so btnOKClick checks the name again.
    const bool nameBox = aWatched == edtGroupName;
    if ((nameBox || aWatched == cbDisplayLabel->lineEdit()) && aEvent->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(aEvent)->text();
        // Only typed characters are filtered; keys without one (arrows,
        // Delete, shortcuts) keep working.
        if (text.size() == 1 && text.at(0).isPrint() && !KGroupNameKeyAccepted(text.at(0)))
            return true;
    }
    if (nameBox && aEvent->type() == QEvent::FocusIn)
        edtGroupNameEnter();
    return QDialog::eventFilter(aWatched, aEvent);
}

void TFormAppGroupEditor::edtGroupNameEnter()
{
    // Decided when the name box gets the focus, because after the first typed letter the two texts
    // would no longer be equal. With name and mask both "Tools", typing "Tools2" carries the mask
    // along; with the mask "*.mp3" it stays as it is.
    FUpdateFileMakWithName = edtFileMask->text().isEmpty() || edtFileMask->text() == edtGroupName->text();
}

void TFormAppGroupEditor::edtGroupNameChange()
{
    // Changes from code arrive here too, such as the corrected name btnOKClick puts into the box,
    // so a mask that follows is up to date before AssignGroup reads it.
    if (FUpdateFileMakWithName)
        edtFileMask->setText(edtGroupName->text());
}

void TFormAppGroupEditor::edtAppSourceRightButtonClick(QLineEdit *aBox)
{
    if (aBox)
        aBox->clear();
}

// ---------------------------------------------------------------------------
// Rules between the controls

void TFormAppGroupEditor::ApplyBoxRule(QLineEdit *aBox, const TKTypeBoxRule &aRule, const QString &aRemembered)
{
    // A disabled box is also emptied, so AssignGroup stores an empty text for a field the group
    // type does not use. The remembered text comes back when a type enables the box.
    aBox->setEnabled(aRule.Enabled);
    aBox->setText(aRule.Enabled ? aRemembered : QString());
}

void TFormAppGroupEditor::cbGroupTypeChange()
{
    // Besides a pick by the user, LoadData and CreatGroupFromFile call this directly, since
    // setCurrentIndex does not emit activated.
    const TKGroupTypeRules rules = KGroupTypeRules(cbGroupType->currentIndex());
    chkCreateFolder->setEnabled(rules.CreateFolderEnabled);
    grpBranching->setEnabled(rules.BranchingEnabled);
    // Copies: setting a box's text may change the remembered texts.
    const TKRememberedTexts temp = FTemp;
    ApplyBoxRule(edtFileMask, rules.FileMask, temp.FileMask);
    ApplyBoxRule(edtAppDest, rules.DestFolder, temp.DestFolder);
    ApplyBoxRule(edtAppSourceCopy, rules.SourceFolderCopyTo, temp.SourceFolderCopyTo);
    ApplyBoxRule(edtExeName, rules.Executable, temp.Executable);
}

void TFormAppGroupEditor::chkMajorClick()
{
    // One ticked version is enough to enable both branch numbers. With none ticked they are
    // disabled but keep their values, which AssignGroup still stores.
    const bool anyVersion = chkMajor->isChecked() || chkMinor->isChecked() || chkRelease->isChecked();
    sEdtMainBranch->setEnabled(anyVersion);
    sEdtCurrBranch->setEnabled(anyVersion);
    chkCreateFolderClick();
}

void TFormAppGroupEditor::chkCreateFolderClick()
{
    chkCreateBranchFolder->setEnabled(chkCreateFolder->isChecked());
}

TCheckBoxState TFormAppGroupEditor::RunAsAdminState() const
{
    switch (chkRunAsAdmin->checkState()) {
    case Qt::Unchecked: return cbUnchecked;
    case Qt::Checked: return cbChecked;
    default: return cbGrayed;
    }
}

void TFormAppGroupEditor::SetRunAsAdminState(TCheckBoxState aState)
{
    // The reverse of RunAsAdminState: a state that is neither cbUnchecked nor cbChecked becomes
    // the partial one.
    chkRunAsAdmin->setCheckState(aState == cbUnchecked ? Qt::Unchecked
                                 : aState == cbChecked ? Qt::Checked
                                                       : Qt::PartiallyChecked);
}

void TFormAppGroupEditor::chkRunAsAdminClick()
{
    chkRunAsAdmin->setText(KRunAsAdminCaption(RunAsAdminState()));
}

void TFormAppGroupEditor::chkParameterClick()
{
    // Ticked: a fixed parameter typed freely; unticked: a category picked
    // from the list.
    const QString text = cbFixedParams->currentText();
    const bool editable = chkParameter->isChecked();
    // Makes repeated calls harmless: LoadData calls this after setChecked, which may already have
    // run it through toggled.
    if (cbFixedParams->isEditable() == editable)
        return;
    // Switching creates or removes the inner line edit. The text was therefore read beforehand,
    // and the placeholder is set anew each time the box becomes editable.
    cbFixedParams->setEditable(editable);
    if (editable) {
        cbFixedParams->setInsertPolicy(QComboBox::NoInsert);
        cbFixedParams->lineEdit()->setPlaceholderText(QStringLiteral("Fixed Prameter"));
        cbFixedParams->setEditText(text);
    } else {
        // Back in list mode the typed text survives only if it is an entry: "<KALL>" selects
        // "<kAll>", while a text not in the list leaves nothing selected.
        cbFixedParams->setCurrentIndex(EntryIndex(cbFixedParams, text));
    }
}

void TFormAppGroupEditor::cbFixedParamsSelect()
{
    // Picking an entry means a category is wanted. Unticking runs chkParameterClick through
    // toggled, which makes the box a plain list again and selects the entry with the same text.
    chkParameter->setChecked(false);
}

// ---------------------------------------------------------------------------
// Folders

void TFormAppGroupEditor::sBtnBrowseAppSourceClick(QLineEdit *aBox)
{
    // Qt's own picker: it has the button for a new folder and the box for a
    // typed path on every desktop.
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select a folder"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // An empty result means the user cancelled, and the box keeps its folder.
    if (folder.isEmpty())
        return;
    if (aBox == edtAppSource) {
        edtAppSource->setText(folder);
        // The source folder also fills an empty destination, but a destination already entered is
        // kept. This happens on browsing only, not when code sets the source.
        if (edtAppDest->text().isEmpty())
            edtAppDest->setText(folder);
    } else if (aBox) {
        aBox->setText(folder);
    }
}

// ---------------------------------------------------------------------------
// Group <-> controls

void TFormAppGroupEditor::LoadData(const TKApplicationGroupPtr &aAppGroup, bool aIsTemplate)
{
    if (!aAppGroup)
        return;
    const TKApplicationGroup &g = *aAppGroup;
    // A template leaves the name box alone, because the name belongs to the group being edited.
    if (!aIsTemplate)
        edtGroupName->setText(g.Name());
    // A blank text in a template, spaces included, leaves the box as it is: a template without a
    // destination keeps the one already entered. A group's own blanks are copied. The rule covers
    // texts only; ticks, numbers and the type are overwritten in both cases.
    auto setText = [aIsTemplate](auto aSetter, const QString &aValue) {
        if (aIsTemplate && aValue.trimmed().isEmpty())
            return;
        aSetter(aValue);
    };
    setText([this](const QString &v) { edtExeName->setText(v); }, g.ExecutableName());
    setText([this](const QString &v) { edtAppSource->setText(v); }, g.SourceFolder());
    setText([this](const QString &v) { edtAppSourceCopy->setText(v); }, g.SourceFolderCopyTo());
    setText([this](const QString &v) { edtAppDest->setText(v); }, g.DestFolder());
    setText([this](const QString &v) { edtFileMask->setText(v); }, g.FileMask());
    setText([this](const QString &v) { edtPrefix->setText(v); }, g.BranchingPrefix());
    setText([this](const QString &v) { edtSufix->setText(v); }, g.BranchingSufix());
    setText([this](const QString &v) { cbDisplayLabel->setEditText(v); }, g.DisplayLabel());

    // The mode comes before the text, since setEditText has no effect on a box that is not
    // editable. The direct call covers the case where the tick does not change and toggled is not
    // emitted.
    chkParameter->setChecked(g.ISFixedParameter());
    chkParameterClick();
    if (g.ISFixedParameter())
        setText([this](const QString &v) { cbFixedParams->setEditText(v); }, g.FixedParameter());
    else
        cbFixedParams->setCurrentIndex(EntryIndex(cbFixedParams, g.FixedParameter()));

    // An unknown type is brought into range, so a value below the first type selects Application
    // and one above the last selects Zip Files. The combo box thus has a valid index.
    cbGroupType->setCurrentIndex(qBound(cGroupType_Application, g.GroupType(), cGroupType_ZipFiles));
    int prefix = EntryIndex(cbSourcePrifix, g.SourceFolderPrefix());
    if (prefix < 0) {
        // A prefix written by hand is kept rather than lost on the next OK.
        cbSourcePrifix->addItem(g.SourceFolderPrefix());
        // The added entry is the last one: with the two built-in prefixes the count becomes 3 and
        // the index 2.
        prefix = cbSourcePrifix->count() - 1;
    }
    cbSourcePrifix->setCurrentIndex(prefix);
    chkCreateFolder->setChecked(g.CreateFolder());
    chkSkipRecent->setChecked(g.SkipFromRecent());
    SetRunAsAdminState(g.RunAsAdmin());
    chkMajor->setChecked(g.IsMajorBranching());
    chkMinor->setChecked(g.IsMinorBranching());
    chkRelease->setChecked(g.IsReleaseBranching());
    chkCreateBranchFolder->setChecked(g.CreateBranchFolder());
    sEdtMainBranch->setValue(g.MainBranch());
    sEdtNoOfBuilds->setValue(g.NoOfBuilds());
    sEdtCurrBranch->setValue(g.CurrentBranch());

    // Comes last because it rewrites the boxes from FTemp, which the texts set above have passed
    // through, and empties those the loaded type does not use.
    cbGroupTypeChange();
    // Setting the same state again emits no stateChanged, so the caption is refreshed here in any
    // case.
    chkRunAsAdminClick();
}

void TFormAppGroupEditor::AssignGroup(TKApplicationGroup &aAppGroup)
{
    const QString label = cbDisplayLabel->currentText().trimmed();
    // A new label is added to the owner's shared list, and the text AddText returns is what the
    // group gets. A blank label stays out of the list.
    aAppGroup.SetDisplayLabel(label.isEmpty() ? QString() : hTStringList::AddText(FOwner->DisplayLabels(), label));
    // The same field holds a free text or a category name; the flag stored next tells which, and
    // LoadData chooses its mode by it.
    aAppGroup.SetFixedParameter(cbFixedParams->currentText());
    aAppGroup.SetISFixedParameter(chkParameter->isChecked());
    aAppGroup.SetExecutableName(edtExeName->text());
    aAppGroup.SetName(edtGroupName->text());
    aAppGroup.SetSourceFolder(edtAppSource->text());
    // Index 0 is the empty entry and -1 means no selection; both are stored as no prefix.
    aAppGroup.SetSourceFolderPrefix(cbSourcePrifix->currentIndex() <= 0 ? QString() : cbSourcePrifix->currentText());
    aAppGroup.SetSourceFolderCopyTo(edtAppSourceCopy->text());
    aAppGroup.SetDestFolder(edtAppDest->text());
    aAppGroup.SetFileMask(edtFileMask->text());
    // A type that disables this box leaves its tick in place, so a disabled box is stored as false
    // whatever the tick says.
    aAppGroup.SetCreateFolder(chkCreateFolder->isEnabled() && chkCreateFolder->isChecked());
    aAppGroup.SetSkipFromRecent(chkSkipRecent->isChecked());
    aAppGroup.SetRunAsAdmin(RunAsAdminState());
    aAppGroup.SetGroupType(cbGroupType->currentIndex());
    aAppGroup.SetIsMajorBranching(chkMajor->isChecked());
    aAppGroup.SetIsMinorBranching(chkMinor->isChecked());
    aAppGroup.SetIsReleaseBranching(chkRelease->isChecked());
    aAppGroup.SetBranchingPrefix(edtPrefix->text());
    aAppGroup.SetBranchingSufix(edtSufix->text());
    aAppGroup.SetMainBranch(sEdtMainBranch->value());
    aAppGroup.SetCurrentBranch(sEdtCurrBranch->value());
    aAppGroup.SetNoOfBuilds(sEdtNoOfBuilds->value());
    aAppGroup.SetCreateBranchFolder(chkCreateBranchFolder->isChecked());
}

void TFormAppGroupEditor::ShowInputError(const QString &aText)
{
    QMessageBox::critical(this, QStringLiteral("Error"), aText);
}

void TFormAppGroupEditor::btnOKClick()
{
    if (!FAppGroup) {
        const QString name = KGroupNameOnEntry(edtGroupName->text());
        const QString problem = KGroupNameProblem(name);
        if (!problem.isEmpty()) {
            ShowInputError(problem);
            edtGroupName->setFocus();
            return;
        }
        // AssignGroup takes the name from the box, so the adjusted name has to be put there first.
        if (name != edtGroupName->text())
            edtGroupName->setText(name);
        try {
            FAppGroup = FOwner->AppGroups().AddItem(name);
        } catch (...) {
            // A group of that name exists: the store says so, the window
            // stays open with what was typed.
            edtGroupName->setFocus();
            KShowUnhandledError(std::current_exception());
            return;
        }
        // The group is in the store from now on; its name cannot change.
        edtGroupName->setEnabled(false);
    }
    // If this fails the window stays open with FAppGroup already set, so the next OK skips the
    // creation above and tries to save again instead of adding the group twice.
    try {
        AssignGroup(*FAppGroup);
        FAppGroup->SaveData(FOwner->ParentFolder() + QString::fromLatin1(cGroup_INI));
    } catch (...) {
        KShowUnhandledError(std::current_exception());
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------
// Templates

void TFormAppGroupEditor::ReloadTemplatesMenu()
{
    TKApplicationGroups &templates = FOwner->AppGroupTemplates();
    QStringList names = templates.Keys();
    std::sort(names.begin(), names.end()); // ordinal, letter case significant
    // Clearing a menu deletes the actions it owns along with their connections, so no entry of the
    // previous list can still fire.
    PMItemLoadTemplate->clear();
    PMItemDeleteTemplate->clear();
    for (const QString &name : names) {
        const TKApplicationGroupPtr t = templates.Find(name);
        if (!t)
            continue;
        QAction *load = PMItemLoadTemplate->addAction(MenuCaption(name));
        connect(load, &QAction::triggered, this, [this, t] { KRunHandler([&] { TemplateLoadClick(t); }); });
        QAction *del = PMItemDeleteTemplate->addAction(MenuCaption(name));
        // Queued: the handler rebuilds the very menu that delivers the click.
        connect(del, &QAction::triggered, this, [this, t] { KRunHandler([&] { TemplateDeleteClick(t); }); },
                Qt::QueuedConnection);
    }
}

void TFormAppGroupEditor::TemplateLoadClick(const TKApplicationGroupPtr &aTemplate)
{
    LoadData(aTemplate, true);
}

void TFormAppGroupEditor::TemplateDeleteClick(const TKApplicationGroupPtr &aTemplate)
{
    // The null test comes first, as the question needs the template's name.
    if (!aTemplate || !AskDelete(this, QStringLiteral("Are you sure you want to delete ") + aTemplate->Name()))
        return;
    FOwner->AppGroupTemplates().DeleteGroup(FOwner->ParentFolder() + QString::fromLatin1(cTemplateGroup_INI),
                                            aTemplate->Name());
    ReloadTemplatesMenu();
}

void TFormAppGroupEditor::PMItemSaveTemplateClick()
{
    TKApplicationGroups &templates = FOwner->AppGroupTemplates();
    // Asks again after a bad or taken name, until one is accepted or the user cancels. Each round
    // proposes the name of the group, not the refused one.
    for (;;) {
        bool ok = false;
        const QString entered =
            KAskText(this, QStringLiteral("Save Template"), QStringLiteral("Name"), edtGroupName->text(), &ok);
        if (!ok)
            return;
        const QString name = KGroupNameOnEntry(entered);
        const QString problem = KGroupNameProblem(name);
        if (!problem.isEmpty()) {
            ShowInputError(problem);
            continue;
        }
        TKApplicationGroupPtr t;
        try {
            t = templates.AddItem(name);
        } catch (...) {
            ShowInputError(QString::fromLatin1(cTemplateExists));
            continue;
        }
        AssignGroup(*t);
        // AssignGroup has just written the name from the group's box. With group "Tools" and
        // template "Base" the template would be called "Tools" without this line.
        t->SetName(name);
        t->SaveData(FOwner->ParentFolder() + QString::fromLatin1(cTemplateGroup_INI));
        ReloadTemplatesMenu();
        return;
    }
}

// ---------------------------------------------------------------------------
// A group from a dropped path

int TFormAppGroupEditor::CreatGroupFromFile(const QString &aFileName)
{
    // Works on an editor it creates itself, owned by the global main window, and uses no state of
    // the current object.
    TFormMDIMain *owner = FormMDIMain;
    Q_ASSERT_X(owner, "CreatGroupFromFile", "Owner cannot be nil");
    const QString name = KPathLastComponent(aFileName);
    // A group already named like the last part of the path is opened for editing, and the path
    // then changes nothing in it. Without a match the window is filled in for a new group below.
    const TKApplicationGroupPtr group = name.isEmpty() ? nullptr : owner->AppGroups().Find(name);
    auto *editor = new TFormAppGroupEditor(owner, group);
    FormAppGroupEditor = editor;
    // An empty path skips the filling in and opens the window with its start values.
    if (!group && !aFileName.isEmpty()) {
        const TKGroupFromPath g = KGroupFromPath(aFileName, QFileInfo(aFileName).isDir());
        editor->edtAppDest->clear();
        // Folder is the first assumption; the branch for a file replaces it with Application.
        editor->cbGroupType->setCurrentIndex(cGroupType_Folder);
        editor->edtGroupName->setText(g.Name);
        if (g.IsFolder) {
            editor->edtAppSource->setText(g.SourceFolder);
            editor->chkCreateFolder->setChecked(false);
            editor->chkSkipRecent->setChecked(true);
            // The tick runs chkParameterClick through toggled, so the parameter box is ready for a
            // free text.
            editor->chkParameter->setChecked(true);
        } else {
            editor->edtFileMask->clear();
            editor->cbGroupType->setCurrentIndex(cGroupType_Application);
            editor->edtExeName->setText(editor->edtGroupName->text());
            editor->edtAppSource->setText(g.SourceFolder);
            editor->cbFixedParams->setCurrentIndex(-1);
        }
        // Runs after the texts are set, since it puts the remembered ones back into the enabled
        // boxes and empties the others.
        editor->cbGroupTypeChange();
    }
    int result = QDialog::Rejected;
    try {
        result = editor->exec();
    } catch (...) {
        // The editor is deleted on this path too, before the exception goes on to the caller.
        delete editor;
        FormAppGroupEditor = nullptr;
        throw;
    }
    delete editor;
    FormAppGroupEditor = nullptr;
    // Accepted means the group was saved, as btnOKClick calls accept only after SaveData has
    // returned.
    return result;
}
