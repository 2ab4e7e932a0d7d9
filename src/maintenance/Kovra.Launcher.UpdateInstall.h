#pragma once
// Puts a downloaded update package in place of the running program, so that
// a crash at any moment leaves a program that starts: at the executable's
// path there is always a complete executable, the old one or the new one,
// and the set-aside name ("Old_" + name) holds the old one from the moment
// it is needed until it is no longer needed.
//
// The old executable gets its set-aside name as a second name (a hard link,
// or a copy where the file system has none) rather than being moved, and
// the new one replaces it by a rename, which is one step. A failed update
// takes the second name away again, or renames it back over a replacement.

#include <QString>
#include <QStringList>

enum class eTInstallResult {
    eirUpdated, // the package's executable is in place, the old one is "Old_..."
    eirFailed,  // the old executable is in place under its own name
};

// Deletes the set-aside executable of an earlier update; raises
// EKUpdateError("Cannot delete the file.") when it stays.
void KRemoveSetAside(const QString &aExecutable);
// Gives the executable its set-aside name too. False with aError when
// neither a link nor a copy could be made.
bool KSetAsideExecutable(const QString &aExecutable, QString *aError = nullptr);
// Leaves the old executable under its own name only.
void KPutBackExecutable(const QString &aExecutable);

// Unpacks a single-disk archive into the executable's folder, replacing
// files. The archive is unpacked beside it first and checked (entries stay
// inside the folder, the executable is there and is a program); then its
// files are moved into place, the executable last. False with aError when
// the executable was not replaced.
bool KUnpackUpdate(const QString &aArchive, const QString &aExecutable, QString *aError);

// The whole installation: removes an earlier set-aside executable (raises
// EKUpdateError when it cannot), sets the running one aside, joins the parts
// (aPackageFiles in order, the .zip last) and unpacks them; on any failure
// the old executable is put back. aError receives why it failed.
eTInstallResult KInstallUpdate(const QStringList &aPackageFiles, const QString &aExecutable, QString *aError);
