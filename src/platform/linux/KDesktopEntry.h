#pragma once
// Desktop entry files (".desktop", the shortcuts of freedesktop desktops):
// what starting one means. An application entry runs the program its Exec
// key names, with the field codes taken out, in the folder of its Path key;
// a link entry opens its address. Qt Core only.

#include <QString>
#include <QStringList>

namespace kplatform {

struct TKDesktopLaunch {
    enum TKind {
        NotAnEntry, // not a desktop entry file: start it as any other file
        Program,    // Command holds the program (resolved) and its arguments
        Link,       // Url is the address to open
        Invalid     // an entry that cannot be started; Error says why
    };
    TKind Kind = NotAnEntry;
    QStringList Command;
    QString Folder; // the Path key, empty when none
    QString Url;
    QString Error;
};

// True for an existing file whose name ends in ".desktop".
bool KIsDesktopEntryFile(const QString &aFileName);

// Reads the entry's "Desktop Entry" group and says how to start it.
TKDesktopLaunch KDesktopEntryLaunch(const QString &aFileName);

// What the process starter runs for a desktop entry started with
// aParameter (split as a shell splits words, put after the entry's own
// arguments) from aFolder: Program with Arguments in Folder (the entry's
// Path, else aFolder), or, for a link entry, an empty Program and the Url
// to open. Error is set when the entry cannot be started.
struct TKDesktopCommand {
    QString Program;
    QStringList Arguments;
    QString Folder;
    QString Url;
    QString Error;
};
TKDesktopCommand KDesktopEntryCommand(const QString &aFileName, const QString &aParameter, const QString &aFolder);

// The words of an Exec value (after the general value escapes were
// undone): quoting as the desktop entry rules define it, field codes
// expanded (%i, %c, %k) or removed (files and addresses, deprecated ones),
// "%%" made "%". False with aError set for an open quote or nothing to run.
bool KSplitDesktopExec(const QString &aExec, const QString &aIcon, const QString &aName,
                       const QString &aEntryFile, QStringList &aWords, QString &aError);

// A value with the escapes \s \n \t \r \\ undone.
QString KUnescapeDesktopValue(const QString &aValue);

} // namespace kplatform
