#pragma once
// The small dialog that creates a parameter or changes one. On OK the
// parameter goes into the store and its own section into "Params.kini" at
// once; the rest of the file is not written.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TKParameterBase;

inline const char *const cParamEditorCaption = "Parameter Editor";
inline const char *const cParamInvalidConnection = "Invalid connection";
inline const char *const cParamNameCannotBeEmpty = "Name cannot be empty";

class TFormParamEditor : public QDialog {
    Q_OBJECT
public:
    // aParameter: the parameter to change, or nullptr for a new one. The
    // name and the kind of an existing parameter cannot be changed.
    TFormParamEditor(QWidget *aOwner, TKParameterBase *aParameter);
    ~TFormParamEditor() override;

    TKParameterBase *Parameter() const { return FParameter; }

    // Fills the boxes from aParameter; "Copy" calls it on an editor for a new
    // parameter so that it starts as a copy.
    void LoadData(TKParameterBase *aParameter);

    // Typed characters the name and category boxes accept.
    static bool IsNameChar(QChar aChar);

    // Handlers, public so that tests reach what a click reaches.
    void chkConnectionParamClick();
    // False (after the error box) when the connection is not one of the list.
    bool cbConnectionsExit();
    // Throws what the store throws (a duplicate name, a file that cannot be
    // written); the window then stays open with its input.
    void btnOKClick();

    QComboBox *cbCategory = nullptr;
    QLineEdit *edtParamName = nullptr;
    QLineEdit *edtParameter = nullptr;
    QCheckBox *chkConnectionParam = nullptr;
    QCheckBox *chkDefaultInclude = nullptr;
    QComboBox *cbConnections = nullptr;
    QCheckBox *chkExcludeAdditionalParameters = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *aEvent) override; // FormActivate
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void FormCreate();
    void FitToTexts();
    void ShowError(const QString &aText);

    TKParameterBase *FParameter = nullptr;
    bool FInitialized = false;
    bool FCheckingConnection = false;
};

// The open editor, or nullptr.
extern TFormParamEditor *FormParamEditor;
