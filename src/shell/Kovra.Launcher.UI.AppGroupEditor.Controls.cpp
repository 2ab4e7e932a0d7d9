// The group editor's window: its controls, their start values and the
// wiring of their handlers.

#include "shell/Kovra.Launcher.UI.AppGroupEditor.h"

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "platform/KWindowPlacement.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The size the window opens with, not a fixed one: the layout stretches when the user resizes it.
constexpr int cClientWidth = 371;
constexpr int cClientHeight = 429;
// The upper limit of both branch boxes. QSpinBox clamps what it is given, so a loaded 12000 would
// show as 9999, and AssignGroup reads the number back from the box.
constexpr int cMaxBranch = 9999;
constexpr int cMaxNoOfBuilds = 25;

// The position in this list is the group type itself: AssignGroup stores the combo box index and
// LoadData selects by it. The order must therefore agree with the cGroupType_ constants.
const char *const cTypeNames[] = {"Application", "Folder", "Zip Files"};

} // namespace

// Puts a clear action inside the box. It empties the box from code, so it also works on the
// read-only folder boxes, where the user cannot delete the text by typing. The action belongs to
// the box and goes away with it.
void TFormAppGroupEditor::AddClearButton(QLineEdit *aBox)
{
    QAction *button = aBox->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                      QLineEdit::TrailingPosition);
    connect(button, &QAction::triggered, this, [this, aBox] { edtAppSourceRightButtonClick(aBox); });
}

// Makes a folder box with its browse button. The button comes back through aBrowse, which the
// callers bind to a member, so that member is valid only after this call. Both widgets get aParent
// as owner, and the caller still has to place them in a layout.
QLineEdit *TFormAppGroupEditor::FolderBox(QWidget *aParent, const QString &aHint, QToolButton *&aBrowse)
{
    auto *box = new QLineEdit(aParent);
    // Read-only stops typing but not setText, so the folder picker, LoadData and
    // CreatGroupFromFile can still fill the box.
    box->setReadOnly(true);
    box->setPlaceholderText(aHint);
    AddClearButton(box);
    aBrowse = new QToolButton(aParent);
    aBrowse->setText(QStringLiteral("..."));
    // The box pointer is captured by value, as the local variable is gone by the time of a click.
    // It tells the shared handler which of the three folder boxes to fill.
    connect(aBrowse, &QToolButton::clicked, this, [this, box] { KRunHandler([&] { sBtnBrowseAppSourceClick(box); }); });
    return box;
}

