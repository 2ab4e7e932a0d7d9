/*
 * Lets the user pick a backup archive and restores it over the settings in the parent folder. The
 * constructor builds the controls, connects them and then fills the list, which holds archive
 * names with their common prefix cut off. A restore puts folder and prefix back in front of the
 * chosen entry, asks for confirmation, runs the restore and calls the owner's callback before the
 * dialog ends as accepted. Both directions take the prefix from FileNamePrifix, so they must
 * change together.
 */
#include "maintenance/Kovra.Launcher.UI.BackupRestore.h"

#include "maintenance/Kovra.Launcher.Backup.h"
#include "maintenance/Kovra.Launcher.Restore.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

TFormBackupRestore *FormBackupRestore = nullptr;

TFormBackupRestore::TFormBackupRestore(QWidget *aOwner, const QString &aParentFolder,
                                       std::function<void()> aOnRestored)
    : QDialog(aOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FParentFolder(aParentFolder), FOnRestored(std::move(aOnRestored))
{
    setObjectName(QStringLiteral("FormBackupRestore"));
    setWindowTitle(QStringLiteral("Restore"));
    setModal(true);

    Frame = new QGroupBox(this);
    lblSelect = new QLabel(QStringLiteral("Select "), Frame);
    QFont bold = lblSelect->font();
    bold.setBold(true);
    lblSelect->setFont(bold);
    cbRestore = new QComboBox(Frame);
    cbRestore->setObjectName(QStringLiteral("cbRestore"));
    cbRestore->setEditable(false);
    cbRestore->setMinimumWidth(200);
    btnRestore = new QPushButton(QStringLiteral("Restore"), Frame);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setDefault(true);
    btnRestore->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Close"), Frame);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    alClose = new QAction(QStringLiteral("Close"), this);
    // Escape fires this action, so the key and the Close button, which triggers the same action,
    // end the dialog through alCloseExecute.
    alClose->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(alClose);

    auto *row = new QHBoxLayout;
    row->addWidget(lblSelect);
    row->addWidget(cbRestore, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnCancel);
    auto *inner = new QVBoxLayout(Frame);
    inner->addLayout(row);
    inner->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(Frame);
    // 295 x 92 is a minimum: a larger font or style raises the size hint, and the fixed size grows
    // with it instead of clipping the controls.
    setFixedSize(std::max(295, sizeHint().width()), std::max(92, sizeHint().height()));
    // Subtracting half the window's size turns the screen's centre into a top-left corner: for 295
    // x 92 on a free area of 1920 x 1040 at the origin, (959, 519) - (147, 45) gives (812, 474).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(cbRestore, &QComboBox::currentIndexChanged, this, [this] { cbRestoreChange(); });
    connect(btnRestore, &QPushButton::clicked, this, [this] { btnRestoreClick(); });
    connect(btnCancel, &QPushButton::clicked, alClose, &QAction::trigger);
    connect(alClose, &QAction::triggered, this, [this] { alCloseExecute(); });
    FormCreate();
}

TFormBackupRestore::~TFormBackupRestore()
{
    // Clears the global only while it points at this window, so a pointer to another instance
    // survives.
    if (FormBackupRestore == this)
        FormBackupRestore = nullptr;
}

QString TFormBackupRestore::FileNamePrifix(bool aIncludeFolder) const
{
    const QString prefix = QString::fromLatin1(cBackupFilePrefix);
    return aIncludeFolder ? KBackupFolder(FParentFolder) + prefix : prefix;
}

void TFormBackupRestore::FormCreate()
{
    const QString prefix = FileNamePrifix(false);
    QStringList entries;
    // The loop variable is a copy, as remove() edits the string in place: "Kovra_Launcher_X" is
    // listed as "X".
    for (QString name : KBackupArchives(KBackupFolder(FParentFolder)))
        entries.append(name.remove(name.indexOf(prefix), prefix.size()));
    // Alphabetical, as a sorted list box keeps them (so not by date).
    std::sort(entries.begin(), entries.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    cbRestore->addItems(entries);
    // Filling an empty combo box selects its first entry; this undoes that, so the user has to
    // choose an archive.
    cbRestore->setCurrentIndex(-1);
    // With no archives the index never changes and no signal comes, so the button's state is set
    // here directly.
    cbRestoreChange();
}

void TFormBackupRestore::cbRestoreChange()
{
    btnRestore->setEnabled(!cbRestore->currentText().trimmed().isEmpty());
}

void TFormBackupRestore::btnRestoreClick()
{
    const QString entry = cbRestore->currentText().trimmed();
    if (entry.isEmpty())
        return;
    QMessageBox question(QMessageBox::Question, QStringLiteral("Confirm"),
                         QStringLiteral("Are you sure you want to restore ?"), QMessageBox::Yes | QMessageBox::No,
                         this);
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes)
        return;
    const QString archive = FileNamePrifix(true) + entry;
    // Gone meanwhile: nothing to do, and nothing to say.
    if (!QFileInfo(archive).isFile())
        return;
    try {
        // On KRestoreError the message is shown and the window stays open for another choice,
        // without the callback.
        KRestoreBackup(FParentFolder, archive);
    } catch (const KRestoreError &error) {
        QMessageBox::critical(this, QStringLiteral("Restore"), error.Message());
        return;
    }
    // The callback may be empty, and calling an empty std::function throws.
    if (FOnRestored)
        FOnRestored();
    accept();
}

void TFormBackupRestore::alCloseExecute()
{
    // The result Close: not accepted.
    done(QDialog::Rejected);
}
