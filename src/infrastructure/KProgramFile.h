#pragma once
// Whether a file is a program the system runs itself, decided by its content
// as well as by its mode: on shares and FAT/NTFS mounts every file carries
// the execute bit, and archives made on Windows store none at all.

#include <QString>

// The file starts like something execve() runs: an ELF image or a "#!" line.
bool KHasProgramContent(const QString &aPath);

// A regular file with program content that this user may execute.
bool KIsProgramFile(const QString &aPath);

// Gives a program file the execute bit where it has the read bit, as far as
// the umask allows (a new file would get no more). True when the file is a
// program that may now be executed; aError then stays untouched, otherwise
// it holds the system's reason.
bool KMakeProgramExecutable(const QString &aPath, QString *aError = nullptr);
