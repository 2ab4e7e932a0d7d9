#pragma once
// The restore window: a list of the backup archives, "Restore" and "Close".
// The restore itself is Kovra.Launcher.Restore; the window asks, runs it and
// hands over to its owner to read the restored files.

#include <QDialog>

#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TFormBackupRestore : public QDialog {
    Q_OBJECT
public:
    // aParentFolder: where the settings files live (ending with "/").
    // aOnRestored runs after the files were restored, before the window
    // closes (the main window reads its state again there).
    TFormBackupRestore(QWidget *aOwner, const QString &aParentFolder, std::function<void()> aOnRestored);
    ~TFormBackupRestore() override;

    // "Kovra_Launcher_", with the backup folder in front when aIncludeFolder.
    QString FileNamePrifix(bool aIncludeFolder) const;
    void cbRestoreChange();
    void btnRestoreClick();
    void alCloseExecute();

    QGroupBox *Frame = nullptr;
    QLabel *lblSelect = nullptr;
    QComboBox *cbRestore = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnCancel = nullptr;
    QAction *alClose = nullptr;

private:
    void FormCreate(); // fills the list
    QString FParentFolder;
    std::function<void()> FOnRestored;
};

// The restore window while it is open, else null.
extern TFormBackupRestore *FormBackupRestore;
