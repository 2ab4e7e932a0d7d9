// The main window's backup and restore: Settings > "Backup", "Restore" and
// the automatic backup at Exit.

#include "shell/UnitMDIMain.h"

#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "maintenance/Kovra.Launcher.Backup.h"
#include "maintenance/Kovra.Launcher.UI.BackupRestore.h"

#include <QAction>

QString TFormMDIMain::BackupFolder() const { return KBackupFolder(FParentFolder); }

void TFormMDIMain::CreateBackupActions()
{
    connect(MItemBackup, &QAction::triggered, this, [this] { KRunHandler([this] { MItemBackupClick(); }); });
    connect(MItemRestore, &QAction::triggered, this, [this] { KRunHandler([this] { MItemRestoreClick(); }); });
}

void TFormMDIMain::MItemBackupClick()
{
    // No message on success; a failure reaches the error box.
    KTakeBackup(FParentFolder);
}

bool TFormMDIMain::AutoBackup(QString *aError)
{
    if (!MItemAutobackup->isChecked())
        return true;
    try {
        MItemBackupClick();
        return true;
    } catch (const KBackupError &error) {
        if (aError)
            *aError = QStringLiteral("The automatic backup failed: %1").arg(error.Message());
    }
    return false;
}

void TFormMDIMain::MItemRestoreClick()
{
    auto *form = new TFormBackupRestore(this, FParentFolder, [this] {
        ReloadFromIni();
        LoadClipboardItems();
    });
    FormBackupRestore = form;
    // Destroyed and the global cleared however the modal run ends.
    struct TRelease {
        TFormBackupRestore *Form;
        ~TRelease()
        {
            FormBackupRestore = nullptr;
            delete Form;
        }
    } release{form};
    form->exec();
}
