#pragma once
// What a start names: a web address, or a file found the way a start looks
// for it; and whether the start passes that file a parameter. The process
// starter and the launch request decide with the same rules, so the
// parameter browser is offered exactly when its choice reaches a program.

#include <QString>

// "https://...", "mailto:..." and the like; a single letter before the colon
// is not taken for a scheme.
bool KIsAddress(const QString &aText);

// The file a name stands for: absolute as given, else in the working folder,
// else (a bare name) on the search path, else beside the launcher's own
// current folder. Empty when nothing of that name exists.
QString KResolveStartTarget(const QString &aName, const QString &aWorkingFolder);

// Whether starting aExecutable in aWorkingFolder hands it a parameter: a
// program file or a desktop entry (its command takes the words). A document,
// a folder or an address goes to the desktop's opener, which takes none. A
// name that cannot be found counts as a program: its start will say why it
// failed.
bool KStartTakesParameter(const QString &aExecutable, const QString &aWorkingFolder);
