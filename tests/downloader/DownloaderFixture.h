/*
 * Makes repeatable file contents, writes and reads them, and drives one transfer to its end from
 * inside a test. TTransferRun gives the items to Transfer, lets Worker call Transfer.Work, and
 * collects progress, error texts and the outcome in its fields while Run keeps the event loop
 * turning.
 */
#pragma once
// Files made by the test, and a run of TKTransfer on a real background worker.

#include "infrastructure/BackgroundWorker.h"
#include "maintenance/Kovra.Launcher.Transfer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <functional>

inline QByteArray KTestContent(int aSize, char aSeed = 'a')
{
    QByteArray data(aSize, Qt::Uninitialized);
    // The i / 1000 term shifts the 23-step pattern every 1000 bytes: with seed 'a', byte 1000 is
    // 'a' + 7001 % 23, which is 'j' and not 'i'.
    for (int i = 0; i < aSize; ++i)
        data[i] = char(aSeed + (i * 7 + i / 1000) % 23);
    return data;
}

inline bool KWriteFile(const QString &aPath, const QByteArray &aData)
{
    QFile file(aPath);
    return file.open(QIODevice::WriteOnly) && file.write(aData) == aData.size();
}

inline QByteArray KReadFile(const QString &aPath)
{
    QFile file(aPath);
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names in a folder, hidden ones included, so a left-over temporary shows up.
inline QStringList KFolderEntries(const QString &aFolder)
{
    return QDir(aFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct TTransferRun {
    TKTransfer Transfer;
    TBackgroundWorker Worker;
    QList<int> Progress;
    QStringList ShownErrors;
    bool Completed = false;
    bool Cancelled = false;
    std::function<void(int)> OnProgress;

    TTransferRun()
    {
        Worker.SetName(QStringLiteral("bkGndWorker"));
        Transfer.SetItemPause(0);
        Worker.SetOnWork([this](TBackgroundWorker *aW) { Transfer.Work(aW); });
        Worker.SetOnWorkProgress([this](TBackgroundWorker *, int aValue) {
            Progress << aValue;
            if (OnProgress)
                OnProgress(aValue);
        });
        Worker.SetOnWorkComplete([this](TBackgroundWorker *, bool aCancelled) {
            Completed = true;
            Cancelled = aCancelled;
        });
        // One handler serves all workers and this one captures the object, so the destructor has
        // to clear it.
        TBackgroundWorker::SetWorkErrorHandler(
            [this](TBackgroundWorker *, const QString &aMessage) { ShownErrors << aMessage; });
    }
    ~TTransferRun() { TBackgroundWorker::SetWorkErrorHandler(nullptr); }

    bool Run(const QVector<QPair<QString, QString>> &aItems)
    {
        // Use a fresh object for each run: Completed and the lists are not reset here.
        Transfer.SetItems(aItems);
        Worker.Execute();
        QDeadlineTimer deadline(120000);
        while (!Completed && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Completed;
    }
};
