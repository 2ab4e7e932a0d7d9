// The main window's group management: "Add Group", "Edit Group" and
// "Delete Group" of the tree's menu, and files or folders dropped onto the
// window, each of which becomes a group.

#include "shell/UnitMDIMain.h"

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "platform/Kovra.Utils.Gui.h"
#include "shell/Kovra.Launcher.GroupEditorRules.h"
#include "shell/Kovra.Launcher.UI.AppGroupEditor.h"
#include "shell/Kovra.Launcher.UI.AppList.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMessageBox>
#include <QTimer>

void TFormMDIMain::CreateGroupActions()
{
    connect(PMItemAddGroup, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemAddGroupClick(); }); });
    connect(PMItemEditGroup, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemEditGroupClick(); }); });
    connect(PMItemDeleteGroup, &QAction::triggered, this,
            [this] { KRunHandler([this] { PMItemDeleteGroupClick(); }); });
}

TKApplicationGroupPtr TFormMDIMain::SelectedStoreGroup()
{
    const TKApplicationGroupPtr group = FAppList ? FAppList->SelectedGroup() : nullptr;
    // Sub-folders of a folder group are groups too, but not the user's:
    // they are found anew by every rebuild and never written.
    if (!group || AppGroups().Find(group->Name()) != group)
        return nullptr;
    return group;
}

void TFormMDIMain::PMItemAddGroupClick()
{
    if (TFormAppGroupEditor::CreatGroupFromFile(QString()) == QDialog::Accepted)
        UpdateApplicationList(false);
}

void TFormMDIMain::PMItemEditGroupClick()
{
    const TKApplicationGroupPtr group = SelectedStoreGroup();
    if (!group)
        return;
    int result = QDialog::Rejected;
    {
        std::unique_ptr<TFormAppGroupEditor> editor = std::make_unique<TFormAppGroupEditor>(this, group);
        FormAppGroupEditor = editor.get();
        result = editor->exec();
    } // destroyed however the run ended; it clears FormAppGroupEditor
    if (result == QDialog::Accepted)
        UpdateApplicationList(false);
}

void TFormMDIMain::PMItemDeleteGroupClick()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Are you sure you want to delete ?"),
                    QMessageBox::Yes | QMessageBox::No, KDialogOwner(this));
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    if (const TKApplicationGroupPtr group = SelectedStoreGroup()) {
        AppGroups().Remove(group->Name());
        if (!AppGroups().SaveData(FParentFolder + QString::fromLatin1(cGroup_INI)))
            ShowError(AppGroups().SaveError());
    }
    UpdateApplicationList(false);
}

// ---------------------------------------------------------------------------
// Drops

void TFormMDIMain::dragEnterEvent(QDragEnterEvent *aEvent)
{
    if (aEvent->mimeData()->hasUrls())
        aEvent->acceptProposedAction();
}

void TFormMDIMain::dragMoveEvent(QDragMoveEvent *aEvent)
{
    if (aEvent->mimeData()->hasUrls())
        aEvent->acceptProposedAction();
}

void TFormMDIMain::dropEvent(QDropEvent *aEvent)
{
    if (!aEvent->mimeData()->hasUrls())
        return;
    const QList<QUrl> urls = aEvent->mimeData()->urls();
    aEvent->acceptProposedAction();
    // The file manager waits for the drop to finish; the editors open once
    // it has.
    QTimer::singleShot(0, this, [this, urls] { KRunHandler([&] { WMDropFiles(urls); }); });
}

void TFormMDIMain::WMDropFiles(const QList<QUrl> &aUrls)
{
    const TKDroppedPaths dropped = KDroppedPaths(aUrls);
    if (!dropped.Problems.isEmpty())
        QMessageBox::warning(KDialogOwner(this), QStringLiteral("Launcher"),
                             dropped.Problems.join(QLatin1Char('\n')));
    bool anyOk = false;
    try {
        for (const QString &path : dropped.Paths)
            if (TFormAppGroupEditor::CreatGroupFromFile(path) == QDialog::Accepted)
                anyOk = true;
    } catch (...) {
        if (anyOk)
            UpdateApplicationList(false);
        throw;
    }
    if (anyOk)
        UpdateApplicationList(false);
}
