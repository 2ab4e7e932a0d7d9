/*
 * Plays back answers a test sets beforehand and logs the calls made in return. The test fills in
 * the host's public fields, hands the host to the code under test and then reads the recorded
 * lists. Managers the host creates each keep their own queue of files but share the host's one
 * script, so additions and download counts add up across them.
 */
#pragma once
// Stand-ins for the main window and the download manager, recording what the
// catalogue asked of them.

#include "catalogue/Kovra.Launcher.LaunchableItem.h"
#include "maintenance/Kovra.Launcher.DownloadManager.h"

#include <QFile>
#include <QStringList>
#include <QVector>
#include <stdexcept>

struct FakeRunCall {
    QString Name, Executable, Parameter, Folder;
    bool Skip = false;
    TCheckBoxState RunAsAdmin = cbUnchecked;
};

// Result and CopyFile are independent: a test can report success with no file in place, or failure
// with the file there.
struct FakeDownloadScript {
    bool Result = true;       // what Download returns
    bool CopyFile = true;     // whether it actually puts the file in place
    QString Throw;            // raise this text instead, when not empty
    QVector<QPair<QString, QString>> Added;
    int Downloads = 0;
};

class FakeDownloadManager : public IKDownloadManager {
public:
    // Keeps a reference, not a copy, so the script must outlive the manager.
    explicit FakeDownloadManager(FakeDownloadScript &aScript) : FScript(aScript) {}
    QString GetCaption() const override { return {}; }
    void SetCaption(const QString &) override {}
    int GetPacketSize() const override { return 51200; }
    const QMap<QString, QString> &GetItems() const override { return FItems; }
    qint64 FileSize() override { return 0; }
    void Add(const QString &aUrl, const QString &aFileName) override
    {
        // Keyed by URL: adding the same URL again replaces its target here, while the script's
        // list keeps both calls in order.
        FItems.insert(aUrl, aFileName);
        FScript.Added.append({aUrl, aFileName});
    }
    bool Download() override
    {
        // Counted before the throw, so an attempt that raises counts too.
        ++FScript.Downloads;
        if (!FScript.Throw.isEmpty())
            throw std::runtime_error(FScript.Throw.toStdString());
        if (FScript.CopyFile)
            for (auto it = FItems.cbegin(); it != FItems.cend(); ++it) {
                QString source = it.key();
                if (source.startsWith("file://"))
                    source = source.mid(7);
                // Like the real one: a finished file replaces the old one by rename.
                const QString partial = it.value() + ".part";
                // QFile::copy refuses to overwrite, so a leftover partial file would make the copy
                // fail.
                QFile::remove(partial);
                if (!QFile::copy(source, partial) || ::rename(QFile::encodeName(partial).constData(),
                                                              QFile::encodeName(it.value()).constData()) != 0)
                    return FScript.Result;
            }
        return FScript.Result;
    }
    bool IsDownloading() const override { return false; }

private:
    FakeDownloadScript &FScript;
    QMap<QString, QString> FItems;
};

class FakeUnzipProgress : public IKUnzipProgress {
public:
    void ArchiveProgress(qint64 aDone, qint64 aTotal) override { Archive.append({aDone, aTotal}); }
    void EntryProgress(const QString &aEntryName, qint64 aDone, qint64 aTotal) override
    {
        // Intermediate reports are dropped; an empty entry reported as 0 of 0 counts as done.
        if (aDone == aTotal)
            EntriesDone.append(aEntryName);
    }
    QVector<QPair<qint64, qint64>> Archive;
    QStringList EntriesDone;
};

class FakeLaunchHost : public IKLaunchHost {
public:
    void RunApplication(const QString &aName, const QString &aExecutableName, const QString &aParameter,
                        const QString &aSourcePath, bool aSkipFromRecent, TCheckBoxState aRunAsAdmin) override
    {
        Runs.append({aName, aExecutableName, aParameter, aSourcePath, aSkipFromRecent, aRunAsAdmin});
    }
    bool IsRunAsAdmin() const override { return RunAsAdminSwitch; }
    bool AskYesNo(const QString &aText) override
    {
        Questions.append(aText);
        return Answer;
    }
    void ShowError(const QString &aText) override { Errors.append(aText); }
    std::unique_ptr<IKDownloadManager> CreateDownloadManager() override
    {
        ++ManagersCreated;
        return std::make_unique<FakeDownloadManager>(Download);
    }
    IKUnzipProgress *UnzipProgress() override { return Progress; }

    bool RunAsAdminSwitch = false;
    // Questions are declined unless the test sets this.
    bool Answer = false;
    int ManagersCreated = 0;
    FakeDownloadScript Download;
    // Not owned: the test keeps the object alive while the host may hand it out.
    IKUnzipProgress *Progress = nullptr;
    QVector<FakeRunCall> Runs;
    QStringList Questions;
    QStringList Errors;
};
