// The parameter browser: its creation and start values, the table and its
// search, the composed parameter, the launch with it, and the keys and
// focus of the search box and the additional parameters' list.

#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"

#include "infrastructure/KFilteredTable.h"
#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.Transfer.h" // KASSERT_UNIT
#include "parameters/Kovra.Launcher.ParamComposer.h"
#include "parameters/Kovra.Launcher.ParamHost.h"
#include "parameters/Kovra.Launcher.ParamTable.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.Internal.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QTableView>
#include <QToolButton>

#include <stdexcept>

// Narrows the parameter table, composes one parameter from the current row and the ticked
// additional ones, and launches the item with it. Loading and filtering both end in
// SyncGridToTable, which carries the table's current row to the grid's selection, and
// ClntDSetParametersAfterScroll, which writes that row's text into EditParam and refreshes the
// label. The composed text is not stored: Parameter() builds it anew for the label and again at
// the launch. FormCreate relies on CreateControls having run, and loads the rows before it filters
// them or picks a start row.
TFormParameterBrowser *FormParameterBrowser = nullptr;

namespace {

void SetBar(QProgressBar *aBar, qint64 aDone, qint64 aTotal)
{
    if (!aBar)
        return;
    // Scales to 0..cProgressMax: 300 of 1200 gives 300 * 1000 / 1200 = 250, and a count beyond the
    // total stays at 1000. Without a positive total the bar is either empty or, once anything is
    // done, full.
    const int value = aTotal > 0 ? int(qBound(qint64(0), aDone * cProgressMax / aTotal, qint64(cProgressMax)))
                                 : (aDone > 0 ? cProgressMax : 0);
    // Many small reports fall on the same step and need no repaint: with a total of 1000000, the
    // counts 5000 to 5999 all give 5.
    if (value == aBar->value())
        return;
    aBar->setValue(value);
    // The unpack holds the user-interface thread; paint now, not at the end.
    aBar->repaint();
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

TFormParameterBrowser::TFormParameterBrowser(QWidget *aOwner, const IKApplicationPtr &aApplication)
    : QDialog(aOwner, (aOwner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FSelectedApplication(aApplication)
{
    setWindowTitle(KParamComposer::BrowserCaption(aApplication.get()));
    setModal(true);
    CreateControls();
    FormCreate();
}

TFormParameterBrowser::~TFormParameterBrowser()
{
    // Only its own entry is cleared; if another browser has been entered here meanwhile, that one
    // stays.
    if (FormParameterBrowser == this)
        FormParameterBrowser = nullptr;
}

const QStringList &TFormParameterBrowser::TempFieldArray()
{
    static const QStringList fields = KParamSearchColumns();
    return fields;
}

void TFormParameterBrowser::FormCreate()
{
    IKParameterHost &host = Host();
    SetElevationRequired(host.IsRunAsAdmin());
    AddProgressbars();
    LoadParametrs();
    {
        // Filling the box is not a choice of the user: no search yet.
        const QSignalBlocker block(cbCategories);
        cbCategories->clear();
        cbCategories->addItem(QString::fromLatin1(cAllCategories));
        cbCategories->addItems(host.ParamCategories().Items());
        cbCategories->setCurrentIndex(0);
    }
    if (HasCategory()) {
        const QString category = FSelectedApplication->GetFixedParameter();
        // Entry 0 is the one for all categories, so the search for the item's category starts at
        // 1.
        for (int i = 1; i < cbCategories->count(); ++i)
            if (KSameText(cbCategories->itemText(i), category)) {
                // The filter runs once, by the call after the loop; a signal from the box must not
                // start it as well. If no entry matches, the box stays on all categories.
                const QSignalBlocker block(cbCategories);
                cbCategories->setCurrentIndex(i);
                break;
            }
        edtFilterChange();
    }
    // Without an item the window only manages parameters, and all three ways to start are off.
    const bool launch = static_cast<bool>(FSelectedApplication);
    btnOK->setEnabled(launch);
    PMItemRun->setEnabled(launch);
    PMItemRunasadministrator->setEnabled(launch);
    if (launch) {
        QStringList codes;
        // The codes come from the rows left by the filter, so a code's position in the list is
        // also its visible row, which is what SetCurrentRow is given.
        for (int i = 0; i < ClntDSetParameters->VisibleCount(); ++i)
            codes << ClntDSetParameters->Value(i, eColCode);
        ClntDSetParameters->SetCurrentRow(
            KParamComposer::StartRow(codes, FSelectedApplication->GetLastUsedParamName()));
    }
    SyncGridToTable();
    ClntDSetParametersAfterScroll();
    // The user comes to type a part of the parameter's name.
    edtFilter->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Table, search and the composed parameter

void TFormParameterBrowser::LoadParametrs()
{
    IKParameterHost &host = Host();
    TKParameters &store = host.Parameters();
    lbAdditionalParams->clear();
    // The ticks are children of this menu and go with clear(); without it each reload would add
    // them a second time.
    PopupMenuAdditionalParameters->clear();
    const QList<TKAdditionalParameter *> additional = KFillParamTable(*ClntDSetParameters, host.Parameters());
    for (TKAdditionalParameter *parameter : additional) {
        const QString name = parameter->Name();
        auto *item = new QListWidgetItem(name, lbAdditionalParams);
        // The name is the store's key, which SelectedParameterKey reads back from the item.
        item->setData(Qt::UserRole, name);
        // Ticks are this launch's choice only and start at DefaultInclude
        // with every fill; they are never written back.
        auto *tick = new QAction(PopupMenuAdditionalParameters);
        // A menu takes a single "&" as the mark of a shortcut letter: "A & B" has to be passed as
        // "A && B" to show as it is.
        tick->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        tick->setToolTip(parameter->Parameter());
        // Parameter() reads the text from here, so composing does not go back to the store for the
        // additional parameters.
        tick->setData(parameter->Parameter());
        tick->setCheckable(true);
        tick->setChecked(parameter->DefaultInclude());
        connect(tick, &QAction::triggered, this, [this] { EditParamChange(); });
        PopupMenuAdditionalParameters->addAction(tick);
    }
    SyncGridToTable();
    ClntDSetParametersAfterScroll();
    // A new category is offered from the next browser on; this one's box
    // stays as it is.
    host.LoadParamCategories();
}

void TFormParameterBrowser::edtFilterChange()
{
    const QString expression = KParamFilterExpression(edtFilter->text(), cbCategories->currentText());
    QString error;
    if (!ClntDSetParameters->SetFilter(expression, &error))
        // The builder quotes every text it takes, so this is a fault of ours.
        throw std::logic_error(QStringLiteral("Filter \"%1\": %2").arg(expression, error).toStdString());
    SyncGridToTable();
    // Replaces whatever EditParam holds with the text of the row that is current after the filter.
    ClntDSetParametersAfterScroll();
}

void TFormParameterBrowser::SyncGridToTable()
{
    // Changing the selection below can lead back into this method; the flag ends such a nested
    // call at once.
    if (FSyncing)
        return;
    FSyncing = true;
    const int row = ClntDSetParameters->CurrentRow();
    QItemSelectionModel *selection = dbGridParameters->selectionModel();
    // A negative row means that no row is current, for instance when the filter leaves none; the
    // grid must not go on showing an old selection.
    if (row < 0) {
        selection->clear();
    } else {
        const QModelIndex index = dbGridParameters->model()->index(row, eColCode);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        dbGridParameters->scrollTo(index);
    }
    dbGridParameters->verticalHeader()->viewport()->update();
    FSyncing = false;
}

TKConnectionParameter *TFormParameterBrowser::CurrentParameter() const
{
    return KParamTableCurrentParameter(*ClntDSetParameters);
}

void TFormParameterBrowser::ClntDSetParametersAfterScroll()
{
    if (ClntDSetParameters->CurrentRow() < 0) {
        EditParam->setText(QString());
    } else {
        EditParam->setText(KParamComposer::SelectedParameterText(
            ClntDSetParameters->CurrentValue(QString::fromLatin1(cParamTextColumn)),
            ClntDSetParameters->CurrentValue(QString::fromLatin1(cParamConnectionColumn))));
    }
    // Called even if the text in the box is the same as before: the new row may differ from the
    // last one in excluding the additional parameters, which changes the label but not the box.
    EditParamChange();
}

QString TFormParameterBrowser::Parameter() const
{
    QVector<TKAdditionalChoice> choices;
    // Unticked choices are passed too, each with its state, in the order of the menu.
    for (QAction *tick : PopupMenuAdditionalParameters->actions())
        choices.append({tick->data().toString(), tick->isChecked()});
    const TKConnectionParameter *current = CurrentParameter();
    // Without a current row nothing is excluded, so the ticks still count.
    const bool exclude = current && current->ExcludeAdditionalParams();
    return KParamComposer::ComposeParameter(choices, exclude, EditParam->text());
}

void TFormParameterBrowser::EditParamChange()
{
    lblParameter->setText(KParamComposer::ParameterLabel(Parameter()));
}

bool TFormParameterBrowser::HasCategory() const
{
    return KParamComposer::HasCategory(FSelectedApplication.get(), Host().ParamCategories());
}

// ---------------------------------------------------------------------------
// Launch

void TFormParameterBrowser::SetElevationRequired(bool aValue)
{
    // Changes only the mark and this window's flag; the host learns of it in btnOKClick.
    FElevationRequired = aValue;
    btnOK->setIcon(aValue ? ShieldIcon() : QIcon());
    btnOK->setToolTip(aValue ? QStringLiteral("Runs as administrator") : QString());
}

void TFormParameterBrowser::btnOKClick(QObject *aSender)
{
    // The two menu items set the mode first; a click on btnOK itself keeps the one its shield
    // shows.
    if (aSender == PMItemRun || aSender == PMItemRunasadministrator)
        SetElevationRequired(aSender == PMItemRunasadministrator);
    IKParameterHost &host = Host();
    host.SetIsRunAsAdmin(FElevationRequired);
    KASSERT_UNIT(FSelectedApplication != nullptr, "Assertion failure", cUnit);
    // The choice as it is at the click: the copy step may show windows whose
    // closing re-activates this one, which refills the selected parameter box.
    const QString parameter = Parameter();
    const QString code = ClntDSetParameters->CurrentValue(QString::fromLatin1(cParamCode));
    const IKApplicationPtr application = FSelectedApplication;
    // The order matters: unpack, run, then remember the code. If unpacking or running throws, the
    // code is not remembered and accept() is not reached, so the window stays open. If the copy
    // step returns false, nothing is started, but the window still closes as accepted.
    if (application->CopyFromSourceFolder()) {
        // An earlier attempt that threw may have left the bars part filled.
        FZipProgressBarArchive->setValue(0);
        FZipProgressBarItem->setValue(0);
        application->UnZip();
        application->RunExecutable(parameter);
        application->SetLastUsedParamName(code);
    }
    accept();
}

void TFormParameterBrowser::ArchiveProgress(qint64 aDone, qint64 aTotal)
{
    SetBar(FZipProgressBarArchive, aDone, aTotal);
}

void TFormParameterBrowser::EntryProgress(const QString &, qint64 aDone, qint64 aTotal)
{
    SetBar(FZipProgressBarItem, aDone, aTotal);
}

void TFormParameterBrowser::dbGridParametersDblClick()
{
    // Goes through the button, so a double click starts in the mode the shield shows, and does
    // nothing when there is no item to launch.
    if (btnOK->isEnabled())
        btnOK->click();
}

void TFormParameterBrowser::keyPressEvent(QKeyEvent *aEvent)
{
    // btnOK is the default button; a split button cannot be one by itself.
    if ((aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter)
        && (aEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (btnOK->isEnabled())
            btnOK->click();
        // Taken even while btnOK is disabled, so that QDialog does not press a default button of
        // its own. Enter on the keypad counts as well, as its modifier is masked out above;
        // Ctrl+Enter goes on to QDialog.
        aEvent->accept();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

// ---------------------------------------------------------------------------
// Other handlers

void TFormParameterBrowser::changeEvent(QEvent *aEvent)
{
    QDialog::changeEvent(aEvent);
    // The event comes both on gaining and on losing activation; only gaining it refills EditParam
    // from the current row.
    if (aEvent->type() == QEvent::ActivationChange && isActiveWindow())
        ClntDSetParametersAfterScroll(); // FormActivate
}

bool TFormParameterBrowser::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == edtFilter && aEvent->type() == QEvent::KeyPress) {
        // edtFilterKeyUp: the list is walked from the search box.
        const int key = static_cast<QKeyEvent *>(aEvent)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            if (key == Qt::Key_Up)
                ClntDSetParameters->Prior();
            else
                ClntDSetParameters->Next();
            // The key is used up here, so the focus and the cursor stay in the search box and the
            // user can go on typing.
            return true;
        }
    } else if (aWatched == lbAdditionalParams && aEvent->type() == QEvent::FocusOut) {
        // lbAdditionalParamsExit; its own popup menu does not count.
        if (static_cast<QFocusEvent *>(aEvent)->reason() != Qt::PopupFocusReason)
            lbAdditionalParams->hide();
    }
    // The focus event is passed on after hiding the list, as the list box still has to handle it
    // itself.
    return QDialog::eventFilter(aWatched, aEvent);
}

void TFormParameterBrowser::btnAdditionalParametersClick()
{
    if (lbAdditionalParams->isHidden()) {
        lbAdditionalParams->show();
        // The list hides itself on losing the focus, so it must have the focus first; shown
        // without it, it would stay open when the user moves on.
        lbAdditionalParams->setFocus(Qt::OtherFocusReason);
    } else {
        lbAdditionalParams->hide();
    }
}

void TFormParameterBrowser::MItemSearchClick()
{
    edtFilter->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, the next key typed replaces it and starts a new search.
    edtFilter->selectAll();
}
