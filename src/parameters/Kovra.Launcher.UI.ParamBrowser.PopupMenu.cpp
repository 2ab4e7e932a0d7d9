// The popup menu of the grid and of the additional parameters' list: the
// parameter it is for, and adding, copying, editing, deleting and reloading
// parameters through the parameter editor.

#include "parameters/Kovra.Launcher.UI.ParamBrowser.h"

#include "infrastructure/KFilteredTable.h"
#include "parameters/Kovra.Launcher.ParamTable.h"
#include "parameters/Kovra.Launcher.Parameter.h"
#include "parameters/Kovra.Launcher.UI.ParamBrowser.Internal.h"
#include "parameters/Kovra.Launcher.UI.ParamEditor.h"
#include "shell/Kovra.Launcher.Config.h" // cParam_INI

#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>

#include <memory>
#include <stdexcept>

// Serves the popup menu for whichever view it was opened on, the grid or the additional
// parameters' list. ShowPopupMenu records that view, SelectedParameterKey turns its selection into
// a key, and SelectedParameter looks the key up in the store; copying, editing and deleting start
// from there. Adding, copying and editing share RunEditor. An accepted edit, a confirmed deletion
// and the update command end in LoadParametrs, which rebuilds the table and the list from the
// store.
void TFormParameterBrowser::ShowPopupMenu(QWidget *aSource, const QPoint &aPos)
{
    PopupMenuPopup(aSource);
    // aPos is taken as relative to the viewport, so the viewport has to map it; the view itself
    // would be off by its headers or frame.
    QWidget *view = aSource == dbGridParameters ? dbGridParameters->viewport() : lbAdditionalParams->viewport();
    PopupMenu->popup(view->mapToGlobal(aPos));
}

void TFormParameterBrowser::PopupMenuPopup(QWidget *aSource)
{
    FPopupSource = aSource;
    // Copy stays enabled without a selection; PMItemCopyClick then does nothing.
    const bool selected = SelectedParameter() != nullptr;
    PMItemDelete->setEnabled(selected);
    PMItemEdit->setEnabled(selected);
}

QString TFormParameterBrowser::SelectedParameterKey() const
{
    if (FPopupSource == lbAdditionalParams) {
        const QList<QListWidgetItem *> items = lbAdditionalParams->selectedItems();
        if (!items.isEmpty())
            return items.first()->data(Qt::UserRole).toString();
    }
    if (FPopupSource == dbGridParameters && ClntDSetParameters->CurrentRow() >= 0)
        return ClntDSetParameters->CurrentValue(QString::fromLatin1(cParamCode));
    // Also reached before the menu was ever opened, while FPopupSource is still null.
    return QString();
}

TKParameterBase *TFormParameterBrowser::SelectedParameter() const
{
    const QString key = SelectedParameterKey();
    return key.isEmpty() ? nullptr : Host().Parameters().Find(key);
}

void TFormParameterBrowser::RunEditor(TKParameterBase *aParameter, TKParameterBase *aCopyFrom)
{
    // The editor goes when its run ends, however it ends.
    std::unique_ptr<TFormParamEditor> editor = std::make_unique<TFormParamEditor>(this, aParameter);
    FormParamEditor = editor.get();
    // When copying, aParameter is null: the editor's showEvent then loads nothing over these
    // values, and its OK adds a new item instead of changing the source.
    if (aCopyFrom)
        editor->LoadData(aCopyFrom);
    const int result = editor->exec();
    editor.reset();
    if (result == QDialog::Accepted)
        LoadParametrs();
}

void TFormParameterBrowser::PMItemAddClick()
{
    RunEditor(nullptr, nullptr);
}

void TFormParameterBrowser::PMItemCopyClick()
{
    if (TKParameterBase *source = SelectedParameter())
        RunEditor(nullptr, source);
}

void TFormParameterBrowser::PMItemEditClick()
{
    if (TKParameterBase *parameter = SelectedParameter())
        RunEditor(parameter, nullptr);
}

void TFormParameterBrowser::PMItemDeleteClick()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Launcher"), QString::fromLatin1(cDeleteParameterQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    IKParameterHost &host = Host();
    QString saveError;
    if (SelectedParameter()) {
        TKParameters &store = host.Parameters();
        store.Remove(SelectedParameterKey());
        // A failed save is only noted here and thrown after the reload, so the table already shows
        // the store without the parameter when the error is reported.
        if (!store.SaveData(host.ParentFolder() + QString::fromLatin1(cParam_INI)))
            saveError = store.SaveError();
    }
    LoadParametrs();
    if (!saveError.isEmpty())
        throw std::runtime_error(saveError.toStdString());
}

void TFormParameterBrowser::PMItemUpdateClick()
{
    LoadParametrs();
}
