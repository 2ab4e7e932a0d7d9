#include "parameters/Kovra.Launcher.UI.ParamEditor.h"

#include "infrastructure/KSectionName.h"
#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.Transfer.h" // KASSERT_UNIT
#include "parameters/Kovra.Launcher.Connections.h"
#include "parameters/Kovra.Launcher.ParamHost.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "platform/KWindowPlacement.h"
#include "shell/Kovra.Launcher.Config.h" // cParam_INI

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <memory>

TFormParamEditor *FormParamEditor = nullptr;

namespace {

const char *const cUnit = "Kovra.Launcher.UI.ParamEditor";
constexpr int cClientWidth = 371;
constexpr int cClientHeight = 200;

IKParameterHost &Host()
{
    IKParameterHost *host = KParameterHost();
    KASSERT_UNIT(host != nullptr, "Assertion failure", cUnit);
    return *host;
}

// Keys that move or edit rather than type; the filter lets them through.
bool IsEditingKey(int aKey)
{
    switch (aKey) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

// What an edit of a name or category box leaves: the characters it brought
// in (typed, pasted, dropped) that the key filter would have dropped are
// taken out again; the text that was there stays as it was.
QString KeepNameChars(const QString &aBefore, const QString &aAfter, int &aCursor)
{
    const qsizetype limit = qMin(aBefore.size(), aAfter.size());
    qsizetype head = 0;
    while (head < limit && aBefore.at(head) == aAfter.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < limit - head && aBefore.at(aBefore.size() - 1 - tail) == aAfter.at(aAfter.size() - 1 - tail))
        ++tail;
    QString inserted;
    for (const QChar c : QStringView(aAfter).mid(head, aAfter.size() - head - tail))
        if (TFormParamEditor::IsNameChar(c) && c != u'\b')
            inserted += c;
    aCursor = int(head + inserted.size());
    return aAfter.left(head) + inserted + aAfter.right(tail);
}

QAction *AddClearButton(QLineEdit *aEdit)
{
    QAction *action = aEdit->addAction(aEdit->style()->standardIcon(QStyle::SP_LineEditClearButton),
                                       QLineEdit::TrailingPosition);
    action->setToolTip(QStringLiteral("Clear"));
    // edtParamNameRightButtonClick: empties the box whose button was clicked.
    QObject::connect(action, &QAction::triggered, aEdit, [aEdit] { aEdit->clear(); });
    return action;
}

} // namespace

TFormParamEditor::TFormParamEditor(QWidget *aOwner, TKParameterBase *aParameter)
    : QDialog(aOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      FParameter(aParameter)
{
    FInitialized = false;
    setWindowTitle(QString::fromLatin1(cParamEditorCaption));
    setModal(true);

    cbCategory = new QComboBox(this);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    cbCategory->setEditable(true);
    cbCategory->setInsertPolicy(QComboBox::NoInsert);
    edtParamName = new QLineEdit(this);
    edtParamName->setObjectName(QStringLiteral("edtParamName"));
    edtParamName->setPlaceholderText(QStringLiteral("Identification Name"));
    AddClearButton(edtParamName);
    edtParameter = new QLineEdit(this);
    edtParameter->setObjectName(QStringLiteral("edtParameter"));
    edtParameter->setPlaceholderText(QStringLiteral("Parameter "));
    AddClearButton(edtParameter);
    chkConnectionParam = new QCheckBox(QStringLiteral(" Connection Parameter "), this);
    chkConnectionParam->setObjectName(QStringLiteral("chkConnectionParam"));
    chkConnectionParam->setChecked(true);
    chkDefaultInclude = new QCheckBox(QStringLiteral(" Default Include"), this);
    chkDefaultInclude->setObjectName(QStringLiteral("chkDefaultInclude"));
    chkDefaultInclude->setEnabled(false);
    cbConnections = new QComboBox(this);
    cbConnections->setObjectName(QStringLiteral("cbConnections"));
    cbConnections->setEditable(true);
    cbConnections->setInsertPolicy(QComboBox::NoInsert);
    chkExcludeAdditionalParameters = new QCheckBox(QStringLiteral(" Exclude Additional Parameters"), this);
    chkExcludeAdditionalParameters->setObjectName(QStringLiteral("chkExcludeAdditionalParameters"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Category"), this), 0, 0);
    grid->addWidget(cbCategory, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 1, 0);
    grid->addWidget(edtParamName, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Parameter"), this), 2, 0);
    grid->addWidget(edtParameter, 2, 1, 1, 3);
    grid->addWidget(chkConnectionParam, 3, 1);
    grid->addWidget(chkDefaultInclude, 3, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Connection"), this), 4, 0);
    grid->addWidget(cbConnections, 4, 1, 1, 3);
    grid->setRowStretch(5, 1);
    grid->addWidget(chkExcludeAdditionalParameters, 6, 0, 1, 2);
    grid->addWidget(btnOK, 6, 2);
    grid->addWidget(btnCancel, 6, 3);
    grid->setColumnStretch(1, 1);
    FitToTexts();

    // The name and the kind of an existing parameter stay as they are.
    edtParamName->setEnabled(aParameter == nullptr);
    chkConnectionParam->setEnabled(edtParamName->isEnabled());

    for (QObject *box : {static_cast<QObject *>(edtParamName), static_cast<QObject *>(cbCategory),
                         static_cast<QObject *>(cbCategory->lineEdit())})
        box->installEventFilter(this);
    // Text that arrives without a key press (Paste from the context menu or
    // Ctrl+V, a drop, the middle button) follows the key filter's rule too.
    for (QLineEdit *box : {edtParamName, cbCategory->lineEdit()}) {
        auto before = std::make_shared<QString>();
        // QLineEdit reports textEdited before textChanged: "before" still
        // holds the text ahead of the user's edit when the filter looks. It
        // is read from the box: the textChanged of an edit the filter
        // replaced comes last and carries the text as it was pasted.
        connect(box, &QLineEdit::textChanged, box, [before, box] { *before = box->text(); });
        connect(box, &QLineEdit::textEdited, box, [box, before](const QString &aText) {
            int cursor = 0;
            const QString kept = KeepNameChars(*before, aText, cursor);
            if (kept == aText)
                return;
            box->setText(kept);
            box->setCursorPosition(cursor);
        });
    }
    cbConnections->installEventFilter(this);

    connect(chkConnectionParam, &QCheckBox::toggled, this, [this] { chkConnectionParamClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { KRunHandler([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

TFormParamEditor::~TFormParamEditor()
{
    if (FormParamEditor == this)
        FormParamEditor = nullptr;
}

void TFormParamEditor::FormCreate()
{
    IKParameterHost &host = Host();
    cbCategory->addItems(host.ParamCategories().Items());
    cbCategory->setCurrentIndex(-1);
    // The other program may have changed its connections since the last look.
    host.Connections().LoadConnections();
    cbConnections->addItems(host.Connections().Connections());
    cbConnections->setCurrentIndex(-1);
}

void TFormParamEditor::FitToTexts()
{
    // The classic size, unless the texts need more: at a larger font or
    // scale the labels and check boxes must not be cut.
    ensurePolished();
    const QSize hint = sizeHint();
    setFixedSize(qMax(cClientWidth, hint.width()), qMax(cClientHeight, hint.height()));
}

void TFormParamEditor::showEvent(QShowEvent *aEvent)
{
    if (!FInitialized) {
        FInitialized = true;
        FitToTexts(); // the style and the screen's fonts are known now
        KCentreOnPointerScreen(this); // over its browser, on the monitor in use
        if (FParameter)
            LoadData(FParameter);
    }
    QDialog::showEvent(aEvent);
}

bool TFormParamEditor::IsNameChar(QChar aChar)
{
    const ushort c = aChar.unicode();
    return c == '\b' || c == ' ' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
        || (c >= 'a' && c <= 'z');
}

bool TFormParamEditor::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aEvent->type() == QEvent::KeyPress && aWatched != cbConnections) {
        // edtParamNameKeyPress / cbCategoryKeyPress: the name becomes a
        // section of the parameter file, so only plain characters get in.
        // Shortcuts (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+Z) carry a control
        // character as their text and insert nothing: they go through, and
        // what a paste brings is checked once it is in (textEdited above).
        auto *key = static_cast<QKeyEvent *>(aEvent);
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        if (!shortcut && !IsEditingKey(key->key()))
            for (const QChar c : key->text())
                if (c.isPrint() && !IsNameChar(c))
                    return true;
    } else if (aEvent->type() == QEvent::FocusOut && aWatched == cbConnections) {
        // Only when the user moves on inside the dialog: not for the box's own
        // drop-down, a switch to another window, or on the way to Cancel.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(aEvent)->reason();
        const bool movedOn = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
        if (movedOn && !FCheckingConnection && QApplication::focusWidget() != btnCancel && isVisible()) {
            // Back to the box once this focus change has run its course.
            if (!cbConnectionsExit())
                QTimer::singleShot(0, cbConnections, [this] { cbConnections->setFocus(Qt::OtherFocusReason); });
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TFormParamEditor::chkConnectionParamClick()
{
    const bool connection = chkConnectionParam->isChecked();
    chkDefaultInclude->setEnabled(!connection);
    chkExcludeAdditionalParameters->setEnabled(connection);
    cbConnections->setEnabled(connection);
    cbCategory->setEnabled(connection);
}

void TFormParamEditor::LoadData(TKParameterBase *aParameter)
{
    if (!aParameter)
        return;
    chkConnectionParamClick();
    edtParamName->setText(aParameter->Name());
    edtParameter->setText(aParameter->Parameter());
    chkConnectionParam->setChecked(aParameter->IsConnectionParameter());
    cbCategory->setCurrentText(aParameter->ParamCategory());
    if (chkConnectionParam->isChecked()) {
        auto *connection = dynamic_cast<TKConnectionParameter *>(aParameter);
        chkExcludeAdditionalParameters->setChecked(connection && connection->ExcludeAdditionalParams());
        int index = -1;
        for (int i = 0; connection && i < cbConnections->count(); ++i)
            if (KSameText(cbConnections->itemText(i), connection->Connection())) {
                index = i;
                break;
            }
        cbConnections->setCurrentIndex(index);
        if (index < 0)
            cbConnections->setEditText(QString());
    } else {
        auto *additional = dynamic_cast<TKAdditionalParameter *>(aParameter);
        chkDefaultInclude->setChecked(additional && additional->DefaultInclude());
        chkExcludeAdditionalParameters->setChecked(false);
    }
}

void TFormParamEditor::ShowError(const QString &aText)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Launcher"), aText, QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool TFormParamEditor::cbConnectionsExit()
{
    const QString text = cbConnections->currentText();
    if (text.isEmpty())
        return true;
    for (int i = 0; i < cbConnections->count(); ++i)
        if (KSameText(cbConnections->itemText(i), text))
            return true;
    FCheckingConnection = true;
    ShowError(QString::fromLatin1(cParamInvalidConnection));
    FCheckingConnection = false;
    return false;
}

void TFormParamEditor::btnOKClick()
{
    if (!cbConnectionsExit()) {
        cbConnections->setFocus();
        return;
    }
    const bool connection = chkConnectionParam->isChecked();
    IKParameterHost &host = Host();
    if (!FParameter) {
        // The name becomes the parameter's section in the file: the rule of
        // every section name (blanks around it dropped, no line break, no
        // control character, no "]"), the same as for a group.
        const QString name = KSectionNameOnEntry(edtParamName->text());
        const QString problem = KSectionNameProblem(name);
        if (!problem.isEmpty()) {
            ShowError(problem);
            edtParamName->setFocus();
            return;
        }
        if (name != edtParamName->text())
            edtParamName->setText(name);
        // A name the store holds (letter case aside) throws here; the window
        // stays open with its input.
        FParameter = host.Parameters().AddItem(name, connection ? cParamType_Connection : cParamType_Additional);
    }
    FParameter->SetParameter(edtParameter->text());
    FParameter->SetParamCategory(connection ? cbCategory->currentText() : QString());
    if (auto *parameter = dynamic_cast<TKConnectionParameter *>(FParameter)) {
        parameter->SetConnection(cbConnections->currentText());
        parameter->SetExcludeAdditionalParams(chkExcludeAdditionalParameters->isChecked());
    } else if (auto *parameter = dynamic_cast<TKAdditionalParameter *>(FParameter)) {
        parameter->SetDefaultInclude(chkDefaultInclude->isChecked());
    }
    FParameter->SaveData(host.ParentFolder() + QString::fromLatin1(cParam_INI));
    accept();
}
