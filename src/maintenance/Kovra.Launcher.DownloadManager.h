#pragma once
// A download of URL-to-file pairs with its own modal progress window.
// Owned through std::unique_ptr: releasing the handle destroys the manager,
// its window and its items.

#include <QMap>
#include <QString>
#include <QStringList>

class IKDownloadManager {
public:
    virtual ~IKDownloadManager() = default;
    virtual QString GetCaption() const = 0;
    virtual void SetCaption(const QString &aValue) = 0;
    virtual int GetPacketSize() const = 0;
    virtual const QMap<QString, QString> &GetItems() const = 0;
    virtual qint64 FileSize() = 0;
    // Asserts: URL and file name not empty, neither already present.
    virtual void Add(const QString &aUrl, const QString &aFileName) = 0;
    // The same for an item the server may lack, whose absence the caller
    // explains itself: its failure shows no box during the run (FailedItems
    // and Failure still tell it).
    virtual void AddOptional(const QString &aUrl, const QString &aFileName) { Add(aUrl, aFileName); }
    // Whether the run ends at the first item (other than an optional one)
    // that leaves no file: the parts of a package are of no use without each
    // other. Off by default: the other items are still fetched.
    virtual void SetStopAtFirstFailure(bool aStop) { Q_UNUSED(aStop); }
    // Runs every item with the progress window shown modally; true when the
    // run ended without being cancelled.
    virtual bool Download() = 0;
    virtual bool IsDownloading() const = 0;
    // URLs of the last run's items that left no file behind (could not be
    // opened, broke off, or were cancelled); Download's result stays true for
    // an item that could not be opened, so callers that need every file ask.
    virtual QStringList FailedItems() const { return {}; }
    // Why an item of the last run left no file ("" when not known), and
    // whether the run has shown that to the user already (the size request's
    // error box), so a caller need not say it a second time.
    struct TFailure {
        QString Reason;
        bool Shown = false;
    };
    virtual TFailure Failure(const QString &aUrl) const
    {
        Q_UNUSED(aUrl);
        return {};
    }
};
