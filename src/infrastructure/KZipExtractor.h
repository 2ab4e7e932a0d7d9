#pragma once
// Unpacks a zip archive into a folder of its own, safely and all or nothing.
//
// Every entry lands below the target folder with the path stored in the
// archive. Entries with an absolute name or a ".." that climbs out, and
// symbolic links that would point outside, make the whole unpack fail before
// anything is written; so do entries that share their bytes in the archive
// and an archive that announces more than the target's file system has free.
// Stored permission bits are kept without set-id and sticky bits and with the
// user's umask applied. The archive is unpacked into a hidden folder beside the
// target and renamed into place only when complete, so a failed or
// interrupted unpack never leaves a folder that looks unpacked.

#include <QString>
#include <functional>
#include <stdexcept>

// Raised by KZipExtractor::ExtractOrThrow; what() is the user-facing message.
class KZipError : public std::runtime_error {
public:
    explicit KZipError(const QString &aMessage)
        : std::runtime_error(aMessage.toStdString()), FMessage(aMessage) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

class KZipExtractor {
public:
    // Bytes of uncompressed data written so far out of the archive's total.
    using ArchiveProgressFn = std::function<void(qint64 aDone, qint64 aTotal)>;
    // One entry's bytes written out of its size. Folders and empty files
    // report 0 of 0 once.
    using EntryProgressFn = std::function<void(const QString &aEntryName, qint64 aDone, qint64 aTotal)>;
    // Polled between progress reports; true stops the unpack (nothing stays).
    using CancelFn = std::function<bool()>;

    explicit KZipExtractor(const QString &aArchiveFile);

    // Callbacks run on the thread that calls Extract, never on a worker.
    void SetOnArchiveProgress(ArchiveProgressFn aFn) { FOnArchive = std::move(aFn); }
    void SetOnEntryProgress(EntryProgressFn aFn) { FOnEntry = std::move(aFn); }
    void SetCancelCheck(CancelFn aFn) { FIsCancelled = std::move(aFn); }
    // Worker threads used for file data (0: one per core, at most two).
    void SetThreadCount(int aCount) { FThreadCount = aCount; }
    // Refuses, before writing anything, an archive whose files announce more
    // than aBytes in all (0: only the free space limits). Each entry is held
    // to its announced size, so this caps what an unpack writes.
    void SetSizeLimit(qint64 aBytes) { FSizeLimit = aBytes; }

    // Unpacks into aTargetFolder, which must not exist yet (its parents are
    // created). False with ErrorText() on any failure; then neither the target
    // nor a partial folder is left behind.
    bool Extract(const QString &aTargetFolder);
    void ExtractOrThrow(const QString &aTargetFolder); // KZipError on failure
    QString ErrorText() const { return FErrorText; }

private:
    QString FArchiveFile;
    ArchiveProgressFn FOnArchive;
    EntryProgressFn FOnEntry;
    CancelFn FIsCancelled;
    int FThreadCount = 0;
    qint64 FSizeLimit = 0;
    QString FErrorText;
};
