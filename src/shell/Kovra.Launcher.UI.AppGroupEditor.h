#pragma once
// The group editor: creates or changes one application group and keeps the
// group templates. Modal, made for one run; the main window owns the group
// stores it works on. The rules that tie the controls together live in
// Kovra.Launcher.GroupEditorRules.

#include "catalogue/Kovra.Launcher.Application.h"
#include "shell/Kovra.Launcher.GroupEditorRules.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class TFormMDIMain;

class TFormAppGroupEditor : public QDialog {
    Q_OBJECT
public:
    // aAppGroup may be null (a new group). The name of an existing group
    // cannot be changed.
    TFormAppGroupEditor(TFormMDIMain *aOwner, const TKApplicationGroupPtr &aAppGroup);
    ~TFormAppGroupEditor() override;

    // Opens an editor for the group made from aFileName (a file or folder;
    // empty for a blank new group), or for the existing group of that name,
    // and returns the modal result.
    static int CreatGroupFromFile(const QString &aFileName);

    void LoadData(const TKApplicationGroupPtr &aAppGroup, bool aIsTemplate);
    void AssignGroup(TKApplicationGroup &aAppGroup);
    void ReloadTemplatesMenu();

    TKApplicationGroupPtr AppGroup() const { return FAppGroup; }
    const TKRememberedTexts &RememberedTexts() const { return FTemp; }

    // Handlers, public so the window's behaviour can be driven as a click would.
    void cbGroupTypeChange();
    void chkMajorClick();
    void chkCreateFolderClick();
    void chkRunAsAdminClick();
    void chkParameterClick();
    void cbFixedParamsSelect();
    void edtGroupNameEnter();
    void edtGroupNameChange();
    void edtAppSourceRightButtonClick(QLineEdit *aBox);
    void sBtnBrowseAppSourceClick(QLineEdit *aBox);
    void btnOKClick();
    void TemplateLoadClick(const TKApplicationGroupPtr &aTemplate);
    void TemplateDeleteClick(const TKApplicationGroupPtr &aTemplate);
    void PMItemSaveTemplateClick();

    // ---- Controls ----
    QLineEdit *edtGroupName = nullptr;
    QComboBox *cbDisplayLabel = nullptr;
    QCheckBox *chkRunAsAdmin = nullptr;
    QLineEdit *edtExeName = nullptr;
    QComboBox *cbGroupType = nullptr;
    QComboBox *cbSourcePrifix = nullptr;
    QLineEdit *edtAppSource = nullptr;
    QToolButton *sBtnBrowseAppSource = nullptr;
    QLineEdit *edtAppSourceCopy = nullptr;
    QToolButton *sBtnBrowseAppSourceCopy = nullptr;
    QLineEdit *edtAppDest = nullptr;
    QToolButton *sBtnBrowseAppDest = nullptr;
    QLineEdit *edtFileMask = nullptr;
    QCheckBox *chkCreateFolder = nullptr;
    QCheckBox *chkParameter = nullptr;
    QComboBox *cbFixedParams = nullptr;
    QCheckBox *chkSkipRecent = nullptr;
    QGroupBox *grpBranching = nullptr;
    QLineEdit *edtPrefix = nullptr;
    QLineEdit *edtSufix = nullptr;
    QCheckBox *chkMajor = nullptr;
    QCheckBox *chkMinor = nullptr;
    QCheckBox *chkRelease = nullptr;
    QSpinBox *sEdtCurrBranch = nullptr;
    QSpinBox *sEdtMainBranch = nullptr;
    QSpinBox *sEdtNoOfBuilds = nullptr;
    QCheckBox *chkCreateBranchFolder = nullptr;
    QToolButton *btnTemplate = nullptr;
    QMenu *PopupMenuTemplate = nullptr;
    QMenu *PMItemLoadTemplate = nullptr;
    QMenu *PMItemDeleteTemplate = nullptr;
    QAction *PMItemSaveTemplate = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;

private:
    void CreateControls();
    void FormCreate();
    void FormActivate();
    QLineEdit *FolderBox(QWidget *aParent, const QString &aHint, QToolButton *&aBrowse);
    void AddClearButton(QLineEdit *aBox);
    void ApplyBoxRule(QLineEdit *aBox, const TKTypeBoxRule &aRule, const QString &aRemembered);
    void ShowInputError(const QString &aText);
    TCheckBoxState RunAsAdminState() const;
    void SetRunAsAdminState(TCheckBoxState aState);

    TFormMDIMain *FOwner = nullptr;
    TKApplicationGroupPtr FAppGroup;
    bool FInitialized = false;
    bool FUpdateFileMakWithName = false;
    TKRememberedTexts FTemp;
};

// The editor while one is open, else null.
extern TFormAppGroupEditor *FormAppGroupEditor;
