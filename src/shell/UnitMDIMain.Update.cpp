// The main window's update command: asks the update server for the latest
// version, lists and downloads the package, checks its signature, installs
// it and ends the program.

#include "shell/UnitMDIMain.h"

#include "infrastructure/BackgroundWorker.h"
#include "infrastructure/Kovra.Launcher.UI.ErrorViewer.h"
#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.SplitZip.h"
#include "maintenance/Kovra.Launcher.Update.h"
#include "maintenance/Kovra.Launcher.UpdateInstall.h"
#include "maintenance/Kovra.Launcher.UpdateSignature.h"
#include "maintenance/Kovra.UI.Downloader.h"
#include "platform/Kovra.Utils.Gui.h"
#include "shell/Kovra.Launcher.MenuModel.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString BoxText(const QString &aText)
{
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The "Updating Application" task dialog: a marquee and one Cancel button.
// The button, Esc and the close box all ask the owner whether it may close.
class TKVersionDetailsDialog : public QDialog {
public:
    TKVersionDetailsDialog(QWidget *aParent, std::function<bool()> aButtonClicked)
        : QDialog(aParent), FButtonClicked(std::move(aButtonClicked))
    {
        setObjectName(QStringLiteral("tskDlgGetVersionDetails"));
        setWindowTitle(QStringLiteral("Updating Application"));
        setModal(true);
        auto *layout = new QVBoxLayout(this);
        auto *head = new QHBoxLayout();
        auto *icon = new QLabel(this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
        head->addWidget(icon);
        auto *title = new QLabel(QStringLiteral("Please wait . . . !"), this);
        QFont font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.2);
        title->setFont(font);
        head->addWidget(title, 1);
        layout->addLayout(head);
        layout->addWidget(new QLabel(QStringLiteral("Fetching version details. "), this));
        auto *marquee = new QProgressBar(this);
        marquee->setRange(0, 0);
        marquee->setTextVisible(false);
        layout->addWidget(marquee);
        auto *buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setDefault(true);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        setMinimumWidth(340);
        connect(cancel, &QPushButton::clicked, this, [this] { ButtonClicked(); });
    }

    void ButtonClicked()
    {
        if (FClosing)
            return;
        if (FButtonClicked()) {
            FClosing = true;
            done(QDialog::Rejected);
        }
    }
    void reject() override { ButtonClicked(); }

private:
    std::function<bool()> FButtonClicked;
    bool FClosing = false;
};

} // namespace

void TFormMDIMain::CreateUpdateActions()
{
    bkGndFetchAppVersionDetails = new TBackgroundWorker(this);
    bkGndFetchAppVersionDetails->SetName(QStringLiteral("bkGndFetchAppVersionDetails"));
    bkGndFetchAppVersionDetails->SetOnWork([this](TBackgroundWorker *aWorker) { bkGndFetchAppVersionDetailsWork(aWorker); });
    bkGndFetchAppVersionDetails->SetOnWorkComplete(
        [this](TBackgroundWorker *aWorker, bool aCancelled) { bkGndFetchAppVersionDetailsWorkComplete(aWorker, aCancelled); });
    connect(MItemCheckForUpdate, &QAction::triggered, this, [this] { KRunHandler([this] { PMItemCheckforupdateClick(); }); });
}

bool TFormMDIMain::IsVersionCheckRunning() const
{
    return bkGndFetchAppVersionDetails && bkGndFetchAppVersionDetails->IsWorking();
}

bool TFormMDIMain::IsUpdateDownloading() const { return FDownloadManager && FDownloadManager->IsDownloading(); }

QString TFormMDIMain::UpdateExecutable() const { return KStartupExecutable(); }

void TFormMDIMain::UpdatePopupContext(TKTrayPopupContext &aContext)
{
    aContext.DownloadInProgress = IsUpdateDownloading();
    aContext.VersionCheckRunning = IsVersionCheckRunning();
}

bool TFormMDIMain::tskDlgGetVersionDetailsButtonClicked()
{
    // The completion handler's own click closes without a question.
    if (!bkGndFetchAppVersionDetails->IsWorking())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Launcher"), BoxText(QStringLiteral("Are you sure you want to cancel ?")),
                    QMessageBox::Yes | QMessageBox::No, tskDlgGetVersionDetails.data());
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return false;
    FFetchCancelled = true;
    bkGndFetchAppVersionDetails->Cancel();
    bkGndFetchAppVersionDetails->WaitFor();
    return true;
}

void TFormMDIMain::bkGndFetchAppVersionDetailsWork(TBackgroundWorker *aWorker)
{
    // The manager's items are filled on the worker only; Download starts
    // after the worker has ended, so no two threads use them at once. The
    // fields read here do not change while the worker runs.
    const auto pending = [aWorker] { return aWorker->CancellationPending(); };
    if (KListPackageParts(FUpdateBaseUrl, FUpdateExecutable, *FDownloadManager, KHeadPartProbe(pending), pending))
        aWorker->AcceptCancellation();
}

