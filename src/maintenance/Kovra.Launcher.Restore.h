#pragma once
// Restore of the settings files from a backup archive.
//
// The archive is checked whole and unpacked into a hidden folder beside the
// settings before any of them changes (KZipExtractor: entries outside the
// folder, shared data, damaged data and too little room refuse the archive).
// It may hold only the four settings files, as plain files at its root.
// Only then are the current "Config.ini", "Group.kini" and "Params.kini" kept
// as "Old_..." and each file replaced by a rename, so after a crash at any
// moment every settings file is either the old one or the restored one. A
// file the archive lacks is kept as "Old_..." and removed; "ClpBrd.kdat" gets
// no "Old_" copy and stays when the archive has none.

#include <QString>

#include <stdexcept>

inline const char *const cOldFilePrefix = "Old_";

class KRestoreError : public std::runtime_error {
public:
    explicit KRestoreError(const QString &aMessage)
        : std::runtime_error(aMessage.toStdString()), FMessage(aMessage) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// What a restore of aArchive may unpack at most: the most its bytes can
// hold deflated. Any backup the program wrote fits, whatever the size of the
// settings files now; an archive announcing more (false sizes, a zip bomb) is
// refused before anything is written, as is one larger than the free space.
qint64 KRestoreSizeLimit(const QString &aArchive);

// Restores aArchive into aParentFolder (ending with "/"). KRestoreError with
// a message for the user when the archive is refused or a file cannot be
// replaced; no settings file has changed then, except that a failure while
// the files are swapped one by one (which only renames within the folder)
// leaves each file either old or restored.
void KRestoreBackup(const QString &aParentFolder, const QString &aArchive);
