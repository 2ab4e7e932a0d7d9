#pragma once
// The download manager with its modal progress window. The work itself (the
// transfer of each item) is TKTransfer, run on the window's background worker;
// the window only shows its reports and offers Cancel.
//
//   TKDownloadManager manager(ownerForm);         // owner required
//   manager.Add(url, targetFile);                  // url: http(s)://, file://, or a local path
//   bool ok = manager.Download();                  // modal; false when cancelled or on error
//   manager.FailedItems();                         // items that left no file (also when ok)

#include "maintenance/Kovra.Launcher.DownloadManager.h"
#include "maintenance/Kovra.Launcher.Transfer.h"

#include <QDialog>
#include <QMap>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TBackgroundWorker;
class TFormDownloader;

class TKDownloadManager : public IKDownloadManager {
public:
    // Fails the assertion "Owner cannot be nil" without an owner form.
    explicit TKDownloadManager(QWidget *aOwnerForm);
    ~TKDownloadManager() override;

    QWidget *GetOwnerForm() const { return FOwnerForm; }
    QString GetCaption() const override;
    void SetCaption(const QString &aValue) override;
    // The progress window, created on first use.
    TFormDownloader *GetDialog() const;
    int GetPacketSize() const override { return cPacketSize; }
    const QMap<QString, QString> &GetItems() const override;
    qint64 FileSize() override;
    void Add(const QString &aUrl, const QString &aFileName) override;
    void AddOptional(const QString &aUrl, const QString &aFileName) override;
    void SetStopAtFirstFailure(bool aStop) override { FStopAtFirstFailure = aStop; }
    bool Download() override;
    bool IsDownloading() const override;
    QStringList FailedItems() const override;
    TFailure Failure(const QString &aUrl) const override;

    // The current item as the window last showed it.
    QString URL() const { return FURL; }
    QString FileName() const { return FFileName; }

    // A server that sends nothing for this long ends its item (default 30 s).
    void SetStallTimeout(int aMs) { FTransfer.SetStallTimeout(aMs); }
    // A server slower than this for this long ends its item (1024 B/s, 60 s).
    void SetLowSpeedLimit(int aBytesPerSecond, int aSeconds) { FTransfer.SetLowSpeedLimit(aBytesPerSecond, aSeconds); }
    TKTransfer &Transfer() { return FTransfer; }

private:
    friend class TFormDownloader;
    void SetURL(const QString &aValue);

    qint64 FFileSize = 0;
    QString FURL;
    QString FFileName;
    QWidget *FOwnerForm = nullptr;
    mutable QPointer<TFormDownloader> FDownloaderForm;
    mutable std::unique_ptr<QMap<QString, QString>> FItems;
    TKTransfer FTransfer;
    QStringList FSizeErrorsShown; // URLs of this run whose size error went to the error box
    QStringList FOptional;        // URLs whose failure the caller tells
    bool FStopAtFirstFailure = false;
};

class TFormDownloader : public QDialog {
    Q_OBJECT
public:
    // The question asked by Cancel; true means Yes.
    using TCancelQuestion = std::function<bool(TFormDownloader *aForm)>;

    // Fails an assertion without a manager.
    TFormDownloader(QWidget *aOwner, TKDownloadManager *aDownLoader);
    // Cancels the worker and waits for it before the window goes.
    ~TFormDownloader() override;

    QLabel *lblTitle = nullptr;
    QLabel *lblText = nullptr;
    QProgressBar *pbAll = nullptr;
    QProgressBar *pbMain = nullptr;
    QLabel *lblFileIndex = nullptr;
    QLabel *lblPercentDone = nullptr;
    QPushButton *btnCancel = nullptr;
    TBackgroundWorker *bkGndWorker = nullptr;

    bool Paused() const;
    bool BarsPaused() const { return FBarsPaused; }
    void SetCancelQuestion(TCancelQuestion aQuestion) { FCancelQuestion = std::move(aQuestion); }

    void btnCancelClick();
    void lblTextClick();

protected:
    void closeEvent(QCloseEvent *aEvent) override; // FormCloseQuery
    void reject() override;
    void showEvent(QShowEvent *aEvent) override;
    bool eventFilter(QObject *aObject, QEvent *aEvent) override;

private:
    void FormCreate();
    void bkGndWorkerWork(TBackgroundWorker *aWorker);
    void bkGndWorkerWorkProgress(TBackgroundWorker *aWorker, int aPercentDone);
    void bkGndWorkerWorkComplete(TBackgroundWorker *aWorker, bool aCancelled);
    void ShowBarsPaused(bool aPaused);
    bool AskCancel();

    TKDownloadManager *FDownloader;
    TCancelQuestion FCancelQuestion;
    bool FBarsPaused = false;
    QPalette FNormalPalette;
    bool FClosing = false;
};