// Runs once, from the constructor, before anything else touches a control. Start values are set
// first and the handlers for changes are connected at the end, so setting those values runs none
// of them; FormCreate then copies the starting texts into FTemp itself.
void TFormAppGroupEditor::CreateControls()
{
    setWindowTitle(QStringLiteral("Group Editor"));
    // CustomizeWindowHint drops the default title bar buttons, which leaves the title and the
    // close button that are asked for here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Four columns: captions in column 0, controls in 1 to 3. The grid has no parent yet and is
    // taken over by the outer layout below, which is why each widget names its own parent.
    auto *grid = new QGridLayout;
    int row = 0;
    auto label = [this, grid](const char *aText, int aRow) {
        grid->addWidget(new QLabel(QString::fromLatin1(aText), this), aRow, 0);
    };

    label("Name", row);
    edtGroupName = new QLineEdit(this);
    edtGroupName->setObjectName(QStringLiteral("edtGroupName"));
    edtGroupName->setPlaceholderText(QStringLiteral("Group Name"));
    AddClearButton(edtGroupName);
    // The filter drops characters a group name may not have and, when the box gets the focus,
    // decides whether the file mask follows the name.
    edtGroupName->installEventFilter(this);
    grid->addWidget(edtGroupName, row, 1, 1, 3);

    label("Category", ++row);
    cbDisplayLabel = new QComboBox(this);
    cbDisplayLabel->setObjectName(QStringLiteral("cbDisplayLabel"));
    cbDisplayLabel->setEditable(true);
    // Enter does not add the typed text to the list. A new label joins the shared labels in
    // AssignGroup instead.
    cbDisplayLabel->setInsertPolicy(QComboBox::NoInsert);
    cbDisplayLabel->setFixedWidth(105);
    // Key presses arrive at the inner line edit, not at the combo box, so the filter goes there.
    // The line edit exists only once the box is editable, hence the order.
    cbDisplayLabel->lineEdit()->installEventFilter(this);
    grid->addWidget(cbDisplayLabel, row, 1);
    chkRunAsAdmin = new QCheckBox(this);
    chkRunAsAdmin->setObjectName(QStringLiteral("chkRunAsAdmin"));
    chkRunAsAdmin->setTristate(true);
    // The middle state stands for cbGrayed. The caption is set by hand below because stateChanged
    // has no handler yet.
    chkRunAsAdmin->setCheckState(Qt::PartiallyChecked);
    chkRunAsAdmin->setText(KRunAsAdminCaption(cbGrayed));
    grid->addWidget(chkRunAsAdmin, row, 2, 1, 2);

    label("Executable", ++row);
    edtExeName = new QLineEdit(this);
    edtExeName->setObjectName(QStringLiteral("edtExeName"));
    edtExeName->setPlaceholderText(QStringLiteral("Executable File Name"));
    edtExeName->setToolTip(
        QStringLiteral("If executable file name is empty you can open all the the files inside source folder."));
    AddClearButton(edtExeName);
    grid->addWidget(edtExeName, row, 1, 1, 2);
    cbGroupType = new QComboBox(this);
    cbGroupType->setObjectName(QStringLiteral("cbGroupType"));
    for (const char *name : cTypeNames)
        cbGroupType->addItem(QString::fromLatin1(name));
    cbGroupType->setCurrentIndex(cGroupType_ZipFiles);
    grid->addWidget(cbGroupType, row, 3);

    label("Source", ++row);
    auto *sourceRow = new QHBoxLayout;
    cbSourcePrifix = new QComboBox(this);
    cbSourcePrifix->setObjectName(QStringLiteral("cbSourcePrifix"));
    // The empty first entry means no prefix, and AssignGroup stores an empty string for it.
    // LoadData may append further entries, so entry 0 has to stay the empty one.
    cbSourcePrifix->addItems({QString(), QStringLiteral("file://")});
    cbSourcePrifix->setCurrentIndex(0);
    cbSourcePrifix->setFixedWidth(65);
    sourceRow->addWidget(cbSourcePrifix);
    edtAppSource = FolderBox(this, QStringLiteral("Source Folder"), sBtnBrowseAppSource);
    edtAppSource->setObjectName(QStringLiteral("edtAppSource"));
    sBtnBrowseAppSource->setObjectName(QStringLiteral("sBtnBrowseAppSource"));
    sourceRow->addWidget(edtAppSource, 1);
    sourceRow->addWidget(sBtnBrowseAppSource);
    grid->addLayout(sourceRow, row, 1, 1, 3);

    label("Copy to", ++row);
    auto *copyRow = new QHBoxLayout;
    edtAppSourceCopy = FolderBox(this, QStringLiteral("Source Folder"), sBtnBrowseAppSourceCopy);
    edtAppSourceCopy->setObjectName(QStringLiteral("edtAppSourceCopy"));
    sBtnBrowseAppSourceCopy->setObjectName(QStringLiteral("sBtnBrowseAppSourceCopy"));
    copyRow->addWidget(edtAppSourceCopy, 1);
    copyRow->addWidget(sBtnBrowseAppSourceCopy);
    grid->addLayout(copyRow, row, 1, 1, 3);

    label("Destination", ++row);
    auto *destRow = new QHBoxLayout;
    edtAppDest = FolderBox(this, QStringLiteral("Target Folder"), sBtnBrowseAppDest);
    edtAppDest->setObjectName(QStringLiteral("edtAppDest"));
    sBtnBrowseAppDest->setObjectName(QStringLiteral("sBtnBrowseAppDest"));
    destRow->addWidget(edtAppDest, 1);
    destRow->addWidget(sBtnBrowseAppDest);
    grid->addLayout(destRow, row, 1, 1, 3);

    label("File Mask", ++row);
    // This start text is what FormCreate remembers as the first file mask. Since it is neither
    // empty nor equal to an empty name, typing a name leaves it alone.
    edtFileMask = new QLineEdit(QStringLiteral("*.*"), this);
    edtFileMask->setObjectName(QStringLiteral("edtFileMask"));
    edtFileMask->setPlaceholderText(QStringLiteral("File Mask"));
    edtFileMask->setToolTip(QStringLiteral("Multi format using \";\" [*.mp3;*.wma]. Use \"*\" for folder only."));
    AddClearButton(edtFileMask);
    grid->addWidget(edtFileMask, row, 1, 1, 2);
    chkCreateFolder = new QCheckBox(QStringLiteral(" Create Folder"), this);
    chkCreateFolder->setObjectName(QStringLiteral("chkCreateFolder"));
    chkCreateFolder->setChecked(true);
    grid->addWidget(chkCreateFolder, row, 3);

    label("Parameter", ++row);
    auto *paramRow = new QHBoxLayout;
    chkParameter = new QCheckBox(this);
    chkParameter->setObjectName(QStringLiteral("chkParameter"));
    // A hint for the status line, not a tool tip.
    chkParameter->setStatusTip(QStringLiteral("Disable parameter browser with a fixed parameter."));
    paramRow->addWidget(chkParameter);
    // Starts as a plain list, which the constructor fills. QComboBox shows this placeholder while
    // nothing is selected; once chkParameterClick makes the box editable, the line edit needs a
    // placeholder of its own.
    cbFixedParams = new QComboBox(this);
    cbFixedParams->setObjectName(QStringLiteral("cbFixedParams"));
    cbFixedParams->setInsertPolicy(QComboBox::NoInsert);
    cbFixedParams->setPlaceholderText(QStringLiteral("Fixed Prameter"));
    paramRow->addWidget(cbFixedParams, 1);
    grid->addLayout(paramRow, row, 1, 1, 2);
    chkSkipRecent = new QCheckBox(QStringLiteral(" Skip Recent"), this);
    chkSkipRecent->setObjectName(QStringLiteral("chkSkipRecent"));
    grid->addWidget(chkSkipRecent, row, 3);

    grpBranching = new QGroupBox(QStringLiteral("  Branching  "), this);
    grpBranching->setObjectName(QStringLiteral("grpBranching"));
    auto *branching = new QGridLayout(grpBranching);
    branching->addWidget(new QLabel(QStringLiteral("Prefix"), grpBranching), 0, 0);
    edtPrefix = new QLineEdit(grpBranching);
    edtPrefix->setObjectName(QStringLiteral("edtPrefix"));
    edtPrefix->setPlaceholderText(QStringLiteral("Prefix"));
    branching->addWidget(edtPrefix, 0, 1);
    branching->addWidget(new QLabel(QStringLiteral("Sufix"), grpBranching), 0, 2);
    edtSufix = new QLineEdit(grpBranching);
    edtSufix->setObjectName(QStringLiteral("edtSufix"));
    edtSufix->setPlaceholderText(QStringLiteral("Sufix"));
    branching->addWidget(edtSufix, 0, 3);
    chkMajor = new QCheckBox(QStringLiteral("Major Version"), grpBranching);
    chkMajor->setObjectName(QStringLiteral("chkMajor"));
    chkMinor = new QCheckBox(QStringLiteral("Minor Version"), grpBranching);
    chkMinor->setObjectName(QStringLiteral("chkMinor"));
    chkRelease = new QCheckBox(QStringLiteral("Release Version"), grpBranching);
    chkRelease->setObjectName(QStringLiteral("chkRelease"));
    auto *ticks = new QHBoxLayout;
    ticks->addWidget(chkMajor);
    ticks->addWidget(chkMinor);
    ticks->addWidget(chkRelease);
    branching->addLayout(ticks, 1, 0, 1, 4);
    // The range is set before the value because a new QSpinBox allows 0 to 99 and would cut a
    // larger start value. The lambda uses grpBranching as the parent, so the group box must exist
    // first.
    auto spin = [this](const char *aName, int aMax, int aValue) {
        auto *box = new QSpinBox(grpBranching);
        box->setObjectName(QString::fromLatin1(aName));
        box->setRange(0, aMax);
        box->setValue(aValue);
        return box;
    };
    branching->addWidget(new QLabel(QStringLiteral("Current Branch"), grpBranching), 2, 0);
    sEdtCurrBranch = spin("sEdtCurrBranch", cMaxBranch, 0);
    // Off until a version is ticked: chkMajorClick enables both branch boxes. LoadData can still
    // set their values while they are disabled.
    sEdtCurrBranch->setEnabled(false);
    branching->addWidget(sEdtCurrBranch, 2, 1);
    branching->addWidget(new QLabel(QStringLiteral("Main Branch"), grpBranching), 2, 2);
    sEdtMainBranch = spin("sEdtMainBranch", cMaxBranch, 0);
    sEdtMainBranch->setEnabled(false);
    branching->addWidget(sEdtMainBranch, 2, 3);
    branching->addWidget(new QLabel(QStringLiteral("No: Of Builds"), grpBranching), 3, 0);
    // Starts at its own maximum, so a new group begins with 25 builds and the number can only be
    // lowered.
    sEdtNoOfBuilds = spin("sEdtNoOfBuilds", cMaxNoOfBuilds, cMaxNoOfBuilds);
    branching->addWidget(sEdtNoOfBuilds, 3, 1);
    chkCreateBranchFolder = new QCheckBox(QStringLiteral(" Create Branch Folders"), grpBranching);
    chkCreateBranchFolder->setObjectName(QStringLiteral("chkCreateBranchFolder"));
    chkCreateBranchFolder->setEnabled(false);
    branching->addWidget(chkCreateBranchFolder, 3, 2, 1, 2);
    grid->addWidget(grpBranching, ++row, 0, 1, 4);

    auto *buttons = new QHBoxLayout;
    btnTemplate = new QToolButton(this);
    btnTemplate->setObjectName(QStringLiteral("btnTemplate"));
    btnTemplate->setText(QStringLiteral("Template"));
    btnTemplate->setPopupMode(QToolButton::MenuButtonPopup);
    // The Load and Delete submenus stay empty here and are filled by ReloadTemplatesMenu, which
    // FormCreate calls, so they must exist before that. The button is the menu's parent because
    // setMenu does not take ownership.
    PopupMenuTemplate = new QMenu(btnTemplate);
    PMItemLoadTemplate = PopupMenuTemplate->addMenu(QStringLiteral("Load"));
    PMItemDeleteTemplate = PopupMenuTemplate->addMenu(QStringLiteral("Delete"));
    PMItemSaveTemplate = PopupMenuTemplate->addAction(QStringLiteral("Save"));
    btnTemplate->setMenu(PopupMenuTemplate);
    buttons->addWidget(btnTemplate);
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Push buttons in a dialog are auto-default unless told otherwise. Without this line, moving
    // the focus to Cancel would take the default role from OK.
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addStretch(1);
    outer->addLayout(buttons);

    // Handlers. Programmatic changes of the ticks run them too, so loading a
    // group sets the dependent states as a click would.
    connect(cbGroupType, &QComboBox::activated, this, [this] { cbGroupTypeChange(); });
    // One handler serves all three ticks, as it looks at their combined state and not at the one
    // that changed.
    for (QCheckBox *box : {chkMajor, chkMinor, chkRelease})
        connect(box, &QCheckBox::toggled, this, [this] { chkMajorClick(); });
    connect(chkCreateFolder, &QCheckBox::toggled, this, [this] { chkCreateFolderClick(); });
    // stateChanged and not toggled: QCheckBox counts the partial state as checked, so going from
    // partial to checked emits no toggled and the caption would stay behind.
    connect(chkRunAsAdmin, &QCheckBox::stateChanged, this, [this] { chkRunAsAdminClick(); });
    connect(chkParameter, &QCheckBox::toggled, this, [this] { chkParameterClick(); });
    // activated comes from a pick by the user, not from setCurrentIndex, so LoadData can select an
    // entry without unticking the parameter box.
    connect(cbFixedParams, &QComboBox::activated, this, [this] { cbFixedParamsSelect(); });
    connect(edtGroupName, &QLineEdit::textChanged, this, [this] { edtGroupNameChange(); });
    // This and the next three connections hand each new text to KRememberText with the FTemp field
    // of that box, which cbGroupTypeChange later reads. textChanged also reports texts set from
    // code, so loaded values pass through here as well.
    connect(edtExeName, &QLineEdit::textChanged, this,
            [this](const QString &aText) { KRememberText(FTemp.Executable, aText); });
    connect(edtAppDest, &QLineEdit::textChanged, this,
            [this](const QString &aText) { KRememberText(FTemp.DestFolder, aText); });
    connect(edtFileMask, &QLineEdit::textChanged, this,
            [this](const QString &aText) { KRememberText(FTemp.FileMask, aText); });
    connect(edtAppSourceCopy, &QLineEdit::textChanged, this,
            [this](const QString &aText) { KRememberText(FTemp.SourceFolderCopyTo, aText); });
    connect(PMItemSaveTemplate, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemSaveTemplateClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Controls reach a group only through AssignGroup, so closing this way leaves the edits on
    // screen unsaved.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    resize(cClientWidth, cClientHeight);
    KCentreOnPointerScreen(this);
}
