#include "Kovra.UI.Downloader.h"

#include "infrastructure/BackgroundWorker.h"
#include "platform/KReadableColor.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const char *const cUnit = "Kovra.UI.Downloader";
}

// --- TKDownloadManager ---

TKDownloadManager::TKDownloadManager(QWidget *aOwnerForm) : FOwnerForm(aOwnerForm)
{
    KASSERT_UNIT(aOwnerForm != nullptr, "Owner cannot be nil", cUnit);
}

TKDownloadManager::~TKDownloadManager()
{
    delete FDownloaderForm.data();
}

TFormDownloader *TKDownloadManager::GetDialog() const
{
    if (!FDownloaderForm)
        FDownloaderForm = new TFormDownloader(FOwnerForm, const_cast<TKDownloadManager *>(this));
    return FDownloaderForm;
}

QString TKDownloadManager::GetCaption() const
{
    return GetDialog()->windowTitle();
}

void TKDownloadManager::SetCaption(const QString &aValue)
{
    GetDialog()->setWindowTitle(aValue);
}

const QMap<QString, QString> &TKDownloadManager::GetItems() const
{
    if (!FItems)
        FItems = std::make_unique<QMap<QString, QString>>();
    return *FItems;
}

void TKDownloadManager::SetURL(const QString &aValue)
{
    if (aValue != FURL) {
        FURL = aValue;
        FFileSize = -1;
    }
}

qint64 TKDownloadManager::FileSize()
{
    if (FFileSize != -1)
        return FFileSize;
    if (KIsLocalUrl(FURL))
        return KLocalFileSize(FURL); // not kept, as the file may still change
    FFileSize = KRemoteFileSize(FURL, GetCaption(), cConnectTimeoutMs);
    return FFileSize;
}

void TKDownloadManager::Add(const QString &aUrl, const QString &aFileName)
{
    GetItems();
    KASSERT_UNIT(!aUrl.isEmpty(), "Assertion failure", cUnit);
    KASSERT_UNIT(!aFileName.isEmpty(), "Assertion failure", cUnit);
    KASSERT_UNIT(!FItems->contains(aUrl), "Assertion failure", cUnit);
    KASSERT_UNIT(!FItems->values().contains(aFileName), "Assertion failure", cUnit);
    FItems->insert(aUrl, aFileName);
}

void TKDownloadManager::AddOptional(const QString &aUrl, const QString &aFileName)
{
    Add(aUrl, aFileName);
    FOptional << aUrl;
}

bool TKDownloadManager::Download()
{
    TFormDownloader *form = GetDialog();
    QVector<QPair<QString, QString>> items;
    QStringList required;
    for (auto it = GetItems().cbegin(); it != GetItems().cend(); ++it) {
        items.append({it.key(), it.value()});
        if (FStopAtFirstFailure && !FOptional.contains(it.key()))
            required << it.key();
    }
    FTransfer.SetItems(items);
    FTransfer.SetRequired(required);
    FTransfer.SetAgent(form->windowTitle());
    FSizeErrorsShown.clear();

    form->pbAll->setRange(0, int(items.size()));
    form->pbAll->setValue(0);
    const bool several = items.size() >= 2;
    form->pbAll->setVisible(several);
    form->lblFileIndex->setVisible(several);
    form->pbMain->setRange(0, 0);
    form->pbMain->setValue(0);
    form->lblPercentDone->setText(QStringLiteral("Connecting. Please wait . . . !"));
    form->bkGndWorker->Execute();
    form->exec();
    return !form->bkGndWorker->IsWorking() && !form->bkGndWorker->IsCancelled();
}

bool TKDownloadManager::IsDownloading() const
{
    return FDownloaderForm && FDownloaderForm->bkGndWorker->IsWorking();
}

QStringList TKDownloadManager::FailedItems() const
{
    return IsDownloading() ? QStringList() : FTransfer.FailedItems();
}

IKDownloadManager::TFailure TKDownloadManager::Failure(const QString &aUrl) const
{
    TFailure failure;
    if (IsDownloading())
        return failure;
    for (int i = 0; i < FTransfer.Count(); ++i) {
        const TKTransferItem &item = FTransfer.Item(i);
        if (item.Url != aUrl || item.Result == eTTransferResult::etrComplete)
            continue;
        failure.Reason = item.Error;
        // A source the server refused was already named in the size
        // request's error box; a transfer that broke off later was not.
        failure.Shown = item.Result == eTTransferResult::etrCannotOpen && FSizeErrorsShown.contains(aUrl);
    }
    return failure;
}

// --- TFormDownloader ---