void TFormMDIMain::bkGndFetchAppVersionDetailsWorkComplete(TBackgroundWorker *, bool)
{
    if (auto *dialog = static_cast<TKVersionDetailsDialog *>(tskDlgGetVersionDetails.data()))
        dialog->ButtonClicked();
}

bool TFormMDIMain::FetchAppVersionDetails(const QString &aBaseUrl, const QString &aExecutable)
{
    TBackgroundWorker *worker = bkGndFetchAppVersionDetails;
    FUpdateBaseUrl = aBaseUrl;
    FUpdateExecutable = aExecutable;
    FFetchCancelled = false;
    QPointer<TKVersionDetailsDialog> dialog =
        new TKVersionDetailsDialog(isVisible() ? this : nullptr, [this] { return tskDlgGetVersionDetailsButtonClicked(); });
    tskDlgGetVersionDetails = dialog.data();
    worker->Execute();
    // The worker may have ended before the dialog's loop starts.
    if (worker->IsWorking())
        dialog->exec();
    delete dialog.data();
    tskDlgGetVersionDetails = nullptr;
    // The program ending meanwhile ends the dialog's loop without a click.
    if (worker->IsWorking()) {
        worker->Cancel();
        worker->WaitFor();
    }
    return !FFetchCancelled && !worker->IsCancelled() && !FExiting;
}

void TFormMDIMain::PMItemCheckforupdateClick()
{
    if (FDownloadManager || IsVersionCheckRunning())
        return;
    const QString baseUrl = FAdvanced.UpdateServerURL;

    // 1. The server's version; blocks until it answers or the time-out.
    int latest = 0;
    try {
        bool isNumber = false;
        latest = GetAppVersionFromSite(QString::fromLatin1(cUniqueAppCode), KUpdateVersionUrl(baseUrl))
                     .trimmed()
                     .toInt(&isNumber);
        if (!isNumber)
            throw EKUpdateError(QStringLiteral("not a number"));
    } catch (const std::exception &) {
        ShowError(QStringLiteral("Cannot connect to server.\r\nPlease check your internet connection"));
        return;
    }
    // 2.
    if (latest <= KAppVersionNumber()) {
        QMessageBox::information(KDialogOwner(this), QStringLiteral("Launcher"),
                                 QStringLiteral("You have the latest version %1").arg(KAppVersionText()));
        return;
    }
    // Only a package its publisher signed is installed; without the key
    // there is nothing to check it with, so the user is told before being
    // asked whether to update.
    QString keyError;
    if (KDecodeUpdatePublicKey(FAdvanced.UpdatePublicKey, &keyError).isEmpty()) {
        ShowError(keyError);
        return;
    }
    // 3.
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Launcher"),
                        BoxText(QStringLiteral("New version of application is available.\r\nDo you want to update ?")),
                        QMessageBox::Yes | QMessageBox::No, KDialogOwner(this));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes || FExiting)
            return;
    }

    // 4. to 13.: the manager lives for this command only.
    struct TRelease {
        TFormMDIMain *Form;
        ~TRelease() { KFreeAndNil(Form->FDownloadManager); }
    } release{this};
    FDownloadManager = std::make_unique<TKDownloadManager>(this);
    const QString executable = UpdateExecutable();

    // 5., 6.
    if (!FetchAppVersionDetails(baseUrl, executable))
        return;
    // 7.
    if (!FDownloadManager->Download() || FExiting)
        return;

    const QStringList targets = FDownloadManager->GetItems().values();
    const auto discardDownloads = [&targets] {
        for (const QString &file : targets)
            QFile::remove(file);
    };
    const QString signatureUrl = KUpdateSignatureUrl(baseUrl);
    for (const QString &url : FDownloadManager->FailedItems()) {
        if (url == signatureUrl)
            continue; // said below, as a package without a signature
        discardDownloads();
        ShowError(QStringLiteral("The update package could not be downloaded completely.\r\n"
                                 "The update was not installed."));
        return;
    }
    const QStringList package = KPackageFilesInOrder(executable, targets);
    QString error;
    // A part the server lacks or sent cut short is told as such, not as a
    // package that does not match its signature.
    if (!KSplitArchiveComplete(package, &error)) {
        discardDownloads();
        ShowError(QStringLiteral("The update package is incomplete (%1).\r\nThe update was not installed.").arg(error));
        return;
    }
    if (!KVerifyPackageSignature(package, KUpdateSignatureFile(executable), FAdvanced.UpdatePublicKey, &error)) {
        discardDownloads();
        ShowError(error);
        return;
    }

    // 8. to 11. ("Cannot delete the file." goes to the error dialog, with
    // the executable untouched.)
    if (KInstallUpdate(package, executable, &error) == eTInstallResult::eirUpdated) {
        QMessageBox::warning(KDialogOwner(this), QStringLiteral("Launcher"), QStringLiteral("Application updated."));
    } else {
        ShowError(QStringLiteral("Updation failed. Please try again."));
    }
    // 12.
    KFreeAndNil(FDownloadManager);
    PMItemExitClick();
}