TFormDownloader::TFormDownloader(QWidget *aOwner, TKDownloadManager *aDownLoader)
    : QDialog(aOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FDownloader(aDownLoader)
{
    KASSERT_UNIT(aDownLoader != nullptr, "Assertion failure", cUnit);
    setFixedSize(400, 180);
    setModal(true);

    lblTitle = new QLabel(QStringLiteral("Downloading file(s)"), this);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);

    lblText = new QLabel(QStringLiteral("Please wait . . . !"), this);
    KSetAccentTextColor(lblText, Qt::blue);
    QFont link = lblText->font();
    link.setUnderline(true);
    lblText->setFont(link);
    lblText->setCursor(Qt::PointingHandCursor);
    lblText->setToolTip(QStringLiteral("Copy to clipboard"));
    lblText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // long URLs must not widen the window
    lblText->installEventFilter(this);

    pbAll = new QProgressBar(this);
    pbAll->setFixedWidth(120);
    pbMain = new QProgressBar(this);
    for (QProgressBar *bar : {pbAll, pbMain})
        bar->setTextVisible(false);
    FNormalPalette = pbMain->palette();

    lblFileIndex = new QLabel(this);
    QFont italic = lblFileIndex->font();
    italic.setItalic(true);
    lblFileIndex->setFont(italic);

    lblPercentDone = new QLabel(this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    auto *bars = new QHBoxLayout;
    bars->addWidget(pbAll);
    bars->addWidget(pbMain, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblText);
    layout->addLayout(bars);
    layout->addWidget(lblFileIndex);
    layout->addWidget(lblPercentDone);
    layout->addStretch(1);
    layout->addLayout(buttons);

    bkGndWorker = new TBackgroundWorker(this);
    bkGndWorker->SetName(QStringLiteral("bkGndWorker"));
    bkGndWorker->SetOnWork([this](TBackgroundWorker *aW) { bkGndWorkerWork(aW); });
    bkGndWorker->SetOnWorkProgress([this](TBackgroundWorker *aW, int aValue) { bkGndWorkerWorkProgress(aW, aValue); });
    bkGndWorker->SetOnWorkComplete([this](TBackgroundWorker *aW, bool aCancelled) { bkGndWorkerWorkComplete(aW, aCancelled); });
    FormCreate();
}

TFormDownloader::~TFormDownloader()
{
    FClosing = true;
    if (bkGndWorker->IsWorking()) {
        bkGndWorker->Cancel();
        bkGndWorker->WaitFor();
    }
}

void TFormDownloader::FormCreate()
{
    setWindowTitle(QStringLiteral("Download Manager"));
    FDownloader->FTransfer.SetPaused(false);
}

bool TFormDownloader::Paused() const
{
    return FDownloader->FTransfer.Paused();
}

void TFormDownloader::bkGndWorkerWork(TBackgroundWorker *aWorker)
{
    // Runs on the worker thread: only the transfer, no widget.
    FDownloader->FTransfer.Work(aWorker);
}

void TFormDownloader::bkGndWorkerWorkProgress(TBackgroundWorker *, int aPercentDone)
{
    if (aPercentDone == cProgressNewFile) {
        pbAll->setValue(pbAll->value() + 1);
        lblFileIndex->setText(QStringLiteral("Downloading file %1 of %2").arg(pbAll->value()).arg(pbAll->maximum()));
        pbMain->setValue(0);
        // The item whose start this report announced, whatever the worker
        // has moved on to since.
        const TKTransferItem &item = FDownloader->FTransfer.Item(pbAll->value() - 1);
        FDownloader->SetURL(item.Url);
        FDownloader->FFileName = item.FileName;
        lblText->setText(item.Url);
        if (!item.SizeError.isEmpty()) {
            if (FDownloader->FOptional.contains(item.Url))
                return; // its caller says what the missing item means
            FDownloader->FSizeErrorsShown << item.Url;
            throw EKHttpError(item.SizeError); // the bar keeps its previous maximum
        }
        // The work learned the size before it reported the start; asking the
        // server again here would block the window on a slow server.
        const bool local = KIsLocalUrl(item.Url);
        if (!local)
            FDownloader->FFileSize = item.FileSize;
        pbMain->setMaximum(KPacketCount(local ? FDownloader->FileSize() : item.FileSize));
    } else if (aPercentDone == cProgressFileDone) {
        pbMain->setValue(pbMain->maximum());
    } else if (aPercentDone >= 0) {
        pbMain->setValue(qMin(aPercentDone, pbMain->maximum()));
        lblPercentDone->setText(KPercentLine(aPercentDone, pbMain->maximum()));
    }
}

void TFormDownloader::bkGndWorkerWorkComplete(TBackgroundWorker *, bool)
{
    // A cancelled or failed item was written under a temporary name that the
    // work has removed already; the target keeps whatever it held before.
    if (!FClosing)
        done(QDialog::Accepted);
}

void TFormDownloader::ShowBarsPaused(bool aPaused)
{
    FBarsPaused = aPaused;
    // Qt's bars have no paused state of their own: a yellow chunk stands in.
    for (QProgressBar *bar : {pbAll, pbMain}) {
        QPalette palette = FNormalPalette;
        if (aPaused)
            palette.setColor(QPalette::Highlight, QColor(0xE0, 0xC0, 0x20));
        bar->setPalette(palette);
    }
}

bool TFormDownloader::AskCancel()
{
    if (FCancelQuestion)
        return FCancelQuestion(this);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("Do you want to cancel downloading ?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TFormDownloader::btnCancelClick()
{
    FDownloader->FTransfer.SetPaused(true);
    ShowBarsPaused(true);
    if (!AskCancel()) {
        ShowBarsPaused(false);
        FDownloader->FTransfer.SetPaused(false);
        return;
    }
    if (bkGndWorker->IsWorking()) {
        bkGndWorker->Cancel();
        bkGndWorker->WaitFor(); // serves the reports, so the completion handler runs
    }
    ShowBarsPaused(false);
    done(QDialog::Rejected);
}

void TFormDownloader::lblTextClick()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(lblText->text());
}

void TFormDownloader::closeEvent(QCloseEvent *aEvent)
{
    if (bkGndWorker->IsWorking())
        aEvent->ignore();
    else
        QDialog::closeEvent(aEvent);
}

void TFormDownloader::reject()
{
    if (!bkGndWorker->IsWorking())
        QDialog::reject();
}

void TFormDownloader::showEvent(QShowEvent *aEvent)
{
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(aEvent);
}

bool TFormDownloader::eventFilter(QObject *aObject, QEvent *aEvent)
{
    if (aObject == lblText && aEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(aEvent)->button() == Qt::LeftButton) {
        lblTextClick();
        return true;
    }
    return QDialog::eventFilter(aObject, aEvent);
}
